// Whole runs of inputs that used to slip through the checks or be refused for a wrong reason:
// state files with more records than the grid takes or a point named twice, an elevation whose
// mean was lost, a variance at k = 0, directions a grid does not carry (a long-crested sea towards
// -x, a spectrum file of one direction), a Stokes start whose domain is typed to a
// few digits, the wave maker at the edge of its zones and the share of its signal the grid cannot
// carry, an influx file out of order, crossing seas of which one has no height, a breaking filter
// below the grid and peak wavenumbers beyond double precision. Each reproduction ends as it should
// (refused before any output, naming what is wrong, or run to the end), and so does a row just
// inside each bound. Last, the half spectra of a state file written from an SWD step, as
// docs/output.md writes them, give back the sea.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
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

// The sea 0.1 cos(2 pi x/80) on NX 8 over XDOM 80 in a grid layout, its last record naming the
// first point (or mode) again where it should name the last; `twice` false: each node once.
std::string eight_points(int init_fmt, bool twice) {
  const std::string dk = "0.0785398163397448 ";  // 2 pi/80
  switch (init_fmt) {
    case 10:
    case 11: {
      const std::string psi = init_fmt == 10 ? " 0\n" : "\n";
      std::string text;
      const char* eta[] = {"0.1", "0.0707107", "0", "-0.0707107", "-0.1", "-0.0707107", "0"};
      for (int p = 0; p < 7; ++p) text += std::to_string(10 * p) + " 0 " + eta[p] + psi;
      return text + (twice ? "0 0 0.1" : "70 0 0.0707107") + psi;
    }
    case 0:
    case 1: {
      const std::string psi = init_fmt == 0 ? " 0 0\n" : "\n";
      return "0 0 0 0" + psi + dk + "0 0.05 0" + psi + "0.15707963267948966 0 0 0" + psi +
             "0.23561944901923448 0 0 0" + psi + (twice ? "0 0 0 0" : "0.3141592653589793 0 0 0") + psi;
    }
    default: {  // 20: one record eight times
      std::string text;
      for (int p = 0; p < 8; ++p) text += dk + "0 0.005\n";
      return text;
    }
  }
}
std::string eight_point_keys(int init_fmt,
                             const std::string& more = "  SOLVER = 'Linear'\n  M = 1\n  H = -1.0\n") {
  return more + "  ITYPE = 2\n  INIT_FMT = " + std::to_string(init_fmt) +
         "\n  INITFILE = 'state.dat'\n  NDIM = 1\n  NX = 8\n  XDOM = 80.0\n  KXMAX = 0.0\n" + times;
}
const std::string twice_text = " names the same ";
// The reproduction in layout `init_fmt`, refused with the texts `listing`.
hole_row twice_row(const char* name, int init_fmt, std::vector<std::string> listing) {
  return {name,
          eight_point_keys(init_fmt),
          {{"state.dat", eight_points(init_fmt, true)}},
          std::move(listing),
          true};
}

// The elevation given, a constant `level` at the 8 points, under HOSM in H 1 (layout 11).
std::string level_records(const char* level) {
  std::string text;
  for (int p = 0; p < 8; ++p) text += std::to_string(10 * p) + " 0 " + level + "\n";
  return text;
}
const std::string hosm_in_one_metre = "  SOLVER = 'HOSM'\n  M = 3\n  H = 1.0\n";

// The variances (layout 20, RAND_AMP F) `mean` at k = 0 and `wave` at kx = 2 pi/80, in H 10, whose
// depth limit of a random sea is 4 sqrt(V) <= 5.93970 m, V <= 2.20496.
std::string variance_records(const char* mean, const char* wave) {
  return std::string("0 0 ") + mean + "\n0.0785398163397448 0 " + wave +
         "\n0.15707963267948966 0 0\n0.23561944901923448 0 0\n0.3141592653589793 0 0\n"
         "-0.23561944901923448 0 0\n-0.15707963267948966 0 0\n-0.0785398163397448 0 0\n";
}
const std::string variance_keys = "  SOLVER = 'Linear'\n  M = 1\n  H = 10.0\n  RAND_AMP = F\n";

