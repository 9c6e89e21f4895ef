#pragma once
// Helpers of the run-driver tests: a working directory of the test's own and checked inputs read
// from text, besides the whole-run helpers they share with other test programs.
#include <filesystem>
#include <string>

#include "common/program_run.hpp"
#include "framework/listing.hpp"
#include "framework/scratch_dir.hpp"
#include "run/get_namelist.hpp"

namespace nerix::testing {

/// Makes `dir` the working directory while it lives: the run writes its files (SWD, echo, FFT
/// wisdom) there.
class in_directory {
 public:
  explicit in_directory(const scratch_dir& dir) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir.file("."));
  }
  ~in_directory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
  }
  in_directory(const in_directory&) = delete;
  in_directory& operator=(const in_directory&) = delete;

 private:
  std::filesystem::path previous_;
};

/// Writes `text` as "input.inp" in the working directory and reads it back through the
/// program's own reader and check, with the listing lines of that kept out of the way.
inline input_parameters checked_input(const std::string& text) {
  write_file("input.inp", text);
  listing_capture quiet;
  return get_namelist("input.inp");
}

}  // namespace nerix::testing
