/*
 * Checks the naming, messages and opening of run files. build_file_name joins the trimmed parts of
 * a name, io_error_text turns an I/O status into its message line, and open_file and open_print
 * open a stream or print unit by status word and form, keeping an earlier file as ".bak" where
 * asked. The tests that touch files work in a fresh scratch_dir. The one that needs a rename to
 * fail swaps in a fake_platform through scoped_platform for its scope. Failed opens are checked
 * through io_error_text, so both the number and its message are tested.
 */
#include "framework/file_open.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "framework/fatal.hpp"
#include "framework/listing.hpp"
#include "framework/platform.hpp"
#include "scratch_dir.hpp"

namespace nerix {
namespace {

using testing::read_file;
using testing::scratch_dir;
using testing::write_file;

// Trailing blanks are trimmed from each part before joining, and the optional fourth argument cuts
// the joined name: "NERIX.MLG" cut to 6 gives "NERIX.".
TEST(FileName, JoinsTrimmedParts) {
  EXPECT_EQ(build_file_name(" ", "NERIX", ".MLG"), "NERIX.MLG");
  EXPECT_EQ(build_file_name(" ", "NERIX", ".MLG", 6), "NERIX.");
  EXPECT_EQ(build_file_name("dir/  ", "run  ", " "), "dir/run");
  EXPECT_EQ(build_file_name("", " lead", ".txt"), " lead.txt");                    // leading blanks are kept
  // The six bytes are r, u, n, a zero, a blank and a zero; all three after "run" count as fill, so
  // only "run" is joined.
  EXPECT_EQ(build_file_name(" ", std::string("run\0 \0", 6), ".LIS"), "run.LIS");  // zero bytes are fill
}

// A status with a table row is written right-aligned in six columns before the colon. One without
// a row falls back to the 29-character prefix with the number in seven columns, 36 characters in
// all.
TEST(IoErrorText, TableRowsAndFallback) {
  struct text_case {
    int status;
    std::size_t length;
    std::string want;
  };
  // At length 35 the number cannot fit after the prefix, so it is left out rather than cut; at
  // length 10 a table row is simply cut. The errno mapping sends ENOENT to 29, EACCES to 600 and
  // ENOSPC to 608, and EIO to 1005, which has no row.
  const text_case cases[] = {
      {29, 72, "    29:FILE NOT FOUND"},
      {616, 72, "   616:INVALID NUMBER IN INPUT"},
      {21, 72, "    21:DUPLICATE FILE SPECIFICATIONS"},
      {58, 72, "OPERATING SYSTEM MESSAGE NO.:     58"},  // 58 and 65 have no row
      {65, 40, "OPERATING SYSTEM MESSAGE NO.:     65"},
      {58, 35, "OPERATING SYSTEM MESSAGE NO.:"},  // too short for the number
      {29, 10, "    29:FIL"},
      {io_status_of_errno(ENOENT), 72, "    29:FILE NOT FOUND"},
      {io_status_of_errno(EACCES), 72, "   600:ACCESS NOT ALLOWED"},
      {io_status_of_errno(ENOSPC), 72, "   608:NO SPACE LEFT ON DEVICE"},
      {io_status_of_errno(EIO), 72, "OPERATING SYSTEM MESSAGE NO.:   1005"},
  };
  for (const text_case& c : cases) EXPECT_EQ(io_error_text(c.status, c.length), c.want) << c.status;
}

TEST(BackupCopy, NewFileWithoutEarlierFiles) {
  scratch_dir dir;
  const std::string name = dir.file("out.txt");
  std::fstream file;
  int status = -99;
  open_file(file, " ", name, " ", "NEW", "FORMATTED", status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(file.is_open());
  EXPECT_TRUE(std::filesystem::exists(name));
  EXPECT_FALSE(std::filesystem::exists(name + ".bak"));
}

// PRINT moves the earlier file to ".bak", replacing whatever ".bak" held, before the new file is
// written.
TEST(BackupCopy, ExistingFileBecomesBackupAndOlderBackupIsReplaced) {
  scratch_dir dir;
  const std::string name = dir.file("out.txt");
  write_file(name, "previous run\n");
  write_file(name + ".bak", "older run\n");
  std::fstream file;
  int status = -99;
  open_file(file, "", name, "", "PRINT", "FORMATTED", status);
  ASSERT_EQ(status, 0);
  file << "this run\n";
  file.close();
  EXPECT_EQ(read_file(name), "this run\n");
  EXPECT_EQ(read_file(name + ".bak"), "previous run\n");
}

// backup_rename returns 1 when there is no file to rename, 0 after a rename, and -2 when either
// name is 256 characters long, with or without trailing blanks.
TEST(BackupCopy, RenameResults) {
  scratch_dir dir;
  const std::string name = dir.file("a.txt");
  EXPECT_EQ(backup_rename(name, name + ".bak"), 1);  // nothing to keep
  write_file(name, "x");
  EXPECT_EQ(backup_rename(name, name + ".bak"), 0);
  EXPECT_EQ(read_file(name + ".bak"), "x");
  EXPECT_EQ(backup_rename(std::string(256, 'a'), "b"), -2);
  EXPECT_EQ(backup_rename("b", std::string(256, 'a') + "  "), -2);
}

// A failed backup rename throws fatal_stop with status 1 instead of returning a status. The
// earlier file must still hold its contents afterwards.
TEST(BackupCopy, FailedRenameEndsTheRun) {
  scratch_dir dir;
  const std::string name = dir.file("kept.txt");
  write_file(name, "precious\n");
  fake_platform fake;
  fake.fail_rename = true;
  scoped_platform use(fake);
  std::fstream file;
  int status = -99;
  try {
    open_file(file, "", name, "", "NEW", "FORMATTED", status);
    FAIL() << "the run went on";
  } catch (const fatal_stop& stop) {
    EXPECT_EQ(stop.status(), 1);
    EXPECT_FALSE(stop.end_framework());
    EXPECT_EQ(stop.stop_text(), "RENAME FILE as .BAK FAILED: " + name);
  }
  EXPECT_EQ(read_file(name), "precious\n");  // the old file is untouched
}

// A word that is not a status word leaves the status as it was and creates nothing. READ and OLD
// on a missing file both give 29.
TEST(OpenFile, StatusWords) {
  scratch_dir dir;
  const std::string name = dir.file("data.txt");
  std::fstream file;

  int status = 1234;
  open_file(file, "", name, "", "new", "FORMATTED", status);  // status words are case-sensitive
  EXPECT_EQ(status, 1234);
  EXPECT_FALSE(file.is_open());
  EXPECT_FALSE(std::filesystem::exists(name));

  open_file(file, "", name, "", "READ", "FORMATTED", status);
  EXPECT_EQ(io_error_text(status), "    29:FILE NOT FOUND");
  open_file(file, "", name, "", "OLD", "FORMATTED", status);
  EXPECT_EQ(status, 29);

  open_file(file, "", name, "", "UNKNOWN", "FORMATTED", status);  // creates it
  ASSERT_EQ(status, 0);
  file << "first\n";
  file.close();

  // APPEND opens at the end, so the second line follows the first rather than overwriting it.
  open_file(file, "", name, "", "APPEND", "FORMATTED", status);
  ASSERT_EQ(status, 0);
  file << "second\n";  // an appended file is not rewound
  file.close();
  EXPECT_EQ(read_file(name), "first\nsecond\n");

  open_file(file, "", name, "", "READ", "FORMATTED", status);
  ASSERT_EQ(status, 0);
  std::string line;
  std::getline(file, line);
  EXPECT_EQ(line, "first");
  EXPECT_EQ(close_unit(file), 0);
}

// Both unformatted forms are accepted, with or without a record length. An unknown form gives 45
// before any file is made.
TEST(OpenFile, FormsAndScratch) {
  scratch_dir dir;
  std::fstream file;
  int status = -99;
  open_file(file, "", dir.file("u.bin"), "", "NEW", "UNFORMATTED=512", status);
  EXPECT_EQ(status, 0);
  open_file(file, "", dir.file("i.bin"), "", "NEW", "IEEE-UNFORMATTED", status);
  EXPECT_EQ(status, 0);
  open_file(file, "", dir.file("bad.bin"), "", "NEW", "BINARY", status);
  EXPECT_EQ(io_error_text(status), "    45:KEYWORD VALUE ERROR IN OPEN STATEMENT");
  EXPECT_FALSE(std::filesystem::exists(dir.file("bad.bin")));

  // SCRATCH needs no name, and its stream takes both writing and reading back after a seek.
  open_file(file, "", "", "", "SCRATCH", "FORMATTED", status);
  ASSERT_EQ(status, 0);
  file << "scratch\n";
  file.seekg(0);
  std::string line;
  std::getline(file, line);
  EXPECT_EQ(line, "scratch");
}

TEST(OpenPrint, StatusWordsReachTheOpen) {
  struct row {
    std::string status;
    bool exists_before;
    // -7 is the value set before the call, so a row expecting -7 shows that open_print never wrote
    // the status.
    int io_status;           ///< after the open (-7: left as it was)
    std::string file_after;  ///< content after writing "record"; "-" when no file
  };
  const row rows[] = {
      {"NEW", false, 0, "record\n"},
      {"NEW", true, 0, "record\n"},  // the earlier file is kept as ".bak"
      {"OLD", false, 29, "-"},
      {"OLD", true, 0, "record\n"},  // written from its start: the earlier lines are gone
      {"UNKNOWN", false, 0, "record\n"},
      {"UNKNOWN", true, 0, "record\n"},
      {"APPEND", true, 0, "earlier line\nrecord\n"},
      {"new", true, -7, "earlier line\n"},  // not a status word: nothing opened
  };
  for (const row& r : rows) {
    scratch_dir dir;
    const std::string name = dir.file("print.txt");
    if (r.exists_before) write_file(name, "earlier line\n");
    print_unit unit;
    int io_status = -7;
    std::string full_name;
    open_print(unit, " ", name, " ", r.status, io_status, full_name);
    EXPECT_EQ(full_name, name);
    EXPECT_EQ(io_status, r.io_status) << r.status;
    EXPECT_EQ(unit.is_open(), r.io_status == 0) << r.status;
    if (unit.is_open()) unit.write("record");
    unit.close();
    // OLD empties the file it opens, while APPEND keeps the earlier line before "record".
    EXPECT_EQ(std::filesystem::exists(name) ? read_file(name) : "-", r.file_after) << r.status;
    // Only NEW on an existing file leaves a ".bak" beside it.
    EXPECT_EQ(std::filesystem::exists(name + ".bak"), r.status == "NEW" && r.exists_before) << r.status;
  }
  // A file that cannot be emptied (a device) is opened all the same.
  for (const char* status : {"OLD", "UNKNOWN"}) {
    print_unit unit;
    int io_status = -7;
    std::string full_name;
    open_print(unit, " ", "/dev/null", " ", status, io_status, full_name);
    EXPECT_EQ(io_status, 0) << status;
    EXPECT_TRUE(unit.is_open()) << status;
  }
}

// The prefix and name together make 256 characters. The open must fail with 43, and the first 255
// of them must not be created as a file.
TEST(OpenFile, OverLongNameIsRefusedNotCut) {
  scratch_dir dir;
  const std::string prefix = dir.file("");
  const std::string name(256 - prefix.size(), 'x');
  const std::string cut = (prefix + name).substr(0, 255);
  std::fstream file;
  int status = -99;
  open_file(file, prefix, name, "", "UNKNOWN", "FORMATTED", status);
  EXPECT_EQ(io_error_text(status), "    43:FILE NAME SPECIFICATION ERROR");
  EXPECT_FALSE(file.is_open());
  EXPECT_FALSE(std::filesystem::exists(cut));
}

}  // namespace
}  // namespace nerix
