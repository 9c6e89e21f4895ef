#include "regular_waves/wave_model_regular.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "common/transforms.hpp"
#include "regular_setup.hpp"
#include "regular_waves/kinematics_regular.hpp"
#include "regular_waves/stokes.hpp"
#include "regular_waves/streamfunction.hpp"

namespace nerix {
namespace {

using test::gravity;
using test::pi;
using test::regular_setup;
using test::wave_case;

double total(const stokes_terms& terms) {
  double s = 0.0;
  for (double v : terms) s += v;
  return s;
}

std::unique_ptr<wave_model_regular> make_model(regular_setup& s, regular_wave_theory theory) {
  listing_capture quiet;  // the stream-function success line
  return std::make_unique<wave_model_regular>(s.in, s.plain, *s.fft, theory);
}

// ---- Stokes: the model follows the travelling solution -----------------------------------------

// A Stokes wave of order N has harmonics up to N, which the grid of 2N+1 points per axis holds
// exactly: the model's fields at any time must be the solution evaluated at that time, on long-
// and short-crested grids, in finite and infinite depth.
TEST(WaveModelRegular, StokesFollowsTheSolutionInTime) {
  const wave_case cases[] = {{0.4, 6.0, 0.0, 5, -1.0},
                             {0.3, 8.0, 0.0, 3, 2.0},
                             {0.2, 5.0, 30.0, 4, 3.0},
                             {0.3, 7.0, 180.0, 2, -1.0}};
  for (const auto& c : cases) {
    regular_setup s(true, c);
    auto model = make_model(s, regular_wave_theory::stokes);
    const stokes solution(c.height, s.k(), c.direction, c.order, c.depth, gravity);
    const double omega = solution.omega(c.order);
    EXPECT_EQ(model->omega(), omega);
    const double period = 2.0 * pi / omega;
    for (double t : {0.0, 0.3 * period, 2.7 * period, -0.45 * period}) {
      model->advance(t);
      EXPECT_EQ(model->t, t);
      EXPECT_EQ(model->iflag, 2);
      const field2d eta = model->get_eta();
      const field2d psi = model->get_psi();
      const double psi_scale = gravity * c.height / (2.0 * omega);
      for (int q = 0; q < s.plain.ny; ++q) {
        for (int p = 0; p < s.plain.nx; ++p) {
          const double x = s.plain.x(p, q), y = s.plain.y(p, q);
          EXPECT_NEAR(eta(p, q), total(solution.eta_terms(t, x, y, c.order)), 1e-13 * c.height)
              << c.direction << " t " << t;
          EXPECT_NEAR(psi(p, q), total(solution.psi_terms(t, x, y, c.order)), 1e-12 * psi_scale)
              << c.direction << " t " << t;
        }
      }
    }
  }
}

// get_eta_t and get_psi_t are the time derivatives of the model's own fields (central differences
// of advance), and for order 1 d(eta)/dt = omega (H/2) sin(theta).
TEST(WaveModelRegular, TimeDerivativesMatchTheMotion) {
  for (int order : {1, 4}) {
    regular_setup s(true, {0.3, 6.0, 0.0, order, 1.5});
    auto model = make_model(s, regular_wave_theory::stokes);
    const double omega = model->omega();
    const double t = 0.37;
    const double dt = 1e-4 / omega;
    model->advance(t + dt);
    const field2d eta_p = model->get_eta(), psi_p = model->get_psi();
    model->advance(t - dt);
    const field2d eta_m = model->get_eta(), psi_m = model->get_psi();
    model->advance(t);
    const field2d eta_t = model->get_eta_t(), psi_t = model->get_psi_t();
    for (std::size_t n = 0; n < eta_t.size(); ++n) {
      EXPECT_NEAR(eta_t[n], (eta_p[n] - eta_m[n]) / (2.0 * dt), 1e-7 * omega * 0.3);
      EXPECT_NEAR(psi_t[n], (psi_p[n] - psi_m[n]) / (2.0 * dt), 1e-7 * gravity * 0.3);
      if (order == 1) {
        const double theta = s.k() * s.plain.x[n] - omega * t;
        EXPECT_NEAR(eta_t[n], omega * 0.15 * std::sin(theta), 1e-13);
      }
    }
    // The spectra of the derivatives are -i omega_n times the spectra; column 0 never moves.
    const spectrum2d eta_hat = model->get_eta_hat();
    const spectrum2d eta_t_hat = model->get_eta_t_hat();
    for (int p = 0; p < s.plain.nxh; ++p) {
      EXPECT_EQ(model->omega_n()(p, 0), p * omega);
      EXPECT_NEAR(std::abs(eta_t_hat(p, 0) - complex(0.0, -p * omega) * eta_hat(p, 0)), 0.0, 1e-15);
    }
    EXPECT_EQ(eta_t_hat(0, 0), complex(0.0, 0.0));
  }
}

// Every frequency is a whole multiple of omega: a period later the spectra are back, and
// advancing to T, back to 0 and to T again gives identical spectra (the phase is always formed
// from the absolute time).
TEST(WaveModelRegular, PeriodReturnsTheWave) {
  for (regular_wave_theory theory : {regular_wave_theory::stokes, regular_wave_theory::fenton}) {
    const bool stokes_grid = theory == regular_wave_theory::stokes;
    regular_setup s(stokes_grid, {0.5, 7.0, 40.0, 4, 3.0});
    auto model = make_model(s, theory);
    const spectrum2d eta0 = model->get_eta_hat();
    const spectrum2d psi0 = model->get_psi_hat();
    EXPECT_EQ(test::max_abs_difference(eta0, model->eta_hat0()), 0.0);
    const double period = 2.0 * pi / model->omega();
    model->advance(period);
    const spectrum2d eta_t1 = model->get_eta_hat();
    EXPECT_LT(test::max_abs_difference(eta_t1, eta0), 1e-14);
    EXPECT_LT(test::max_abs_difference(model->get_psi_hat(), psi0), 1e-13);
    model->advance(0.0);
    EXPECT_EQ(test::max_abs_difference(model->get_eta_hat(), eta0), 0.0);
    model->advance(period);
    EXPECT_EQ(test::max_abs_difference(model->get_eta_hat(), eta_t1), 0.0);
    // Half a period later a long-crested pattern would be shifted by half a wavelength; here it
    // is enough that the field changed.
    model->advance(0.5 * period);
    EXPECT_GT(test::max_abs_difference(model->get_eta(), test::into(s.fft->make_field(), *s.fft,
                                                                    &fft_layer::fft_backward_into, eta0)),
              0.1);
  }
}

// ---- Fenton ------------------------------------------------------------------------------------

// The stream-function wave is carried at its phase speed: a quarter period later on the 2N-point
// grid the field is the initial one moved by N/2 points (N even), for the elevation and the
// surface potential alike.
TEST(WaveModelRegular, FentonTravelsAtItsPhaseSpeed) {
  const int n = 8;
  regular_setup s(false, {0.6, 10.0, 0.0, n, 2.5});
  auto model = make_model(s, regular_wave_theory::fenton);
  const field2d eta0 = model->get_eta();
  const field2d psi0 = model->get_psi();
  kinematics_regular kin(*model);
  {
    listing_capture quiet;
    const streamfunction sf(0.6, s.k(), 0.0, n, 2.5, gravity);
    EXPECT_EQ(model->omega(), sf.omega());
    const field2d phi0 = kin.get_phi(0.0);
    for (int i = 0; i < 2 * n; ++i) {
      EXPECT_NEAR(eta0[i], sf.eta()[i], 1e-14);
      EXPECT_NEAR(psi0[i], sf.phi_surface()[i], 1e-13);
      EXPECT_NEAR(phi0[i], sf.phi_mean_level()[i], 1e-13);
    }
  }
  model->advance(0.25 * 2.0 * pi / model->omega());
  const field2d eta = model->get_eta();
  const field2d psi = model->get_psi();
  for (int i = 0; i < 2 * n; ++i) {
    const int from = (i - n / 2 + 2 * n) % (2 * n);
    EXPECT_NEAR(eta[i], eta0[from], 1e-13);
    EXPECT_NEAR(psi[i], psi0[from], 1e-12);
  }
}

TEST(WaveModelRegular, StatisticsSeeTheWave) {
  regular_setup s(true, {0.4, 6.0, 0.0, 5, -1.0});
  auto model = make_model(s, regular_wave_theory::stokes);
  const stokes solution(0.4, s.k(), 0.0, 5, -1.0, gravity);
  EXPECT_NEAR(model->eta_max(), total(solution.eta_terms(0.0, 0.0, 0.0, 5)), 1e-14);
  EXPECT_NEAR(model->mass(), 0.0, 1e-15);
  // Between the grid points the spectral interpolant is the wave itself.
  EXPECT_NEAR(model->eta_at_point(0.77, 0.0), total(solution.eta_terms(0.0, 0.77, 0.0, 5)), 1e-13);
}

// ---- Errors --------------------------------------------------------------------------------------

TEST(WaveModelRegular, BadWaveEndsTheRunInConstruction) {
  {
    regular_setup s(true, {0.4, 6.0, 0.0, 2, -1.0});
    s.in.NML.ORDER = 6;
    const std::string listing = test::listing_of_error_stop(
        [&] { wave_model_regular(s.in, s.plain, *s.fft, regular_wave_theory::stokes); });
    EXPECT_EQ(listing, " : Stokes wave order must be between 1 and 5.\n");
  }
  {
    regular_setup s(true, {0.4, 6.0, 0.0, 2, -1.0});
    s.in.NML.WAVE_HEIGHT = 0.0;
    const std::string listing = test::listing_of_error_stop(
        [&] { wave_model_regular(s.in, s.plain, *s.fft, regular_wave_theory::stokes); });
    EXPECT_EQ(listing, " : Wave height must be larger than zero.\n");
  }
  {
    regular_setup s(false, {0.4, 6.0, 0.0, 2, -1.0});
    s.in.NML.WAVE_HEIGHT = -0.1;
    EXPECT_THROW(wave_model_regular(s.in, s.plain, *s.fft, regular_wave_theory::fenton), fatal_stop);
  }
}

// Below the breaking limit a wave may still lie outside what its solution can represent: in
// shallow water the even harmonics of a Stokes series outgrow the first and raise secondary
// crests, and a short stream-function series swings beyond its samples and leaves much of the
// wave in its highest harmonic, which the grid cannot carry with the rest. In shallow water close
// to the highest wave the stream-function iteration may even settle on a wave of a third of the
// length, three crests per wavelength, which has the height asked and is another wave. The model
// must end the run rather than carry a wave other than the one asked for; waves within their
// theory, steep ones too, are built as asked.
TEST(WaveModelRegular, WaveOfAnotherHeightThanAskedEndsTheRun) {
  struct height_case {
    bool stokes;
    wave_case wave;
    const char* listing;  // nullptr: the wave is accepted
  };
  const height_case cases[] = {
      {true,
       {3.0, 120.0, 0.0, 5, 5.0},
       " Error: The computed regular wave does not have the height asked:\n"
       "        wave_height = 3.0, but the Stokes wave of order 5 is 1532.0 m high from crest to trough "
       "(more than 1 % off).\n"
       "        The Stokes expansion does not hold for a wave this steep or in water this shallow;\n"
       "        solver = 'Fenton' (a stream-function wave) serves steep or shallow waves.\n"},
      {false,
       {2.34, 100.0, 30.0, 4, 5.0},
       " Error: The computed regular wave does not have the height asked:\n"
       "        wave_height = 2.34, but the stream-function wave of order 4 is 2.005 to 2.745 m high from "
       "crest to trough as the model carries it (more than 1 % off).\n"
       "        The Fourier series of this order does not represent the wave; a higher order may.\n"},
      // The height found is the highest less the lowest elevation of the series: 1.5 % off here
      // (refused), 0.84 % off with a slightly lower wave (accepted).
      {true,
       {4.3, 100.0, 0.0, 5, 10.0},
       " Error: The computed regular wave does not have the height asked:\n"
       "        wave_height = 4.3, but the Stokes wave of order 5 is 4.364 m high from crest to trough "
       "(more than 1 % off).\n"
       "        The Stokes expansion does not hold for a wave this steep or in water this shallow;\n"
       "        solver = 'Fenton' (a stream-function wave) serves steep or shallow waves.\n"},
      {true, {4.15, 100.0, 0.0, 5, 10.0}, nullptr},
      {true, {12.0, 100.0, 0.0, 5, -1.0}, nullptr},  // H/L = 0.12 in deep water
      {true, {4.0, 100.0, 30.0, 5, 20.0}, nullptr},
      {true, {12.06, 100.0, 0.0, 5, 31.831}, nullptr},     // k h = 2, 0.9 of the highest wave
      {false, {10.8, 100.0, 0.0, 16, 20.0}, nullptr},      // 0.95 of the highest wave
      {false, {9.535, 100.0, 0.0, 32, 15.9155}, nullptr},  // k h = 1, 0.95 of the highest wave
      {false, {13.401, 100.0, 0.0, 32, -1.0}, nullptr},    // deep water, 0.95 of the highest wave
      // Long flat troughs: k h = 0.2, 0.84 of the highest wave, where the last collocation heights
      // differ by a few 1e-7 of the height (one of them 4e-8 above its neighbour nearer the
      // crest); and k h = 0.12, where the short series leaves a ripple of 5e-4 of the height.
      {false, {2.1, 100.0, 0.0, 24, 3.1831}, nullptr},
      {false, {0.15, 100.0, 0.0, 9, 1.9099}, nullptr},
      {false,
       {2.20331, 100.0, 0.0, 48, 3.1831},  // k h = 0.2, 0.88 of the highest wave
       " Error: The stream-function iteration converged to another wave than the one asked for:\n"
       "        its surface has more than one crest per wavelength, rising again by 2.203 m between crest "
       "and trough.\n"
       "        A higher order may serve, or, in shallow water close to the highest wave, only a lower\n"
       "        wave_height.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wave.height);
    regular_setup s(c.stokes, c.wave);
    const auto theory = c.stokes ? regular_wave_theory::stokes : regular_wave_theory::fenton;
    if (c.listing) {
      const std::string listing =
          test::listing_of_error_stop([&] { wave_model_regular(s.in, s.plain, *s.fft, theory); });
      // The stream-function solution reports its convergence before the height is measured.
      EXPECT_TRUE(listing.ends_with(c.listing)) << listing;
    } else {
      EXPECT_NO_THROW(make_model(s, theory));
    }
  }
}

// ---- Kinematics ----------------------------------------------------------------------------------

// Each harmonic of a Stokes wave decays with depth by its own cosh(jk(z + d))/cosh(jkd), so the
// kinematics must give the solution's potential at every level and time, above the mean level
// too, in finite and infinite depth.
TEST(KinematicsRegular, StokesPotentialAtEveryLevel) {
  const wave_case cases[] = {{0.4, 6.0, 0.0, 5, -1.0}, {0.3, 8.0, 0.0, 3, 2.0}, {0.2, 5.0, 30.0, 4, 3.0}};
  for (const auto& c : cases) {
    regular_setup s(true, c);
    auto model = make_model(s, regular_wave_theory::stokes);
    kinematics_regular kin(*model);
    const stokes solution(c.height, s.k(), c.direction, c.order, c.depth, gravity);
    const double omega = solution.omega(c.order);
    const double scale = gravity * c.height / (2.0 * omega);
    for (double t : {0.0, 1.3}) {
      model->advance(t);
      kin.update(t);
      for (double z : {0.0, -0.6, 0.1}) {
        const field2d phi = kin.get_phi(z);
        const field2d phi_t = kin.get_phi_t(z);
        const double dt = 1e-4 / omega;
        for (int q = 0; q < s.plain.ny; ++q) {
          for (int p = 0; p < s.plain.nx; ++p) {
            const double x = s.plain.x(p, q), y = s.plain.y(p, q);
            EXPECT_NEAR(phi(p, q), total(solution.phi_terms(t, x, y, z, c.order)), 1e-12 * scale)
                << c.depth << " z " << z;
            const double fd = (total(solution.phi_terms(t + dt, x, y, z, c.order)) -
                               total(solution.phi_terms(t - dt, x, y, z, c.order))) /
                              (2.0 * dt);
            EXPECT_NEAR(phi_t(p, q), fd, 1e-7 * scale * omega) << c.depth << " z " << z;
          }
        }
      }
    }
  }
}

TEST(KinematicsRegular, SpectraAndTimeFollowTheModel) {
  regular_setup s(true, {0.3, 6.0, 0.0, 2, 1.0});
  auto model = make_model(s, regular_wave_theory::stokes);
  kinematics_regular kin(*model);
  // At t = 0 and z = 0 the potential spectrum is the model's.
  EXPECT_EQ(test::max_abs_difference(kin.get_phi_hat(0.0), model->phi0_hat()), 0.0);
  // It follows the model's time even before update, and returns after a period.
  const spectrum2d at0 = kin.get_phi_hat(-0.3);
  model->advance(1.0);
  EXPECT_GT(test::max_abs_difference(kin.get_phi_hat(-0.3), at0), 1e-3);
  model->advance(2.0 * pi / model->omega());
  EXPECT_LT(test::max_abs_difference(kin.get_phi_hat(-0.3), at0), 1e-14);
  // phi_t_hat = -i omega_n phi_hat; the mean (k = 0) keeps its value at every level.
  const spectrum2d phi_hat = kin.get_phi_hat(-0.3);
  const spectrum2d phi_t_hat = kin.get_phi_t_hat(-0.3);
  for (std::size_t n = 0; n < phi_hat.size(); ++n)
    EXPECT_NEAR(std::abs(phi_t_hat[n] - complex(0.0, -kin.omega_n()[n]) * phi_hat[n]), 0.0, 1e-15);
  EXPECT_EQ(kin.get_phi_hat(-0.7)(0, 0), kin.get_phi_hat(0.0)(0, 0));
  // update checks the time against the model's.
  EXPECT_THROW(
      {
        listing_capture quiet;
        kin.update(0.5);
      },
      fatal_stop);
}

}  // namespace
}  // namespace nerix
