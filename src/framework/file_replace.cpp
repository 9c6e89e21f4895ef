#include "framework/file_replace.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/fatal.hpp"
#include "framework/file_kind.hpp"
#include "framework/listing.hpp"
#include "framework/platform.hpp"

namespace nerix {

std::optional<std::uint64_t> regular_file_size(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

std::string file_behind_links(const std::string& path) {
  // The system gives up after 40 links in one name; a longer chain goes round in a circle.
  constexpr int most_links = 40;
  std::filesystem::path name = path;
  for (int links = 0; links <= most_links; ++links) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(name, ec))) return name.string();
    const std::filesystem::path target = std::filesystem::read_symlink(name, ec);
    if (ec) return name.string();  // a link that cannot be read: opening it tells why
    // Not simplified by hand: "out/../big" is resolved by the system, through whatever "out" is,
    // as it resolves the link itself.
    name = target.is_absolute() ? target : name.parent_path() / target;
  }
  errno = ELOOP;
  return {};
}

namespace {

// Reads a value of unknown size through `read` (a call of the listxattr or getxattr family, which
// answers the size needed when given no room): its bytes, or nothing with errno set.
template <class Read>
std::optional<std::string> read_sized(Read read) {
  for (int tries = 0; tries < 3; ++tries) {  // the value may grow between the two calls
    const ssize_t size = read(nullptr, 0);
    if (size < 0) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    const ssize_t got = read(bytes.data(), bytes.size());
    if (got >= 0 && static_cast<std::size_t>(got) <= bytes.size()) {
      bytes.resize(static_cast<std::size_t>(got));
      return bytes;
    }
    if (got < 0 && errno != ERANGE) return std::nullopt;  // with no room, a size is the answer
  }
  return std::nullopt;
}

// The extended attributes that a file's users or its system's security give it, and that a new
// file taking its place by a rename would not have: user attributes, security labels (SELinux,
// Smack), trusted attributes, and the access control lists (POSIX, NFSv4). The rest belong to the
// file system itself (a striping layout, inline data) and differ from file to file by nature.
bool carried_attribute(std::string_view name) {
  return name.starts_with("user.") || name.starts_with("security.") || name.starts_with("trusted.") ||
         name == "system.posix_acl_access" || name == "system.nfs4_acl";
}

using attribute_map = std::map<std::string, std::string, std::less<>>;

// The carried attributes of a file, listed through `list` and read through `get` (the path or the
// descriptor forms of listxattr and getxattr); none when its file system keeps none; nothing when
// they cannot be read.
template <class List, class Get>
std::optional<attribute_map> carried_attributes(List list, Get get) {
  const std::optional<std::string> names = read_sized(list);
  if (!names) {
    if (errno == ENOTSUP) return attribute_map{};
    return std::nullopt;
  }
  attribute_map attributes;
  for (std::size_t start = 0; start < names->size();) {
    const std::size_t end = names->find('\0', start);
    const std::string name = names->substr(start, end - start);
    start = end == std::string::npos ? names->size() : end + 1;
    if (!carried_attribute(name)) continue;
    const std::optional<std::string> value =
        read_sized([&](char* bytes, std::size_t size) { return get(name.c_str(), bytes, size); });
    if (value)
      attributes.emplace(name, *value);
    else if (errno != ENODATA)  // ENODATA: removed since it was listed, so no longer there
      return std::nullopt;
  }
  return attributes;
}

std::optional<attribute_map> attributes_of(const std::string& path) {
  return carried_attributes(
      [&path](char* names, std::size_t size) { return ::listxattr(path.c_str(), names, size); },
      [&path](const char* name, char* value, std::size_t size) {
        return ::getxattr(path.c_str(), name, value, size);
      });
}

std::optional<attribute_map> attributes_of(int fd) {
  return carried_attributes(
      [fd](char* names, std::size_t size) { return ::flistxattr(fd, names, size); },
      [fd](const char* name, char* value, std::size_t size) { return ::fgetxattr(fd, name, value, size); });
}

// Whether `path` is the root of a mount of its own: a single file bound into its folder (as
// containers bind their output files), which no rename can replace.
bool is_mount_root(const std::string& path) {
  struct statx info {};
  return ::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS, &info) == 0 &&
         (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
         (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

}  // namespace

bool carry_over_attributes(std::FILE* made, const std::string& path) {
  struct stat old_file {};
  struct stat new_file {};
  const int fd = ::fileno(made);
  if (::stat(path.c_str(), &old_file) != 0 || ::fstat(fd, &new_file) != 0) return false;
  if (!S_ISREG(old_file.st_mode) || old_file.st_nlink != 1) return false;
  if (old_file.st_uid != new_file.st_uid || old_file.st_gid != new_file.st_gid) return false;
  if (is_mount_root(path)) return false;
  const std::optional<attribute_map> wanted = attributes_of(path);
  const std::optional<attribute_map> given = attributes_of(fd);
  if (!wanted || !given) return false;
  // What cannot be carried over (a label this process may not set) shows in the comparison below.
  for (const auto& [name, value] : *wanted) {
    const auto there = given->find(name);
    if (there == given->end() || there->second != value)
      ::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0);
  }
  // An access list the folder's default list gave the new file, which the earlier file lacks.
  for (const auto& entry : *given)
    if (!wanted->contains(entry.first)) ::fremovexattr(fd, entry.first.c_str());
  // Setting an access list sets the group's permission bits: the mode is compared afterwards.
  if (::fstat(fd, &new_file) != 0 || (new_file.st_mode & 07777) != (old_file.st_mode & 07777)) return false;
  const std::optional<attribute_map> carried = attributes_of(fd);
  return carried && *carried == *wanted;
}

std::FILE* create_file_beside(const std::string& path, std::string& name) {
  struct stat replaced {};
  const bool replaces = ::stat(path.c_str(), &replaced) == 0;
  // Not "<name>.<process number>.tmp": a name that fills the folder's limit on names (255 bytes)
  // would leave no room for the ending, and the file could never be replaced.
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  const std::string own = "nerix-" + std::to_string(process_number());
  platform& os = current_platform();
  // A folder that keeps every name it gains (append-only) would keep the temporary file too.
  if (os.lock_of(folder.empty() ? std::string(".") : folder.string()) != file_lock::none) {
    errno = EPERM;
    return nullptr;
  }
  for (int further = 0; further < 100; ++further) {
    const std::string leaf = own + (further == 0 ? std::string() : "-" + std::to_string(further)) + ".tmp";
    name = folder.empty() ? leaf : (folder / leaf).string();
    // O_EXCL: a file of that name, whoever made it, is never opened, let alone emptied.
    const int fd = os.create_new_file(name);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return nullptr;
    }
    if (replaces) ::fchmod(fd, replaced.st_mode & 07777);
    if (std::FILE* file = ::fdopen(fd, "wb")) return file;
    const int error = errno;
    ::close(fd);
    ::unlink(name.c_str());
    errno = error;
    return nullptr;
  }
  errno = EEXIST;
  return nullptr;
}

