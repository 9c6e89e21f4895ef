// The replacement of an output file by a new one: the trial of its name, the rename that puts the
// new file in place (or the write in place where a rename would change more than the contents),
// the pair of a file and its companion put in place together, and the sync of their folder.
#include "framework/file_replace.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/file_flags.hpp"
#include "framework/platform.hpp"
#include "scratch_dir.hpp"

namespace nerix {
namespace {

using testing::names_in;
using testing::read_file;
using testing::scratch_dir;
using testing::write_file;

ino_t inode_of(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Writes `text` as the first contents of `r` (opened) and stores them.
void write_first(file_replacement& r, const std::string& text) {
  ASSERT_EQ(r.open(), 0);
  ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), r.stream()), text.size());
  ASSERT_EQ(r.store(), 0);
}

// A file that its flags or its folder's make append-only or immutable (chattr +a, +i) is refused
// when its name is tried, before anything is made beside it: no rename could replace it, and in
// such a folder no temporary file could be removed again. The flags come from the platform here,
// as the system would give them; where this process may set real ones (root), they are set too.
TEST(FileReplacement, LockedFileOrFolderIsRefusedWhenTried) {
  struct row {
    const char* what;
    bool on_folder;
    file_lock lock;
    int error;
  };
  const row rows[] = {
      {"append-only file", false, file_lock::append_only, error_append_only_file},
      {"immutable file", false, file_lock::immutable, error_immutable_file},
      {"append-only folder", true, file_lock::append_only, error_append_only_folder},
      {"immutable folder", true, file_lock::immutable, error_immutable_folder},
  };
  for (const bool real : {false, true}) {
    for (const row& r : rows) {
      SCOPED_TRACE(std::string(r.what) + (real ? ", real flags" : ""));
      scratch_dir dir;
      const std::string folder = dir.file("out");
      std::filesystem::create_directory(folder);
      const std::string path = folder + "/run.swd";
      write_file(path, "earlier");
      fake_platform fake;
      test::file_flags flags;
      const std::string locked = r.on_folder ? folder : path;
      if (real) {
        if (!flags.set(locked, r.lock == file_lock::append_only ? FS_APPEND_FL : FS_IMMUTABLE_FL))
          GTEST_SKIP() << "no flags can be set here";
      } else {
        fake.locks[locked] = r.lock;
      }
      scoped_platform use(fake);
      file_replacement replacement;
      EXPECT_EQ(replacement.try_name(path), r.error);
      EXPECT_EQ(replacement.open(), r.error);
      EXPECT_EQ(names_in(folder), std::vector<std::string>{"run.swd"});
      EXPECT_EQ(read_file(path), "earlier");
      // A new file in such a folder is refused alike; a device is written as it is.
      file_replacement new_file;
      if (r.on_folder) {
        EXPECT_EQ(new_file.try_name(folder + "/new.swd"), r.error);
      }
      EXPECT_EQ(names_in(folder), std::vector<std::string>{"run.swd"});
    }
  }
  EXPECT_FALSE(file_error_text(error_append_only_folder).empty());
}

// A trial file that cannot be removed again would stay beside the output, with every temporary
// file of the run after it: the name is refused, and the file left is named for the message.
TEST(FileReplacement, TrialFileThatCannotBeRemovedIsAnError) {
  scratch_dir dir;
  const std::string path = dir.file("run.swd");
  fake_platform fake;
  fake.fail_remove = true;
  scoped_platform use(fake);
  file_replacement replacement;
  EXPECT_EQ(replacement.try_name(path), EPERM);
  ASSERT_EQ(replacement.notes().size(), 1u);
  const std::vector<std::string> left = names_in(dir.path());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_NE(replacement.notes().front().find("'" + dir.file(left.front()) + "' could not be removed"),
            std::string::npos)
      << replacement.notes().front();
}

