#pragma once
/// Telling the kinds of file apart. Reading any file, a pipe or a terminal included, goes
/// through the program's one reader (line_reader.hpp).
#include <string>

namespace nerix {

/// The kind of file a name leads to (symbolic links followed) when it is neither a regular file
/// nor a folder: "a named pipe", "a socket", "a character device", "a block device" (or "a special
/// file" for any other kind); empty for a regular file, a folder and a name that leads to nothing.
std::string special_file_kind(const std::string& path);

}  // namespace nerix
