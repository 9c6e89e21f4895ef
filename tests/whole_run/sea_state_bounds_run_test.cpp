// Whole runs of random seas at the edges of what their grid, their depth and their model can
// carry. Every random sea (a parametric spectrum, a spectrum file, the variances of a state file)
// is judged on the variance its grid carries before any random amplitude: a domain shorter than
// the peak wavelength, a ky spacing that collapses the spreading, a sea the grid carries far above
// or below the height asked for, a sea higher than the shallowest water the model uses lets a
// random sea be, and a second-order sea whose bound waves outgrow the free ones are refused with
// the quantities named; the usual seas next to them, and seas just inside each bound, run to the
// end. A spectrum file's height is that of its spectrum as the model builds it, with the ramp below
// its lowest frequency.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <span>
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
  const char* notice = nullptr;  // a line the listing must hold as well
};

// A deep-water wave group on 64 points over 256 m: waves of 4 to 12 lengths over the domain, each
// of amplitude `a`, all in phase at x = 0 (a focused crest of 9 a), as a state file.
const std::string group_keys =
    second_order +
    "  ITYPE = 2\n  INIT_FMT = 10\n  INITFILE = 'group.dat'\n  H = -1.0\n  NX = 64\n"
    "  XDOM = 256.0\n  KXMAX = 0.0\n";
// Frequency spectrum files (ITYPE 3) on a long-crested grid of the given size.
// KYMAX = 0 keeps the grid from being shrunk to the file's range by a KYMAX of -8 kp.
std::string spectrum_keys(const std::string& model, double h, int nx, double xdom) {
  return model + "  ITYPE = 3\n  INITFILE = 'sea.spc'\n  RAND_AMP = F\n  H = " + std::to_string(h) +
         "\n  NX = " + std::to_string(nx) + "\n  XDOM = " + std::to_string(xdom) +
         "\n  KXMAX = 0.0\n  KYMAX = 0.0\n";
}
// The same on NX points up to KXMAX.
std::string spectrum_grid_keys(const std::string& model, double h, int nx, double kxmax) {
  return model + "  ITYPE = 3\n  INITFILE = 'sea.spc'\n  RAND_AMP = F\n  H = " + std::to_string(h) +
         "\n  NX = " + std::to_string(nx) + "\n  KXMAX = " + std::to_string(kxmax) + "\n  KYMAX = 0.0\n";
}
std::vector<data_file> spectrum_file(const std::string& freqs, const std::string& values, int n = 5) {
  return {{"sea.spc", "n_freq\n" + std::to_string(n) + "\nfreqs\n" + freqs + "\nspectrum\n" + values}};
}
// 4 sqrt(m0) = 20.98 m by the trapezoidal rule over the file's frequencies; the model's spectrum,
// with its ramp from k = 0 to 0.06 Hz (4.9 % of the variance in 10 m of water), 21.54 m.
const std::vector<data_file> sea_of_21_m =
    spectrum_file("0.06 0.08 0.10 0.12 0.14", "50\n400\n600\n300\n100\n");
// All the variance in a peak 0.002 Hz wide at 0.1 Hz: 4 sqrt(m0) = 2.0 m. In deep water the peak
// spans 0.0394 to 0.0410 rad/m, and what the grid carries of it depends on where its wavenumbers,
// multiples of 2 pi/XDOM, fall (KYMAX = 0, as everywhere here, keeps the grid from being shrunk to the file's
// range).
const std::vector<data_file> narrow_peak = spectrum_file("0.05 0.099 0.100 0.101 0.30", "0\n0\n250\n0\n0\n");
const std::vector<data_file> smooth_spectrum =
    spectrum_file("0.05 0.099 0.100 0.101 0.30", "0.5\n4\n6\n3\n1\n");
// Spectra that start high at their lowest frequency, 0.08 Hz: the ramp of the model's spectrum
// below it holds 55 % of the variance in 1.75 m of water (1.52 m, where the file's own 4 sqrt(m0)
// is 1.02 m), and 65 % in deep water for the values 10 5 1 (2.22 m against 1.30 m).
const std::vector<data_file> ramp_2_5_1 = spectrum_file("0.08 0.09 0.10", "2\n5\n1\n", 3);
const std::vector<data_file> ramp_10_5_1 = spectrum_file("0.08 0.09 0.10", "10\n5\n1\n", 3);
std::string peak_keys(int nx, double xdom) { return spectrum_keys(linear, -1.0, nx, xdom); }

// A frequency-direction file of directions from -20 to 20 degrees, on 64 by NY points up to
// 0.055 rad/m.
const std::vector<data_file> narrow_directions = {
    {"sea.spc",
     "n_freq\n3\nn_dir\n5\nfreqs\n0.08 0.10 0.14\ndirs\n-20 -10 0 10 20\nspectrum\n0.0 0.5 2.0 0.5 0.0\n"
     "0.0 1.0 4.0 1.0 0.0\n0.0 0.2 0.8 0.2 0.0\n"}};
std::string narrow_file_keys(int ny) {
  return linear + "  ITYPE = 3\n  INITFILE = 'sea.spc'\n  RAND_AMP = F\n  NDIM = 2\n  NX = 64\n  NY = " +
         std::to_string(ny) + "\n  KXMAX = 0.055\n  KYMAX = 0.055\n";
}

// A HOSM sea of HS over a bathymetry of 30 m over 2048 m: its grid of 128 points has x = 0 to 2032
// m (dx = 16 m), its dealiased grid of 256 points x = 0 to 2040 m. The grid carries 0.974 HS.
std::string bank_keys(double hs) {
  return "  SOLVER = 'HOSM'\n  M = 3\n  VARDEPTH = 1\n  MB = 3\n  BATHYMETRY_FILE = 'bank.dat'\n  HS = " +
         std::to_string(hs) + "\n  TP = 9.0\n  H = 30.0\n  NX = 128\n  XDOM = 2048.0\n  KXMAX = 0.0\n";
}
std::vector<data_file> bathymetry(const std::string& table) { return {{"bank.dat", table}}; }
// A bank rising to `shallowest` at x = 1024 m.
std::vector<data_file> bank(double shallowest) {
  return bathymetry("0 30\n512 30\n1024 " + std::to_string(shallowest) + "\n1536 30\n2048 30\n");
}
// A slope from 30 m at x = 0 to 5 m at x = 2048 m: the shallowest depth the model uses is the
// slope at its last grid point, 5.09766 m at x = 2040 m (limit 3.02785 m); 5.19531 m at 2032 m (a
// limit of 3.08587 m) were the last point left out, 5 m at 2048 m (2.96985 m) were the table's end
// taken for it.
const std::vector<data_file> slope = bathymetry("0 30\n2048 5\n");

