#include "framework/platform.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "framework/line_reader.hpp"

namespace nerix {

namespace {

platform*& installed_platform() {
  static platform* installed = nullptr;
  return installed;
}

bool path_exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// The identity of the file behind an open descriptor.
struct descriptor_file {
  int fd = -1;
  dev_t device = 0;
  ino_t inode = 0;
};

// Every descriptor open now with the file behind it. The descriptors are listed from
// /proc/self/fd where there is one (leaving out the one that lists them), otherwise every
// possible descriptor number is tried.
std::vector<descriptor_file> open_descriptors() {
  std::vector<descriptor_file> open;
  const auto add = [&open](int fd) {
    struct stat info {};
    if (::fstat(fd, &info) == 0) open.push_back({fd, info.st_dev, info.st_ino});
  };
  if (DIR* fds = ::opendir("/proc/self/fd")) {
    const int own = ::dirfd(fds);
    while (const dirent* entry = ::readdir(fds)) {
      char* end = nullptr;
      const long fd = std::strtol(entry->d_name, &end, 10);
      if (end != entry->d_name && *end == '\0' && fd != own) add(static_cast<int>(fd));
    }
    ::closedir(fds);
    return open;
  }
  const long open_max = ::sysconf(_SC_OPEN_MAX);
  const long limit = open_max > 0 ? std::min(open_max, 65536L) : 1024L;
  for (int fd = 0; fd < limit; ++fd) add(fd);
  return open;
}

// The descriptors the process was started with: the standard streams and whatever else the
// caller handed down (`nerix case.inp 3>>NERIX.LIS`, a batch script's log). They are the
// caller's, not files the program opened, and `path_open_in_process` must tell them apart from
// its own; nothing but a record taken before the program opens anything can. Hence this one
// piece of process-wide state, taken during static initialisation, before main.
const std::vector<descriptor_file> started_with = open_descriptors();

// Whether one of the files the process opened itself refers to the file `path` names. Files are
// compared by identity (device and inode), so another spelling of the name ("./NERIX.LIS", a
// link) is the same file. A descriptor the process was started with is left out while it still
// refers to the file it referred to then: a listing file the caller redirected there is still
// opened as the program's own. The program never points a standard stream at a file itself, so
// a standard stream it was started with is the caller's whatever it refers to now (a test in
// this process may redirect standard output); one that was closed at the start, and whose
// number a later open took, is the program's own.
bool path_open_in_process(const std::string& path) {
  struct stat target {};
  if (::stat(path.c_str(), &target) != 0) return false;
  const auto callers = [](const descriptor_file& now) {
    return std::any_of(started_with.begin(), started_with.end(), [&now](const descriptor_file& then) {
      return then.fd == now.fd &&
             (now.fd <= STDERR_FILENO || (then.device == now.device && then.inode == now.inode));
    });
  };
  for (const descriptor_file& d : open_descriptors())
    if (d.device == target.st_dev && d.inode == target.st_ino && !callers(d)) return true;
  return false;
}

// The pending stop request. Written by the signal handler, hence a lock-free atomic of the kind
// a handler may write; process-wide because signals are.
volatile std::sig_atomic_t pending_stop = 0;

extern "C" void on_stop_signal(int signal_number) {
  // Only async-signal-safe calls here. A second signal means the user does not want to wait for
  // the next safe point: the default action (termination) is restored and the signal raised again.
  if (pending_stop != 0) {
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
    return;
  }
  pending_stop = signal_number;
}

// The text of a small file of the system (/proc, /sys), read through the program's one reader,
// which tells a read that fails from the end of the file: empty when there is no such file (or
// no folder on its way), and empty with the file added to `unread` (when given) when it is there
// but cannot be read; a failed read is never taken for a file that says nothing.
std::string system_file_text(const std::string& path, std::vector<unread_file>* unread) {
  line_reader file(path);
  std::string text = remaining_text(file);
  if (file.failure() == line_failure::none) return text;
  const bool missing =
      file.failure() == line_failure::open && (file.error() == ENOENT || file.error() == ENOTDIR);
  if (!missing && unread != nullptr)
    unread->push_back({path, file.error() != 0 ? std::strerror(file.error()) : file.failure_text()});
  return {};
}

// The first number in the file (a limit in bytes), or 0 when there is none ("max", no file, a
// file that cannot be read, which goes to `unread`).
std::uint64_t number_in_file(const std::string& path, std::vector<unread_file>* unread) {
  std::istringstream in(system_file_text(path, unread));
  unsigned long long value = 0;
  if (!(in >> value)) return 0;
  return value;
}

// The memory the process holds, in bytes, from /proc/self/statm (Linux): all its mappings, its
// resident pages, and its data and stack (the first, second and sixth figures, in pages); all 0
// when they cannot be told (a statm that cannot be read goes to `unread`).
struct held_memory {
  std::uint64_t mapped = 0;
  std::uint64_t resident = 0;
  std::uint64_t data = 0;
};

held_memory memory_held(std::vector<unread_file>* unread = nullptr) {
  std::istringstream statm(system_file_text("/proc/self/statm", unread));
  unsigned long long size = 0, resident = 0, shared = 0, text = 0, library = 0, data = 0;
  const long page_size = ::sysconf(_SC_PAGESIZE);
  if (!(statm >> size >> resident >> shared >> text >> library >> data) || page_size <= 0) return {};
  const auto page = static_cast<std::uint64_t>(page_size);
  return {size * page, resident * page, data * page};
}

// Lowers `least` to `limit` when that is a limit (above 0) and lower; `least` 0 is none yet.
void take_lower(std::uint64_t& least, std::uint64_t limit) {
  if (limit > 0 && (least == 0 || limit < least)) least = limit;
}

// The parts of `text` between the `separator`s, empty ones kept.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

bool listed(std::string_view comma_list, std::string_view name) {
  const std::vector<std::string_view> names = split(comma_list, ',');
  return std::find(names.begin(), names.end(), name) != names.end();
}

// A mountinfo path field: the kernel writes space, tab, newline and backslash as \ooo (octal).
std::string unescaped(std::string_view field) {
  std::string text;
  for (std::size_t i = 0; i < field.size(); ++i) {
    const auto octal = [&](std::size_t j) { return j < field.size() && field[j] >= '0' && field[j] <= '7'; };
    if (field[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
      text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      text += field[i];
    }
  }
  return text;
}

// A mounted control-group hierarchy that can limit memory.
struct group_mount {
  bool version2 = false;
  std::string root;   // the group the mount point shows
  std::string point;  // where it is mounted
};

// The cgroup2 and version-1 "memory" hierarchies among the mounts of a mountinfo text. A line
// reads "id parent major:minor root mount-point options [optional fields...] - type source
// super-options".
std::vector<group_mount> memory_group_mounts(std::string_view mountinfo) {
  std::vector<group_mount> mounts;
  for (const std::string_view line : split(mountinfo, '\n')) {
    const std::vector<std::string_view> f = split(line, ' ');
    const auto dash = std::find(f.begin(), f.end(), "-");
    if (dash - f.begin() < 6 || f.end() - dash < 4) continue;
    const std::string_view type = dash[1];
    const bool version2 = type == "cgroup2";
    if (version2 || (type == "cgroup" && listed(dash[3], "memory")))
      mounts.push_back({version2, unescaped(f[3]), unescaped(f[4])});
  }
  return mounts;
}

// The folders, below `root`, of `group` and of each group above it that `mount` shows, the
// group's own first; none when the group is not below the mount's root (or names a "." or ".."
// that would leave the hierarchy).
std::vector<std::string> group_folders(const std::string& group, const group_mount& mount,
                                       const std::string& root) {
  std::string_view below(group);
  if (mount.root != "/") {
    if (!below.starts_with(mount.root) ||
        (below.size() > mount.root.size() && below[mount.root.size()] != '/'))
      return {};
    below.remove_prefix(mount.root.size());
  }
  std::vector<std::string> names;
  for (const std::string_view name : split(below, '/')) {
    if (name == "." || name == "..") return {};
    if (!name.empty()) names.emplace_back(name);
  }
  std::vector<std::string> folders;
  for (std::size_t depth = names.size() + 1; depth-- > 0;) {
    std::string folder = root + mount.point;
    for (std::size_t i = 0; i < depth; ++i) folder += "/" + names[i];
    folders.push_back(folder);
  }
  return folders;
}

}  // namespace

std::uint64_t least_memory_limit(std::uint64_t physical, const rlimit& address_space,
                                 std::uint64_t address_space_held, const rlimit& data_size,
                                 std::uint64_t data_held, std::uint64_t control_group) {
  std::uint64_t least = 0;
  take_lower(least, physical);
  // A soft limit counts what the process has mapped already (its libraries, the transform
  // library's tables, the stacks): only the rest is left for the run's arrays. Nothing left is
  // one byte, which refuses any run (0 would mean no limit).
  const auto left = [](const rlimit& r, std::uint64_t held) -> std::uint64_t {
    const auto limit = static_cast<std::uint64_t>(r.rlim_cur);
    return limit > held ? limit - held : 1;
  };
  if (address_space.rlim_cur != RLIM_INFINITY) take_lower(least, left(address_space, address_space_held));
  if (data_size.rlim_cur != RLIM_INFINITY) take_lower(least, left(data_size, data_held));
  take_lower(least, control_group);
  return least;
}

std::uint64_t control_group_memory_limit(std::string_view cgroup, std::string_view mountinfo,
                                         const std::string& root, std::vector<unread_file>* unread) {
  // The process's group in each hierarchy: lines "0::/path" (cgroup2) and
  // "id:controller,...:/path" (version 1, the memory controller among the names).
  std::optional<std::string> group_v2, group_v1;
  for (const std::string_view line : split(cgroup, '\n')) {
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const std::string path(line.substr(second + 1));
    if (line.substr(0, first) == "0" && controllers.empty())
      group_v2 = path;
    else if (listed(controllers, "memory"))
      group_v1 = path;
  }
  std::vector<group_mount> mounts = memory_group_mounts(mountinfo);
  if (mounts.empty())
    mounts = {{true, "/", "/sys/fs/cgroup"},
              {true, "/", "/sys/fs/cgroup/unified"},
              {false, "/", "/sys/fs/cgroup/memory"}};

  std::uint64_t least = 0;
  for (const group_mount& mount : mounts) {
    const std::optional<std::string>& group = mount.version2 ? group_v2 : group_v1;
    std::vector<std::string> folders;
    if (cgroup.empty())
      folders = {root + mount.point};  // the groups are unknown: the one the mount shows
    else if (group)
      folders = group_folders(*group, mount, root);
    for (const std::string& folder : folders) {
      take_lower(least, number_in_file(folder + (mount.version2 ? "/memory.max" : "/memory.limit_in_bytes"),
                                       unread));
    }
  }
  return least;
}

std::uint64_t memory_left(platform& os) {
  const std::uint64_t limit = os.memory_limit().bytes;
  if (limit == 0) return std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t held = os.resident_memory();
  return held < limit ? limit - held : 0;
}

long process_number() { return static_cast<long>(::getpid()); }

void open_closed_standard_streams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lower descriptors are open by now, so the open takes this number.
    const int null_device = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null_device >= 0 && null_device != fd) {
      ::dup2(null_device, fd);
      ::close(null_device);
    }
  }
}

