// Whole runs with structure screening: the driver samples the time series at their own times,
// screens the structures at every spatial output after the first, and leaves the screening log
// beside the SWD file; the log holds the step at TMAX, in a run backward in time too.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "framework/scratch_dir.hpp"
#include "run/run_test_support.hpp"

namespace nerix {
namespace {

TEST(ScreeningRun, LeavesItsLogAndEveryOutput) {
  testing::scratch_dir dir;
  testing::write_file(dir.file("sea.inp"),
                      "&HOSM\n"
                      "  SOLVER = 'Linear'\n  M = 1\n  NDIM = 2\n  NX = 32\n  NY = 16\n"
                      "  TMAX = 60\n  SF_NOUT = 13\n  TS_NOUT = 31\n"
                      "  OUTPUT_TIMESERIES = 'eta', 'stat'\n"
                      "  TIME_SERIES_LOCATIONS_X = 10.0, 50.0\n  TIME_SERIES_LOCATIONS_Y = 5.0, 5.0\n"
                      "  TP = 10\n  HS = 4\n  SCREENING = 1\n  SCREENING_ETAC = 1.0\n  OUTFILE = 'scr'\n/\n");
  const testing::program_run run = testing::run_nerix(dir, "sea.inp");
  ASSERT_EQ(run.status, 0) << run.listing << run.out;
  EXPECT_NE(run.listing.find("Time spent:"), std::string::npos);
  ASSERT_TRUE(std::filesystem::exists(dir.file("screening_scr.log")));
  std::ifstream log(dir.file("screening_scr.log"));
  std::stringstream text;
  text << log.rdbuf();
  // An elevation threshold of 1 m in a sea of Hs = 4 m is exceeded at once, at the first screened
  // output (t = 5 s); the whole domain is the one structure.
  EXPECT_EQ(text.str().rfind("Snapshot screening_scr\nEvent triggered at t =      5.00\n", 0), 0u)
      << text.str();
  EXPECT_NE(text.str().find("structure     tmin     tmax"), std::string::npos);
}

// A Stokes wave of first order, 2 m high and 100 m long in 15 m of water, screened against a
// threshold of 0.5 m that its crest of 1 m exceeds at every step. The check extends TMAX = 20
// with SF_NOUT = 3 to 30 s and 4 outputs, so the steps 10, 20 and 30 s are screened (-10, -20
// and -30 s backward): one event from the first, and the log written at TMAX takes its last step.
TEST(ScreeningRun, LogHoldsTheStepAtTmaxForwardAndBackward) {
  struct row {
    const char* tmax;
    const char* event;      // "Event triggered at t = " line's field
    const char* structure;  // the structure's line
  };
  const row rows[] = {
      {"20.0", "    10.00", "        1    10.00    30.00"},
      {"-20.0", "   -10.00", "        1   -10.00   -30.00"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.tmax);
    testing::scratch_dir dir;
    testing::write_file(dir.file("wave.inp"), std::string("&HOSM\n  SOLVER = 'Stokes'\n  ORDER = 1\n") +
                                                  "  WAVE_HEIGHT = 2.0\n  WAVE_LENGTH = 100.0\n  H = 15.0\n"
                                                  "  TMAX = " +
                                                  r.tmax +
                                                  "\n  SF_NOUT = 3\n  SCREENING = 1\n"
                                                  "  SCREENING_ETAC = 0.5\n  OUTFILE = 'wave'\n/\n");
    const testing::program_run run = testing::run_nerix(dir, "wave.inp");
    ASSERT_EQ(run.status, 0) << run.listing;
    EXPECT_EQ(testing::read_file(dir.file("screening_wave.log")),
              std::string("Snapshot screening_wave\nEvent triggered at t = ") + r.event +
                  "\nSnapshot written at t =      0.00\nstructure     tmin     tmax\n" + r.structure + "\n");
  }
}

}  // namespace
}  // namespace nerix
