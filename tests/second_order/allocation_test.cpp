// The second-order models own their work arrays from construction on: advancing them, reading
// their fields into the caller's arrays and evaluating their kinematics allocate nothing.
// The global allocation functions of this test program count their calls.
#include <gtest/gtest.h>

#include <string>

#include "common/allocation_counter.hpp"
#include "common/model_setup.hpp"
#include "framework/listing.hpp"
#include "second_order/kinematics_secondorder.hpp"
#include "second_order/wave_model_secondorder.hpp"
#include "second_order/wave_model_secondorderode.hpp"
#include "wave_models/wave_model_linear.hpp"

namespace nerix {
namespace {

using test::allocations_of;
using test::model_setup;

// One output step as the run driver takes it: the model advanced, the companion advanced, the
// kinematics updated, and what the output reads.
template <class Model>
void output_step(Model& model, wave_model_linear& companion, kinematics_secondorder& kin, double t,
                 field2d& field, spectrum2d& spectrum) {
  model.advance(t);
  companion.advance(t);
  kin.update(t);
  model.get_eta_into(field);
  model.get_psi_into(field);
  model.get_eta_hat_into(spectrum);
  model.get_eta_t_hat_into(spectrum);
  kin.get_phi_hat_into(0.0, spectrum);
  kin.get_phi_t_hat_into(0.0, spectrum);
  kin.get_phi_into(-0.5, field);
}

TEST(SecondOrderAllocations, ClosedFormModelAndKinematics) {
  for (int nx : {16, 16400}) {  // stored coefficients, and on the fly above 16384 points
    model_setup s(nx, 1, 0.05, 1.0, 2, 1, 5.0);
    listing_capture quiet;
    const spectrum2d a = s.amplitudes({{2, 0, 0.2, 0.3}, {3, 0, 0.1, 1.0}});
    wave_model_secondorder model(s.in, s.plain, s.dealiased, *s.fft, a);
    wave_model_linear companion(s.in, s.plain, s.dealiased, *s.fft, a);
    kinematics_secondorder kin(model, companion);
    field2d field(nx, 1);
    spectrum2d spectrum(s.plain.nxh, 1);
    output_step(model, companion, kin, 0.5, field, spectrum);
    EXPECT_EQ(allocations_of([&] { output_step(model, companion, kin, 1.5, field, spectrum); }), 0) << nx;
  }
}

TEST(SecondOrderAllocations, IntegratedModel) {
  for (const char* solver : {"ode113", "rkf45", "rkf45_step"}) {
    model_setup s(12, 6, 0.2, 0.3, 3, 3, -1.0);
    listing_capture quiet;
    s.in.NML.ODESOLVER = solver;
    s.in.NML.DT = 0.1;
    const spectrum2d a = s.amplitudes({{2, 1, 0.2, 0.3}, {1, 5, 0.1, 1.0}});
    wave_model_secondorderode model(s.in, s.plain, s.dealiased, *s.fft, a);
    wave_model_linear companion(s.in, s.plain, s.dealiased, *s.fft, a);
    kinematics_secondorder kin(model, companion);
    field2d field(12, 6);
    spectrum2d spectrum(s.plain.nxh, 6);
    output_step(model, companion, kin, 0.5, field, spectrum);
    EXPECT_EQ(allocations_of([&] { output_step(model, companion, kin, 1.0, field, spectrum); }), 0) << solver;
    EXPECT_GT(model.nfev, 0);
  }
}

}  // namespace
}  // namespace nerix
