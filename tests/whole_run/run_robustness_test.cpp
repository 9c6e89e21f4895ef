// Whole runs of the built program as scripts and batch systems meet it: command lines with a
// stray "/", a run stopped by a signal, standard output closed under it, a descriptor on the
// listing file handed down by the caller, a size beyond any machine's memory, a file-size limit,
// a run that fails on its input where an earlier run left its results, a folder out of inodes,
// output names that lead to a named pipe, and an input file or data files that are named pipes.
// Every run here has a time limit: a run that hangs is killed and fails its test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "framework/pipe_writer.hpp"
#include "framework/platform.hpp"
#include "whole_run/whole_run.hpp"

namespace nerix::test {
namespace {

using testing::read_file;
using testing::scratch_dir;
using testing::write_file;

// A small long-crested linear sea: a run of a fraction of a second.
const std::string small_sea =
    "&HOSM\n  SOLVER = 'Linear'\n  M = 1\n  ITYPE = 1\n  HS = 2.0\n  TP = 8.0\n  NDIM = 1\n  NX = 64\n"
    "  TMAX = 40.0\n  SF_NOUT = 9\n  OUTFILE = 'sea'\n/\n";

// What standard output of a started run is connected to: a file, a pipe whose reading end is
// already closed, or nothing (the descriptor closed, `nerix case.inp >&-`).
enum class standard_output { file, closed_pipe, closed };

// What a started run is handed beside its standard streams: nothing, or descriptor 3 open for
// appending on NERIX.LIS in its folder (`nerix case.inp 3>>NERIX.LIS`).
enum class inherited { none, listing_on_3 };

// The built program started in `dir` with `arguments`; standard error goes to "err.txt",
// standard output as `out` says. `file_size_limit` is the soft limit of the size of the files it
// writes (`ulimit -f`), with the default action of SIGXFSZ (the process is killed) as a shell
// leaves it.
class started_run {
 public:
  started_run(const scratch_dir& dir, const std::vector<std::string>& arguments,
              standard_output out = standard_output::file, inherited extra = inherited::none,
              rlim_t file_size_limit = RLIM_INFINITY)
      : dir_(dir) {
    int pipe_ends[2] = {-1, -1};
    if (out == standard_output::closed_pipe && ::pipe(pipe_ends) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      if (::chdir(dir.file(".").c_str()) != 0) ::_exit(120);
      const int err = ::open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int std_out =
          out == standard_output::file ? ::open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644) : pipe_ends[1];
      if (out == standard_output::closed_pipe) ::close(pipe_ends[0]);
      ::dup2(err, STDERR_FILENO);
      if (out == standard_output::closed)
        ::close(STDOUT_FILENO);
      else
        ::dup2(std_out, STDOUT_FILENO);
      if (file_size_limit != RLIM_INFINITY) {
        rlimit r{};
        ::getrlimit(RLIMIT_FSIZE, &r);
        r.rlim_cur = file_size_limit;
        if (::setrlimit(RLIMIT_FSIZE, &r) != 0) ::_exit(123);
        std::signal(SIGXFSZ, SIG_DFL);
      }
      if (extra == inherited::listing_on_3) {
        const int listing = ::open("NERIX.LIS", O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (listing < 0 || (listing != 3 && ::dup2(listing, 3) != 3)) ::_exit(122);
      }
      std::vector<char*> argv{const_cast<char*>(NERIX_EXE)};
      for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(NERIX_EXE, argv.data());
      ::_exit(121);
    }
    if (out == standard_output::closed_pipe) {
      ::close(pipe_ends[0]);  // no reader: every write to standard output meets a closed pipe
      ::close(pipe_ends[1]);
    }
  }
  ~started_run() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  void signal(int number) const { ::kill(pid_, number); }