bool succeeds_in_separate_process(const std::function<bool()>& trial) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);  // nothing buffered here is written twice by the copy
  // A process started with SIGCHLD ignored would have its children reaped at once, and waitpid
  // could not report how the copy ended: take the default disposition for the trial.
  struct sigaction default_child {};
  struct sigaction previous_child {};
  default_child.sa_handler = SIG_DFL;
  sigemptyset(&default_child.sa_mask);
  ::sigaction(SIGCHLD, &default_child, &previous_child);
  const pid_t child = ::fork();
  if (child < 0) {
    ::sigaction(SIGCHLD, &previous_child, nullptr);
    return false;
  }
  if (child == 0) {
    // A trial that ends the copy by abort() should leave no core file in the run's folder.
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    const int null_device = ::open("/dev/null", O_WRONLY);
    if (null_device >= 0) ::dup2(null_device, STDERR_FILENO);
    bool ok = false;
    try {
      ok = trial();
    } catch (...) {
      ok = false;
    }
    ::_exit(ok ? 0 : 1);  // no exit handlers, no flush of the buffers copied from this process
  }
  int status = 0;
  bool waited = true;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      waited = false;
      break;
    }
  }
  ::sigaction(SIGCHLD, &previous_child, nullptr);
  return waited && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int stop_signal() { return static_cast<int>(pending_stop); }

