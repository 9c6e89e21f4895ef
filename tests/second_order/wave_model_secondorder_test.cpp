#include "second_order/wave_model_secondorder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "common/fatal_capture.hpp"
#include "framework/listing.hpp"
#include "second_order/bound_wave_size.hpp"
#include "second_order/wave_model_secondorderode.hpp"
#include "second_order_reference.hpp"

namespace nerix {
namespace {

using test::free_wave;
using test::gravity;
using test::model_setup;
using test::two_pi;

// Largest difference between the model's field and the reference (first plus second order, or
// the sums given), over the grid, at time t; means compared apart (the spectral model has no k = 0
// harmonics).
double max_error(const field2d& model, const std::vector<test::harmonic>& ref, const model_setup& s, double t,
                 bool d_dt = false) {
  const double mean = test::mean_of(model);
  double err = 0.0;
  for (int j = 0; j < s.plain.ny; ++j)
    for (int i = 0; i < s.plain.nx; ++i)
      err = std::max(
          err, std::abs(model(i, j) - mean - test::evaluate(ref, s.plain.x(i, j), s.plain.y(i, j), t, d_dt)));
  return err;
}

std::vector<test::harmonic> join(std::vector<test::harmonic> a, const std::vector<test::harmonic>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// ---- Stokes waves ----------------------------------------------------------------------------

// A single free wave eta1 = a cos(theta), theta = kx - omega t, carries the second-order Stokes
// harmonic; closed forms of the textbooks, independent of the reference used further on.
struct stokes_case {
  const char* name;
  double h;  // depth; <= 0 infinite
};

class StokesWave : public ::testing::TestWithParam<stokes_case> {};

TEST_P(StokesWave, SecondHarmonicOfElevationAndSurfacePotential) {
  const double h = GetParam().h;
  listing_capture quiet;
  model_setup s(32, 1, 0.1, 1.0, 1, 1, h);
  const int m = 3;
  const double a = 0.2;
  const double k = m * 0.1;
  const double omega = std::sqrt(gravity * k * (h > 0.0 ? std::tanh(k * h) : 1.0));
  // Deep water: eta2 = (k a^2/2) cos 2theta, phi2 = 0. Finite depth:
  //   eta2 = (k a^2/4) cosh(kh) (2 + cosh 2kh)/sinh^3(kh) cos 2theta,
  //   phi2(z) = (3/8) a^2 omega cosh(2k(z+h))/sinh^4(kh) sin 2theta.
  // The surface potential psi = phi(eta) = phi1(0) + phi2(0) + eta1 phi1_z(0) adds
  // eta1 phi1_z = (a^2 omega/2) sin 2theta.
  const double eta2 = h > 0.0 ? k * a * a / 4.0 * std::cosh(k * h) * (2.0 + std::cosh(2.0 * k * h)) /
                                    std::pow(std::sinh(k * h), 3)
                              : k * a * a / 2.0;
  const double phi2 =
      h > 0.0 ? 0.375 * a * a * omega * std::cosh(2.0 * k * h) / std::pow(std::sinh(k * h), 4) : 0.0;
  const double psi2 = phi2 + 0.5 * a * a * omega;

  wave_model_secondorder model(s.in, s.plain, s.dealiased, *s.fft, s.amplitudes({{m, 0, a, 0.0}}));
  const double period = two_pi / omega;
  for (double t : {0.0, 0.37 * period, 2.2 * period}) {
    model.advance(t);
    const field2d eta = model.get_eta();
    const field2d psi = model.get_psi();
    double err_eta = 0.0;
    double err_psi = 0.0;
    for (int i = 0; i < s.plain.nx; ++i) {
      const double theta = k * s.plain.x(i, 0) - omega * t;
      err_eta = std::max(err_eta, std::abs(eta(i, 0) - (a * std::cos(theta) + eta2 * std::cos(2.0 * theta))));
      err_psi = std::max(err_psi, std::abs(psi(i, 0) - (gravity * a / omega * std::sin(theta) +
                                                        psi2 * std::sin(2.0 * theta))));
    }
    EXPECT_LT(err_eta, 1e-12 * a) << GetParam().name << " t=" << t;
    EXPECT_LT(err_psi, 1e-12 * gravity * a / omega) << GetParam().name << " t=" << t;
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, StokesWave,
                         ::testing::Values(stokes_case{"deep", -1.0}, stokes_case{"kh_1_5", 5.0},
                                           stokes_case{"kh_0_9", 3.0}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The expansion holds only while the bound waves stay small beside the free ones: a sea whose
// second-order elevation has a standard deviation above 0.75 times that of its first-order elevation
// ends the run as its model is built (HOSM started from second order builds the closed-form
// model). With the Stokes harmonic above that ratio is eta2/a = (k a/4) cosh(kh) (2 + cosh 2kh)/
// sinh^3(kh), k a/2 in deep water; each row sets the free wave's height for a ratio just inside or
// just outside the bound. A sea of random phases is judged on the sizes expected over the phases
// (the model is given the amplitudes without random factors), a sea of its own phases on its
// waves as they are; a single wave has no phase to average over, so both are the sizes of the
// wave itself, and the refusal tells which they are.
TEST(SecondOrderStart, BoundWavesLargeBesideTheFreeWavesEndTheRun) {
  struct bound_case {
    const char* name;
    bool ode;             // wave_model_secondorderode, else wave_model_secondorder
    bool random;          // judged as a sea of random phases
    double h;             // depth; <= 0 infinite
    double ratio;         // eta2/a of the wave
    const char* numbers;  // the deviations the refusal names
    int ny = 1;           // > 1: a short-crested grid, the wave along x
  };
  const char* const expected = "        over the random phases, the same for every seed).\n";
  const char* const as_given =
      "        that the state file (or the Stokes start) gives, with the phases it fixes).\n";
  const bound_case cases[] = {
      {"closed form, deep, just inside", false, true, -1.0, 0.74, nullptr},
      {"closed form, deep, just inside, own phases", false, false, -1.0, 0.74, nullptr},
      // a = 0.76/(k/2) = 5.06667 m: deviations a/sqrt(2) = 3.58267 m and 0.76 of it.
      {"closed form, deep, just outside", false, true, -1.0, 0.76,
       "        2.72283 m, more than 0.75 times the 3.58267 m of its first-order part (both expected\n"},
      {"closed form, deep, just outside, own phases", false, false, -1.0, 0.76,
       "        2.72283 m, more than 0.75 times the 3.58267 m of its first-order part (both of the sea\n"},
      {"ODE, kh = 1.5, just inside", true, true, 5.0, 0.74, nullptr},
      {"ODE, kh = 1.5, just inside, own phases", true, false, 5.0, 0.74, nullptr},
      {"ODE, kh = 1.5, just outside", true, true, 5.0, 0.76, " m, more than 0.75 times the "},
      {"ODE, kh = 1.5, just outside, own phases", true, false, 5.0, 0.76, " m, more than 0.75 times the "},
      {"closed form, short-crested grid, just outside", false, true, -1.0, 0.76,
       " m, more than 0.75 times the ", 4},
  };
  const int m = 3;
  const double k = m * 0.1;
  for (const bound_case& c : cases) {
    SCOPED_TRACE(c.name);
    const double kh = k * c.h;
    const double per_ka =
        c.h > 0.0 ? std::cosh(kh) * (2.0 + std::cosh(2.0 * kh)) / (4.0 * std::pow(std::sinh(kh), 3)) : 0.5;
    const double a = c.ratio / (per_ka * k);
    model_setup s(32, c.ny, 0.1, 0.1, 2, 2, c.h);
    const spectrum2d amplitudes = s.amplitudes({{m, 0, a, 0.0}});
    {
      listing_capture quiet;
      const auto so = make_second_order(s.plain, amplitudes, false);
      spectrum2d b(32, c.ny), b_t(32, c.ny), bound(32, c.ny);
      so->second_order_amplitudes(amplitudes, b, b_t);
      for (std::size_t n = 0; n < b.size(); ++n) bound[n] = b[n] - amplitudes[n];
      const double realised = elevation_deviation(s.plain, bound);
      EXPECT_NEAR(std::sqrt(so->expected_bound_variance(amplitudes)), realised, 1e-13 * realised);
      EXPECT_NEAR(std::sqrt(expected_free_variance(s.plain, amplitudes)), a / std::sqrt(2.0), 1e-13 * a);
      EXPECT_NEAR(realised / (a / std::sqrt(2.0)), c.ratio, 1e-12);
    }
    std::optional<const_spectrum_view> rms;
    if (c.random) rms = amplitudes;
    const auto build = [&] {
      if (c.ode)
        wave_model_secondorderode(s.in, s.plain, s.dealiased, *s.fft, amplitudes, rms);
      else
        wave_model_secondorder(s.in, s.plain, s.dealiased, *s.fft, amplitudes, rms);
    };
    if (c.numbers == nullptr) {
      listing_capture quiet;
      EXPECT_NO_THROW(build());
      continue;
    }
    const std::string text = test::listing_of_error_stop(build);
    EXPECT_NE(
        text.find(
            " Error: the second-order part of the sea at t = 0 has an elevation of standard deviation\n"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find(c.numbers), std::string::npos) << text;
    EXPECT_NE(text.find(c.random ? expected : as_given), std::string::npos) << text;
    EXPECT_NE(
        text.find(
            "        the sea is too high or too steep for the depth H, or the grid reaches too far beyond\n"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find(c.ny > 1 ? "        the spectral peak (KXMAX, KYMAX).\n"
                                 : "        the spectral peak (KXMAX).\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("        linear waves (INIT_SECONDORDER = F).\n"), std::string::npos) << text;
  }
}

// ---- Pairs and groups of waves against the perturbation solution -------------------------------

struct group_case {
  const char* name;
  int nx, ny;
  double dkx, dky, h;
  std::vector<free_wave> waves;
};

class WaveGroups : public ::testing::TestWithParam<group_case> {};

// The whole field (elevation, surface potential and their time derivatives) at several times,
// against the reference of second_order_reference.hpp: sum and difference harmonics of every pair, for waves
// following each other, meeting head on and crossing at an angle.
TEST_P(WaveGroups, FieldsMatchThePerturbationSolution) {
  const group_case& c = GetParam();
  listing_capture quiet;
  model_setup s(c.nx, c.ny, c.dkx, c.dky, 1, 1, c.h);
  const test::reference_fields ref = test::second_order_reference(c.waves, s);
  const auto eta_ref = join(ref.eta1, ref.eta2);
  const auto psi_ref = join(ref.phi1, ref.psi2);
  double scale2 = 0.0;  // size of the second-order part
  for (const auto& hm : ref.eta2) scale2 += std::abs(hm.amp);
  ASSERT_GT(scale2, 0.0);

  wave_model_secondorder model(s.in, s.plain, s.dealiased, *s.fft, s.amplitudes(c.waves));
  for (double t : {0.0, 1.3, 7.9}) {
    model.advance(t);
    EXPECT_LT(max_error(model.get_eta(), eta_ref, s, t), 1e-10 * scale2) << c.name << " eta t=" << t;
    EXPECT_LT(max_error(model.get_psi(), psi_ref, s, t), 1e-10 * scale2 * gravity)
        << c.name << " psi t=" << t;
    EXPECT_LT(max_error(model.get_eta_t(), eta_ref, s, t, true), 1e-10 * scale2 * gravity)
        << c.name << " eta_t t=" << t;
    EXPECT_LT(max_error(model.get_psi_t(), psi_ref, s, t, true), 1e-10 * scale2 * gravity * gravity)
        << c.name << " psi_t t=" << t;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, WaveGroups,
    ::testing::Values(
        group_case{"following_deep", 32, 1, 0.1, 1.0, -1.0, {{3, 0, 0.2, 0.3}, {5, 0, 0.15, -1.1}}},
        group_case{"following_finite", 32, 1, 0.1, 1.0, 6.0, {{3, 0, 0.2, 0.3}, {5, 0, 0.15, -1.1}}},
        group_case{"head_on_finite", 32, 1, 0.1, 1.0, 6.0, {{3, 0, 0.2, 0.3}, {32 - 4, 0, 0.15, 0.7}}},
        group_case{"three_waves_odd",
                   33,
                   1,
                   0.1,
                   1.0,
                   8.0,
                   {{2, 0, 0.1, 0.0}, {5, 0, 0.2, 1.0}, {33 - 6, 0, 0.1, 2.0}}},
        group_case{"crossing_deep", 16, 12, 0.12, 0.15, -1.0, {{3, 1, 0.2, 0.2}, {2, 12 - 2, 0.15, 0.9}}},
        group_case{"crossing_finite",
                   15,
                   12,
                   0.12,
                   0.15,
                   7.0,
                   {{3, 1, 0.2, 0.2}, {2, 12 - 2, 0.15, 0.9}, {15 - 1, 2, 0.1, -0.4}}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// In deep water two waves following each other: the sum harmonic is (a1 a2 (k1 + k2)/2)
// cos(theta1 + theta2) and the difference harmonic -(a1 a2 |k1 - k2|/2) cos(theta1 - theta2)
// (Longuet-Higgins 1963); the bound long wave is a set-down under the group, it does not vanish.
TEST(WaveGroups, DeepWaterSumAndDifferenceHarmonics) {
  model_setup s(32, 1, 0.1, 1.0, 1, 1, -1.0);
  listing_capture quiet;
  const double a1 = 0.2, a2 = 0.15, k1 = 0.3, k2 = 0.5;
  wave_model_secondorder model(s.in, s.plain, s.dealiased, *s.fft,
                               s.amplitudes({{3, 0, a1, 0.0}, {5, 0, a2, 0.0}}));
  const spectrum2d eta_hat = model.get_eta_hat();
  // Half-spectrum coefficients are half the cosine amplitudes.
  EXPECT_NEAR(eta_hat(8, 0).real(), 0.5 * a1 * a2 * (k1 + k2) / 2.0, 1e-14);
  EXPECT_NEAR(eta_hat(2, 0).real(), -0.5 * a1 * a2 * (k2 - k1) / 2.0, 1e-14);
  EXPECT_NEAR(eta_hat(6, 0).real(), 0.5 * k1 * a1 * a1 / 2.0, 1e-14);
  EXPECT_NEAR(eta_hat(10, 0).real(), 0.5 * k2 * a2 * a2 / 2.0, 1e-14);
  EXPECT_NEAR(std::abs(eta_hat(8, 0).imag()) + std::abs(eta_hat(2, 0).imag()), 0.0, 1e-15);
}

// A 2-D grid with waves along x only gives the fields of the 1-D grid of the same x modes.
TEST(WaveGroups, CollinearWavesOnATwoDimensionalGridAsOnALine) {
  const double h = 5.0;
  model_setup line(24, 1, 0.1, 1.0, 1, 1, h);
  model_setup plane(24, 6, 0.1, 0.2, 1, 1, h);
  listing_capture quiet;
  const std::vector<free_wave> waves = {{3, 0, 0.2, 0.3}, {5, 0, 0.15, -1.1}, {24 - 2, 0, 0.1, 0.4}};
  wave_model_secondorder m1(line.in, line.plain, line.dealiased, *line.fft, line.amplitudes(waves));
  wave_model_secondorder m2(plane.in, plane.plain, plane.dealiased, *plane.fft, plane.amplitudes(waves));
  for (double t : {0.0, 2.5}) {
    m1.advance(t);
    m2.advance(t);
    const field2d e1 = m1.get_eta(), e2 = m2.get_eta(), p1 = m1.get_psi(), p2 = m2.get_psi();
    for (int j = 0; j < 6; ++j) {
      for (int i = 0; i < 24; ++i) {
        EXPECT_NEAR(e2(i, j), e1(i, 0), 1e-14) << i << "," << j;
        EXPECT_NEAR(p2(i, j), p1(i, 0), 1e-13) << i << "," << j;
      }
    }
  }
}

// ---- Model behaviour ---------------------------------------------------------------------------

TEST(WaveModelSecondOrder, NothingAccumulatesBetweenAdvances) {
  model_setup s(16, 1, 0.2, 1.0, 1, 1, 4.0);
  listing_capture quiet;
  wave_model_secondorder model(s.in, s.plain, s.dealiased, *s.fft,
                               s.amplitudes({{2, 0, 0.2, 0.1}, {3, 0, 0.1, 1.0}, {16 - 1, 0, 0.1, 0.0}}));
  EXPECT_EQ(model.t, 0.0);
  EXPECT_EQ(model.iflag, 2);
  const spectrum2d start = model.get_eta_hat();
  model.advance(7.3);
  const spectrum2d at_t = model.get_eta_hat();
  const spectrum2d at_t_psi = model.get_psi_hat();
  model.advance(5e-15);  // below the zero-time threshold: phases exactly 1
  const spectrum2d back = model.get_eta_hat();
  for (std::size_t n = 0; n < start.size(); ++n) EXPECT_EQ(back[n], start[n]);
  model.advance(7.3);
  EXPECT_EQ(model.t, 7.3);
  EXPECT_EQ(model.iflag, 2);
  const spectrum2d again = model.get_eta_hat();
  const spectrum2d again_psi = model.get_psi_hat();
  for (std::size_t n = 0; n < start.size(); ++n) {
    EXPECT_EQ(again[n], at_t[n]);
    EXPECT_EQ(again_psi[n], at_t_psi[n]);
  }
}

// Both roads give the same state and time derivatives: with stored coefficients (derivatives on
// demand) and on the fly (derivatives with every advance).
TEST(WaveModelSecondOrder, StoredAndOnTheFlyCoefficientsAgree) {
  model_setup s(12, 6, 0.2, 0.25, 1, 1, 3.0);
  listing_capture quiet;
  std::vector<free_wave> waves = {
      {1, 1, 0.1, 0.2}, {2, 5, 0.12, 1.1}, {11, 2, 0.05, -0.3}, {3, 0, 0.08, 2.0}};
  wave_model_secondorder stored(s.in, s.plain, s.dealiased, *s.fft, s.amplitudes(waves));
  ASSERT_TRUE(stored.interactions().precalc());
  // The on-the-fly road, taken by the model above 16384 points, is an interaction object asked
  // for no precalculation; its amplitudes and derivative turned into spectra as the model does.
  auto fly = make_second_order(s.plain, s.amplitudes(waves), false);
  const double t = 3.1;
  stored.advance(t);
  spectrum2d a1 = s.amplitudes(waves);
  for (int j = 0; j < s.plain.ny; ++j)
    for (int i = 0; i < s.plain.nx; ++i) a1(i, j) *= std::polar(1.0, -s.plain.omega_full(i, j) * t);
  spectrum2d a(s.plain.nx, s.plain.ny), a_t(s.plain.nx, s.plain.ny);
  fly->second_order_amplitudes(a1, a, a_t);
  spectrum2d eta_hat(s.plain.nxh, s.plain.ny), psi_hat(s.plain.nxh, s.plain.ny);
  spectrum2d eta_t_hat(s.plain.nxh, s.plain.ny), psi_t_hat(s.plain.nxh, s.plain.ny);
  stored.amplitudes_to_spectral(a, eta_hat, psi_hat);
  stored.amplitudes_to_spectral(a_t, eta_t_hat, psi_t_hat);
  const spectrum2d e = stored.get_eta_hat(), p = stored.get_psi_hat();
  const spectrum2d et = stored.get_eta_t_hat(), pt = stored.get_psi_t_hat();
  for (std::size_t n = 0; n < e.size(); ++n) {
    EXPECT_NEAR(std::abs(e[n] - eta_hat[n]), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(p[n] - psi_hat[n]), 0.0, 1e-14);
    EXPECT_NEAR(std::abs(et[n] - eta_t_hat[n]), 0.0, 1e-14);
    EXPECT_NEAR(std::abs(pt[n] - psi_t_hat[n]), 0.0, 1e-13);
  }
}

// Above 16384 plain-grid points the three-line note is written and the model works on the fly;
// at 16384 it precalculates without a note.
TEST(WaveModelSecondOrder, PrecalculationLimit) {
  for (int nx : {16384, 16385}) {
    model_setup s(nx, 1, 0.01, 1.0, 1, 1, -1.0);
    listing_capture capture;
    wave_model_secondorder model(s.in, s.plain, s.dealiased, *s.fft, s.amplitudes({{40, 0, 0.2, 0.0}}));
    const std::string text = capture.text();
    const bool big = nx > 16384;
    EXPECT_EQ(model.interactions().precalc(), !big);
    const std::string note =
        " Not sufficient memory to precalculate all second-order coefficients.\n"
        " Using slower method without precalculation. Not all kinematics will be calculated.\n"
        " Consider using the SecondOrderODE solver instead.\n";
    EXPECT_EQ(text.find(note) != std::string::npos, big) << text;
    EXPECT_EQ(text.find("Calculating coefficients for second-order theory...") != std::string::npos, !big);
    // Either way the elevation holds the Stokes harmonic of the single wave.
    const spectrum2d eta_hat = model.get_eta_hat();
    EXPECT_NEAR(eta_hat(80, 0).real(), 0.5 * (0.4 * 0.2 * 0.2 / 2.0), 1e-15);
    // d/dt of eta2 cos(2kx - 2 omega t) at t = 0 is 2 omega eta2 sin 2kx: coefficient -i omega eta2.
    const spectrum2d eta_t_hat = model.get_eta_t_hat();
    const double omega = std::sqrt(gravity * 0.4);
    EXPECT_NEAR(eta_t_hat(80, 0).real(), 0.0, 1e-15);
    EXPECT_NEAR(eta_t_hat(80, 0).imag(), -omega * 0.4 * 0.2 * 0.2 / 2.0, 1e-15);
  }
}

TEST(SecondOrderInitialSurface, IsTheModelStateAtTimeZero) {
  model_setup s(16, 1, 0.2, 1.0, 1, 1, 4.0);
  listing_capture quiet;
  const spectrum2d a = s.amplitudes({{2, 0, 0.2, 0.1}, {3, 0, 0.1, 1.0}});
  wave_model_secondorder model(s.in, s.plain, s.dealiased, *s.fft, a);
  field2d eta0(16, 1), psi0(16, 1);
  second_order_initial_surface(s.in, s.plain, s.dealiased, *s.fft, a, a, eta0, psi0);
  const field2d eta = model.get_eta(), psi = model.get_psi();
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(eta0(i, 0), eta(i, 0));
    EXPECT_EQ(psi0(i, 0), psi(i, 0));
  }
}

}  // namespace
}  // namespace nerix