  // Waits up to `seconds` for the end; the exit status, 128 + n for a run killed by signal n, or
  // -1 (and the run killed) when it did not end in time.
  int wait(int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      const pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        pid_ = -1;
        if (WIFEXITED(status)) return WEXITSTATUS(status);
        if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
        return -2;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

  // Waits up to `seconds` until `ready` holds.
  bool wait_until(int seconds, const std::function<bool()>& ready) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      if (ready()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  std::string listing() const { return read_file(dir_.file("NERIX.LIS")); }
  std::string out() const { return read_file(dir_.file("out.txt")); }
  std::string err() const { return read_file(dir_.file("err.txt")); }

 private:
  const scratch_dir& dir_;
  pid_t pid_ = -1;
};

constexpr int time_limit = 120;  // seconds; the runs here take a few, also under the sanitizers

// Command lines and an argument file with a "/" that names nothing: the parser reports it and
// moves on, and the run ends as its input says.
TEST(RunRobustness, SlashWithoutNameNeitherHangsNorStopsTheRun) {
  struct row {
    std::vector<std::string> arguments;
    int status;
    const char* listing;
  };
  const row rows[] = {
      {{"/", "sea.inp"}, 1, "ERROR: The input file / cannot be opened for reading."},
      {{"sea.inp", "/", "x"}, 0, "Time spent:"},
      {{"sea.inp", "/ "}, 0, "Time spent:"},
      {{"sea.inp", "/ARGFILE=args.txt"}, 0, "Time spent:"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.arguments[0] + " " + r.arguments[1]);
    scratch_dir dir;
    write_file(dir.file("sea.inp"), small_sea);
    write_file(dir.file("args.txt"), "[NERIX]\n/ \n");
    started_run run(dir, r.arguments);
    EXPECT_EQ(run.wait(time_limit), r.status) << run.listing() << run.err();
    EXPECT_TRUE(contains(run.out(), "Cmd.Line: Missing command line argument after / ")) << run.out();
    EXPECT_TRUE(contains(run.listing(), r.listing)) << run.listing();
  }
}

// A long run stopped by SIGINT or SIGTERM: it stops at its next safe point with a line saying so
// on the listing and standard error, exits with 128 + the signal, and leaves an SWD file of whole
// steps whose header announces exactly those.
TEST(RunRobustness, SignalStopsTheRunBetweenWholeSteps) {
  for (const int number : {SIGTERM, SIGINT}) {
    const std::string name = number == SIGTERM ? "SIGTERM" : "SIGINT";
    SCOPED_TRACE(name);
    scratch_dir dir;
    write_file(dir.file("long.inp"),
               "&HOSM\n  M = 3\n  ITYPE = 1\n  HS = 4.0\n  TP = 9.0\n  NDIM = 1\n  NX = 256\n"
               "  TMAX = 100000.0\n  SF_NOUT = 100000\n  OUTFILE = 'long'\n/\n");
    started_run run(dir, {"long.inp"});
    // The listing shows the run going as it goes; wait for a few steps in the file.
    const bool going = run.wait_until(time_limit, [&] {
      std::error_code ec;
      return contains(run.listing(), "Starting integration in time...") &&
             std::filesystem::file_size(dir.file("long.swd"), ec) > 20000 && !ec;
    });
    ASSERT_TRUE(going) << run.listing() << run.err();
    run.signal(number);
    ASSERT_EQ(run.wait(time_limit), 128 + number) << run.listing() << run.err();

    const std::string line = "Run stopped by " + name + " at t = ";
    EXPECT_TRUE(contains(run.listing(), " " + line)) << run.listing();
    EXPECT_TRUE(contains(run.err(), line)) << run.err();
    const swd_file_contents swd = read_swd(dir.file("long.swd"));
    EXPECT_EQ(swd.trailing_bytes, 0u);
    EXPECT_GE(swd.records.size(), 2u);
    EXPECT_EQ(swd.nsteps, static_cast<std::int32_t>(swd.records.size()));
  }
}

// A stop signal after "Starting integration in time..." but before the first output step is
// written (here while the kinematics of t = 0 carry the potential down in 500 stages, some seconds
// of the run) says that no step was written and that the earlier files are kept, as they are: the
// SWD file and its echo of an earlier run stay as they were.
TEST(RunRobustness, SignalBeforeTheFirstOutputStepSaysNoStepWasWritten) {
  scratch_dir dir;
  write_file(dir.file("slow.inp"),
             "&HOSM\n  M = 5\n  ITYPE = 1\n  HS = 4.0\n  TP = 9.0\n  NDIM = 1\n  NX = 4096\n  KXMAX = -6\n"
             "  N_STEP_H2 = 500\n  TMAX = 100.0\n  SF_NOUT = 3\n  OUTFILE = 'slow'\n/\n");
  write_file(dir.file("slow.swd"), "an earlier result\n");
  write_file(dir.file("slow.log_nml"), "an earlier echo\n");
  started_run run(dir, {"slow.inp"});
  const bool begun =
      run.wait_until(time_limit, [&] { return contains(run.listing(), "Starting integration in time..."); });
  ASSERT_TRUE(begun) << run.listing() << run.err();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  run.signal(SIGTERM);
  ASSERT_EQ(run.wait(time_limit), 128 + SIGTERM) << run.listing() << run.err();
  const std::string line =
      "Run stopped by SIGTERM at t = 0.0, before its first output step: no step was written, and earlier "
      "output files of this name are kept.";
  EXPECT_TRUE(contains(run.listing(), " " + line + "\n")) << run.listing();
  EXPECT_TRUE(contains(run.err(), line)) << run.err();
  EXPECT_EQ(read_file(dir.file("slow.swd")), "an earlier result\n");
  EXPECT_EQ(read_file(dir.file("slow.log_nml")), "an earlier echo\n");
}

// A stop request during a set-up of minutes (the second-order sums of a large short-crested sea;
// the stream-function iteration of a high order, a dense system of 2004 equations per step): the
// run ends within seconds, before its first output step, with the line that names the signal and
// 128 + the signal, and an earlier SWD file of the same name stays as it was. The signal comes
// once the long loop is under way (after the line printed just before it, or a second into an
// iteration that prints nothing before its end), and the line that the loop's end prints never
// comes.
TEST(RunRobustness, SignalDuringTheSetUpEndsTheRunBeforeItsFirstStep) {
  struct row {
    const char* name;
    std::string input;
    const char* begun;  // the last line of the listing before the loop
    int settle_ms;      // then the wait until the loop is surely under way
    const char* end_of_loop;
  };
  const row rows[] = {
      {"second-order sums",
       "&HOSM\n  SOLVER = 'SecondOrder'\n  M = 2\n  ITYPE = 1\n  HS = 4.0\n  TP = 10.0\n  H = 100.0\n"
       "  NDIM = 2\n  NX = 512\n  NY = 512\n  NJ = 4\n  KXMAX = -6\n  KYMAX = -6\n  TMAX = 100.0\n"
       "  SF_NOUT = 11\n  OUTFILE = 'big'\n/\n",
       "Consider using the SecondOrderODE solver instead.", 0, "Superharmonic:"},
      {"stream-function iteration",
       "&HOSM\n  SOLVER = 'Fenton'\n  ORDER = 1000\n  WAVE_HEIGHT = 0.5\n  WAVE_LENGTH = 120.0\n  H = 20.0\n"
       "  TMAX = 10.0\n  SF_NOUT = 3\n  OUTFILE = 'big'\n/\n",
       "It is worthy to do some quality convergence tests on the wave generated.", 1000,
       "Fenton optimization converged"},
  };
  // From the signal to the end: a fraction of a second in a Release build; the bound leaves room
  // for the sanitizers and a busy machine, and is far below the minutes of either set-up.
  constexpr int stop_limit = 20;
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    scratch_dir dir;
    write_file(dir.file("big.inp"), r.input);
    write_file(dir.file("big.swd"), "an earlier result\n");
    started_run run(dir, {"big.inp"});
    const bool begun = run.wait_until(time_limit, [&] { return contains(run.listing(), r.begun); });
    ASSERT_TRUE(begun) << run.listing() << run.err();
    std::this_thread::sleep_for(std::chrono::milliseconds(r.settle_ms));
    run.signal(SIGTERM);
    ASSERT_EQ(run.wait(stop_limit), 128 + SIGTERM) << run.listing() << run.err();

    const std::string line = "Run stopped by SIGTERM during the set-up, before its first output step.";
    EXPECT_TRUE(contains(run.listing(), " " + line + "\n")) << run.listing();
    EXPECT_TRUE(contains(run.err(), line)) << run.err();
    EXPECT_FALSE(contains(run.listing(), r.end_of_loop)) << run.listing();
    EXPECT_FALSE(contains(run.listing(), "Starting integration in time...")) << run.listing();
    EXPECT_EQ(read_file(dir.file("big.swd")), "an earlier result\n");
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
  }
}

// Standard output read by a program that has gone (`nerix case.inp | head -1`): the progress
// lines are dropped and the run ends as it would have.
TEST(RunRobustness, ClosedStandardOutputDoesNotEndTheRun) {
  scratch_dir dir;
  write_file(dir.file("sea.inp"), small_sea);
  started_run run(dir, {"sea.inp"}, standard_output::closed_pipe);
  EXPECT_EQ(run.wait(time_limit), 0) << run.listing() << run.err();
  EXPECT_TRUE(contains(run.listing(), "Time spent:")) << run.listing();
  EXPECT_EQ(read_swd(dir.file("sea.swd")).records.size(), 10u);
}

// Standard output closed by the caller (`nerix case.inp >&-`): the listing file does not take its
// descriptor, so every progress line stands in it once, not a second time from standard output.
TEST(RunRobustness, ClosedStandardOutputIsNotTheListing) {
  scratch_dir dir;
  write_file(dir.file("sea.inp"), small_sea);
  started_run run(dir, {"sea.inp"}, standard_output::closed);
  EXPECT_EQ(run.wait(time_limit), 0) << run.listing() << run.err();
  const std::string listing = run.listing();
  for (const std::string line : {"\n  0% [--D --:--:--]\n", "\n100% ["}) {
    const std::size_t first = listing.find(line);
    EXPECT_NE(first, std::string::npos) << listing;
    EXPECT_EQ(listing.find(line, first + 1), std::string::npos) << listing;
  }
  EXPECT_EQ(read_swd(dir.file("sea.swd")).records.size(), 10u);
}

// A file-size limit (`ulimit -f`, as batch systems set one) that the SWD file reaches ends the run
// as a full disk does, not by SIGXFSZ: the message names the file, the exit status is 1, and no
// fragment is left. Reached inside the first block (the header and the first step of 16416 bytes),
// it leaves the earlier file of the name and its echo as they were, and no temporary file; reached
// later, the file ends with its last whole step, its header says how many, and the earlier file
// is kept beside it, named on the listing.
TEST(RunRobustness, FileSizeLimitEndsTheRunAsAFullDisk) {
  struct row {
    rlim_t limit;
    std::size_t steps;  // whole steps left in the file; 0: the earlier file stays
  };
  for (const row r : {row{10240, 0}, row{102400, 6}}) {
    SCOPED_TRACE(r.limit);
    scratch_dir dir;
    write_file(dir.file("case.inp"),
               "&HOSM\n  SOLVER = 'Linear'\n  M = 1\n  HS = 2.0\n  TP = 10.0\n  NDIM = 1\n  NX = 1024\n"
               "  TMAX = 100.0\n  SF_NOUT = 50\n  OUTFILE = 'keep'\n/\n");
    write_file(dir.file("keep.swd"), "an earlier result\n");
    write_file(dir.file("keep.log_nml"), "its echo\n");
    started_run run(dir, {"case.inp"}, standard_output::file, inherited::none, r.limit);
    EXPECT_EQ(run.wait(time_limit), 1) << run.listing() << run.err();
    EXPECT_TRUE(contains(run.listing(), " Error: Could not write the SWD file 'keep.swd': File too large.\n"))
        << run.listing();
    std::vector<std::string> kept;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      if (entry.path().extension() == ".tmp") kept.push_back(entry.path().filename().string());
    if (r.steps == 0) {
      EXPECT_EQ(read_file(dir.file("keep.swd")), "an earlier result\n");
      EXPECT_EQ(read_file(dir.file("keep.log_nml")), "its echo\n");
      EXPECT_EQ(kept, std::vector<std::string>{});
    } else {
      const swd_file_contents swd = read_swd(dir.file("keep.swd"));
      EXPECT_EQ(swd.records.size(), r.steps);
      EXPECT_EQ(static_cast<std::size_t>(swd.nsteps), r.steps);
      EXPECT_EQ(swd.trailing_bytes, 0u);
      ASSERT_EQ(kept.size(), 1u);
      EXPECT_EQ(read_file(dir.file(kept[0])), "an earlier result\n");
      EXPECT_TRUE(contains(run.listing(), "the earlier file of that name is kept as '" + kept[0] + "'.\n"))
          << run.listing();
    }
  }
}

// A listing file the caller holds open (`nerix case.inp 3>>NERIX.LIS`) is not one the program
// opened: the listing is opened as usual, and the banner and the run's lines go to it, not to
// standard output (which gets the progress lines only).
TEST(RunRobustness, InheritedDescriptorOnTheListingFileIsNotTheListing) {
  scratch_dir dir;
  write_file(dir.file("sea.inp"), small_sea);
  write_file(dir.file("NERIX.LIS"), "earlier listing\n");
  started_run run(dir, {"sea.inp"}, standard_output::file, inherited::listing_on_3);
  EXPECT_EQ(run.wait(time_limit), 0) << run.listing() << run.err();
  for (const char* line : {"N E R I X", "Time spent:"}) {
    EXPECT_TRUE(contains(run.listing(), line)) << run.listing();
    EXPECT_FALSE(contains(run.out(), line)) << run.out();
  }
  EXPECT_EQ(read_file(dir.file("NERIX.LIS.bak")), "earlier listing\n");
}

// A grid no machine could hold is refused before anything is allocated, naming the keys and
// the bytes.
TEST(RunRobustness, RunBeyondTheMemoryIsRefusedBeforeAllocating) {
  scratch_dir dir;
  write_file(dir.file("huge.inp"),
             "&HOSM\n  ITYPE = 1\n  HS = 4.0\n  TP = 9.0\n  NDIM = 2\n  NX = 1048576\n  NY = 1048576\n"
             "  TMAX = 100.0\n  SF_NOUT = 5\n  OUTFILE = 'huge'\n/\n");
  started_run run(dir, {"huge.inp"});
  EXPECT_EQ(run.wait(time_limit), 1) << run.listing() << run.err();
  const std::string listing = run.listing();
  EXPECT_TRUE(contains(listing, " Error: Not enough memory for this run:")) << listing;
  EXPECT_TRUE(contains(listing, "nx = 1048576, ny = 1048576")) << listing;
  EXPECT_TRUE(contains(listing, " bytes (")) << listing;
  EXPECT_FALSE(std::filesystem::exists(dir.file("huge.swd")));
}

// A run that fails on an input file (missing, unreadable as structures, an initial state that is
// no number) leaves the SWD file and the input echo of an earlier run of the same name as they
// were: the echo beside an SWD file, from which a restart takes its grid, is always that of its run.
TEST(RunRobustness, FailingInputLeavesTheEarlierResult) {
  struct row {
    const char* name;
    const char* keys;       // added to the earlier run's input
    const char* data_file;  // written with `data`, or nullptr for none
    const char* data;
    const char* listing;
  };
  const char* const screening = "  SCREENING = 1\n  SCREENING_LOCATIONS = 'st.dat'\n";
  const row rows[] = {
      {"missing structures file", screening, nullptr, nullptr,
       "The structures file st.dat cannot be opened for reading."},
      {"structures file of text", screening, "st.dat", "one two three\n",
       "Error reading file st.dat, line 1"},
      {"initial state that is no number on another grid",
       "  NX = 128\n  KXMAX = 0.5\n  ITYPE = 2\n  INIT_FMT = 10\n  INITFILE = 'state.dat'\n", "state.dat",
       "0.0 0.0 nan 0.0\n", "Error in the initial-condition file state.dat, line 1"},
  };
  const std::string base = small_sea.substr(0, small_sea.find("  OUTFILE"));
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    scratch_dir dir;
    write_file(dir.file("keep.inp"), base + "  OUTFILE = 'keep'\n/\n");
    started_run good(dir, {"keep.inp"});
    ASSERT_EQ(good.wait(time_limit), 0) << good.listing();
    const std::string result = read_file(dir.file("keep.swd"));
    const std::string echo = read_file(dir.file("keep.log_nml"));
    ASSERT_GT(result.size(), 100u);
    ASSERT_NE(echo.find(" NML%NX = 64\n"), std::string::npos) << echo;

    if (r.data_file != nullptr) write_file(dir.file(r.data_file), r.data);
    write_file(dir.file("bad.inp"), base + r.keys + "  OUTFILE = 'keep'\n/\n");
    started_run bad(dir, {"bad.inp"});
    EXPECT_EQ(bad.wait(time_limit), 1) << bad.listing();
    EXPECT_TRUE(contains(bad.listing(), r.listing)) << bad.listing();
    EXPECT_EQ(read_file(dir.file("keep.swd")), result);
    EXPECT_EQ(read_file(dir.file("keep.log_nml")), echo);
  }
}

// An input file that is one of the files the run writes, under its own name, another spelling or
// a link, is refused before any file is touched: the input stays as it was. The input file itself
// is compared with the listing before the listing is opened (the message on standard error only);
// every file the run reads is compared with every output once the input is read.
TEST(RunRobustness, InputThatIsAnOutputIsRefusedAndKept) {
  const std::string sea = small_sea.substr(0, small_sea.find("  OUTFILE"));
  struct row {
    const char* name;
    std::string input_text;  // written to `input`, or to "real.inp" when `kept` is set
    std::string input;       // the command-line argument
    std::string kept;        // the file that must stay as it was: `input` when empty
    std::string make;        // shell commands run in the folder before the run
    bool on_standard_error;  // refused before the listing is opened
    std::string message;
  };
  const std::string refused = "        The input file ";
  const row rows[] = {
      {"SWD file", sea + "  OUTFILE = 'case'\n/\n", "case.swd", "", "", false,
       refused + "case.swd is the SWD file case.swd, which this run writes.\n"},
      {"echo", sea + "  OUTFILE = 'case'\n/\n", "case.log_nml", "", "", false,
       refused + "case.log_nml is the input echo case.log_nml, which this run writes.\n"},
      {"wisdom file", sea + "  OUTFILE = 'case'\n/\n", "my_wisdom.dat", "", "", false,
       refused + "my_wisdom.dat is the FFT wisdom file my_wisdom.dat, which this run writes.\n"},
      {"listing", sea + "  OUTFILE = 'case'\n/\n", "NERIX.LIS", "", "", true,
       "Error: The input file NERIX.LIS is the listing NERIX.LIS, which this run writes.\n"},
      // Opening the listing would move the earlier one over the input.
      {"listing backup", sea + "  OUTFILE = 'case'\n/\n", "NERIX.LIS.bak", "", "echo earlier >NERIX.LIS",
       true,
       "Error: The input file NERIX.LIS.bak is the backup of the listing NERIX.LIS.bak, which this run "
       "writes.\n"},
      {"another spelling", sea + "  OUTFILE = 'sub/case'\n/\n", "./sub/../sub/case.swd", "sub/case.swd",
       "mkdir sub && mv real.inp sub/case.swd", false,
       refused + "./sub/../sub/case.swd is the SWD file sub/case.swd, which this run writes.\n"},
      {"symbolic link", sea + "  OUTFILE = 'case'\n/\n", "real.inp", "real.inp", "ln -s real.inp case.swd",
       false, refused + "real.inp is the SWD file case.swd, which this run writes.\n"},
      {"hard link", sea + "  OUTFILE = 'case'\n/\n", "real.inp", "real.inp", "ln real.inp case.log_nml",
       false, refused + "real.inp is the input echo case.log_nml, which this run writes.\n"},
      {"SWD file of a seed", sea + "  N_RAND_SEEDS = 3\n  RAND_SEED = 41\n  OUTFILE = 's'\n/\n",
       "s_0000000042.swd", "", "", false,
       refused + "s_0000000042.swd is the SWD file s_0000000042.swd, which this run writes.\n"},
      {"screening log", sea + "  SCREENING = 1\n  OUTFILE = 'case'\n/\n", "screening_case.log", "", "", false,
       refused + "screening_case.log is the screening log screening_case.log, which this run writes.\n"},
      // The input check reads a spectrum file, so the run would go on and write over it.
      {"spectrum file",
       "&HOSM\n  SOLVER = 'Linear'\n  M = 1\n  ITYPE = 3\n  INITFILE = 'spec.swd'\n  H = 30.0\n  NDIM = 1\n"
       "  NX = 256\n  XDOM = 4000.0\n  KXMAX = 0.0\n  TMAX = 40.0\n  SF_NOUT = 9\n  OUTFILE = 'spec'\n/\n",
       "real.inp", "spec.swd",
       "printf 'n_freq\\n5\\nfreqs\\n0.06 0.08 0.10 0.12 0.14\\nspectrum\\n0.5\\n4\\n6\\n3\\n1\\n' >spec.swd",
       false,
       "        The spectrum file (initfile) spec.swd is the SWD file spec.swd, which this run writes.\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    scratch_dir dir;
    write_file(dir.file(r.kept.empty() ? r.input : "real.inp"), r.input_text);
    if (!r.make.empty()) {
      ASSERT_EQ(std::system(("cd '" + dir.file(".") + "' && " + r.make).c_str()), 0);
    }
    const std::string kept = dir.file(r.kept.empty() ? r.input : r.kept);
    const std::string before = read_file(kept);
    ASSERT_FALSE(before.empty());
    started_run run(dir, {r.input});
    EXPECT_EQ(run.wait(time_limit), 1) << run.listing() << run.err();
    EXPECT_TRUE(contains(r.on_standard_error ? run.err() : run.listing(), r.message))
        << run.listing() << run.err();
    EXPECT_EQ(read_file(kept), before);
  }
}

// A folder out of inodes (a small file system; an inode quota on a cluster behaves alike): the
// second run cannot make the temporary file of its SWD file's first block, and ends naming the
// file, with the SWD file and the echo of the first run as they were. The folder is a tmpfs of 3
// inodes (its root and the first run's two files), mounted in a mount namespace of a copy of this
// process, which nothing else sees; where this process may not make one, the test is skipped.
TEST(RunRobustness, FolderOutOfInodesKeepsTheEarlierResult) {
  scratch_dir dir;
  std::filesystem::create_directory(dir.file("d"));
  const std::string sea =
      "&HOSM\n  SOLVER = 'Linear'\n  M = 1\n  HS = 2.5\n  TP = 7.0\n  H = 40.0\n  NDIM = 1\n"
      "  KXMAX = -6\n  TMAX = 100.0\n  SF_NOUT = 11\n  OUTFILE = 'd/out'\n";
  write_file(dir.file("small.inp"), sea + "  NX = 256\n/\n");
  write_file(dir.file("large.inp"), sea + "  NX = 8192\n/\n");
  const auto in_own_mount = [&](const std::function<bool()>& body) {
    return succeeds_in_separate_process([&] {
      return ::unshare(CLONE_NEWNS) == 0 &&
             ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
             ::mount("tmpfs", dir.file("d").c_str(), "tmpfs", 0, "size=64k,nr_inodes=3") == 0 && body();
    });
  };
  if (!in_own_mount([] { return true; })) GTEST_SKIP() << "no mount namespace of its own here";
  const std::string report = dir.file("report.txt");
  EXPECT_TRUE(in_own_mount([&] {
    started_run first(dir, {"small.inp"});
    if (first.wait(time_limit) != 0) {
      write_file(report, "first run: " + first.listing());
      return false;
    }
    const std::string result = read_file(dir.file("d/out.swd"));
    const std::string echo = read_file(dir.file("d/out.log_nml"));
    started_run second(dir, {"large.inp"});
    const int status = second.wait(time_limit);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("d")))
      left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    write_file(report, "second run, status " + std::to_string(status) + ": " + second.listing());
    return status == 1 &&
           contains(second.listing(),
                    " Error: Could not create the SWD file 'd/out.swd': No space left on device.\n") &&
           result.size() > 1000 && read_file(dir.file("d/out.swd")) == result && !echo.empty() &&
           read_file(dir.file("d/out.log_nml")) == echo &&
           left == std::vector<std::string>{"out.log_nml", "out.swd"};
  })) << read_file(report);
}

// An SWD file or an echo whose name leads to a named pipe (a link to a FIFO) is refused at once,
// naming the file: the run neither waits for a reader nor leaves a stop signal unheard.
TEST(RunRobustness, NameThatLeadsToAPipeIsRefusedAtOnce) {
  struct row {
    const char* name;
    const char* listing;
  };
  for (const row r :
       {row{"sea.swd",
            " Error: Could not create the SWD file 'sea.swd': Not a regular file (a named pipe).\n"},
        row{"sea.log_nml",
            " Error: Could not create the input echo 'sea.log_nml': Not a regular file (a named pipe).\n"}}) {
    SCOPED_TRACE(r.name);
    scratch_dir dir;
    write_file(dir.file("sea.inp"), small_sea);
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0644), 0);
    std::filesystem::create_symlink("pipe", dir.file(r.name));
    started_run run(dir, {"sea.inp"});
    EXPECT_EQ(run.wait(time_limit), 1) << run.listing() << run.err();
    EXPECT_TRUE(contains(run.listing(), r.listing)) << run.listing();
  }
}

