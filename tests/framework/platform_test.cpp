#include "framework/platform.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/file_flags.hpp"
#include "framework/message_box.hpp"
#include "scratch_dir.hpp"

namespace nerix {
namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(PosixPlatform, Files) {
  posix_platform os;
  const testing::scratch_dir dir;
  const std::string a = dir.file("a.txt");
  const std::string b = a + ".bak";
  EXPECT_FALSE(os.file_exists(a));
  EXPECT_FALSE(os.remove_file(a));
  EXPECT_FALSE(os.rename_file(a, b));
  std::ofstream(a) << "new";
  std::ofstream(b) << "old";
  EXPECT_TRUE(os.file_exists(a));
  EXPECT_TRUE(os.rename_file(a, b));  // replaces the existing target
  EXPECT_FALSE(os.file_exists(a));
  EXPECT_EQ(read_file(b), "new");
  EXPECT_TRUE(os.remove_file(b));
  EXPECT_FALSE(os.file_exists(b));
  // A new file is never one that exists.
  const int fd = os.create_new_file(a);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_EQ(os.create_new_file(a), -1);
  EXPECT_EQ(errno, EEXIST);
}

// Two files swap their names in one step; a folder's entries go to the storage; the flags of
// files and folders (chattr) are told as the file system keeps them, where this process may set
// them (root), and a file without flags is not locked.
TEST(PosixPlatform, SwapSyncAndFlags) {
  posix_platform os;
  const testing::scratch_dir dir;
  const std::string a = dir.file("a.txt");
  const std::string b = dir.file("b.txt");
  std::ofstream(a) << "first";
  std::ofstream(b) << "second";
  if (os.exchange_files(a, b)) {
    EXPECT_EQ(read_file(a), "second");
    EXPECT_EQ(read_file(b), "first");
  } else {
    EXPECT_TRUE(errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) << std::strerror(errno);
  }
  EXPECT_FALSE(os.exchange_files(a, dir.file("missing")));
  EXPECT_EQ(os.sync_folder(dir.path().string()), 0);

  EXPECT_EQ(os.lock_of(a), file_lock::none);
  EXPECT_EQ(os.lock_of(dir.path().string()), file_lock::none);
  EXPECT_EQ(os.lock_of(dir.file("missing")), file_lock::none);
  test::file_flags flags;
  if (!flags.set(a, FS_APPEND_FL)) GTEST_SKIP() << "no flags can be set here";
  ASSERT_TRUE(flags.set(b, FS_IMMUTABLE_FL));
  const std::string folder = dir.file("d");
  std::filesystem::create_directory(folder);
  ASSERT_TRUE(flags.set(folder, FS_APPEND_FL));
  EXPECT_EQ(os.lock_of(a), file_lock::append_only);
  EXPECT_EQ(os.lock_of(b), file_lock::immutable);
  EXPECT_EQ(os.lock_of(folder), file_lock::append_only);
  const std::string link = dir.file("link");
  std::filesystem::create_symlink("b.txt", link);
  EXPECT_EQ(os.lock_of(link), file_lock::immutable);  // the link followed
}

// A folder's sync is passed over only where this process may not read the folder (nothing it
// does can sync it); any other failure to open it, as of a folder that is not there or a name that
// is no folder, is the sync's own error, which the writer reports, not a sync that went well.
TEST(PosixPlatform, FolderSyncIsPassedOverOnlyForAFolderThatMayNotBeRead) {
  posix_platform os;
  const testing::scratch_dir dir;
  std::ofstream(dir.file("a.txt")) << "a file";
  EXPECT_EQ(os.sync_folder(dir.file("missing")), ENOENT);
  EXPECT_EQ(os.sync_folder(dir.file("a.txt")), ENOTDIR);
  const std::string closed = dir.file("closed");
  std::filesystem::create_directory(closed);
  std::filesystem::permissions(closed,
                               std::filesystem::perms::owner_write | std::filesystem::perms::owner_exec);
  // Root reads any folder: the copy of the process takes another user's identity first.
  EXPECT_TRUE(succeeds_in_separate_process([&] {
    if (::geteuid() == 0 && ::setuid(65534) != 0) return false;
    return ::open(closed.c_str(), O_RDONLY | O_DIRECTORY) < 0 && errno == EACCES &&
           os.sync_folder(closed) == 0;
  }));
  std::filesystem::permissions(closed, std::filesystem::perms::owner_all);
}

// A file system that keeps no such flags (as NFS, here the process file system) reports none: its
// files and folders are not taken for locked ones, so outputs there are written as anywhere else.
TEST(PosixPlatform, NoFlagsWhereTheFileSystemKeepsNone) {
  posix_platform os;
  for (const char* path : {"/proc/self/status", "/proc/self"}) {
    SCOPED_TRACE(path);
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no process file system here";
    EXPECT_EQ(os.lock_of(path), file_lock::none);
  }
}

TEST(PosixPlatform, ClockAndWindows) {
  posix_platform os;
  const double t0 = os.cpu_seconds();
  volatile double sink = 0.0;
  for (int i = 0; i < 200000; ++i) sink = sink + 1e-9 * i;
  EXPECT_GE(t0, 0.0);
  EXPECT_GE(os.cpu_seconds(), t0);
  const local_date_time now = os.now();
  EXPECT_GE(now.year, 2020);
  EXPECT_TRUE(now.month >= 1 && now.month <= 12 && now.day >= 1 && now.day <= 31);
  EXPECT_TRUE(now.hour >= 0 && now.hour <= 23 && now.minute >= 0 && now.minute <= 59);

  EXPECT_EQ(os.create_window("Unregistered", "t", 0, 0, 1, 1), 0u);
  EXPECT_TRUE(os.register_window_class("Main"));
  const platform_handle w = os.create_window("Main", "t", 0, 0, 1, 1);
  EXPECT_NE(w, 0u);
  os.show_window(w, show_state::minimised_no_activate);
  EXPECT_FALSE(os.desktop().has_value());
  EXPECT_NE(os.instance(), 0u);
}

TEST(PosixPlatform, MessageBoxIsOneLineOnStandardError) {
  posix_platform os;
  ::testing::internal::CaptureStderr();
  os.message_box("Error", "Error opening NERIX.LIS", message_icon::stop);
  os.message_box("", "Tovmain: Could not register main window", message_icon::none);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Error: Error opening NERIX.LIS\nTovmain: Could not register main window\n");
}

constexpr std::uint64_t gib = std::uint64_t{1} << 30;
constexpr rlim_t none = RLIM_INFINITY;

TEST(MemoryLimit, LeastOfMemoryRlimitsAndControlGroup) {
  struct row {
    const char* name;
    std::uint64_t physical;
    rlimit address_space;
    std::uint64_t mapped;  // what the process has mapped already
    rlimit data_size;
    std::uint64_t data;  // its data and stack already
    std::uint64_t group;
    std::uint64_t expected;
  };
  const row rows[] = {
      {"physical memory alone", 16 * gib, {none, none}, gib, {none, none}, gib, 0, 16 * gib},
      {"address space: the soft limit less what is mapped",
       16 * gib,
       {8 * gib, 12 * gib},
       gib,
       {none, none},
       0,
       0,
       7 * gib},
      {"data size below address space", 16 * gib, {8 * gib, none}, 0, {3 * gib, none}, gib, 0, 2 * gib},
      {"control group lowest", 16 * gib, {8 * gib, none}, 0, {6 * gib, none}, 0, 2 * gib, 2 * gib},
      {"address space used up", 16 * gib, {gib, none}, 2 * gib, {none, none}, 0, 0, 1},
      {"physical memory unknown", 0, {none, none}, 0, {none, none}, 0, 5 * gib, 5 * gib},
      {"nothing known", 0, {none, none}, 0, {none, none}, 0, 0, 0},
  };
  for (const row& r : rows)
    EXPECT_EQ(least_memory_limit(r.physical, r.address_space, r.mapped, r.data_size, r.data, r.group),
              r.expected)
        << r.name;
}

// The process's own soft limits reach `memory_limit`: in a copy of the process, each is set to
// half of what `memory_limit` answered before, which then answers that less what the process
// holds already (a test program holds far less than a quarter). (Not under AddressSanitizer: its
// shadow memory already takes more address space than any such limit allows.)
TEST(MemoryLimit, ProcessLimitsOfAddressSpaceAndDataSize) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer cannot run under a lowered address-space limit";
#else
  posix_platform os;
  const std::uint64_t before = os.memory_limit().bytes;
  ASSERT_GT(before, 0u);
  for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    EXPECT_TRUE(succeeds_in_separate_process([&] {
      rlimit r{};
      if (::getrlimit(resource, &r) != 0) return false;
      r.rlim_cur = static_cast<rlim_t>(before / 2);
      if (::setrlimit(resource, &r) != 0) return false;
      const std::uint64_t after = os.memory_limit().bytes;
      return after < before / 2 && after > before / 4;
    })) << (resource == RLIMIT_AS ? "RLIMIT_AS" : "RLIMIT_DATA");
  }
