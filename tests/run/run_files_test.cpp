// The files a run reads and writes, as the refusal of an input that is an output compares them.
#include "run/run_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "framework/file_replace.hpp"
#include "framework/platform.hpp"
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

// The working folder of a test for the life of this object: the listing and the wisdom file of a
// run are named in the folder it runs in.
class working_folder {
 public:
  explicit working_folder(const std::filesystem::path& folder) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~working_folder() { std::filesystem::current_path(previous_); }
  working_folder(const working_folder&) = delete;
  working_folder& operator=(const working_folder&) = delete;

 private:
  std::filesystem::path previous_;
};

// Two outputs of a run that are one file, found before anything is written: through a symbolic
// link (also one that leads to a file not there yet) or a second hard link, among the listing and
// its backup, the wisdom file, and the SWD file, echo and screening log of the run or of each seed
// of a seed loop. The later of the two (or the link) is named first. Any number of outputs may go
// to /dev/null, and a backup of the listing that is not there is not written by the run.
TEST(RunFiles, OutputsThatAreOneFile) {
  struct row {
    const char* name;
    std::string make;    // shell commands run in the folder first
    std::int32_t seeds;  // N_RAND_SEEDS
    std::string first;   // the clash's later file and the earlier, "" for no clash
    std::string second;
  };
  const row rows[] = {
      {"no links", "", 1, "", ""},
      {"SWD file is the listing", "ln -s NERIX.LIS a.swd", 1, "a.swd", "NERIX.LIS"},
      {"echo leads to the SWD file not made yet", "ln -s a.swd a.log_nml", 1, "a.log_nml", "a.swd"},
      {"echo and SWD file, hard links", "echo x >a.swd && ln a.swd a.log_nml", 1, "a.log_nml", "a.swd"},
      {"log leads to the echo", "echo x >a.log_nml && ln -s a.log_nml screening_a.log", 1, "screening_a.log",
       "a.log_nml"},
      {"SWD file leads to the wisdom file not made yet", "ln -s my_wisdom.dat a.swd", 1, "a.swd",
       "my_wisdom.dat"},
      {"SWD file leads to the backup of the listing", "echo x >NERIX.LIS.bak && ln -s NERIX.LIS.bak a.swd", 1,
       "a.swd", "NERIX.LIS.bak"},
      {"SWD file leads to a backup that is not there", "ln -s NERIX.LIS.bak a.swd", 1, "", ""},
      {"SWD file and echo to the null device", "ln -s /dev/null a.swd && ln -s /dev/null a.log_nml", 1, "",
       ""},
      {"seed leads to a seed not run yet", "ln -s a_0000000041.swd a_0000000042.swd", 3, "a_0000000042.swd",
       "a_0000000041.swd"},
      {"seed leads to a seed run before",
       "echo x >a_0000000041.swd && ln -s a_0000000041.swd a_0000000042.swd", 3, "a_0000000042.swd",
       "a_0000000041.swd"},
      {"seed leads to a seed beyond the loop", "ln -s a_0000000044.swd a_0000000042.swd", 3, "", ""},
      {"seeds' files, hard links", "echo x >a_0000000041.swd && ln a_0000000041.swd a_0000000043.log_nml", 3,
       "a_0000000043.log_nml", "a_0000000041.swd"},
      {"seed's log leads to the listing", "ln -s NERIX.LIS screening_a_0000000043.log", 3,
       "screening_a_0000000043.log", "NERIX.LIS"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    scratch_dir dir;
    working_folder here(dir.path());
    write_file("NERIX.LIS", "the listing\n");
    if (!r.make.empty()) {
      ASSERT_EQ(std::system(r.make.c_str()), 0);
    }
    namelist_record nml;
    nml.OUTPUT.fill("swd");
    nml.SCREENING = 1;
    nml.OUTFILE = "a";
    nml.RAND_SEED = 41;
    nml.N_RAND_SEEDS = r.seeds;
    const std::optional<file_clash> clash = first_output_clash(files_written("NERIX.LIS", nml), nml);
    if (r.first.empty()) {
      EXPECT_FALSE(clash) << clash->read.name << " " << clash->written.name;
      continue;
    }
    ASSERT_TRUE(clash);
    EXPECT_EQ(clash->read.name, r.first);
    EXPECT_EQ(clash->written.name, r.second);
  }
}

TEST(RunFiles, OutputClashLinesNameBoth) {
  const file_clash seeds{{"s_0000000042.swd", "the SWD file", true},
                         {"s_0000000041.swd", "the SWD file", true}};
  EXPECT_EQ(output_clash_lines(seeds),
            (std::vector<std::string>{
                "The SWD file s_0000000042.swd is the SWD file s_0000000041.swd, which this run also writes.",
                "Each output must be a file of its own: remove the link (or the second name) that makes them "
                "one, or give the output files another name (outfile)."}));
  const file_clash fixed{{"my_wisdom.dat", "the FFT wisdom file"}, {"NERIX.LIS", "the listing"}};
  EXPECT_EQ(
      output_clash_lines(fixed)[1],
      "Each output must be a file of its own: remove the link (or the second name) that makes them one, or "
      "run the program in another folder.");
}

// An output named from OUTFILE that its writer would refuse is found when the input has been read,
// before the run sets up its sea: one that is append-only or immutable, or whose folder is (chattr
// +a, +i), which no run could replace, and one that takes no results (a named pipe, a folder, links
// that go round). The flags come from the platform here, as the system would give them; in a seed
// loop the folder is judged with the first seed's files, and every seed's file that is there, so a
// later seed's file is refused before the first seed runs. The listing and the wisdom file are not
// judged (the wisdom file is a cache, passed over when it cannot be written).
TEST(RunFiles, OutputsThatCannotBeWrittenAreFound) {
  enum class made { nothing, pipe, folder, link_loop };
  struct row {
    const char* name;
    std::int32_t seeds;
    std::string locked;  // relative to the scratch folder
    file_lock lock;
    std::string special;  // made as `what`, relative to the scratch folder
    made what;
    std::string found;  // "" for none
    int error;
  };
  const row rows[] = {
      {"nothing locked", 1, "", file_lock::none, "", made::nothing, "", 0},
      {"append-only echo", 1, "out/a.log_nml", file_lock::append_only, "", made::nothing, "out/a.log_nml",
       error_append_only_file},
      {"immutable folder", 1, "out", file_lock::immutable, "", made::nothing, "out/a.swd",
       error_immutable_folder},
      {"immutable seed's log", 3, "out/screening_a_0000000042.log", file_lock::immutable, "", made::nothing,
       "out/screening_a_0000000042.log", error_immutable_file},
      {"append-only folder of a seed loop", 3, "out", file_lock::append_only, "", made::nothing,
       "out/a_0000000041.swd", error_append_only_folder},
      {"append-only wisdom file", 1, "my_wisdom.dat", file_lock::append_only, "", made::nothing, "", 0},
      {"named pipe of the second seed", 3, "", file_lock::none, "out/a_0000000042.swd", made::pipe,
       "out/a_0000000042.swd", error_named_pipe},
      {"named pipe beyond the last seed", 3, "", file_lock::none, "out/a_0000000044.swd", made::pipe, "", 0},
      {"folder as the third seed's echo", 3, "", file_lock::none, "out/a_0000000043.log_nml", made::folder,
       "out/a_0000000043.log_nml", EISDIR},
      {"named pipe of a single run", 1, "", file_lock::none, "out/a.swd", made::pipe, "out/a.swd",
       error_named_pipe},
      {"links in a circle", 1, "", file_lock::none, "out/a.swd", made::link_loop, "out/a.swd", ELOOP},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    scratch_dir dir;
    working_folder here(dir.path());
    std::filesystem::create_directory("out");
    for (const char* name : {"out/a.log_nml", "out/screening_a_0000000042.log", "my_wisdom.dat"})
      write_file(name, "earlier\n");
    switch (r.what) {
      case made::nothing:
        break;
      case made::pipe:
        ASSERT_EQ(::mkfifo(r.special.c_str(), 0644), 0);
        break;
      case made::folder:
        std::filesystem::create_directory(r.special);
        break;
      case made::link_loop:
        std::filesystem::create_symlink("round", r.special);
        std::filesystem::create_symlink(std::filesystem::path(r.special).filename(), "out/round");
        break;
    }
    fake_platform fake;
    if (!r.locked.empty()) fake.locks[r.locked] = r.lock;
    scoped_platform use(fake);
    namelist_record nml;
    nml.OUTPUT.fill("swd");
    nml.SCREENING = 1;
    nml.OUTFILE = "out/a";
    nml.RAND_SEED = 41;
    nml.N_RAND_SEEDS = r.seeds;
    const std::optional<refused_output> refused = first_refused_output(files_written("NERIX.LIS", nml), nml);
    if (r.found.empty()) {
      EXPECT_FALSE(refused) << refused->file.name;
      continue;
    }
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->file.name, r.found);
    EXPECT_EQ(refused->error, r.error);
  }
}

