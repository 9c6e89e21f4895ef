// Every example input of the repository, run as its header says: from a folder holding a copy
// of the examples folder, with the input named as examples/<name>.inp, so that the data file
// names in the inputs lead to their files. Each run must end normally and leave a readable SWD
// file. The inputs are found when the test starts, so a new example is run without any change
// here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "common/program_run.hpp"
#include "framework/scratch_dir.hpp"
#include "output/swd_reader.hpp"

namespace nerix::test {
namespace {

namespace fs = std::filesystem;

const fs::path examples_folder{NERIX_EXAMPLES};

std::vector<std::string> example_names() {
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(examples_folder))
    if (e.is_regular_file() && e.path().extension() == ".inp") names.push_back(e.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A test name may hold letters, digits and underscores only.
std::string test_name(const ::testing::TestParamInfo<std::string>& p) {
  std::string name = p.param;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

class ExampleRun : public ::testing::TestWithParam<std::string> {};

TEST_P(ExampleRun, EndsNormallyWithAReadableSwdFile) {
  const std::string& name = GetParam();
  const testing::scratch_dir dir;
  fs::copy(examples_folder, dir.path() / "examples", fs::copy_options::recursive);
  const testing::program_run run = testing::run_nerix(dir, "'examples/" + name + ".inp'");
  ASSERT_EQ(run.status, 0) << run.listing << run.out;

  std::vector<fs::path> swd_files;
  for (const fs::directory_entry& e : fs::directory_iterator(dir.path()))
    if (e.path().extension() == ".swd") swd_files.push_back(e.path());
  ASSERT_FALSE(swd_files.empty()) << "no SWD file\n" << run.listing;
  for (const fs::path& path : swd_files) {
    SCOPED_TRACE(path.filename().string());
    swd_file_contents swd;
    ASSERT_NO_THROW(swd = read_swd(path.string()));
    EXPECT_GE(swd.nsteps, 1);
    EXPECT_EQ(swd.records.size(), static_cast<std::size_t>(swd.nsteps));
    EXPECT_EQ(swd.trailing_bytes, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleRun, ::testing::ValuesIn(example_names()), test_name);

}  // namespace
}  // namespace nerix::test