namespace {

// Gives the file `path` a second name beside it, "nerix-<process number>-<n>.tmp" in its folder,
// so that it stays when another file is renamed over `path`: that name, or empty, with errno set,
// where the folder gives the file no second name (a file system without hard links).
std::string link_beside(const std::string& path) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  const std::string own = "nerix-" + std::to_string(process_number());
  for (int further = 1; further < 100; ++further) {
    const std::string leaf = own + "-" + std::to_string(further) + ".tmp";
    const std::string name = folder.empty() ? leaf : (folder / leaf).string();
    if (::link(path.c_str(), name.c_str()) == 0) return name;
    if (errno != EEXIST) return {};
  }
  errno = EEXIST;
  return {};
}

}  // namespace

bool refused_by_permissions(int error_number) {
  return error_number == EACCES || error_number == EPERM || error_number == EROFS;
}

namespace {
std::string not_a_regular_file(file_kind kind) {
  return "Not a regular file (" + std::string(file_kind_name(kind)) + ")";
}
}  // namespace

std::string file_error_text(int error_number) {
  switch (error_number) {
    case 0:
      return "unknown I/O error";
    case error_named_pipe:
      return not_a_regular_file(file_kind::named_pipe);
    case error_socket:
      return not_a_regular_file(file_kind::socket);
    case error_block_device:
      return not_a_regular_file(file_kind::block_device);
    case error_append_only_file:
      return "The file is append-only (chattr +a), so no run can replace it";
    case error_immutable_file:
      return "The file is immutable (chattr +i), so no run can replace it";
    case error_append_only_folder:
      return "Its folder is append-only (chattr +a), so no file in it can be replaced";
    case error_immutable_folder:
      return "Its folder is immutable (chattr +i), so no file in it can be made or replaced";
    case error_no_file_beside:
      return "Its folder takes no new file beside it, so it cannot be replaced";
    case error_too_large_to_keep:
      return "It is written in place and holds more than 16 MiB, more than a run keeps to put back";
    default:
      return std::strerror(error_number);
  }
}

