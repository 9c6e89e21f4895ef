// Whole runs of the judgement of the potential that HOSM writes at z = 0. The model carries it
// there from the surface in a series in |k| eta, which runs away for short waves riding high above
// or deep below z = 0: at set-up a run whose grid's largest wavenumber times the height of its sea
// is beyond what long runs held is refused before any file is written, naming the cause and a grid
// that holds, and one where some long runs crossed is told so and starts; and every potential a run
// writes is judged again, on the departure of its velocity from the surface velocity (at most 2)
// and on the vertical velocity of its shortest waves against the rate at which the elevation moves
// (at most 6).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "whole_run/whole_run.hpp"

namespace nerix::test {
namespace {

const std::string refused_at_setup =
    " Error: The potential this run would write at z = 0 (swd_amp = 1) would not be that of\n";
const std::string told_at_setup = " Warning: The potential this run writes at z = 0 (swd_amp = 1) may not be that of\n";
const std::string not_the_sea = " Error: The potential written at z = 0 is not the sea's at t = ";

// A long-crested research sea: HS 4.473 m, TP 10 s in deep water, M 4, on 2048 points
// up to 32 kp (kxmax Hs = 5.76), which wrote its shortest waves 3 to 11 times too fast over a long
// run and departed beyond the bound at 900 s; on 1792 points up to 28 kp (5.04) one long run in 13
// crossed a bound.
std::string fine_sea(int m, int swd_amp, int nx = 2048, const std::string& kxmax = "-32.0") {
  return "  SOLVER = 'HOSM'\n  M = " + std::to_string(m) +
         "\n  ODESOLVER = 'ode113'\n  RELT = 1e-6\n  ABST = 1e-10\n  ITYPE = 1\n  HS = 4.473\n  TP = 10.0\n"
         "  GAMMAJ = 3.3\n  H = -1.0\n  NDIM = 1\n  NX = " +
         std::to_string(nx) + "\n  KXMAX = " + kxmax + "\n  TMAX = 2.0\n  SF_NOUT = 2\n  RAND_SEED = 11\n" +
         "  SWD_AMP = " + std::to_string(swd_amp) + "\n";
}

// An 8 s sine of amplitude 1.8 m fed to a wave maker in 20 m of water.
std::string sine_signal() {
  std::string text;
  char line[64];
  for (int i = 0; i <= 1400; ++i) {
    const double t = 0.25 * i;
    std::snprintf(line, sizeof line, "%.2f %.9f\n", t, 1.8 * std::sin(2.0 * pi * t / 8.0));
    text += line;
  }
  return text;
}

std::string wave_maker(int nx) {
  return "  SOLVER = 'HOSM'\n  M = 3\n  INFLUXING = 1\n  INFLUX_FILE = 'sine.dat'\n  ODESOLVER = 'ode113'\n"
         "  ITYPE = 6\n  H = 20.0\n  NDIM = 1\n  NX = " +
         std::to_string(nx) + "\n  XDOM = 3200.0\n  KXMAX = 0.0\n  TMAX = 10.0\n  SF_NOUT = 2\n";
}

// A 1 m wave on 16 points over 128 m, about a mean level 15 m below z = 0.
std::string sunken_surface() {
  std::string text;
  char line[64];
  for (int i = 0; i < 16; ++i) {
    const double x = 8.0 * i;
    std::snprintf(line, sizeof line, "%.1f 0.0 %.12f\n", x,
                  -15.0 + 0.5 * std::cos(2.0 * pi * 4.0 * x / 128.0));
    text += line;
  }
  return text;
}

enum class at_setup { starts, told, refused };

struct setup_case {
  const char* name;
  std::string keys;
  std::vector<data_file> files;
  at_setup outcome;
  std::vector<std::string> lines;  // what the warning or the refusal must say
};
void PrintTo(const setup_case& c, std::ostream* os) { *os << c.name; }
class WrittenPotentialSetup : public ::testing::TestWithParam<setup_case> {};

TEST_P(WrittenPotentialSetup, RefusesBeforeAnyFileNamingTheCause) {
  const setup_case& c = GetParam();
  const whole_run r = run_program(c.keys, c.files);
  const std::string& listing = r.program.listing;
  for (const std::string& line : c.lines) EXPECT_TRUE(contains(listing, line)) << line << "\n" << listing;
  if (c.outcome != at_setup::refused) {
    ASSERT_NO_FATAL_FAILURE(expect_complete(r));
    EXPECT_FALSE(contains(listing, "Error:")) << listing;
    EXPECT_EQ(contains(listing, told_at_setup), c.outcome == at_setup::told) << listing;
    return;
  }
  EXPECT_EQ(r.program.status, 1) << listing;
  EXPECT_TRUE(contains(listing, refused_at_setup)) << listing;
  EXPECT_FALSE(contains(listing, "Starting integration in time")) << listing;
  EXPECT_EQ(r.swd.nsteps, 0) << "no SWD file";
  // Heights beyond reason give no number that is not one.
  for (const char* word : {"Infinity", "inf ", "NaN", "nan"})
    EXPECT_FALSE(contains(listing, word)) << listing;
}
INSTANTIATE_TEST_SUITE_P(
    table, WrittenPotentialSetup,
    ::testing::Values(
        setup_case{"long_crested_sea_told",
                   fine_sea(4, 1, 1792, "-28.0"),
                   {},
                   at_setup::told,
                   {"gives kxmax*Hs = 5.04,\n", "and the waves this seed drew (5.188 m) give 5.85.\n",
                    "A grid that holds: nx = 1215 on this domain (kxmax = 0.7639 rad/m, Lx = 4996.19 m),"}},
        setup_case{
            "long_crested_sea_beyond_the_limit",
            fine_sea(4, 1),
            {},
            at_setup::refused,
            {"kxmax = 1.28778 rad/m with a significant wave height of 4.471 m", "gives kxmax*Hs = 5.76,",
             "beyond the 5.5\n",
             "A grid that holds: nx = 1350 on this domain (kxmax = 0.8488 rad/m, Lx = 4996.19 m),",
             "or swd_amp = 3, which writes no potential."}},
        // The grid named starts untold (and over 1000 s kept both measures within their bounds).
        setup_case{"grid_named_for_it", fine_sea(4, 1, 1350, "0.8488"), {}, at_setup::starts, {}},
        // Order 1 writes the surface potential itself, swd_amp 3 no potential.
        setup_case{"order_1_writes_psi", fine_sea(1, 1), {}, at_setup::starts, {}},
        setup_case{"swd_amp_3_writes_none", fine_sea(4, 3), {}, at_setup::starts, {}},
        setup_case{"wave_maker_beyond_the_limit",
                   wave_maker(2048),
                   {{"sine.dat", sine_signal()}},
                   at_setup::refused,
                   {"        the waves of the wave maker (influx_file = sine.dat).\n",
                    "kxmax = 2.01062 rad/m with a significant wave height of 5.09", "gives kxmax*Hs = 10.2,",
                    "A grid that holds: nx = 600 on this domain (kxmax = 0.589 rad/m, Lx = 3200.0 m),"}},
        setup_case{"wave_maker_on_the_grid_named", wave_maker(600), {{"sine.dat", sine_signal()}}, at_setup::starts, {}},
        // examples/jonswap_1d.inp with HS 8192: no grid that carries it writes its potential.
        setup_case{"sea_too_high_for_any_grid",
                   "  SOLVER = 'HOSM'\n  M = 3\n  ITYPE = 1\n  HS = 8192.0\n  TP = 9.0\n  GAMMAJ = 3.3\n"
                   "  H = -1.0\n  NDIM = 1\n  NX = 256\n  KXMAX = -8.0\n  TMAX = 600.0\n  SF_NOUT = 61\n"
                   "  RAND_SEED = 1\n",
                   {},
                   at_setup::refused,
                   {"kp*Hs/2 of 202.0, far steeper than any sea that stays unbroken",
                    "No grid writes its potential at z = 0; swd_amp = 3 writes none."}},
        setup_case{"short_crested_sea_of_no_height_a_double_holds",
                   "  SOLVER = 'HOSM'\n  M = 3\n  ITYPE = 1\n  HS = 1.0e30\n  TP = 8.0\n  GAMMAJ = 3.3\n"
                   "  NJ = 8\n  H = -1.0\n  NDIM = 2\n  NX = 64\n  NY = 32\n  KXMAX = -8.0\n  KYMAX = -4.0\n"
                   "  TMAX = 300.0\n  SF_NOUT = 31\n  RAND_SEED = 1\n",
                   {},
                   at_setup::refused,
                   {"kp*Hs/2 of over a million", "gives |k|max*Hs of over a million, beyond 8.0."}},
        setup_case{"surface_below_z0",
                   "  SOLVER = 'HOSM'\n  M = 3\n  ITYPE = 2\n  INIT_FMT = 11\n  INITFILE = 'state.dat'\n"
                   "  H = -1.0\n  NDIM = 1\n  NX = 16\n  XDOM = 128.0\n  KXMAX = 0.0\n  TMAX = 10.0\n"
                   "  SF_NOUT = 11\n",
                   {{"state.dat", sunken_surface()}},
                   at_setup::refused,
                   {"Its surface lies 15.0 m below z = 0 on average (its mean elevation is -15.0 m)",
                    "z = 0 is the mean water level: give the elevation about it (take its"}}),
    [](const auto& row) { return std::string(row.param.name); });

// A seed loop over a sea whose expected height passes untold on its grid, and whose second seed
// draws waves high enough to be told (HS 5.2 m, TP 10 s, 20 kp, kxmax Hs 4.18; seed 2 draws 5.86
// m, 4.72): every seed runs, and the one that drew high is told, for an ensemble that left out its
// highest seas would be biased in just the statistics it is run for.
TEST(WrittenPotentialSetup, EverySeedOfAnEnsembleRuns) {
  const testing::scratch_dir dir;
  testing::write_file(dir.file("run.inp"),
                      "&HOSM\n  SOLVER = 'HOSM'\n  M = 3\n  ITYPE = 1\n  HS = 5.2\n  TP = 10.0\n  GAMMAJ = 3.3\n"
                      "  H = -1.0\n  NDIM = 1\n  NX = 256\n  KXMAX = -20.0\n  TMAX = 1.0\n  SF_NOUT = 2\n"
                      "  RAND_SEED = 1\n  N_RAND_SEEDS = 2\n  OUTFILE = 'run'\n/\n");
  const testing::program_run r = testing::run_nerix(dir, "run.inp");
  ASSERT_EQ(r.status, 0) << r.listing;
  for (const char* name : {"run_0000000001.swd", "run_0000000002.swd"}) {
    const swd_file_contents f = read_swd(dir.file(name));
    EXPECT_EQ(f.records.size(), static_cast<std::size_t>(f.nsteps)) << name;
  }
  const std::size_t second = r.listing.find("Running rand_seed = 2");
  ASSERT_NE(second, std::string::npos) << r.listing;
  EXPECT_FALSE(contains(r.listing.substr(0, second), told_at_setup)) << r.listing;
  EXPECT_TRUE(contains(r.listing.substr(second), told_at_setup)) << r.listing;
  EXPECT_TRUE(contains(r.listing, "gives kxmax*Hs = 4.18,\n")) << r.listing;
  EXPECT_TRUE(contains(r.listing, "and the waves this seed drew (5.861 m) give 4.72.\n")) << r.listing;
}

// A long standing wave (mode 1 of 256 m, deep water) released at the phase where its elevation is
// flat, with a short wave (mode 28, near the top of the 64-point grid) riding on it: the sea passes
// the set-up on the elevation it starts with, and a quarter period (3.2 s) later the short wave
// rides on crests and troughs of the height `standing`. Outputs every tmax/(sf_nout - 1) s from 0
// to one interval past tmax. With `ny` above 1 the same waves along x on a two-dimensional grid
// that reaches only 2 dky along y.
whole_run riding_wave(double standing, double riding, double tmax, int sf_nout, int ny = 1) {
  const double dkx = 2.0 * pi / 256.0;
  const std::vector<linear_wave> waves = {
      {1, 0, 0.5 * standing, -0.5 * pi}, {-1, 0, 0.5 * standing, -0.5 * pi}, {28, 0, riding, 0.0}};
  char times[80];
  std::snprintf(times, sizeof times, "  TMAX = %.2f\n  SF_NOUT = %d\n", tmax, sf_nout);
  const std::string y = ny > 1 ? "  NDIM = 2\n  NY = " + std::to_string(ny) + "\n  YDOM = 256.0\n  KYMAX = 0.0\n"
                               : "  NDIM = 1\n";
  return run_program(
      "  SOLVER = 'HOSM'\n  M = 3\n  ODESOLVER = 'ode113'\n  RELT = 1e-8\n  ABST = 1e-12\n  ITYPE = 2\n"
      "  INIT_FMT = 10\n  INITFILE = 'state.dat'\n  H = -1.0\n  NX = 64\n  XDOM = 256.0\n"
      "  KXMAX = 0.0\n" +
          y + std::string(times),
      {{"state.dat", linear_waves_file(64, ny, dkx, dkx, -1.0, waves)}});
}

struct riding_case {
  const char* name;
  double standing, riding, tmax;
  int sf_nout;
  const char* ending;  // what ends the run at a later output; nullptr: every output is written
  int ny = 1;
};
void PrintTo(const riding_case& c, std::ostream* os) { *os << c.name; }
class WrittenPotentialOutputs : public ::testing::TestWithParam<riding_case> {};

// The departure of the whole velocity (the riding wave carries a share of it) and the vertical
// velocity of the shortest waves against the elevation's rate (a riding wave of little velocity)
// are judged at every output, each up to its own bound: the rows just inside have maxima of 1.77
// (bound 2) and 4.82 (bound 6) at the last output, above the square roots of the bounds.
TEST_P(WrittenPotentialOutputs, JudgedAtEveryOutputUpToTheBound) {
  const riding_case& c = GetParam();
  const whole_run r = riding_wave(c.standing, c.riding, c.tmax, c.sf_nout, c.ny);
  const std::string& listing = r.program.listing;
  if (c.ending == nullptr) {
    ASSERT_NO_FATAL_FAILURE(expect_complete(r));
    EXPECT_FALSE(contains(listing, "Error:")) << listing;
    return;
  }
  EXPECT_EQ(r.program.status, 1) << listing;
  EXPECT_TRUE(contains(listing, c.ending)) << listing;
  EXPECT_TRUE(contains(listing, "or swd_amp = 3, which writes no potential.")) << listing;
}
INSTANTIATE_TEST_SUITE_P(
    table, WrittenPotentialOutputs,
    ::testing::Values(
        riding_case{"departure_just_inside", 2.4, 0.3, 1.6, 2, nullptr},
        riding_case{
            "departure_at_a_later_output", 2.8, 0.3, 1.6, 2,
            " Error: The potential written at z = 0 is not the sea's at t = 3.2: its velocity departs\n"
            "        from the sea's surface velocity by 2.31 times that velocity (at most 2 passes).\n"},
        riding_case{"short_waves_just_inside", 7.5, 0.03, 0.8, 2, nullptr},
        riding_case{
            "short_waves_at_a_later_output", 7.5, 0.03, 1.6, 3,
            " Error: The potential written at z = 0 is not the sea's at t = 2.4: over the top quarter of\n"
            "        its wavenumbers (|k| from 0.589 rad/m) its vertical velocity is 20.9 times the rate\n"},
        // The short waves of a two-dimensional grid are those of its longer extent, not every wave
        // beyond 3/4 of its shorter one (here the harmonics of the standing wave too).
        riding_case{"short_waves_of_a_narrow_grid", 7.5, 0.03, 1.6, 3,
                    " Error: The potential written at z = 0 is not the sea's at t = 2.4: over the top quarter of\n"
                    "        its wavenumbers (|k| from 0.589 rad/m)",
                    4}),
    [](const auto& row) { return std::string(row.param.name); });

// A wave maker fed an irregular signal (JONSWAP, TP 8 s, kmax times its Hs 3.38, inside the 3.5 that
// starts) in 20 m of water. At its point the surface takes a kink twice per wave, and the potential
// written there departed from the surface velocity by 2.36 at 55 s, where the waves it had made were
// written within 0.36 of it: the run is judged on those waves, outside the maker's adjustment zone,
// and runs to the end.
TEST(WrittenPotentialOutputs, WaveMakerJudgedOnTheWavesItMakes) {
  std::ifstream in(std::string(NERIX_TEST_DATA) + "/influx/irregular_signal.dat");
  std::stringstream signal;
  signal << in.rdbuf();
  ASSERT_FALSE(signal.str().empty());
  const whole_run r = run_program(
      "  SOLVER = 'HOSM'\n  M = 3\n  INFLUXING = 1\n  INFLUX_FILE = 'signal.dat'\n  INFLUX_POS = 500.0\n"
      "  DAMPING_LENGTH = 200.0\n  NLADJUST_LENGTH = 100.0\n  ITYPE = 6\n  H = 20.0\n  NDIM = 1\n  NX = 540\n"
      "  XDOM = 1000.0\n  KXMAX = 0.0\n  TMAX = 60.0\n  SF_NOUT = 61\n  ODESOLVER = 'ode113'\n"
      "  RELT = 1e-6\n  ABST = 1e-10\n",
      {{"signal.dat", signal.str()}});
  ASSERT_NO_FATAL_FAILURE(expect_complete(r));
  EXPECT_FALSE(contains(r.program.listing, "Error:")) << r.program.listing;
}

// A calm signal (a 6 s sine of 5 cm) with one steep group of 2.5 m at 45 s, fed to a wave maker in
// 20 m of water: the height of the whole signal passes the set-up (kxmax Hs 2.03), and as the group
// is made the written potential departs by 3.7 to 5.6 times the surface velocity. With the
// adjustment zone half the domain on each side of the maker no point lies outside it; the run is
// then judged on the whole grid, as one without a maker, and ends at the group as it does with a
// zone of 100 m.
TEST(WrittenPotentialOutputs, WaveMakerWhoseZoneCoversTheDomainStillJudged) {
  std::string signal;
  char line[64];
  for (int i = 0; i <= 1200; ++i) {
    const double t = 0.25 * i, group = (t - 45.0) / 6.0;
    std::snprintf(line, sizeof line, "%.2f %.9f\n", t,
                  0.05 * std::sin(2.0 * pi * t / 6.0) + 2.5 * std::exp(-group * group) * std::cos(2.0 * pi * group));
    signal += line;
  }
  for (const char* zone : {"100.0", "500.0"}) {
    const whole_run r = run_program(
        "  SOLVER = 'HOSM'\n  M = 3\n  INFLUXING = 1\n  INFLUX_FILE = 'burst.dat'\n  INFLUX_POS = 500.0\n"
        "  DAMPING_LENGTH = 150.0\n  NLADJUST_LENGTH = " +
            std::string(zone) +
            "\n  ITYPE = 6\n  H = 20.0\n  NDIM = 1\n  NX = 512\n  XDOM = 1000.0\n  KXMAX = 0.0\n"
            "  TMAX = 60.0\n  SF_NOUT = 31\n  ODESOLVER = 'ode113'\n  RELT = 1e-6\n  ABST = 1e-10\n",
        {{"burst.dat", signal}});
    EXPECT_EQ(r.program.status, 1) << zone << "\n" << r.program.listing;
    EXPECT_TRUE(contains(r.program.listing, not_the_sea + "42.0: its velocity departs\n"))
        << zone << "\n" << r.program.listing;
  }
}

}  // namespace
}  // namespace nerix::test
