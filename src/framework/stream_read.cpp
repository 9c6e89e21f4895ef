/*
 * Classifies a path with stat, which follows symbolic links, and names only kinds other than
 * regular files and folders.
 */
#include "framework/stream_read.hpp"

#include <sys/stat.h>

namespace nerix {

std::string special_file_kind(const std::string& path) {
  struct stat info {};
  // A failed stat gives the same empty answer as a regular file.
  if (::stat(path.c_str(), &info) != 0) return {};
  if (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) return {};
  if (S_ISFIFO(info.st_mode)) return "a named pipe";
  if (S_ISSOCK(info.st_mode)) return "a socket";
  if (S_ISCHR(info.st_mode)) return "a character device";
  if (S_ISBLK(info.st_mode)) return "a block device";
  return "a special file";
}

}  // namespace nerix
