#pragma once
/// The portable platform layer: the few operating-system services the framework needs.
///
/// The framework's services are a windowing side (a minimised main window, message boxes,
/// beeps) and a handful of file and clock calls. This program always runs unattended,
/// so the POSIX implementation shows nothing and never blocks: window operations only hand out
/// opaque handles, and a message box is one line on standard error. A fake implementation
/// records every call for the tests and lets them set the clock or make file operations fail.
///
/// The platform in use is process-wide state that outlives a run (it is selected once at start
/// and only replaced by tests through `scoped_platform`).
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct rlimit;  // <sys/resource.h>

namespace nerix {

/// Opaque handle of a window or of the program instance; 0 is "none".
using platform_handle = std::uint64_t;

/// Screen rectangle in pixels.
struct screen_rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

/// How a window is shown: minimised without taking the focus (batch), or normally.
enum class show_state { minimised_no_activate, normal };

/// The symbol a message box carries (none: a plain box).
enum class message_icon { none, information, exclamation, stop, question };

/// Local calendar date and time of day.
struct local_date_time {
  int year = 0;    ///< e.g. 2024
  int month = 0;   ///< 1 to 12
  int day = 0;     ///< 1 to 31
  int hour = 0;    ///< 0 to 23
  int minute = 0;  ///< 0 to 59
  int second = 0;  ///< 0 to 60
};

/// What a file system's own flags forbid changing in a file or a folder (chattr): nothing; all but
/// appending (append-only, +a: a file is only added to, a folder only gains names, and neither
/// is removed, renamed or replaced); everything (immutable, +i).
enum class file_lock { none, append_only, immutable };

/// A file that tells of the process's memory or of its limits, that is there but could not be
/// read (an I/O error, a file it may not read): what it would have told is not known.
struct unread_file {
  std::string path;
  std::string reason;  ///< the system's words ("Input/output error")
};

/// The memory a process may use, as far as it can be told (`platform::memory_limit`).
struct memory_limit_reading {
  std::uint64_t bytes = 0;          ///< the least limit found; 0 when none can be told
  std::vector<unread_file> unread;  ///< the files whose read failed: the limit is told without them
};

/// Operating-system services of the framework.
class platform {
 public:
  virtual ~platform() = default;

  /// Instance handle of the running program (never 0).
  virtual platform_handle instance() = 0;
  /// Registers a window class by name; false when the platform refuses.
  virtual bool register_window_class(std::string_view class_name) = 0;
  /// Creates a window of a registered class; 0 on failure. Nothing is drawn in batch use.
  virtual platform_handle create_window(std::string_view class_name, std::string_view title, int left,
                                        int top, int width, int height) = 0;
  /// Shows a window and asks for an immediate repaint; a 0 handle is ignored.
  virtual void show_window(platform_handle window, show_state state) = 0;
  /// The desktop rectangle, or nothing when there is no desktop.
  virtual std::optional<screen_rect> desktop() = 0;
  /// Tells the user something outside the listing. Never blocks, never beeps: the notice is one
  /// line on standard error ("caption: text", or the text alone for an empty caption).
  virtual void message_box(std::string_view caption, std::string_view text, message_icon icon) = 0;