// An input file that is a named pipe (`nerix <(cat case.inp)` gives one too) is read as it comes.
// With no writer the run waits, and SIGTERM or SIGINT ends the wait at once with the stop line and
// 128 + the signal, before anything is set up; with a writer that pauses before its text and
// between its pieces, the run is the run of the same input from a regular file.
TEST(RunRobustness, InputFileThatIsAPipe) {
  constexpr int stop_limit = 10;  // seconds; the wait ends within a tenth of one
  for (const int number : {SIGTERM, SIGINT}) {
    const std::string name = number == SIGTERM ? "SIGTERM" : "SIGINT";
    SCOPED_TRACE(name);
    scratch_dir dir;
    ASSERT_EQ(::mkfifo(dir.file("sea.inp").c_str(), 0644), 0);
    started_run run(dir, {"sea.inp"});
    ASSERT_TRUE(
        run.wait_until(time_limit, [&] { return contains(run.listing(), "Reading namelist data from:"); }))
        << run.listing() << run.err();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // well inside the wait
    run.signal(number);
    ASSERT_EQ(run.wait(stop_limit), 128 + number) << run.listing() << run.err();
    const std::string line = "Run stopped by " + name + " during the set-up, before its first output step.";
    EXPECT_TRUE(contains(run.listing(), " Reading namelist data from: sea.inp\n " + line + "\n"))
        << run.listing();
    EXPECT_TRUE(contains(run.err(), line)) << run.err();
  }

  scratch_dir plain;
  write_file(plain.file("sea.inp"), small_sea);
  started_run reference(plain, {"sea.inp"});
  ASSERT_EQ(reference.wait(time_limit), 0) << reference.listing() << reference.err();

  scratch_dir dir;
  const std::string path = dir.file("sea.inp");
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
  started_run run(dir, {"sea.inp"});
  std::thread writer([&] {
    // The run opens the pipe without waiting for a writer; the writer's open succeeds once it has.
    const int fd = testing::open_pipe_writer(path, std::chrono::seconds(time_limit));
    if (fd < 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::size_t half = small_sea.size() / 2;
    (void)!::write(fd, small_sea.data(), half);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    (void)!::write(fd, small_sea.data() + half, small_sea.size() - half);
    ::close(fd);
  });
  const int status = run.wait(time_limit);
  writer.join();
  ASSERT_EQ(status, 0) << run.listing() << run.err();
  const swd_file_contents expected = read_swd(plain.file("sea.swd"));
  const swd_file_contents actual = read_swd(dir.file("sea.swd"));
  ASSERT_EQ(actual.nsteps, expected.nsteps);
  EXPECT_EQ(actual.records, expected.records);
}

// A data file that is a named pipe (or leads to one through a link) is refused by the input check
// at once, naming the key and the file, before anything opens it: the reading of a data file opens
// it more than once and goes back in it, and the open would wait for a writer that never comes.
TEST(RunRobustness, DataFileThatIsAPipeIsRefusedAtOnce) {
  struct row {
    const char* keys;
    const char* line;
  };
  const std::string small_grid =
      "  NDIM = 1\n  NX = 16\n  XDOM = 400.0\n  KXMAX = 0.0\n  TMAX = 20.0\n  SF_NOUT = 3\n";
  constexpr int refusal_limit = 20;  // seconds; the refusal takes a fraction of one
  const row rows[] = {
      {"  SOLVER = 'Linear'\n  M = 1\n  ITYPE = 2\n  INIT_FMT = 10\n  INITFILE = 'pipe'\n  H = 40.0\n",
       "The initial-state file pipe is a named pipe, not a regular file. Check 'initfile' in input file."},
      {"  SOLVER = 'Linear'\n  M = 1\n  ITYPE = 3\n  INITFILE = 'link'\n  H = 40.0\n",
       "The spectrum file link is a named pipe, not a regular file. Check 'initfile' in input file."},
      {"  ITYPE = 1\n  HS = 1.0\n  TP = 8.0\n  H = 40.0\n  VARDEPTH = 1\n  BATHYMETRY_FILE = 'pipe'\n",
       "The bathymetry file pipe is a named pipe, not a regular file. Check 'bathymetry_file' in input "
       "file."},
      {"  ITYPE = 6\n  H = 40.0\n  INFLUXING = 1\n  INFLUX_FILE = 'pipe'\n",
       "The influx file pipe is a named pipe, not a regular file. Check 'influx_file' in input file."},
      {"  SOLVER = 'Linear'\n  M = 1\n  ITYPE = 1\n  HS = 1.0\n  TP = 8.0\n  SCREENING = 1\n"
       "  SCREENING_LOCATIONS = 'pipe'\n",
       "The structures file pipe is a named pipe, not a regular file. Check 'screening_locations' in input "
       "file."},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.keys);
    scratch_dir dir;
    write_file(dir.file("sea.inp"), "&HOSM\n" + std::string(r.keys) + small_grid + "  OUTFILE = 'sea'\n/\n");
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0644), 0);
    std::filesystem::create_symlink("pipe", dir.file("link"));
    started_run run(dir, {"sea.inp"});
    ASSERT_EQ(run.wait(refusal_limit), 1) << run.listing() << run.err();
    EXPECT_TRUE(contains(run.listing(), " Error: Inconsistent input file:\n        " + std::string(r.line) +
                                            "\n        A data file is read more than once and must be a "
                                            "regular file: save its contents in one.\n Illegal combination "
                                            "in input file.\n"))
        << run.listing();
    EXPECT_FALSE(std::filesystem::exists(dir.file("sea.swd")));
  }
}

// A data file that is a character device is read as it always was, not refused for its kind:
// /dev/null as the structures file opens at once and reads as an empty file, which holds no
// structure and ends the run on its input, naming the file (a run that screened nothing would end
// well and leave an earlier log beside its results), before any output is written.
TEST(RunRobustness, StructuresFileThatIsDevNullIsReadAndHoldsNoStructure) {
  scratch_dir dir;
  std::string input = small_sea;
  input.insert(input.rfind("/\n"), "  SCREENING = 1\n  SCREENING_LOCATIONS = '/dev/null'\n");
  write_file(dir.file("sea.inp"), input);
  started_run run(dir, {"sea.inp"});
  ASSERT_EQ(run.wait(time_limit), 1) << run.listing() << run.err();
  EXPECT_FALSE(contains(run.listing(), "not a regular file")) << run.listing();
  EXPECT_TRUE(contains(run.listing(), " Error reading file /dev/null: it holds no structure"))
      << run.listing();
  EXPECT_FALSE(std::filesystem::exists(dir.file("sea.swd")));
}

}  // namespace
}  // namespace nerix::test
