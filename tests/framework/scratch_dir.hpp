#pragma once
// Scratch directories of the tests. Each one is made afresh with mkdtemp under the system's
// temporary directory (TMPDIR), so no two test processes, nor two runs of the suite at once, ever
// share one; it is removed with everything in it when it goes out of scope. No test writes under a
// fixed name in the temporary directory, the working directory or the source tree.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace nerix::testing {

class scratch_dir {
 public:
  scratch_dir() : owner_(::getpid()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "nerix-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~scratch_dir() {
    // A forked child that ends through exit() leaves its parent's directory alone.
    if (::getpid() != owner_) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  scratch_dir(const scratch_dir&) = delete;
  scratch_dir& operator=(const scratch_dir&) = delete;

  /// Full name of `name` inside the directory.
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  /// The directory itself.
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  pid_t owner_;
};

/// The scratch directory of the whole test process, made on first use and removed when the
/// process ends: for files that many tests share, such as the FFT wisdom of every layer planned.
inline const scratch_dir& process_scratch_dir() {
  static const scratch_dir dir;
  return dir;
}

/// The FFT wisdom file of this test process, in its scratch directory.
inline std::string process_wisdom_file() { return process_scratch_dir().file("my_wisdom.dat"); }

/// Writes `text` into the file `path`.
inline void write_file(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

/// The whole content of the file `path` (empty when it cannot be read).
inline std::string read_file(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// The names in the folder `folder`, sorted: what a run or a replacement left there, temporary
/// files included.
inline std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace nerix::testing
