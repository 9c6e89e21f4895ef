// The parametric seas: JONSWAP (and TMA), crossing seas and the Torsethaugen sea.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "ic_setup.hpp"
#include "initial_conditions/initial_condition_crossingjonswap.hpp"
#include "initial_conditions/initial_condition_jonswap.hpp"
#include "initial_conditions/initial_condition_torsethaugen.hpp"
#include "initial_conditions/initial_condition_wamspectrum.hpp"
#include "initial_conditions/spectrum.hpp"

namespace nerix {
namespace {

using test::fixture;
using test::gravity;
using test::ic_setup;
using test::listing_of_fatal;
using test::make_input;
using test::two_pi;

double sum(const field2d& a) {
  double s = 0.0;
  for (const double v : a) s += v;
  return s;
}

// Mean and variance of a field over its grid points.
std::pair<double, double> mean_and_variance(const field2d& f) {
  double mean = 0.0;
  for (const double v : f) mean += v;
  mean /= static_cast<double>(f.size());
  double var = 0.0;
  for (const double v : f) var += (v - mean) * (v - mean);
  return {mean, var / static_cast<double>(f.size())};
}

input_parameters jonswap_input(double kp, double hs, double gamma, double h = -1.0) {
  input_parameters in = make_input(h);
  in.NML.KPJ = kp;
  in.NML.HS = hs;
  in.NML.GAMMAJ = gamma;
  return in;
}

// ---- The variance of a generated long-crested sea ---------------------------------------------

// On a one-dimensional grid every mode with variance is a single wave of amplitude
// sqrt(2 s) r travelling towards +x, so the variance of eta over the grid points is sum(s r^2)
// exactly (r the random factor, or 1); with r = 1 it is the spectrum's variance Hs^2/16 to the
// resolution of the grid. One row per spectral sea.
TEST(SpectralSeas, VarianceOfTheLongCrestedSea) {
  struct sea_case {
    const char* name;
    int itype;
    double hs_expected;  // Hs of the whole sea, 0 when it is not checked
    double tolerance;    // relative, for sum(s) against Hs^2/16
  };
  const sea_case cases[] = {
      {"JONSWAP", 1, 2.0, 0.004},
      {"crossing", 5, std::sqrt(2.0 * 2.0 + 1.5 * 1.5), 0.006},
      {"Torsethaugen", 4, 2.0, 0.02},
      {"spectrum file", 3, 0.0, 0.0},
  };
  for (const sea_case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool rand_amp : {false, true}) {
      input_parameters in = make_input(-1.0);
      in.NML.ITYPE = c.itype;
      in.NML.RAND_AMP = rand_amp;
      in.NML.KPJ = 0.05;
      in.NML.HS = 2.0;
      in.NML.GAMMAJ = 3.3;
      in.NML.KP1 = 0.05;
      in.NML.HS1 = 2.0;
      in.NML.KP2 = 0.1;
      in.NML.HS2 = 1.5;
      in.NML.GAMMA1 = 3.3;
      in.NML.GAMMA2 = 2.0;
      in.NML.THP1 = 0.0;
      in.NML.THP2 = 0.0;
      in.NML.TP = 9.0;                                // swell-dominated for Hs = 2 (Tf = 8.3 s)
      in.NML.INITFILE = fixture("freq_1d_fine.dat");  // JONSWAP-shaped S(f), fp = 0.1 Hz, 0.04 to 0.6 Hz
      // dk = kp/20 up to 25.6 kp: the spectra are resolved and their tails nearly complete.
      ic_setup s(in, 1024, 1, 1.28, 0.0);
      const std::unique_ptr<initial_condition> ic = make_initial_condition(s.in, s.plain, *s.fft, s.random);
      const field2d variance = ic->amplitude_spectrum();
      const field2d eta = ic->initial_surface().eta;
      double expected = 0.0;
      for (int i = 0; i < 1024; ++i) {
        const double r = rand_amp ? ic->amp_factor()(i, 0) : 1.0;
        expected += variance(i, 0) * r * r;
      }
      const auto [mean, var] = mean_and_variance(eta);
      EXPECT_NEAR(mean, 0.0, 1e-15);
      EXPECT_NEAR(var, expected, 1e-13 * expected);
      // The amplitudes without random factors, whose squares are the mean squares of those with,
      // beside the amplitudes themselves.
      const sea_amplitudes sea = ic->amplitudes_and_rms();
      ASSERT_TRUE(sea.rms.has_value());
      const spectrum2d& rms = *sea.rms;
      const spectrum2d a = ic->spectral_amplitudes();
      for (std::size_t n = 0; n < a.size(); ++n) EXPECT_EQ(sea.a[n], a[n]) << n;
      for (int i = 0; i < 1024; ++i) {
        const double modulus = std::sqrt(2.0 * variance(i, 0)) * s.plain.sqrt_g_2omega_full(i, 0);
        EXPECT_NEAR(std::abs(rms(i, 0)), modulus, 1e-15 * (1.0 + modulus)) << i;
      }
      if (!rand_amp && c.hs_expected > 0.0) {
        const double m0 = c.hs_expected * c.hs_expected / 16.0;
        EXPECT_NEAR(sum(variance), m0, c.tolerance * m0);
      }
    }
  }
}

// ---- JONSWAP -----------------------------------------------------------------------------------

// The frequency spectrum S(omega) = S(k)/(d omega/dk) peaks at omega_p (kp on a node), where the
// enhancement is gamma times the spectrum without it; the level gives Hs^2/16.
TEST(Jonswap, PeakAndNormalisation) {
  for (const double h : {-1.0, 40.0}) {
    SCOPED_TRACE(h);
    const double kp = 0.05;
    ic_setup s(jonswap_input(kp, 3.0, 3.3, h), 1024, 1, 1.28, 0.0);
    const initial_condition_jonswap ic(s.in, s.plain, *s.fft, s.random);
    const field2d v = ic.amplitude_spectrum();
    int best = 0;
    for (int i = 1; i < 1024; ++i) {
      const double k = s.plain.kx_vector_full[i];
      const double kb = s.plain.kx_vector_full[best];
      if (k > 0.0 && (best == 0 ||
                      v(i, 0) / group_velocity(k, h, gravity) > v(best, 0) / group_velocity(kb, h, gravity)))
        best = i;
    }
    EXPECT_EQ(best, 20);  // kx = 20 dk = kp
    // Without the enhancement (gamma = 1, same level) the peak value is gamma times smaller.
    const double plain_peak =
        jonswap_k_general(ic.jonswap_fmt(), kp, kp, ic.alpha(), 1.0, gravity, h) * s.plain.dkx;
    EXPECT_NEAR(v(20, 0) / plain_peak, 3.3, 1e-12);
    EXPECT_NEAR(sum(v), 9.0 / 16.0, 0.005 * 9.0 / 16.0);
    for (int i = 0; i < 1024; ++i)
      if (s.plain.kx_vector_full[i] <= 0.0) {
        EXPECT_EQ(v(i, 0), 0.0);
      }
  }
}

// Infinite depth uses the deep-water form whatever JONSWAP_FMT says; TMA (3) differs from the
// finite-depth form by the ratio of their Jacobians.
TEST(Jonswap, Formulations) {
  input_parameters in = jonswap_input(0.2, 1.0, 3.3, -1.0);
  in.NML.JONSWAP_FMT = 1;
  ic_setup deep(in, 32, 1, 1.6, 0.0);
  EXPECT_EQ(initial_condition_jonswap(deep.in, deep.plain, *deep.fft, deep.random).jonswap_fmt(), 2);

  input_parameters finite = jonswap_input(0.2, 1.0, 3.3, 5.0);
  finite.NML.JONSWAP_FMT = 1;
  input_parameters tma = finite;
  tma.NML.JONSWAP_FMT = 3;
  ic_setup s1(finite, 32, 1, 1.6, 0.0);
  ic_setup s3(tma, 32, 1, 1.6, 0.0);
  const initial_condition_jonswap ic1(s1.in, s1.plain, *s1.fft, s1.random);
  const initial_condition_jonswap ic3(s3.in, s3.plain, *s3.fft, s3.random);
  const field2d v1 = ic1.amplitude_spectrum();
  const field2d v3 = ic3.amplitude_spectrum();
  for (const int i : {3, 5, 9}) {
    const double k = s1.plain.kx_vector_full[i];
    const double ratio = jacobian_fmt3(k, 5.0, gravity) / group_velocity(k, 5.0, gravity);
    EXPECT_NEAR((v3(i, 0) / ic3.alpha()) / (v1(i, 0) / ic1.alpha()), ratio, 1e-12 * ratio);
  }
}

// Short-crested: spread by cos^n about +x; with n = 0 each mode with |theta| < pi/2 carries
// S(|k|)/(pi |k|) dkx dky, the others none.
TEST(Jonswap, ShortCrestedSpreading) {
  input_parameters in = jonswap_input(0.3, 1.0, 3.3);
  in.NML.NJ = 0;
  ic_setup s(in, 8, 7, 1.6, 1.4);
  const initial_condition_jonswap ic(s.in, s.plain, *s.fft, s.random);
  const field2d v = ic.amplitude_spectrum();
  for (int j = 0; j < 7; ++j) {
    for (int i = 0; i < 8; ++i) {
      const double kx = s.plain.kx_vector_full[i];
      const double ky = s.plain.ky_vector[j];
      const double k = std::hypot(kx, ky);
      const double expected = kx > 0.0 ? jonswap_k(2, k, 0.3, ic.alpha(), 3.3, gravity, -1.0) / (M_PI * k) *
                                             s.plain.dkx * s.plain.dky
                                       : 0.0;
      EXPECT_NEAR(v(i, j), expected, 1e-14 * std::abs(expected) + 1e-300);
    }
  }
}

TEST(Jonswap, SpectrumThatCannotBeScaledEndsTheRun) {
  ic_setup s(jonswap_input(0.3, 1.0, 0.0), 8, 1, 1.6, 0.0);
  const std::string text =
      listing_of_fatal([&] { initial_condition_jonswap ic(s.in, s.plain, *s.fft, s.random); });
  EXPECT_NE(text.find("HS, KPJ, GAMMAJ and JONSWAP_FMT"), std::string::npos) << text;
}

// A parametric sea must keep at least half of its height on the grid before any random amplitude:
// a peak enhancement so large that the level found for the height is 0 (the variance at level 1
// overflows) leaves an empty sea, and a grid whose largest wavenumber lies below the peak holds
// only the spectrum's low-frequency flank. Nor may it carry more than 1.5 times its height on a
// long-crested grid, 2.25 times on a short-crested one: a peak narrower than the grid's cells is
// counted as if it filled them. Nor may a short-crested grid keep less than a sixth of the
// directional spread: a spreading narrower than its ky spacing is carried as if long-crested.
// Each ends the run when the amplitudes are formed, naming what it compares. The rows just inside
// a bound measure the height that the grid carries from the initial surface, 4 sqrt(var eta)
// without random amplitudes, close to the bound. (The grid of 1024 points up to 25.6 kp holds
// these seas, see above; 64 points up to 8 kp put kp on every fourth mode, 16 by 8 up to 8 kp on x
// and y sample the peak at kx = kp only, and 16 by 64 sample it along ky too.)
TEST(SpectralSeas, SeaThatTheGridCannotHoldEndsTheRun) {
  struct sea_case {
    const char* name;
    int itype;
    double gamma;  // GAMMAJ, GAMMA1 and GAMMA2
    double kxmax;
    std::string expected;  // a line of the refusal; empty: the sea is accepted
    int nx = 1024;
    int ny = 1;               // > 1: short-crested, with kymax = kxmax
    int nj = 4;               // spreading exponent NJ
    double hs_on_grid = 0.0;  // accepted: the height the grid carries, over HS
  };
  const sea_case cases[] = {
      {"JONSWAP, gamma far out of range", 1, 1e308, 1.28,
       "Error: the JONSWAP spectrum has a significant wave height of 0.0 on the grid, less than half of "
       "HS = 2.0."},
      {"JONSWAP, grid below the peak", 1, 3.3, 0.025, "less than half of HS = 2.0."},
      {"crossing seas, gammas far out of range", 5, 1e308, 1.28,
       "Error: the sea of two crossing JONSWAP spectra has a significant wave height of 0.0 on the grid, "
       "less than half of sqrt(HS1^2 + HS2^2) = 2.8"},
      {"Torsethaugen, grid below the peak", 4, 3.3, 0.025, "less than half of HS = 2.0."},
      {"JONSWAP, grid ending just below the peak (0.496 HS)", 1, 3.3, 0.047,
       "Error: the JONSWAP spectrum has a significant wave height of 0.992624 on the grid, less than half of "
       "HS = 2.0."},
      {"JONSWAP, grid ending just above the peak (0.502 HS)", 1, 3.3, 0.0472, "", 1024, 1, 4, 0.502},
      {"JONSWAP, peak just narrow enough (1.498 HS)", 1, 8e5, 0.4, "", 64, 1, 4, 1.498},
      {"JONSWAP, peak too narrow for the grid (1.501 HS)", 1, 9e5, 0.4,
       "Error: the JONSWAP spectrum has a significant wave height of 3.00135 on the grid, more than 1.5 "
       "times "
       "HS = 2.0.",
       64},
      // Short-crested: a radial peak far narrower than the cells, on a grid fine along y that keeps
      // the spreading (0.45 of it).
      {"JONSWAP short-crested, peak just broad enough (2.233 HS)", 1, 1e7, 0.4, "", 16, 64, 4, 2.233},
      {"JONSWAP short-crested, peak too narrow for the grid (2.257 HS)", 1, 3e7, 0.4,
       "on the grid, more than 2.25 times HS = 2.0.", 16, 64, 4},
      // A ky spacing of 2 kp: cos^7 keeps 0.177 of its spread (the spacing 5.75 times kp sigma),
      // cos^8 0.164 (6.09 times).
      {"JONSWAP short-crested, spreading just kept (1.912 HS)", 1, 3.3, 0.4, "", 16, 8, 7, 1.912},
      {"JONSWAP short-crested, spreading collapsed by the ky spacing", 1, 3.3, 0.4,
       "Error: the grid collapses the directional spreading of the JONSWAP spectrum: the sea it carries "
       "has a directional spread of 3.09 degrees, less than a sixth of the 18.82 degrees of its spreading "
       "(cos^8, NJ = 8).",
       16, 8, 8},
  };
  for (const sea_case& c : cases) {
    SCOPED_TRACE(c.name);
    input_parameters in = make_input(-1.0);
    in.NML.ITYPE = c.itype;
    in.NML.RAND_AMP = false;
    in.NML.KPJ = 0.05;
    in.NML.HS = 2.0;
    in.NML.TP = 9.0;  // kp = 0.045
    in.NML.GAMMAJ = c.gamma;
    in.NML.NJ = c.nj;
    in.NML.KP1 = 0.05;
    in.NML.KP2 = 0.05;
    in.NML.GAMMA1 = c.gamma;
    in.NML.GAMMA2 = c.gamma;
    ic_setup s(in, c.nx, c.ny, c.kxmax, c.ny > 1 ? c.kxmax : 0.0);
    if (c.expected.empty()) {
      const auto [mean, var] =
          mean_and_variance(make_initial_condition(s.in, s.plain, *s.fft, s.random)->initial_surface().eta);
      EXPECT_NEAR(4.0 * std::sqrt(var) / in.NML.HS, c.hs_on_grid, 0.001);
      continue;
    }
    const std::string text =
        listing_of_fatal([&] { make_initial_condition(s.in, s.plain, *s.fft, s.random)->initial_surface(); });
    EXPECT_NE(text.find(c.expected), std::string::npos) << text;
    const bool below = c.expected.find("less than half") != std::string::npos;
    const bool collapsed = c.expected.find("collapses") != std::string::npos;
    EXPECT_NE(text.find(collapsed ? "Its ky spacing, 2 KYMAX/NY = 0.1 rad/m, is 6.09 times kp sigma"
                        : below   ? "Either the grid cannot hold the spectrum"
                                  : "Either the grid samples the spectrum too coarsely"),
              std::string::npos)
        << text;
  }
}

// ---- Crossing seas ----------------------------------------------------------------------------------

input_parameters crossing_input(double thp1, double thp2) {
  input_parameters in = make_input(-1.0);
  in.NML.KP1 = 0.3;
  in.NML.HS1 = 1.0;
  in.NML.GAMMA1 = 3.3;
  in.NML.N1 = 2;
  in.NML.THP1 = thp1;
  in.NML.KP2 = 0.5;
  in.NML.HS2 = 0.6;
  in.NML.GAMMA2 = 1.5;
  in.NML.N2 = 6;
  in.NML.THP2 = thp2;
  return in;
}

// The JONSWAP sea of one crossing system, travelling towards +x.
field2d system_spectrum(const input_parameters& crossing, int system, int nx, int ny, double kmax) {
  input_parameters in = crossing;
  in.NML.KPJ = system == 1 ? crossing.NML.KP1 : crossing.NML.KP2;
  in.NML.HS = system == 1 ? crossing.NML.HS1 : crossing.NML.HS2;
  in.NML.GAMMAJ = system == 1 ? crossing.NML.GAMMA1 : crossing.NML.GAMMA2;
  in.NML.NJ = system == 1 ? crossing.NML.N1 : crossing.NML.N2;
  ic_setup s(in, nx, ny, kmax, ny > 1 ? kmax : 0.0);
  return initial_condition_jonswap(s.in, s.plain, *s.fft, s.random).amplitude_spectrum();
}

// Two systems, one towards +x and one towards -x, are the sum of the two JONSWAP seas, the second
// mirrored through k = 0 (odd sizes, so every -k is a mode).
TEST(CrossingSeas, SumOfTwoSystems) {
  const int nx = 9;
  const int ny = 7;
  const double kmax = 1.5;
  const input_parameters in = crossing_input(0.0, 180.0);
  ic_setup s(in, nx, ny, kmax, kmax);
  const initial_condition_crossingjonswap ic(s.in, s.plain, *s.fft, s.random);
  const field2d v = ic.amplitude_spectrum();
  const field2d v1 = system_spectrum(in, 1, nx, ny, kmax);
  const field2d v2 = system_spectrum(in, 2, nx, ny, kmax);
  for (int j = 0; j < ny; ++j) {
    for (int i = 0; i < nx; ++i) {
      const double expected = v1(i, j) + v2((nx - i) % nx, (ny - j) % ny);
      EXPECT_NEAR(v(i, j), expected, 1e-12 * expected + 1e-300) << i << "," << j;
    }
  }
  EXPECT_EQ(ic.alpha()[0], jonswap_alpha(2, 1.0, 0.3, 3.3, gravity, -1.0));
  EXPECT_EQ(ic.alpha()[1], jonswap_alpha(2, 0.6, 0.5, 1.5, gravity, -1.0));
}

// One-dimensional: both systems travel towards +x, whatever their directions, and the listing says
// so. A direction with a y component resets both (two warning lines); one towards -x (180 degrees,
// no y component to rounding) is reset alone, with two lines of its own. Each gives the spectrum
// of direction 0, the sum of the two long-crested seas.
TEST(CrossingSeas, LongCrestedDirections) {
  const field2d v1 = system_spectrum(crossing_input(0.0, 0.0), 1, 16, 1, 1.6);
  const field2d v2 = system_spectrum(crossing_input(0.0, 0.0), 2, 16, 1, 1.6);
  const std::string y_component =
      " WARNING: Invalid propagation angles in initial_condition_crossingjonswap.\n"
      "          Reset thp1/thp2 as zero for 1D crossing waves.\n";
  struct direction_case {
    double thp1, thp2;
    std::string warning;
  };
  const direction_case cases[] = {
      {30.0, 0.0, y_component},
      {30.0, 180.0, y_component},
      {180.0, 0.0,
       " WARNING: Propagation angle thp1 = 180.0 points towards -x in initial_condition_crossingjonswap.\n"
       "          Reset thp1 as zero for 1D crossing waves, which travel towards +x.\n"},
      {0.0, -180.0,
       " WARNING: Propagation angle thp2 = -180.0 points towards -x in initial_condition_crossingjonswap.\n"
       "          Reset thp2 as zero for 1D crossing waves, which travel towards +x.\n"},
      {180.0, 540.0,
       " WARNING: Propagation angles thp1 = 180.0 and thp2 = 540.0 point towards -x in "
       "initial_condition_crossingjonswap.\n"
       "          Reset thp1/thp2 as zero for 1D crossing waves, which travel towards +x.\n"},
      {0.0, 360.0, ""},
  };
  for (const direction_case& c : cases) {
    SCOPED_TRACE(std::to_string(c.thp1) + " " + std::to_string(c.thp2));
    ic_setup s(crossing_input(c.thp1, c.thp2), 16, 1, 1.6, 0.0);
    listing_capture capture;
    const initial_condition_crossingjonswap ic(s.in, s.plain, *s.fft, s.random);
    EXPECT_EQ(capture.text(), c.warning);
    const field2d v = ic.amplitude_spectrum();
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(v(i, 0), v1(i, 0) + v2(i, 0), 1e-15 * v(i, 0));
    EXPECT_EQ(ic.spread_n()[0], 0);
    if (!c.warning.empty()) {
      EXPECT_EQ(ic.thp()[0], 0.0);
      EXPECT_EQ(ic.thp()[1], 0.0);
    }
  }
}

// ---- Torsethaugen -----------------------------------------------------------------------------------

input_parameters torsethaugen_input(double hs, double tp, bool simplified) {
  input_parameters in = make_input(-1.0);
  in.NML.HS = hs;
  in.NML.TP = tp;
  in.NML.SIMPLIFIED = simplified;
  return in;
}

// The wind-sea and swell heights add in quadrature to Hs in both branches and both settings; the
// peak periods follow the branch.
TEST(Torsethaugen, HeightsAddUpToHs) {
  struct sea_case {
    double hs, tp;
  };
  for (const sea_case c :
       {sea_case{4.0, 8.0}, sea_case{1.0, 10.0}, sea_case{1.0, 6.6}, sea_case{6.0, 16.0}}) {
    for (const bool simplified : {false, true}) {
      SCOPED_TRACE(std::to_string(c.hs) + " " + std::to_string(c.tp) +
                   (simplified ? " simplified" : " full"));
      ic_setup s(torsethaugen_input(c.hs, c.tp, simplified), 8, 1, 1.0, 0.0);
      const initial_condition_torsethaugen ic(s.in, s.plain, *s.fft, s.random);
      const spectral_peak& w = ic.wind();
      const spectral_peak& sw = ic.swell();
      EXPECT_NEAR(std::hypot(w.hs, sw.hs), c.hs, 1e-14 * c.hs);
      const double tf = 6.6 * std::cbrt(c.hs);
      // The dominant peak has the period TP.
      const double k_tp = std::pow(two_pi / c.tp, 2) / gravity;
      EXPECT_NEAR(c.tp <= tf ? w.kp : sw.kp, k_tp, 1e-12 * k_tp);
      if (c.tp <= tf) {
        EXPECT_NEAR(sw.kp, std::pow(two_pi / (tf + 2.0), 2) / gravity, 1e-12);
      }
      EXPECT_EQ(w.n, simplified ? 4.0 : 3.2 + 0.5 * std::sqrt(c.hs));
    }
  }
  // At TP = Tf the whole height is in the wind sea and the swell has no level.
  ic_setup s(torsethaugen_input(1.0, 6.6, false), 8, 1, 1.0, 0.0);
  const initial_condition_torsethaugen ic(s.in, s.plain, *s.fft, s.random);
  EXPECT_EQ(ic.swell().hs, 0.0);
  EXPECT_EQ(ic.swell().alpha, 0.0);
}

// How Hs is shared between wind sea and swell, by Torsethaugen and Haver's published model, with
// its constants under their published names: the boundary period Tf = af Hs^(1/3), the lower and
// upper limits Tl = al Hs^(1/2) and Tu. A wind-dominated sea (Tp <= Tf) keeps the share
// Rw = (1 - a10) exp(-(el/a1)^2) + a10 of Hs in the wind sea, el = (Tf - Tp)/(Tf - Tl); a
// swell-dominated one the share Rs = (1 - a20) exp(-(eu/a2)^2) + a20 in the swell,
// eu = (Tp - Tf)/(Tu - Tf). The other part has sqrt(1 - R^2) Hs. The cases put el/a1 and eu/a2
// away from 0 and 1, where any other power of them gives other heights.
TEST(Torsethaugen, WindSeaAndSwellHeightsFollowThePublishedShares) {
  const double af = 6.6, al = 2.0, tu = 25.0;
  const double a1 = 0.5, a10 = 0.7, a2 = 0.3, a20 = 0.6;
  struct sea_case {
    double hs, tp;
  };
  for (const sea_case c : {sea_case{4.0, 8.0}, sea_case{2.0, 6.0}, sea_case{6.0, 5.0}, sea_case{1.0, 10.0},
                           sea_case{2.0, 18.0}, sea_case{5.0, 13.0}}) {
    const double tf = af * std::pow(c.hs, 1.0 / 3.0);
    double wind_hs = 0.0, swell_hs = 0.0;
    if (c.tp <= tf) {
      const double el = (tf - c.tp) / (tf - al * std::sqrt(c.hs));
      const double rw = (1.0 - a10) * std::exp(-(el / a1) * (el / a1)) + a10;
      wind_hs = rw * c.hs;
      swell_hs = std::sqrt(1.0 - rw * rw) * c.hs;
    } else {
      const double eu = (c.tp - tf) / (tu - tf);
      const double rs = (1.0 - a20) * std::exp(-(eu / a2) * (eu / a2)) + a20;
      swell_hs = rs * c.hs;
      wind_hs = std::sqrt(1.0 - rs * rs) * c.hs;
    }
    for (const bool simplified : {false, true}) {
      SCOPED_TRACE(std::to_string(c.hs) + " m, " + std::to_string(c.tp) + " s" +
                   (simplified ? ", simplified" : ", full"));
      ic_setup s(torsethaugen_input(c.hs, c.tp, simplified), 8, 1, 1.0, 0.0);
      const initial_condition_torsethaugen ic(s.in, s.plain, *s.fft, s.random);
      EXPECT_NEAR(ic.wind().hs, wind_hs, 1e-12 * c.hs);
      EXPECT_NEAR(ic.swell().hs, swell_hs, 1e-12 * c.hs);
    }
  }
}

// The full setting's levels give each peak the variance of its height, so the whole spectrum has
// Hs^2/16; the simplified closed form comes close.
TEST(Torsethaugen, VarianceOfTheSpectrum) {
  for (const bool simplified : {false, true}) {
    // dk = 0.0025 up to 2.56 rad/m: Hs = 4 m, Tp = 8 s (kp = 0.063) and the swell at 12.5 s.
    ic_setup s(torsethaugen_input(4.0, 8.0, simplified), 2048, 1, 2.56, 0.0);
    const initial_condition_torsethaugen ic(s.in, s.plain, *s.fft, s.random);
    EXPECT_NEAR(sum(ic.amplitude_spectrum()), 1.0, simplified ? 0.03 : 0.005) << simplified;
  }
}

// Both peaks share one cos^n spreading about +x on a two-dimensional grid.
TEST(Torsethaugen, ShortCrested) {
  input_parameters in = torsethaugen_input(2.0, 7.0, false);
  in.NML.NJ = 4;
  ic_setup s2(in, 8, 7, 1.6, 1.4);
  ic_setup s1(in, 8, 1, 1.6, 0.0);
  const field2d v2 = initial_condition_torsethaugen(s2.in, s2.plain, *s2.fft, s2.random).amplitude_spectrum();
  const field2d v1 = initial_condition_torsethaugen(s1.in, s1.plain, *s1.fft, s1.random).amplitude_spectrum();
  const double d0 = spreading_function(0.0, 0.0, 4);  // 8/(3 pi)
  EXPECT_NEAR(d0, 8.0 / (3.0 * M_PI), 1e-15);
  for (int i = 0; i < 8; ++i) {
    const double kx = s2.plain.kx_vector_full[i];
    // On the kx axis: the long-crested value per unit kx, spread by D(0)/k over ky.
    const double expected = kx > 0.0 ? v1(i, 0) * s2.plain.dky * d0 / kx : 0.0;
    EXPECT_NEAR(v2(i, 0), expected, 1e-14 * expected);
    for (int j = 1; j < 7; ++j) {
      EXPECT_NEAR(v2(i, j), v2(i, 7 - j), 1e-15 * v2(i, j));  // symmetric about +x
      if (kx <= 0.0) {
        EXPECT_EQ(v2(i, j), 0.0);
      }
    }
  }
}

// The simplified level's enhancement factor is continuous at gamma = 1 with its slope, and 1/gamma
// below it.
TEST(Torsethaugen, EnhancementFactorBelowOne) {
  EXPECT_EQ(torsethaugen_enhancement_factor(1.0), 1.0);
  for (const double e : {1e-4, 1e-6}) {
    EXPECT_NEAR(torsethaugen_enhancement_factor(1.0 + e), 1.0 - e,
                2.0 * e * e + 1.1 * std::pow(e, 1.19) * 1.01);
    EXPECT_NEAR(torsethaugen_enhancement_factor(1.0 - e), 1.0 / (1.0 - e), 1e-15);
  }
  EXPECT_EQ(torsethaugen_enhancement_factor(0.5), 2.0);
  const double g = 3.3;
  EXPECT_NEAR(torsethaugen_enhancement_factor(g), (1.0 + 1.1 * std::pow(std::log(g), 1.19)) / g, 1e-15);
}

}  // namespace
}  // namespace nerix