// The variance per mode of a state file (INIT_FMT 20) for NX 16 with KXMAX 0.2 (dkx = 0.025):
// 0.421875 m^2 at kx = 0.05, 0.075 and 0.1, and 0 at the other 13 modes: Hs = 4 sqrt(1.265625) =
// 4.5 m, whose depth limit lies at 7.5762 m.
std::vector<data_file> variances_of_4_5_m() {
  std::string text = "! kx ky variance\n";
  for (int i = 0; i < 16; ++i) {
    const int m = i <= 8 ? i : i - 16;
    text += std::to_string(m * 0.025) + " 0.0 " + (m >= 2 && m <= 4 ? "0.421875" : "0.0") + "\n";
  }
  return {{"variances.dat", text}};
}
std::string variance_keys(const std::string& model, double h) {
  return model + "  ITYPE = 2\n  INIT_FMT = 20\n  INITFILE = 'variances.dat'\n  RAND_AMP = F\n  H = " +
         std::to_string(h) + "\n  NX = 16\n  KXMAX = 0.2\n";
}

// A JONSWAP sea of 3 m and 10 s in deep water (peak wavelength 156.131 m) on 32 points over XDOM.
std::string short_domain_keys(double xdom) {
  return linear + "  HS = 3.0\n  TP = 10.0\n  RAND_AMP = F\n  NX = 32\n  KXMAX = 0.0\n  XDOM = " +
         std::to_string(xdom) + "\n";
}
// The same sea short-crested by cos^4 (24.92 degrees; kp sigma = 0.0175 rad/m), on 64 points up to
// 6 kp along x and NY up to 8 kp along y.
std::string spread_keys(int ny) {
  return linear + "  HS = 3.0\n  TP = 10.0\n  NJ = 4\n  RAND_AMP = F\n  NDIM = 2\n  NX = 64\n  NY = " +
         std::to_string(ny) + "\n  KXMAX = -6.0\n  KYMAX = -8.0\n";
}
// The same sea as one system of the crossing seas towards 10 degrees.
std::string oblique_keys(int ny) {
  return linear +
         "  ITYPE = 5\n  HS1 = 3.0\n  TP1 = 10.0\n  THP1 = 10.0\n  N1 = 4\n  HS2 = 0.0\n  TP2 = 10.0\n"
         "  THP2 = 0.0\n  N2 = 4\n  RAND_AMP = F\n  NDIM = 2\n  NX = 64\n  NY = " +
         std::to_string(ny) + "\n  KXMAX = -6.0\n  KYMAX = -8.0\n";
}

// The crossing seas of a 14 s swell (system 1) and a 7 s wind sea (system 2) of HS1 and HS2 in
// deep water, long-crested, on NX points up to KXMAX (or over XDOM).
std::string swell_and_wind_keys(double hs1, double hs2, const std::string& grid) {
  return linear + "  ITYPE = 5\n  HS1 = " + std::to_string(hs1) +
         "\n  TP1 = 14.0\n  THP1 = 0.0\n  HS2 = " + std::to_string(hs2) +
         "\n  TP2 = 7.0\n  THP2 = 0.0\n  H = -1.0\n  RAND_AMP = F\n" + grid;
}
// A Torsethaugen sea of HS 4 m and TP 7 s in deep water: a wind sea of 3.18 m at 7 s and a swell of
// 2.43 m at 12.5 s, whose part of the sea (below the wavenumber where the two spectra are equal)
// holds 29 % of the variance.
const std::string torsethaugen = linear + "  ITYPE = 4\n  HS = 4.0\n  TP = 7.0\n  H = -1.0\n  RAND_AMP = F\n";
// The same spread as cos^4 on 128 by NY points up to 4 kp along x and KYMAX along y.
std::string torsethaugen_plane(int ny, double kymax) {
  return torsethaugen + "  NJ = 4\n  NDIM = 2\n  NX = 128\n  NY = " + std::to_string(ny) +
         "\n  KXMAX = -4.0\n  KYMAX = " + std::to_string(kymax) + "\n";
}
// One JONSWAP system of 3 m and 8 s towards THP1, cos^4, the second without waves, on 64 by NY
// points up to 4 kp along x and KYMAX along y.
std::string turned_keys(double thp1, int ny, double kymax) {
  return linear + "  ITYPE = 5\n  HS1 = 3.0\n  TP1 = 8.0\n  THP1 = " + std::to_string(thp1) +
         "\n  N1 = 4\n  HS2 = 0.0\n  TP2 = 8.0\n  THP2 = 0.0\n  H = -1.0\n  NDIM = 2\n  NX = 64\n  NY = " +
         std::to_string(ny) + "\n  KXMAX = -4.0\n  KYMAX = " + std::to_string(kymax) + "\n  RAND_AMP = F\n";
}
// A swell of 2 m and 14 s towards 30 degrees (cos^10) crossing a wind sea of 3 m and 7 s towards
// +x (cos^4), on N by N points up to 0.45 rad/m.
std::string swell_across_keys(int n) {
  return linear +
         "  ITYPE = 5\n  HS1 = 2.0\n  TP1 = 14.0\n  THP1 = 30.0\n  N1 = 10\n  HS2 = 3.0\n  TP2 = 7.0\n"
         "  THP2 = 0.0\n  N2 = 4\n  H = -1.0\n  NDIM = 2\n  NX = " +
         std::to_string(n) + "\n  NY = " + std::to_string(n) +
         "\n  KXMAX = 0.45\n  KYMAX = 0.45\n  RAND_AMP = F\n";
}
// A wind sea of 3.347 m and 7 s towards +x (cos^4) crossing a swell of 2.191 m and TP2 towards
// THP2 (cos^10) in deep water, on 64 by 32 points up to 8 and 4 kp of the wind sea
// (examples/jonswap_2d.inp's grid).
std::string oblique_swell_keys(double tp2, double thp2) {
  return linear + "  ITYPE = 5\n  HS1 = 3.347\n  TP1 = 7.0\n  N1 = 4\n  THP1 = 0.0\n  HS2 = 2.191\n  TP2 = " +
         std::to_string(tp2) + "\n  N2 = 10\n  THP2 = " + std::to_string(thp2) +
         "\n  H = -1.0\n  NDIM = 2\n  NX = 64\n  NY = 32\n  KXMAX = -8.0\n  KYMAX = -4.0\n  RAND_AMP = F\n";
}
// A wind sea of 3 m and 7 s towards +x crossing a swell of 2 m and 12 s towards THP2, on 64 by 32
// points up to 0.435933 rad/m along x and y.
std::string swell_off_grid_wave_keys(double thp2) {
  return linear +
         "  ITYPE = 5\n  HS1 = 3.0\n  TP1 = 7.0\n  N1 = 4\n  THP1 = 0.0\n  HS2 = 2.0\n  TP2 = 12.0\n"
         "  N2 = 10\n  THP2 = " +
         std::to_string(thp2) +
         "\n  H = -1.0\n  NDIM = 2\n  NX = 64\n  NY = 32\n  KXMAX = 0.435933\n  KYMAX = 0.435933\n"
         "  RAND_AMP = F\n";
}
// A bimodal frequency spectrum from 0.04 to 0.30 Hz: a 14 s swell of 1.8 m beside a 7 s wind sea,
// 3.59 m in all, parted by a trough at 0.10 Hz.
const std::vector<data_file> bimodal = spectrum_file(
    "0.04 0.05 0.06 0.07 0.08 0.09 0.10 0.11 0.12 0.13 0.14 0.15 0.16 0.17 0.18 0.19 0.20 0.21 0.22 0.23 "
    "0.24 "
    "0.25 0.26 0.27 0.28 0.29 0.30",
    "0.00063\n0.375\n2.43\n10.3\n4.81\n2.29\n1.97\n2.45\n3.51\n6.22\n12.1\n10.5\n5.67\n3.49\n2.66\n2.2\n"
    "1.82\n1.51\n1.25\n1.04\n0.862\n0.719\n0.602\n0.507\n0.428\n0.363\n0.309\n",
    27);