  /// Whether a file (or directory) of that name exists.
  virtual bool file_exists(const std::string& path) = 0;
  /// Whether the program itself has opened the file of that name, on any unit or stream (the
  /// same file under another spelling of its name counts); false when there is no such file. The
  /// descriptors the process was started with are the caller's and do not count: the standard
  /// streams, and any other (`nerix case.inp 3>>NERIX.LIS`) while it refers to the same file.
  virtual bool file_is_open(const std::string& path) = 0;
  /// Deletes a file; false when it could not be deleted.
  virtual bool remove_file(const std::string& path) = 0;
  /// Renames `from` to `to` in one atomic step, replacing an existing `to`; false, with errno set,
  /// on failure.
  virtual bool rename_file(const std::string& from, const std::string& to) = 0;
  /// Swaps the two existing files `first` and `second` in one atomic step (each name then names
  /// the other's file); false, with errno set, on failure: EINVAL (or ENOSYS, EOPNOTSUPP) where
  /// the file system cannot swap, and nothing has changed.
  virtual bool exchange_files(const std::string& first, const std::string& second) = 0;
  /// Hands the entries of `folder` ("" for the current one) to the storage (fsync), so that names
  /// renamed into it survive a power failure. 0, or the error number of the sync that failed (a
  /// file system that cannot sync a folder says EINVAL and the like; the caller tells these
  /// apart); 0 too where this process may not read the folder (EACCES, EPERM), as nothing it does
  /// can sync it then. Any other failure to open the folder is an error of the sync.
  virtual int sync_folder(const std::string& folder) = 0;
  /// The flags (chattr) that lock the file or folder `path` (links followed) against change;
  /// `none` where there is no such file or its file system has no such flags.
  virtual file_lock lock_of(const std::string& path) = 0;
  /// Creates the new file `path` open for writing, never one that exists (O_EXCL), with the
  /// permissions of any new file; its descriptor, or -1 with errno set.
  virtual int create_new_file(const std::string& path) = 0;
  /// Opens the file `path` with the open(2) flags `flags` (O_WRONLY or O_RDWR with any others;
  /// O_CREAT gives a new file the permissions of any new file); its descriptor, or -1 with errno
  /// set. The one open of a file that is written in place or directly.
  virtual int open_for_writing(const std::string& path, int flags) = 0;
  /// Takes room for the first `bytes` of the open file `fd` from its file system (fallocate), so
  /// that a full disk or quota shows before anything is written; 0, or the error number. A file
  /// system that cannot take room ahead (EOPNOTSUPP) gives that number; nothing is written then.
  virtual int reserve_room(int fd, std::uint64_t bytes) = 0;

  /// Processor time used by the process so far, in seconds.
  virtual double cpu_seconds() = 0;
  /// Local date and time of day now.
  virtual local_date_time now() = 0;

  /// Ends the process with `status` after flushing every open output stream. The POSIX
  /// implementation does not return; the fake records the status and returns.
  virtual void exit_process(int status) = 0;

