// Whole runs of the built program on input and data files whose reads fail or never end: a read
// that fails is no end of the file, and a line is bounded while it is read. Each run has a time
// limit and its peak memory is measured, so a reader that reads without bound fails its test in
// place of filling the machine. Reads that fail after some data are injected with strace where it
// can trace the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/bounded_run.hpp"
#include "framework/line_reader.hpp"
#include "whole_run/whole_run.hpp"

namespace nerix::test {
namespace {

using testing::read_file;
using testing::scratch_dir;
using testing::write_file;

constexpr int time_limit = 120;  // seconds; each run here takes well under one, also under the sanitizers
// Peak memory a run here may reach [kB]: the program with a data line at its bound, with room for
// the sanitizers; a reader without bound reaches gigabytes.
constexpr long most_memory_kb = 1L << 20;

using testing::bounded_run;

// Runs the built program in `dir` with `arguments`, within the time and memory limits, under
// `tracer` (the command line of a program that starts it, such as strace with its options) when
// that is not empty.
bounded_run run_in(const scratch_dir& dir, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& tracer = {}) {
  return testing::run_bounded(dir, arguments,
                              {.seconds = time_limit, .most_memory_kb = most_memory_kb, .tracer = tracer});
}

// A small long-crested linear sea (a fraction of a second), with `keys` added; OUTFILE 'run'.
std::string sea_input(const std::string& keys = "") {
  return "&HOSM\n  SOLVER = 'Linear'\n  M = 1\n  ITYPE = 1\n  HS = 2.0\n  TP = 8.0\n  NDIM = 1\n  NX = 64\n"
         "  TMAX = 40.0\n  SF_NOUT = 9\n" +
         keys + "  OUTFILE = 'run'\n/\n";
}

// Screening of the structures in `file`, with a threshold the sea exceeds at once, so that the log
// written at TMAX lists every structure.
std::string screening_keys(const std::string& file) {
  return "  SCREENING = 1\n  SCREENING_LOCATIONS = '" + file +
         "'\n  SCREENING_ETAC = 0.01\n  SCREENING_TLAG = 5.0\n";
}

// The first and the last structure of a structures file, with `between` on lines of its own
// between them (the x of the grid of `sea_input` runs from 0 to some 1500 m).
std::string two_structures(const std::string& between) {
  return "100.0 0.0 20.0\n" + between + "800.0 0.0 20.0\n";
}

// A run that a reader refused: ended in time, with the message, without growing, and without the
// SWD file, its echo or a screening log.
void expect_refused(const scratch_dir& dir, const bounded_run& r, const std::string& message) {
  EXPECT_EQ(r.status, 1) << r.listing << r.out;
  EXPECT_TRUE(contains(r.listing, message)) << r.listing;
  EXPECT_LT(r.peak_kb, most_memory_kb);
  EXPECT_FALSE(std::filesystem::exists(dir.file("run.swd")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("run.log_nml")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("screening_run.log")));
}

// A data file or the input file whose read fails, or that never ends, ends the run at its line,
// with the system's reason or the bound, before any result is written: /proc/self/mem is a
// regular file whose first read fails (address 0 is never mapped), /dev/zero one endless line.
// A line just over the bound between two structures is refused at its line; one of the bound runs
// with both structures.
TEST(DataFileRead, ReadsThatFailOrNeverEndAreRefusedAtTheirLine) {
  const std::string over_bound = two_structures("#" + std::string(longest_data_line, 'x') + "\n");
  const std::string at_bound = two_structures("#" + std::string(longest_data_line - 1, 'x') + "\n");
  struct row {
    const char* name;
    std::string input;  // the input file's text ("" when the input file is `input_name`)
    std::string input_name;
    std::string data;     // text of st.dat
    std::string message;  // on the listing
  };
  const row rows[] = {
      {"structures file whose read fails", sea_input(screening_keys("/proc/self/mem")), "run.inp", "",
       " Error reading file /proc/self/mem, line 1: the read failed (Input/output error).\n"},
      {"endless structures file", sea_input(screening_keys("/dev/zero")), "run.inp", "",
       " Error reading file /dev/zero, line 1: the line is longer than 16777216 characters.\n"},
      {"structures file with a line over the bound", sea_input(screening_keys("st.dat")), "run.inp",
       over_bound, " Error reading file st.dat, line 2: the line is longer than 16777216 characters.\n"},
      {"input file whose read fails", "", "/proc/self/mem", "",
       " [get_namelist]\n ERROR: The input file /proc/self/mem could not be read to its end: line 1: the "
       "read "
       "failed (Input/output error).\n"},
      {"endless input file", "", "/dev/zero", "",
       " [get_namelist]\n ERROR: Line 1 of the input file /dev/zero is longer than 2000 characters.\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const scratch_dir dir;
    if (!r.input.empty()) write_file(dir.file(r.input_name), r.input);
    if (!r.data.empty()) write_file(dir.file("st.dat"), r.data);
    expect_refused(dir, run_in(dir, {r.input_name}), r.message);
  }

  const scratch_dir dir;
  write_file(dir.file("run.inp"), sea_input(screening_keys("st.dat")));
  write_file(dir.file("st.dat"), at_bound);
  const bounded_run r = run_in(dir, {"run.inp"});
  ASSERT_EQ(r.status, 0) << r.listing << r.out;
  EXPECT_LT(r.peak_kb, most_memory_kb);
  const std::string log = read_file(dir.file("screening_run.log"));
  EXPECT_TRUE(contains(log, "\n        2 ")) << log;
}

// An input file and a structures file saved with a UTF-8 byte-order mark, as editors on some
// systems save text, are read as without it: the run screens both structures.
TEST(DataFileRead, ByteOrderMarkOfAFileIsPassedOver) {
  const std::string mark = "\xEF\xBB\xBF";
  const scratch_dir dir;
  write_file(dir.file("run.inp"), mark + sea_input(screening_keys("legs.dat")));
  write_file(dir.file("legs.dat"), mark + "# legs\n" + two_structures(""));
  const bounded_run r = run_in(dir, {"run.inp"});
  ASSERT_EQ(r.status, 0) << r.listing << r.out;
  const std::string log = read_file(dir.file("screening_run.log"));
  EXPECT_TRUE(contains(log, "\n        2 ")) << log;
}

// Whether strace can start the program here and fail its reads on request (it needs ptrace).
bool strace_can_inject() {
  static const bool usable =
      std::system(
          "strace -f -qq -o /dev/null -e trace=read -e inject=read:error=EIO:when=1000 true "
          ">/dev/null 2>&1") == 0;
  return usable;
}

// strace's command line that fails the `when`-th read of `path` (counted from 1) with `error`.
std::vector<std::string> failing_read(const std::string& path, int when, const std::string& error = "EIO") {
  return {"strace",
          "-f",
          "-qq",
          "-o",
          "/dev/null",
          "-P",
          path,
          "-e",
          "trace=read",
          "-e",
          "inject=read:error=" + error + ":when=" + std::to_string(when)};
}

// A read that fails after data was read, as on a network file system: the run ends at the line the
// read was for, where it ran on with part of the file before (a structures file with only its first
// structures, a bathymetry table that ended short of the domain).
TEST(DataFileRead, ReadThatFailsAfterSomeDataEndsTheRun) {
  if (!strace_can_inject()) GTEST_SKIP() << "strace cannot inject read failures here";
  std::string comments;
  for (int i = 0; i < 2000; ++i) comments += "# a structures file larger than one read of the reader\n";
  const std::string structures = two_structures(comments);
  ASSERT_GT(structures.size(), 65536u);
  {
    SCOPED_TRACE("structures file, second read");
    const scratch_dir dir;
    write_file(dir.file("run.inp"), sea_input(screening_keys("st.dat")));
    write_file(dir.file("st.dat"), structures);
    const bounded_run r = run_in(dir, {"run.inp"}, failing_read(dir.file("st.dat"), 2));
    expect_refused(dir, r, "the read failed (Input/output error).\n");
    EXPECT_TRUE(contains(r.listing, " Error reading file st.dat, line ")) << r.listing;
    EXPECT_FALSE(contains(r.listing, ", line 1:")) << r.listing;
  }
  {
    SCOPED_TRACE("bathymetry file, first read");
    const scratch_dir dir;
    write_file(
        dir.file("run.inp"),
        "&HOSM\n  SOLVER = 'HOSM'\n  M = 3\n  VARDEPTH = 1\n  BATHYMETRY_FILE = 'bathy.dat'\n  ITYPE = 1\n"
        "  HS = 1.0\n  TP = 8.0\n  H = 30.0\n  NDIM = 1\n  NX = 64\n  XDOM = 1000.0\n  KXMAX = 0.0\n"
        "  TMAX = 10.0\n  SF_NOUT = 3\n  OUTFILE = 'run'\n/\n");
    write_file(dir.file("bathy.dat"), "0 30\n2000 30\n");
    const bounded_run r = run_in(dir, {"run.inp"}, failing_read(dir.file("bathy.dat"), 1));
    expect_refused(dir, r, " Error reading file bathy.dat, line 1: the read failed (Input/output error).\n");
  }
  {
    SCOPED_TRACE("input file, the read at its end");
    const scratch_dir dir;
    const std::string input = sea_input();
    write_file(dir.file("run.inp"), input);
    const bounded_run r = run_in(dir, {"run.inp"}, failing_read(dir.file("run.inp"), 2));
    const long lines = std::count(input.begin(), input.end(), '\n');
    expect_refused(dir, r,
                   " ERROR: The input file run.inp could not be read to its end: line " +
                       std::to_string(lines + 1) + ": the read failed (Input/output error).\n");
  }
}

// The wisdom file is a cache: one whose read fails is passed over with an information line, as a
// damaged one is, and the run writes its own wisdom in its place (it aborted the run before).
TEST(DataFileRead, WisdomFileWhoseReadFailsIsPassedOver) {
  struct row {
    std::string name;
    std::vector<std::string> tracer;  // empty: my_wisdom.dat is a link to /proc/self/mem
    std::string reason;
  };
  std::vector<row> rows = {{"link to /proc/self/mem", {}, "Input/output error"}};
  if (strace_can_inject())
    for (const auto& [error, reason] :
         {std::pair{"EIO", "Input/output error"}, std::pair{"ENOSPC", "No space left on device"},
          std::pair{"EDQUOT", "Disk quota exceeded"}})
      rows.push_back({std::string("injected ") + error, failing_read("", 1, error), reason});
  for (row& r : rows) {
    SCOPED_TRACE(r.name);
    const scratch_dir dir;
    write_file(dir.file("run.inp"), sea_input());
    if (r.tracer.empty()) {
      std::filesystem::create_symlink("/proc/self/mem", dir.file("my_wisdom.dat"));
    } else {
      const bounded_run first = run_in(dir, {"run.inp"});  // wisdom to read
      ASSERT_EQ(first.status, 0) << first.listing;
      r.tracer[6] = dir.file("my_wisdom.dat");
    }
    const bounded_run run = run_in(dir, {"run.inp"}, r.tracer);
    EXPECT_EQ(run.status, 0) << run.listing << run.out;
    EXPECT_TRUE(contains(run.listing, " Info: FFTW wisdom file my_wisdom.dat not used (its read failed: " +
                                          r.reason + "). Calculating new FFTW wisdom.\n"))
        << run.listing;
    const swd_file_contents swd = read_swd(dir.file("run.swd"));
    EXPECT_EQ(swd.records.size(), static_cast<std::size_t>(swd.nsteps));
    // The run's own wisdom stands in the file's place, and the next run reads it without a word.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(dir.file("my_wisdom.dat"))));
    const bounded_run next = run_in(dir, {"run.inp"});
    EXPECT_EQ(next.status, 0);
    EXPECT_FALSE(contains(next.listing, "wisdom")) << next.listing;
  }
}

// A frequency-direction spectrum of two directions with the same values: the sea spreads evenly
// over all directions, as one direction does. Directions closer than the table tells apart are
// refused as one direction given twice (0 and 5e-324 gave a sea of NaN); just beyond that spacing
// they run, and give the sea of the one direction.
TEST(DataFileRead, SpectrumDirectionsTheTableCannotTellApart) {
  const auto spectrum = [](const std::string& dirs) {
    const int n_dir = dirs.find(' ') == std::string::npos ? 1 : 2;
    std::string text = "n_freq\n31\nn_dir\n" + std::to_string(n_dir) + "\nfreqs\n";
    for (int j = 0; j < 31; ++j) text += std::to_string(0.05 + 0.005 * j) + " ";
    text += "\ndirs\n" + dirs + "\nspectrum\n";
    for (int j = 0; j < 31; ++j) {
      // A Bretschneider spectrum of Hs 2 m and peak 0.1 Hz, spread evenly: S(f)/(2 pi).
      const double f = 0.05 + 0.005 * j;
      const double s =
          5.0 / 16.0 * 4.0 * std::pow(0.1, 4) * std::pow(f, -5) * std::exp(-1.25 * std::pow(0.1 / f, 4));
      for (int d = 0; d < n_dir; ++d) text += std::to_string(s / (2.0 * pi)) + " ";
      text += "\n";
    }
    return text;
  };
  const std::string keys =
      "  SOLVER = 'Linear'\n  M = 1\n  ITYPE = 3\n  INITFILE = 'sea.spc'\n  H = -1.0\n  NDIM = 2\n  NX = 32\n"
      "  NY = 16\n  KXMAX = -4\n  KYMAX = -4\n  RAND_AMP = F\n  TMAX = 10.0\n  SF_NOUT = 2\n";
  const whole_run refused = run_program(keys, {{"sea.spc", spectrum("0 5e-324")}});
  EXPECT_EQ(refused.program.status, 1);
  EXPECT_TRUE(
      contains(refused.program.listing,
               "initfile = sea.spc, line 8: the direction 5E-324 is given a second time (first on line 8 "
               "as 0.0): directions less than 3.6E-10 degrees apart are one direction; each direction is "
               "given once."))
      << refused.program.listing;
  EXPECT_EQ(refused.swd.records.size(), 0u);

  const whole_run one = run_program(keys, {{"sea.spc", spectrum("0")}});
  const whole_run close = run_program(keys, {{"sea.spc", spectrum("0 3.7e-10")}});
  expect_complete(one);
  expect_complete(close);
  ASSERT_TRUE(all_finite(close.swd));
  expect_same_steps(one.swd, close.swd, 1e-6);
}

}  // namespace
}  // namespace nerix::test
