// The growth that the fixed-step integrator gives the free waves of its grid over a run, against
// the closed form of its amplification: N steps of length h multiply a free wave of angular
// frequency omega by |R(i omega h)|^N, R(z) = sum_{j<=5} z^j/j! + z^6/2080 (Fehlberg's fifth-order
// solution), and omega^2 = g k tanh(k h) is the dispersion relation of the waves the grid carries.
#include "run/judgement/fixed_step_growth.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "input/input_parameters.hpp"

namespace nerix {
namespace {

constexpr double g = 9.81;
constexpr double two_pi = 2.0 * std::numbers::pi;

// |R(i y)| from the closed form of the polynomial, written out here (not from the tableau).
double amplification(double y) {
  const std::complex<double> z(0.0, y);
  std::complex<double> sum = 1.0, term = 1.0;
  for (int j = 1; j <= 5; ++j) {
    term *= z / static_cast<double>(j);
    sum += term;
  }
  return std::abs(sum + std::pow(z, 6) / 2080.0);
}

// A long-crested sea of TP 6 s in deep water on a grid up to 8 kp, as the input check leaves it:
// 13 output intervals of 100 s (TMAX 1300 after the extension, SF_NOUT 14).
namelist_record fixed_step_run(double dt) {
  namelist_record r;
  r.SOLVER = "HOSM";
  r.M = 1;
  r.ODESOLVER = "rkf45_step";
  r.DT = dt;
  r.G = g;
  r.H = -1.0;
  r.NDIM = 1;
  r.NX = 256;
  r.KPJ = std::pow(two_pi / 6.0, 2) / g;
  r.KXMAX = 8.0 * r.KPJ;
  r.TMAX = 1300.0;
  r.SF_NOUT = 14;
  r.BREAKING = 0;
  r.VARDEPTH = 0;
  return r;
}

// Without a filter and below omega h = 1.75 the fastest wave grows most; the steps are the
// output interval in equal parts (0.3 s gives 333 steps of 100/333 s).
struct growth_case {
  double dt;
  double step;
};
class fixed_step_growth_closed_form : public ::testing::TestWithParam<growth_case> {};
TEST_P(fixed_step_growth_closed_form, is_the_amplification_of_the_fastest_wave_over_every_step) {
  const growth_case c = GetParam();
  const namelist_record r = fixed_step_run(c.dt);
  const fixed_step_growth growth = fixed_step_growth_of(r, c.dt);
  const double omega = std::sqrt(g * r.KXMAX);
  const double steps = 13.0 * std::round(100.0 / c.dt);
  EXPECT_DOUBLE_EQ(growth.step, c.step);
  EXPECT_DOUBLE_EQ(growth.steps, steps);
  EXPECT_DOUBLE_EQ(growth.k, r.KXMAX);
  EXPECT_NEAR(growth.omega, omega, 1e-14 * omega);
  const double expected = steps * std::log(amplification(omega * c.step));
  EXPECT_NEAR(growth.log_factor, expected, 1e-9 * expected);
}
INSTANTIATE_TEST_SUITE_P(table, fixed_step_growth_closed_form,
                         ::testing::Values(growth_case{0.1, 0.1}, growth_case{0.3, 100.0 / 333.0},
                                           growth_case{0.4, 0.4}));

// The figures the messages and docs give for this sea: 1.008 at dt 0.1, 4.44 at 0.3 (warned),
// 132 at 0.4 (refused); dt 0.166667 = 100/600 is the largest that holds.
TEST(fixed_step_growth, bounds_of_the_sea_of_tp_6_s) {
  EXPECT_NEAR(std::exp(fixed_step_growth_of(fixed_step_run(0.1), 0.1).log_factor), 1.0078, 1e-4);
  const double at_03 = std::exp(fixed_step_growth_of(fixed_step_run(0.3), 0.3).log_factor);
  EXPECT_GT(at_03, fixed_step_growth_warned);
  EXPECT_LT(at_03, fixed_step_growth_refused);
  EXPECT_GT(std::exp(fixed_step_growth_of(fixed_step_run(0.4), 0.4).log_factor), fixed_step_growth_refused);
  EXPECT_DOUBLE_EQ(largest_fixed_step(fixed_step_run(0.3)), 100.0 / 600.0);
}

// The largest step that holds is a whole fraction of the output interval: within the bound, and
// the next longer fraction beyond it.
TEST(fixed_step_growth, largest_step_is_the_longest_fraction_of_the_interval_that_holds) {
  namelist_record r = fixed_step_run(0.3);
  r.TMAX = 10800.0;
  r.SF_NOUT = 109;
  const double step = largest_fixed_step(r);
  const double n = std::round(100.0 / step);
  EXPECT_NEAR(step, 100.0 / n, 1e-13);  // the intervals are 100 s to the rounding of their times
  EXPECT_LE(fixed_step_growth_of(r, step).log_factor, std::log(fixed_step_growth_warned));
  EXPECT_GT(fixed_step_growth_of(r, 100.0 / (n - 1.0)).log_factor, std::log(fixed_step_growth_warned));
}

// The substeps are those of every interval between two output times of the whole schedule,
// spatial and time-series: each interval L in n = max(1, nint(L/dt)) steps of L/n. The times are
// formed here as the recorder's own rule gives them (i/(n-1) rounded, times TMAX; times closer
// than 2.2e-13 are one), and every step below omega h = 1.74 multiplies the fastest wave most.
struct schedule_case {
  const char* name;
  int ts_nout;
  double dt;
  double largest;  // the largest step that holds, a whole fraction of the longest interval
};
class fixed_step_growth_schedule : public ::testing::TestWithParam<schedule_case> {};
TEST_P(fixed_step_growth_schedule, counts_the_steps_of_every_interval_between_output_times) {
  const schedule_case c = GetParam();
  namelist_record r = fixed_step_run(c.dt);
  r.TS_NOUT = c.ts_nout;
  std::vector<double> times;
  for (int i = 0; i < 14; ++i) times.push_back(static_cast<double>(i) / 13.0 * r.TMAX);
  for (int j = 0; j < c.ts_nout; ++j)
    times.push_back(c.ts_nout > 1 ? static_cast<double>(j) / (c.ts_nout - 1.0) * r.TMAX : 0.0);
  std::sort(times.begin(), times.end());
  const double omega = std::sqrt(g * r.KXMAX);
  double steps = 0.0, longest = 0.0, log_factor = 0.0;
  double last = times.front();
  for (std::size_t i = 1; i < times.size(); ++i) {
    const double length = times[i] - last;
    if (length < 2.220446049250313e-13) continue;
    last = times[i];
    const double n = std::max(1.0, std::round(length / c.dt));
    steps += n;
    longest = std::max(longest, length / n);
    log_factor += n * std::log(amplification(omega * length / n));
  }
  const fixed_step_growth growth = fixed_step_growth_of(r, c.dt);
  EXPECT_DOUBLE_EQ(growth.steps, steps);
  EXPECT_NEAR(growth.step, longest, 1e-12 * longest);
  EXPECT_DOUBLE_EQ(growth.k, r.KXMAX);
  EXPECT_NEAR(growth.log_factor, log_factor, 1e-9 * log_factor);
  EXPECT_NEAR(largest_fixed_step(r), c.largest, 1e-11 * c.largest);  // times rounded to 2.3e-13 s
}
INSTANTIATE_TEST_SUITE_P(
    table, fixed_step_growth_schedule,
    ::testing::Values(
        // A sample every 0.1 s: dt 0.4 takes 13000 steps of 0.1 s (the 3250 of 0.4 s that the spatial
        // outputs alone would give multiply the fastest wave by 132), and one step per interval
        // holds, so the longest sound step is the interval itself.
        schedule_case{"samples_every_tenth_second", 13001, 0.4, 0.1},
        // Samples every 1300/6000 s that fall between the spatial outputs every 100 s: most intervals
        // are 0.2167 s in one step, and those cut by an output time shorter ones (factor 1.39, where
        // the 8667 steps of 0.15 s of the spatial outputs alone give 1.06).
        schedule_case{"samples_between_the_outputs", 6001, 0.15, 1300.0 / 6000.0 / 2.0},
        // A single sample at t = 0 is the first spatial output time: nothing changes.
        schedule_case{"one_sample_at_the_start", 1, 0.3, 100.0 / 600.0}),
    [](const auto& row) { return std::string(row.param.name); });

// Which waves the state carries and how fast they run: the corner of a 2-D grid, FC of the
// filter of breaking 1, a finite depth, and deep water under a bathymetry (its depths may exceed
// H). dt 0.2 keeps omega h below 1.75 for all of them, where the fastest wave grows most.
struct wave_case {
  const char* name;
  void (*set)(namelist_record&);
  double k;      // the wave that grows most
  double depth;  // its dispersion: tanh(k depth), deep water for depth <= 0
};
class fixed_step_growth_waves : public ::testing::TestWithParam<wave_case> {};
TEST_P(fixed_step_growth_waves, fastest_wave_the_state_carries) {
  const wave_case c = GetParam();
  namelist_record r = fixed_step_run(0.2);
  const double kx = r.KXMAX;
  c.set(r);
  const fixed_step_growth growth = fixed_step_growth_of(r, 0.2);
  const double k = c.k * kx;
  const double omega = std::sqrt(g * k * (c.depth > 0.0 ? std::tanh(k * c.depth) : 1.0));
  EXPECT_NEAR(growth.k, k, 1e-12 * k);
  EXPECT_NEAR(growth.omega, omega, 1e-12 * omega);
  const double expected = 6500.0 * std::log(amplification(omega * 0.2));
  EXPECT_NEAR(growth.log_factor, expected, 1e-9 * expected);
}
INSTANTIATE_TEST_SUITE_P(
    table, fixed_step_growth_waves,
    ::testing::Values(
        wave_case{"corner_of_2d", [](namelist_record& r) { r.NDIM = 2, r.KYMAX = 0.75 * r.KXMAX; }, 1.25,
                  -1.0},
        wave_case{"breaking_1", [](namelist_record& r) { r.BREAKING = 1, r.FC = 0.5; }, 0.5, -1.0},
        wave_case{"depth", [](namelist_record& r) { r.H = 2.0; }, 1.0, 2.0},
        wave_case{"bathymetry", [](namelist_record& r) { r.H = 2.0, r.VARDEPTH = 1; }, 1.0, -1.0}),
    [](const auto& row) { return std::string(row.param.name); });

// The filter of breaking 2 multiplies each wave by exp(-(k/(BETA_1 kp))^BETA_2) at every step: a
// cut-off at the peak leaves the short waves nothing to grow with.
TEST(fixed_step_growth, roll_off_of_breaking_2_takes_the_growth_away) {
  namelist_record r = fixed_step_run(0.3);
  r.BREAKING = 2;
  r.BETA_1 = 1.0;
  r.BETA_2 = 2.0;
  EXPECT_LT(fixed_step_growth_of(r, 0.3).log_factor, 0.0);
  r.BETA_1 = 1e6;  // a cut-off far beyond the grid: the filter keeps the growth
  EXPECT_NEAR(fixed_step_growth_of(r, 0.3).log_factor,
              fixed_step_growth_of(fixed_step_run(0.3), 0.3).log_factor, 1e-6);
}

}  // namespace
}  // namespace nerix
