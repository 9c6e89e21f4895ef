// Whole runs of the built program with each physics option of HOSM on a tiny long-crested sea:
// every one reaches its end and writes its SWD file.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>

#include "common/program_run.hpp"
#include "framework/scratch_dir.hpp"

namespace nerix {
namespace {

using testing::data_table;
using testing::scratch_dir;
using testing::write_file;

// A steep JONSWAP sea (kp Hs/2 about 0.15) on 32 points, M = 3, 30 s.
const std::string jonswap_sea =
    "  ITYPE = 1\n  HS = 6.0\n  TP = 9.0\n  GAMMAJ = 3.3\n  KXMAX = -8.0\n  RAND_SEED = 3\n";

struct physics_run {
  const char* name;
  std::string keys;  // namelist lines besides the common ones
  bool bathymetry;
  bool influx;
};

TEST(PhysicsRuns, EachPhysicsOptionRunsToItsEnd) {
  // Domain of the JONSWAP runs: pi NX/KXMAX with KXMAX = 8 kp, about 250 m.
  const physics_run runs[] = {
      {"BREAKING 4", jonswap_sea + "  H = -1.0\n  BREAKING = 4\n", false, false},
      {"BREAKING 5", jonswap_sea + "  H = -1.0\n  BREAKING = 5\n", false, false},
      {"VARDEPTH 1", jonswap_sea + "  H = 20.0\n  VARDEPTH = 1\n  MB = 2\n", true, false},
      {"VARDEPTH 2", jonswap_sea + "  H = 20.0\n  VARDEPTH = 2\n", true, false},
      {"INFLUXING 1", "  ITYPE = 6\n  H = -1.0\n  KXMAX = 0.4\n  INFLUXING = 1\n", false, true},
      {"INFLUXING 1 with VARDEPTH 2",
       "  ITYPE = 6\n  H = 20.0\n  KXMAX = 0.4\n  INFLUXING = 1\n  VARDEPTH = 2\n", true, true},
  };
  for (const physics_run& r : runs) {
    SCOPED_TRACE(r.name);
    scratch_dir dir;
    write_file(dir.file("sea.inp"),
               "&HOSM\n  SOLVER = 'HOSM'\n  M = 3\n  ODESOLVER = 'ode113'\n"
               "  RELT = 1.0e-5\n  ABST = 1.0e-9\n  NDIM = 1\n  NX = 32\n"
               "  TMAX = 20.0\n  SF_NOUT = 3\n  OUTFILE = 'sea'\n" +
                   r.keys + "/\n");
    if (r.bathymetry)
      write_file(dir.file("bathymetry.dat"),
                 data_table(0.0, 400.0, 10.0, [](double x) { return 20.0 + 5.0 * std::sin(x / 40.0); }));
    if (r.influx)  // the input check extends TMAX by one output interval, to 30 s
      write_file(dir.file("influx.dat"), data_table(0.0, 40.0, 0.1, [](double t) {
                   return 0.5 * std::sin(2.0 * std::numbers::pi * t / 9.0);
                 }));
    const testing::program_run run = testing::run_nerix(dir, "sea.inp");
    const std::string& listing = run.listing;
    EXPECT_EQ(run.status, 0) << listing;
    EXPECT_NE(listing.find(" function evaluations"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("Error"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("Warning: No"), std::string::npos) << listing;
    EXPECT_GT(std::filesystem::file_size(dir.file("sea.swd")), 0u);
  }
}

}  // namespace
}  // namespace nerix
