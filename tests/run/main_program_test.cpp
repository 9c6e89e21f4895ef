// The main program: identity, seed loop, and whole-program runs of the built nerix.
#include "run/main_program.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "framework/fatal.hpp"
#include "framework/listing.hpp"
#include "framework/scratch_dir.hpp"
#include "input/namelist.hpp"
#include "output/swd_reader.hpp"
#include "run/run_test_support.hpp"

namespace nerix {
namespace {

using testing::read_file;
using testing::scratch_dir;
using testing::write_file;

// release_date turns a "Mmm dd yyyy" string into "dd-MMM-yyyy" with the month in capitals, e.g.
// "Dec 31 1999" gives "31-DEC-1999"; the day is copied as written, so a one-digit day keeps its
// leading blank.
TEST(ProgramIdentity, ReleaseDateComesFromTheBuildDate) {
  EXPECT_EQ(release_date("Jun 22 2021"), "22-JUN-2021");
  EXPECT_EQ(release_date("Jun  2 2021"), " 2-JUN-2021");  // the blank of a one-digit day stays
  EXPECT_EQ(release_date("Dec 31 1999"), "31-DEC-1999");
  const program_identity id = nerix_identity("Mar  5 2024");
  EXPECT_EQ(id.name, "NERIX");
  EXPECT_EQ(id.title, "Talvo Ondrix");
  EXPECT_EQ(id.version, "2.0-06");
  EXPECT_EQ(id.implementation_update, "");
  EXPECT_EQ(id.special_notes, "");
  EXPECT_EQ(id.release_date, " 5-MAR-2024");
}

// The suffix is always ten characters wide and zero-padded; a negative seed spends one of the ten
// on its sign, so -5 gives "-000000005".
TEST(SeedLoop, SuffixIsTheSeedInTenDigits) {
  EXPECT_EQ(seed_suffix(7), "0000000007");
  EXPECT_EQ(seed_suffix(0), "0000000000");
  EXPECT_EQ(seed_suffix(std::numeric_limits<std::int32_t>::max()), "2147483647");
  EXPECT_EQ(seed_suffix(-5), "-000000005");
}

// A stand-in run that records what each run saw and fails on request.
struct recorded_runs {
  // Each call appends the OUTFILE and RAND_SEED it was handed, so a test can check both the order
  // of the runs and the names each one saw.
  std::vector<std::pair<std::string, std::int32_t>> seen;  // OUTFILE, RAND_SEED
  int fail_at = 0;                                         // 1-based run that fails; 0 none
  // The returned function captures this, so the recorded_runs must outlive every call made through
  // it.
  run_function function() {
    return [this](const input_parameters& in, std::string_view version) {
      EXPECT_EQ(version, "2.0-06");
      seen.emplace_back(in.NML.OUTFILE, in.NML.RAND_SEED);
      // seen.size() is read after the append, so it is the 1-based number of this call; with
      // fail_at = 0 it never matches and every run succeeds.
      return static_cast<int>(seen.size()) == fail_at ? 1 : 0;
    };
  }
};

// One seed-loop setting, with the runs it must make in order and the exact listing text they must
// leave.
struct seed_case {
  std::int32_t n_seeds;
  std::int32_t seed;
  std::vector<std::pair<std::string, std::int32_t>> runs;
  std::string listing;
};

TEST(SeedLoop, RunsOncePerSeedWithItsOwnNames) {
  // Fewer than two seeds (1, 0 or negative) means a single run under the plain OUTFILE with
  // nothing announced; two or more add the ten-digit seed suffix and announce each seed, counting
  // up from RAND_SEED even through zero, as in -1 then 0.
  const std::vector<seed_case> cases = {
      {1, 7, {{"run", 7}}, ""},
      {0, 7, {{"run", 7}}, ""},
      {-3, 7, {{"run", 7}}, ""},
      {2,
       7,
       {{"run_0000000007", 7}, {"run_0000000008", 8}},
       "\nRunning rand_seed = 7\n\nRunning rand_seed = 8\n"},
      {2,
       0,
       {{"run_0000000000", 0}, {"run_0000000001", 1}},
       "\nRunning rand_seed = 0\n\nRunning rand_seed = 1\n"},
      {2,
       -1,
       {{"run_-000000001", -1}, {"run_0000000000", 0}},
       "\nRunning rand_seed = -1\n\nRunning rand_seed = 0\n"},
      {2,
       std::numeric_limits<std::int32_t>::max() - 2,
       {{"run_2147483645", 2147483645}, {"run_2147483646", 2147483646}},
       "\nRunning rand_seed = 2147483645\n\nRunning rand_seed = 2147483646\n"},
  };
  for (const seed_case& c : cases) {
    SCOPED_TRACE(c.n_seeds);
    SCOPED_TRACE(c.seed);
    input_parameters in;
    in.NML.OUTFILE = "run";
    in.NML.N_RAND_SEEDS = c.n_seeds;
    in.NML.RAND_SEED = c.seed;
    recorded_runs runs;
    listing_capture capture;
    run_seeds(in, "2.0-06", runs.function());
    EXPECT_EQ(runs.seen, c.runs);
    EXPECT_EQ(capture.text(), c.listing);
    // After two or more runs RAND_SEED is left at seed + n_seeds, e.g. 7 + 2 = 9; a single run
    // leaves it untouched.
    EXPECT_EQ(in.NML.RAND_SEED, c.seed + (c.n_seeds >= 2 ? c.n_seeds : 0));
  }
}

// Run 2 of 3 fails, so seed 9 is never tried and the error line follows the second announcement.
TEST(SeedLoop, FailedRunStopsTheLaterSeeds) {
  input_parameters in;
  in.NML.OUTFILE = "run";
  in.NML.N_RAND_SEEDS = 3;
  in.NML.RAND_SEED = 7;
  recorded_runs runs;
  runs.fail_at = 2;
  listing_capture capture;
  EXPECT_THROW(run_seeds(in, "2.0-06", runs.function()), fatal_stop);
  EXPECT_EQ(runs.seen.size(), 2u);
  EXPECT_EQ(capture.text(),
            "\nRunning rand_seed = 7\n\nRunning rand_seed = 8\n Program exited with error.\n");
}

// A default input is a single run, so the error line is the only text in the listing.
TEST(SeedLoop, FailedSingleRunEndsWithTheErrorLine) {
  input_parameters in;
  recorded_runs runs;
  runs.fail_at = 1;
  listing_capture capture;
  EXPECT_THROW(run_seeds(in, "2.0-06", runs.function()), fatal_stop);
  EXPECT_EQ(capture.text(), " Program exited with error.\n");
}

// Seeds 2147483646 and 2147483647 would each fit, yet the pair is refused before any run; in the
// max - 2 case above, which does run, seed + n_seeds comes to exactly the largest int32.
TEST(SeedLoop, SeedsBeyondThe32BitRangeAreRefusedBeforeAnyRun) {
  input_parameters in;
  in.NML.N_RAND_SEEDS = 2;
  in.NML.RAND_SEED = std::numeric_limits<std::int32_t>::max() - 1;
  recorded_runs runs;
  listing_capture capture;
  EXPECT_THROW(run_seeds(in, "2.0-06", runs.function()), fatal_stop);
  EXPECT_TRUE(runs.seen.empty());
  // rfind with position 0 can only match at the very start, so this checks that the listing begins
  // with the error line.
  EXPECT_EQ(capture.text().rfind(" Error: Inconsistent input file:\n", 0), 0u) << capture.text();
  EXPECT_NE(capture.text().find("rand_seed = 2147483646 with n_rand_seeds = 2"), std::string::npos);
  EXPECT_NE(capture.text().find(" Illegal combination in input file.\n"), std::string::npos);
}

// ---- the built program, run in a fresh folder ----

using testing::program_run;
using testing::run_nerix;

const char* const small_input =
    "! a small linear run\n"
    "&HOSM\n"
    "  SOLVER = 'Linear', M = 1\n";

std::string input_with(const std::string& last_lines) {
  return "! a small linear run\n"
         "&HOSM\n"
         "  SOLVER = 'Linear'\n"
         "  M = 1\n"
         "  ITYPE = 6\n"
         "  NX = 16\n"
         "  KXMAX = 1.0\n"
         "  SF_NOUT = 2\n"
         "  TMAX = 10.0\n"
         "  OUTFILE = 'run1.swd'\n" +
         last_lines + "/\n";
}

// With no argument the run fails, and the usage text must be the very last thing in the listing,
// after the banner.
TEST(Program, WithoutArgumentPrintsTheUsageAfterTheBanner) {
  scratch_dir dir;
  const program_run r = run_nerix(dir, "");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.listing.find("N E R I X"), std::string::npos) << r.listing;
  EXPECT_NE(r.listing.find("Talvo Ondrix"), std::string::npos);
  EXPECT_NE(r.listing.find("2.0-06"), std::string::npos);
  const std::string usage = " Usage: NERIX inputfilename\n An input file must be specified.\n";
  ASSERT_GE(r.listing.size(), usage.size());
  EXPECT_EQ(r.listing.substr(r.listing.size() - usage.size()), usage);
}

TEST(Program, GoodInputIsEchoed) {
  scratch_dir dir;
  write_file(dir.file("good.inp"), input_with(""));
  const program_run r = run_nerix(dir, "good.inp");
  EXPECT_NE(r.listing.find(" Reading namelist data from: good.inp\n"), std::string::npos) << r.listing;
  const std::string echo = read_file(dir.file("run1.log_nml"));
  namelist_record back;
  ASSERT_EQ(read_namelist(echo, back).status(), 0) << echo;
  EXPECT_EQ(back.SOLVER, "Linear");
  EXPECT_EQ(back.NX, 16);
  // OUTFILE was given as 'run1.swd' but comes back as "run1", and the echo file run1.log_nml is
  // named from that stripped form.
  EXPECT_EQ(back.OUTFILE, "run1");
}

TEST(Program, SeedLoopAnnouncesEachSeed) {
  scratch_dir dir;
  write_file(dir.file("seeds.inp"), input_with("  N_RAND_SEEDS = 2\n  RAND_SEED = 7\n"));
  const program_run r = run_nerix(dir, "seeds.inp");
  EXPECT_NE(r.listing.find("\n\nRunning rand_seed = 7\n"), std::string::npos) << r.listing;
  // Each seed's SWD file has its own echo beside it, with the seed and the name of that run.
  for (const char* seed : {"7", "8"}) {
    // "run1_000000000" plus the one-digit seed makes the ten-digit suffix of seeds 7 and 8.
    const std::string echo = read_file(dir.file(std::string("run1_000000000") + seed + ".log_nml"));
    EXPECT_NE(echo.find(std::string(" NML%RAND_SEED = ") + seed + "\n"), std::string::npos) << echo;
    EXPECT_NE(echo.find(std::string(" NML%OUTFILE = 'run1_000000000") + seed + "'\n"), std::string::npos)
        << echo;
  }
  // Under a seed loop only the suffixed echoes are written, none under the plain name.
  EXPECT_FALSE(std::filesystem::exists(dir.file("run1.log_nml")));
}

TEST(Program, FaultyInputNamesItsLineAndExitsNonZero) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {input_with("  NXX = 5\n"),
       " ERROR: An error condition occured during reading line 11\n nml%NXX = 5\n"},
      {input_with("  TMAX = ten\n"),
       " ERROR: An error condition occured during reading line 11\n nml%TMAX = ten\n"},
      {small_input,
       " ERROR: An error condition occured during reading line 3\n nml%SOLVER = 'Linear', M = 1\n"},
  };
  for (const auto& [text, lines] : cases) {
    SCOPED_TRACE(text);
    scratch_dir dir;
    write_file(dir.file("bad.inp"), text);
    const program_run r = run_nerix(dir, "bad.inp");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.listing.find(lines), std::string::npos) << r.listing;
    // A run that fails on its input writes no echo file.
    EXPECT_FALSE(std::filesystem::exists(dir.file("run1.log_nml")));
  }
}