// The share of the variance of step 0 that travels against the direction `degrees`: each stored
// mode of wavenumber k splits into the wave towards +k, (h + ht/(i omega))/2, and the one towards
// -k, (h - ht/(i omega))/2 (a wave towards +k turns as exp(+i omega t), deep water); a wave counts
// against the direction when its own direction has a negative component along it.
double share_against(const whole_run& run, double degrees) {
  const double cx = std::cos(degrees * pi / 180.0);
  const double cy = std::sin(degrees * pi / 180.0);
  const swd_array& h = run.swd.records[0][0];
  const swd_array& ht = run.swd.records[0][1];
  double along = 0.0;
  double against = 0.0;
  for (const swd_mode& m : swd_modes(run.swd)) {
    const double kx = static_cast<double>(m.jx) * run.swd.dkx;
    const double ky = long_crested(run.swd) ? 0.0 : static_cast<double>(m.jy) * run.swd.dky;
    const double k = std::hypot(kx, ky);
    if (k == 0.0) continue;
    const std::size_t i = mode_index(run.swd, m.jx, m.jy);
    const cplx rate = value(ht, i) / cplx(0.0, omega_of(k, -1.0));
    const double towards_k = std::norm(0.5 * (value(h, i) + rate));
    const double towards_minus_k = std::norm(0.5 * (value(h, i) - rate));
    const double along_k = kx * cx + ky * cy;
    (along_k >= 0.0 ? along : against) += towards_k;
    (along_k >= 0.0 ? against : along) += towards_minus_k;
  }
  return against / (along + against);
}

// A frequency-direction spectrum of a Bretschneider sea (Hs 2 m, peak 0.1 Hz) at the directions
// `dirs`, with the weights `weights` (values S(f)/(2 pi) times the weight).
std::string direction_spectrum(const std::vector<double>& dirs, const std::vector<double>& weights) {
  std::string text = "n_freq\n31\nn_dir\n" + std::to_string(dirs.size()) + "\nfreqs\n";
  for (int j = 0; j < 31; ++j) text += std::to_string(0.05 + 0.005 * j) + " ";
  text += "\ndirs\n";
  for (const double d : dirs) text += std::to_string(d) + " ";
  text += "\nspectrum\n";
  for (int j = 0; j < 31; ++j) {
    const double f = 0.05 + 0.005 * j;
    const double s =
        5.0 / 16.0 * 4.0 * std::pow(0.1, 4) * std::pow(f, -5) * std::exp(-1.25 * std::pow(0.1 / f, 4));
    for (const double w : weights) text += std::to_string(w * s / (2.0 * pi)) + " ";
    text += "\n";
  }
  return text;
}
const std::string direction_keys =
    "  SOLVER = 'Linear'\n  M = 1\n  ITYPE = 3\n  INITFILE = 'sea.spc'\n  H = -1.0\n  NDIM = 2\n  NX = 32\n"
    "  NY = 32\n  KXMAX = -4\n  KYMAX = -4\n  RAND_AMP = F\n" +
    times;
