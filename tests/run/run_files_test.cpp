// The files a run reads and writes, as the refusal of an input that is an output compares them.
#include "run/run_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "framework/scratch_dir.hpp"

namespace nerix {
namespace {

using testing::scratch_dir;
using testing::write_file;

std::vector<std::string> names(const std::vector<run_file>& files) {
  std::vector<std::string> n;
  for (const run_file& f : files) n.push_back(f.name);
  return n;
}

// A data file counts only where the run reads it.
TEST(RunFiles, DataFilesAreReadWhereTheInputAsksForThem) {
  struct row {
    const char* name;
    std::function<void(namelist_record&)> set;
    std::vector<std::string> read;
  };
  const row rows[] = {
      {"spectral sea", [](namelist_record&) {}, {"case.inp"}},
      {"state file", [](namelist_record& r) { r.ITYPE = 2; }, {"case.inp", "init.dat"}},
      {"spectrum file", [](namelist_record& r) { r.ITYPE = 3; }, {"case.inp", "init.dat"}},
      {"bathymetry", [](namelist_record& r) { r.VARDEPTH = 2; }, {"case.inp", "bathymetry.dat"}},
      {"bathymetry, not HOSM",
       [](namelist_record& r) {
         r.VARDEPTH = 1;
         r.SOLVER = "Linear";
       },
       {"case.inp"}},
      {"influx", [](namelist_record& r) { r.INFLUXING = 1; }, {"case.inp", "influx.dat"}},
      {"screening of the whole domain", [](namelist_record& r) { r.SCREENING = 1; }, {"case.inp"}},
      {"structures file",
       [](namelist_record& r) {
         r.SCREENING = 1;
         r.SCREENING_LOCATIONS = "legs.dat";
       },
       {"case.inp", "legs.dat"}},
      {"structures file, no screening",
       [](namelist_record& r) { r.SCREENING_LOCATIONS = "legs.dat"; },
       {"case.inp"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    namelist_record nml;
    nml.SOLVER = "HOSM";
    nml.ITYPE = 1;
    r.set(nml);
    EXPECT_EQ(names(files_read("case.inp", nml)), r.read);
  }
}

TEST(RunFiles, OneRunWritesItsFilesUnderOutfile) {
  struct row {
    const char* name;
    std::function<void(namelist_record&)> set;
    std::vector<std::string> written;
  };
  const row rows[] = {
      {"SWD file",
       [](namelist_record&) {},
       {"NERIX.LIS", "NERIX.LIS.bak", "my_wisdom.dat", "runs/a.swd", "runs/a.log_nml"}},
      {"no SWD file, so no echo",
       [](namelist_record& r) { r.OUTPUT.fill("swd_old"); },
       {"NERIX.LIS", "NERIX.LIS.bak", "my_wisdom.dat"}},
      {"screening",
       [](namelist_record& r) { r.SCREENING = 1; },
       {"NERIX.LIS", "NERIX.LIS.bak", "my_wisdom.dat", "runs/a.swd", "runs/a.log_nml",
        "runs/screening_a.log"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    namelist_record nml;
    nml.OUTPUT.fill("swd");
    nml.OUTFILE = "runs/a";
    r.set(nml);
    EXPECT_EQ(names(files_written("NERIX.LIS", nml)), r.written);
  }
}

// A seed loop names a file per seed; only those of its seeds that exist are listed, found in the
// folder of OUTFILE whatever else it holds.
TEST(RunFiles, SeedLoopFilesThatExistAreFoundInTheirFolder) {
  struct row {
    const char* name;
    std::int32_t first_seed;
    std::vector<std::string> present;
    std::vector<std::string> found;
  };
  const row rows[] = {
      {"seeds 41 to 43",
       41,
       {"s_0000000040.swd", "s_0000000042.swd", "screening_s_0000000043.log", "s_0000000044.swd",
        "s_0000000042.log", "t_0000000042.swd", "s_+000000042.swd", "s_0000000042.swd.tmp", "s.swd",
        "s_0000000041.log_nml", "s.log_nml", "s_0000000045.log_nml"},
       {"s_0000000041.log_nml", "s_0000000042.swd", "screening_s_0000000043.log"}},
      {"seeds -1 to 1",
       -1,
       {"s_-000000001.swd", "s_0000000001.swd", "s_0000000002.swd"},
       {"s_-000000001.swd", "s_0000000001.swd"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    scratch_dir dir;
    for (const std::string& name : r.present) write_file(dir.file(name), "x\n");
    namelist_record nml;
    nml.OUTPUT.fill("swd");
    nml.SCREENING = 1;
    nml.OUTFILE = dir.file("s");
    nml.RAND_SEED = r.first_seed;
    nml.N_RAND_SEEDS = 3;
    std::vector<std::string> expected{"NERIX.LIS", "NERIX.LIS.bak", "my_wisdom.dat"};
    for (const std::string& name : r.found) expected.push_back(dir.file(name));
    std::vector<std::string> found = names(files_written("NERIX.LIS", nml));
    std::sort(found.begin() + 3, found.end());  // the folder's order is the system's
    EXPECT_EQ(found, expected);
  }
}

// A folder of OUTFILE that does not exist holds no seed's files; the largest seed loop there is
// answered at once, not after a look-up of each of its two billion seeds.
TEST(RunFiles, SeedLoopInAFolderThatDoesNotExistGivesNoFiles) {
  scratch_dir dir;
  write_file(dir.file("plain"), "x\n");
  for (const char* outfile : {"missing/s", "plain/s"}) {
    SCOPED_TRACE(outfile);
    namelist_record nml;
    nml.OUTPUT.fill("swd");
    nml.SCREENING = 1;
    nml.OUTFILE = dir.file(outfile);
    nml.RAND_SEED = 1;
    nml.N_RAND_SEEDS = 2000000000;
    EXPECT_EQ(names(files_written("NERIX.LIS", nml)),
              (std::vector<std::string>{"NERIX.LIS", "NERIX.LIS.bak", "my_wisdom.dat"}));
  }
}

// A folder of OUTFILE that can be searched but not listed is asked for each seed's names in
// turn; only files that exist are given, so a long seed loop does not hold the names of all its
// seeds. (Root lists every folder.)
TEST(RunFiles, SeedLoopInAFolderThatCannotBeListedGivesOnlyFilesThatExist) {
  if (::geteuid() == 0) GTEST_SKIP() << "root lists every folder";
  scratch_dir dir;
  const std::string folder = dir.file("out");
  std::filesystem::create_directory(folder);
  write_file(folder + "/s_0000000042.swd", "x\n");
  write_file(folder + "/s_0000000044.log_nml", "x\n");
  std::filesystem::permissions(folder, std::filesystem::perms::owner_write | std::filesystem::perms::owner_exec);
  namelist_record nml;
  nml.OUTPUT.fill("swd");
  nml.OUTFILE = folder + "/s";
  nml.RAND_SEED = 1;
  nml.N_RAND_SEEDS = 1000;
  const std::vector<std::string> found = names(files_written("NERIX.LIS", nml));
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  EXPECT_EQ(found, (std::vector<std::string>{"NERIX.LIS", "NERIX.LIS.bak", "my_wisdom.dat",
                                             folder + "/s_0000000042.swd", folder + "/s_0000000044.log_nml"}));
}

}  // namespace
}  // namespace nerix