// The largest seed loop is compared at once where the folder of OUTFILE can be listed: its seeds'
// files are found by reading the folder, not by looking up each seed's names.
TEST(RunFiles, LargestSeedLoopIsComparedAtOnce) {
  scratch_dir dir;
  working_folder here(dir.path());
  write_file("NERIX.LIS", "the listing\n");
  write_file("s_0000000007.swd", "x\n");
  std::filesystem::create_symlink("s_0000000007.swd", "s_1999999999.log_nml");
  namelist_record nml;
  nml.OUTPUT.fill("swd");
  nml.SCREENING = 1;
  nml.OUTFILE = "s";
  nml.RAND_SEED = 1;
  nml.N_RAND_SEEDS = 2000000000;
  const std::vector<run_file> written = files_written("NERIX.LIS", nml);
  const std::optional<file_clash> clash = first_output_clash(written, nml);
  ASSERT_TRUE(clash);
  EXPECT_EQ(clash->read.name, "s_1999999999.log_nml");
  EXPECT_EQ(clash->written.name, "s_0000000007.swd");
  EXPECT_FALSE(first_refused_output(written, nml));
}

// A seed below -999999999 takes a suffix of eleven characters ("-1000000001"): its files are
// found in the folder like any other seed's, so a link between two of them is a clash too.
TEST(RunFiles, SeedsOfElevenCharacterSuffixesAreCompared) {
  scratch_dir dir;
  working_folder here(dir.path());
  write_file("NERIX.LIS", "the listing\n");
  write_file("s_-1000000001.swd", "x\n");
  std::filesystem::create_symlink("s_-1000000001.swd", "s_-1000000000.swd");
  namelist_record nml;
  nml.OUTPUT.fill("swd");
  nml.OUTFILE = "s";
  nml.RAND_SEED = -1000000001;
  nml.N_RAND_SEEDS = 3;
  const std::optional<file_clash> clash = first_output_clash(files_written("NERIX.LIS", nml), nml);
  ASSERT_TRUE(clash);
  EXPECT_EQ(std::set<std::string>({clash->read.name, clash->written.name}),
            (std::set<std::string>{"s_-1000000000.swd", "s_-1000000001.swd"}));
}

}  // namespace
}  // namespace nerix
