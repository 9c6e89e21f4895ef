// Whole runs over a bathymetry (VARDEPTH 1 and 2) at the edges of what the two methods can carry:
// a blend of method 2 under which long waves grow, and a bottom series of method 1 beyond the
// doubles, are refused when the run is set up, before any output, naming the cause; a dip of the
// blend that makes no growing wave, and the largest bottom series, run to the end.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "whole_run/whole_run.hpp"

namespace nerix::test {
namespace {

// The sandbank of examples/sandbank.dat: 30 m, rising as a raised cosine to 12 m over the middle
// kilometre of 2048 m.
std::string sandbank() {
  std::string text;
  char line[64];
  for (int i = 0; i <= 64; ++i) {
    const double x = 32.0 * i;
    const double h =
        x < 512.0 || x > 1536.0 ? 30.0 : 30.0 - 9.0 * (1.0 - std::cos(2.0 * pi * (x - 512.0) / 1024.0));
    std::snprintf(line, sizeof line, "%.1f %.17g\n", x, h);
    text += line;
  }
  return text;
}

// A shelf over 2048 m: `deep` at both ends, `shallow` from 1200 to 1500 m, straight slopes between,
// given at `points` equally spaced x (6 points: the corners alone).
std::string shelf(double deep, double shallow, int points = 6) {
  const double corner_x[] = {0.0, 600.0, 1200.0, 1500.0, 1800.0, 2048.0};
  const double corner_h[] = {deep, deep, shallow, shallow, deep, deep};
  auto depth_at = [&](double x) {
    for (int i = 0; i < 5; ++i)
      if (x <= corner_x[i + 1])
        return corner_h[i] +
               (corner_h[i + 1] - corner_h[i]) * (x - corner_x[i]) / (corner_x[i + 1] - corner_x[i]);
    return deep;
  };
  std::string text;
  char line[64];
  for (int i = 0; i < points; ++i) {
    const double x = points == 6 ? corner_x[i] : 2048.0 * i / (points - 1);
    std::snprintf(line, sizeof line, "%.17g %.17g\n", x, depth_at(x));
    text += line;
  }
  return text;
}

// A long-crested JONSWAP sea over the bathymetry 'bed.dat' (HOSM of order 3, 2048 m unless said).
std::string over_bed(int vardepth, double hs, double tp, double h, int nx, double tmax, int sf_nout,
                     double xdom = 2048.0) {
  return "  SOLVER = 'HOSM'\n  M = 3\n  VARDEPTH = " + std::to_string(vardepth) +
         "\n  BATHYMETRY_FILE = 'bed.dat'\n  RELT = 1.0e-6\n  ABST = 1.0e-10\n  ITYPE = 1\n  HS = " +
         std::to_string(hs) + "\n  TP = " + std::to_string(tp) + "\n  H = " + std::to_string(h) +
         "\n  NDIM = 1\n  NX = " + std::to_string(nx) + "\n  XDOM = " + std::to_string(xdom) +
         "\n  KXMAX = 0.0\n  TMAX = " + std::to_string(tmax) + "\n  SF_NOUT = " + std::to_string(sf_nout) +
         "\n  RAND_SEED = 1\n";
}

struct bed_row {
  const char* name;
  std::string keys;
  std::string bed;
  std::string refusal;  // the refusal's first line; empty: the run completes
  bool dips = false;    // method 2: the blend dips below zero (an information block) in a run that completes
  std::string advice = {};  // method 2: the refusal's advice, the line after where the growth lives
};

// Runs the row over its bed: a refusal ends the run before its integration and any output, with
// the refusal's first line on the listing; a run without one completes with finite steps.
void expect_refused_or_complete(const bed_row& r) {
  const whole_run run = run_program(r.keys, {{"bed.dat", r.bed}});
  if (!r.refusal.empty()) {
    EXPECT_EQ(run.program.status, 1) << run.program.listing;
    EXPECT_NE(run.program.listing.find(r.refusal + "\n"), std::string::npos) << run.program.listing;
    EXPECT_EQ(run.program.listing.find("Starting integration in time..."), std::string::npos);
    EXPECT_TRUE(run.swd.records.empty());
    return;
  }
  expect_complete(run);
  EXPECT_TRUE(all_finite(run.swd));
}

// The runs of method 2 that grew waves from nothing before this check (the sandbank with short peak
// periods, the shelves) are refused before any output, naming the blend's dip and the choices that
// their own checks pass on the same bed and grid: a reference depth nearer the shallowest, and the
// series of method 1 where it keeps the waves of the peak period within 5 % of their length in
// linear theory (not over the shelves, where one term gives 8 s waves over 1 m twice their
// length). Next to them, a dip of the blend too narrow for the long waves it touches grows nothing:
// the run goes on after an information block, and its sea keeps its height (the sandbank with
// Tp = 4.5 s grew its largest elevation from 0.56 to 15.5 m within 60 s). A blend that stays
// positive is no warrant: where large weights change abruptly along a steep slope, waves grow too
// (this one blew up within a minute). The advice holds: the sandbank with Tp 4 s and the shelf of
// 20 m to 1 m run with alpha_depth 0.8.
TEST(VariableDepthRun, AMethod2BlendUnderWhichWavesGrowIsRefused) {
  const std::string refused =
      " Error: vardepth = 2 cannot carry waves over the bathymetry of bathymetry_file = bed.dat.";
  const std::string both =
      "        alpha_depth = 0.8 carries this bathymetry on this grid; so does vardepth = 1 with mb = 1.";
  const std::string nearer = "        alpha_depth = 0.8 carries this bathymetry on this grid.";
  const std::string steep_slope = "0 50\n80 50\n100 32\n220 32\n240 50\n640 50\n";
  auto at = [](std::string keys, double alpha) {
    return keys + "  ALPHA_DEPTH = " + std::to_string(alpha) + "\n";
  };
  const bed_row rows[] = {
      {"sandbank, Tp 4 s", over_bed(2, 0.8, 4.0, 30.0, 256, 200.0, 41), sandbank(), refused, false, both},
      {"sandbank, Tp 4.5 s", over_bed(2, 1.0, 4.5, 30.0, 256, 200.0, 41), sandbank(), refused, false, both},
      {"shelf 20 to 1 m", over_bed(2, 0.1, 8.0, 20.0, 512, 300.0, 31), shelf(20.0, 1.0), refused, false,
       nearer},
      {"shelf 20 to 1 m, 401 points", over_bed(2, 0.1, 8.0, 20.0, 512, 300.0, 31), shelf(20.0, 1.0, 401),
       refused, false, nearer},
      {"shelf 30 to 5 m", over_bed(2, 0.5, 6.0, 30.0, 256, 300.0, 31), shelf(30.0, 5.0), refused, false,
       nearer},
      {"shelf 50 to 5 m", over_bed(2, 0.5, 10.0, 50.0, 256, 300.0, 31), shelf(50.0, 5.0), refused, false,
       nearer},
      {"shelf 20 to 1.5 m", over_bed(2, 0.1, 8.0, 20.0, 512, 300.0, 31), shelf(20.0, 1.5), refused, false,
       nearer},
      // A blend positive everywhere, but weights that change abruptly along a steep slope.
      {"slope 50 to 32 m in 20 m, Tp 4.33 s", over_bed(2, 0.3, 4.33, 50.0, 256, 60.0, 7, 640.0), steep_slope,
       refused, false, both},
      // The blend dips below zero, but no wave grows.
      {"sandbank, Tp 4.8 s", over_bed(2, 0.8, 4.8, 30.0, 256, 100.0, 11), sandbank(), "", true},
      // Over the same steep slope with a longer peak wave nothing grows.
      {"slope 50 to 32 m in 20 m, Tp 4.5 s", over_bed(2, 0.3, 4.5, 50.0, 256, 60.0, 7, 640.0), steep_slope,
       ""},
      // The advice taken.
      {"sandbank, Tp 4 s, alpha_depth 0.8", at(over_bed(2, 0.8, 4.0, 30.0, 256, 100.0, 11), 0.8), sandbank(),
       ""},
      {"shelf 20 to 1 m, alpha_depth 0.8", at(over_bed(2, 0.1, 8.0, 20.0, 512, 100.0, 11), 0.8),
       shelf(20.0, 1.0), ""},
  };
  for (const bed_row& r : rows) {
    SCOPED_TRACE(r.name);
    const whole_run run = run_program(r.keys, {{"bed.dat", r.bed}});
    if (!r.refusal.empty()) {
      EXPECT_EQ(run.program.status, 1) << run.program.listing;
      EXPECT_NE(run.program.listing.find(r.refusal + "\n"), std::string::npos) << run.program.listing;
      EXPECT_NE(run.program.listing.find(").\n" + r.advice + "\n"), std::string::npos) << run.program.listing;
      EXPECT_EQ(run.program.listing.find("Starting integration in time..."), std::string::npos);
      EXPECT_TRUE(run.swd.records.empty());
      continue;
    }
    expect_complete(run);
    EXPECT_EQ(
        run.program.listing.find(" Info: vardepth = 2 blends the flat-bottom responses") != std::string::npos,
        r.dips)
        << run.program.listing;
    EXPECT_EQ(run.program.listing.find("Warning: vardepth"), std::string::npos) << run.program.listing;
    ASSERT_TRUE(all_finite(run.swd));
    const double first = largest(run.swd.records.front()[0]);
    for (std::size_t s = 1; s < run.swd.records.size(); ++s)
      EXPECT_LT(largest(run.swd.records[s][0]), 1.5 * first) << "step " << s;
  }
}

// The bottom series of method 1 forms n!, |beta|^n and |k|^n for n up to MB: MB is refused where
// the first of them leaves the doubles (without the bound MB 1000 ended as "The solution is no
// longer finite at t = 0.0"), and the largest MB runs.
TEST(VariableDepthRun, AMethod1SeriesBeyondTheDoublesIsRefused) {
  const std::string five_points = "0 30\n128 30\n256 15\n384 30\n512 30\n";
  // 10 to 200 m: |beta| up to 95 m, whose power 156 overflows; long waves keep the series small.
  const std::string deep_shelf = "0 200\n16384 200\n32768 10\n49152 200\n65536 200\n";
  auto keys = [](int mb, const std::string& sea) {
    return "  SOLVER = 'HOSM'\n  M = 1\n  VARDEPTH = 1\n  MB = " + std::to_string(mb) +
           "\n  BATHYMETRY_FILE = 'bed.dat'\n  ITYPE = 1\n  NDIM = 1\n  KXMAX = 0.0\n  SF_NOUT = 2\n" + sea;
  };
  const std::string short_sea =
      "  HS = 1.0\n  TP = 6.0\n  H = 30.0\n  NX = 64\n  XDOM = 512.0\n  TMAX = 1.0\n";
  const std::string long_sea =
      "  HS = 1.0\n  TP = 60.0\n  H = 200.0\n  NX = 128\n  XDOM = 65536.0\n  TMAX = 10.0\n";
  const bed_row rows[] = {
      {"MB 1000", keys(1000, short_sea), five_points,
       " Error: mb = 1000 is too large: mb must not exceed 170."},
      {"MB 171", keys(171, short_sea), five_points, " Error: mb = 171 is too large: mb must not exceed 170."},
      {"MB 170", keys(170, short_sea), five_points, ""},
      {"MB 156 over 10 to 200 m", keys(156, long_sea), deep_shelf,
       " Error: mb = 156 is too large: mb must not exceed 155 for the bathymetry of bathymetry_file = "
       "bed.dat."},
      {"MB 155 over 10 to 200 m", keys(155, long_sea), deep_shelf, ""},
  };
  for (const bed_row& r : rows) {
    SCOPED_TRACE(r.name);
    expect_refused_or_complete(r);
  }
}

// The inputs of method 2 that ran before with a reference depth outside the bathymetry's depths,
// or ended in the model's set-up for a cause not named (crossing seas: "Invalid peak frequency
// omegap ..."), or reached the fit with a depth no 4-byte real holds: each is refused before any
// output, naming the key or the file and line; beside them the rows just inside run.
TEST(VariableDepthRun, InputsOfMethod2OutsideTheirBoundsAreRefusedBeforeAnyOutput) {
  const std::string flat = "0 30\n2048 30\n";
  auto sea = [](const std::string& keys) {
    return "  SOLVER = 'HOSM'\n  M = 3\n  VARDEPTH = 2\n  BATHYMETRY_FILE = 'bed.dat'\n  H = 30.0\n"
           "  NDIM = 1\n  NX = 64\n  XDOM = 2048.0\n  KXMAX = 0.0\n  TMAX = 20.0\n  SF_NOUT = 3\n"
           "  RAND_SEED = 1\n" +
           keys;
  };
  const std::string jonswap = "  ITYPE = 1\n  HS = 2.0\n  TP = 9.0\n";
  const std::string crossing = "  ITYPE = 5\n  HS1 = 1.0\n  TP1 = 8.0\n  HS2 = 1.0\n  TP2 = 11.0\n";
  const bed_row rows[] = {
      {"alpha_depth 1.5", sea(jonswap + "  ALPHA_DEPTH = 1.5\n"), sandbank(),
       "        alpha_depth = 1.5: the reference depth of vardepth = 2 lies between the deepest "
       "(alpha_depth = 0) and the shallowest (1) depth of the bathymetry; alpha_depth must lie in 0 to 1."},
      {"alpha_depth 1 over a flat bed", sea(jonswap + "  ALPHA_DEPTH = 1.0\n"), flat, ""},
      {"crossing seas without tp", sea(crossing), sandbank(),
       "        tp1 = 8.0 s and tp2 = 11.0 s: give tp, the period of the system the bathymetry must carry "
       "best."},
      {"crossing seas with tp", sea(crossing + "  TP = 11.0\n"), sandbank(), ""},
      {"a depth of 1E-39", sea(jonswap), "0 30\n1024 1e-39\n2048 30\n",
       " Error reading file bed.dat, line 2: the depth 1E-39 is below 1.2E-38, the smallest normal 4-byte "
       "real, as the depth H may not be."},
  };
  for (const bed_row& r : rows) {
    SCOPED_TRACE(r.name);
    expect_refused_or_complete(r);
  }
}

}  // namespace
}  // namespace nerix::test

