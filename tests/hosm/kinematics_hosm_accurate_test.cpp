// The HOSM kinematics against potentials known in closed form below the surface.
#include "hosm/kinematics_hosm_accurate.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "hosm/wave_model_hosm.hpp"
#include "hosm_setup.hpp"
#include "stokes_wave.hpp"

namespace nerix {
namespace {

using test::hosm_setup;
using test::max_abs;
using test::max_abs_difference;
using test::run_options;
using test::stokes_wave;

field2d without_mean(field2d f) {
  double mean = 0.0;
  for (double v : f) mean += v;
  mean /= static_cast<double>(f.size());
  for (double& v : f) v -= mean;
  return f;
}

// The harmonic potential phi = e^{kz} cos kx given on a wavy surface is recovered on planes
// below it, more closely as the order grows.
TEST(KinematicsHosmAccurate, RecoversAHarmonicPotentialBelowTheSurface) {
  const double k = 3.0, a = 0.05;
  struct level_case {
    double z, final_error;  // the deeper plane converges more slowly (k (eta - z) larger)
  };
  for (const level_case c : {level_case{-0.1, 1e-5}, level_case{-0.4, 3e-4}}) {
    const double z = c.z;
    double previous = 0.0;
    for (const int m : {2, 4, 6}) {
      SCOPED_TRACE(::testing::Message() << "z = " << z << ", M = " << m);
      run_options o;
      o.nx = 64;
      o.m = m;
      hosm_setup s(o);
      s.in.NML.N_STEP_H2 = 4;
      field2d eta = s.field(), psi = s.field(), exact = s.field();
      for (int i = 0; i < s.plain.nx; ++i) {
        const double x = s.plain.x(i, 0);
        eta[i] = a * std::cos(2.0 * x + 0.3);
        psi[i] = std::exp(k * eta[i]) * std::cos(k * x);
        exact[i] = std::exp(k * z) * std::cos(k * x);
      }
      wave_model_hosm model(s.in, s.plain, s.dealiased, *s.fft, eta, psi);
      kinematics_hosm_accurate kin(model);
      EXPECT_EQ(kin.order(), m);
      EXPECT_EQ(kin.n_step_h2(), 4);
      kin.update(0.0);
      const double err = max_abs_difference(kin.get_phi(z), exact) / max_abs(exact);
      if (m > 2) {
        EXPECT_LT(err, 0.1 * previous);
      }
      previous = err;
    }
    EXPECT_LT(previous, c.final_error);
  }
}

// Below a third-order Stokes wave phi = b e^{kz} sin theta and phi_t = -omega b e^{kz} cos theta
// (the model's potential also carries a uniform Bernoulli term, removed with the mean). phi_t
// rests on the chain rule at the moving surface, phi_t = psi_t - W eta_t.
TEST(KinematicsHosmAccurate, PotentialAndItsRateBelowAStokesWave) {
  run_options o;
  o.nx = 64;
  o.m = 3;
  hosm_setup s(o);
  const stokes_wave wave{4.0, 0.1 / 4.0};
  field2d eta = s.field(), psi = s.field();
  for (int i = 0; i < s.plain.nx; ++i) {
    const double theta = wave.k * s.plain.x(i, 0);
    eta[i] = wave.eta(theta);
    psi[i] = wave.psi(theta);
  }
  wave_model_hosm model(s.in, s.plain, s.dealiased, *s.fft, eta, psi);
  kinematics_hosm_accurate kin(model);
  kin.update(0.0);
  for (const double z : {0.0, -0.15, -0.5}) {
    SCOPED_TRACE(::testing::Message() << "z = " << z);
    field2d phi = s.field(), phi_t = s.field();
    for (int i = 0; i < s.plain.nx; ++i) {
      const double theta = wave.k * s.plain.x(i, 0);
      phi[i] = wave.phi(theta, z);
      phi_t[i] = -wave.omega() * wave.potential_amplitude() * std::exp(wave.k * z) * std::cos(theta);
    }
    // Errors of fourth order, a few (ka)^3 relative; the linear estimate psi_t alone would be off
    // by order ka.
    EXPECT_LT(max_abs_difference(without_mean(kin.get_phi(z)), phi), 5e-3 * max_abs(phi));
    EXPECT_LT(max_abs_difference(without_mean(kin.get_phi_t(z)), phi_t), 5e-3 * max_abs(phi_t));
  }
}

// Order 1 carries the surface values unchanged to z = 0.
TEST(KinematicsHosmAccurate, OrderOneAtTheMeanLevelIsTheSurfaceValue) {
  run_options o;
  o.nx = 16;
  o.ny = 6;
  o.m = 1;
  hosm_setup s(o);
  field2d eta = s.field(), psi = s.field();
  s.add_wave(eta, psi, 3.0, 1.0, 0.02, 0.4);
  wave_model_hosm model(s.in, s.plain, s.dealiased, *s.fft, eta, psi);
  kinematics_hosm_accurate kin(model);
  kin.update(0.0);
  EXPECT_LT(max_abs_difference(kin.get_phi(0.0), psi), 1e-14 * max_abs(psi));
  const field2d psi_t = model.get_psi_t();
  EXPECT_LT(max_abs_difference(kin.get_phi_t(0.0), psi_t), 1e-14 * max_abs(psi_t));
}

// Spectra are the transforms of the fields at the same level; an update after an advance gives the
// new state's fields, not the cached ones.
TEST(KinematicsHosmAccurate, SpectraFollowTheFieldsAndUpdatesRenewThem) {
  run_options o;
  o.nx = 32;
  o.m = 3;
  hosm_setup s(o);
  s.in.NML.N_STEP_H2 = 3;
  field2d eta = s.field(), psi = s.field();
  s.add_wave(eta, psi, 3.0, 0.0, 0.02, 0.4);
  s.add_wave(eta, psi, 5.0, 0.0, 0.01, 1.4);
  wave_model_hosm model(s.in, s.plain, s.dealiased, *s.fft, eta, psi);
  kinematics_hosm_accurate kin(model);
  kin.update(0.0);
  const double z = -0.2;
  const field2d phi0 = kin.get_phi(z);
  const field2d phi_t0 = kin.get_phi_t(z);
  const spectrum2d phi_hat = kin.get_phi_hat(z), phi_t_hat = kin.get_phi_t_hat(z);
  const spectrum2d phi_hat_expected = s.fft->fft_forward(phi0),
                   phi_t_hat_expected = s.fft->fft_forward(phi_t0);
  for (std::size_t p = 0; p < phi_hat.size(); ++p) {
    EXPECT_EQ(phi_hat[p], phi_hat_expected[p]);
    EXPECT_EQ(phi_t_hat[p], phi_t_hat_expected[p]);
  }
  EXPECT_EQ(max_abs_difference(kin.get_phi(z), phi0), 0.0);

  model.advance(0.3);
  kin.update(model.t);
  const field2d phi1 = kin.get_phi(z);
  EXPECT_GT(max_abs_difference(phi1, phi0), 0.1 * max_abs(phi0));
  // A fresh kinematics on the advanced model agrees: nothing stale was used.
  kinematics_hosm_accurate fresh(model);
  fresh.update(model.t);
  EXPECT_EQ(max_abs_difference(fresh.get_phi(z), phi1), 0.0);
  EXPECT_EQ(max_abs_difference(fresh.get_phi_t(z), kin.get_phi_t(z)), 0.0);
}

// In one stage the expansion runs in the model's work planes; it must be the expansion of the
// kinematics base, number for number, at infinite and finite depth, at and below the mean level,
// and stay so when the model's right-hand side has overwritten those planes in between.
TEST(KinematicsHosmAccurate, SingleStageInTheModelsPlanesIsTheBaseExpansion) {
  struct level_case {
    int nx, ny, m;
    double h, z;
  };
  for (const level_case c : {level_case{16, 6, 3, -1.0, -0.2}, level_case{12, 1, 4, 0.8, -0.3},
                             level_case{10, 4, 2, 0.7, 0.0}, level_case{8, 1, 1, -1.0, -0.1}}) {
    SCOPED_TRACE(::testing::Message() << c.nx << " x " << c.ny << ", M = " << c.m << ", h = " << c.h
                                    << ", z = " << c.z);
    run_options o;
    o.nx = c.nx;
    o.ny = c.ny;
    o.m = c.m;
    o.h = c.h;
    hosm_setup s(o);
    s.in.NML.N_STEP_H2 = 1;
    field2d eta = s.field(), psi = s.field();
    s.add_wave(eta, psi, 2.0, c.ny > 1 ? 1.0 : 0.0, 0.04, 0.3);
    s.add_wave(eta, psi, 3.0, 0.0, 0.02, 1.1);
    wave_model_hosm model(s.in, s.plain, s.dealiased, *s.fft, eta, psi);
    kinematics_hosm_accurate kin(model);
    kin.update(0.0);

    // phi from the base's expansion of the same surface fields.
    const field2d eta_ext = kin.get_eta_ext();
    const field2d phi = kin.surface_to_level(kin.get_psi_ext(), eta_ext, c.z, c.m, 1);
    // phi_t: the surface value psi_t - W eta_t (W to order M-1), dealiased, then the same expansion.
    field2d surface = kin.get_psi_t_ext();
    if (c.m > 1) {
      const std::size_t n = surface.size();
      std::vector<double> w((c.m - 1) * n);
      model.vertical_velocity(eta_ext, kin.get_psi_hat_ext(), c.m - 1, w);
      const field2d eta_t = kin.get_eta_t_ext();
      for (std::size_t p = 0; p < n; ++p) {
        double wp = 0.0;
        for (int k = 0; k < c.m - 1; ++k) wp += w[static_cast<std::size_t>(k) * n + p];
        surface[p] = surface[p] - wp * eta_t[p];
      }
      s.fft->fft_dealias(surface);
    }
    const field2d phi_t = kin.surface_to_level(surface, eta_ext, c.z, c.m, 1);

    EXPECT_EQ(max_abs_difference(kin.get_phi(c.z), phi), 0.0);
    field2d eta_t = s.field(), psi_t = s.field();
    model.rhs(0.0, eta, psi, eta_t, psi_t);  // overwrites the planes
    EXPECT_EQ(max_abs_difference(kin.get_phi_t(c.z), phi_t), 0.0);
    // And the planes the kinematics used leave nothing behind in the model either.
    field2d eta_t2 = s.field(), psi_t2 = s.field();
    model.rhs(0.0, eta, psi, eta_t2, psi_t2);
    EXPECT_EQ(max_abs_difference(eta_t2, eta_t), 0.0);
    EXPECT_EQ(max_abs_difference(psi_t2, psi_t), 0.0);
  }
}

}  // namespace
}  // namespace nerix
