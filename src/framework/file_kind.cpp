/*
 * Maps a stat mode to a file kind, and a kind to its message phrase; kind_of_file runs stat on a
 * path, hands the mode to kind_of_mode, and turns any stat failure into none.
 */
#include "framework/file_kind.hpp"

#include <sys/stat.h>

namespace nerix {

file_kind kind_of_mode(mode_t mode) {
  if (S_ISREG(mode)) return file_kind::regular;
  if (S_ISDIR(mode)) return file_kind::folder;
  if (S_ISFIFO(mode)) return file_kind::named_pipe;
  if (S_ISSOCK(mode)) return file_kind::socket;
  if (S_ISCHR(mode)) return file_kind::character_device;
  if (S_ISBLK(mode)) return file_kind::block_device;
  return file_kind::other;
}

file_kind kind_of_file(const std::string& path) {
  struct stat info {};
  // stat follows symbolic links, so a link reports its target's kind and a dangling link gives
  // none.
  if (::stat(path.c_str(), &info) != 0) return file_kind::none;
  return kind_of_mode(info.st_mode);
}

std::string_view file_kind_name(file_kind kind) {
  switch (kind) {
    case file_kind::none:
      return {};
    case file_kind::regular:
      return "a regular file";
    case file_kind::folder:
      return "a folder";
    case file_kind::named_pipe:
      return "a named pipe";
    case file_kind::socket:
      return "a socket";
    case file_kind::character_device:
      return "a character device";
    case file_kind::block_device:
      return "a block device";
    case file_kind::other:
      break;
  }
  // Reached for other and for any value outside the enumerators.
  return "a special file";
}

}  // namespace nerix
