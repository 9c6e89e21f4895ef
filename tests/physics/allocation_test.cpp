// The components' calls from the HOSM right-hand side run at every evaluation of the integrator:
// they must not allocate.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "common/allocation_counter.hpp"
#include "common/transforms.hpp"
#include "physics/breaking.hpp"
#include "physics/depth.hpp"
#include "physics/influx.hpp"
#include "physics_setup.hpp"

namespace nerix {
namespace {

using test::physics_setup;
using test::pi;

// Each call under test is wrapped in allocations_of, which counts the heap allocations made inside
// its lambda; every component is built outside those lambdas, so only the right-hand-side calls
// themselves are counted.
TEST(PhysicsAllocation, CallsFromTheRightHandSideAllocateNothing) {
  ASSERT_GT(test::allocations_of([] { const field2d counted(4, 4); }), 0);  // the counting works

  physics_setup s(64, 2.0 * pi, 3, 0.8);
  s.in.NML.M = 4;
  s.in.NML.MB = 3;
  s.in.NML.BATHYMETRY_FILE = s.write("bathymetry.dat", "0 0.6\n3 1.0\n7 0.7\n");
  const grid& g = s.dealiased;
  // A steep wave, so that both breaking treatments find breaking crests and start events.
  const double k = 4.0, a = 0.25;
  const field2d eta = test::sample(g, [&](double x) { return a * std::cos(k * x); });
  const field2d eta_x = test::sample(g, [&](double x) { return -a * k * std::sin(k * x); });
  const field2d psi_x = test::sample(g, [&](double x) { return a * std::sqrt(9.81 * k) * std::cos(k * x); });
  const spectrum2d eta_hat =
      test::into(s.fft->make_spectrum_ext(), *s.fft, &fft_layer::fft_forward_ext_into, eta);
  const spectrum2d psi_hat = test::into(s.fft->make_spectrum_ext(), *s.fft, &fft_layer::fft_forward_ext_into,
                                        test::sample(g, [&](double x) { return std::sin(k * x); }));
  // The output buffer for the vertical velocities is sized here, outside the counted lambdas, so
  // the calls below only write into existing storage.
  std::vector<double> w(4 * eta.size());

  breaking b(s.in, g, *s.fft);
  EXPECT_EQ(test::allocations_of([&] { b.breaking_from_peaks(eta, eta_hat, eta_x, psi_x, eta_x); }), 0);
  EXPECT_EQ(test::allocations_of([&] {
              // Three calls at t = 0.1, 0.2 and 0.3, so the later ones also run while events
              // started by the earlier ones are active.
              for (int call = 1; call <= 3; ++call)
                b.breaking_from_crests(0.1 * call, eta, eta_hat, eta_x, psi_x);
            }),
            0);
  double largest = 0.0;
  // A positive largest end time shows that the calls counted above really started events, not just
  // ran without any.
  for (double v : b.end_time().span()) largest = std::max(largest, v);
  EXPECT_GT(largest, 0.0);  // events were started

  depth d(s.in, s.plain, g, *s.fft);
  // Set-up runs outside any counted lambda, so whatever it allocates is not counted.
  d.setup(2.0);
  EXPECT_EQ(test::allocations_of([&] { d.vertical_velocity_vardepth1(w, eta, psi_hat, 4); }), 0);
  EXPECT_EQ(test::allocations_of([&] { d.vertical_velocity_vardepth2(w, eta, psi_hat, 4); }), 0);

  s.in.NML.INFLUX_FILE = s.write("influx.dat", "0 0\n1 0.5\n2 0\n3 -0.5\n4 0\n5 0.5\n6 0\n7 -0.5\n8 0\n");
  s.in.NML.TMAX = 8.0;
  s.in.NML.NLADJUST_LENGTH = 0.5;
  // The optional lets the wave maker be built inside the quiet scope and still be used after that
  // scope closes.
  std::optional<influx> f;
  {
    listing_capture quiet;
    f.emplace(s.in, s.plain, std::nullopt);
  }
  double sum = 0.0;
  EXPECT_EQ(test::allocations_of([&] {
              // The ten times run from 0 to 3.33, all inside the table's span of 0 to 8.
              for (int call = 0; call < 10; ++call) sum += f->value_at(0.37 * call);
            }),
            0);
  // Checking the sum keeps every returned value in use and shows that each one is a finite number.
  EXPECT_TRUE(std::isfinite(sum));
}

}  // namespace
}  // namespace nerix
