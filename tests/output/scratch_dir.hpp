/*
 * Creates a uniquely named directory under the system temp path when built, and removes it with
 * its contents when destroyed. Copies are deleted, so only one object removes it.
 */
#pragma once
// A fresh scratch directory per test, removed afterwards.
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace nerix::test {

class scratch_dir {
 public:
  scratch_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "nerix_output_XXXXXX").string();
    // mkdtemp rewrites the trailing Xs in the buffer, which then holds the created path.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~scratch_dir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  scratch_dir(const scratch_dir&) = delete;
  scratch_dir& operator=(const scratch_dir&) = delete;
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace nerix::test