// A swell at 0.07 Hz (318.6 m) beside a wind sea at 0.12 Hz, 3.94 m in all, the trough between
// them at 0.09 Hz: `swell` gives the values from 0.04 to 0.09 Hz. The swell of 10 8.5 6.5 holds 28 %
// of the variance, its trough 0.65 of its peak; those of 2.5 and 2.6 with a trough of 0.9 of their
// peak hold 9.9 % and 10.3 %.
std::vector<data_file> swell_beside_wind_sea(const std::string& swell) {
  return spectrum_file(
      "0.04 0.05 0.06 0.07 0.08 0.09 0.10 0.11 0.12 0.13 0.14 0.15 0.16 0.17 0.18 0.19 0.20 0.21 0.22 0.23 "
      "0.24 0.25 0.26 0.27 0.28 0.29 0.30",
      swell +
          "7\n11\n14\n10\n6\n4\n3\n2.3\n1.8\n1.4\n1.1\n0.9\n0.75\n0.6\n0.5\n0.42\n0.36\n0.31\n0.27\n0.23\n0."
          "2\n",
      27);
}
const std::vector<data_file> shallow_trough_swell = swell_beside_wind_sea("0.01\n0.8\n5\n10\n8.5\n6.5\n");
// On 8 points over 120 m, KYMAX left at -8 kp: the grid is shrunk into the file's range, to
// 168.6 m.
const std::string shallow_trough_keys = linear +
                                        "  ITYPE = 3\n  INITFILE = 'sea.spc'\n  RAND_AMP = F\n  H = -1.0\n  "
                                        "NX = 8\n  XDOM = 120.0\n  KXMAX = 0.0\n";
const std::string jonswap_of_height =
    linear + "  TP = 9.0\n  H = -1.0\n  NX = 256\n  KXMAX = -8.0\n  RAND_AMP = F\n  HS = ";

std::vector<data_file> focused_group(double a) {
  std::vector<linear_wave> waves;
  for (int j = 4; j <= 12; ++j) waves.push_back({j, 0, a, 0.0});
  return {{"group.dat", linear_waves_file(64, 1, 2.0 * pi / 256.0, 1.0, -1.0, waves)}};
}

// Each row refused with its line on the listing and no SWD step, or run to the end.
void expect_rows(std::span<const sea_row> rows) {
  for (const sea_row& row : rows) {
    SCOPED_TRACE(row.name);
    const whole_run run = run_program(row.keys + times, row.files);
    if (row.notice != nullptr) {
      EXPECT_NE(run.program.listing.find(row.notice), std::string::npos) << run.program.listing;
    }
    if (row.refusal == nullptr) {
      expect_complete(run);
      continue;
    }
    EXPECT_EQ(run.program.status, 1) << run.program.listing;
    EXPECT_NE(run.program.listing.find(row.refusal), std::string::npos) << run.program.listing;
    EXPECT_TRUE(run.swd.records.empty());
  }
}