namespace nerix::test {
namespace {

// The variance of the elevation of an SWD step, to a constant factor (Parseval over its modes).
double variance(const swd_array& eta) {
  double sum = 0.0;
  for (const auto& a : eta) sum += std::norm(std::complex<double>(a.real(), a.imag()));
  return sum;
}

// The same keys with method 2 (ALPHA_DEPTH 0.5) in place of method 1.
std::string blended(std::string keys) {
  const std::size_t at = keys.find("VARDEPTH = 1");
  keys.replace(at, 12, "VARDEPTH = 2");
  return keys;
}

// A linear sea of 5 cm (HOSM of order 1) over a bed by method 1 with mb terms of its series.
std::string series_sea(int mb, const std::string& grid) {
  return "  SOLVER = 'HOSM'\n  M = 1\n  VARDEPTH = 1\n  MB = " + std::to_string(mb) +
         "\n  BATHYMETRY_FILE = 'bed.dat'\n  RELT = 1.0e-6\n  ABST = 1.0e-10\n  ITYPE = 1\n  HS = 0.05\n"
         "  TP = 8.0\n  NDIM = 1\n  KXMAX = 0.0\n  RAND_SEED = 1\n" +
         grid;
}

// The bottom series of method 1, truncated, is the operator of no bed: it turns negative (over a
// step of 20 m to 1 m the variance of a sea of 5 cm grew 21 times within 20 s with MB 2), and from
// three terms on its eigenvalues come in complex pairs, and waves grow from nothing (on a shelf of
// 50 m to 5 m, the variance grew 52 times in 1200 s with MB 12, 5 times with 8 and 1.3 times with
// 4). The set-up searches the linear model and refuses, before any output, a wave that gains more
// than half its energy within tmax, naming the choices that their own checks pass on the same bed
// and grid: over the shelf method 2 with a reference depth at 0.8 (at 0.5 a wave grows; one term of
// the series carries the shelf, but makes the 8 s waves 85.4 m long over 5 m, where linear theory
// gives 53.1 m: it runs with a warning, and is not advised); over the step method 2. The slow
// growth of MB 4 runs over a run short enough (its wave e-folds in 2114 s: energy x1.46 over
// 400 s, x1.53 over 450 s), with the warning on its wavelengths (62.6 m for 53.1 m).
TEST(VariableDepthRun, AMethod1SeriesUnderWhichWavesGrowIsRefusedWithAdviceThatHolds) {
  const std::string shelf_bed = "0 50\n1200 50\n2190 5\n3100 5\n";
  const std::string step_bed = "0 20\n750 20\n751 1\n2250 1\n2251 20\n3000 20\n";
  auto shelf = [](double tmax, int sf_nout) {
    return "  H = 50.0\n  NX = 256\n  XDOM = 3000.0\n  TMAX = " + std::to_string(tmax) +
           "\n  SF_NOUT = " + std::to_string(sf_nout) + "\n";
  };
  const std::string step = "  H = 20.0\n  NX = 512\n  XDOM = 3000.0\n  TMAX = 600.0\n  SF_NOUT = 31\n";
  const std::string refused =
      " Error: vardepth = 1 cannot carry waves over the bathymetry of bathymetry_file = bed.dat";
  const std::string shelf_advice =
      "        vardepth = 2 (alpha_depth = 0.8) carries this bathymetry on this grid.";
  const std::string step_advice =
      "        vardepth = 2 (alpha_depth = 0.5) carries this bathymetry on this grid.";
  const std::string wavelengths = " Warning: vardepth = 1 with mb = ";
  struct series_row {
    const char* name;
    std::string keys;
    const std::string& bed;
    std::string refusal;  // words of the refusal; empty: the run completes
    std::string advice;   // a line of the refusal, or the run's warning
  };
  const series_row rows[] = {
      {"shelf, MB 12", series_sea(12, shelf(1200.0, 25)), shelf_bed, refused + " with mb = 12.",
       shelf_advice},
      {"shelf, MB 8", series_sea(8, shelf(1200.0, 25)), shelf_bed, refused + " with mb = 8.", shelf_advice},
      {"shelf, MB 4", series_sea(4, shelf(1200.0, 25)), shelf_bed, refused + " with mb = 4.", shelf_advice},
      // Its wave e-folds in 13.5 s: over 10000 s its energy would grow e^1480 times.
      {"shelf, MB 2, 10000 s", series_sea(2, shelf(5000.0, 2)), shelf_bed,
       "        it e-folds every 13.5 s, and its energy grows more than 1E+300 times", shelf_advice},
      {"shelf, MB 4, 450 s", series_sea(4, shelf(400.0, 9)), shelf_bed, refused + " with mb = 4.",
       shelf_advice},
      {"shelf, MB 4, 400 s", series_sea(4, shelf(350.0, 8)), shelf_bed, "",
       wavelengths + "4 does not keep the length of the waves of the peak period"},
      {"shelf, MB 1", series_sea(1, shelf(1200.0, 25)), shelf_bed, "",
       "          85.35 m long over the depth of 5.0 m, where linear theory gives 53.08 m (+60.8 %),"},
      {"shelf, vardepth 2, alpha_depth 0.8",
       blended(series_sea(1, shelf(1200.0, 25))) + "  ALPHA_DEPTH = 0.8\n", shelf_bed, "", ""},
      {"step, MB 2", series_sea(2, step), step_bed, refused + " with mb = 2.", step_advice},
      // An alpha_depth that method 2 cannot take (the input check would refuse it): its default advised.
      {"step, MB 2, alpha_depth -3", series_sea(2, step) + "  ALPHA_DEPTH = -3.0\n", step_bed,
       refused + " with mb = 2.", step_advice},
      {"step, MB 1", series_sea(1, step), step_bed, "",
       wavelengths + "1 does not keep the length of the waves of the peak period"},
      {"step, vardepth 2", blended(series_sea(1, step)), step_bed, "", ""},
  };
  for (const series_row& r : rows) {
    SCOPED_TRACE(r.name);
    const whole_run run = run_program(r.keys, {{"bed.dat", r.bed}});
    const std::string& listing = run.program.listing;
    if (!r.refusal.empty()) {
      EXPECT_EQ(run.program.status, 1) << listing;
      EXPECT_NE(listing.find(r.refusal + "\n"), std::string::npos) << listing;
      EXPECT_NE(listing.find(r.advice + "\n"), std::string::npos) << listing;
      EXPECT_EQ(listing.find("mb = 1 carries"), std::string::npos) << listing;
      EXPECT_EQ(listing.find("Starting integration in time..."), std::string::npos);
      EXPECT_TRUE(run.swd.records.empty());
      continue;
    }
    expect_complete(run);
    if (r.advice.empty()) {
      EXPECT_EQ(listing.find("Warning: vardepth"), std::string::npos) << listing;
    } else {
      EXPECT_NE(listing.find(r.advice), std::string::npos) << listing;
    }
    ASSERT_TRUE(all_finite(run.swd));
    const double start = variance(run.swd.records.front()[0]);
    for (std::size_t s = 1; s < run.swd.records.size(); ++s)
      EXPECT_LT(variance(run.swd.records[s][0]), 1.2 * start) << "step " << s;
  }
}

}  // namespace
}  // namespace nerix::test