void set_stop_signal(int signal_number) { pending_stop = signal_number; }

std::string signal_name(int signal_number) {
  switch (signal_number) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGPIPE:
      return "SIGPIPE";
    case SIGKILL:
      return "SIGKILL";
    default:
      return "signal " + std::to_string(signal_number);
  }
}

platform& current_platform() {
  static posix_platform posix;
  platform* installed = installed_platform();
  return installed ? *installed : posix;
}

scoped_platform::scoped_platform(platform& replacement) : previous_(installed_platform()) {
  installed_platform() = &replacement;
}

scoped_platform::~scoped_platform() { installed_platform() = previous_; }

// ---- POSIX -------------------------------------------------------------------------------

platform_handle posix_platform::instance() { return 1; }

bool posix_platform::register_window_class(std::string_view class_name) {
  classes_.insert(std::string(class_name));
  return true;
}

platform_handle posix_platform::create_window(std::string_view class_name, std::string_view /*title*/,
                                              int /*left*/, int /*top*/, int /*width*/, int /*height*/) {
  // No display: a window is only a handle, valid when its class was registered.
  if (!classes_.contains(std::string(class_name))) return 0;
  return ++next_window_;
}

void posix_platform::show_window(platform_handle /*window*/, show_state /*state*/) {}

std::optional<screen_rect> posix_platform::desktop() { return std::nullopt; }