TEST(SeaStateBounds, SeasBeyondTheirGridDepthOrModelAreRefused) {
  const sea_row rows[] = {
      {"usual sea", linear + sea_1d + "  H = 30.0\n", nullptr},
      {"peak far too narrow for the grid", linear + sea_1d + "  H = 30.0\n  GAMMAJ = 1.0e6\n",
       "on the grid, more than 1.5 times HS = 2.0."},
      // The domain against the peak wavelength: 62.5 m carried another sea (a peak period of
      // 6.3 s and 1.55 m); one peak wavelength holds the peak wave, and a grid wave up to 10 %
      // above kp carries it (a domain of 1/1.1 = 0.909 peak wavelengths, 141.94 m); several are
      // usual.
      {"a domain of 0.4 peak wavelengths", short_domain_keys(62.5),
       "Error: the domain is shorter than the peak wavelength of the JONSWAP spectrum: Lx = 62.5 m, the "
       "peak wavelength 2 pi/kp = 156.131 m."},
      {"a domain just short of 1/1.1 peak wavelengths", short_domain_keys(141.9),
       "2 pi/Lx = 0.044279 rad/m, lies more than 10.0 % above the peak wavenumber kp = 0.040243 rad/m "
       "(1.10029 times it): the grid cannot carry the peak wave and would write another sea."},
      {"a domain just over 1/1.1 peak wavelengths", short_domain_keys(142.0), nullptr},
      {"a domain of one peak wavelength", short_domain_keys(156.2), nullptr},
      {"a domain of four peak wavelengths", short_domain_keys(625.0), nullptr},
      // The ky spacing against the spreading: 3 and 4 points up to 8 kp along y leave the sea on
      // the row ky = 0 (1.97 and 1.71 HS, a spread of 1.5 and 2.6 degrees); 5 points keep 0.156 of
      // the spread, 6 points 0.209; 32 points keep it whole.
      {"ky spacing of 5.3 kp", spread_keys(3),
       "Error: the grid collapses the directional spreading of the JONSWAP spectrum: the sea it carries "
       "has a directional spread of 1.48 degrees, less than a sixth of the 24.92 degrees of its spreading "
       "(cos^4, NJ = 4)."},
      {"ky spacing of 4 kp", spread_keys(4),
       "Its ky spacing, 2 KYMAX/NY = 0.160972 rad/m, is 9.2 times kp sigma = 0.0175032 rad/m"},
      {"ky spacing of 3.2 kp", spread_keys(5), "the grid collapses the directional spreading"},
      {"ky spacing of 2.7 kp", spread_keys(6), nullptr},
      {"usual short-crested sea", spread_keys(32) + "  NJ = 20\n", nullptr},
      // The same sea of cos^4 asked for towards 10 degrees (the crossing seas, the second without
      // waves): 4 points along y carry it on the row ky = 0 as a long-crested sea towards +x of
      // 1.66 HS, whose modes lie 10 degrees from the direction asked for but have no spread left.
      {"an oblique sea collapsed by the ky spacing", oblique_keys(4),
       "it carries the system with a directional spread of 3.091 degrees, less than a sixth of the 24.92 "
       "degrees of its spreading (cos^4, N1 = 4)."},
      {"the oblique sea on 32 points along y", oblique_keys(32), nullptr},
      {"ky spacing far too wide",
       linear + "  HS = 2.5\n  TP = 7.0\n  H = 40.0\n  NDIM = 2\n  NX = 32\n  NY = 32\n  KXMAX = -6.0\n"
                "  KYMAX = 120.0\n",
       "Its ky spacing, 2 KYMAX/NY = 7.5 rad/m, is 209.0 times kp sigma"},
      // The depth limit, on the height the grid carries (2.16 m for HS = 2 m).
      {"water too shallow for the sea", second_order + sea_1d + "  H = 3.0\n",
       "Error: the JONSWAP spectrum has a significant wave height of 2.1603 on the grid (HS = 2.0), above "
       "the depth limit of a random sea in depth h = 3.0, 0.59397 h = 1.78191."},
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
      // The variances of a state file are a random sea too: 4.5 m in 5 m of water is refused under
      // every model; in 7.58 m (a limit of 4.50229 m) it runs.
      {"state-file variances higher than the depth lets them be", variance_keys(linear, 5.0),
       "Error: the sea of the variances of the state file variances.dat has a significant wave height of 4.5 "
       "on the grid, above the depth limit of a random sea in depth h = 5.0, 0.59397 h = 2.96985.",
       variances_of_4_5_m()},
      {"the same variances under HOSM", variance_keys("  SOLVER = 'HOSM'\n  M = 3\n", 5.0),
       "has a significant wave height of 4.5 on the grid, above the depth limit", variances_of_4_5_m()},
      {"the same variances just inside the depth limit", variance_keys(linear, 7.58), nullptr,
       variances_of_4_5_m()},
      // Spectrum files: the depth limit on the height the grid carries of the model's spectrum.
      {"spectrum file higher than the depth lets it be", spectrum_keys(linear, 10.0, 256, 4000.0),
       "(the spectrum's 4 sqrt(m0) = 21.5379), above the depth limit of a random sea in depth h = 10.0, "
       "0.59397 h = 5.9397.",
       sea_of_21_m},
      {"the same file under HOSM", spectrum_keys("  SOLVER = 'HOSM'\n  M = 3\n", 10.0, 256, 4000.0),
       "(the spectrum's 4 sqrt(m0) = 21.5379), above the depth limit", sea_of_21_m},
      // It carries 21.5259 m: within the limit in 36.25 m of water (21.5314 m), not in 36.24 m (21.5255 m).
      {"the same file just inside the depth limit", spectrum_keys(linear, 36.25, 256, 4000.0), nullptr,
       sea_of_21_m},
      // The ramp below the lowest frequency is part of the sea: judged with it, the file of 1.02 m
      // of its own carries 1.498 m in 1.75 m of water (limit 1.03945 m), and 1.513 m in 2.55 m
      // (limit 1.51462 m); the values 10 5 1 carry 2.22 m on a grid that fits them, which the grid
      // is no longer blamed for.
      {"a spectrum file whose ramp the depth cannot carry", spectrum_grid_keys(linear, 1.75, 512, 0.15),
       "Error: the sea of the spectrum file sea.spc has a significant wave height of 1.49827 on the grid "
       "(the spectrum's 4 sqrt(m0) = 1.51697), above the depth limit of a random sea in depth h = 1.75, "
       "0.59397 h = 1.03945.",
       ramp_2_5_1,
       "and this ramp below 0.08 Hz holds 54.8 % of the variance: the sea's significant wave height is"},
      {"the same file just inside the depth limit", spectrum_grid_keys(linear, 2.55, 512, 0.15), nullptr,
       ramp_2_5_1},
      {"a spectrum file whose ramp holds most of its variance", spectrum_grid_keys(linear, -1.0, 2048, 0.04),
       nullptr, ramp_10_5_1,
       "and this ramp below 0.08 Hz holds 65.0 % of the variance: the sea's significant wave height is"},
      // Spectrum files: the grid-height bounds with the height of their spectrum.
      {"spectrum file whose peak the grid misses", spectrum_keys(linear, -1.0, 64, 1000.0),
       "has a significant wave height of 0.0 on the grid, less than half of the spectrum's 4 sqrt(m0) = 2.0.",
       narrow_peak},
      {"a grid that misses half the peak", peak_keys(256, 3989.0), "of 0.976809 on the grid, less than half",
       narrow_peak},
      {"a grid that just holds half the peak (1.03 m)", peak_keys(256, 3990.0), nullptr, narrow_peak},
      {"a grid whose cell is far wider than the peak", peak_keys(128, 2200.0),
       "of 3.09855 on the grid, more than 1.5 times the spectrum's 4 sqrt(m0) = 2.0.", narrow_peak},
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
      // A frequency-direction file spread over 20 degrees to either side of +x (a spread of 7.06
      // degrees): 4 points up to 0.055 rad/m along y put the rows next to ky = 0 at 34 degrees from
      // the peak, where the file has no waves; 8 points keep the spreading.
      {"a frequency-direction file whose spreading the ky spacing collapses", narrow_file_keys(4),
       "the sea it carries has a directional spread of 0.0 degrees, less than a sixth of the 7.058 degrees "
       "of its spreading (that of the spectrum file).",
       narrow_directions},
      {"the same file on a grid that keeps its spreading", narrow_file_keys(8), nullptr, narrow_directions},
      // A bathymetry: the sea starts with its height over the shallowest water the model uses.
      {"a high sea over a shoal of 2 m", bank_keys(17.0),
       "above the depth limit of a random sea at the shallowest depth the model uses, h = 2.0 at x = "
       "1024.0 of its grid (bathymetry_file = bank.dat), 0.59397 h = 1.18794.",
       bank(2.0)},
      {"a usual sea over a bank rising to 12 m", bank_keys(4.0), nullptr, bank(12.0)},
      // A spike of 3 m between the grid points at 1000 and 1002 m of a 20 m bed: the model never
      // sees it, and a sea of 2 m runs.
      {"a spike of the bathymetry between grid points",
       "  SOLVER = 'HOSM'\n  M = 3\n  VARDEPTH = 1\n  BATHYMETRY_FILE = 'bank.dat'\n  HS = 2.0\n  TP = 8.0\n"
       "  H = 20.0\n  NX = 512\n  XDOM = 2048.0\n  KXMAX = 0.0\n",
       nullptr, bathymetry("0 20\n1000 20\n1001 3\n1002 20\n2048 20\n")},
      // The shallowest depth at the domain's end: the slope at the last point of the dealiased grid,
      // which the user's grid does not have (3.0488 m carried for HS = 3.13 m is above its limit,
      // 3.0196 m for 3.1 m below it).
      {"a sea just above the limit at the domain's end", bank_keys(3.13),
       "h = 5.09766 at x = 2040.0 of its dealiased grid, the finer grid on which it forms the nonlinear "
       "terms of order M = 3 (bathymetry_file = bank.dat), 0.59397 h = 3.02785.",
       slope},
      {"a sea just below the limit at the domain's end", bank_keys(3.1), nullptr, slope},
      // Shoals the model never sees: before x = 0, between the last grid point and the domain's
      // length, and beyond the domain.
      {"a shoal before the domain", bank_keys(4.0), nullptr, bathymetry("-500 2\n0 30\n2048 30\n")},
      {"a shoal past the last grid point", bank_keys(4.0), nullptr,
       bathymetry("0 30\n2040 30\n2044 2\n2048 30\n")},
      {"a shoal beyond the domain", bank_keys(4.0), nullptr, bathymetry("0 30\n2048 30\n3000 2\n4096 30\n")},
      // ---- Seas of several wave systems, each judged on its part of the sea ------------------------
      // A bimodal spectrum file on 16 points over 100 m (KXMAX shrunk to 0.362, a domain of 139 m)
      // carries the wind sea but none of the swell (3.28 m of 3.59 m, within the bounds of the sea
      // as a whole); the grid its message names holds both.
      {"a bimodal spectrum file whose swell the domain misses", spectrum_keys(linear, -1.0, 16, 100.0),
       "Error: the domain is shorter than the peak wavelength of the band below 0.1 Hz (peak 0.07 Hz) of the "
       "sea "
       "of the spectrum file sea.spc: Lx = 138.841 m, the peak wavelength 2 pi/kp = 318.635 m.",
       bimodal, "A grid of NX = 128 with KXMAX = 0.362036 (Lx = pi NX/KXMAX = 1110.73 m) holds it."},
      {"the same file on the grid its message names", spectrum_grid_keys(linear, -1.0, 128, 0.362036),
       nullptr, bimodal},
      // A swell joined to the wind sea by a shallow trough, whose peak the domain of 168.6 m cannot
      // carry, is a band of its own whatever the trough (it was judged at the wind sea's peak and
      // written as 0.0 m, the sea as 3.25 m of 3.94 m). A swell of a tenth of the variance is
      // judged; one of less is not.
      {"a swell beyond the domain joined to the wind sea by a shallow trough", shallow_trough_keys,
       "Error: the domain is shorter than the peak wavelength of the band below 0.09 Hz (peak 0.07 Hz) of "
       "the "
       "sea of the spectrum file sea.spc: Lx = 168.622 m, the peak wavelength 2 pi/kp = 318.635 m.",
       shallow_trough_swell,
       "A grid of NX = 32 with KXMAX = 0.149048 (Lx = pi NX/KXMAX = 674.487 m) holds it."},
      {"the same file on the grid its message names", spectrum_grid_keys(linear, -1.0, 32, 0.149048), nullptr,
       shallow_trough_swell},
      {"the same file on a domain of one swell wavelength", spectrum_grid_keys(linear, -1.0, 16, 0.15773),
       nullptr, shallow_trough_swell},
      {"the same file on a domain just over 1/1.1 of it", spectrum_grid_keys(linear, -1.0, 16, 0.17352),
       nullptr, shallow_trough_swell},
      {"the same file on a domain just short of 1/1.1 of it", spectrum_grid_keys(linear, -1.0, 16, 0.17354),
       "the peak wavelength of the band below 0.09 Hz (peak 0.07 Hz) of the sea of the spectrum file "
       "sea.spc: "
       "Lx = 289.648 m, the peak wavelength 2 pi/kp = 318.635 m.",
       shallow_trough_swell},
      {"a swell of 10.3 % behind a trough of 0.9 of its peak", shallow_trough_keys,
       "the peak wavelength of the band below 0.09 Hz (peak 0.07 Hz) of the sea of the spectrum file sea.spc",
       swell_beside_wind_sea("0.0026\n0.208\n1.3\n2.6\n2.47\n2.34\n")},
      {"a swell of 9.9 % behind a trough of 0.9 of its peak", shallow_trough_keys, nullptr,
       swell_beside_wind_sea("0.0025\n0.2\n1.25\n2.5\n2.375\n2.25\n")},
      // The Torsethaugen swell (12.5 s, 243 m) on a domain of 120 m, written as 0.0 m with the sea at
      // 3.54 m for 4 m; and on the grid the message names.
      {"a Torsethaugen sea whose swell the domain misses",
       torsethaugen + "  NX = 64\n  XDOM = 120.0\n  KXMAX = 0.0\n",
       "Error: the domain is shorter than the peak wavelength of the swell of the Torsethaugen spectrum: Lx "
       "= 120.0 "
       "m, the peak wavelength 2 pi/kp = 243.052 m.",
       {},
       "A grid of NX = 512 with KXMAX = 1.67552 (Lx = pi NX/KXMAX = 960.0 m) holds it."},
      {"the same sea on the grid its message names", torsethaugen + "  NX = 512\n  KXMAX = 1.67552\n",
       nullptr},
      // Short-crested: 8 points up to 4 kp along y carry the swell's part on the row ky = 0 (a
      // spread of 0.0 degrees for 24.9, 3.35 m for 2.14 m) while the sea as a whole keeps half its
      // spread; up to 2.3 kp the swell keeps 0.24 of its spread, up to 2.35 kp 0.16.
      {"a Torsethaugen sea whose swell the ky spacing collapses", torsethaugen_plane(8, -4.0),
       "Error: the grid collapses the directional spreading of the swell of the Torsethaugen spectrum: it "
       "carries "
       "the system with a directional spread of 0.0 degrees, less than a sixth of the 24.92 degrees of its "
       "spreading (cos^4, NJ = 4)."},
      {"its swell just short of a sixth of its spread", torsethaugen_plane(8, -2.35),
       "the grid collapses the directional spreading of the swell"},
      {"its swell just above a sixth of its spread", torsethaugen_plane(8, -2.3), nullptr},
      // A system turned: 8 points up to 6 kp along y carry a sea towards 30 degrees at 11.3, one
      // towards 45 degrees at 30.5; 16 points up to 8 kp one towards 60 degrees at 70.2, towards
      // 42.5 degrees 6.8 degrees off (inside the bound of 7), towards 43 degrees 7.04 off.
      {"a sea towards 30 degrees turned by the ky spacing", turned_keys(30.0, 8, -6.0),
       "Error: the grid turns system 1 of the sea of two crossing JONSWAP spectra: it carries the system "
       "towards "
       "11.26 degrees, 18.74 degrees from the direction asked for (THP1 = 30.0), more than the 7.0 degrees"},
      {"a sea towards 45 degrees turned by the ky spacing", turned_keys(45.0, 8, -6.0),
       "it carries the system towards 30.54 degrees, 14.46 degrees from the direction asked for (THP1 = "
       "45.0)"},
      {"a sea towards 60 degrees turned by the ky spacing", turned_keys(60.0, 16, -8.0),
       "it carries the system towards 70.18 degrees, 10.18 degrees from the direction asked for (THP1 = "
       "60.0)"},
      {"a sea turned just beyond 7 degrees", turned_keys(43.0, 16, -8.0),
       "7.042 degrees from the direction asked"},
      {"a sea turned just within 7 degrees", turned_keys(42.5, 16, -8.0), nullptr},
      // A swell across a wind sea: 16 points up to 0.45 rad/m along y (a ky spacing of 2.7 kp of the
      // swell) carry its part towards 1.6 degrees, as a long-crested sea of 1.41 m for 1.92 m;
      // 128 points carry it towards 30.6 degrees.
      // The turn is measured from the mean direction of the swell's part of the sea, 30.49 degrees:
      // the wind sea holds the waves nearer +x.
      {"a swell across a wind sea turned by the ky spacing", swell_across_keys(16) + "  NX = 64\n",
       "it carries the system towards 1.574 degrees, 28.91 degrees from 30.49 degrees, the mean direction of "
       "its part of the sea as asked for (its peak travels towards THP1 = 30.0, and where the systems' "
       "spectra "
       "overlap each wave belongs to the larger), more than the 7.0 degrees"},
      {"the same swell on 128 by 128 points", swell_across_keys(128), nullptr},
      // A swell of 14 s towards 60 degrees beside a wind sea of 9 s towards +x: its part of the sea
      // has the mean direction 63.39 degrees, from which the turn is measured.
      {"a swell towards 60 degrees turned by the ky spacing",
       linear +
           "  ITYPE = 5\n  HS1 = 4.0\n  TP1 = 9.0\n  THP1 = 0.0\n  HS2 = 1.5\n  TP2 = 14.0\n  THP2 = 60.0\n"
           "  NDIM = 2\n  NX = 128\n  NY = 32\n  KXMAX = -8.0\n  KYMAX = -8.0\n",
       "it carries the system towards 73.11 degrees, 9.714 degrees from 63.39 degrees, the mean direction of "
       "its part of the sea as asked for (its peak travels towards THP2 = 60.0, and where"},
      // A swell towards 45 degrees whose peak lies inside the grid's first cell (a domain of 306 m
      // by 306 m, its wavelength spanning 318 m along x and y for 12 s): the grid wave (1, 1) lies
      // on its direction at 1.04 kp and carries it (1.19 of its height); at 12.3 s 1.09 kp, at
      // 12.4 s 1.11 kp (refused).
      {"an oblique swell on the grid wave (1, 1) at 1.04 kp", oblique_swell_keys(12.0, 45.0), nullptr},
      {"the swell on the grid wave (1, 1) at 1.09 kp", oblique_swell_keys(12.3, 45.0), nullptr},
      {"the swell 1.11 kp from the grid wave (1, 1)", oblique_swell_keys(12.4, 45.0),
       "and no grid wave lies within 10.0 % of kp and 7.0 degrees of its direction (the nearest, (0.0205322 "
       "rad/m, 0.0205322 rad/m), is 1.10944 times kp long towards 45.0 degrees)"},
      // On 64 by 32 points up to 0.435933 rad/m (dky = 2 dkx) the grid wave (1, 1) lies towards
      // 63.43 degrees at 1.09 kp of a swell of 12 s: one towards 70.33 degrees is carried, one
      // towards 70.53 degrees is not.
      {"a swell 6.9 degrees from the grid wave (1, 1)", swell_off_grid_wave_keys(70.33), nullptr},
      {"a swell 7.1 degrees from the grid wave (1, 1)", swell_off_grid_wave_keys(70.53),
       "is 1.09 times kp long towards 63.43 degrees): the grid cannot carry the peak wave"},
      // A system is judged on its own from a tenth of the variance: a swell on a domain of 200 m,
      // shorter than its wavelength (306 m), beside a wind sea of 3 m: HS1 = 1.08 m holds 0.098 of
      // the variance, 1.1 m 0.101.
      {"a swell of just under a tenth of the variance",
       swell_and_wind_keys(1.08, 3.0, "  NX = 64\n  XDOM = 200.0\n  KXMAX = 0.0\n"), nullptr},
      {"a swell of just over a tenth of the variance",
       swell_and_wind_keys(1.1, 3.0, "  NX = 64\n  XDOM = 200.0\n  KXMAX = 0.0\n"),
       "Error: the domain is shorter than the peak wavelength of system 1 of the sea of two crossing JONSWAP "
       "spectra: Lx = 200.0 m"},
      // A wind sea whose peak the grid's largest wavenumber cuts: up to 0.0775 rad/m the grid carries
      // 0.502 of its part's height, up to 0.077 0.491.
      {"a wind sea carried at just over half its height",
       swell_and_wind_keys(2.0, 2.0, "  NX = 256\n  KXMAX = 0.0775\n"), nullptr},
      {"a wind sea carried at just under half its height",
       swell_and_wind_keys(2.0, 2.0, "  NX = 256\n  KXMAX = 0.077\n"),
       "Error: the grid drops system 2 of the sea of two crossing JONSWAP spectra: it carries a significant "
       "wave "
       "height of"},
      // A height whose variance double precision cannot hold.
      {"HS of 1E-170", jonswap_of_height + "1e-170\n",
       "Error: HS = 1E-170 is too small for the JONSWAP spectrum: its variance HS^2/16 underflows in double "
       "precision."},
      {"HS of 5E-324", jonswap_of_height + "5e-324\n",
       "Error: HS = 5E-324 is too small for the JONSWAP spectrum"},
      {"HS of 1E-145", jonswap_of_height + "1e-145\n", nullptr},
      // The same for the height of two crossing seas and of a spectrum file, each named with the
      // words of its variance.
      // Below 1e-162 the sum of the squares underflows to 0: the height is formed without it.
      {"HS1 and HS2 of 1E-170",
       linear + "  ITYPE = 5\n  HS1 = 1e-170\n  TP1 = 8.0\n  HS2 = 1e-170\n  TP2 = 12.0\n  NX = 64\n",
       "Error: sqrt(HS1^2 + HS2^2) = 1.41421E-170 is too small for the sea of two crossing JONSWAP spectra: "
       "its variance (HS1^2 + HS2^2)/16 underflows in double precision."},
      {"HS1 and HS2 of 1E-160",
       linear + "  ITYPE = 5\n  HS1 = 1e-160\n  TP1 = 14.0\n  THP1 = 0.0\n  HS2 = 1e-160\n  TP2 = 7.0\n"
                "  THP2 = 0.0\n  H = -1.0\n  NX = 256\n  KXMAX = -6.0\n",
       "Error: sqrt(HS1^2 + HS2^2) = 1.41421E-160 is too small for the sea of two crossing JONSWAP spectra: "
       "its variance (HS1^2 + HS2^2)/16 underflows in double precision."},
      {"a spectrum file of 2E-149 m", spectrum_keys(linear, 10.0, 64, 2000.0),
       "is too small for the sea of the spectrum file sea.spc: its variance m0 underflows in double "
       "precision.",
       spectrum_file("0.06 0.08 0.10 0.12 0.14", "50e-300\n400e-300\n600e-300\n300e-300\n100e-300\n")},
  };
  expect_rows(rows);
}