// Want of space or of inodes for the temporary file (a full disk, an inode quota) is an error when
// the name is tried, also where an earlier file could be written in place: the run ends before its
// set-up, not at its first output. A folder that refuses new files by its permissions, holding a
// file that takes writing, is no error: that file is written in place.
TEST(FileReplacement, TemporaryFileThatCannotBeMadeWhenTried) {
  struct row {
    int error;
    bool earlier;
    int tried;
  };
  const row rows[] = {
      {ENOSPC, true, ENOSPC}, {EDQUOT, true, EDQUOT},  {ENOSPC, false, ENOSPC},
      {EACCES, true, 0},      {EACCES, false, EACCES}, {EROFS, true, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(std::strerror(r.error)) + (r.earlier ? ", earlier file" : ""));
    scratch_dir dir;
    const std::string path = dir.file("run.swd");
    if (r.earlier) write_file(path, "earlier");
    fake_platform fake;
    fake.fail_create = r.error;
    scoped_platform use(fake);
    file_replacement replacement;
    EXPECT_EQ(replacement.try_name(path), r.tried);
  }
}

// A disk (or quota) with inodes left but no room for the file's first contents is an error when
// the name is tried too: the trial file takes that room and gives it back. Where the file system
// cannot take room ahead, the trial file alone is the test. No trial file is left either way.
TEST(FileReplacement, NoRoomForTheFirstContentsWhenTried) {
  struct row {
    int error;
    int tried;
  };
  const row rows[] = {{ENOSPC, ENOSPC}, {EDQUOT, EDQUOT}, {EOPNOTSUPP, 0}, {EFBIG, 0}};
  for (const row& r : rows) {
    SCOPED_TRACE(std::strerror(r.error));
    scratch_dir dir;
    const std::string path = dir.file("run.swd");
    write_file(path, "earlier");
    fake_platform fake;
    fake.fail_reserve = r.error;
    scoped_platform use(fake);
    file_replacement replacement;
    EXPECT_EQ(replacement.try_name(path, 1 << 20), r.tried);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"run.swd"});
    EXPECT_EQ(read_file(path), "earlier");
  }
  // On the real file system the room is taken and given back.
  scratch_dir dir;
  file_replacement replacement;
  EXPECT_EQ(replacement.try_name(dir.file("run.swd"), 1 << 20), 0);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{});
}

// A file that is written in place (here: one of two names) is emptied before its new contents go
// in, so the trial asks only for the room beyond what the file holds now; a renamed replacement
// is written beside the earlier file and needs the whole room.
TEST(FileReplacement, RoomTriedForAFileWrittenInPlaceLeavesOutItsOwn) {
  scratch_dir dir;
  const std::string path = dir.file("run.swd");
  write_file(path, std::string(256 * 1024, 'x'));
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  const std::uint64_t held = static_cast<std::uint64_t>(info.st_blocks) * 512;
  ASSERT_GE(held, 256u * 1024u);
  const std::uint64_t first = 1 << 20;
  {
    fake_platform fake;
    scoped_platform use(fake);
    file_replacement replacement;
    EXPECT_EQ(replacement.try_name(path, first), 0);
    EXPECT_EQ(fake.reserved, std::vector<std::uint64_t>{first});
  }
  ASSERT_EQ(::link(path.c_str(), dir.file("copy.swd").c_str()), 0);
  for (const std::uint64_t contents : {first, held / 2}) {
    fake_platform fake;
    scoped_platform use(fake);
    file_replacement replacement;
    EXPECT_EQ(replacement.try_name(path, contents), 0);
    const std::vector<std::uint64_t> expected =
        contents > held ? std::vector<std::uint64_t>{contents - held} : std::vector<std::uint64_t>{};
    EXPECT_EQ(fake.reserved, expected);
  }
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"copy.swd", "run.swd"}));
}