void posix_platform::message_box(std::string_view caption, std::string_view text, message_icon /*icon*/) {
  std::cout.flush();
  if (!caption.empty()) std::cerr << caption << ": ";
  std::cerr << text << std::endl;
}

bool posix_platform::file_exists(const std::string& path) { return path_exists(path); }

bool posix_platform::file_is_open(const std::string& path) { return path_open_in_process(path); }

bool posix_platform::remove_file(const std::string& path) { return std::remove(path.c_str()) == 0; }

bool posix_platform::rename_file(const std::string& from, const std::string& to) {
  // POSIX rename replaces `to` atomically: at every moment either the old or the new file is there.
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool posix_platform::exchange_files(const std::string& first, const std::string& second) {
  return ::renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) == 0;
}

int posix_platform::sync_folder(const std::string& folder) {
  errno = 0;
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    // A folder this process may not read cannot be synced by it. Any other failure (the folder
    // is gone, an I/O error) is the sync's: the new names may not be on the storage.
    if (errno == EACCES || errno == EPERM) return 0;
    return errno != 0 ? errno : EIO;
  }
  errno = 0;
  const int error = ::fsync(fd) == 0 ? 0 : (errno != 0 ? errno : EIO);
  ::close(fd);
  return error;
}

namespace {

// The flags of a file or folder as its file system keeps them.
file_lock flags_lock(const std::string& path) {
  struct statx info {};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_TYPE, &info) != 0) return file_lock::none;
  const auto reported = [&info](std::uint64_t attribute) {
    return (info.stx_attributes_mask & attribute) != 0;
  };
  const auto set = [&info](std::uint64_t attribute) { return (info.stx_attributes & attribute) != 0; };
  if (reported(STATX_ATTR_IMMUTABLE) && reported(STATX_ATTR_APPEND)) {
    if (set(STATX_ATTR_IMMUTABLE)) return file_lock::immutable;
    return set(STATX_ATTR_APPEND) ? file_lock::append_only : file_lock::none;
  }
  // A file system that keeps the flags without reporting them here: asked through the file
  // itself, a regular file or a folder only (opening a device may act on it), never waiting.
  const bool folder = S_ISDIR(info.stx_mode);
  if (!folder && !S_ISREG(info.stx_mode)) return file_lock::none;
  const int fd =
      ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
  if (fd < 0) return file_lock::none;
  int flags = 0;
  const bool known = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  ::close(fd);
  if (!known) return file_lock::none;
  if ((flags & FS_IMMUTABLE_FL) != 0) return file_lock::immutable;
  return (flags & FS_APPEND_FL) != 0 ? file_lock::append_only : file_lock::none;
}

}  // namespace