const std::string one_direction_warning =
    "The spectrum of initfile = sea.spc gives one direction, 30.0 degrees. The directions are";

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
    // A point or mode named twice with the grid's count of records leaves another named by none
    // (eta(70 m) = 0): refused at its line in every grid layout; the point named once runs.
    twice_row(
        "fields_with_a_point_twice", 10,
        {"Error in the initial-condition file state.dat, line 8: the record at x = 0.0, y = 0.0 names the "
         "same grid point as the record on line 1: the grid's 8 points (nx = 8, ny = 1) take one record "
         "each"}),
    twice_row("elevation_with_a_point_twice", 11, {"line 8: the record at x = 0.0, y = 0.0" + twice_text}),
    twice_row("half_spectra_with_a_mode_twice", 0,
              {"line 5: the record at kx = 0.0, ky = 0.0 names the same mode as the record on line 1: the "
               "grid's 5 modes of the half spectrum"}),
    twice_row("elevation_spectrum_with_a_mode_twice", 1,
              {"line 5: the record at kx = 0.0, ky = 0.0" + twice_text}),
    twice_row("variances_of_one_record_eight_times", 20,
              {"line 2: the record at kx = ",
               " names the same mode as the record on line 1: the grid's 8 modes (nx = 8, ny = 1)"}),
    {"fields_with_each_point_once",
     eight_point_keys(10),
     {{"state.dat", eight_points(10, false)}},
     {},
     false,
     [](const whole_run& run) { EXPECT_NEAR(std::abs(value(run.swd.records[0][0], 1)), 0.1, 1e-6); }},
    {"half_spectra_with_each_mode_once",
     eight_point_keys(0),
     {{"state.dat", eight_points(0, false)}},
     {},
     false,
     [](const whole_run& run) { EXPECT_NEAR(std::abs(value(run.swd.records[0][0], 1)), 0.1, 1e-7); }},
    // The elevation alone keeps its mean under HOSM, as the fields do: 2 m below the still level
    // in 1 m of water is refused at the bed; 0.9 m below runs, and the model keeps that level.
    {"elevation_below_the_bed",
     eight_point_keys(11, hosm_in_one_metre),
     {{"state.dat", level_records("-2.0")}},
     {"Error: The surface is below the sea bed at t = 0.0",
      "x = 0.0 m: the elevation -2.0 m lies 1.0 m below the bed at depth 1.0 m."},
     true},
    {"elevation_above_the_bed",
     eight_point_keys(11, hosm_in_one_metre),
     {{"state.dat", level_records("-0.9")}},
     {},
     false,
     [](const whole_run& run) {
       for (const auto& step : run.swd.records) EXPECT_NEAR(value(step[0], 0).real(), -0.9, 1e-6);
     }},
    // A variance at k = 0 is no wave: the sea leaves it out, with a warning, and is judged without
    // it. 2.2 m^2 on the wave is just inside the depth limit of H 10 (the file's 3.0 m^2 in all
    // would be far beyond it), 2.21 just beyond.
    {"variance_at_k_zero",
     eight_point_keys(20, variance_keys),
     {{"state.dat", variance_records("0.8", "2.2")}},
     {"The state file state.dat (init_fmt = 20) gives the variance 0.8 to the mode kx = 0, ky = 0 (line 1),",
      "26.7 % of its variance: a mode of wavenumber 0 is no wave, and the sea leaves it out."},
     false,
     [](const whole_run& run) {
       EXPECT_EQ(value(run.swd.records[0][0], 0), cplx(0.0, 0.0));
       EXPECT_NEAR(std::abs(value(run.swd.records[0][0], 1)), std::sqrt(2.0 * 2.2), 1e-6);
     }},
    {"variance_beyond_the_depth_limit",
     eight_point_keys(20, variance_keys),
     {{"state.dat", variance_records("0", "2.21")}},
     {"Error: the sea of the variances of the state file state.dat"},
     true},
    // A long-crested sea travels towards +x: THP1 180 is turned around, and the listing says so.
    {"crossing_sea_towards_minus_x_on_a_line",
     "  SOLVER = 'Linear'\n  M = 1\n  ITYPE = 5\n  HS1 = 3.0\n  TP1 = 8.0\n  THP1 = 180.0\n  HS2 = 1.0\n"
     "  TP2 = 12.0\n  THP2 = 0.0\n  H = -1.0\n  NDIM = 1\n  NX = 64\n" +
         times,
     {},
     {"WARNING: Propagation angle thp1 = 180.0 points towards -x in initial_condition_crossingjonswap.",
      "Reset thp1 as zero for 1D crossing waves, which travel towards +x."},
     false,
     [](const whole_run& run) { EXPECT_LT(share_against(run, 0.0), 1e-6); }},
    // A frequency-direction spectrum of one direction holds for every direction: the sea is
    // isotropic, half of it travelling against that direction, and the listing says so. Given at
    // directions on either side, down to 0, it travels about its direction, with no word.
    {"spectrum_of_one_direction",
     direction_keys,
     {{"sea.spc", direction_spectrum({30.0}, {1.0})}},
     {one_direction_warning},
     false,
     [](const whole_run& run) { EXPECT_NEAR(share_against(run, 30.0), 0.5, 0.01); }},
    {"spectrum_spread_about_one_direction",
     direction_keys,
     {{"sea.spc", direction_spectrum({0.0, 30.0, 60.0}, {0.0, 1.0, 0.0})}},
     {},
     false,
     [](const whole_run& run) {
       EXPECT_EQ(run.program.listing.find("gives one direction"), std::string::npos);
       EXPECT_EQ(run.program.listing.find("gives no direction"), std::string::npos);
       EXPECT_LT(share_against(run, 30.0), 1e-6);
     }},
    // Two directions 20 degrees apart, of equal values, are interpolated across the 340 degrees
    // beyond them as well: the sea is isotropic, and the listing says so. A sector of 0 to 90
    // degrees whose values at its edges are half the largest fills the rest of the circle too.
    {"spectrum_of_two_close_directions",
     direction_keys,
     {{"sea.spc", direction_spectrum({20.0, 40.0}, {1.0, 1.0})}},
     {"The spectrum of initfile = sea.spc gives no direction from 40.0 degrees to 20.0 degrees,",
      "a stretch of 340.0 degrees, where its other directions lie at most 20.0 degrees apart.",
      "which puts 94.4 % of the variance of the sea there,"},
     false,
     [](const whole_run& run) { EXPECT_NEAR(share_against(run, 30.0), 0.5, 0.02); }},
    {"spectrum_of_a_sector",
     direction_keys,
     {{"sea.spc", direction_spectrum({0.0, 30.0, 60.0, 90.0}, {0.5, 0.875, 0.875, 0.5})}},
     {"gives no direction from 90.0 degrees to 0.0 degrees,", "a stretch of 270.0 degrees,"},
     false},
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
    // The depth at the wave maker is the bathymetry's there, under either method: in 0.5 m of
    // water a 5 s wave has k = 0.57, beyond the grid, though in the 20 m of H it would fit.
    {"wave_maker_depth_from_the_bathymetry",
     wave_maker_keys("  VARDEPTH = 1\n  BATHYMETRY_FILE = 'bed.dat'\n"),
     {sines({{5.0, 0.1}})[0], {"bed.dat", "0 0.5\n1600 0.5\n"}},
     {"kxmax = 0.50265 rad/m is the wavenumber of 0.175 Hz in the 0.5 m of water at the wave maker."},
     true},
    {"wave_maker_depth_from_the_bathymetry_of_method_2",
     wave_maker_keys("  VARDEPTH = 2\n  BATHYMETRY_FILE = 'bed.dat'\n"),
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

// The half spectra of INIT_FMT 0 from a step of an SWD file, as docs/output.md writes them: the
// coefficient of each mode is conj(h)/(f g), undoing the writer's factors (f = 2 for
// 0 < jx < NX/2, 1 at jx = 0 and the Nyquist jx of an even NX; g = 1/2 at the Nyquist jy of an
// even NY, stored at both ends and written once, from -ny). A "Linear" run started from its own
// step 0 so gives back every step, to the 4-byte rounding of the file: on seas of single waves
// that include the Nyquist wavenumbers of both axes, where each factor matters.
std::string half_spectra_of_step(const swd_file_contents& f, std::size_t step, int nx, int ny, double dkx,
                                 double dky) {
  std::string text = "! a step of an SWD file\n";
  char line[256];
  for (const swd_mode& m : swd_modes(f)) {
    if (2 * m.jy == ny) continue;
    const double factor = (m.jx == 0 || 2 * m.jx == nx ? 1.0 : 2.0) * (2 * m.jy == -ny ? 0.5 : 1.0);
    const std::size_t i = mode_index(f, m.jx, m.jy);
    const cplx eta = std::conj(value(f.records[step][0], i)) / factor;
    const cplx psi =
        std::conj(value(f.records[step][2], i)) / factor;  // "Linear": c is the surface potential
    std::snprintf(line, sizeof line, "%.17g %.17g %.17g %.17g %.17g %.17g\n", m.jx * dkx, m.jy * dky,
                  eta.real(), eta.imag(), psi.real(), psi.imag());
    text += line;
  }
  return text;
}

TEST(StateFiles, HalfSpectraOfAnSwdStepGiveBackTheSea) {
  struct grid_case {
    int nx, ny;
    double dkx, dky;
  };
  const std::vector<linear_wave> waves = {{1, 0, 0.5, 0.3},  {3, 1, 0.2, 1.1},  {4, 0, 0.1, 0.7},
                                          {2, 4, 0.15, 2.0}, {4, 4, 0.05, 0.4}, {0, 2, 0.1, 0.9},
                                          {1, -1, 0.2, 2.5}};
  for (const grid_case c :
       {grid_case{8, 1, 2.0 * pi / 200.0, 0.0}, grid_case{8, 8, 2.0 * pi / 200.0, 2.0 * pi / 100.0}}) {
    SCOPED_TRACE(c.ny);
    std::vector<linear_wave> on_grid;
    for (const linear_wave& w : waves)
      if (c.ny > 1 || w.jy == 0) on_grid.push_back(w);
    char grid[256];
    std::snprintf(grid, sizeof grid, "  NDIM = %d\n  NX = %d\n  NY = %d\n  KXMAX = %.17g\n  KYMAX = %.17g\n",
                  c.ny > 1 ? 2 : 1, c.nx, c.ny, 0.5 * c.nx * c.dkx, 0.5 * c.ny * c.dky);
    const std::string keys =
        "  SOLVER = 'Linear'\n  M = 1\n  H = 30.0\n  ITYPE = 2\n  INITFILE = 'state.dat'\n" +
        std::string(grid) + "  TMAX = 20.0\n  SF_NOUT = 5\n";
    const whole_run first =
        run_program(keys + "  INIT_FMT = 10\n",
                    {{"state.dat", linear_waves_file(c.nx, c.ny, c.dkx, c.dky, 30.0, on_grid)}});
    ASSERT_NO_FATAL_FAILURE(expect_complete(first));
    const whole_run again =
        run_program(keys + "  INIT_FMT = 0\n",
                    {{"state.dat", half_spectra_of_step(first.swd, 0, c.nx, c.ny, c.dkx, c.dky)}});
    ASSERT_NO_FATAL_FAILURE(expect_complete(again));
    expect_same_steps(first.swd, again.swd, 2e-7);
  }
}

}  // namespace
}  // namespace nerix::test