// A file written in place (one of two names) that keeps its earlier contents is written over them,
// not emptied, and gets them back, under both names, when its new ones are given up; one that
// drops them is emptied at once, and removed when they are given up. Where they cannot be written
// back (the file cannot be opened again), the file is emptied as well, so that no name keeps a
// fragment, and a note says so. New contents shorter than the earlier ones, whole and in place,
// are all the file holds.
TEST(FileReplacement, FileWrittenInPlaceGetsItsKeptContentsBack) {
  struct row {
    const char* what;
    earlier_in_place earlier;
    bool given_up;
    bool put_back_fails;
    const char* left;  // what the other name holds afterwards
  };
  const row rows[] = {
      {"kept", earlier_in_place::kept, true, false, "an earlier echo of some length\n"},
      {"dropped", earlier_in_place::dropped, true, false, ""},
      {"kept, not put back", earlier_in_place::kept, true, true, ""},
      {"kept, new contents in place", earlier_in_place::kept, false, false, "new echo"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    scratch_dir dir;
    const std::string path = dir.file("run.log_nml");
    write_file(path, "an earlier echo of some length\n");
    ASSERT_EQ(::link(path.c_str(), dir.file("other").c_str()), 0);
    fake_platform fake;
    scoped_platform use(fake);
    file_replacement replacement;
    ASSERT_EQ(replacement.try_name(path, 100, r.earlier), 0);
    ASSERT_EQ(replacement.open(in_place_open::later), 0);
    ASSERT_TRUE(replacement.writes_in_place());
    ASSERT_EQ(replacement.open_in_place(r.earlier), 0);
    const bool kept = r.earlier == earlier_in_place::kept;
    EXPECT_EQ(read_file(path), kept ? "an earlier echo of some length\n" : "");
    ASSERT_GE(std::fputs("new echo", replacement.stream()), 0);
    ASSERT_EQ(replacement.store(), 0);
    EXPECT_EQ(read_file(path), "new echo");
    if (r.put_back_fails) fake.fail_open[path] = EIO;
    if (r.given_up) {
      replacement.abandon();
    } else {
      ASSERT_EQ(replacement.put_in_place(), 0);
      ASSERT_EQ(replacement.close(), 0);
    }
    EXPECT_EQ(read_file(dir.file("other")), r.left);
    if (r.put_back_fails) {
      EXPECT_EQ(
          replacement.notes(),
          std::vector<std::string>{"The earlier contents of '" + path +
                                   "' could not be put back (Input/output error); the file is emptied."});
    } else {
      EXPECT_TRUE(replacement.notes().empty());
    }
    EXPECT_EQ(std::filesystem::exists(path), (kept && !r.put_back_fails) || !r.given_up);
  }
}

// A file that cannot be replaced says why as the file's own error, not as that of the temporary
// file beside it: a file of /proc takes writing (as root), but its folder makes no file beside it
// ("No such file or directory" would say that the file is not there). A file written in place that
// is to keep its earlier contents may hold at most 16 MiB.
TEST(FileReplacement, FileThatCannotBeReplacedTellsItsOwnReason) {
  if (::access("/proc/self/mem", W_OK) == 0) {
    file_replacement replacement;
    EXPECT_EQ(replacement.try_name("/proc/self/mem"), error_no_file_beside);
    EXPECT_EQ(file_error_text(error_no_file_beside),
              "Its folder takes no new file beside it, so it cannot be replaced");
  }
  scratch_dir dir;
  const std::string path = dir.file("run.log_nml");
  write_file(path, "");
  std::filesystem::resize_file(path, most_kept_bytes + 1);
  ASSERT_EQ(::link(path.c_str(), dir.file("other").c_str()), 0);
  file_replacement replacement;
  EXPECT_EQ(replacement.try_name(path, 100, earlier_in_place::kept), error_too_large_to_keep);
  EXPECT_EQ(replacement.try_name(path, 100, earlier_in_place::dropped), 0);
  std::filesystem::resize_file(path, most_kept_bytes);
  EXPECT_EQ(replacement.try_name(path, 100, earlier_in_place::kept), 0);
}

// A rename puts a new file in place: a new inode, with the permissions of the one it replaces.
// Where the rename would change the file in more than its contents, it is written in place (the
// same inode): a file of another owner, or of another group than the run's new files (root gives
// a file away; another user may have a group of their own to give it).
TEST(FileReplacement, NewFileOrTheSameOne) {
  struct row {
    const char* what;
    uid_t owner;  // -1: unchanged
    gid_t group;  // -1: unchanged
    bool same_inode;
  };
  std::vector<row> rows = {{"own file", static_cast<uid_t>(-1), static_cast<gid_t>(-1), false}};
  if (::geteuid() == 0) {
    rows.push_back({"other owner", 65534, static_cast<gid_t>(-1), true});
    rows.push_back({"other group", static_cast<uid_t>(-1), 65534, true});
  } else {
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
    ::getgroups(static_cast<int>(groups.size()), groups.data());
    for (const gid_t g : groups)
      if (g != ::getegid()) {
        rows.push_back({"other group", static_cast<uid_t>(-1), g, true});
        break;
      }
  }
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    scratch_dir dir;
    const std::string path = dir.file("run.swd");
    write_file(path, "earlier");
    ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
    ASSERT_EQ(::chown(path.c_str(), r.owner, r.group), 0);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    file_replacement replacement;
    ASSERT_EQ(replacement.try_name(path), 0);
    write_first(replacement, "new");
    EXPECT_EQ(replacement.writes_in_place(), r.same_inode);
    ASSERT_EQ(replacement.put_in_place(), 0);
    ASSERT_EQ(replacement.close(), 0);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino == before.st_ino, r.same_inode);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(read_file(path), "new");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"run.swd"});
  }
}