// ---- Seas from a state file that the grid does not carry as given ----------------------------------

// A half spectrum (INIT_FMT 1) on 8 points up to pi (dkx = pi/4) in 30 m of water, its records
// kx = 0 to 3 pi/4 and the Nyquist kx written as `nyquist`: a wave of 1 m at mode 1 and 0.1 m at the
// Nyquist kx.
std::vector<data_file> nyquist_spectrum(const std::string& nyquist) {
  return {
      {"init.dat", "0 0 0 0\n0.785398 0 0.5 0\n1.570796 0 0 0\n2.356194 0 0 0\n" + nyquist + " 0 0.1 0\n"}};
}
const std::string nyquist_keys =
    linear +
    "  H = 30.0\n  NX = 8\n  KXMAX = 3.141592653589793\n  ITYPE = 2\n  INIT_FMT = 1\n"
    "  INITFILE = 'init.dat'\n";

// `v` to the last digit of a double.
std::string exact(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

// One wave component (INIT_FMT 31) of amplitude a + i b and `waves` waves over XDOM on 16 points.
std::vector<data_file> one_component(double waves, double xdom, double a, double b) {
  const double k = waves * 2.0 * pi / xdom;
  std::string text = "1\n0.0\n";
  for (int i = 0; i < 16; ++i) text += exact(i * xdom / 16.0) + " ";
  text += "\n" + exact(a) + "\n" + exact(b) + "\n" + exact(std::sqrt(g * k)) + "\n" + exact(k) + "\n";
  return {{"init.dat", text}};
}
std::string component_keys(double xdom) {
  return linear + "  H = 30.0\n  NX = 16\n  KXMAX = 0.0\n  XDOM = " + std::to_string(xdom) +
         "\n  ITYPE = 2\n  INIT_FMT = 31\n  INITFILE = 'init.dat'\n";
}

// The elevation's half spectrum of 4 by 4 modes over 100 m by 100 m (dkx = dky = 0.0628 rad/m)
// in 20 m of water: 0 but `c1` at kx = 0, ky = 0.0628 and `c2` at kx = 0, ky = -0.0628.
std::vector<data_file> column_pair(const std::string& c1, const std::string& c2) {
  std::string text;
  for (const int jx : {0, 1, 2})
    for (const int jy : {0, 1, 2, -1}) {
      const std::string value = jx == 0 && jy == 1 ? c1 : jx == 0 && jy == -1 ? c2 : "0 0";
      text += std::to_string(jx * 2.0 * pi / 100.0) + " " + std::to_string(jy * 2.0 * pi / 100.0) + " " +
              value + "\n";
    }
  return {{"init.dat", text}};
}
const std::string column_keys =
    linear +
    "  H = 20.0\n  NDIM = 2\n  NX = 4\n  NY = 4\n  XDOM = 100.0\n  YDOM = 100.0\n  KXMAX = 0.0\n"
    "  KYMAX = 0.0\n  ITYPE = 2\n  INIT_FMT = 1\n  INITFILE = 'init.dat'\n";

TEST(SeaStateBounds, StateFileSeasTheGridDoesNotCarryAreRefused) {
  const sea_row rows[] = {
      // The Nyquist kx of the half spectrum as numpy's fftfreq writes it, -(NX/2) dkx, is the mode
      // +(NX/2) dkx (see below).
      {"the Nyquist kx written as -pi", nyquist_keys, nullptr, nyquist_spectrum("-3.141593")},
      {"the Nyquist kx written as -pi, both spectra",
       nyquist_keys + "  INIT_FMT = 0\n",
       nullptr,
       {{"init.dat",
         "0 0 0 0 0 0\n0.785398 0 0.5 0 0 0.2\n1.570796 0 0 0 0 0\n2.356194 0 0 0 0 0\n"
         "-3.141593 0 0.1 0 0.05 0\n"}}},
      {"a kx beyond the Nyquist one", nyquist_keys, "line 5.", nyquist_spectrum("-3.926991")},
      // A component of 2.5 waves over 160 m: summed at the points, it was written as a surface
      // reaching 1.90 m, 3.10 m from crest to trough, for a wave of 1 m. The domain its message
      // names holds it.
      {"a wave component off the grid's wavenumbers", component_keys(160.0),
       "Wave component 1 (line 7), of amplitude |a + i b| = 1.0 m, has the wavenumber 0.0981748 rad/m, 2.5 "
       "times the grid's spacing dkx = 0.0392699 rad/m: its waves do not repeat over the domain, and the "
       "grid carries them with a jump at its edges.",
       one_component(2.5, 160.0, 1.0, 0.0), "A domain of Lx = 128.0 m or 192.0 m (2 or 3 of its wavelengths"},
      {"the component on a domain of 128 m", component_keys(128.0), nullptr,
       one_component(2.0, 128.0, 1.0, 0.0)},
      // Its sine at the origin and 4.0028 or 4.0029 waves over the domain (a jump of 1.8 % of its
      // height at the domain's edge): the sea carried lies 0.0097 and 0.0101 m from the
      // component's halfway between the points, against the bound of 0.5 % of 2 m.
      {"a component just within 0.5 % of its height", component_keys(160.0), nullptr,
       one_component(4.0028, 160.0, 0.0, 1.0)},
      {"a component just beyond 0.5 % of its height", component_keys(160.0),
       "Halfway between its points the sea it carries lies up to 0.0101 m from theirs, more than 0.5 % of "
       "their crest-to-trough height of 2.0 m.",
       one_component(4.0029, 160.0, 0.0, 1.0)},
      // The column kx = 0 of a half spectrum holds both modes of a pair +-ky, whose coefficients
      // must be conjugates: 0.5 at ky = 0.0628 alone gave a wave of half the amplitude described.
      {"a pair of the column kx = 0 that is not conjugate", column_keys,
       "Error in the initial-condition file init.dat, lines 2 and 4: the elevation spectrum is 0.5 + 0.2i at "
       "kx = 0.0, ky = 0.0628319 (line 2) and 0.0 + 0.0i at kx = 0.0, ky = -0.0628319 (line 4), which are "
       "not "
       "each other's conjugates.",
       column_pair("0.5 0.2", "0 0")},
      {"a pair conjugate to 1e-4 of the largest coefficient", column_keys, nullptr,
       column_pair("0.5 0.2", "0.49996 -0.2")},
  };
  expect_rows(rows);
}

// The Nyquist kx written as -pi or as +pi gives the same sea.
TEST(SeaStateBounds, TheNyquistKxOfAHalfSpectrumHasEitherSign) {
  const whole_run minus = run_program(nyquist_keys + times, nyquist_spectrum("-3.141593"));
  const whole_run plus = run_program(nyquist_keys + times, nyquist_spectrum("3.141593"));
  expect_complete(minus);
  expect_complete(plus);
  expect_same_steps(plus.swd, minus.swd, 0.0);
}

}  // namespace
}  // namespace nerix::test
