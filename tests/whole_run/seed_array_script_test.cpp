// The Slurm job-array script of the examples folder, run by hand as its header shows: one seed,
// with SLURM_ARRAY_TASK_ID and SLURM_SUBMIT_DIR set and NERIX naming the built program. Its seed
// and output name must reach the run however the template ends its group, since a run that
// keeps the template's own leaves nothing for the collection step to find; a template whose
// group end it cannot find must be refused before any run folder is made.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>

#include "framework/scratch_dir.hpp"

namespace nerix::test {
namespace {

using testing::read_file;
using testing::scratch_dir;
using testing::write_file;

const std::string script = std::string(NERIX_EXAMPLES) + "/slurm_seed_array.sh";

// The keys of a small long-crested linear sea, a run of a fraction of a second.
const std::string small_sea =
    "  SOLVER = 'Linear'\n  M = 1\n  ITYPE = 1\n  HS = 2.0\n  TP = 8.0\n  NDIM = 1\n  NX = 64\n"
    "  TMAX = 40.0\n  SF_NOUT = 9\n";

struct script_run {
  int status = -1;
  std::string out;  // standard output and standard error
};

// The script in `dir` on the template `text`, as seed 7 of the ensemble "case".
script_run run_script(const scratch_dir& dir, const std::string& text) {
  write_file(dir.file("case.inp"), text);
  const std::string folder = dir.path().string();
  const std::string command = "cd '" + folder +
                              "' && SLURM_ARRAY_TASK_ID=7 SEED_OFFSET=0 SLURM_SUBMIT_DIR='" + folder +
                              "' RUNS='" + folder + "/runs' NERIX='" + std::string(NERIX_EXE) + "' bash '" +
                              script + "' case.inp case >script.txt 2>&1";
  const int rc = std::system(command.c_str());
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, read_file(dir.file("script.txt"))};
}

struct template_case {
  const char* name;
  std::string text;
};

std::string case_name(const ::testing::TestParamInfo<template_case>& p) { return p.param.name; }
void PrintTo(const template_case& c, std::ostream* os) { *os << c.name; }

class SeedArrayTemplate : public ::testing::TestWithParam<template_case> {};

TEST_P(SeedArrayTemplate, RunsWithTheSeedAndNameOfTheScript) {
  const scratch_dir dir;
  const script_run run = run_script(dir, GetParam().text);
  ASSERT_EQ(run.status, 0) << run.out;

  const std::string folder = dir.file("runs/case_0000000007/");
  EXPECT_TRUE(std::filesystem::exists(folder + "case_0000000007.swd")) << run.out;
  EXPECT_EQ(read_file(folder + "case_0000000007.status"), "0\n");
  const std::string echo = read_file(folder + "case_0000000007.log_nml");
  EXPECT_NE(echo.find(" NML%RAND_SEED = 7\n"), std::string::npos) << echo;
  EXPECT_NE(echo.find(" NML%N_RAND_SEEDS = 1\n"), std::string::npos) << echo;
  EXPECT_NE(echo.find(" NML%OUTFILE = 'case_0000000007'\n"), std::string::npos) << echo;
  EXPECT_NE(echo.find(" NML%NX = 64\n"), std::string::npos) << echo;  // the template's keys stand
}

// Each template gives its own seed and name on the line that ends the group with a "/" after
// the value, and a later line starts with "/"; the "/", "!" and quotation marks in its texts
// and comments end nothing.
INSTANTIATE_TEST_SUITE_P(
    GroupEnds, SeedArrayTemplate,
    ::testing::Values(template_case{"SlashAfterAQuotedValueThenAnotherGroup",
                                    "! The template of the study / its first try.\n&HOSM\n" + small_sea +
                                        "  RAND_SEED = 99\n  OUTFILE = 'old/case!' /\n&OTHER\n/\n"},
                      template_case{"SlashAfterANumberThenAStrayLine",
                                    "&hosm ! the study / its first try\n" + small_sea +
                                        "  n_rand_seeds = 2 ! isn't one / enough?\n  outfile = \"case\"\n"
                                        "  rand_seed = 99/\n/\n"}),
    case_name);

class RefusedSeedArrayTemplate : public ::testing::TestWithParam<template_case> {};

TEST_P(RefusedSeedArrayTemplate, EndsWithStatus2BeforeAnyRunFolder) {
  const scratch_dir dir;
  const script_run run = run_script(dir, GetParam().text);
  EXPECT_EQ(run.status, 2) << run.out;
  EXPECT_NE(run.out.find("slurm_seed_array.sh: "), std::string::npos) << run.out;
  EXPECT_FALSE(std::filesystem::exists(dir.file("runs")));
}

INSTANTIATE_TEST_SUITE_P(
    NoGroupEnd, RefusedSeedArrayTemplate,
    ::testing::Values(template_case{"SlashesOnlyInATextAndAComment",
                                    "&HOSM\n" + small_sea + "  OUTFILE = 'old/case' ! no end / here\n"},
                      template_case{"AndEndInsteadOfSlash", "&HOSM\n" + small_sea + "&END\n&OTHER\n/\n"}),
    case_name);

}  // namespace
}  // namespace nerix::test
