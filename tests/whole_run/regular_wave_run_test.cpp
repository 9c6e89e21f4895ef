// Whole runs of the regular-wave solvers: a Stokes wave of order 1 to 5 and a stream-function
// wave, long-crested along x in both senses and oblique on a short-crested grid. The SWD steps
// must hold one wave of permanent form travelling in the direction WAVE_DIR at the phase speed
// of Stokes theory, crest to trough as high as WAVE_HEIGHT; the stream-function wave, an exact
// solution found numerically, must agree with the fifth-order series at small steepness.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "whole_run/whole_run.hpp"

namespace nerix::test {
namespace {

struct regular_case {
  const char* name;
  const char* solver;  // "Stokes" or "Fenton"
  int order;           // Stokes order, or Fourier terms of the stream function
  double height;
  double length;
  double direction;  // degrees
  double depth;      // <= 0: infinite
};

std::string regular_keys(const regular_case& c, const char* solver, int order) {
  char text[400];
  std::snprintf(text, sizeof text,
                "  SOLVER = '%s'\n  ORDER = %d\n  WAVE_HEIGHT = %.17g\n  WAVE_LENGTH = %.17g\n"
                "  WAVE_DIR = %.17g\n  H = %.17g\n  TMAX = 7.0\n  SF_NOUT = 3\n",
                solver, order, c.height, c.length, c.direction, c.depth);
  return text;
}

// Angular frequency of a Stokes wave of wavenumber k and height H truncated at `order`, in the
// frame without mean current (Fenton 1985, "A fifth-order Stokes theory for steady waves"):
// omega = sqrt(g k) (C0 + eps^2 C2 + eps^4 C4), eps = k H / 2, S = sech(2 k d); C2 enters from the
// third order and C4 from the fifth. Deep water is the limit S = 0, C0 = 1.
double stokes_omega(double k, double height, double depth, int order) {
  const double s = depth > 0.0 ? 1.0 / std::cosh(2.0 * k * depth) : 0.0;
  const double c0 = depth > 0.0 ? std::sqrt(std::tanh(k * depth)) : 1.0;
  const double c2 = c0 * (2.0 + 7.0 * s * s) / (4.0 * (1.0 - s) * (1.0 - s));
  const double c4 = c0 *
                    (4.0 + 32.0 * s - 116.0 * s * s - 400.0 * std::pow(s, 3) - 71.0 * std::pow(s, 4) +
                     146.0 * std::pow(s, 5)) /
                    (32.0 * std::pow(1.0 - s, 5));
  const double eps = 0.5 * k * height;
  double c = c0;
  if (order >= 3) c += eps * eps * c2;
  if (order >= 5) c += std::pow(eps, 4) * c4;
  return std::sqrt(g * k) * c;
}

// The wavenumber vector of SWD mode (jx, jy): the grid of a regular wave spans one wavelength
// along each axis, dkx = k cos(theta) and dky = k sin(theta).
struct plane_vector {
  double x, y;
};
plane_vector mode_vector(const swd_mode& m, double k, double theta) {
  return {m.jx * k * std::cos(theta), m.jy * k * std::sin(theta)};
}

// Elevation of step `a` at the point (x, y): Re sum h exp(-i k.x).
double elevation(const swd_file_contents& f, const swd_array& a, double k, double theta, double x, double y) {
  double sum = 0.0;
  const std::vector<swd_mode> modes = swd_modes(f);
  for (std::size_t i = 0; i < modes.size(); ++i) {
    const plane_vector kv = mode_vector(modes[i], k, theta);
    sum += (value(a, i) * std::exp(cplx(0.0, -(kv.x * x + kv.y * y)))).real();
  }
  return sum;
}

class RegularWaveRun : public ::testing::TestWithParam<regular_case> {};

TEST_P(RegularWaveRun, TravelsUnchangedAtThePhaseSpeedOfStokesTheory) {
  const regular_case& c = GetParam();
  const whole_run run = run_program(regular_keys(c, c.solver, c.order));
  ASSERT_NO_FATAL_FAILURE(expect_complete(run));
  const swd_file_contents& f = run.swd;
  const double k = 2.0 * pi / c.length;
  const double theta = c.direction * pi / 180.0;
  const double ex = std::cos(theta);
  const double ey = std::sin(theta);
  EXPECT_FLOAT_EQ(f.dkx, static_cast<float>(k * ex));
  if (!long_crested(f)) {
    EXPECT_FLOAT_EQ(f.dky, static_cast<float>(k * ey));
  }
  EXPECT_EQ(long_crested(f), c.direction == 0.0 || std::abs(c.direction) == 180.0);

  const std::vector<swd_mode> modes = swd_modes(f);
  const swd_array& eta0 = f.records[0][0];
  const double first = std::abs(value(eta0, mode_index(f, 1, 1)));  // (1, 0) when long-crested
  ASSERT_GT(first, 0.4 * c.height);

  // Long-crested in the direction of travel: only the harmonics n k (cos theta, sin theta).
  for (std::size_t i = 0; i < modes.size(); ++i) {
    const plane_vector kv = mode_vector(modes[i], k, theta);
    const bool harmonic = std::abs(kv.x * ey - kv.y * ex) < 1e-9 * k && kv.x * ex + kv.y * ey > 0.0;
    if (!harmonic) {
      EXPECT_LE(std::abs(value(eta0, i)), 1e-6 * first) << modes[i].jx << "," << modes[i].jy;
    }
  }

  // Permanent form at the phase speed c = omega/k along the direction of travel: every step is
  // the first one moved by c t, each mode turned by exp(i (k_j . e) c t).
  const double speed = stokes_omega(k, c.height, c.depth, std::min(c.order, 5)) / k;
  for (std::size_t s = 1; s < f.records.size(); ++s) {
    const double shift = speed * step_time(f, s);
    for (std::size_t i = 0; i < modes.size(); ++i) {
      const plane_vector kv = mode_vector(modes[i], k, theta);
      const cplx moved = value(eta0, i) * std::exp(cplx(0.0, (kv.x * ex + kv.y * ey) * shift));
      EXPECT_LE(std::abs(value(f.records[s][0], i) - moved), 2e-6 * first)
          << "step " << s << " mode " << modes[i].jx << "," << modes[i].jy;
    }
  }

  // Crest to trough along the direction of travel, over one wavelength.
  double top = -1e30;
  double bottom = 1e30;
  for (int p = 0; p < 1024; ++p) {
    const double along = c.length * p / 1024.0;
    const double eta = elevation(f, eta0, k, theta, along * ex, along * ey);
    top = std::max(top, eta);
    bottom = std::min(bottom, eta);
  }
  EXPECT_NEAR(top - bottom, c.height, 1e-4 * c.height);

  // The stream-function wave against the fifth-order Stokes wave of the same height: at the
  // steepness used here the series is exact to eps^6, a few parts in 1e7 of the first harmonic.
  // The stream function converges to 1e-8 of the depth, which deep water takes as 100/k.
  if (std::string(c.solver) == "Fenton") {
    const whole_run stokes = run_program(regular_keys(c, "Stokes", 5));
    ASSERT_NO_FATAL_FAILURE(expect_complete(stokes));
    const double tolerance = 1e-5 * first + 1e-8 * (c.depth > 0.0 ? c.depth : 100.0 / k);
    for (int n = 1; n <= c.order; ++n) {
      const int jy = long_crested(f) ? 0 : n;
      const cplx fenton = value(eta0, mode_index(f, n, jy));
      const cplx series = n <= 5 ? value(stokes.swd.records[0][0], mode_index(stokes.swd, n, jy)) : 0.0;
      EXPECT_LE(std::abs(fenton - series), tolerance) << "harmonic " << n;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Waves, RegularWaveRun,
    ::testing::Values(regular_case{"stokes1_finite_along_x", "Stokes", 1, 0.4, 10.0, 0.0, 3.0},
                      regular_case{"stokes2_deep_against_x", "Stokes", 2, 0.4, 10.0, 180.0, -1.0},
                      regular_case{"stokes3_deep_oblique", "Stokes", 3, 0.4, 10.0, 30.0, -1.0},
                      regular_case{"stokes4_finite_against_x", "Stokes", 4, 0.4, 10.0, 180.0, 3.0},
                      regular_case{"stokes5_deep_along_x", "Stokes", 5, 0.5, 10.0, 0.0, -1.0},
                      regular_case{"stokes5_finite_oblique", "Stokes", 5, 0.3, 10.0, -120.0, 4.0},
                      regular_case{"fenton_deep_along_x", "Fenton", 10, 0.16, 10.0, 0.0, -1.0},
                      regular_case{"fenton_finite_oblique", "Fenton", 10, 0.16, 10.0, 60.0, 4.0},
                      // Low waves, H/L = 1e-5 and 1e-6: the iteration holds them to their height.
                      regular_case{"fenton_low_deep_along_x", "Fenton", 16, 0.001, 100.0, 0.0, -1.0},
                      regular_case{"fenton_low_finite_oblique", "Fenton", 6, 1e-4, 100.0, 30.0, 20.0}),
    [](const ::testing::TestParamInfo<regular_case>& p) { return p.param.name; });

// ---- The Stokes start of the spectral solvers (ITYPE 101) --------------------------------------

struct start_case {
  const char* name;
  const char* solver;
  int m;
  bool init_secondorder;
  int order;
  double height;
  double length;
  double depth;  // <= 0: infinite
  int nx;
  double kxmax;  // negative: in multiples of 2 pi/WAVE_LENGTH
  // The line of the refusal that names what the model carries; nullptr: the run goes.
  const char* refusal;
};

std::string start_keys(const start_case& c) {
  char text[600];
  std::snprintf(text, sizeof text,
                "  SOLVER = '%s'\n  M = %d\n  INIT_SECONDORDER = %s\n  ITYPE = 101\n  ORDER = %d\n"
                "  WAVE_HEIGHT = %.17g\n  WAVE_LENGTH = %.17g\n  H = %.17g\n  NDIM = 1\n  NX = %d\n"
                "  KXMAX = %.17g\n  TMAX = 2.0\n  SF_NOUT = 2\n",
                c.solver, c.m, c.init_secondorder ? "T" : "F", c.order, c.height, c.length, c.depth, c.nx,
                c.kxmax);
  return text;
}

// Elevation of a long-crested SWD step at x, the sum of its modes j dkx.
double long_crested_elevation(const swd_file_contents& f, const swd_array& a, double x) {
  double sum = 0.0;
  for (int j = 0; j <= f.n; ++j)
    sum += (value(a, j) * std::exp(cplx(0.0, -static_cast<double>(j) * f.dkx * x))).real();
  return sum;
}

class StokesStartRun : public ::testing::TestWithParam<start_case> {};

// A Stokes start is judged on the sea the model carries at t = 0: the series where it holds, or
// that series with the bound waves a second-order model adds to each of its harmonics. A start
// more than 1 % off its height is refused before any output, under every solver that takes it;
// one within it runs, and its first SWD step has the height asked. From a first-order start in
// deep water a second-order model carries the second-order Stokes wave, crest k H^2/8 above H/2.
TEST_P(StokesStartRun, CarriesTheHeightAskedOrIsRefused) {
  const start_case& c = GetParam();
  const whole_run run = run_program(start_keys(c));
  if (c.refusal) {
    EXPECT_NE(run.program.status, 0);
    EXPECT_NE(run.program.listing.find(c.refusal), std::string::npos) << run.program.listing;
    EXPECT_EQ(run.swd.records.size(), 0u);
    return;
  }
  ASSERT_NO_FATAL_FAILURE(expect_complete(run));
  const swd_file_contents& f = run.swd;
  const swd_array& eta0 = f.records[0][0];
  const double domain = 2.0 * pi / f.dkx;
  double top = -1e30, bottom = 1e30;
  for (int p = 0; p < 4096; ++p) {
    const double eta = long_crested_elevation(f, eta0, domain * p / 4096.0);
    top = std::max(top, eta);
    bottom = std::min(bottom, eta);
  }
  EXPECT_NEAR(top - bottom, c.height, 0.01 * c.height);
  if (c.depth <= 0.0 && c.order == 1 && std::string(c.solver) == "SecondOrder") {
    const double k = 2.0 * pi / c.length;
    EXPECT_NEAR(long_crested_elevation(f, eta0, 0.0), 0.5 * c.height + k * c.height * c.height / 8.0,
                1e-4 * c.height);
  }
}

// Four wavelengths on 64 points (KXMAX -8), but for the start that does not fit the grid.
INSTANTIATE_TEST_SUITE_P(
    Starts, StokesStartRun,
    ::testing::Values(
        // In 20 m a first-order start of 11.35 m and 200 m takes second-order bound waves that
        // raise it to 14.58 m, under each second-order model.
        start_case{"second_order_shallow", "SecondOrder", 2, false, 1, 11.35, 200.0, 20.0, 64, -8.0,
                   "is 14.58 m high\n        from crest to trough as solver 'SecondOrder' carries it"},
        start_case{"second_order_ode_shallow", "SecondOrderODE", 2, false, 1, 11.35, 200.0, 20.0, 64, -8.0,
                   "is 14.58 m high\n        from crest to trough as solver 'SecondOrderODE' carries it"},
        start_case{"hosm_from_second_order_shallow", "HOSM", 3, true, 1, 11.35, 200.0, 20.0, 64, -8.0,
                   "is 14.58 m high\n        from crest to trough as solver 'HOSM' (init_secondorder = T)"},
        // Just outside and just inside the 1 % bound.
        start_case{"second_order_just_outside", "SecondOrder", 2, false, 1, 5.0, 200.0, 20.0, 64, -8.0,
                   "is 5.051 m high"},
        start_case{"second_order_just_inside", "SecondOrder", 2, false, 1, 4.95, 200.0, 20.0, 64, -8.0,
                   nullptr},
        // A fifth-order start in deep water takes bound waves on each of its harmonics (+12 %);
        // from the first order the model forms the second harmonic itself.
        start_case{"second_order_from_fifth_order", "SecondOrder", 2, false, 5, 2.68, 20.0, 20.0, 64, -8.0,
                   "is 3.005 m high"},
        start_case{"second_order_from_first_order", "SecondOrder", 2, false, 1, 2.68, 20.0, 20.0, 64, -8.0,
                   nullptr},
        start_case{"second_order_deep", "SecondOrder", 2, false, 1, 8.0, 200.0, -1.0, 64, -8.0, nullptr},
        // The series itself in shallow water, carried as it is.
        start_case{"linear_series_shallow", "Linear", 1, false, 5, 3.0, 120.0, 5.0, 64, -8.0,
                   "is 1532.0 m high\n        from crest to trough as solver 'Linear' carries it"},
        start_case{"hosm_fifth_order_deep", "HOSM", 3, false, 5, 2.68, 20.0, 20.0, 64, -8.0, nullptr},
        // One and a half wavelengths on the grid: a jump at the edge of the domain.
        start_case{"not_periodic", "Linear", 1, false, 1, 2.0, 200.0, -1.0, 24, -8.0,
                   "Error: The Stokes start (itype = 101) is not periodic on the grid:"}),
    [](const ::testing::TestParamInfo<start_case>& p) { return p.param.name; });

}  // namespace
}  // namespace nerix::test
