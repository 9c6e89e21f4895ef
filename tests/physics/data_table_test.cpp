// The two-column data files of the bathymetry and the influx: comments, blank lines, separators,
// the 128-character line and the bad lines that end the run with the file and line named.
#include "physics/data_table.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/fatal.hpp"
#include "framework/listing.hpp"
#include "framework/scratch_dir.hpp"

namespace nerix {
namespace {

using testing::scratch_dir;
using testing::write_file;

TEST(DataTable, CommentsBlankLinesAndSeparators) {
  scratch_dir dir;
  const std::string path = dir.file("table.dat");
  write_file(path,
             "# x and depth\n"
             "\n"
             "   \t  \n"
             "0.0 2.0\n"
             "10.0 5.0 ! measured\n"
             "20.0, 7.5\n"
             "  30.0\t8.0  further text\n"
             "# 1 2 ! a comment line holding both comment characters\n"
             "4e1 9D0 # end\r\n");
  // Trailing blanks after the file name do not stop the file from being found.
  const two_column_table t = read_two_column_table(path + "   ");
  EXPECT_EQ(t.first, (std::vector<double>{0.0, 10.0, 20.0, 30.0, 40.0}));
  EXPECT_EQ(t.second, (std::vector<double>{2.0, 5.0, 7.5, 8.0, 9.0}));
  EXPECT_EQ(t.line, (std::vector<int>{4, 5, 6, 7, 9}));
}

TEST(DataTable, OnlyTheFirst128CharactersOfALineCount) {
  scratch_dir dir;
  const std::string path = dir.file("long.dat");
  // The 120 blanks plus "1.0 2.0" reach character 127, and the 10 further blanks push "junk" to
  // start at character 138, beyond the cut.
  const std::string pad(120, ' ');
  // Text after character 128 is cut off unread.
  write_file(path, pad + "1.0 2.0" + std::string(10, ' ') + "junk\n");
  const two_column_table t = read_two_column_table(path);
  EXPECT_EQ(t.first, (std::vector<double>{1.0}));
  EXPECT_EQ(t.second, (std::vector<double>{2.0}));
}

TEST(DataTable, BadLinesEndTheRunNamingFileAndLine) {
  struct bad_case {
    const char* name;
    std::string text;
    std::string what;
  };
  // In the last two cases, "2.125" after 122 blanks spans characters 125 to 129 and so crosses
  // 128; after 125 blanks, the "2" lands at character 131, leaving only one number.
  const bad_case cases[] = {
      {"not a number", "0 1\n\n1.0 abc\n", "line 3: a data line needs two numbers."},
      {"one number", "# head\n2.5\n", "line 2: a data line needs two numbers."},
      {"NaN", "0 1\n1 nan\n", "line 2: the value 'nan' is not a finite number."},
      {"an infinity first", "-Infinity,1\n", "line 1: the value '-Infinity' is not a finite number."},
      {"beyond the range of a double", "1 1.0d400\n", "line 1: the value '1.0d400' is not a finite number."},
      {"no number before a NaN", "x nan\n", "line 1: a data line needs two numbers."},
      {"a number cut at character 128", std::string(122, ' ') + "1 2.125\n",
       "line 1: a number runs past character 128 of the line."},
      {"the second number beyond character 128", std::string(125, ' ') + "1    2\n",
       "line 1: a data line needs two numbers."},
  };
  for (const bad_case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own scratch directory, so no case reads another's file.
    scratch_dir dir;
    const std::string path = dir.file("bad.dat");
    write_file(path, c.text);
    // The capture opens before the read so that the error line is in its text.
    listing_capture listing;
    EXPECT_THROW(read_two_column_table(path), fatal_stop);
    EXPECT_EQ(listing.text(), " Error reading file " + path + ", " + c.what + "\n");
  }
}

TEST(DataTable, AMissingFileEndsTheRun) {
  scratch_dir dir;
  listing_capture listing;
  EXPECT_THROW(read_two_column_table(dir.file("none.dat")), fatal_stop);
  // Only the file name is checked here, not the whole wording of the error.
  EXPECT_NE(listing.text().find("none.dat"), std::string::npos);
}

}  // namespace
}  // namespace nerix
