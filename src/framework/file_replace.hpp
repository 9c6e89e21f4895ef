#pragma once
/// Replacing output files: the file a name leads to through links, a new file beside it that a
/// rename moves over it once its contents are whole, and whether that rename would change the
/// file in more than its contents.
///
/// The platform layer (platform.hpp) keeps the process-wide services; these functions act on the
/// file system directly.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace nerix {

/// The size in bytes of the regular file that `path` names (links followed); nothing when the
/// path names no file, or a directory, a device, a pipe.
std::optional<std::uint64_t> regular_file_size(const std::string& path);

/// The name of the file that `path` leads to through symbolic links, a chain of them followed as
/// the system follows it (a relative link from the folder that holds it), whether or not that
/// file exists yet; `path` itself when it is no link. Empty, with errno set to ELOOP, when the
/// links go round in a circle or are too many to follow.
std::string file_behind_links(const std::string& path);

/// Whether the new file `made`, open and just created beside the regular file `path` names, can
/// take that file's place by a rename with nothing but the contents changing: `path` has the
/// owner and the group `made` got, no other name (one hard link), and the same access control
/// list (or none). False when `path` names no regular file or cannot be examined.
bool can_take_place_of(std::FILE* made, const std::string& path);

/// Hands what the system holds of the open `file` to its storage (fsync), after flushing its
/// stream; false, with errno set, when the storage does not take it.
bool sync_to_storage(std::FILE* file);

/// Creates a new file beside `path` (in its folder, so that a rename moves it over `path` in one
/// step), open for writing bytes, and sets `name` to its name: "<path>.<process number>.tmp", or
/// with a further number before ".tmp" when a file of that name is there (left by a killed run
/// that had this process number), never a file that exists. It gets the permissions of the file
/// `path` names when there is one (which it is to replace), else those of any new file. nullptr,
/// with errno set, when no file can be created there.
std::FILE* create_file_beside(const std::string& path, std::string& name);

}  // namespace nerix
