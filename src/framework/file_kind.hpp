#pragma once
/// Telling the kinds of file apart. Reading any file, a pipe or a terminal included, goes
/// through the program's one reader (line_reader.hpp).
#include <sys/types.h>

#include <string>
#include <string_view>

namespace nerix {

/// The kinds of file a name can lead to.
enum class file_kind { none, regular, folder, named_pipe, socket, character_device, block_device, other };

/// The kind of file of the mode `mode` (the st_mode of stat or fstat). The one place that tells a
/// pipe, a socket and a device apart: the writer of results (file_replace.hpp) and the input
/// check of the data files ask it, and name the kind with `file_kind_name`.
file_kind kind_of_mode(mode_t mode);

/// The kind of file the name `path` leads to (symbolic links followed); `none` when it leads to
/// nothing (or cannot be looked at).
file_kind kind_of_file(const std::string& path);

/// The kind as the messages name it: "a regular file", "a folder", "a named pipe", "a socket",
/// "a character device", "a block device", "a special file" (other); empty for `none`.
std::string_view file_kind_name(file_kind kind);

}  // namespace nerix
