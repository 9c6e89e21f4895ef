// Whole runs of HOSM with its physics options, read back from the SWD file: breaking on a wave
// group that focuses into a breaking crest, options that must change nothing where they have
// nothing to act on, the wave maker feeding a monochromatic wave that must follow linear
// theory, over constant depth and up a gentle slope, and the wave makers the input check refuses
// or lets run.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "whole_run/whole_run.hpp"

namespace nerix::test {
namespace {

// ---------------------------------------------------------------------------------------------
// Breaking.

// A deep-water wave group on a 100 m domain (256 points, dk = 1/16): 17 components of equal
// amplitude, wavenumbers 0.625 to 1.625, in phase at x = 50 m at t = 20 s, where the crest
// reaches k A = `focus_steepness` (k = 1, a period of 2 s). Potential flow cannot carry a crest
// beyond the limiting steepness of about 0.44 through that focus.
std::string focused_group_keys(double focus_steepness, std::vector<data_file>& files) {
  const double dk = 1.0 / 16.0;
  std::vector<linear_wave> waves;
  for (int j = 10; j <= 26; ++j) {
    const double k = j * dk;
    waves.push_back({j, 0, focus_steepness / 17.0, k * 50.0 - omega_of(k, -1.0) * 20.0});
  }
  files.push_back({"group.dat", linear_waves_file(256, 1, dk, dk, -1.0, waves)});
  return "  SOLVER = 'HOSM'\n  M = 3\n  ITYPE = 2\n  INIT_FMT = 10\n  INITFILE = 'group.dat'\n"
         "  NDIM = 1\n  NX = 256\n  KXMAX = 8.0\n  H = -1.0\n  TP = 2.0\n  TMAX = 24.0\n  SF_NOUT = 3\n";
}

// Linear wave energy per unit area, (1/2) g <eta^2> + (1/2) <phi eta_t> (the kinetic energy
// written with the kinematic condition phi_z = eta_t), from the doubled one-sided SWD values of
// a long-crested step.
double linear_energy(const std::vector<swd_array>& step) {
  const auto mean_product = [](const swd_array& f, const swd_array& h) {
    double sum = (value(f, 0) * std::conj(value(h, 0))).real();
    for (std::size_t j = 1; j < f.size(); ++j) sum += 0.5 * (value(f, j) * std::conj(value(h, j))).real();
    return sum;
  };
  return 0.5 * g * mean_product(step[0], step[0]) + 0.5 * mean_product(step[2], step[1]);
}

const std::string ode113 = "  ODESOLVER = 'ode113'\n  RELT = 1.0e-5\n  ABST = 1.0e-9\n";
const std::string rkf45_step = "  ODESOLVER = 'rkf45_step'\n  DT = 0.05\n";

struct breaking_case {
  const char* name;
  std::string keys;  // BREAKING and its integrator
};

class SteepGroupRun : public ::testing::TestWithParam<breaking_case> {};

TEST_P(SteepGroupRun, BreakingCarriesItThroughTheFocusLosingEnergy) {
  const breaking_case& c = GetParam();
  std::vector<data_file> files;
  const whole_run run = run_program(focused_group_keys(0.5, files) + c.keys, files);
  if (c.keys.find("BREAKING") == std::string::npos) {  // the integrator gives up before the focus
    EXPECT_NE(run.program.status, 0) << run.program.listing;
    EXPECT_LT(run.swd.records.size(), 4u);  // SF_NOUT 3 and the step the input check adds
    EXPECT_EQ(static_cast<std::size_t>(run.swd.nsteps), run.swd.records.size());
    return;
  }
  ASSERT_NO_FATAL_FAILURE(expect_complete(run));
  ASSERT_TRUE(all_finite(run.swd));
  const double start = linear_energy(run.swd.records.front());
  for (std::size_t s = 1; s < run.swd.records.size(); ++s)
    EXPECT_LE(linear_energy(run.swd.records[s]), 1.02 * start) << "step " << s;
  // A group that does not break has its energy back to a few per cent once it has dispersed
  // again (the linear measure sways with the bound waves at the focus); the breaking crest, or
  // the filter, takes away a quarter or more.
  EXPECT_LT(linear_energy(run.swd.records.back()), 0.9 * start);
}

// The wavenumber filters act in the fixed-step integrator: BREAKING 1 keeps the wavenumbers
// below FC of the largest (the default 0.9 keeps too much for this focus), BREAKING 2 damps
// those beyond BETA_1 peak wavenumbers.
INSTANTIATE_TEST_SUITE_P(Breaking, SteepGroupRun,
                         ::testing::Values(breaking_case{"none", ode113},
                                           breaking_case{"filter_1",
                                                         "  BREAKING = 1\n  FC = 0.7\n" + rkf45_step},
                                           breaking_case{"filter_2", "  BREAKING = 2\n" + rkf45_step},
                                           breaking_case{"peaks_4", "  BREAKING = 4\n" + rkf45_step},
                                           breaking_case{"crests_5", "  BREAKING = 5\n" + ode113}),
                         [](const ::testing::TestParamInfo<breaking_case>& p) { return p.param.name; });

// ---------------------------------------------------------------------------------------------
// Options with nothing to act on change nothing.

std::string gentle_group(std::vector<data_file>& files) { return focused_group_keys(0.1, files); }

// A JONSWAP sea over 20 m of water, with a bathymetry table as flat as the water.
std::string sea_over_flat_table(std::vector<data_file>& files) {
  files.push_back({"bathymetry.dat", testing::data_table(0.0, 400.0, 10.0, [](double) { return 20.0; })});
  return "  SOLVER = 'HOSM'\n  M = 3\n  ITYPE = 1\n  HS = 6.0\n  TP = 9.0\n  KXMAX = -8.0\n  RAND_SEED = 3\n"
         "  NDIM = 1\n  NX = 32\n  H = 20.0\n  TMAX = 40.0\n  SF_NOUT = 3\n  MB = 2\n" +
         ode113;
}

struct unchanged_case {
  const char* name;
  std::string (*sea)(std::vector<data_file>&);
  std::string with;
  std::string without;
};

class OptionWithNothingToDo : public ::testing::TestWithParam<unchanged_case> {};

TEST_P(OptionWithNothingToDo, ChangesNothing) {
  const unchanged_case& c = GetParam();
  std::vector<data_file> files;
  const std::string sea = c.sea(files);
  const whole_run with = run_program(sea + c.with, files);
  const whole_run without = run_program(sea + c.without, files);
  ASSERT_NO_FATAL_FAILURE(expect_complete(with));
  ASSERT_NO_FATAL_FAILURE(expect_complete(without));
  expect_same_steps(without.swd, with.swd, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Options, OptionWithNothingToDo,
                         ::testing::Values(unchanged_case{"peak_breaking_on_a_gentle_group", gentle_group,
                                                          "  BREAKING = 4\n" + rkf45_step, rkf45_step},
                                           unchanged_case{"crest_breaking_on_a_gentle_group", gentle_group,
                                                          "  BREAKING = 5\n" + ode113, ode113},
                                           unchanged_case{"variable_depth_over_a_flat_table",
                                                          sea_over_flat_table, "  VARDEPTH = 1\n", ""}),
                         [](const ::testing::TestParamInfo<unchanged_case>& p) { return p.param.name; });

// ---------------------------------------------------------------------------------------------
// The wave maker.

// The influx signal a sin(omega t), omega = pi (a 2 s wave), sampled every 0.05 s for 90 s.
// (k a is below 1e-3 everywhere, so the wave is linear even on the shallow shelf.)
constexpr double maker_amplitude = 2.0e-4;
constexpr double maker_omega = pi;

// A stretch of the domain where the made wave runs freely: it must have the amplitude and the
// wavenumber of linear theory at the depth there, the amplitude that carries the energy flux of
// the wave made at the source, a^2 cg constant.
struct zone {
  double from, to;  // x range, m
  double depth;
  int sense;  // +1: the waves run towards +x
};

struct influx_case {
  const char* name;
  std::string keys;
  double (*bottom)(double x);  // the bathymetry table's depth (nullptr: constant depth)
  double source, source_depth;
  std::vector<zone> zones;
  double end;         // the zones are measured at this time, before waves that crossed the
                      // absorbing ends come round again
  bool follow_front;  // the front is followed from t = 10 s to t = 20 s
};

double shoal(double x) { return x < 42.0 ? 1.0 : x < 62.0 ? 1.0 - 0.85 * (x - 42.0) / 20.0 : 0.15; }

// Local amplitude sqrt(eta^2 + (eta_t/omega)^2) and phase atan2(eta_t/omega, eta) of a wave of
// frequency omega at the grid points: for a cos(k x - omega t) these are a and k x - omega t.
struct local_wave {
  std::vector<double> x, amplitude, phase;
};
local_wave local_wave_at(const swd_file_contents& f, const std::vector<swd_array>& step, int nx) {
  local_wave w;
  const double dx = 2.0 * pi / (nx * static_cast<double>(f.dkx));
  for (int i = 0; i < nx; ++i) {
    const double eta = testing::swd_value_1d(step[0], f.dkx, i * dx);
    const double eta_t = testing::swd_value_1d(step[1], f.dkx, i * dx) / maker_omega;
    w.x.push_back(i * dx);
    w.amplitude.push_back(std::hypot(eta, eta_t));
    w.phase.push_back(std::atan2(eta_t, eta));
  }
  return w;
}

// Where the amplitude, followed from the source in the sense of the zone, first falls below half
// the amplitude `a` (linear interpolation between the points).
double front(const local_wave& w, double source, int sense, double a) {
  const int n = static_cast<int>(w.x.size());
  const double dx = w.x[1];
  int i = static_cast<int>(std::lround(source / dx)) + sense * static_cast<int>(std::lround(2.0 / dx));
  while (w.amplitude[(i + sense + n) % n] >= 0.5 * a) i += sense;
  const double before = w.amplitude[(i + n) % n];
  const double after = w.amplitude[(i + sense + n) % n];
  return i * dx + sense * dx * (before - 0.5 * a) / (before - after);
}

class WaveMakerRun : public ::testing::TestWithParam<influx_case> {};

TEST_P(WaveMakerRun, MakesTheWaveOfLinearTheory) {
  const influx_case& c = GetParam();
  std::vector<data_file> files = {{"influx.dat", testing::data_table(0.0, 90.0, 0.05, [](double t) {
                                     return maker_amplitude * std::sin(maker_omega * t);
                                   })}};
  if (c.bottom != nullptr)
    files.push_back({"bathymetry.dat", testing::data_table(0.0, 110.0, 0.5, c.bottom)});
  const int steps = static_cast<int>(c.end / 5.0) + 1;  // a step every 5 s
  const whole_run run = run_program(
      "  SOLVER = 'HOSM'\n  M = 3\n  ITYPE = 6\n  NDIM = 1\n  NX = 256\n  KXMAX = 8.0\n  TMAX = " +
          std::to_string(c.end) + "\n  SF_NOUT = " + std::to_string(steps) +
          "\n  INFLUXING = 1\n  NLADJUST_LENGTH = 2.0\n  RELT = 1.0e-4\n  ABST = 1.0e-10\n" + c.keys,
      files);
  ASSERT_NO_FATAL_FAILURE(expect_complete(run));
  const swd_file_contents& f = run.swd;
  ASSERT_FLOAT_EQ(f.dt, 5.0f);

  // By then the made wave fills every zone.
  const local_wave end = local_wave_at(f, f.records[static_cast<std::size_t>(steps - 1)], 256);
  const double k_source = wavenumber_of(maker_omega, c.source_depth);
  double first_amplitude = 0.0;
  for (const zone& z : c.zones) {
    SCOPED_TRACE("zone " + std::to_string(z.from) + " to " + std::to_string(z.to));
    const double k = wavenumber_of(maker_omega, z.depth);
    const double a =
        maker_amplitude * std::sqrt(group_speed(k_source, c.source_depth) / group_speed(k, z.depth));
    // Mean amplitude, and the wavenumber as the least-squares slope of the unwrapped phase.
    double sum_a = 0.0, sx = 0.0, sp = 0.0, sxx = 0.0, sxp = 0.0, phase = 0.0;
    int count = 0;
    for (std::size_t i = 0; i < end.x.size(); ++i) {
      if (end.x[i] < z.from || end.x[i] > z.to) continue;
      if (count > 0) phase += std::remainder(end.phase[i] - end.phase[i - 1], 2.0 * pi);
      sum_a += end.amplitude[i];
      sx += end.x[i];
      sp += phase;
      sxx += end.x[i] * end.x[i];
      sxp += end.x[i] * phase;
      ++count;
    }
    const double mean_a = sum_a / count;
    const double slope = (count * sxp - sx * sp) / (count * sxx - sx * sx);
    EXPECT_NEAR(mean_a, a, 0.02 * a);
    EXPECT_NEAR(z.sense * slope, k, 0.005 * k);
    // Shoaling: the amplitude against that of the first zone, a ratio free of the source's own
    // error.
    if (first_amplitude == 0.0) {
      first_amplitude = mean_a / a;
    } else {
      EXPECT_NEAR(mean_a / a, first_amplitude, 0.01 * first_amplitude);
    }

    // The front of the wave train moves at the group speed.
    if (c.follow_front) {
      const auto at = [&](std::size_t s) {
        return front(local_wave_at(f, f.records[s], 256), c.source, z.sense, a);
      };
      const double speed = z.sense * (at(4) - at(2)) / 10.0;
      EXPECT_NEAR(speed, group_speed(k, z.depth), 0.02 * group_speed(k, z.depth));
    }
  }
}

// A 100 m domain (dx = 0.39 m) whose ends, next to the periodic seam, absorb the waves over
// 12.5 m. Deep water: the wave maker in the middle sends the 6.2 m wave both ways. Shoaling:
// from 1 m of water (kh = 1.2) up a 1:24 slope to 0.15 m (kh = 0.40), where linear theory raises
// the wave by sqrt(cg1/cg2) = 1.29.
INSTANTIATE_TEST_SUITE_P(Influx, WaveMakerRun,
                         ::testing::Values(influx_case{"deep_water",
                                                       "  H = -1.0\n",
                                                       nullptr,
                                                       50.27,
                                                       -1.0,
                                                       {{62.0, 82.0, -1.0, 1}, {18.5, 38.5, -1.0, -1}},
                                                       50.0,
                                                       true},
                                           influx_case{"up_a_slope",
                                                       "  H = 1.0\n  VARDEPTH = 2\n  INFLUX_POS = 25.0\n",
                                                       shoal,
                                                       25.0,
                                                       1.0,
                                                       {{30.0, 40.0, 1.0, 1}, {65.0, 85.0, 0.15, 1}},
                                                       75.0,
                                                       false}),
                         [](const ::testing::TestParamInfo<influx_case>& p) { return p.param.name; });

// ---------------------------------------------------------------------------------------------
// What the wave maker can make: the signal's waves must fit the grid, and the wave maker must
// stand outside the damping zones, which must not overlap. The grid of examples/influx.inp:
// 256 points over 1600 m of 20 m deep water, kxmax = 0.503 rad/m, the wave maker in the middle.

// Sines of 0.1 m: 3.5 s waves (k = 0.33) fit the grid, 2.5 s waves (k = 0.64) do not; 5 s waves
// (k = 0.17) where the zones are at stake.
struct sine {
  double period, amplitude;
};

struct wave_maker_case {
  const char* name;
  std::vector<sine> signal;
  double position, damping, nladjust;
  std::vector<std::string> refusal;  // the detail lines of the refusal; empty: the run goes on
  double from, to;                   // without refusal: the stretch beyond the wave maker (m) where
  double rms;                        // the waves made have this rms elevation at the end
};

class WaveMakerLimits : public ::testing::TestWithParam<wave_maker_case> {};

TEST_P(WaveMakerLimits, RefusedOrMakesTheWavesTheGridCarries) {
  const wave_maker_case& c = GetParam();
  const std::vector<data_file> files = {{"influx.dat", testing::data_table(0.0, 200.0, 0.05, [&](double t) {
                                           double eta = 0.0;
                                           for (const sine& w : c.signal)
                                             eta += w.amplitude * std::sin(2.0 * pi / w.period * t);
                                           return eta;
                                         })}};
  const whole_run run = run_program(
      "  SOLVER = 'HOSM'\n  M = 3\n  ITYPE = 6\n  H = 20.0\n  NDIM = 1\n  NX = 256\n  XDOM = 1600.0\n"
      "  KXMAX = 0.0\n  TMAX = 150.0\n  SF_NOUT = 31\n  RELT = 1.0e-6\n  ABST = 1.0e-10\n"
      "  INFLUXING = 1\n  INFLUX_FILE = 'influx.dat'\n  INFLUX_POS = " +
          std::to_string(c.position) + "\n  DAMPING_LENGTH = " + std::to_string(c.damping) +
          "\n  NLADJUST_LENGTH = " + std::to_string(c.nladjust) + "\n",
      files);
  const std::string& listing = run.program.listing;
  if (!c.refusal.empty()) {
    std::string block = " Error: Inconsistent input file:\n";
    for (const std::string& line : c.refusal) block += "        " + line + "\n";
    block += " Illegal combination in input file.\n";
    EXPECT_NE(run.program.status, 0);
    EXPECT_TRUE(listing.size() >= block.size() && listing.ends_with(block)) << listing;
    EXPECT_EQ(run.swd.nsteps, 0) << "the refusal comes before any output";
    return;
  }
  ASSERT_NO_FATAL_FAILURE(expect_complete(run));
  // Only the waves whose wavenumber the grid holds are made (the 2.5 s waves of a mixed signal
  // leave the water at rest beyond the wave maker), with the signal's amplitude.
  const std::vector<swd_array>& end = run.swd.records.back();
  double sum = 0.0;
  const int n = 400;
  for (int i = 0; i < n; ++i) {
    const double x = c.position + c.from + (c.to - c.from) * i / n;
    const double eta = testing::swd_value_1d(end[0], run.swd.dkx, x);
    sum += eta * eta;
  }
  EXPECT_NEAR(std::sqrt(sum / n), c.rms, 0.03 * c.rms);
  const bool warned =
      listing.find(" Warning:\n        ") != std::string::npos &&
      listing.find("of the variance of the influx signal lies beyond kxmax") != std::string::npos;
  EXPECT_EQ(warned, c.signal.size() > 1) << listing;
}

const std::string grid_line =
    "kxmax = 0.50265 rad/m is the wavenumber of 0.353 Hz in the 20.0 m of water at the wave maker.";
const double rms_of_0_1 = 0.1 / std::sqrt(2.0);

INSTANTIATE_TEST_SUITE_P(
    Influx, WaveMakerLimits,
    ::testing::Values(
        wave_maker_case{
            "waves_beyond_the_grid",
            {{2.5, 0.1}},
            800.0,
            200.0,
            100.0,
            {"The grid cannot carry the waves of the influx signal: 99.9 % of its variance lies beyond "
             "kxmax.",
             "influx_file = influx.dat: 90 % of the variance at 0.4 Hz, peak at 0.4 Hz (wavenumber 0.644 "
             "rad/m);",
             grid_line,
             "Raise kxmax (or nx with xdom) above the wavenumbers of the signal, or take its high "
             "frequencies out."},
            0.0,
            0.0,
            0.0},
        // Just under half of the variance beyond the grid: a warning, and the waves of the
        // part within it.
        wave_maker_case{"just_under_half_beyond_the_grid",
                        {{3.5, 0.1}, {2.5, 0.098}},
                        800.0,
                        200.0,
                        100.0,
                        {},
                        50.0,
                        250.0,
                        rms_of_0_1},
        wave_maker_case{
            "waves_within_the_grid", {{3.5, 0.1}}, 800.0, 200.0, 100.0, {}, 50.0, 250.0, rms_of_0_1},
        wave_maker_case{
            "maker_in_the_damping_zone",
            {{5.0, 0.1}},
            100.0,
            200.0,
            50.0,
            {"influx_pos = 100.0: the wave maker (at x = 100.0 on the grid) lies in the damping zone "
             "at the start of the domain,",
             "x < 200.0 (damping_length = 200.0), which damps its waves as they are made.",
             "The wave maker may stand from x = 200.0 to x = 1400.0, outside both damping zones and with",
             "the adjustment zone inside the domain; or shorten damping_length."},
            0.0,
            0.0,
            0.0},
        // Out of both zones: a shorter damping zone alone would not make room for it.
        wave_maker_case{
            "maker_in_the_damping_zone_and_its_adjustment_zone_beyond",
            {{5.0, 0.1}},
            100.0,
            200.0,
            300.0,
            {"influx_pos = 100.0: the wave maker (at x = 100.0 on the grid) lies in the damping zone "
             "at the start of the domain,",
             "x < 200.0 (damping_length = 200.0), which damps its waves as they are made.",
             "The wave maker may stand from x = 300.0 to x = 1300.0, outside both damping zones and with",
             "the adjustment zone inside the domain; or shorten damping_length and nladjust_length."},
            0.0,
            0.0,
            0.0},
        // A damping length of 0 or less takes an eighth of the domain: the message says where the
        // 200 m comes from.
        wave_maker_case{
            "maker_in_the_default_damping_zone",
            {{5.0, 0.1}},
            100.0,
            -1.0,
            50.0,
            {"influx_pos = 100.0: the wave maker (at x = 100.0 on the grid) lies in the damping zone "
             "at the start of the domain,",
             "x < 200.0 (damping_length = -1.0: an eighth of the domain), which damps its waves as they "
             "are made.",
             "The wave maker may stand from x = 200.0 to x = 1400.0, outside both damping zones and with",
             "the adjustment zone inside the domain; or shorten damping_length."},
            0.0,
            0.0,
            0.0},
        wave_maker_case{"maker_at_the_edge_of_the_damping_zone",
                        {{5.0, 0.1}},
                        200.0,
                        200.0,
                        50.0,
                        {},
                        150.0,
                        300.0,
                        rms_of_0_1},
        wave_maker_case{
            "maker_in_the_damping_zone_at_the_end",
            {{5.0, 0.1}},
            1450.0,
            200.0,
            50.0,
            {"influx_pos = 1450.0: the wave maker (at x = 1450.0 on the grid) lies in the damping zone "
             "at the end of the domain,",
             "x > 1400.0 (damping_length = 200.0), which damps its waves as they are made.",
             "The wave maker may stand from x = 200.0 to x = 1400.0, outside both damping zones and with",
             "the adjustment zone inside the domain; or shorten damping_length."},
            0.0,
            0.0,
            0.0},
        wave_maker_case{
            "damping_zones_that_overlap",
            {{5.0, 0.1}},
            800.0,
            1000.0,
            50.0,
            {"damping_length = 1000.0: the damping zones at the two ends of the domain overlap.",
             "Each reaches 1000.0 m (on the grid) from the periodic seam x = 0 = Lx; the domain is "
             "1600.0 m long (Lx = nx pi/kxmax),",
             "and damping_length must be at most half of it, 800.0 m."},
            0.0,
            0.0,
            0.0},
        // Zones that meet in the middle leave the wave maker there; its waves are damped as
        // soon as they leave it, but not within 150 m.
        wave_maker_case{
            "damping_zones_that_meet", {{5.0, 0.1}}, 800.0, 800.0, 50.0, {}, 20.0, 150.0, rms_of_0_1},
        wave_maker_case{
            "adjustment_zone_beyond_the_domain",
            {{5.0, 0.1}},
            250.0,
            200.0,
            300.0,
            {"nladjust_length = 300.0 (300.0 m on the grid): the zone in which the nonlinear terms are faded "
             "around the",
             "wave maker, from x = -50.0 to x = 550.0, reaches beyond the domain (0 to 1600.0 m).",
             "The wave maker may stand from x = 300.0 to x = 1300.0, outside both damping zones and with",
             "the adjustment zone inside the domain; or shorten nladjust_length."},
            0.0,
            0.0,
            0.0}),
    [](const ::testing::TestParamInfo<wave_maker_case>& p) { return p.param.name; });

}  // namespace
}  // namespace nerix::test
