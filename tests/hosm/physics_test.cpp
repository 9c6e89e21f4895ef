// Nonlinear physics the HOSM model must reproduce: the steady Stokes wave with its nonlinear
// frequency, and the conservation of energy and mass.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "hosm/wave_model_hosm.hpp"
#include "hosm_setup.hpp"
#include "stokes_wave.hpp"

namespace nerix {
namespace {

using test::gravity;
using test::hosm_setup;
using test::run_options;
using test::stokes_wave;
using test::two_pi;

// Phase of the harmonic n of eta, continued from the previous value (no jumps of 2 pi).
double continued_phase(double phase, double previous) {
  while (phase - previous > std::numbers::pi) phase -= two_pi;
  while (phase - previous < -std::numbers::pi) phase += two_pi;
  return phase;
}

struct stokes_case {
  double ka;
  int m;
};

// A steep regular wave set up from third-order theory keeps its amplitude spectrum and travels
// with the nonlinear frequency, its bound harmonics locked to the first: the phase of harmonic n
// turns at n omega.
TEST(HosmPhysics, StokesWaveKeepsItsShapeAndTravelsWithTheNonlinearFrequency) {
  const stokes_case cases[] = {{0.1, 3}, {0.15, 3}, {0.2, 3}, {0.2, 5}};
  for (const stokes_case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "ka = " << c.ka << ", M = " << c.m);
    run_options o;
    o.nx = 64;
    o.m = c.m;
    o.relt = 1e-9;
    hosm_setup s(o);
    const int p = 4;  // the wave's harmonic on the grid
    const stokes_wave wave{p * s.plain.dkx, c.ka / (p * s.plain.dkx)};
    field2d eta = s.field(), psi = s.field();
    for (int i = 0; i < s.plain.nx; ++i) {
      const double theta = wave.k * s.plain.x(i, 0);
      eta(i, 0) = wave.eta(theta);
      psi(i, 0) = wave.psi(theta);
    }
    wave_model_hosm model(s.in, s.plain, s.dealiased, *s.fft, eta, psi);

    const double omega_linear = std::sqrt(gravity * wave.k);
    const double period = two_pi / omega_linear;
    const int steps = 100;
    const double dt = 0.1 * period;
    double amplitude0[3], phase[3];
    for (int n = 0; n < 3; ++n) {
      const std::complex<double> h = s.harmonic(eta, (n + 1) * p);
      amplitude0[n] = std::abs(h);
      phase[n] = std::arg(h);
    }
    const double phase0 = phase[0];
    double max_amp_change[3] = {0.0, 0.0, 0.0};
    double max_lock_error = 0.0;
    // Least-squares slope of the first harmonic's phase against time.
    double st = 0.0, sp = 0.0, stt = 0.0, stp = 0.0;
    for (int step = 1; step <= steps; ++step) {
      const double t = step * dt;
      model.advance(t);
      ASSERT_EQ(model.iflag, 2);
      const field2d e = model.get_eta();
      for (int n = 0; n < 3; ++n) {
        const std::complex<double> h = s.harmonic(e, (n + 1) * p);
        max_amp_change[n] = std::max(max_amp_change[n], std::abs(std::abs(h) / amplitude0[n] - 1.0));
        phase[n] = continued_phase(std::arg(h), phase[n]);
      }
      // Bound harmonics: phase_n - n phase_1 stays at its initial value (0 for this wave).
      for (int n = 1; n < 3; ++n) {
        const double lock = std::remainder(phase[n] - (n + 1) * phase[0], two_pi);
        max_lock_error = std::max(max_lock_error, std::abs(lock));
      }
      const double ph = phase[0] - phase0;
      st += t;
      sp += ph;
      stt += t * t;
      stp += t * ph;
    }
    const double slope = (steps * stp - st * sp) / (steps * stt - st * st);
    const double omega_measured = -slope;
    const double correction = wave.omega() - omega_linear;
    // Fourth-order effects, left out of the initial state, make the deviations: they shrink like
    // (ka)^2 relative to what third-order theory gives.
    const double ka2 = c.ka * c.ka;
    EXPECT_LT(std::abs(omega_measured - wave.omega()), 0.1 * correction);
    EXPECT_LT(max_amp_change[0], 0.1 * ka2);
    EXPECT_LT(max_amp_change[1], 5.0 * ka2);
    EXPECT_LT(max_amp_change[2], 12.0 * ka2);
    EXPECT_LT(max_lock_error, 7.0 * ka2);
  }
}

// Energy and mass of a nonlinear sea. The mean level stays to rounding. The energy departs from
// its initial value by the model's own error (spectral truncation of the products, bounded and
// independent of the integrator) plus the integration error, which shrinks with RELT: runs at
// RELT 1e-4, 1e-6 and 1e-8 are compared with one at 1e-11.
TEST(HosmPhysics, EnergyAndMassStayConstantToADriftThatShrinksWithTheTolerance) {
  struct sea_case {
    const char* name;
    int nx, ny;
  };
  const sea_case cases[] = {{"1-D", 32, 1}, {"2-D", 16, 16}};
  const double tolerance[4] = {1e-11, 1e-4, 1e-6, 1e-8};
  constexpr int steps = 6;
  for (const sea_case& c : cases) {
    SCOPED_TRACE(c.name);
    double reference[steps + 1];
    double drift[4] = {0.0, 0.0, 0.0, 0.0};
    for (int r = 0; r < 4; ++r) {
      run_options o;
      o.nx = c.nx;
      o.ny = c.ny;
      o.m = 4;
      o.relt = tolerance[r];
      o.abst = 1e-14;
      hosm_setup s(o);
      field2d eta = s.field(), psi = s.field();
      // Steepness about 0.1 each, with a mean level that must stay.
      if (c.ny == 1) {
        s.add_wave(eta, psi, 3.0, 0.0, 0.1 / 3.0, 0.2);
        s.add_wave(eta, psi, 4.0, 0.0, 0.1 / 4.0, 1.9);
        s.add_wave(eta, psi, 6.0, 0.0, 0.05 / 6.0, -0.7);
      } else {
        s.add_wave(eta, psi, 3.0, 1.0, 0.1 / std::sqrt(10.0), 0.2);
        s.add_wave(eta, psi, 3.0, -2.0, 0.1 / std::sqrt(13.0), 1.9);
        s.add_wave(eta, psi, 2.0, 4.0, 0.05 / std::sqrt(20.0), -0.7);
      }
      for (double& v : eta) v += 0.01;
      wave_model_hosm model(s.in, s.plain, s.dealiased, *s.fft, eta, psi);
      const double e0 = model.energy();
      const double mass0 = model.mass();
      double mass_drift = 0.0;
      for (int step = 1; step <= steps; ++step) {
        model.advance(1.0 * step);
        ASSERT_EQ(model.iflag, 2);
        const double e = model.energy() / e0 - 1.0;
        if (r == 0) {
          reference[step] = e;
          drift[0] = std::max(drift[0], std::abs(e));
        } else {
          drift[r] = std::max(drift[r], std::abs(e - reference[step]));
        }
        mass_drift = std::max(mass_drift, std::abs(model.mass() - mass0));
      }
      EXPECT_LT(mass_drift, 1e-15) << "RELT " << tolerance[r];
    }
    // The model's own departure: small against the energy (steepness 0.1).
    EXPECT_LT(drift[0], 1e-3);
    // The integration error falls at least tenfold with each hundredfold tighter tolerance.
    EXPECT_LT(drift[2], 0.1 * drift[1]);
    EXPECT_LT(drift[3], 0.1 * drift[2]);
    EXPECT_LT(drift[3], 1e-8);
  }
}

}  // namespace
}  // namespace nerix
