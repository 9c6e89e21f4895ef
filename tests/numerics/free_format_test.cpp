#include "numerics/free_format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "framework/fatal.hpp"
#include "framework/listing.hpp"
#include "framework/scratch_dir.hpp"

namespace nerix {
namespace {

// A scratch file with the given contents, in a directory of its own removed afterwards.
class scratch_file {
 public:
  explicit scratch_file(const std::string& contents) : path_(dir_.file("data.txt")) {
    std::ofstream(path_, std::ios::binary) << contents;
  }
  const std::string& path() const { return path_; }

 private:
  testing::scratch_dir dir_;
  std::string path_;
};

// Runs `read` and expects the fatal path with a message naming the file and the line.
template <class Read>
void expect_read_failure(const scratch_file& file, int line, const std::string& what, Read read) {
  listing_capture capture;
  EXPECT_THROW(read(), fatal_stop);
  const std::string expected = " Error reading file " + file.path() + ", line " + std::to_string(line) + ": ";
  EXPECT_NE(capture.text().find(expected + what), std::string::npos) << capture.text();
}

TEST(FreeFormat, ReadsOverLinesBlankLinesAndSeparators) {
  scratch_file file("\n  \n1.5, 2 ,3.0d0\n\n\t-4E-1 5.\n, ignored\n7 8 9\n");
  free_format_reader reader(file.path());
  double v[5];
  reader.read_reals(v);
  EXPECT_EQ(v[0], 1.5);
  EXPECT_EQ(v[1], 2.0);
  EXPECT_EQ(v[2], 3.0);
  EXPECT_EQ(v[3], -0.4);
  EXPECT_EQ(v[4], 5.0);
  EXPECT_EQ(reader.line_number(), 5);
  // The next read starts on a new line: the rest of line 5 and all of line 6 are not numbers,
  // but line 6 starts with a comma, which is an empty value.
  expect_read_failure(file, 6, "empty value", [&] { reader.read_real(); });
}

TEST(FreeFormat, EachReadStartsOnANewLine) {
  scratch_file file("1 2 3\n4 5\n6\n");
  free_format_reader reader(file.path());
  EXPECT_EQ(reader.read_real(), 1.0);  // 2 and 3 are passed over
  std::vector<double> v;
  reader.read_reals(v, 3);  // 4, 5, then 6 from the next line
  EXPECT_EQ(v, (std::vector<double>{4.0, 5.0, 6.0}));
}

TEST(FreeFormat, TextItemsAndLabels) {
  scratch_file file("n_freq 12\n'quoted text',x\n\"it''s\"\nabcdefghijklmno\nslash/x\n/\n");
  free_format_reader reader(file.path());
  EXPECT_EQ(reader.read_text(10), "n_freq");
  EXPECT_EQ(reader.read_text(20), "quoted text");
  EXPECT_EQ(reader.read_text(20), "it''s");  // only the delimiter doubles
  EXPECT_EQ(reader.read_text(10), "abcdefghij");
  EXPECT_EQ(reader.read_text(10), "slash");
  EXPECT_EQ(reader.read_text(10), "");
}

TEST(FreeFormat, IntegersAndTheirFaults) {
  scratch_file file("+42\n-7\n3.0\n");
  free_format_reader reader(file.path());
  EXPECT_EQ(reader.read_integer(), 42);
  EXPECT_EQ(reader.read_integer(), -7);
  expect_read_failure(file, 3, "'3.0' is not an integer.", [&] { reader.read_integer(); });
}

TEST(FreeFormat, BackspaceAndRewind) {
  scratch_file file("! comment\n! another\n1.0 2.0\n");
  free_format_reader reader(file.path());
  std::string item;
  do item = reader.read_text(1000);
  while (!item.empty() && item[0] == '!');
  reader.backspace();
  double v[2];
  reader.read_reals(v);
  EXPECT_EQ(v[0], 1.0);
  EXPECT_EQ(v[1], 2.0);
  reader.rewind();
  EXPECT_EQ(reader.read_text(20), "!");
  EXPECT_EQ(reader.line_number(), 1);
}

// After a read, a further number on the line where it ended is a value beyond the read's count:
// counted from the read's values on that line (a read may begin on an earlier line), a number too
// large for a double included, text and comments not. The reader goes on from the next line.
TEST(FreeFormat, NumberAfterARead) {
  scratch_file file("1 2\n3 4 5\n6 ! six\n 7 1e999\n8 x\n9\n10 11\n12\n");
  free_format_reader reader(file.path());
  struct read_case {
    std::size_t count;
    bool further;
    int line;  // where the reader stands after the question
  };
  const read_case reads[] = {{2, false, 1}, {2, true, 2}, {1, false, 3}, {1, true, 4},
                             {1, false, 5}, {2, true, 7}, {1, false, 8}};
  for (const read_case& r : reads) {
    SCOPED_TRACE(r.line);
    std::vector<double> values;
    reader.read_reals(values, r.count);
    EXPECT_EQ(reader.number_after_read(), r.further);
    EXPECT_EQ(reader.line_number(), r.line);
  }
  EXPECT_FALSE(number_after_values("   ", 0));
  EXPECT_TRUE(number_after_values("-1e999 text", 0));
}

TEST(FreeFormat, ReadFaultsNameFileAndLine) {
  scratch_file short_file("1.0\n\n2.0\n");
  {
    free_format_reader reader(short_file.path());
    double v[3];
    expect_read_failure(short_file, 3, "the file ends before all values were read.",
                        [&] { reader.read_reals(v); });
  }
  scratch_file bad("1.0 abc\n");
  {
    free_format_reader reader(bad.path());
    double v[2];
    expect_read_failure(bad, 1, "'abc' is not a real number.", [&] { reader.read_reals(v); });
  }
  scratch_file slash("1.0 / 2.0\n");
  {
    free_format_reader reader(slash.path());
    double v[2];
    expect_read_failure(slash, 1, "a '/' ends the read", [&] { reader.read_reals(v); });
  }
  // A read that fails, and an endless line, are no end of the file: the run ends at their line
  // with the system's reason or the bound, for a read of items as for a read of whole lines.
  struct unreadable {
    std::string path;
    std::string message;
  };
  for (const unreadable& u :
       {unreadable{"/proc/self/mem", "line 1: the read failed (Input/output error)."},
        unreadable{"/dev/zero", "line 1: the line is longer than 16777216 characters."}}) {
    SCOPED_TRACE(u.path);
    for (const bool whole_lines : {false, true}) {
      free_format_reader reader(u.path);
      listing_capture capture;
      std::string line;
      EXPECT_THROW(
          whole_lines ? static_cast<void>(reader.read_line(line)) : static_cast<void>(reader.read_real()),
          fatal_stop);
      EXPECT_EQ(capture.text(), " Error reading file " + u.path + ", " + u.message + "\n");
    }
  }
  // A directory opens as a stream on some systems and then reads as an empty file: it is
  // refused as a file that cannot be opened.
  for (const std::string path : {"/nonexistent/nerix_file.dat", "/tmp"}) {
    listing_capture capture;
    EXPECT_THROW(free_format_reader{path}, fatal_stop);
    EXPECT_EQ(capture.text(), " Error: cannot open file " + path + " for reading.\n");
  }
}

TEST(FreeFormat, RealSyntax) {
  struct real_case {
    const char* text;
    bool ok;
    double value;
  };
  const real_case cases[] = {
      {"1", true, 1.0},         {"-2.", true, -2.0},   {".5", true, 0.5},        {"+1.5e3", true, 1500.0},
      {"1.5D-3", true, 1.5e-3}, {"2d2", true, 200.0},  {"1.0+300", true, 1e300}, {"1.0-300", true, 1e-300},
      {"1e-400", true, 0.0},    {"1e400", false, 0.0}, {"e5", false, 0.0},       {".", false, 0.0},
      {"1.0e", false, 0.0},     {"0x10", false, 0.0},  {"1,0", false, 0.0},      {"", false, 0.0},
      {"--1", false, 0.0},      {"1.2.3", false, 0.0},
  };
  for (const real_case& c : cases) {
    double v = -99.0;
    EXPECT_EQ(parse_free_real(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  double v = 0.0;
  EXPECT_TRUE(parse_free_real("NaN", v));
  EXPECT_TRUE(std::isnan(v));
  EXPECT_TRUE(parse_free_real("-Infinity", v));
  EXPECT_EQ(v, -INFINITY);
}

TEST(FreeFormat, RealsFromOneLineOfText) {
  double v[2];
  EXPECT_TRUE(read_reals_from_text("  0.5, 12.25 trailing words", v));
  EXPECT_EQ(v[0], 0.5);
  EXPECT_EQ(v[1], 12.25);
  EXPECT_FALSE(read_reals_from_text("0.5", v));
  EXPECT_FALSE(read_reals_from_text("0.5,,1", v));
  EXPECT_FALSE(read_reals_from_text("0.5 x", v));
}

// A read that stops short names the value, the item and why: an item written as a number that
// overflows a double is told from one that is no number, and NaN or an infinity stops the read
// only when finite values are wanted.
TEST(FreeFormat, RealsFromTextTellWhereAndWhyTheyStop) {
  struct stop_case {
    const char* text;
    bool finite_only;
    bool complete;
    std::size_t index;
    const char* item;
    real_form form;
  };
  const stop_case cases[] = {
      {"1 2 x", true, true, 0, "", real_form::finite},
      {"1 nan", false, true, 0, "", real_form::finite},
      {"1 nan", true, false, 1, "nan", real_form::not_finite},
      {"-Inf,x", true, false, 0, "-Inf", real_form::not_finite},
      {"1.0d400 nan", false, false, 0, "1.0d400", real_form::too_large},
      {"1 -1.0+999", true, false, 1, "-1.0+999", real_form::too_large},
      {"1e-400 2", true, true, 0, "", real_form::finite},
      {"x 1e400", true, false, 0, "x", real_form::no_number},
      {"1 1.0e", true, false, 1, "1.0e", real_form::no_number},
      {"1", true, false, 1, "", real_form::no_number},
      {"1,,2", true, false, 1, "", real_form::no_number},
      {", 1 2", true, false, 0, "", real_form::no_number},
      {"1/2", true, false, 1, "", real_form::no_number},
  };
  for (const stop_case& c : cases) {
    SCOPED_TRACE(c.text);
    double v[2] = {};
    const std::optional<unread_real> stop = read_reals_in_text(c.text, v, c.finite_only);
    ASSERT_EQ(!stop.has_value(), c.complete);
    if (stop) {
      EXPECT_EQ(stop->index, c.index);
      EXPECT_EQ(stop->item, c.item);
      EXPECT_EQ(stop->form, c.form);
    }
  }
}

}  // namespace
}  // namespace nerix