  /// Makes SIGINT and SIGTERM ask the run to stop at its next safe point (`stop_signal`) in place
  /// of killing it at once (a second one of them kills it), and makes a write to a closed pipe
  /// (standard output read by a program that has ended) or beyond the file-size limit (`ulimit
  /// -f`) fail in place of killing the process.
  virtual void install_signal_handlers() = 0;
  /// Memory the process may use, in bytes: the least of the machine's physical memory, what its
  /// address-space and data-size limits (ulimit -v, -d) leave beside what it has mapped already,
  /// and the memory limits of the control group it runs in and of each group above it that it
  /// can see; 0 when none of them can be told. A file of those figures that is there but whose
  /// read fails is named in `unread`, never taken for one that sets no limit.
  virtual memory_limit_reading memory_limit() = 0;
  /// Memory the process holds now (its resident pages), in bytes; 0 when it cannot be told.
  virtual std::uint64_t resident_memory() = 0;
};

/// What the process may still take: `memory_limit` less `resident_memory`; the largest value
/// when the limit is unknown.
std::uint64_t memory_left(platform& os);

/// The memory a process may use, in bytes: the least of the machine's `physical` memory, what is
/// left under the soft limits of its address space (`address_space`, RLIMIT_AS, less the
/// `address_space_held` bytes it has mapped) and of its data size (`data_size`, RLIMIT_DATA, less
/// the `data_held` bytes of its data and stack), the limits as getrlimit gives them, and the limit
/// of its control groups (`control_group`). A soft limit of RLIM_INFINITY bounds nothing, nor does
/// a memory or group limit of 0; a soft limit already reached leaves 1 byte; 0 when nothing
/// bounds.
std::uint64_t least_memory_limit(std::uint64_t physical, const rlimit& address_space,
                                 std::uint64_t address_space_held, const rlimit& data_size,
                                 std::uint64_t data_held, std::uint64_t control_group);

/// The least memory limit, in bytes, of the control group a process runs in and of each group
/// above it; 0 when none has one. `cgroup` is the text of /proc/self/cgroup (the group in each
/// hierarchy) and `mountinfo` that of /proc/self/mountinfo, which tells where the cgroup2 and the
/// version-1 "memory" hierarchies are mounted and which group each mount shows at its mount
/// point (inside a container a group of its own, not "/"). Where `mountinfo` names no such
/// hierarchy (it could not be read) the usual places are taken: /sys/fs/cgroup and
/// /sys/fs/cgroup/unified for cgroup2, /sys/fs/cgroup/memory for version 1. Each group's
/// memory.max (cgroup2) or memory.limit_in_bytes (version 1) is read below `root` + the mount
/// point (`root` is "" for the system's own files; tests give a folder of their own); "max", a
/// missing file and a group folder that does not exist limit nothing, and groups above a
/// mount's root, which it does not show, are not read. An empty `cgroup` (it could not be read)
/// reads the group each mount shows. A limit file that is there but cannot be read is added to
/// `unread` (when given) and limits nothing.
std::uint64_t control_group_memory_limit(std::string_view cgroup, std::string_view mountinfo,
                                         const std::string& root, std::vector<unread_file>* unread = nullptr);

/// A number of this process, different from that of any other process running now.
long process_number();

/// Opens the null device on each of the standard descriptors 0, 1 and 2 that is closed (a
/// program started with `>&-`), so that no file the program opens later takes that number: a
/// listing file on descriptor 1 would get every line written to standard output a second time.
void open_closed_standard_streams();

/// Runs `trial` in a copy of the process (POSIX fork) whose standard error is discarded, and tells
/// whether it returned true there. A trial that crashes or aborts the copy (a library that ends
/// the process on bad data) answers false and leaves this process untouched; so does a copy that
/// cannot be made. Nothing the trial changes reaches this process.
bool succeeds_in_separate_process(const std::function<bool()>& trial);

/// The signal that asked the run to stop (SIGINT or SIGTERM), 0 while none has. Set from the
/// signal handler, so it is process-wide state by nature; the run reads it at its safe points.
int stop_signal();
/// Records a stop request as the signal handler does; 0 withdraws it (tests).
void set_stop_signal(int signal_number);
/// The usual name of a signal ("SIGINT", "SIGTERM", ...), or "signal <n>".
std::string signal_name(int signal_number);

/// The platform in use: the POSIX one unless a test installed another.
platform& current_platform();

/// The real implementation for POSIX systems (batch: nothing is ever shown).
class posix_platform final : public platform {
 public:
  platform_handle instance() override;
  bool register_window_class(std::string_view class_name) override;
  platform_handle create_window(std::string_view class_name, std::string_view title, int left, int top,
                                int width, int height) override;
  void show_window(platform_handle window, show_state state) override;
  std::optional<screen_rect> desktop() override;
  void message_box(std::string_view caption, std::string_view text, message_icon icon) override;
  bool file_exists(const std::string& path) override;
  bool file_is_open(const std::string& path) override;
  bool remove_file(const std::string& path) override;
  bool rename_file(const std::string& from, const std::string& to) override;
  bool exchange_files(const std::string& first, const std::string& second) override;
  int sync_folder(const std::string& folder) override;
  file_lock lock_of(const std::string& path) override;
  int create_new_file(const std::string& path) override;
  int open_for_writing(const std::string& path, int flags) override;
  int reserve_room(int fd, std::uint64_t bytes) override;
  double cpu_seconds() override;
  local_date_time now() override;
  [[noreturn]] void exit_process(int status) override;
  void install_signal_handlers() override;
  memory_limit_reading memory_limit() override;
  std::uint64_t resident_memory() override;

 private:
  std::set<std::string> classes_;
  platform_handle next_window_ = 0;
};

/// A recording platform for tests. Window and message calls are recorded; file operations act
/// on the real file system (tests use a scratch directory) unless told to fail; the clock and
/// the processor time are whatever the test sets.
class fake_platform final : public platform {
 public:
  struct window_record {
    platform_handle handle = 0;
    std::string class_name;
    std::string title;
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<show_state> shows;  ///< every show request, in order
  };
  struct message_record {
    std::string caption;
    std::string text;
    message_icon icon = message_icon::stop;
  };

