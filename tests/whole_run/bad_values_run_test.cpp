// Whole runs whose data file (initial state, spectrum, bathymetry, influx) holds one value the
// run cannot carry or the SWD file cannot store (not a number, infinite, or beyond the range of
// its 4-byte reals), a value that does not fit the grid or the other values, or a directory in
// place of the file: the run is refused as the file is read, naming the file and the line, or,
// for a value that only the model carries beyond that range, ends at its first output step;
// either way the result of an earlier run of the same name stays as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "common/program_run.hpp"

namespace nerix::test {
namespace {

using testing::read_file;
using testing::scratch_dir;
using testing::write_file;

// The grid of every state file here: 8 points over 8 m, dx = 1 m, dk = pi/4 rad/m.
constexpr int nx = 8;
constexpr double dk = std::numbers::pi / 4.0;

// Nine digits: wavenumbers fall on their nodes well within the 1e-5 the reader allows.
std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", v);
  return text;
}

// The lines of a state file after its comment line; record `bad_record` (from 0) gets `bad` in
// place of its value in column `bad_column`.
std::string state_file(int init_fmt, int bad_record = -1, int bad_column = 0, const std::string& bad = "") {
  std::vector<std::vector<std::string>> records;
  const double a = 0.1;
  switch (init_fmt) {
    case 10:
    case 11:
      for (int i = 0; i < nx; ++i) {
        records.push_back({number(i), "0", number(a * std::cos(2.0 * std::numbers::pi * i / nx))});
        if (init_fmt == 10) records.back().push_back("0");
      }
      break;
    case 0:
    case 1:
      for (int m = 0; m <= nx / 2; ++m) {
        records.push_back({number(m * dk), "0", m == 1 ? "0.05" : "0", "0"});
        if (init_fmt == 0) records.back().insert(records.back().end(), {"0", m == 1 ? "-0.2" : "0"});
      }
      break;
    case 20:
      for (int i = 0; i < nx; ++i) {
        const int m = i <= nx / 2 ? i : i - nx;  // transform order
        records.push_back({number(m * dk), "0", m == 1 ? "0.005" : "0"});
      }
      break;
    case 31: {
      // One wave component along x on its own line of each item: count, time, x(1..8), a, b,
      // omega, k.
      std::vector<std::string> x;
      for (int i = 0; i < nx; ++i) x.push_back(number(i));
      records = {{"1"}, {"0.0"}, x, {"0.1"}, {"0.0"}, {number(std::sqrt(9.81 * dk))}, {number(dk)}};
      break;
    }
  }
  if (bad_record >= 0)
    records[static_cast<std::size_t>(bad_record)][static_cast<std::size_t>(bad_column)] = bad;
  std::string text = "! initial state for the test\n";
  for (const auto& r : records) {
    for (const std::string& v : r) text += v + " ";
    text += "\n";
  }
  return text;
}

std::string state_keys(int init_fmt) {
  return "  SOLVER = 'Linear'\n  M = 1\n  ITYPE = 2\n  INIT_FMT = " + std::to_string(init_fmt) +
         "\n  INITFILE = 'state.dat'\n  NDIM = 1\n  NX = 8\n  XDOM = 8.0\n  KXMAX = 0.0\n";
}

// Spectrum files of three frequencies; `bad` replaces the value of the middle frequency (and,
// in the frequency-direction file, its first direction).
std::string spectrum_1d(const std::string& bad = "0.5") {
  return "n_freq\n3\nfreqs\n0.1 0.2 0.3\nspectrum\n0.1\n" + bad + "\n0.2\n";
}
std::string spectrum_2d(const std::string& bad = "0.5", const std::string& dirs = "0 90 180 270") {
  return "n_freq\n3\nn_dir\n4\nfreqs\n0.1 0.2 0.3\ndirs\n" + dirs + "\nspectrum\n0.1 0.05 0.0 0.05\n" + bad +
         " 0.2 0.0 0.2\n0.2 0.1 0.0 0.1\n";
}

std::string spectrum_keys(int ndim) {
  return "  SOLVER = 'Linear'\n  M = 1\n  ITYPE = 3\n  INITFILE = 'sea.spc'\n  NDIM = " +
         std::to_string(ndim) + "\n  NX = 8\n  NY = 8\n";
}

// The layout-31 file with the x coordinates of a grid of spacing 2 m.
std::string layout_31_of_twice_the_spacing() {
  std::string text = state_file(31);
  const std::string x = "0 1 2 3 4 5 6 7";
  return text.replace(text.find(x), x.size(), "0 2 4 6 8 10 12 14");
}

// A bathymetry over the 160 m of the HOSM grid below, one "x depth" line each, after two comment
// lines; `stray` replaces the x of the fifth line (line 7).
std::string bathymetry(const std::string& stray = "160") {
  return "# bathymetry\n# x depth\n0 20\n40 20\n80 20\n120 20\n" + stray + " 20\n200 20\n240 20\n";
}

// An influx signal of 81 samples over 8 s (a regular wave of 0.5 m and 8 s), after one comment
// line; `bad` replaces the elevation at t = 0.5 s (line 7).
std::string influx_signal(const std::string& bad = "") {
  std::string text = "# t eta\n";
  for (int i = 0; i <= 80; ++i) {
    const double t = 0.1 * i;
    text += number(t) + " " +
            (i == 5 && !bad.empty() ? bad : number(0.5 * std::sin(2.0 * std::numbers::pi * t / 8.0))) + "\n";
  }
  return text;
}

// A small HOSM run on a 32-point, 320 m grid (16 points over 160 m with a bathymetry).
std::string hosm_keys(const std::string& physics, int points, double xdom) {
  return "  SOLVER = 'HOSM'\n  M = 3\n" + physics +
         "  H = 20.0\n  NDIM = 1\n  NX = " + std::to_string(points) + "\n  XDOM = " + number(xdom) +
         "\n  KXMAX = 0.0\n";
}
const std::string bathymetry_keys = hosm_keys(
    "  VARDEPTH = 1\n  BATHYMETRY_FILE = 'bathy.dat'\n  ITYPE = 1\n  HS = 1.0\n  TP = 8.0\n", 16, 160.0);
const std::string influx_keys =
    hosm_keys("  INFLUXING = 1\n  INFLUX_FILE = 'flux.dat'\n  ITYPE = 6\n", 32, 320.0);

struct bad_value_case {
  const char* name;
  std::string keys;     // the namelist keys that select the file
  std::string file;     // its name beside the input
  std::string good;     // the file of the earlier run
  std::string bad;      // the same file with the bad value (empty: a directory of that name)
  std::string refusal;  // the line that must stand on the listing
};

std::string state_error(int line, const std::string& what) {
  return " Error in the initial-condition file state.dat, line " + std::to_string(line) + ": " + what;
}
std::string spectrum_error(int line, const std::string& what) {
  return "        initfile = sea.spc, line " + std::to_string(line) + ": " + what +
         "\n Illegal value in input file.\n";
}
std::string table_error(const std::string& file, int line, const std::string& what) {
  return " Error reading file " + file + ", line " + std::to_string(line) + ": " + what + "\n";
}
const std::string beyond = " is beyond the range of the 4-byte reals of the SWD file.";
const std::string not_finite = " is not a finite number.";
const std::string apart =
    " lie 360 degrees or more apart; as directions repeat every 360 degrees (0 and 360 are one), they "
    "must lie within less than 360 degrees.";
const std::string gives_beyond =
    " gives wave amplitudes beyond the range of the 4-byte reals of the SWD file.";

// A run with the good file leaves keep.swd; the same run with the bad one is refused with the
// refusal on the listing before the integration starts, and keep.swd stays as it was.
void expect_refused_keeping_the_result(const bad_value_case& c) {
  SCOPED_TRACE(c.name);
  const scratch_dir dir;
  const std::string tail = "  TMAX = 4.0\n  SF_NOUT = 3\n  OUTFILE = 'keep'\n/\n";
  write_file(dir.file("keep.inp"), "&HOSM\n" + c.keys + tail);
  write_file(dir.file(c.file), c.good);
  const testing::program_run good = testing::run_nerix(dir, "keep.inp");
  ASSERT_EQ(good.status, 0) << good.listing << good.out;
  const std::string result = read_file(dir.file("keep.swd"));
  ASSERT_GT(result.size(), 100u);

  if (c.bad.empty()) {
    std::filesystem::remove(dir.file(c.file));
    std::filesystem::create_directory(dir.file(c.file));
  } else {
    write_file(dir.file(c.file), c.bad);
  }
  const testing::program_run bad = testing::run_nerix(dir, "keep.inp");
  EXPECT_EQ(bad.status, 1) << bad.listing;
  EXPECT_NE(bad.listing.find(c.refusal), std::string::npos) << bad.listing;
  EXPECT_EQ(bad.listing.find("Starting integration in time"), std::string::npos) << bad.listing;
  EXPECT_EQ(read_file(dir.file("keep.swd")), result);
}

TEST(BadValuesInDataFiles, RefusedAsReadNamingFileAndLineAndTheEarlierResultStays) {
  // Records start on line 2 (line 1 is the comment).
  const bad_value_case cases[] = {
      {"layout 10, elevation NaN", state_keys(10), "state.dat", state_file(10), state_file(10, 2, 2, "nan"),
       state_error(4, "the elevation NaN at x = 2.0, y = 0.0" + not_finite)},
      {"layout 10, elevation infinite", state_keys(10), "state.dat", state_file(10),
       state_file(10, 2, 2, "-inf"),
       state_error(4, "the elevation -Infinity at x = 2.0, y = 0.0" + not_finite)},
      {"layout 10, elevation whose square overflows", state_keys(10), "state.dat", state_file(10),
       state_file(10, 2, 2, "1e300"), state_error(4, "the elevation 1E+300 at x = 2.0, y = 0.0" + beyond)},
      {"layout 10, elevation beyond 4-byte reals", state_keys(10), "state.dat", state_file(10),
       state_file(10, 2, 2, "1e39"), state_error(4, "the elevation 1E+39 at x = 2.0, y = 0.0" + beyond)},
      {"layout 10, potential NaN", state_keys(10), "state.dat", state_file(10), state_file(10, 7, 3, "nan"),
       state_error(9, "the surface potential NaN at x = 7.0, y = 0.0" + not_finite)},
      {"layout 11, elevation beyond 4-byte reals", state_keys(11), "state.dat", state_file(11),
       state_file(11, 0, 2, "-1e39"), state_error(2, "the elevation -1E+39 at x = 0.0, y = 0.0" + beyond)},
      {"layout 0, potential coefficient NaN", state_keys(0), "state.dat", state_file(0),
       state_file(0, 1, 5, "nan"),
       state_error(3,
                   "the imaginary part of the surface-potential spectrum NaN at kx = 0.785398163, ky = 0.0" +
                       not_finite)},
      {"layout 1, elevation coefficient beyond 4-byte reals", state_keys(1), "state.dat", state_file(1),
       state_file(1, 4, 2, "1e39"),
       state_error(6, "the real part of the elevation spectrum 1E+39 at kx = 3.14159265, ky = 0.0" + beyond)},
      {"layout 20, variance infinite", state_keys(20), "state.dat", state_file(20),
       state_file(20, 3, 2, "inf"),
       state_error(5, "the variance Infinity at kx = 2.35619449, ky = 0.0" + not_finite)},
      {"layout 20, variance whose amplitude overflows", state_keys(20), "state.dat", state_file(20),
       state_file(20, 3, 2, "1e76"),
       state_error(5,
                   "the variance 1E+76 at kx = 2.35619449, ky = 0.0 gives a wave amplitude beyond "
                   "the range of the 4-byte reals of the SWD file.")},
      {"layout 31, amplitude NaN", state_keys(31), "state.dat", state_file(31), state_file(31, 3, 0, "nan"),
       state_error(5, "the real part NaN of wave component 1" + not_finite)},
      {"layout 31, wavenumber infinite", state_keys(31), "state.dat", state_file(31),
       state_file(31, 6, 0, "inf"),
       state_error(8, "the wavenumber Infinity of wave component 1" + not_finite)},
      {"frequency spectrum, NaN", spectrum_keys(1), "sea.spc", spectrum_1d(), spectrum_1d("nan"),
       spectrum_error(7, "the spectral values must be finite and not negative.")},
      {"frequency spectrum, value whose amplitudes overflow", spectrum_keys(1), "sea.spc", spectrum_1d(),
       spectrum_1d("1e75"),
       spectrum_error(7,
                      "the spectral value 1E+75 gives wave amplitudes beyond the range of the 4-byte reals "
                      "of the SWD file.")},
      {"frequency-direction spectrum, value whose amplitudes overflow", spectrum_keys(2), "sea.spc",
       spectrum_2d(), spectrum_2d("1e75"),
       spectrum_error(11,
                      "the spectral value 1E+75 gives wave amplitudes beyond the range of the 4-byte "
                      "reals of the SWD file.")},
      // Layout 31 written for a grid of twice the spacing: the sum would be a wave of half the length.
      {"layout 31, coordinates of another grid", state_keys(31), "state.dat", state_file(31),
       layout_31_of_twice_the_spacing(),
       state_error(4,
                   "the x coordinate 2.0 of grid column 2 breaks the grid's spacing: the coordinates must "
                   "step by dx = 1.0 from the first, 0.0, which puts that grid column at x = 1.0; a "
                   "coordinate may differ from that by at most 0.01 |dx|.")},
      {"frequency spectrum, a label in capitals", spectrum_keys(1), "sea.spc", spectrum_1d(),
       "n_freq\n3\nFREQS\n0.1 0.2 0.3\nspectrum\n0.1\n0.5\n0.2\n",
       " Error: Inconsistent input file:\n        Inputfile with frequency spectrum has invalid format.\n"
       "        initfile = sea.spc, line 3: the label 'freqs' is expected, not 'FREQS'.\n"
       " Illegal combination in input file.\n"},
      {"directions, NaN", spectrum_keys(2), "sea.spc", spectrum_2d(), spectrum_2d("0.5", "0 90 nan 270"),
       spectrum_error(8, "the direction NaN is not a finite number.")},
      {"directions, one beyond all others", spectrum_keys(2), "sea.spc", spectrum_2d(),
       spectrum_2d("0.5", "0 90 1e300 270"), spectrum_error(8, "the directions from 0.0 to 1E+300" + apart)},
      {"directions, one given twice", spectrum_keys(2), "sea.spc", spectrum_2d(),
       spectrum_2d("0.5", "0 90\n90 270"),
       spectrum_error(9,
                      "the direction 90.0 is given a second time (first on line 8); each direction is given "
                      "once.")},
      {"frequency-direction spectrum, a row longer than n_dir", spectrum_keys(2), "sea.spc", spectrum_2d(),
       spectrum_2d("0.5 0.2"),
       spectrum_error(11,
                      "row 2 of the spectrum holds more values than n_dir = 4 (line 4); the count must "
                      "match the values given.")},
  };
  for (const bad_value_case& c : cases) expect_refused_keeping_the_result(c);
}

// The tables of the physics components, and a directory given in place of a data file.
TEST(BadValuesInDataFiles, BathymetryInfluxAndDirectoriesRefusedNamingFileAndLine) {
  const bad_value_case cases[] = {
      {"spectrum file, a directory", spectrum_keys(2), "sea.spc", spectrum_2d(), "",
       " Error: cannot open file sea.spc for reading.\n"},
      {"bathymetry, a stray x", bathymetry_keys, "bathy.dat", bathymetry(), bathymetry("1e300"),
       table_error("bathy.dat", 7,
                   "Input to interpolation routine x_in is not sorted (should be strictly increasing). x = "
                   "1E+300 on line 7 is not below x = 200.0 on line 8.")},
      {"bathymetry, a directory", bathymetry_keys, "bathy.dat", bathymetry(), "",
       " Error: cannot open file bathy.dat for reading.\n"},
      {"influx, elevation whose signal overflows", influx_keys, "flux.dat", influx_signal(),
       influx_signal("1e300"), table_error("flux.dat", 7, "the elevation 1E+300" + gives_beyond)},
      {"influx, elevation beyond 4-byte reals", influx_keys, "flux.dat", influx_signal(),
       influx_signal("3.5e38"), table_error("flux.dat", 7, "the elevation 3.5E+38" + gives_beyond)},
      {"influx, a directory", influx_keys, "flux.dat", influx_signal(), "",
       " Error: cannot open file flux.dat for reading.\n"},
  };
  for (const bad_value_case& c : cases) expect_refused_keeping_the_result(c);
}

// Values that the state file may hold but that the run cannot store at its first output step
// (the model's scaling, or the kinematics, carries them beyond the 4-byte reals of the SWD
// file): the run ends at t = 0, and as it has written no step, the earlier result stays too, and
// where there was none, no file is left. A second-order sea of such a height is refused already
// when its model is built (its bound waves dwarf the free ones), and so is a HOSM sea whose
// potential at z = 0 no grid writes.
TEST(BadValuesInDataFiles, FirstStepThatCannotBeStoredLeavesTheEarlierResult) {
  const std::string beyond_at_first_step =
      " Error: The amplitudes at t = 0.0 are beyond the range of the 4-byte reals of the SWD file.\n";
  struct first_step_case {
    const char* name;
    std::string keys;
    std::string good;    // the state file of the earlier run
    std::string bad;     // the state file of the failing run
    std::string ending;  // the error that ends the failing run
    bool started;        // whether the failing run reached its time loop
  };
  const auto with_solver = [](int init_fmt, const std::string& solver, int order) {
    std::string keys = state_keys(init_fmt);
    keys.replace(keys.find("'Linear'"), 8, "'" + solver + "'");
    keys.replace(keys.find("M = 1"), 5, "M = " + std::to_string(order));
    return keys;
  };
  const first_step_case cases[] = {
      // Fits a 4-byte real, but a kx > 0 coefficient is stored doubled.
      {"layout 1, Linear, coefficient 3e38", state_keys(1), state_file(1), state_file(1, 1, 2, "3e38"),
       beyond_at_first_step, true},
      // HOSM refuses it as it is set up: no grid writes the potential of a sea so high at z = 0.
      {"layout 10, HOSM, elevation 1e5", with_solver(10, "HOSM", 3), state_file(10),
       state_file(10, 2, 2, "1e5"), " Error: The potential this run would write at z = 0 (swd_amp = 1)",
       false},
      {"layout 10, SecondOrder, elevation 1e20", with_solver(10, "SecondOrder", 2), state_file(10),
       state_file(10, 2, 2, "1e20"), " Error: the second-order part of the sea at t = 0 has an elevation of",
       false},
  };
  for (const first_step_case& c : cases) {
    SCOPED_TRACE(c.name);
    const scratch_dir dir;
    const std::string tail = "  TMAX = 4.0\n  SF_NOUT = 3\n  OUTFILE = 'keep'\n/\n";
    write_file(dir.file("keep.inp"), "&HOSM\n" + c.keys + tail);
    write_file(dir.file("state.dat"), c.good);
    const testing::program_run good = testing::run_nerix(dir, "keep.inp");
    ASSERT_EQ(good.status, 0) << good.listing << good.out;
    const std::string result = read_file(dir.file("keep.swd"));
    ASSERT_GT(result.size(), 100u);

    write_file(dir.file("state.dat"), c.bad);
    const testing::program_run bad = testing::run_nerix(dir, "keep.inp");
    EXPECT_EQ(bad.status, 1) << bad.listing;
    EXPECT_EQ(bad.listing.find("Starting integration in time") != std::string::npos, c.started)
        << bad.listing;
    EXPECT_NE(bad.listing.find(c.ending), std::string::npos) << bad.listing;
    EXPECT_EQ(read_file(dir.file("keep.swd")), result);

    // Without an earlier result, the failing run leaves no file of that name either.
    std::filesystem::remove(dir.file("keep.swd"));
    EXPECT_EQ(testing::run_nerix(dir, "keep.inp").status, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.file("keep.swd")));
  }
}

}  // namespace
}  // namespace nerix::test