int lock_error(const std::string& path) {
  platform& os = current_platform();
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    switch (os.lock_of(path)) {
      case file_lock::append_only:
        return error_append_only_file;
      case file_lock::immutable:
        return error_immutable_file;
      case file_lock::none:
        break;
    }
  }
  const std::string folder = std::filesystem::path(path).parent_path().string();
  switch (os.lock_of(folder.empty() ? "." : folder)) {
    case file_lock::append_only:
      return error_append_only_folder;
    case file_lock::immutable:
      return error_immutable_folder;
    case file_lock::none:
      break;
  }
  return 0;
}

namespace {

void print_notes(const std::vector<const file_replacement*>& sources) {
  for (const file_replacement* source : sources)
    for (const std::string& note : source->notes()) print_line("       ", note);
}

}  // namespace

void print_file_error(std::string_view what, std::string_view kind, std::string_view name, int error_number,
                      const std::vector<const file_replacement*>& sources) {
  print_line("Error: Could not ", what, " the ", kind, " '", name, "': ", file_error_text(error_number), ".");
  print_notes(sources);
}

void print_folder_sync_error(std::string_view kind, std::string_view name, int error_number,
                             const std::vector<const file_replacement*>& sources) {
  print_line("Error: Could not sync the folder of the ", kind, " '", name,
             "': ", file_error_text(error_number), ".");
  print_line(
      "       The file is in place, but its storage failed: a power failure may undo its replacement.");
  print_notes(sources);
}

bool folder_cannot_sync(int error_number) {
  return error_number == EINVAL || error_number == EROFS || error_number == EBADF ||
         error_number == EOPNOTSUPP || error_number == ENOTSUP || error_number == ENOSYS;
}