// An access list that the folder's default list gives every new file, which the earlier file does
// not have, is taken off the new file: it replaces the earlier one by a rename with the same
// attributes (none), not in place. The lists are written as the system stores them: a header
// (version 2), then entries of tag, permissions and id.
TEST(FileReplacement, AttributesTheFolderGivesNewFilesAreNotKept) {
  scratch_dir dir;
  const std::string folder = dir.file("acl");
  std::filesystem::create_directory(folder);
  const auto entry = [](std::string& list, std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
    for (int b = 0; b < 2; ++b) list += static_cast<char>((tag >> (8 * b)) & 0xFF);
    for (int b = 0; b < 2; ++b) list += static_cast<char>((perm >> (8 * b)) & 0xFF);
    for (int b = 0; b < 4; ++b) list += static_cast<char>((id >> (8 * b)) & 0xFF);
  };
  std::string list("\x02\x00\x00\x00", 4);
  entry(list, 0x01, 6, 0xFFFFFFFF);  // the owner: rw
  entry(list, 0x02, 6, 12345);       // the user 12345: rw
  entry(list, 0x04, 4, 0xFFFFFFFF);  // the group: r
  entry(list, 0x10, 6, 0xFFFFFFFF);  // the mask: rw
  entry(list, 0x20, 4, 0xFFFFFFFF);  // others: r
  if (::setxattr(folder.c_str(), "system.posix_acl_default", list.data(), list.size(), 0) != 0)
    GTEST_SKIP() << "no access lists here: " << std::strerror(errno);
  const std::string path = folder + "/run.swd";
  write_file(path, "earlier");
  ::removexattr(path.c_str(), "system.posix_acl_access");
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  ASSERT_LT(::getxattr(path.c_str(), "system.posix_acl_access", nullptr, 0), 0);
  const ino_t before = inode_of(path);
  file_replacement replacement;
  ASSERT_EQ(replacement.try_name(path), 0);
  write_first(replacement, "new");
  EXPECT_FALSE(replacement.writes_in_place());
  ASSERT_EQ(replacement.put_in_place(), 0);
  ASSERT_EQ(replacement.close(), 0);
  EXPECT_NE(inode_of(path), before);
  EXPECT_LT(::getxattr(path.c_str(), "system.posix_acl_access", nullptr, 0), 0);
  EXPECT_EQ(read_file(path), "new");
}

// ---------------------------------------------------------------------------------------------
// A file and its companion put in place together

// An SWD file and its echo, with or without earlier files of both names, in one folder (or the
// echo behind a link in a folder of its own), tried and written whole, ready to be put in place.
struct pair_scene {
  scratch_dir dir;
  std::string main = dir.file("run.swd");
  std::string companion = dir.file("run.log_nml");
  file_replacement main_file;
  file_replacement companion_file;