  platform_handle instance() override { return instance_handle; }
  bool register_window_class(std::string_view class_name) override;
  platform_handle create_window(std::string_view class_name, std::string_view title, int left, int top,
                                int width, int height) override;
  void show_window(platform_handle window, show_state state) override;
  std::optional<screen_rect> desktop() override { return desktop_rect; }
  void message_box(std::string_view caption, std::string_view text, message_icon icon) override;
  bool file_exists(const std::string& path) override;
  bool file_is_open(const std::string& path) override;
  bool remove_file(const std::string& path) override;
  bool rename_file(const std::string& from, const std::string& to) override;
  bool exchange_files(const std::string& first, const std::string& second) override;
  int sync_folder(const std::string& folder) override;
  file_lock lock_of(const std::string& path) override;
  int create_new_file(const std::string& path) override;
  int open_for_writing(const std::string& path, int flags) override;
  int reserve_room(int fd, std::uint64_t bytes) override;
  double cpu_seconds() override { return cpu_time; }
  local_date_time now() override { return clock; }
  void exit_process(int status) override { exit_status = status; }
  void install_signal_handlers() override { signal_handlers_installed = true; }
  memory_limit_reading memory_limit() override { return {memory_bytes, unread_memory_files}; }
  std::uint64_t resident_memory() override { return resident_bytes; }

  // Settings (before the call) and records (after it).
  platform_handle instance_handle = 0x400000;
  bool refuse_class_registration = false;
  bool refuse_window_creation = false;
  bool fail_remove = false;              ///< every removal fails (EPERM)
  bool fail_rename = false;              ///< every rename fails (EIO)
  std::set<std::string> fail_rename_to;  ///< a rename (or a swap) onto one of these names fails (EIO)
  int fail_exchange = 0;  ///< an error number (EINVAL: the file system cannot swap): every swap fails
  int fail_create = 0;    ///< an error number (ENOSPC, EACCES, ...): every new file fails with it
  std::map<std::string, int> fail_open;  ///< opening one of these paths for writing fails with its number
  int fail_reserve = 0;  ///< an error number (ENOSPC, EDQUOT, EOPNOTSUPP): every reservation fails
  std::vector<std::uint64_t> reserved;  ///< the bytes asked of each reservation, in order
  int fail_folder_sync = 0;  ///< an error number (EIO, ENOSPC, EINVAL, ...): every folder sync fails
  std::map<std::string, file_lock> locks;  ///< the flags of these paths (as given); others as they are
  std::optional<screen_rect> desktop_rect;
  double cpu_time = 0.0;
  local_date_time clock{2024, 3, 5, 14, 7, 9};
  std::vector<std::string> registered_classes;
  std::vector<window_record> windows;
  std::vector<message_record> messages;
  std::vector<std::string> removed;                            ///< successful removals
  std::vector<std::pair<std::string, std::string>> renamed;    ///< successful renames
  std::vector<std::pair<std::string, std::string>> exchanged;  ///< successful swaps
  std::vector<std::string> synced_folders;  ///< every folder sync asked for, failed ones too
  std::optional<int> exit_status;
  bool signal_handlers_installed = false;
  std::uint64_t memory_bytes = std::uint64_t{16} << 30;  ///< what `memory_limit` answers
  std::vector<unread_file> unread_memory_files;          ///< and the files it names as unread
  std::uint64_t resident_bytes = 0;                      ///< what `resident_memory` answers
};

/// Installs a platform for the life of this object (tests), then restores the previous one.
class scoped_platform {
 public:
  explicit scoped_platform(platform& replacement);
  ~scoped_platform();
  scoped_platform(const scoped_platform&) = delete;
  scoped_platform& operator=(const scoped_platform&) = delete;

 private:
  platform* previous_;
};

}  // namespace nerix