namespace {

std::string folder_of(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

// Forces the entries of `folder`, where files were just renamed into place, to the storage, so
// that after a power failure the names hold the new files. Where the file system cannot sync a
// folder, the renames stand as the system keeps them; a sync that fails is an error.
int sync_folder(const std::string& folder) {
  const int error = current_platform().sync_folder(folder);
  return folder_cannot_sync(error) ? 0 : error;
}

// Whether two folders are one, under one spelling or two.
bool same_folder(const std::string& first, const std::string& second) {
  if (first == second) return true;
  struct stat a {};
  struct stat b {};
  return ::stat(first.empty() ? "." : first.c_str(), &a) == 0 &&
         ::stat(second.empty() ? "." : second.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

// Whether an error number of a swap of two files says that the file system cannot swap.
bool cannot_swap(int error_number) {
  return error_number == EINVAL || error_number == ENOSYS || error_number == EOPNOTSUPP ||
         error_number == ENOTSUP;
}

std::string removal_note(const std::string& name, int error_number) {
  return "The temporary file '" + name + "' could not be removed (" + file_error_text(error_number) +
         "); delete it.";
}

// Why a file of this type takes no results: 0 for a regular file or a character device (the
// null device discards them); a folder, a named pipe (its open waits for a reader, and a trial
// open would hand a reader an end of file), a socket, a block device (a disk) are refused.
int type_error(mode_t mode) {
  switch (kind_of_mode(mode)) {
    case file_kind::regular:
    case file_kind::character_device:
      return 0;
    case file_kind::folder:
      return EISDIR;
    case file_kind::named_pipe:
      return error_named_pipe;
    case file_kind::socket:
      return error_socket;
    case file_kind::block_device:
      return error_block_device;
    case file_kind::none:
    case file_kind::other:
      break;
  }
  return EINVAL;
}

// The error number of the last failed call, never 0.
int last_error() { return errno != 0 ? errno : EIO; }

// Reads the regular file open on `fd` from its start into `text`, at most `most` bytes (the
// offset of `fd` stays): 0, or the error number.
int read_from_start(int fd, std::string& text, std::size_t most) {
  text.clear();
  char buffer[65536];
  while (text.size() < most) {
    errno = 0;
    const ssize_t got =
        ::pread(fd, buffer, std::min(sizeof buffer, most - text.size()), static_cast<off_t>(text.size()));
    if (got < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return 0;
}

// Writes `earlier` back into the regular file open on `fd` (for reading and writing), then cuts
// it to the length of `earlier` and hands it to the storage: 0, or the error number. Only the
// bytes that differ from what the file holds now are written, so the bytes that new contents
// never reached (stopped by a full disk or a file-size limit) are never written again, and the
// undoing does not meet what stopped the new contents.
int write_back(int fd, std::string_view earlier) {
  std::string now;
  if (const int error = read_from_start(fd, now, earlier.size())) return error;
  const auto same = [&](std::size_t at) { return at < now.size() && now[at] == earlier[at]; };
  for (std::size_t at = 0; at < earlier.size();) {
    if (same(at)) {
      ++at;
      continue;
    }
    std::size_t end = at + 1;
    while (end < earlier.size() && !same(end)) ++end;
    while (at < end) {
      errno = 0;
      const ssize_t put = ::pwrite(fd, earlier.data() + at, end - at, static_cast<off_t>(at));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return last_error();
      at += static_cast<std::size_t>(put);
    }
  }
  errno = 0;
  if (::ftruncate(fd, static_cast<off_t>(earlier.size())) != 0 || ::fsync(fd) != 0) return last_error();
  return 0;
}

// Opens the existing file `path` for writing (`access`: O_WRONLY, or O_RDWR) with the further
// `flags` and checks its type; the descriptor, or -1 with `error` set. The open never waits: a
// name that became a named pipe since it was looked at fails at once (no reader) or is refused
// by its type.
int open_existing(const std::string& path, int access, int flags, int& error) {
  errno = 0;
  const int fd = current_platform().open_for_writing(path, access | O_NONBLOCK | O_CLOEXEC | flags);
  if (fd < 0) {
    error = last_error();
    return -1;
  }
  struct stat info {};
  error = ::fstat(fd, &info) != 0 ? last_error() : type_error(info.st_mode);
  if (error != 0) {
    ::close(fd);
    return -1;
  }
  // Writes then wait as usual (a device that is busy).
  const int status = ::fcntl(fd, F_GETFL);
  if (status != -1) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  return fd;
}

// Whether a regular file that is to be written in place can keep its earlier contents (`info` its
// stat): it must take reading beside writing (opened so and closed) and hold no more than
// `most_kept_bytes`. 0, or the error number.
int keeps_earlier(const std::string& path, const struct stat& info) {
  if (!S_ISREG(info.st_mode)) return 0;  // a device has no earlier contents
  if (static_cast<std::uint64_t>(info.st_size) > most_kept_bytes) return error_too_large_to_keep;
  int error = 0;
  const int fd = open_existing(path, O_RDWR, 0, error);
  if (fd < 0) return error;
  ::close(fd);
  return 0;
}

}  // namespace

file_replacement::~file_replacement() { abandon(); }

file_replacement::file_replacement(file_replacement&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      path_(std::exchange(other.path_, {})),
      temporary_(std::exchange(other.temporary_, {})),
      in_place_(std::exchange(other.in_place_, false)),
      overwritten_(std::exchange(other.overwritten_, false)),
      placed_(std::exchange(other.placed_, false)),
      kept_(std::exchange(other.kept_, false)),
      earlier_(std::exchange(other.earlier_, {})),
      keeps_earlier_file_(std::exchange(other.keeps_earlier_file_, false)),
      earlier_file_(std::exchange(other.earlier_file_, {})),
      notes_(std::exchange(other.notes_, {})) {}

file_replacement& file_replacement::operator=(file_replacement&& other) noexcept {
  if (this != &other) {
    abandon();
    file_ = std::exchange(other.file_, nullptr);
    path_ = std::exchange(other.path_, {});
    temporary_ = std::exchange(other.temporary_, {});
    in_place_ = std::exchange(other.in_place_, false);
    overwritten_ = std::exchange(other.overwritten_, false);
    placed_ = std::exchange(other.placed_, false);
    kept_ = std::exchange(other.kept_, false);
    earlier_ = std::exchange(other.earlier_, {});
    keeps_earlier_file_ = std::exchange(other.keeps_earlier_file_, false);
    earlier_file_ = std::exchange(other.earlier_file_, {});
    notes_ = std::exchange(other.notes_, {});
  }
  return *this;
}

int output_name_error(const std::string& name) {
  errno = 0;
  const std::string path = file_behind_links(name);
  if (path.empty()) return last_error();
  struct stat info {};
  const bool exists = ::stat(path.c_str(), &info) == 0;
  if (exists) {
    if (const int error = type_error(info.st_mode)) return error;
  }
  // A device is written directly, whatever its flags; a file, or its folder, that its flags lock
  // could neither be replaced nor left as it was by a run that fails (an append-only file even
  // takes the trial of `try_name`).
  if (!exists || S_ISREG(info.st_mode)) {
    if (const int error = lock_error(path)) return error;
  }
  if (exists) {
    // It must take writing: opened for appending and closed, nothing written.
    int error = 0;
    const int fd = open_existing(path, O_WRONLY, O_APPEND, error);
    if (fd < 0) return error;
    ::close(fd);
  }
  return 0;
}

int file_replacement::try_name(const std::string& name, std::uint64_t first_contents,
                               earlier_in_place earlier) {
  errno = 0;
  path_ = file_behind_links(name);
  if (path_.empty()) return last_error();
  if (const int error = output_name_error(path_)) return error;
  struct stat info {};
  const bool exists = ::stat(path_.c_str(), &info) == 0;
  if (exists && S_ISCHR(info.st_mode)) return 0;  // a device has no earlier contents to keep
  std::string trial;
  errno = 0;
  if (std::FILE* t = create_file_beside(path_, trial)) {
    // A disk (or quota) with inodes left but no room for the first contents takes the trial
    // file; the room itself tells, and it is given back with the file. A file that will be
    // written in place (the same test as when it is opened, made on the trial) is emptied before
    // its new contents go in, so the room it holds now comes free for them.
    std::uint64_t room = std::max<std::uint64_t>(first_contents, 1);
    const bool in_place = exists && !carry_over_attributes(t, path_);
    if (in_place) {
      const std::uint64_t held = static_cast<std::uint64_t>(info.st_blocks) * 512;
      room = room > held ? room - held : 0;
    }
    int no_room = room > 0 ? current_platform().reserve_room(::fileno(t), room) : 0;
    if (no_room != ENOSPC && no_room != EDQUOT) no_room = 0;
    std::fclose(t);
    errno = 0;
    if (!current_platform().remove_file(trial)) {
      // The trial would stay beside the file, and so would every temporary file of the run.
      const int error = last_error();
      notes_.push_back(removal_note(trial, error));
      return error;
    }
    if (no_room != 0) return no_room;
    return in_place && earlier == earlier_in_place::kept ? keeps_earlier(path_, info) : 0;
  }
  // A folder closed to new files by its permissions, holding a file that takes writing: the file
  // is written in place. No space or no inode for the temporary file (a full disk, an inode
  // quota), and any other failure, end the run with the earlier file as it is. A file that is
  // there in a folder that makes no file beside it for any other reason (/proc says "no such
  // file") cannot be replaced: that, not the temporary file's error, is the file's.
  const int error = last_error();
  if (exists && refused_by_permissions(error))
    return earlier == earlier_in_place::kept ? keeps_earlier(path_, info) : 0;
  if (exists && error == ENOENT) return error_no_file_beside;
  return error;
}

int file_replacement::open(in_place_open when) {
  abandon();
  struct stat info {};
  const bool exists = ::stat(path_.c_str(), &info) == 0;
  if (exists) {
    if (const int error = type_error(info.st_mode)) return error;
  }
  if (!exists || S_ISREG(info.st_mode)) {
    if (const int error = lock_error(path_)) return error;
    std::string name;
    errno = 0;
    if (std::FILE* t = create_file_beside(path_, name)) {
      // A rename puts a new file in place of the earlier one: with this run's owner and group,
      // and no longer the file that other hard links name. Where that would change more than
      // the contents (a file of another user in a shared folder, where a sticky folder even
      // refuses the rename; a file given to a project's group; a file of several names; an
      // attribute this process cannot set), the file is written in place: a failure in its first
      // contents then loses the earlier ones, but the file stays the one its owner set up.
      if (!exists || carry_over_attributes(t, path_)) {
        file_ = t;
        temporary_ = std::move(name);
        return 0;
      }
      std::fclose(t);
      remove_temporary(name);
    } else {
      const int error = last_error();
      if (!exists || !refused_by_permissions(error)) return error;
    }
  }
  in_place_ = true;
  return when == in_place_open::now ? open_in_place() : 0;
}

int file_replacement::open_in_place(earlier_in_place earlier) {
  int error = 0;
  struct stat info {};
  const bool keep =
      earlier == earlier_in_place::kept && ::stat(path_.c_str(), &info) == 0 && S_ISREG(info.st_mode);
  // A file that keeps its earlier contents is read through the descriptor that writes it (what is
  // kept is what the file held) and is not emptied: its new contents are written over the earlier
  // ones, and it is cut to their length once they are whole (`store`).
  const int fd = keep ? open_existing(path_, O_RDWR, 0, error)
                      : open_existing(path_, O_WRONLY, O_CREAT | O_TRUNC, error);
  if (fd < 0) return error;
  if (keep) {
    error = read_from_start(fd, earlier_, most_kept_bytes + 1);
    if (error == 0 && earlier_.size() > most_kept_bytes) error = error_too_large_to_keep;
    if (error != 0) {
      earlier_.clear();
      ::close(fd);
      return error;
    }
    kept_ = true;
  }
  in_place_ = true;
  overwritten_ = true;
  errno = 0;
  file_ = ::fdopen(fd, "wb");
  if (file_ == nullptr) {
    error = last_error();
    ::close(fd);
    return error;
  }
  return 0;
}

int file_replacement::store() {
  if (file_ == nullptr) return EBADF;
  errno = 0;
  if (std::fflush(file_) != 0) return last_error();
  const int fd = ::fileno(file_);
  // Written over its kept earlier contents, the file ends where its new ones end.
  if (kept_) {
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    if (end < 0 || ::ftruncate(fd, end) != 0) return last_error();
  }
  struct stat info {};
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  errno = 0;
  return !regular || ::fsync(fd) == 0 ? 0 : last_error();
}

file_replacement::placement file_replacement::place_temporary(bool swap) {
  platform& os = current_platform();
  struct stat info {};
  const bool replaces = ::lstat(path_.c_str(), &info) == 0;
  std::string earlier;
  errno = 0;
  if (replaces && (swap || keeps_earlier_file_)) {
    if (os.exchange_files(temporary_, path_)) {
      // The temporary name holds the earlier file now.
      earlier = std::exchange(temporary_, {});
      placed_ = true;
      return {0, placement::swapped, std::move(earlier)};
    }
    if (!cannot_swap(last_error())) return {last_error(), placement::swapped, {}};
    // A file system that cannot swap (NFS): the earlier file is kept under a second name.
    if (keeps_earlier_file_) earlier = link_beside(path_);
  }
  errno = 0;
  if (!os.rename_file(temporary_, path_)) {
    const int error = last_error();
    if (!earlier.empty()) os.remove_file(earlier);
    return {error, placement::replaced, {}};
  }
  temporary_.clear();
  placed_ = true;
  if (!earlier.empty()) return {0, placement::linked, std::move(earlier)};
  return {0, replaces ? placement::replaced : placement::made, {}};
}

void file_replacement::settle_earlier(std::string earlier) noexcept {
  if (earlier.empty()) return;
  if (keeps_earlier_file_)
    earlier_file_ = std::move(earlier);
  else
    remove_temporary(earlier);
}

int file_replacement::put_in_place() {
  if (temporary_.empty()) {
    placed_ = true;
    return 0;
  }
  placement placed = place_temporary(false);
  if (placed.error != 0) return placed.error;
  settle_earlier(std::move(placed.earlier));
  return sync_folder(folder_of(path_));
}

void file_replacement::drop_earlier_file() noexcept {
  if (earlier_file_.empty()) return;
  remove_temporary(std::exchange(earlier_file_, {}));
}

int file_replacement::close() {
  if (file_ == nullptr) return 0;
  std::FILE* f = std::exchange(file_, nullptr);
  errno = 0;
  const bool flushed = std::fflush(f) == 0;
  const int flush_error = last_error();
  errno = 0;
  const bool closed = std::fclose(f) == 0;
  if (!flushed) return flush_error;
  return closed ? 0 : last_error();
}

void file_replacement::remove_temporary(const std::string& name) noexcept {
  errno = 0;
  if (current_platform().remove_file(name) || errno == ENOENT) return;
  try {
    notes_.push_back(removal_note(name, last_error()));
  } catch (...) {  // no memory for the note: the file stays unnamed
  }
}

void file_replacement::abandon() noexcept {
  std::FILE* f = std::exchange(file_, nullptr);
  if (f != nullptr) std::fclose(f);
  if (!temporary_.empty()) {
    // The first contents were not whole: no result, and the earlier file stays.
    remove_temporary(temporary_);
    temporary_.clear();
  } else if (overwritten_ && !placed_ && regular_file_size(path_) && !(kept_ && put_back_earlier())) {
    // Written in place and not whole, with no earlier contents to put back: no result at all.
    // Emptied first, so that no other name of it keeps a fragment, then removed where its folder
    // lets it.
    std::error_code ignored;
    std::filesystem::resize_file(path_, 0, ignored);
    current_platform().remove_file(path_);
  }
  in_place_ = false;
  overwritten_ = false;
  placed_ = false;
  kept_ = false;
  earlier_.clear();
}

bool file_replacement::put_back_earlier() noexcept {
  int error = 0;
  const int fd = open_existing(path_, O_RDWR, 0, error);
  if (fd >= 0) {
    error = write_back(fd, earlier_);
    ::close(fd);
  }
  if (error == 0) return true;
  try {
    notes_.push_back("The earlier contents of '" + path_ + "' could not be put back (" +
                     file_error_text(error) + "); the file is emptied.");
  } catch (...) {  // no memory for the note
  }
  return false;
}

pair_placement put_in_place_together(file_replacement& main, file_replacement& companion) {
  platform& os = current_platform();
  // The main file's step, swapped with its earlier file where the file system can swap, so that it
  // can be undone should the companion's fail.
  file_replacement::placement step{0, file_replacement::placement::made, {}};
  const bool main_step = !main.temporary_.empty();  // else written in place, or a device
  if (main_step) {
    step = main.place_temporary(true);
    if (step.error != 0) return {step.error, false};
  }
  if (!companion.temporary_.empty()) {
    errno = 0;
    if (!os.rename_file(companion.temporary_, companion.path_)) {
      const int error = last_error();
      main.placed_ = false;
      // Where the earlier main file cannot be put back, it stays under the name it has now.
      const auto note_kept = [&] {
        main.notes_.push_back("The earlier file '" + main.path_ + "' is kept as '" + step.earlier + "' (" +
                              file_error_text(last_error()) + ").");
      };
      errno = 0;
      switch (main_step ? step.how : file_replacement::placement::made) {
        case file_replacement::placement::swapped:
          // Both earlier files as they were; the new main file is a temporary one again.
          if (os.exchange_files(step.earlier, main.path_))
            main.temporary_ = std::move(step.earlier);
          else
            note_kept();
          break;
        case file_replacement::placement::linked:
          // The earlier file's second name takes its place again (the new main file goes).
          if (!os.rename_file(step.earlier, main.path_)) note_kept();
          break;
        case file_replacement::placement::made:  // there was no earlier main file: there is none again
          if (main_step && !os.remove_file(main.path_)) main.placed_ = true;
          break;
        case file_replacement::placement::replaced:
          // The earlier main file is gone: its companion must not stand beside the new one.
          main.placed_ = true;
          os.remove_file(companion.path_);
          break;
      }
      return {error, true};
    }
    companion.temporary_.clear();
  }
  main.placed_ = true;
  companion.placed_ = true;
  // Both renames are on the storage with one sync of their folder; two where links lead the
  // names into two folders.
  const std::string main_folder = folder_of(main.path_);
  const std::string companion_folder = folder_of(companion.path_);
  pair_placement synced;
  if (const int error = sync_folder(main_folder)) synced = {error, false};
  if (synced.error == 0 && !same_folder(main_folder, companion_folder)) {
    if (const int error = sync_folder(companion_folder)) synced = {error, true};
  }
  main.settle_earlier(std::move(step.earlier));
  return synced;
}

pair_placement write_pair(file_replacement& main, const std::function<int(std::FILE*)>& write_main,
                          file_replacement& companion, std::string_view text) {
  // Writes `main`'s first contents to its open stream and hands them to the storage.
  const auto write_main_whole = [&]() -> pair_placement {
    if (const int error = write_main(main.stream())) return {error, false, true};
    if (const int error = main.store()) return {error, false, true};
    return {};
  };
  // The main file's contents, whole and stored in a temporary file beside it; one that is written
  // in place keeps its earlier contents until the companion's are whole.
  if (const int error = main.open(in_place_open::later)) return {error, false, false};
  if (!main.writes_in_place()) {
    if (const pair_placement written = write_main_whole(); written.error != 0) return written;
  }
  // The companion's text, whole and stored: in a temporary file beside it, or in the file itself
  // where it is written in place, its earlier contents kept to be put back should the main file
  // not take its place.
  if (const int error = companion.open(in_place_open::later)) return {error, true, false};
  if (companion.writes_in_place()) {
    if (const int error = companion.open_in_place(earlier_in_place::kept)) return {error, true, false};
  }
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), companion.stream()) != text.size())
    return {last_error(), true, true};
  if (const int error = companion.store()) return {error, true, true};
  if (const int error = companion.close()) return {error, true, true};
  // Only now is a main file written in place emptied.
  if (main.writes_in_place()) {
    if (const int error = main.open_in_place()) return {error, false, false};
    if (const pair_placement written = write_main_whole(); written.error != 0) return written;
  }
  // Both are whole and stored: they take their places.
  if (!companion.writes_in_place()) return put_in_place_together(main, companion);
  const int error = main.put_in_place();
  if (error != 0 && !main.placed()) return {error, false, false};
  companion.put_in_place();      // written in place already: its new text stays
  return {error, false, false};  // a folder sync that failed, with both in place
}

void write_text_file(file_replacement& target, std::string_view kind, std::string_view name,
                     std::string_view text) {
  const auto fail = [&](std::string_view what, int error) {
    target.abandon();  // an earlier file stays as it was
    print_file_error(what, kind, name, error, {&target});
    error_stop();
  };
  if (const int error = target.open()) fail("create", error);
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), target.stream()) != text.size()) fail("write", last_error());
  if (const int error = target.store()) fail("write", error);
  if (const int error = target.put_in_place()) {
    if (!target.placed()) fail("create", error);
    target.close();
    print_folder_sync_error(kind, name, error, {&target});
    error_stop();
  }
  if (const int error = target.close()) fail("write", error);
}

void write_text_file(std::string_view kind, const std::string& name, std::string_view text) {
  file_replacement target;
  if (const int error = target.try_name(name, text.size())) {
    print_file_error("create", kind, name, error, {&target});
    error_stop();
  }
  write_text_file(target, kind, name, text);
}

}  // namespace nerix
