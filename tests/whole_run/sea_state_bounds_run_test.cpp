// Whole runs of random seas at the edges of what their grid, their depth and their model can
// carry: a sea the grid would carry far above its significant wave height, a sea higher than the
// depth lets a random sea be, and a second-order sea whose bound waves outgrow the free ones are
// refused with the heights named; the usual seas next to them run to the end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "whole_run/whole_run.hpp"

namespace nerix::test {
namespace {

const std::string linear = "  SOLVER = 'Linear'\n  M = 1\n";
const std::string second_order = "  SOLVER = 'SecondOrder'\n  M = 2\n";
const std::string sea_1d = "  HS = 2.0\n  TP = 8.0\n  RAND_AMP = F\n  NX = 64\n  KXMAX = -8.0\n";
const std::string times = "  TMAX = 10.0\n  SF_NOUT = 3\n";

struct sea_row {
  const char* name;
  std::string keys;
  const char* refusal;  // a line of the listing of the refused run; nullptr: the run completes
  std::vector<data_file> files = {};
};

// A deep-water wave group on 64 points over 256 m: waves of 4 to 12 lengths over the domain, each
// of amplitude `a`, all in phase at x = 0 (a focused crest of 9 a), as a state file.
const std::string group_keys =
    second_order +
    "  ITYPE = 2\n  INIT_FMT = 10\n  INITFILE = 'group.dat'\n  H = -1.0\n  NX = 64\n"
    "  XDOM = 256.0\n  KXMAX = 0.0\n";
std::vector<data_file> focused_group(double a) {
  std::vector<linear_wave> waves;
  for (int j = 4; j <= 12; ++j) waves.push_back({j, 0, a, 0.0});
  return {{"group.dat", linear_waves_file(64, 1, 2.0 * pi / 256.0, 1.0, -1.0, waves)}};
}

TEST(SeaStateBounds, SeasBeyondTheirGridDepthOrModelAreRefused) {
  const sea_row rows[] = {
      {"usual sea", linear + sea_1d + "  H = 30.0\n", nullptr},
      {"peak far too narrow for the grid", linear + sea_1d + "  H = 30.0\n  GAMMAJ = 1.0e6\n",
       "on the grid, more than 1.5 times HS = 2.0."},
      {"ky spacing far too wide",
       linear + "  HS = 2.5\n  TP = 7.0\n  H = 40.0\n  NDIM = 2\n  NX = 32\n  NY = 32\n  KXMAX = -6.0\n"
                "  KYMAX = 120.0\n",
       "on the grid, more than 2.25 times HS = 2.5."},
      {"water too shallow for the sea", second_order + sea_1d + "  H = 3.0\n",
       "hs = 2.0 is above the depth limit of a random sea in depth h = 3.0, 0.594 h = 1.78191."},
      // A coastal sea, TP = 12 s in 10 m (kp h = 0.55), within the depth limit (5.94 m): its bound
      // waves are expected at 0.1688 HS/m of its free ones, 0.76 for HS = 4.5 m and 0.74 for 4.4 m.
      // The bound is judged on the spectrum: any seed, with random amplitudes or without, gets the
      // same decision (seeds 4 and 5 of the sea of 3 m drew bound waves of 0.58 of their free ones).
      {"bound waves larger than 0.75 times the free ones",
       second_order + "  HS = 4.5\n  TP = 12.0\n  H = 10.0\n  NX = 256\n  KXMAX = -8.0\n",
       "Error: the second-order part of the sea at t = 0 has an elevation of standard deviation"},
      {"the same sea as the start of HOSM",
       "  SOLVER = 'HOSM'\n  M = 3\n  INIT_SECONDORDER = T\n  HS = 4.5\n  TP = 12.0\n  H = 10.0\n"
       "  NX = 256\n  KXMAX = -8.0\n",
       "Error: the second-order part of the sea at t = 0 has an elevation of standard deviation"},
      {"bound waves just within the bound",
       second_order + "  HS = 4.4\n  TP = 12.0\n  H = 10.0\n  NX = 256\n  KXMAX = -8.0\n  RAND_SEED = 5\n",
       nullptr},
      {"usual coastal sea, a seed of large bound waves",
       second_order + "  HS = 3.0\n  TP = 12.0\n  H = 10.0\n  NX = 256\n  KXMAX = -8.0\n  RAND_SEED = 4\n",
       nullptr},
      {"steep deep-water second-order sea",
       second_order + "  HS = 12.0\n  TP = 13.0\n  RAND_AMP = F\n  NX = 256\n  KXMAX = -6.0\n", nullptr},
      // A sea of its own phases is judged on the waves it carries: locked in phase, the group's
      // bound waves are 0.91 of its free waves for a = 1.2 m, where random phases would be
      // expected to give 0.51; 0.61 for a = 0.8 m.
      {"focused group from a state file", group_keys,
       "       that the state file (or the Stokes start) gives, with the phases it fixes).",
       focused_group(1.2)},
      {"lower focused group from a state file", group_keys, nullptr, focused_group(0.8)},
      // Directions from -180 degrees: every grid direction is taken into the turn from the lowest.
      {"a frequency-direction file with directions from -180 to 90 degrees",
       linear + "  ITYPE = 3\n  INITFILE = 'sea.spc'\n  RAND_AMP = F\n  NDIM = 2\n  NX = 32\n  NY = 32\n"
                "  XDOM = 1000.0\n  YDOM = 1000.0\n  KXMAX = 0.0\n  KYMAX = 0.0\n",
       nullptr,
       {{"sea.spc",
         "n_freq\n3\nn_dir\n4\nfreqs\n0.08 0.10 0.14\ndirs\n-180 -90 0 90\nspectrum\n0.5 1.0 2.0 1.0\n"
         "1.0 2.0 4.0 2.0\n0.2 0.4 0.8 0.4\n"}}},
  };
  for (const sea_row& row : rows) {
    SCOPED_TRACE(row.name);
    const whole_run run = run_program(row.keys + times, row.files);
    if (row.refusal == nullptr) {
      expect_complete(run);
      continue;
    }
    EXPECT_EQ(run.program.status, 1) << run.program.listing;
    EXPECT_NE(run.program.listing.find(row.refusal), std::string::npos) << run.program.listing;
    EXPECT_TRUE(run.swd.records.empty());
  }
}

}  // namespace
}  // namespace nerix::test