file_lock posix_platform::lock_of(const std::string& path) { return flags_lock(path); }

int posix_platform::create_new_file(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

int posix_platform::open_for_writing(const std::string& path, int flags) {
  return ::open(path.c_str(), flags, 0666);
}

int posix_platform::reserve_room(int fd, std::uint64_t bytes) {
  // fallocate itself, not posix_fallocate: where the file system cannot take room ahead, the
  // library would write a byte into every block instead, which on a network file system sends
  // the whole size over the wire.
  if (bytes == 0) return 0;
  return ::fallocate(fd, 0, 0, static_cast<off_t>(bytes)) == 0 ? 0 : (errno != 0 ? errno : EIO);
}

double posix_platform::cpu_seconds() {
  timespec used{};
  if (::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used) != 0) return 0.0;
  return static_cast<double>(used.tv_sec) + 1e-9 * static_cast<double>(used.tv_nsec);
}

local_date_time posix_platform::now() {
  const time_t seconds = ::time(nullptr);
  tm parts{};
  ::localtime_r(&seconds, &parts);
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec};
}

void posix_platform::install_signal_handlers() {
  struct sigaction stop {};
  stop.sa_handler = on_stop_signal;
  sigemptyset(&stop.sa_mask);
  stop.sa_flags = SA_RESTART;  // reads and writes under way go on; the run stops at a safe point
  ::sigaction(SIGINT, &stop, nullptr);
  ::sigaction(SIGTERM, &stop, nullptr);
  // A closed pipe on standard output (`nerix case.inp | head -1`): the write fails, its line is
  // dropped, and the run goes on.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
  // A file-size limit (`ulimit -f`, a batch system's) reached by a write: the write fails with
  // EFBIG and the file's own failure path reports it, in place of the process being killed
  // without a word and leaving the file cut inside a record.
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

memory_limit_reading posix_platform::memory_limit() {
  std::uint64_t physical = 0;
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGESIZE);
  if (pages > 0 && page_size > 0)
    physical = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
  // A batch job may be granted less than the machine has: a scheduler's or the shell's limits on
  // the address space or the data segment (allocations past them fail), and the memory limit of
  // the job's control group, nested below the groups of the scheduler and the machine, any of
  // which may be the lowest (past it the kernel kills the process).
  rlimit address_space{};
  rlimit data_size{};
  if (::getrlimit(RLIMIT_AS, &address_space) != 0) address_space = {RLIM_INFINITY, RLIM_INFINITY};
  if (::getrlimit(RLIMIT_DATA, &data_size) != 0) data_size = {RLIM_INFINITY, RLIM_INFINITY};
  memory_limit_reading reading;
  const held_memory held = memory_held(&reading.unread);
  const std::string cgroup = system_file_text("/proc/self/cgroup", &reading.unread);
  const std::string mountinfo = system_file_text("/proc/self/mountinfo", &reading.unread);
  const std::uint64_t group = control_group_memory_limit(cgroup, mountinfo, "", &reading.unread);
  reading.bytes = least_memory_limit(physical, address_space, held.mapped, data_size, held.data, group);
  return reading;
}

