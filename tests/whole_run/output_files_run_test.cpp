// Whole runs of the built program on the way its output files meet each other and the file system:
// two outputs that are one file, a screening log that is a named pipe or meets a file-size limit,
// outputs locked by their flags (chattr), and a listing lost to a file-size limit before the SWD
// file fails. Every run here has a time limit: a run that hangs is killed and fails its test.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/bounded_run.hpp"
#include "common/file_flags.hpp"
#include "whole_run/whole_run.hpp"

namespace nerix::test {
namespace {

using testing::read_file;
using testing::scratch_dir;
using testing::write_file;

constexpr int time_limit = 120;  // seconds; the runs here take a fraction of one

using testing::bounded_run;

// Runs the built program in `dir` on `input`, with the soft limit `file_size` on the size of the
// files it writes (`ulimit -f`, in bytes; SIGXFSZ as a shell leaves it), for at most `seconds`;
// standard error apart from standard output.
bounded_run run_in(const scratch_dir& dir, const std::string& input, rlim_t file_size = RLIM_INFINITY,
                   int seconds = time_limit) {
  return testing::run_bounded(dir, {input}, {.seconds = seconds, .file_size = file_size, .err_apart = true});
}

// The temporary files a run left in `folder`.
std::vector<std::string> temporary_files(const std::string& folder) {
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".tmp") left.push_back(entry.path().string());
  return left;
}

// Runs the program in `dir` on `input` with a named pipe made at `pipe`, an output of the run:
// the run is refused naming it as its `kind` of file, before it sets up its sea.
bounded_run expect_pipe_refused(const scratch_dir& dir, const std::string& input, const std::string& pipe,
                                const std::string& kind) {
  EXPECT_EQ(::mkfifo(dir.file(pipe).c_str(), 0644), 0);
  const bounded_run run = run_in(dir, input, RLIM_INFINITY, 30);
  EXPECT_EQ(run.status, 1) << run.listing << run.err;
  EXPECT_TRUE(contains(run.listing, " Error: Could not create the " + kind + " '" + pipe +
                                        "': Not a regular file (a named pipe).\n"))
      << run.listing;
  EXPECT_FALSE(contains(run.listing, "Starting integration in time...")) << run.listing;
  return run;
}

// A small linear sea of a fraction of a second: NX 16, 12 steps.
std::string small_sea(const std::string& more = "") {
  return "&HOSM\n  SOLVER = 'Linear'\n  M = 1\n  ITYPE = 1\n  HS = 1.0\n  TP = 8.0\n  NDIM = 1\n  NX = 16\n"
         "  TMAX = 100.0\n  SF_NOUT = 11\n" +
         more + "  OUTFILE = 'out'\n/\n";
}

// Two outputs of a run that are one file are refused before anything but the listing is written,
// naming both, and the file they share stays as it was: a seed's SWD file made a link to another
// seed's (run before, or not yet), the echo a link to the SWD file, the SWD file a link to the
// listing (which the listing's own start made new), two seeds' files as hard links. Several
// outputs sent to /dev/null run.
TEST(OutputFiles, OutputsThatAreOneFileAreRefused) {
  struct row {
    const char* name;
    std::string more;  // keys
    std::string make;  // shell commands run in the folder before the run
    std::string kept;  // a file that must stay byte for byte ("" for none)
    std::string message;
  };
  const std::string seeds = "  N_RAND_SEEDS = 3\n  RAND_SEED = 41\n";
  const std::string refused = "        The ";
  const row rows[] = {
      {"seed linked to a seed run before", seeds, "ln -sf out_0000000041.swd out_0000000042.swd",
       "out_0000000041.swd",
       refused +
           "SWD file out_0000000042.swd is the SWD file out_0000000041.swd, which this run also writes.\n"},
      {"seed linked to a seed not run yet", seeds,
       "rm out_0000000041.swd && ln -sf out_0000000041.swd out_0000000042.swd", "",
       refused +
           "SWD file out_0000000042.swd is the SWD file out_0000000041.swd, which this run also writes.\n"},
      {"seeds' files as hard links", seeds, "ln -f out_0000000041.swd out_0000000043.log_nml",
       "out_0000000041.swd",
       refused + "input echo out_0000000043.log_nml is the SWD file out_0000000041.swd, which this run also "
                 "writes.\n"},
      {"echo linked to the SWD file", "", "ln -s out.swd out.log_nml", "",
       refused + "input echo out.log_nml is the SWD file out.swd, which this run also writes.\n"},
      {"SWD file linked to the listing", "", "ln -s NERIX.LIS out.swd", "",
       refused + "SWD file out.swd is the listing NERIX.LIS, which this run also writes.\n"},
      {"SWD file and echo to the null device", "", "ln -s /dev/null out.swd && ln -s /dev/null out.log_nml",
       "", ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    scratch_dir dir;
    write_file(dir.file("case.inp"), small_sea(r.more));
    if (!r.more.empty()) {
      // The seeds' files of an earlier run.
      ASSERT_EQ(run_in(dir, "case.inp").status, 0);
    }
    ASSERT_EQ(std::system(("cd '" + dir.file(".") + "' && " + r.make).c_str()), 0);
    const std::string kept = r.kept.empty() ? std::string() : read_file(dir.file(r.kept));
    const bounded_run run = run_in(dir, "case.inp");
    if (r.message.empty()) {
      EXPECT_EQ(run.status, 0) << run.listing << run.err;
      continue;
    }
    EXPECT_EQ(run.status, 1) << run.listing << run.err;
    EXPECT_TRUE(contains(run.listing, " Error: Inconsistent input file:\n" + r.message)) << run.listing;
    EXPECT_FALSE(contains(run.listing, "Starting integration in time...")) << run.listing;
    if (!r.kept.empty()) {
      EXPECT_GT(kept.size(), 100u);
      EXPECT_EQ(read_file(dir.file(r.kept)), kept);
    }
    if (r.more.empty()) {  // no SWD file was written (a link stays a link)
      EXPECT_FALSE(std::filesystem::is_regular_file(std::filesystem::symlink_status(dir.file("out.swd"))));
    }
  }
}

// The SWD file and its echo take their places as one pair, whatever kind of file the echo is: an
// echo that cannot take its text ends the run with the earlier SWD file and echo as they were, and
// none where there were none. The echo is a link to a device that refuses every write (/dev/full),
// with and without an earlier result, or one of two hard links (written in place) that meets a
// file-size limit (a full disk) in its text of some 1.9 kB, beyond the SWD file's first block of
// 0.8 kB (the listing meets the limit too, and goes to standard error).
TEST(OutputFiles, EchoThatCannotBeWrittenLeavesTheEarlierPair) {
  struct row {
    const char* name;
    std::string grid;  // keys
    bool earlier;      // a run before, whose SWD file and echo must stay
    std::string make;  // shell commands run in the folder before the run
    rlim_t file_size;
  };
  const std::string wide = "  NX = 256\n  KXMAX = -6\n";
  const row rows[] = {
      {"echo a link to /dev/full", wide, true, "rm out.log_nml && ln -s /dev/full out.log_nml",
       RLIM_INFINITY},
      {"echo a link to /dev/full, no earlier files", wide, false, "ln -s /dev/full out.log_nml",
       RLIM_INFINITY},
      {"echo one of two hard links", "  NX = 32\n  KXMAX = -3\n", true, "ln out.log_nml other.log_nml", 1024},
  };
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    scratch_dir dir;
    write_file(dir.file("case.inp"),
               "&HOSM\n  SOLVER = 'Linear'\n  M = 1\n  HS = 2.5\n  TP = 7.0\n  H = 40.0\n" + r.grid +
                   "  TMAX = 100.0\n  SF_NOUT = 11\n  OUTFILE = 'out'\n/\n");
    if (r.earlier) {
      ASSERT_EQ(run_in(dir, "case.inp").status, 0);
    }
    ASSERT_EQ(std::system(("cd '" + dir.file(".") + "' && " + r.make).c_str()), 0);
    const std::string swd = read_file(dir.file("out.swd"));
    // (A link to /dev/full is never read: it would never end.)
    const bool device = std::filesystem::is_character_file(dir.file("out.log_nml"));
    const std::string echo = device ? std::string() : read_file(dir.file("out.log_nml"));
    const bounded_run run = run_in(dir, "case.inp", r.file_size);
    EXPECT_EQ(run.status, 1) << run.listing << run.err;
    if (r.file_size == RLIM_INFINITY) {
      EXPECT_TRUE(contains(
          run.listing, " Error: Could not write the input echo 'out.log_nml': No space left on device.\n"))
          << run.listing;
    }
    if (r.earlier) {
      EXPECT_EQ(read_swd(dir.file("out.swd")).records.size(), 12u);
      EXPECT_EQ(read_file(dir.file("out.swd")), swd);
    } else {
      EXPECT_FALSE(std::filesystem::exists(dir.file("out.swd")));
    }
    if (device) {
      EXPECT_TRUE(std::filesystem::is_symlink(dir.file("out.log_nml")));
    } else {
      EXPECT_GT(echo.size(), 1000u);
      EXPECT_EQ(read_file(dir.file("out.log_nml")), echo);
      EXPECT_EQ(read_file(dir.file("other.log_nml")), echo);
    }
    EXPECT_EQ(temporary_files(dir.file(".")), std::vector<std::string>{});
  }
}

// The screening log goes through the same trial and replacement as the SWD file: a log that is a
// named pipe is refused at once (its open held the run after its fourth step, deaf to SIGTERM),
// and a log that meets a file-size limit leaves the earlier log whole (it was cut at the limit,
// mid-line). 5000 legs make a log of 140 kB; the run writes no SWD file, so the log meets the
// limit first.
TEST(OutputFiles, ScreeningLogTakesTheWriterPath) {
  std::string legs;
  for (int k = 0; k < 5000; ++k) legs += std::to_string(100 + 8 * k) + " 0 3\n";
  const std::string input =
      "&HOSM\n  SOLVER = 'Linear'\n  M = 1\n  ITYPE = 1\n  HS = 2.0\n  TP = 8.0\n  NDIM = 1\n  NX = 8192\n"
      "  XDOM = 40960.0\n  KXMAX = 0.0\n  TMAX = 40.0\n  SF_NOUT = 9\n  SCREENING = 1\n"
      "  SCREENING_LOCATIONS = 'legs.dat'\n  SCREENING_ETAC = 0.1\n  SCREENING_TLAG = 5.0\n  OUTPUT = "
      "'swd_old'\n"
      "  OUTFILE = 'out'\n/\n";
  {
    SCOPED_TRACE("named pipe");
    scratch_dir dir;
    write_file(dir.file("s.inp"), input);
    write_file(dir.file("legs.dat"), legs);
    expect_pipe_refused(dir, "s.inp", "screening_out.log", "screening log");
  }
  {
    SCOPED_TRACE("file-size limit");
    scratch_dir dir;
    write_file(dir.file("s.inp"), input);
    write_file(dir.file("legs.dat"), legs);
    ASSERT_EQ(run_in(dir, "s.inp").status, 0);
    const std::string earlier = read_file(dir.file("screening_out.log"));
    ASSERT_GT(earlier.size(), 140000u);
    const bounded_run run = run_in(dir, "s.inp", 65536);
    EXPECT_EQ(run.status, 1) << run.listing << run.err;
    EXPECT_TRUE(contains(run.listing,
                         " Error: Could not write the screening log 'screening_out.log': File too "
                         "large.\n"))
        << run.listing;
    EXPECT_EQ(read_file(dir.file("screening_out.log")), earlier);
    EXPECT_EQ(temporary_files(dir.file(".")), std::vector<std::string>{});
  }
}

// An output that its flags, or its folder's, make append-only or immutable (chattr +a, +i) is
// refused when the input has been read, before the run sets up its sea and before anything but
// the listing is written: the earlier SWD file and its echo stay as they were, and no temporary
// file is left (an append-only folder would keep every one). Only a privileged process may set
// the flags, so elsewhere this is skipped.
TEST(OutputFiles, LockedOutputsAreRefusedBeforeTheSetUp) {
  struct row {
    const char* name;
    std::string locked;  // in the scratch folder
    int flag;
    std::string message;
  };
  const row rows[] = {
      {"append-only SWD file", "d/out.swd", FS_APPEND_FL,
       "Could not create the SWD file 'd/out.swd': The file is append-only (chattr +a), so no run can "
       "replace "
       "it."},
      {"immutable echo", "d/out.log_nml", FS_IMMUTABLE_FL,
       "Could not create the input echo 'd/out.log_nml': The file is immutable (chattr +i), so no run can "
       "replace it."},
      {"append-only folder", "d", FS_APPEND_FL,
       "Could not create the SWD file 'd/out.swd': Its folder is append-only (chattr +a), so no file in it "
       "can "
       "be replaced."},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    scratch_dir dir;
    std::filesystem::create_directory(dir.file("d"));
    std::string input = small_sea();
    input.replace(input.find("'out'"), 5, "'d/out'");
    write_file(dir.file("case.inp"), input);
    ASSERT_EQ(run_in(dir, "case.inp").status, 0);
    const std::string swd = read_file(dir.file("d/out.swd"));
    const std::string echo = read_file(dir.file("d/out.log_nml"));
    file_flags flags;
    if (!flags.set(dir.file(r.locked), r.flag)) GTEST_SKIP() << "no flags can be set here";
    const bounded_run run = run_in(dir, "case.inp");
    EXPECT_EQ(run.status, 1) << run.listing << run.err;
    EXPECT_TRUE(contains(run.listing, " Error: " + r.message + "\n")) << run.listing;
    EXPECT_FALSE(contains(run.listing, "Starting integration in time...")) << run.listing;
    EXPECT_EQ(read_file(dir.file("d/out.swd")), swd);
    EXPECT_EQ(read_file(dir.file("d/out.log_nml")), echo);
    EXPECT_EQ(temporary_files(dir.file("d")), std::vector<std::string>{});
  }
}

// In a seed loop, a later seed's SWD file that is a named pipe is refused when the input has been
// read, before the first seed runs: nothing but the listing is written, where the pipe used to be
// met only once the seeds before it had run to their end.
TEST(OutputFiles, LaterSeedsFileThatTakesNoResultsIsRefusedAtTheStart) {
  scratch_dir dir;
  write_file(dir.file("case.inp"), small_sea("  N_RAND_SEEDS = 3\n  RAND_SEED = 1\n"));
  const bounded_run run = expect_pipe_refused(dir, "case.inp", "out_0000000002.swd", "SWD file");
  EXPECT_FALSE(contains(run.listing, "Running rand_seed")) << run.listing;
  EXPECT_FALSE(std::filesystem::exists(dir.file("out_0000000001.swd")));
}

// A run refused while it sets up (an output folder that does not exist, a structures file it
// cannot read, a sea its grid cannot carry in 1 m of water) leaves nothing but its listing: the FFT wisdom of
// its planning is written only once the set-up has passed, and the listing does not say that new
// wisdom is calculated for the file ("Info: FFTW wisdom file not found. Calculating new FFTW
// wisdom." comes with the wisdom that is written).
TEST(OutputFiles, RunRefusedAtItsSetUpWritesNoWisdom) {
  struct row {
    const char* name;
    std::string keys;
    std::string message;
  };
  const row rows[] = {
      {"output folder that does not exist", "  OUTFILE = 'nodir/out'\n",
       "Could not create the SWD file 'nodir/out.swd': No such file or directory."},
      {"structures file it cannot read", "  SCREENING = 1\n  SCREENING_LOCATIONS = 'legs.dat'\n",
       "Error reading file legs.dat, line 1: a structure needs three numbers"},
      {"sea its grid cannot carry", "  H = 1.0\n", "on the grid, more than 1.5 times HS = 1.0."},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    scratch_dir dir;
    write_file(dir.file("legs.dat"), "50.0 0.0\n");
    std::string input = small_sea(r.keys);
    // The row's OUTFILE comes first in the namelist; the later one of small_sea is dropped.
    if (r.keys.find("OUTFILE") != std::string::npos) input.erase(input.rfind("  OUTFILE = 'out'\n"), 18);
    write_file(dir.file("case.inp"), input);
    const bounded_run run = run_in(dir, "case.inp");
    EXPECT_EQ(run.status, 1) << run.listing << run.err;
    EXPECT_TRUE(contains(run.listing, r.message)) << run.listing;
    EXPECT_FALSE(contains(run.listing, "FFTW wisdom")) << run.listing;
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.file(""))) {
      const std::string name = entry.path().filename().string();
      if (name != "out.txt" && name != "err.txt") left.push_back(name);  // the runner's captures
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"NERIX.LIS", "case.inp", "legs.dat"}));
  }
}

// A listing lost to a file-size limit no longer hides what follows: its lines go to standard
// error, so the SWD file that meets the same limit later is named there, and the exit status is 1
// for a run that failed, not only for a lost listing.
TEST(OutputFiles, LostListingLeavesTheSwdFailureOnStandardError) {
  scratch_dir dir;
  write_file(dir.file("case.inp"), small_sea());
  const bounded_run run = run_in(dir, "case.inp", 2048);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(contains(run.err,
                       "Error: The listing file NERIX.LIS cannot be written (File too large); its "
                       "further lines go to standard error"))
      << run.err;
  EXPECT_TRUE(contains(run.err, " Error: Could not write the SWD file 'out.swd': File too large.\n"))
      << run.err;
  // Fewer than the 12 steps of the run, and the header says how many.
  const swd_file_contents swd = read_swd(dir.file("out.swd"));
  EXPECT_LT(swd.records.size(), 12u);
  EXPECT_EQ(static_cast<std::size_t>(swd.nsteps), swd.records.size());
}

}  // namespace
}  // namespace nerix::test
