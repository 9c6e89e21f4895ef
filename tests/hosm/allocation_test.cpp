// The right-hand side runs in every step of the integrator: it must not allocate. The global
// allocation functions of this test program count their calls.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/allocation_counter.hpp"
#include "framework/listing.hpp"
#include "hosm/kinematics_hosm_accurate.hpp"
#include "hosm/wave_model_hosm.hpp"
#include "hosm_setup.hpp"
#include "wave_maker_input.hpp"

namespace nerix {
namespace {

using test::allocations_of;
using test::hosm_setup;
using test::run_options;

// Orders with the fused nonlinear pass (3, 5) and beyond it (9, tiled, with stored powers); a ramp
// and a backward run add their own steps.
TEST(HosmAllocation, RightHandSideAllocatesNothing) {
  struct alloc_case {
    int nx, ny, m;
    double ta, tmax;
  };
  const alloc_case cases[] = {{32, 1, 3, 0.0, 10.0}, {16, 8, 5, 2.0, 10.0}, {32, 1, 9, -0.5, -10.0}};
  for (const alloc_case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.nx << "x" << c.ny << ", M = " << c.m);
    run_options o;
    o.nx = c.nx;
    o.ny = c.ny;
    o.m = c.m;
    o.tmax = c.tmax;
    hosm_setup s(o);
    s.in.NML.TA = c.ta;
    field2d eta = s.field(), psi = s.field(), eta_t = s.field(), psi_t = s.field();
    s.add_wave(eta, psi, 3.0, c.ny > 1 ? 1.0 : 0.0, 0.03);
    wave_model_hosm model(s.in, s.plain, s.dealiased, *s.fft, eta, psi);
    ASSERT_GT(allocations_of([] { const field2d counted(4, 4); }), 0);  // the counting works
    EXPECT_EQ(allocations_of([&] {
                for (int call = 0; call < 3; ++call) model.rhs(0.1 * call, eta, psi, eta_t, psi_t);
              }),
              0);
  }
}

// The energy budget is metered at every step the integrator accepts: a wave maker beside the crest
// treatment of breaking, which reads the most (the maker's zones and the breaking terms on the
// plain grid), steps without allocating once its integrator has started.
TEST(HosmAllocation, EnergyBudgetAllocatesNothing) {
  input_parameters in = test::wave_maker_input(128, 3, "allocation_maker.dat",
                                               [](double t) { return 0.5 * std::sin(1.25 * t); });
  auto& r = in.NML;
  r.BREAKING = 5;
  r.UCRATIO = 0.05;
  r.RELT = 1e-6;
  r.ABST = 1e-10;
  test::model_setup s(in);
  listing_capture quiet;
  const field2d rest(s.plain.nx, 1);
  wave_model_hosm model(s.in, s.plain, s.dealiased, *s.fft, rest, rest);
  model.meter_forcing_work();
  model.advance(10.0);
  EXPECT_EQ(allocations_of([&] {
              model.advance(20.0);
              model.advance(30.0);
            }),
            0);
  EXPECT_GT(model.budget().work, 0.0);  // the maker worked
}

}  // namespace
}  // namespace nerix