std::uint64_t posix_platform::resident_memory() { return memory_held().resident; }

void posix_platform::exit_process(int status) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::exit(status);  // runs the static destructors, which close the listing file
}

// ---- fake --------------------------------------------------------------------------------

bool fake_platform::register_window_class(std::string_view class_name) {
  if (refuse_class_registration) return false;
  registered_classes.emplace_back(class_name);
  return true;
}

platform_handle fake_platform::create_window(std::string_view class_name, std::string_view title, int left,
                                             int top, int width, int height) {
  if (refuse_window_creation) return 0;
  window_record record;
  record.handle = 0x1000 + windows.size();
  record.class_name = class_name;
  record.title = title;
  record.left = left;
  record.top = top;
  record.width = width;
  record.height = height;
  windows.push_back(record);
  return record.handle;
}

void fake_platform::show_window(platform_handle window, show_state state) {
  for (window_record& record : windows)
    if (record.handle == window) record.shows.push_back(state);
}

void fake_platform::message_box(std::string_view caption, std::string_view text, message_icon icon) {
  messages.push_back({std::string(caption), std::string(text), icon});
}

bool fake_platform::file_exists(const std::string& path) { return path_exists(path); }

bool fake_platform::file_is_open(const std::string& path) { return path_open_in_process(path); }

bool fake_platform::remove_file(const std::string& path) {
  if (fail_remove) {
    errno = EPERM;
    return false;
  }
  if (std::remove(path.c_str()) != 0) return false;
  removed.push_back(path);
  return true;
}

bool fake_platform::rename_file(const std::string& from, const std::string& to) {
  if (fail_rename || fail_rename_to.contains(to)) {
    errno = EIO;
    return false;
  }
  if (std::rename(from.c_str(), to.c_str()) != 0) return false;
  renamed.emplace_back(from, to);
  return true;
}

bool fake_platform::exchange_files(const std::string& first, const std::string& second) {
  if (fail_exchange != 0) {
    errno = fail_exchange;
    return false;
  }
  if (fail_rename || fail_rename_to.contains(first) || fail_rename_to.contains(second)) {
    errno = EIO;
    return false;
  }
  if (::renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) != 0) return false;
  exchanged.emplace_back(first, second);
  return true;
}

int fake_platform::sync_folder(const std::string& folder) {
  synced_folders.push_back(folder);
  return fail_folder_sync;
}

file_lock fake_platform::lock_of(const std::string& path) {
  const auto given = locks.find(path);
  return given != locks.end() ? given->second : flags_lock(path);
}

int fake_platform::reserve_room(int fd, std::uint64_t bytes) {
  reserved.push_back(bytes);
  if (fail_reserve != 0) return fail_reserve;
  if (bytes == 0) return 0;
  return ::fallocate(fd, 0, 0, static_cast<off_t>(bytes)) == 0 ? 0 : (errno != 0 ? errno : EIO);
}

int fake_platform::open_for_writing(const std::string& path, int flags) {
  if (const auto failing = fail_open.find(path); failing != fail_open.end()) {
    errno = failing->second;
    return -1;
  }
  return ::open(path.c_str(), flags, 0666);
}

int fake_platform::create_new_file(const std::string& path) {
  if (fail_create != 0) {
    errno = fail_create;
    return -1;
  }
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

}  // namespace nerix
