// A whole run with time series and structure screening: the driver samples the series at their
// own times, screens the structures at every spatial output after the first, and leaves the
// screening log beside the SWD file.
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

}  // namespace
}  // namespace nerix