#endif
}

// A line of /proc/self/mountinfo for a control-group hierarchy: "cgroup2", or "cgroup" with its
// controllers in `options`.
std::string mount_line(const std::string& root, const std::string& point, const std::string& type,
                       const std::string& options) {
  return "41 32 0:38 " + root + " " + point + " rw,nosuid,nodev,noexec,relatime shared:15 - " + type + " " +
         type + " " + options + "\n";
}

// Fake control-group trees in a scratch folder: the process's groups, the mounts, and the limit
// files of the groups (named from the scratch folder). Each case puts the lowest limit somewhere
// else, and most hold a file that a wrong reading would take.
TEST(MemoryLimit, ControlGroupAndTheGroupsAboveIt) {
  const std::string other_mounts =
      "23 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
      "32 23 0:29 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n" +
      mount_line("/", "/sys/fs/cgroup/cpu", "cgroup", "rw,cpu");
  const std::string v1_memory = mount_line("/", "/sys/fs/cgroup/memory", "cgroup", "rw,memory");
  const std::string v2 = mount_line("/", "/sys/fs/cgroup", "cgroup2", "rw,nsdelegate");
  const std::string v1_unlimited = "9223372036854771712\n";
  const auto bytes = [](std::uint64_t n) { return std::to_string(n) + "\n"; };
  struct limit_file {
    std::string path;
    std::string text;
  };
  struct row {
    const char* name;
    std::string cgroup;
    std::string mountinfo;
    std::vector<limit_file> files;
    std::uint64_t expected;
  };
  const std::string v1_job = "5:memory:/slurm/uid_0/job_7\n4:cpu:/\n0::/\n";
  const std::string memory = "sys/fs/cgroup/memory/";
  const row rows[] = {
      {"version 1, the job's group below its parents",
       v1_job,
       other_mounts + v1_memory,
       {{memory + "memory.limit_in_bytes", v1_unlimited},
        {memory + "slurm/memory.limit_in_bytes", bytes(8 * gib)},
        {memory + "slurm/uid_0/job_7/memory.limit_in_bytes", bytes(2 * gib)},
        {"sys/fs/cgroup/cpu/slurm/uid_0/job_7/memory.limit_in_bytes", bytes(gib)}},
       2 * gib},
      {"version 1, a parent below the job's group",
       v1_job,
       other_mounts + v1_memory,
       {{memory + "memory.limit_in_bytes", v1_unlimited},
        {memory + "slurm/uid_0/memory.limit_in_bytes", bytes(gib)},
        {memory + "slurm/uid_0/job_7/memory.limit_in_bytes", bytes(4 * gib)}},
       gib},
      {"cgroup2, the job unlimited, its parent not",
       "0::/system.slice/job.scope\n",
       other_mounts + v2,
       {{"sys/fs/cgroup/system.slice/memory.max", bytes(3 * gib)},
        {"sys/fs/cgroup/system.slice/job.scope/memory.max", "max\n"}},
       3 * gib},
      {"cgroup2, no group limited",
       "0::/system.slice/job.scope\n",
       other_mounts + v2,
       {{"sys/fs/cgroup/system.slice/memory.max", "max\n"},
        {"sys/fs/cgroup/system.slice/job.scope/memory.max", "max\n"}},
       0},
      {"a group folder that does not exist is passed over",
       "5:memory:/slurm/uid_0/job_7/step_0\n",
       other_mounts + v1_memory,
       {{memory + "slurm/uid_0/job_7/memory.limit_in_bytes", bytes(3 * gib)},
        {memory + "slurm/memory.limit_in_bytes", bytes(5 * gib)}},
       3 * gib},
      {"a container's mount shows its own group at the mount point",
       "5:memory:/docker/abc/step\n",
       other_mounts + mount_line("/docker/abc", "/sys/fs/cgroup/memory", "cgroup", "rw,memory"),
       {{memory + "memory.limit_in_bytes", bytes(6 * gib)},
        {memory + "step/memory.limit_in_bytes", bytes(7 * gib)},
        {memory + "docker/abc/step/memory.limit_in_bytes", bytes(gib)}},
       6 * gib},
      {"a group name with a space, escaped in mountinfo",
       "5:memory:/batch job/task\n",
       other_mounts + mount_line("/batch\\040job", "/sys/fs/cgroup/memory", "cgroup", "rw,memory"),
       {{memory + "memory.limit_in_bytes", bytes(3 * gib)}},
       3 * gib},
      {"no mountinfo: cgroup2 at its usual place",
       "0::/user.slice\n",
       "",
       {{"sys/fs/cgroup/user.slice/memory.max", bytes(4 * gib)}},
       4 * gib},
      {"no mountinfo: a hybrid system's version 1 memory and unified hierarchies",
       "5:memory:/process_api/1f\n0::/process_api/1f\n",
       "",
       {{memory + "process_api/1f/memory.limit_in_bytes", bytes(6 * gib)},
        {"sys/fs/cgroup/unified/process_api/memory.max", bytes(2 * gib)}},
       2 * gib},
  };
  for (const row& r : rows) {
    const testing::scratch_dir dir;
    for (const limit_file& f : r.files) {
      std::filesystem::create_directories(std::filesystem::path(dir.file(f.path)).parent_path());
      testing::write_file(dir.file(f.path), f.text);
    }
    EXPECT_EQ(control_group_memory_limit(r.cgroup, r.mountinfo, dir.path().string()), r.expected) << r.name;
  }
}

