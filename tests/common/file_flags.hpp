#pragma once
// The flags a file system keeps on a file or a folder (chattr +a, +i), set for a test and cleared
// again, so that its scratch folder can be removed. Only a privileged process (root, or one with
// CAP_LINUX_IMMUTABLE) may set them, and only where the file system keeps them: elsewhere the
// tests that need them are skipped.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace nerix::test {

/// Adds (`on`) or removes the flags `mask` (FS_APPEND_FL, FS_IMMUTABLE_FL) of the file or folder
/// `path`; false when they cannot be changed here.
inline bool change_file_flags(const std::string& path, int mask, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = on ? (flags | mask) : (flags & ~mask);
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

/// Flags set on files and folders for the life of this object, cleared when it ends (before the
/// scratch folder that holds them is removed: declare it after that folder).
class file_flags {
 public:
  file_flags() = default;
  ~file_flags() {
    for (auto it = set_.rbegin(); it != set_.rend(); ++it) change_file_flags(it->first, it->second, false);
  }
  file_flags(const file_flags&) = delete;
  file_flags& operator=(const file_flags&) = delete;

  /// Sets `mask` on `path`; false when this process cannot.
  bool set(const std::string& path, int mask) {
    if (!change_file_flags(path, mask, true)) return false;
    set_.emplace_back(path, mask);
    return true;
  }

 private:
  std::vector<std::pair<std::string, int>> set_;
};

}  // namespace nerix::test
