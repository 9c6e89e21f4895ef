// Reading the input file: line processing, the line that a fault is pinned to, the messages,
// the checked record.
#include "run/get_namelist.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/fatal.hpp"
#include "framework/listing.hpp"
#include "framework/platform.hpp"
#include "framework/scratch_dir.hpp"
#include "input/namelist.hpp"

namespace nerix {
namespace {

using testing::scratch_dir;
using testing::write_file;

std::string processed(const std::string& file_text) {
  const scratch_dir dir;
  write_file(dir.file("case.inp"), file_text);
  line_reader in(dir.file("case.inp"), {max_input_line, longest_data_line});
  return namelist_input_text(in);
}

// A small input the input check accepts, writing its echo into `dir`.
std::string good_input(const scratch_dir& dir) {
  return "! a small linear run\n"
         "\n"
         "&HOSM\n"
         "  SOLVER = 'Linear'\n"
         "  M = 1\n"
         "  ITYPE = 6\n"
         "  NX = 16\n"
         "  KXMAX = 1.0\n"
         "  SF_NOUT = 2\n"
         "  TMAX = 10.0\n"
         "  TIME_SERIES_LOCATIONS_X = 1.0, 2.0, 3.0\n"
         "  OUTFILE = '" +
         dir.file("run1.swd") +
         "'\n"
         "/\n";
}

// Runs get_namelist on a file holding `text`; returns the listing, and whether it ended the run.
struct outcome {
  std::string listing;
  bool stopped = false;
  input_parameters result;
};
outcome read_input(const scratch_dir& dir, const std::string& text) {
  const std::string name = dir.file("case.inp");
  write_file(name, text);
  outcome o;
  listing_capture capture;
  try {
    o.result = get_namelist(name + "   ");  // trailing blanks are not part of the name
  } catch (const fatal_stop& stop) {
    o.stopped = true;
    EXPECT_TRUE(stop.end_framework());
  }
  o.listing = capture.text();
  return o;
}

TEST(InputLines, RewritesEachLineIntoAnItemOfTheRecord) {
  // Blanks around lines go, blank lines go, comments and group lines stay as they are, every
  // other line addresses a key of NML.
  EXPECT_EQ(processed("&HOSM\n   SOLVER = 'Linear'   \n\n! comment\nNX = 512\n/\n"),
            "&HOSM\nnml%SOLVER = 'Linear'\n! comment\nnml%NX = 512\n/\n");
  EXPECT_EQ(processed("   &HOSM\n  ! note\n   /"), "&HOSM\n! note\n/\n");
  // A tab is no blank: the prefix goes in front of it.
  EXPECT_EQ(processed("\tNX = 4\n"), "nml%\tNX = 4\n");
  // Lines of a CRLF file, and blank-only lines.
  EXPECT_EQ(processed("&HOSM\r\nNX = 4\r\n   \r\n/\r\n"), "&HOSM\nnml%NX = 4\n/\n");
  EXPECT_EQ(processed(""), "");
  // Two keys between the group lines: four lines, each ended by a line feed.
  EXPECT_EQ(processed("&HOSM\nNX = 4\nNY = 2\n/\n"), "&HOSM\nnml%NX = 4\nnml%NY = 2\n/\n");
}

TEST(InputLines, LongLinesAreCutOnlyWhereNothingIsLost) {
  const std::string full = "NX = 4" + std::string(max_input_line - 7, ' ') + "5";  // 2000 characters
  EXPECT_EQ(processed(full), "nml%" + full + "\n");
  EXPECT_EQ(processed(full + "      "), "nml%" + full + "\n");
  listing_capture capture;
  EXPECT_THROW(processed("! fine\n" + full + "6\n"), fatal_stop);
  // The scratch folder's name varies: the message names the file as it was opened.
  EXPECT_TRUE(capture.text().starts_with(" [get_namelist]\n ERROR: Line 2 of the input file /"))
      << capture.text();
  EXPECT_TRUE(capture.text().ends_with("/case.inp is longer than 2000 characters.\n")) << capture.text();
}

struct fault_case {
  std::string file;
  int line;             // reported line: non-blank lines of the file, comments counted
  std::string printed;  // that line as read
  std::string detail;   // part of the detail line
  std::string closing;
};

TEST(GetNamelist, PinsEachFaultToItsLine) {
  const std::vector<fault_case> cases = {
      // an unknown key on the fourth non-blank line, two blank lines above it
      {"&HOSM\n\nNX = 64\n\nNY = 1\nNXX = 1\n/\n", 4, "nml%NXX = 1", "NXX is not a key",
       "Syntax error in inputfile (namelist)."},
      // comments above "&HOSM" do not move the fault to line 1
      {"! first\n! second\n&HOSM\nNX = 5.5\n/\n", 4, "nml%NX = 5.5", "not an integer",
       "Syntax error in inputfile (namelist)."},
      {"! only\n\n\n&HOSM\nTMAX = 1.0.0\n/\n", 3, "nml%TMAX = 1.0.0", "not a real number",
       "Syntax error in inputfile (namelist)."},
      // a second key on a line and a list continued on the next line
      {"&HOSM\nNX = 16, NY = 4\n/\n", 2, "nml%NX = 16, NY = 4", "write one key per line",
       "Syntax error in inputfile (namelist)."},
      {"&HOSM\nOUTPUT = 'swd',\n'swd'\n/\n", 3, "nml%'swd'", "cannot continue",
       "Syntax error in inputfile (namelist)."},
      {"&HOSM\nRAND_AMP = maybe\n/\n", 2, "nml%RAND_AMP = maybe", "not a logical",
       "Syntax error in inputfile (namelist)."},
      {"&HOSM\nSOLVER = 'Linear\n/\n", 2, "nml%SOLVER = 'Linear", "not closed",
       "Syntax error in inputfile (namelist)."},
      {"&HOSM\nSOLVER = Linear ! no quotes\n/\n", 2, "nml%SOLVER = Linear ! no quotes", "apostrophes",
       "Syntax error in inputfile (namelist)."},
      // other groups before HOSM are passed over, also when they hold unknown names
      {"&OTHER\nFOO = 1\n/\n&HOSM\nNX = 4\nNX(2) = 4\n/\n", 6, "nml%NX(2) = 4", "not an array",
       "Syntax error in inputfile (namelist)."},
      // a text longer than its key is refused, not cut
      {"&HOSM\nINITFILE = '" + std::string(201, 'f') + "'\n/\n", 2,
       "nml%INITFILE = '" + std::string(201, 'f') + "'", "INITFILE holds at most 200",
       "Illegal value in input file."},
  };
  for (const fault_case& c : cases) {
    SCOPED_TRACE(c.file);
    scratch_dir dir;
    const outcome o = read_input(dir, c.file);
    EXPECT_TRUE(o.stopped);
    const std::string expected_head =
        " Reading namelist data from: " + dir.file("case.inp") +
        "\n [get_namelist]\n ERROR: An error condition occured during reading line " +
        std::to_string(c.line) + "\n " + c.printed + "\n    ";
    EXPECT_EQ(o.listing.substr(0, expected_head.size()), expected_head) << o.listing;
    EXPECT_NE(o.listing.find(c.detail), std::string::npos) << o.listing;
    EXPECT_EQ(o.listing.substr(o.listing.size() - c.closing.size() - 2), " " + c.closing + "\n") << o.listing;
    // Nothing is written before the input is known to be good.
    EXPECT_FALSE(std::filesystem::exists(dir.file("output.log_nml")));
  }
}

TEST(GetNamelist, FaultSearchIsBoundedByTheText) {
  EXPECT_EQ(locate_namelist_fault("").line, 0);
  EXPECT_EQ(locate_namelist_fault("! c\n&HOSM\nnml%NX = 4\n/\n").line, 0);
  EXPECT_EQ(locate_namelist_fault("! c\n! d\n").line, 0);
  const namelist_fault f = locate_namelist_fault("! c\n&HOSM\nnml%NX = 4\nnml%NOPE = 1\n/\n");
  EXPECT_EQ(f.line, 4);
  EXPECT_EQ(f.status.error, namelist_error::unknown_key);
  EXPECT_EQ(f.status.key, "NOPE");
}

TEST(GetNamelist, GoodInputIsReadAndChecked) {
  fake_platform fake;
  fake.clock = {2021, 6, 2, 7, 5, 3};
  scoped_platform use(fake);
  scratch_dir dir;
  const outcome o = read_input(dir, good_input(dir));
  ASSERT_FALSE(o.stopped) << o.listing;
  EXPECT_EQ(o.listing.rfind(" Reading namelist data from: " + dir.file("case.inp") + "\n", 0), 0u)
      << o.listing;
  EXPECT_EQ(o.result.run_timestamp, "2021-06-02 07:05:03");
  // The text as read: comment kept, blank line dropped, keys prefixed.
  ASSERT_TRUE(o.result.nml_text.has_value());
  EXPECT_EQ(o.result.nml_text->rfind("! a small linear run\n&HOSM\nnml%SOLVER = 'Linear'\nnml%M = 1\n", 0),
            0u);
  EXPECT_EQ(o.result.NML.SOLVER, "Linear");
  EXPECT_EQ(o.result.NML.NX, 16);
  EXPECT_EQ(o.result.NML.TIME_SERIES_LOCATIONS_X[2], 3.0);
  EXPECT_EQ(o.result.NML.TIME_SERIES_LOCATIONS_X[3], unset_location);
  // The checked values: ".swd" removed from OUTFILE, every OUTPUT element "swd".
  EXPECT_EQ(o.result.NML.OUTFILE, dir.file("run1"));
  EXPECT_EQ(o.result.NML.OUTPUT[7], "swd");
  // Nothing is written: the echo goes with the run's SWD file. Its text, the checked record,
  // reads back to it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);  // case.inp
  const std::string echo = write_namelist(o.result.NML);
  namelist_record back;
  EXPECT_EQ(read_namelist(echo, back).status(), 0);
  EXPECT_EQ(write_namelist(back), echo);
}

TEST(GetNamelist, InputWithoutTheGroupReachesTheCheckWithDefaults) {
  // Comment and blank lines only: no reading fault; the check sees the defaults and refuses
  // the JONSWAP sea that has none of its three peak parameters.
  scratch_dir dir;
  const outcome o = read_input(dir, "! nothing here\n\n   \n! at all\n");
  EXPECT_TRUE(o.stopped);
  EXPECT_EQ(o.listing.find("[get_namelist]"), std::string::npos) << o.listing;
  EXPECT_NE(o.listing.find("Info: Only SWD output format is supported."), std::string::npos) << o.listing;
  EXPECT_NE(o.listing.find("One and only one of kpJ, Tp and Tz"), std::string::npos) << o.listing;
}

TEST(GetNamelist, MissingOrUnreadableFileEndsTheRun) {
  scratch_dir dir;
  {
    listing_capture capture;
    EXPECT_THROW(get_namelist(dir.file("absent.inp")), fatal_stop);
    EXPECT_EQ(capture.text(), " Reading namelist data from: " + dir.file("absent.inp") +
                                  "\n [get_namelist]\n ERROR: The input file " + dir.file("absent.inp") +
                                  " does not exist!!!\n");
  }
  {
    std::filesystem::create_directory(dir.file("folder"));
    listing_capture capture;
    EXPECT_THROW(get_namelist(dir.file("folder")), fatal_stop);
    EXPECT_NE(capture.text().find("cannot be opened for reading"), std::string::npos) << capture.text();
  }
  // A read that fails is no end of the file, and an endless line is refused at once.
  struct row {
    const char* file;
    std::string message;
  };
  for (const row& r :
       {row{"/proc/self/mem",
            "ERROR: The input file /proc/self/mem could not be read to its end: line 1: the read failed "
            "(Input/output error)."},
        row{"/dev/zero", "ERROR: Line 1 of the input file /dev/zero is longer than 2000 characters."}}) {
    SCOPED_TRACE(r.file);
    listing_capture capture;
    EXPECT_THROW(get_namelist(r.file), fatal_stop);
    EXPECT_EQ(capture.text(), " Reading namelist data from: " + std::string(r.file) + "\n [get_namelist]\n " +
                                  r.message + "\n");
  }
}

// A file of short lines that goes on and on (a pipe that never ends) is refused once it is longer
// than any input file, at the line that takes it over the bound, in place of being held whole.
TEST(InputLines, AFileLongerThanAnyInputIsRefusedAtTheLineThatCrossesTheBound) {
  std::string text;
  const std::string comment = "! c\n";
  text.reserve(max_input_file + comment.size());
  while (text.size() <= max_input_file) text += comment;
  const int crossing = static_cast<int>(max_input_file / comment.size()) + 1;
  listing_capture capture;
  EXPECT_THROW(processed(text), fatal_stop);
  EXPECT_NE(
      capture.text().find("is longer than 16777216 characters (line " + std::to_string(crossing) + ")."),
      std::string::npos)
      << capture.text();
}

}  // namespace
}  // namespace nerix