namespace nerix::test {
namespace {

// A wave maker's damping zones absorb what reaches them. A bank centred on the periodic seam (12 m
// there, 30 m in the middle) under a blend tuned to 4.5 s has a wave that e-folds in about 15 s
// at the seam, where the zones of 400 m damp it: the run of a 2 cm wave maker was refused before
// the damping was searched with the operator, and runs for 600 s at the height of its signal
// (without the zones the same bed blew up at 160 s). Zones of 50 m do not absorb it: the damped
// system grows e-fold in 47 s (with the check taken out the 2 cm waves grew to 7.3 m within
// 600 s), and is refused. Nor do zones of 150 m (e-folding in 52 s), which the search let
// through on 1024 points when it took Lanczos' method to the damped system. Without a wave maker
// the growth is refused.
TEST(VariableDepthRun, AGrowthThatTheWaveMakersDampingAbsorbsRuns) {
  const std::string bank =
      "0 12.000\n64 12.685\n128 14.636\n192 17.556\n256 21.000\n320 24.444\n384 27.364\n448 29.315\n"
      "512 30.000\n1536 30.000\n1600 29.315\n1664 27.364\n1728 24.444\n1792 21.000\n1856 17.556\n"
      "1920 14.636\n1984 12.685\n2048 12.000\n";
  std::string signal;
  char line[64];
  for (int i = 0; i <= 6500; ++i) {
    std::snprintf(line, sizeof line, "%.1f %.10f\n", 0.1 * i, 0.02 * std::sin(2.0 * pi * 0.1 * i / 4.5));
    signal += line;
  }
  auto keys = [](const std::string& sea, int nx = 512) {
    return "  SOLVER = 'HOSM'\n  M = 1\n  VARDEPTH = 2\n  ALPHA_DEPTH = 0.5\n  BATHYMETRY_FILE = 'bed.dat'\n"
           "  RELT = 1.0e-6\n  ABST = 1.0e-10\n  TP = 4.5\n  H = 30.0\n  NDIM = 1\n  NX = " +
           std::to_string(nx) + "\n  XDOM = 2048.0\n  KXMAX = 0.0\n  TMAX = 600.0\n  SF_NOUT = 31\n" + sea;
  };
  auto maker = [](int damping_length) {
    return "  ITYPE = 6\n  INFLUXING = 1\n  INFLUX_FILE = 'influx.dat'\n  INFLUX_POS = 1024.0\n"
           "  DAMPING_LENGTH = " +
           std::to_string(damping_length) + ".0\n  NLADJUST_LENGTH = 200.0\n";
  };
  struct maker_row {
    const char* name;
    std::string keys;
    bool refused;
  };
  const maker_row rows[] = {
      {"damping zones of 400 m", keys(maker(400)), false},
      {"damping zones of 50 m", keys(maker(50)), true},
      {"damping zones of 150 m, 1024 points", keys(maker(150), 1024), true},
      {"no wave maker", keys("  ITYPE = 1\n  HS = 0.5\n  RAND_SEED = 1\n"), true},
  };
  for (const maker_row& r : rows) {
    SCOPED_TRACE(r.name);
    const whole_run run = run_program(r.keys, {{"bed.dat", bank}, {"influx.dat", signal}});
    if (r.refused) {
      EXPECT_EQ(run.program.status, 1) << run.program.listing;
      EXPECT_NE(
          run.program.listing.find(
              " Error: vardepth = 2 cannot carry waves over the bathymetry of bathymetry_file = bed.dat.\n"),
          std::string::npos)
          << run.program.listing;
      EXPECT_TRUE(run.swd.records.empty());
      continue;
    }
    expect_complete(run);
    ASSERT_TRUE(all_finite(run.swd));
    // The sea the wave maker makes: 2 cm waves, no higher than about twice that anywhere.
    for (std::size_t s = 0; s < run.swd.records.size(); ++s) EXPECT_LT(largest(run.swd.records[s][0]), 0.04);
  }
}

}  // namespace
}  // namespace nerix::test