  explicit pair_scene(bool earlier, bool companion_elsewhere = false) {
    if (companion_elsewhere) {
      std::filesystem::create_directory(dir.file("echoes"));
      std::filesystem::create_symlink("echoes/run.log_nml", companion);
    }
    if (earlier) {
      write_file(main, "earlier result");
      write_file(companion, "earlier echo");  // through the link, where there is one
    }
  }
  void prepare() {
    ASSERT_EQ(main_file.try_name(main), 0);
    ASSERT_EQ(companion_file.try_name(companion), 0);
    write_first(main_file, "new result");
    write_first(companion_file, "new echo");
    ASSERT_EQ(companion_file.close(), 0);
  }
  // Gives up what is not in place, as the run's fatal path does.
  void abandon() {
    companion_file.abandon();
    main_file.abandon();
  }
  std::vector<std::string> left() const { return names_in(dir.path()); }
};

// Both whole: the SWD file takes its place, then the echo; the earlier SWD file, swapped out where
// the file system can swap, is removed afterwards. One folder sync covers both renames; a link that
// leads the echo into another folder takes a second.
TEST(FilePair, TakesItsPlaceWithOneFolderSync) {
  for (const bool elsewhere : {false, true}) {
    for (const bool earlier : {true, false}) {
      SCOPED_TRACE(std::string(elsewhere ? "echo elsewhere" : "one folder") +
                   (earlier ? ", earlier files" : ""));
      pair_scene scene(earlier, elsewhere);
      fake_platform fake;
      scoped_platform use(fake);
      scene.prepare();
      const pair_placement placed = put_in_place_together(scene.main_file, scene.companion_file);
      EXPECT_EQ(placed.error, 0);
      EXPECT_TRUE(scene.main_file.placed());
      EXPECT_TRUE(scene.companion_file.placed());
      EXPECT_EQ(read_file(scene.main), "new result");
      EXPECT_EQ(read_file(scene.companion), "new echo");
      std::vector<std::string> folders = {scene.dir.path().string()};
      if (elsewhere) folders.push_back(scene.dir.file("echoes"));
      EXPECT_EQ(fake.synced_folders, folders);
      EXPECT_EQ(scene.left(), elsewhere ? (std::vector<std::string>{"echoes", "run.log_nml", "run.swd"})
                                        : (std::vector<std::string>{"run.log_nml", "run.swd"}));
      ASSERT_EQ(scene.main_file.close(), 0);
    }
  }
}

