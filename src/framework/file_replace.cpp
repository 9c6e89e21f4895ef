#include "framework/file_replace.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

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

// The access control list that the extended attribute `get` reads (getxattr or fgetxattr): its
// bytes, "" when the file has none or its file system keeps none; nothing when it cannot be read.
template <class Get>
std::optional<std::string> access_control_list(Get get) {
  for (int tries = 0; tries < 3; ++tries) {  // the list may change between the two calls
    const ssize_t size = get(nullptr, 0);
    if (size < 0) return errno == ENODATA || errno == ENOTSUP ? std::optional<std::string>("") : std::nullopt;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    const ssize_t got = get(bytes.data(), bytes.size());
    if (got >= 0) {
      bytes.resize(static_cast<std::size_t>(got));
      return bytes;
    }
    if (errno != ERANGE) return std::nullopt;
  }
  return std::nullopt;
}

constexpr const char* access_acl_attribute = "system.posix_acl_access";

}  // namespace

bool can_take_place_of(std::FILE* made, const std::string& path) {
  struct stat old_file {};
  struct stat new_file {};
  const int fd = ::fileno(made);
  if (::stat(path.c_str(), &old_file) != 0 || ::fstat(fd, &new_file) != 0) return false;
  if (!S_ISREG(old_file.st_mode) || old_file.st_nlink != 1) return false;
  if (old_file.st_uid != new_file.st_uid || old_file.st_gid != new_file.st_gid) return false;
  const std::optional<std::string> old_acl = access_control_list([&path](void* value, std::size_t size) {
    return ::getxattr(path.c_str(), access_acl_attribute, value, size);
  });
  const std::optional<std::string> new_acl = access_control_list(
      [fd](void* value, std::size_t size) { return ::fgetxattr(fd, access_acl_attribute, value, size); });
  return old_acl && new_acl && *old_acl == *new_acl;
}

bool sync_to_storage(std::FILE* file) { return std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0; }

std::FILE* create_file_beside(const std::string& path, std::string& name) {
  struct stat replaced {};
  const bool replaces = ::stat(path.c_str(), &replaced) == 0;
  const std::string stem = path + "." + std::to_string(process_number());
  for (int further = 0; further < 100; ++further) {
    name = stem + (further == 0 ? std::string() : "-" + std::to_string(further)) + ".tmp";
    // O_EXCL: a file of that name, whoever made it, is never opened, let alone emptied.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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

}  // namespace nerix
