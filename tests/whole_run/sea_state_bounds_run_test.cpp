// Whole runs of random seas at the edges of what their grid, their depth and their model can
// carry: a sea the grid would carry far above its significant wave height or far below it, a sea
// higher than the depth (or the shallowest water of a bathymetry) lets a random sea be, and a
// second-order sea whose bound waves outgrow the free ones are refused with the heights named;
// the usual seas next to them, and seas just inside each bound, run to the end. A spectrum file's
// sea is judged on its own significant wave height, 4 sqrt(m0) of the file.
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
// Frequency spectrum files (ITYPE 3) on a long-crested grid of the given size.
std::string spectrum_keys(const std::string& model, double h, int nx, double xdom) {
  return model + "  ITYPE = 3\n  INITFILE = 'sea.spc'\n  RAND_AMP = F\n  H = " + std::to_string(h) +
         "\n  NX = " + std::to_string(nx) + "\n  XDOM = " + std::to_string(xdom) + "\n  KXMAX = 0.0\n";
}
std::vector<data_file> spectrum_file(const std::string& freqs, const std::string& values) {
  return {{"sea.spc", "n_freq\n5\nfreqs\n" + freqs + "\nspectrum\n" + values}};
}
// 4 sqrt(m0) = 20.98 m by the trapezoidal rule.
const std::vector<data_file> sea_of_21_m =
    spectrum_file("0.06 0.08 0.10 0.12 0.14", "50\n400\n600\n300\n100\n");
// All the variance in a peak 0.002 Hz wide at 0.1 Hz: 4 sqrt(m0) = 2.0 m. In deep water the peak
// spans 0.0394 to 0.0410 rad/m, and what the grid carries of it depends on where its wavenumbers,
// multiples of 2 pi/XDOM, fall (KYMAX = 0 keeps the grid from being shrunk to the file's range).
const std::vector<data_file> narrow_peak = spectrum_file("0.05 0.099 0.100 0.101 0.30", "0\n0\n250\n0\n0\n");
const std::vector<data_file> smooth_spectrum =
    spectrum_file("0.05 0.099 0.100 0.101 0.30", "0.5\n4\n6\n3\n1\n");
std::string peak_keys(int nx, double xdom) {
  return spectrum_keys(linear, -1.0, nx, xdom) + "  KYMAX = 0.0\n";
}

// A HOSM sea of HS over a bathymetry from 30 m to `shallowest` at x = 1024 over 2048 m.
std::string bank_keys(double hs) {
  return "  SOLVER = 'HOSM'\n  M = 3\n  VARDEPTH = 1\n  MB = 3\n  BATHYMETRY_FILE = 'bank.dat'\n  HS = " +
         std::to_string(hs) + "\n  TP = 9.0\n  H = 30.0\n  NX = 128\n  XDOM = 2048.0\n  KXMAX = 0.0\n";
}
std::vector<data_file> bank(double shallowest) {
  return {{"bank.dat", "0 30\n512 30\n1024 " + std::to_string(shallowest) + "\n1536 30\n2048 30\n"}};
}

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
       "hs = 2.0 is above the depth limit of a random sea in depth h = 3.0, 0.59397 h = 1.78191."},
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
      // Spectrum files: the depth limit on their own height, under every model.
      {"spectrum file higher than the depth lets it be", spectrum_keys(linear, 10.0, 256, 4000.0),
       "4 sqrt(m0) = 20.9762 of initfile = sea.spc is above the depth limit of a random sea in depth h = "
       "10.0, 0.59397 h = 5.9397.",
       sea_of_21_m},
      {"the same file under HOSM", spectrum_keys("  SOLVER = 'HOSM'\n  M = 3\n", 10.0, 256, 4000.0),
       "4 sqrt(m0) = 20.9762 of initfile = sea.spc is above the depth limit", sea_of_21_m},
      {"the same file just inside the depth limit (20.979 m)", spectrum_keys(linear, 35.32, 256, 4000.0),
       nullptr, sea_of_21_m},
      // Spectrum files: the grid-height bounds with their own height.
      {"spectrum file whose peak the grid misses", spectrum_keys(linear, -1.0, 64, 1000.0),
       "has a significant wave height of 0.0 on the grid, less than half of the file's 4 sqrt(m0) = 2.0.",
       narrow_peak},
      {"a grid that misses half the peak", peak_keys(256, 3989.0), "of 0.976809 on the grid, less than half",
       narrow_peak},
      {"a grid that just holds half the peak (1.03 m)", peak_keys(256, 3990.0), nullptr, narrow_peak},
      {"a grid whose cell is far wider than the peak", peak_keys(128, 2200.0),
       "of 3.09855 on the grid, more than 1.5 times the file's 4 sqrt(m0) = 2.0.", narrow_peak},
      {"a grid that carries the peak just within 1.5 times (2.94 m)", peak_keys(128, 2640.0), nullptr,
       narrow_peak},
      {"a smooth spectrum file on a grid that fits it", spectrum_keys(linear, 30.0, 256, 4000.0), nullptr,
       smooth_spectrum},
      // Directions from -180 degrees: every grid direction is taken into the turn from the lowest.
      {"a frequency-direction file with directions from -180 to 90 degrees",
       linear + "  ITYPE = 3\n  INITFILE = 'sea.spc'\n  RAND_AMP = F\n  NDIM = 2\n  NX = 32\n  NY = 32\n"
                "  XDOM = 1000.0\n  YDOM = 1000.0\n  KXMAX = 0.0\n  KYMAX = 0.0\n",
       nullptr,
       {{"sea.spc",
         "n_freq\n3\nn_dir\n4\nfreqs\n0.08 0.10 0.14\ndirs\n-180 -90 0 90\nspectrum\n0.5 1.0 2.0 1.0\n"
         "1.0 2.0 4.0 2.0\n0.2 0.4 0.8 0.4\n"}}},
      // A bathymetry: the sea starts with its height over the shallowest water too.
      {"a high sea over a shoal of 2 m", bank_keys(17.0),
       "hs = 17.0 is above the depth limit of a random sea at the shallowest depth of the bathymetry,",
       bank(2.0)},
      {"a usual sea over a bank rising to 12 m", bank_keys(4.0), nullptr, bank(12.0)},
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