// A rename that fails keeps the earlier echo wherever the earlier SWD file is kept, and leaves no
// new echo beside an SWD file of another run, nor any temporary file:
// - the SWD file's own step fails: nothing has changed;
// - the echo's rename fails after the SWD file was swapped in: the SWD file is swapped back;
// - the same where there was no earlier SWD file: the new one is removed again;
// - the same where the file system cannot swap: the earlier SWD file is gone by then, and its
//   echo, which would stand beside the new one, is removed.
TEST(FilePair, FailedRenameKeepsTheEarlierEchoWithTheEarlierFile) {
  struct row {
    const char* what;
    bool earlier;
    bool fail_main;     // the SWD file's step fails (else the echo's)
    int fail_exchange;  // EINVAL: the file system cannot swap
    bool keep;          // the SWD file keeps its earlier file (a second name where it cannot swap)
    const char* main;   // what run.swd holds after it, nullptr for none
    const char* companion;
  };
  const row rows[] = {
      {"SWD file's swap fails", true, true, 0, false, "earlier result", "earlier echo"},
      {"SWD file's rename fails, no swap", true, true, EINVAL, false, "earlier result", "earlier echo"},
      {"SWD file's rename fails, no swap, kept", true, true, EINVAL, true, "earlier result", "earlier echo"},
      {"SWD file's rename fails, no earlier files", false, true, 0, false, nullptr, nullptr},
      {"echo's rename fails", true, false, 0, false, "earlier result", "earlier echo"},
      {"echo's rename fails, no earlier files", false, false, 0, false, nullptr, nullptr},
      {"echo's rename fails, no swap", true, false, EINVAL, false, "new result", nullptr},
      {"echo's rename fails, no swap, kept", true, false, EINVAL, true, "earlier result", "earlier echo"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    pair_scene scene(r.earlier);
    fake_platform fake;
    fake.fail_exchange = r.fail_exchange;
    scoped_platform use(fake);
    scene.prepare();
    if (r.keep) scene.main_file.keep_earlier_file();
    fake.fail_rename_to.insert(r.fail_main ? scene.main : scene.companion);
    const pair_placement placed = put_in_place_together(scene.main_file, scene.companion_file);
    EXPECT_EQ(placed.error, EIO);
    EXPECT_EQ(placed.companion, !r.fail_main);
    EXPECT_FALSE(scene.companion_file.placed());
    EXPECT_TRUE(fake.synced_folders.empty());
    scene.abandon();
    std::vector<std::string> left;
    if (r.companion != nullptr) left.push_back("run.log_nml");
    if (r.main != nullptr) left.push_back("run.swd");
    EXPECT_EQ(scene.left(), left);
    if (r.main != nullptr) {
      EXPECT_EQ(read_file(scene.main), r.main);
    }
    if (r.companion != nullptr) {
      EXPECT_EQ(read_file(scene.companion), r.companion);
    }
  }
}

// A file that keeps its earlier file has it beside itself once in place, under the name it tells,
// until the caller drops it: swapped out where the file system can swap, given a second name where
// it cannot; for a pair and for a file alone, also when the folder's sync fails.
TEST(FilePair, EarlierFileIsKeptUntilDropped) {
  struct row {
    const char* what;
    int fail_exchange;  // EINVAL: the file system cannot swap
    int sync_error;
    bool pair;
  };
  const row rows[] = {
      {"pair, swapped", 0, 0, true},
      {"pair, second name", EINVAL, 0, true},
      {"pair, folder sync fails", 0, EIO, true},
      {"alone, swapped", 0, 0, false},
      {"alone, second name", EINVAL, 0, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    pair_scene scene(true);
    fake_platform fake;
    fake.fail_exchange = r.fail_exchange;
    fake.fail_folder_sync = r.sync_error;
    scoped_platform use(fake);
    scene.prepare();
    scene.main_file.keep_earlier_file();
    const int error = r.pair ? put_in_place_together(scene.main_file, scene.companion_file).error
                             : scene.main_file.put_in_place();
    EXPECT_EQ(error, r.sync_error);
    EXPECT_EQ(read_file(scene.main), "new result");
    const std::string earlier = scene.main_file.earlier_file();
    ASSERT_FALSE(earlier.empty());
    EXPECT_EQ(read_file(earlier), "earlier result");
    if (!r.pair) scene.companion_file.abandon();
    scene.main_file.drop_earlier_file();
    EXPECT_TRUE(scene.main_file.earlier_file().empty());
    EXPECT_EQ(scene.left(), (std::vector<std::string>{"run.log_nml", "run.swd"}));
    ASSERT_EQ(scene.main_file.close(), 0);
  }
}

// A folder sync that fails (EIO, ENOSPC: the storage did not take the folder's entries) is an
// error with both files in place; one its file system cannot do (EINVAL) is none.
TEST(FilePair, FolderSyncThatFailsIsAnErrorWithTheFilesInPlace) {
  for (const int error : {EIO, ENOSPC, EINVAL}) {
    SCOPED_TRACE(std::strerror(error));
    pair_scene scene(true);
    fake_platform fake;
    fake.fail_folder_sync = error;
    scoped_platform use(fake);
    scene.prepare();
    const pair_placement placed = put_in_place_together(scene.main_file, scene.companion_file);
    EXPECT_EQ(placed.error, error == EINVAL ? 0 : error);
    EXPECT_TRUE(scene.main_file.placed());
    EXPECT_TRUE(scene.companion_file.placed());
    EXPECT_EQ(read_file(scene.main), "new result");
    EXPECT_EQ(read_file(scene.companion), "new echo");
    EXPECT_EQ(scene.left(), (std::vector<std::string>{"run.log_nml", "run.swd"}));
    // A single file alike.
    file_replacement single;
    ASSERT_EQ(single.try_name(scene.dir.file("screening_run.log")), 0);
    write_first(single, "log");
    EXPECT_EQ(single.put_in_place(), error == EINVAL ? 0 : error);
    EXPECT_TRUE(single.placed());
    EXPECT_EQ(read_file(scene.dir.file("screening_run.log")), "log");
  }
}

}  // namespace
}  // namespace nerix