namespace nerix::test {
namespace {

// A sine of 2 cm and the period `period` [s], sampled every 0.1 s from 0 to `duration` [s].
std::string sine_signal(double period, double duration) {
  std::string signal;
  char line[64];
  for (int i = 0; i <= static_cast<int>(std::lround(duration / 0.1)); ++i) {
    std::snprintf(line, sizeof line, "%.1f %.10f\n", 0.1 * i, 0.02 * std::sin(2.0 * pi * 0.1 * i / period));
    signal += line;
  }
  return signal;
}

// A run forced by a wave maker is not watched by the run's judgement of its energy, so the set-up
// search is what keeps its waves from growing, and it is made on every grid. Over a step of 20 m to
// 1 m, an 8 s sine of 2 cm made at x = 500 m on 1024 points with MB 2 went on "unchecked" (the
// dense search stopped at 1024 values of the state) until the surface fell below the bed at 60 s;
// it is refused at set-up, its wave e-folding in 2.972 s as on the same grid without the wave
// maker (the wave lives over the step, between the damping zones), and so are MB 4 and 8 and a
// step of 20 m to 2 m. On 512 points the same run is refused as before (4.675 s).
TEST(VariableDepthRun, AForcedRunOverAStepIsRefusedAtSetUpOnEveryGrid) {
  const std::string step_1 = "0 20\n750 20\n751 1\n2250 1\n2251 20\n3000 20\n";
  const std::string step_2 = "0 20\n750 20\n751 2\n2250 2\n2251 20\n3000 20\n";
  auto keys = [](int mb, int nx) {
    return "  SOLVER = 'HOSM'\n  M = 1\n  VARDEPTH = 1\n  MB = " + std::to_string(mb) +
           "\n  BATHYMETRY_FILE = 'bed.dat'\n  ODESOLVER = 'ode113'\n  RELT = 1.0e-6\n  ABST = 1.0e-10\n"
           "  INFLUXING = 1\n  INFLUX_FILE = 'influx.dat'\n  INFLUX_POS = 500.0\n  DAMPING_LENGTH = 200.0\n"
           "  NLADJUST_LENGTH = 100.0\n  ITYPE = 6\n  TP = 8.0\n  H = 20.0\n  NDIM = 1\n  NX = " +
           std::to_string(nx) + "\n  XDOM = 3000.0\n  KXMAX = 0.0\n  TMAX = 300.0\n  SF_NOUT = 31\n";
  };
  struct forced_row {
    const char* name;
    std::string keys;
    const std::string& bed;
    std::string efold;  // the refusal's growth line, to its start
  };
  const forced_row rows[] = {
      {"MB 2, 1024 points", keys(2, 1024), step_1, "        it e-folds every 2.972 s"},
      {"MB 2, 512 points", keys(2, 512), step_1, "        it e-folds every 4.675 s"},
      {"MB 4, 1024 points", keys(4, 1024), step_1, "        it e-folds every "},
      {"MB 8, 1024 points", keys(8, 1024), step_1, "        it e-folds every "},
      {"a step of 20 m to 2 m, MB 2, 1024 points", keys(2, 1024), step_2, "        it e-folds every "},
  };
  const std::string signal = sine_signal(8.0, 400.0);
  for (const forced_row& r : rows) {
    SCOPED_TRACE(r.name);
    const whole_run run = run_program(r.keys, {{"bed.dat", r.bed}, {"influx.dat", signal}});
    const std::string& listing = run.program.listing;
    EXPECT_EQ(run.program.status, 1) << listing;
    EXPECT_NE(listing.find(" Error: vardepth = 1 cannot carry waves over the bathymetry of bathymetry_file = "
                           "bed.dat with mb = "),
              std::string::npos)
        << listing;
    EXPECT_NE(listing.find(r.efold), std::string::npos) << listing;
    EXPECT_EQ(listing.find("was not made"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("Starting integration in time..."), std::string::npos) << listing;
    EXPECT_TRUE(run.swd.records.empty());
  }
}

// Where the search of a series of three terms or more forms the model's matrix (a state of up to
// 512 values), it finds a pair of waves that grows slowly beside its frequency: the step of 20 m to
// 1 m with MB 8 on 512 points has one e-folding in 108.8 s at 0.42 rad/s, and a run of 600 s is
// refused.
TEST(VariableDepthRun, TheLargestStateSearchedAsAMatrixFindsASlowPair) {
  const std::string keys =
      "  SOLVER = 'HOSM'\n  M = 1\n  VARDEPTH = 1\n  MB = 8\n  BATHYMETRY_FILE = 'bed.dat'\n  ITYPE = 1\n"
      "  HS = 0.05\n  TP = 8.0\n  H = 20.0\n  NDIM = 1\n  NX = 512\n  XDOM = 3000.0\n  KXMAX = 0.0\n"
      "  TMAX = 600.0\n  SF_NOUT = 31\n  RAND_SEED = 1\n";
  const whole_run run = run_program(keys, {{"bed.dat", "0 20\n750 20\n751 1\n2250 1\n2251 20\n3000 20\n"}});
  EXPECT_EQ(run.program.status, 1) << run.program.listing;
  EXPECT_NE(run.program.listing.find("        it e-folds every 108.8 s"), std::string::npos)
      << run.program.listing;
  EXPECT_TRUE(run.swd.records.empty());
}

// A bank at the periodic seam (12 m there, 30 m in the middle of 2048 m) with damping zones of
// 250 m, under a blend tuned to the 4.5 s signal of a wave maker in the middle: the zones absorb
// the wave that grows over the bank without them. The damped system was searched as a matrix on
// up to 2048 points and, beyond, a wave that grew without the damping was refused all the same:
// the run passed on 2048 points and was refused on 2049 and 4096, though with the refusal taken
// out it is the run of 2048 points to three figures. It is searched on every grid now: all three
// run; zones of 200 m, which do not absorb the wave (e-folding in 56.7 s on 512 and 4096 points),
// are refused.
TEST(VariableDepthRun, TheDampingZonesAreSearchedOnEveryGrid) {
  const std::string bank =
      "0 12.000\n64 12.685\n128 14.636\n192 17.556\n256 21.000\n320 24.444\n384 27.364\n448 29.315\n"
      "512 30.000\n1536 30.000\n1600 29.315\n1664 27.364\n1728 24.444\n1792 21.000\n1856 17.556\n"
      "1920 14.636\n1984 12.685\n2048 12.000\n";
  auto keys = [](int nx, int damping_length) {
    return "  SOLVER = 'HOSM'\n  M = 1\n  VARDEPTH = 2\n  BATHYMETRY_FILE = 'bed.dat'\n  TP = 4.5\n  H = "
           "30.0\n"
           "  NDIM = 1\n  NX = " +
           std::to_string(nx) +
           "\n  XDOM = 2048.0\n  KXMAX = 0.0\n  TMAX = 4.0\n  SF_NOUT = 3\n  ITYPE = 6\n  INFLUXING = 1\n"
           "  INFLUX_FILE = 'influx.dat'\n  INFLUX_POS = 1024.0\n  DAMPING_LENGTH = " +
           std::to_string(damping_length) + ".0\n  NLADJUST_LENGTH = 200.0\n";
  };
  struct zone_row {
    int nx, damping_length;
    bool refused;
  };
  const std::string signal = sine_signal(4.5, 120.0);
  for (const zone_row r : {zone_row{2048, 250, false}, zone_row{2049, 250, false}, zone_row{4096, 250, false},
                           zone_row{4096, 200, true}}) {
    SCOPED_TRACE(std::to_string(r.nx) + " points, zones of " + std::to_string(r.damping_length) + " m");
    const whole_run run =
        run_program(keys(r.nx, r.damping_length), {{"bed.dat", bank}, {"influx.dat", signal}});
    if (r.refused) {
      EXPECT_EQ(run.program.status, 1) << run.program.listing;
      EXPECT_NE(run.program.listing.find(" Error: vardepth = 2 cannot carry waves"), std::string::npos)
          << run.program.listing;
      continue;
    }
    expect_complete(run);
    EXPECT_EQ(run.program.listing.find("Error"), std::string::npos) << run.program.listing;
  }
}

// The waves of the peak period keep their length over the depths of the bed, in linear theory,
// within 5 %, or the run is warned and told what keeps them: one term of the series over a shelf
// of 30 m to 14.5 m makes the 8 s waves 4.9 % too long there and runs without a word; to 14 m,
// 5.4 %, and the warning names the two terms and method 2, both of which keep them. The checks of
// the set-up are made once for the runs of a seed loop, which differ only in their seed: the
// warning is said once for two seeds.
TEST(VariableDepthRun, AModelThatDoesNotKeepTheWavelengthIsWarnedOnce) {
  auto keys = [](int seeds) {
    return "  SOLVER = 'HOSM'\n  M = 1\n  VARDEPTH = 1\n  MB = 1\n  BATHYMETRY_FILE = 'bed.dat'\n  ITYPE = "
           "1\n"
           "  HS = 0.05\n  TP = 8.0\n  H = 30.0\n  NDIM = 1\n  NX = 256\n  XDOM = 3000.0\n  KXMAX = 0.0\n"
           "  TMAX = 20.0\n  SF_NOUT = 3\n  RAND_SEED = 1\n  N_RAND_SEEDS = " +
           std::to_string(seeds) + "\n";
  };
  auto bed = [](double shelf_depth) {
    char text[96];
    std::snprintf(text, sizeof text, "0 30\n1200 30\n2190 %.1f\n3100 %.1f\n", shelf_depth, shelf_depth);
    return std::string(text);
  };
  const std::string warning = " Warning: vardepth = 1 with mb = 1 does not keep the length of the waves";
  {
    const whole_run run = run_program(keys(1), {{"bed.dat", bed(14.5)}});
    expect_complete(run);
    EXPECT_EQ(run.program.listing.find(warning), std::string::npos) << run.program.listing;
  }
  const testing::scratch_dir dir;
  testing::write_file(dir.file("run.inp"), "&HOSM\n" + keys(2) + "  OUTFILE = 'run'\n/\n");
  testing::write_file(dir.file("bed.dat"), bed(14.0));
  const testing::program_run run = testing::run_nerix(dir, "run.inp");
  EXPECT_EQ(run.status, 0) << run.listing;
  const std::size_t at = run.listing.find(warning);
  ASSERT_NE(at, std::string::npos) << run.listing;
  EXPECT_EQ(run.listing.find(warning, at + 1), std::string::npos) << run.listing;
  EXPECT_NE(run.listing.find("+5.4 %"), std::string::npos) << run.listing;
  EXPECT_NE(run.listing.find("          mb = 2 carries this bathymetry on this grid; so does vardepth = 2 "
                             "(alpha_depth = 0.5).\n"),
            std::string::npos)
      << run.listing;
  EXPECT_TRUE(std::filesystem::exists(dir.file("run_0000000001.swd")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("run_0000000002.swd")));
}

}  // namespace
}  // namespace nerix::test