// A sea far too steep for its model (HOSM of order 5, Hs = 25 m at Tp = 10 s) blows up within a
// few output steps: the run ends through the fatal path naming the time at which the solution is
// no longer finite, and the SWD file keeps the steps before that time, whole and finite. It writes
// no potential (swd_amp 3): the potential of so steep a sea is refused when the run is set up.
TEST(Program, SolutionNoLongerFiniteEndsTheRunAndKeepsTheStepsBefore) {
  // KXMAX is given as a negative value here, and DT sets the step of the adaptive rkf45_step
  // solver.
  scratch_dir dir;
  write_file(dir.file("steep.inp"),
             "&HOSM\n  SOLVER = 'HOSM'\n  M = 5\n  ITYPE = 1\n  HS = 25.0\n  TP = 10.0\n  NX = 32\n"
             "  KXMAX = -8.0\n  TMAX = 60.0\n  SF_NOUT = 7\n  ODESOLVER = 'rkf45_step'\n  DT = 0.1\n"
             "  SWD_AMP = 3\n  OUTFILE = 'steep'\n/\n");
  const program_run r = run_nerix(dir, "steep.inp");
  EXPECT_NE(r.status, 0);
  const std::string line = " Error: The solution is no longer finite at t = ";
  const std::size_t at = r.listing.find(line);
  ASSERT_NE(at, std::string::npos) << r.listing;
  // The fatal path never reaches the line that ends a normal run.
  EXPECT_EQ(r.listing.find("Time spent:"), std::string::npos);
  // std::stod reads the time from the start of the text that follows the error line.
  const double t = std::stod(r.listing.substr(at + line.size()));
  ASSERT_GT(t, 0.0);
  // The outputs come every 10 s from t = 0: those before t are in the file.
  const test::swd_file_contents swd = test::read_swd(dir.file("steep.swd"));
  EXPECT_EQ(swd.trailing_bytes, 0u);
  // The output interval is TMAX / (SF_NOUT - 1) = 60 / 6 = 10 s, so the number of steps kept
  // follows from the time of the failure divided by 10.
  EXPECT_EQ(swd.records.size(), static_cast<std::size_t>(std::lround(t / 10.0)));
  for (const auto& step : swd.records)
    for (const auto& array : step)
      for (const auto& v : array) ASSERT_TRUE(std::isfinite(v.real()) && std::isfinite(v.imag()));
}

// Naming a file that does not exist must stop the run with a nonzero status and a message that
// names the file.
TEST(Program, MissingInputFileIsNamed) {
  scratch_dir dir;
  const program_run r = run_nerix(dir, "absent.inp");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.listing.find(" ERROR: The input file absent.inp does not exist!!!\n"), std::string::npos)
      << r.listing;
}

}  // namespace
}  // namespace nerix
