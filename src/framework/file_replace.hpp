#pragma once
/// Replacing output files: the file a name leads to through links, a new file beside it that a
/// rename moves over it once its contents are whole, and whether that rename would change the
/// file in more than its contents.
///
/// A run's results must never be lost to a run that fails: a file that replaces an earlier one is
/// written first under a temporary name in the earlier file's folder, handed to the storage, and
/// renamed over it in one step, so that at every moment the earlier file or the whole new one is
/// there. Where a rename would change more than the contents (the file belongs to another user or
/// group, has other hard links, or extended attributes that cannot be carried over), or cannot
/// take place at all (the file is a mount of its own, bound into its folder), or where the
/// folder refuses a new file by its permissions, the file is written in place instead. A
/// temporary file that cannot be made for want of space or inodes (a full disk, an inode quota)
/// is a failure: the earlier file is kept and the caller ends the run.
///
/// The platform layer (platform.hpp) keeps the process-wide services; these functions act on the
/// file system directly, creating files through the platform (so that tests can refuse them).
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

/// Carries the extended attributes of the regular file `path` names over to the new file `made`,
/// open and just created beside it (user attributes, security labels, access control lists; a
/// file system's own attributes, such as a striping layout, are left to it), and tells whether
/// `made` can now take that file's place by a rename with nothing but the contents changing:
/// `path` has the owner and the group `made` got, no other name (one hard link), is no mount of
/// its own (a file bound into its folder, which a rename cannot replace), and has the same
/// extended attributes. False when `path` names no regular file, cannot be examined, or has an
/// attribute that cannot be carried over.
bool carry_over_attributes(std::FILE* made, const std::string& path);

/// Hands what the system holds of the open `file` to its storage (fsync), after flushing its
/// stream; false, with errno set, when the storage does not take it.
bool sync_to_storage(std::FILE* file);

/// Creates a new file beside `path` (in its folder, so that a rename moves it over `path` in one
/// step), open for writing bytes, and sets `name` to its name: "nerix-<process number>.tmp" in
/// that folder, or with a further number before ".tmp" when a file of that name is there (the
/// run's other temporary file, or one left by a killed run that had this process number), never
/// a file that exists. The name is short, so that it fits beside any name the folder can hold.
/// It gets the permissions of the file `path` names when there is one (which it is to replace),
/// else those of any new file. nullptr, with errno set, when no file can be created there.
std::FILE* create_file_beside(const std::string& path, std::string& name);

/// Whether an error number of creating a file says that the folder refuses new files by its
/// permissions (EACCES, EPERM, EROFS), as opposed to a want of space or inodes, a name the system
/// cannot take, or any other failure.
bool refused_by_permissions(int error_number);

/// The error numbers of a name that leads to something that is neither a regular file nor a
/// character device: such a file takes no results (a named pipe would even hold the run until a
/// reader comes).
inline constexpr int error_named_pipe = -1;
inline constexpr int error_socket = -2;
inline constexpr int error_block_device = -3;

/// The text of an error number: the system's (strerror), or for the numbers above "Not a regular
/// file (a named pipe)" and the like.
std::string file_error_text(int error_number);

/// One output file replaced as a run writes it: the file its name leads to (links followed, the
/// links stay) gets its first contents under a temporary name beside it, and the temporary file
/// is renamed over it once they are whole and stored; or, where the earlier file must stay the
/// file it is (see the top of this header), the file is written in place. A character device
/// (/dev/null) is written directly.
///
/// The steps: `try_name` (nothing on disk changes), `open`, the caller writes the first contents
/// to `stream()`, `store`, `put_in_place`; after that the stream goes on writing to the file
/// under its own name until `close`. `abandon` gives up first contents that are not in place. A
/// replacement that is destroyed with first contents not yet in place abandons them. Every step
/// returns 0 or an error number for `file_error_text`.
class file_replacement {
 public:
  file_replacement() = default;
  ~file_replacement();
  file_replacement(file_replacement&& other) noexcept;
  file_replacement& operator=(file_replacement&& other) noexcept;
  file_replacement(const file_replacement&) = delete;
  file_replacement& operator=(const file_replacement&) = delete;

  /// Tries `name` without changing anything on disk: the links are followed; an existing file
  /// must be a regular file or a character device and take writing (it is opened for appending,
  /// never blocking, and closed); a temporary file must be possible beside it (one is created and
  /// removed again), unless the folder refuses it by its permissions and the file exists, which
  /// is then written in place.
  int try_name(const std::string& name);
  /// Opens the file for its first contents: a new temporary file beside it, with the permissions
  /// and extended attributes of the file it replaces, or the file itself, emptied, where it is
  /// written in place (decided now, as at `try_name`). Never blocks.
  int open();
  /// Flushes the stream and hands a temporary file to the storage, so that a power failure after
  /// the rename finds the new contents whole.
  int store();
  /// Renames the temporary file over the file, replacing an earlier one in one step (nothing to do
  /// for a file written in place). The stream stays open on the file.
  int put_in_place();
  /// Flushes and closes the stream.
  int close();
  /// Gives up first contents that are not in place: closes the stream and removes a temporary
  /// file, or empties and removes a regular file written in place (so that no other name of it
  /// keeps a fragment); a device is left alone. Contents already in place are only closed.
  /// Failures are ignored.
  void abandon() noexcept;

  /// The open stream; nullptr before `open` and after `close`.
  std::FILE* stream() const { return file_; }
  /// The file the name leads to.
  const std::string& path() const { return path_; }
  /// Whether the first contents are in place (`put_in_place` has been done).
  bool placed() const { return placed_; }

 private:
  std::FILE* file_ = nullptr;
  std::string path_;       // the file behind the links
  std::string temporary_;  // the temporary file while the first contents go to it
  bool in_place_ = false;  // opened on the file itself
  bool placed_ = false;
};

}  // namespace nerix
