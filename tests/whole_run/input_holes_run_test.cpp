// Whole runs of inputs that used to slip through the checks or be refused for a wrong reason:
// state files with more records than the grid takes, a Stokes start whose domain is typed to a
// few digits, the wave maker at the edge of its zones and the share of its signal the grid cannot
// carry, an influx file out of order, crossing seas of which one has no height, a breaking filter
// below the grid and peak wavenumbers beyond double precision. Each reproduction ends as it should
// (refused before any output, naming what is wrong, or run to the end), and so does a row just
// inside each bound.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "common/program_run.hpp"
#include "whole_run/whole_run.hpp"

namespace nerix::test {
namespace {

struct hole_row {
  const char* name;
  std::string keys;
  std::vector<data_file> files;
  // Texts the listing must hold; when `refused`, the run must end before any output.
  std::vector<std::string> listing;
  bool refused;
  // Further checks of a run that completes.
  std::function<void(const whole_run&)> check = {};
};

const std::string times = "  TMAX = 4.0\n  SF_NOUT = 3\n";

// ---- State files --------------------------------------------------------------------------------

// p dx for p = 0..n-1 on a grid of dx = 2 pi (NX 8, KXMAX 0.5) with eta = 0.5 cos(2 pi 3 p/16):
// 16 records are one and a half wavelengths of another grid, of which NX 8 would take the first 8.
std::string elevation_records(int n) {
  std::string text = "! x y eta\n";
  char line[100];
  for (int p = 0; p < n; ++p) {
    std::snprintf(line, sizeof line, "%.9g 0.0 %.9g\n", p * 6.283185307179586,
                  0.5 * std::cos(2.0 * pi * 3.0 * p / 16.0));
    text += line;
  }
  return text;
}
const std::string state_keys(int init_fmt) {
  return "  SOLVER = 'Linear'\n  M = 1\n  ITYPE = 2\n  INIT_FMT = " + std::to_string(init_fmt) +
         "\n  INITFILE = 'state.dat'\n  NX = 8\n  KXMAX = 0.5\n  H = -1.0\n" + times;
}
// The component table of one wave: count, time, the x of 8 grid columns, a, b, omega, k.
std::string components(const std::string& count, int columns) {
  std::string x;
  for (int p = 0; p < columns; ++p) x += std::to_string(p * 6.283185307179586) + " ";
  return "! one wave\n" + count + "\n0.0\n" + x + "\n0.5\n0.0\n0.7\n0.0625\n";
}

// ---- Stokes start: 4 wavelengths of 100 m, 6 m high, on 64 points -------------------------------

std::string stokes_keys(const char* kxmax) {
  return std::string("  SOLVER = 'HOSM'\n  M = 3\n  ITYPE = 101\n  ORDER = 3\n  WAVE_HEIGHT = 6.0\n") +
         "  WAVE_LENGTH = 100.0\n  H = -1.0\n  NX = 64\n  KXMAX = " + kxmax +
         "\n  TMAX = 2.0\n  SF_NOUT = 2\n";
}
// The first step is 6 m high from crest to trough to within 1 %.
void six_metres_high(const whole_run& run) {
  double top = -1e30, bottom = 1e30;
  for (int p = 0; p < 4096; ++p) {
    const double eta =
        testing::swd_value_1d(run.swd.records[0][0], run.swd.dkx, 2.0 * pi / run.swd.dkx * p / 4096.0);
    top = std::max(top, eta);
    bottom = std::min(bottom, eta);
  }
  EXPECT_NEAR(top - bottom, 6.0, 0.06);
}

// ---- The wave maker on the grid of examples/influx.inp: 256 points over 1600 m of 20 m water ----

std::string wave_maker_keys(const std::string& more) {
  return "  SOLVER = 'HOSM'\n  M = 3\n  ITYPE = 6\n  H = 20.0\n  NDIM = 1\n  NX = 256\n  XDOM = 1600.0\n"
         "  KXMAX = 0.0\n  TMAX = 100.0\n  SF_NOUT = 11\n  RELT = 1.0e-6\n  ABST = 1.0e-10\n  INFLUXING = 1\n"
         "  INFLUX_FILE = 'influx.dat'\n" +
         more;
}
// Sines of periods T and amplitudes a, sampled every 0.05 s for 120 s.
std::vector<data_file> sines(std::vector<std::pair<double, double>> waves) {
  return {{"influx.dat", testing::data_table(0.0, 120.0, 0.05, [waves](double t) {
             double eta = 0.0;
             for (const auto& [period, a] : waves) eta += a * std::sin(2.0 * pi / period * t);
             return eta;
           })}};
}
// The wave maker at x = 200 m sends a 5 s wave of 0.1 m towards +x: at the end its rms elevation
// 50 to 250 m beyond is that of the signal.
void makes_the_wave(const whole_run& run) {
  double sum = 0.0;
  const int n = 400;
  for (int i = 0; i < n; ++i) {
    const double eta = testing::swd_value_1d(run.swd.records.back()[0], run.swd.dkx, 250.0 + 200.0 * i / n);
    sum += eta * eta;
  }
  EXPECT_NEAR(std::sqrt(sum / n), 0.1 / std::sqrt(2.0), 0.03 * 0.1 / std::sqrt(2.0));
}

// ---- Breaking filter and peak wavenumbers --------------------------------------------------------

// HOSM with the filter of BREAKING 2 on a deep-water sea of TP 10 s (kpj = 0.0402) on 64 points
// of KXMAX -8: the grid's smallest wavenumber is kpj/4, so beta_1 must be at least 0.25.
std::string filter_keys(const char* beta_1) {
  return std::string(
             "  SOLVER = 'HOSM'\n  M = 3\n  ITYPE = 1\n  HS = 2.0\n  TP = 10.0\n  H = -1.0\n  NX = 64\n") +
         "  BREAKING = 2\n  ODESOLVER = 'rkf45_step'\n  DT = 0.1\n  BETA_1 = " + beta_1 + "\n" + times;
}
std::string peak_keys(const char* kpj) {
  return std::string("  SOLVER = 'Linear'\n  M = 1\n  ITYPE = 1\n  HS = 1.0\n  KPJ = ") + kpj +
         "\n  H = 30.0\n  NX = 64\n" + times;
}

const hole_row rows[] = {
    // A state of 16 points read on NX 8: refused at the 9th record; its first 8 alone run.
    {"state_of_another_grid",
     state_keys(11),
     {{"state.dat", elevation_records(16)}},
     {"Error in the initial-condition file state.dat, line 10: the file holds more records than the grid's 8 "
      "points (nx = 8, ny = 1)"},
     true},
    {"state_of_this_grid", state_keys(11), {{"state.dat", elevation_records(8)}}, {}, false},
    {"components_on_more_columns",
     state_keys(31),
     {{"state.dat", components("1", 16)}},
     {"line 4: the line holds more x coordinates than the grid's 8 columns (nx = 8)."},
     true},
    {"components_of_a_negative_count",
     state_keys(31),
     {{"state.dat", components("-1", 8)}},
     {"line 2: the count of wave components, -1, is negative: 0 or more are expected."},
     true},
    // KXMAX typed to four digits for 0.502655 puts the domain 0.04 m short of 4 wavelengths: the
    // jump is 0.1 % of the height and the start runs, 6 m high, on the grid's wavenumber 4 dkx
    // (a wave 99.991 m long, which the listing names); 0.503 is 0.27 m short and the sea carried
    // is 5.92 to 6.08 m high.
    {"stokes_start_typed_to_four_digits",
     stokes_keys("0.5027"),
     {},
     {"as a wave 99.99101344 m long (wave_length = 100.0),"},
     false,
     six_metres_high},
    {"stokes_start_not_periodic",
     stokes_keys("0.503"),
     {},
     {"Error: The Stokes start (itype = 101) is not periodic on the grid:",
      "As solver 'HOSM' carries it, it is 5.919 to 6.081 m high from crest to trough,",
      "kxmax = 0.5026548246 holds 4."},
     true},
    // The default zones reach 200 m each: the wave maker may stand from 200 m on, and makes its
    // wave there; an adjustment zone one step longer (6.25 m) reaches beyond the domain.
    {"wave_maker_at_the_edge_of_the_default_zones",
     wave_maker_keys("  INFLUX_POS = 200.0\n"),
     sines({{5.0, 0.1}}),
     {},
     false,
     makes_the_wave},
    {"adjustment_zone_one_step_beyond",
     wave_maker_keys("  INFLUX_POS = 200.0\n  NLADJUST_LENGTH = 206.25\n"),
     sines({{5.0, 0.1}}),
     {"nladjust_length = 206.25 (206.25 m on the grid): the zone in which the nonlinear terms are faded "
      "around "
      "the",
      "wave maker, from x = -6.25 to x = 406.25, reaches beyond the domain (0 to 1600.0 m).",
      "The wave maker may stand from x = 206.25 to x = 1393.75, outside both damping zones and with"},
     true},
    // Just over half of the signal's variance (2.5 s waves, k = 0.64) beyond kxmax = 0.503:
    // refused, where just under half runs with a warning.
    {"wave_maker_share_just_over_half",
     wave_maker_keys("  INFLUX_POS = 800.0\n"),
     sines({{3.5, 0.1}, {2.5, 0.103}}),
     {"The grid cannot carry the waves of the influx signal: 51.4 % of its variance lies beyond kxmax."},
     true},
    // The depth at the wave maker is the bathymetry's there: in 0.5 m of water a 5 s wave has
    // k = 0.57, beyond the grid, though in the 20 m of H it would fit.
    {"wave_maker_depth_from_the_bathymetry",
     wave_maker_keys("  VARDEPTH = 1\n  BATHYMETRY_FILE = 'bed.dat'\n"),
     {sines({{5.0, 0.1}})[0], {"bed.dat", "0 0.5\n1600 0.5\n"}},
     {"kxmax = 0.50265 rad/m is the wavenumber of 0.175 Hz in the 0.5 m of water at the wave maker."},
     true},
    {"influx_times_falling",
     wave_maker_keys(""),
     {{"influx.dat", "40 0\n20 0.1\n0 0\n"}},
     {"Error: The times in influxing file influx.dat must increase strictly. The time on line 2 is not later "
      "than "
      "the time on line 1."},
     true},
    // Crossing seas with HS2 = 0 are system 1 alone: no validity value of Infinity.
    {"crossing_seas_of_one_system",
     "  SOLVER = 'Linear'\n  M = 1\n  ITYPE = 5\n  HS1 = 2.0\n  TP1 = 8.0\n  HS2 = 0.0\n  TP2 = 12.0\n"
     "  H = -1.0\n  NX = 64\n" +
         times,
     {},
     {},
     false},
    {"filter_of_no_cut_off",
     filter_keys("5e-324"),
     {},
     {"beta_1 = 5E-324: the cut-off of the filter of breaking = 2, beta_1 kpj = 0.0,",
      "beta_1 must be at least 0.25 (kpj = 0.040243)."},
     true},
    {"filter_below_the_grid", filter_keys("0.2499999"), {}, {"beta_1 must be at least 0.25"}, true},
    {"filter_at_the_grid", filter_keys("0.25"), {}, {}, false},
    {"peak_wavenumber_of_no_period",
     peak_keys("1e-300"),
     {},
     {"kpj = 1E-300: the peak period it gives in h = 30.0 is infinite, no positive finite number."},
     true},
    // Judged before the steepness warnings, which would show a steepness of Infinity.
    {"peak_wavenumber_of_no_period_at_all",
     peak_keys("1e308"),
     {},
     {"kpj = 1E+308: the peak period it gives in h = 30.0 is 0.0 s, no positive finite number."},
     true},
    {"peak_wavenumber_beyond_the_doubles",
     peak_keys("1e-20"),
     {},
     {"kpj = 1E-20: no wave of the peak period 3.66256E+19 s in h = 30.0 satisfies the dispersion relation"},
     true},
    {"peak_wavenumber_within_the_doubles", peak_keys("1e-11"), {}, {}, false},
};

void PrintTo(const hole_row& row, std::ostream* os) { *os << row.name; }

class InputHoles : public ::testing::TestWithParam<hole_row> {};

TEST_P(InputHoles, EndAsTheyShould) {
  const hole_row& row = GetParam();
  const whole_run run = run_program(row.keys, row.files);
  const std::string& listing = run.program.listing;
  for (const std::string& text : row.listing)
    EXPECT_NE(listing.find(text), std::string::npos) << text << "\n" << listing;
  // No value that is not a finite number reaches a message.
  EXPECT_EQ(listing.find("NaN"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("Infinity"), std::string::npos) << listing;
  if (row.refused) {
    EXPECT_NE(run.program.status, 0);
    EXPECT_EQ(run.swd.nsteps, 0) << "refused before any output";
    return;
  }
  ASSERT_NO_FATAL_FAILURE(expect_complete(run));
  if (row.check) row.check(run);
}

INSTANTIATE_TEST_SUITE_P(Runs, InputHoles, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<hole_row>& p) { return p.param.name; });

}  // namespace
}  // namespace nerix::test