// A limit file that is there but whose read fails (here a link to /proc/self/mem, whose reads
// fail with an I/O error) is named, not taken for a group without a limit; the limits of the
// groups that could be read still count. A group without a limit file limits nothing, quietly.
TEST(MemoryLimit, LimitFileThatCannotBeReadIsNamed) {
  if (!std::filesystem::exists("/proc/self/mem")) GTEST_SKIP() << "no process file system here";
  const testing::scratch_dir dir;
  const std::string job = dir.file("sys/fs/cgroup/system.slice/job.scope");
  std::filesystem::create_directories(job);
  testing::write_file(dir.file("sys/fs/cgroup/system.slice/memory.max"), std::to_string(3 * gib) + "\n");
  std::filesystem::create_symlink("/proc/self/mem", job + "/memory.max");
  std::vector<unread_file> unread;
  EXPECT_EQ(control_group_memory_limit("0::/system.slice/job.scope\n",
                                       mount_line("/", "/sys/fs/cgroup", "cgroup2", "rw"),
                                       dir.path().string(), &unread),
            3 * gib);
  ASSERT_EQ(unread.size(), 1u);
  EXPECT_EQ(unread[0].path, job + "/memory.max");
  EXPECT_EQ(unread[0].reason, "Input/output error");
}

TEST(MessageBox, CaptionsAndText) {
  fake_platform fake;
  scoped_platform use(fake);
  EXPECT_EQ(&current_platform(), &fake);
  struct row {
    int code;
    std::string text;
    std::string caption;
    message_icon icon;
    std::string shown;
  };
  const row rows[] = {
      {102, std::string("Error opening      ") + '\0' + "  ", "Error", message_icon::stop, "Error opening"},
      {100, "note", "Information", message_icon::information, "note"},
      {101, "careful\t ", "Warning", message_icon::exclamation, "careful"},
      {110, "help", "Help", message_icon::question, "help"},
      {7, "odd", "", message_icon::stop, "odd"},
      {100, "      ", "Information", message_icon::information, ""},
  };
  for (const row& r : rows) message_box(r.code, r.text);
  ASSERT_EQ(fake.messages.size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(fake.messages[i].caption, rows[i].caption);
    EXPECT_EQ(fake.messages[i].text, rows[i].shown);
    EXPECT_EQ(fake.messages[i].icon, rows[i].icon);
  }
}

TEST(VersionRegistry, Lookup) {
  version_registry registry;
  int status = -1;
  EXPECT_EQ(registry.GETVRS("Version_0", "X"), "");  // nothing registered: blank, even for a bad item
  registry.version_status(1, status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(registry.get_version_text("Version_0", "Version"), std::nullopt);

  registry.register_routine("Version_0", [] {
    return version_texts{"NERIX", "special", "2.0-06   ", "impl", std::string(120, 'r'), "05-MAR-2024"};
  });
  registry.register_routine(
      "lib", [] { return version_texts{"LIB", "", "9", "", "", ""}; }, true);
  EXPECT_EQ(registry.GETVRS("Version_0", "Version"), "2.0-06");
  registry.version_status(1, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(registry.GETVRS("Version_0", "R"), std::string(100, 'r'));
  EXPECT_EQ(registry.GETVRS("Version_0", "X"), "Error in GETVRS");
  EXPECT_EQ(registry.GETVRS("version_0", "P"), "");  // exact name
  EXPECT_EQ(registry.GETVRS("LIB", "P"), "LIB");     // registered to ignore case
  EXPECT_EQ(registry.get_version_text("Version_0", "Date"), "05-MAR-2024");
}

}  // namespace
}  // namespace nerix
