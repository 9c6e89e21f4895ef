// The namelist reader and writer of group HOSM: every value form, every fault with the line on
// which the reader stops, and the round trip through the echo writer.
#include "input/namelist.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace nerix {
namespace {

// Reads one text and expects status 0, which these tests treat as a group read to its closing
// slash. On failure it prints the reader's detail and the text, then still returns the record, so
// the case's own checks run and report too.
namelist_record read_ok(const std::string& text) {
  namelist_record r;
  const namelist_status st = read_namelist(text, r);
  EXPECT_EQ(st.status(), 0) << st.detail << "\n" << text;
  return r;
}

// One item inside the group, as get_namelist hands it over.
std::string group(const std::string& items) { return "&HOSM\n" + items + "\n/\n"; }

// One item line for the group and the check to run on the record read from it. The check sees a
// record whose other fields keep their defaults.
struct value_case {
  std::string items;
  std::function<void(const namelist_record&)> check;
};

TEST(NamelistReader, ReadsEveryValueForm) {
  // Copied into the lambdas that capture by value ([=]), to check elements that no value reached.
  // The echo test shows this value written as -666.051181.
  const double unset = unset_location;
  const std::vector<value_case> cases = {
      // integers
      {"nml%NX = 512", [](auto& r) { EXPECT_EQ(r.NX, 512); }},
      {"nml%NX = +64", [](auto& r) { EXPECT_EQ(r.NX, 64); }},
      {"nml%RAND_SEED = -2147483648", [](auto& r) { EXPECT_EQ(r.RAND_SEED, -2147483647 - 1); }},
      // reals with every exponent letter, and integers for reals
      {"nml%RELT = 1.5e-4", [](auto& r) { EXPECT_DOUBLE_EQ(r.RELT, 1.5e-4); }},
      {"nml%RELT = 1.5E-4", [](auto& r) { EXPECT_DOUBLE_EQ(r.RELT, 1.5e-4); }},
      {"nml%RELT = 1.5d-4", [](auto& r) { EXPECT_DOUBLE_EQ(r.RELT, 1.5e-4); }},
      {"nml%RELT = 1.5D-4", [](auto& r) { EXPECT_DOUBLE_EQ(r.RELT, 1.5e-4); }},
      {"nml%TMAX = 2", [](auto& r) { EXPECT_EQ(r.TMAX, 2.0); }},
      {"nml%TMAX = 1D3", [](auto& r) { EXPECT_EQ(r.TMAX, 1000.0); }},
      {"nml%TMAX = .5", [](auto& r) { EXPECT_EQ(r.TMAX, 0.5); }},
      {"nml%TMAX = -3.", [](auto& r) { EXPECT_EQ(r.TMAX, -3.0); }},
      {"nml%TMAX = +2.5e+2", [](auto& r) { EXPECT_EQ(r.TMAX, 250.0); }},
      {"nml%WAVE_LENGTH = 6.283185307179586",
       [](auto& r) { EXPECT_EQ(r.WAVE_LENGTH, 6.283185307179586); }},  // exact to the last bit
      // logicals in every spelling
      {"nml%TMA = T", [](auto& r) { EXPECT_TRUE(r.TMA); }},
      {"nml%RAND_AMP = F", [](auto& r) { EXPECT_FALSE(r.RAND_AMP); }},
      {"nml%TMA = .true.", [](auto& r) { EXPECT_TRUE(r.TMA); }},
      {"nml%RAND_AMP = .false.", [](auto& r) { EXPECT_FALSE(r.RAND_AMP); }},
      {"nml%TMA = .T.", [](auto& r) { EXPECT_TRUE(r.TMA); }},
      {"nml%RAND_AMP = .f", [](auto& r) { EXPECT_FALSE(r.RAND_AMP); }},
      {"nml%TMA = tRuE", [](auto& r) { EXPECT_TRUE(r.TMA); }},
      {"nml%TMA = t", [](auto& r) { EXPECT_TRUE(r.TMA); }},
      {"nml%RAND_AMP = False", [](auto& r) { EXPECT_FALSE(r.RAND_AMP); }},
      // texts with either delimiter and doubled delimiters; the other delimiter is plain text
      {"nml%SOLVER = 'Linear'", [](auto& r) { EXPECT_EQ(r.SOLVER, "Linear"); }},
      {"nml%SOLVER = \"Linear\"", [](auto& r) { EXPECT_EQ(r.SOLVER, "Linear"); }},
      {"nml%OUTFILE = 'it''s'", [](auto& r) { EXPECT_EQ(r.OUTFILE, "it's"); }},
      {"nml%OUTFILE = \"say \"\"hi\"\"\"", [](auto& r) { EXPECT_EQ(r.OUTFILE, "say \"hi\""); }},
      {"nml%OUTFILE = \"it's\"", [](auto& r) { EXPECT_EQ(r.OUTFILE, "it's"); }},
      {"nml%OUTFILE = '  lead, and ! kept  '", [](auto& r) { EXPECT_EQ(r.OUTFILE, "  lead, and ! kept"); }},
      {"nml%SCREENING_LOCATIONS = ''", [](auto& r) { EXPECT_EQ(r.SCREENING_LOCATIONS, ""); }},
      // trailing blanks do not count towards a text's length
      {"nml%SOLVER = 'SecondOrderODE            '", [](auto& r) { EXPECT_EQ(r.SOLVER, "SecondOrderODE"); }},
      {"nml%SOLVER = '1234567890123456'", [](auto& r) { EXPECT_EQ(r.SOLVER, "1234567890123456"); }},
      // arrays: lists fill the first elements, the rest keep their defaults
      {"nml%TIME_SERIES_LOCATIONS_X = 1.0, 2.0 3.0",
       [=](auto& r) {
         // With three values read, element 3 onward of the 256 keep the unset default. A blank
         // works as a separator just like a comma.
         EXPECT_EQ(r.TIME_SERIES_LOCATIONS_X[0], 1.0);
         EXPECT_EQ(r.TIME_SERIES_LOCATIONS_X[2], 3.0);
         EXPECT_EQ(r.TIME_SERIES_LOCATIONS_X[3], unset);
       }},
      {"nml%OUTPUT = 'swd', 'x'",
       [](auto& r) {
         // Two strings fill elements 0 and 1, and element 2 stays empty. Elements that are not
         // given are not cleared.
         EXPECT_EQ(r.OUTPUT[0], "swd");
         EXPECT_EQ(r.OUTPUT[1], "x");
         EXPECT_EQ(r.OUTPUT[2], "");
       }},
      // subscripts: an element, then the following elements; a section
      {"nml%TIME_SERIES_LOCATIONS_X(5) = 7.0, 8.0",
       [=](auto& r) {
         // Subscripts start at 1, so (5) lands on index 4 and the next value goes on to index 5.
         // Elements before it stay untouched.
         EXPECT_EQ(r.TIME_SERIES_LOCATIONS_X[3], unset);
         EXPECT_EQ(r.TIME_SERIES_LOCATIONS_X[4], 7.0);
         EXPECT_EQ(r.TIME_SERIES_LOCATIONS_X[5], 8.0);
       }},
      {"nml%time_series_locations_y( 256 ) = -1",
       [](auto& r) { EXPECT_EQ(r.TIME_SERIES_LOCATIONS_Y[255], -1.0); }},
      {"nml%OUTPUT(2:3) = 2*'swd'",
       [](auto& r) {
         // The section (2:3) covers indices 1 and 2 only. The repeat count 2 matches the section's
         // length exactly.
         EXPECT_EQ(r.OUTPUT[0], "");
         EXPECT_EQ(r.OUTPUT[1], "swd");
         EXPECT_EQ(r.OUTPUT[2], "swd");
         EXPECT_EQ(r.OUTPUT[3], "");
       }},
      // repeat counts and null values
      {"nml%OUTPUT = 8*'swd'", [](auto& r) { EXPECT_EQ(r.OUTPUT[7], "swd"); }},
      {"nml%TIME_SERIES_LOCATIONS_X = 256*0.5",
       [](auto& r) { EXPECT_EQ(r.TIME_SERIES_LOCATIONS_X[255], 0.5); }},
      {"nml%TIME_SERIES_LOCATIONS_X = 1.0, , 3.0",
       [=](auto& r) {
         // An empty entry between commas skips one element and leaves its default in place.
         EXPECT_EQ(r.TIME_SERIES_LOCATIONS_X[1], unset);
         EXPECT_EQ(r.TIME_SERIES_LOCATIONS_X[2], 3.0);
       }},
      {"nml%TIME_SERIES_LOCATIONS_X = , 5.0",
       [=](auto& r) {
         // A leading comma makes element 0 null, so the first value goes to index 1.
         EXPECT_EQ(r.TIME_SERIES_LOCATIONS_X[0], unset);
         EXPECT_EQ(r.TIME_SERIES_LOCATIONS_X[1], 5.0);
       }},
      {"nml%TIME_SERIES_LOCATIONS_X = 2*, 4.0",
       [=](auto& r) {
         // "2*" with nothing after it nulls two elements, 0 and 1. The next value then goes to
         // index 2.
         EXPECT_EQ(r.TIME_SERIES_LOCATIONS_X[1], unset);
         EXPECT_EQ(r.TIME_SERIES_LOCATIONS_X[2], 4.0);
       }},
      {"nml%TIME_SERIES_SHIP_SPEED = 1.5,", [](auto& r) { EXPECT_EQ(r.TIME_SERIES_SHIP_SPEED[0], 1.5); }},
      {"nml%NX = ", [](auto& r) { EXPECT_EQ(r.NX, 1024); }},
      // names in any case, comments, tabs, several items on one line, a key given twice
      {"NML%nx = 16 ! sixteen points", [](auto& r) { EXPECT_EQ(r.NX, 16); }},
      {"nml%NX\t=\t32", [](auto& r) { EXPECT_EQ(r.NX, 32); }},
      {"nml%NX = 16, nml%NY = 8", [](auto& r) { EXPECT_EQ(r.NY, 8); }},
      {"nml%NX = 16\n! a comment line\nnml%NX = 48", [](auto& r) { EXPECT_EQ(r.NX, 48); }},
  };
  // Each case is read in a fresh group. SCOPED_TRACE names the item line in any failure.
  for (const value_case& c : cases) {
    SCOPED_TRACE(c.items);
    c.check(read_ok(group(c.items)));
  }
}

// The reader skips text before the group, including an item that carries the prefix outside any
// group.
TEST(NamelistReader, FindsTheGroupAmongOtherText) {
  // Text before the group and other groups are passed over; the group name has any case;
  // the closing slash may follow a value directly; what follows it is not read.
  const namelist_record r = read_ok(
      "leading text nml%NX = 1\n&OTHER\nnml%NX = 2\n/\n  &hosm\nnml%NX = 3/\nnml%NX = 4\n&HOSM\nnml%NX = "
      "5\n/\n");
  // The first group is &OTHER, so its NX = 2 is skipped. &hosm matches, and its "3/" both sets NX
  // and closes the group. The later NX = 4 and the second &HOSM are never read.
  EXPECT_EQ(r.NX, 3);
  EXPECT_EQ(read_ok("&HoSm nml%NY = 7 /").NY, 7);
  // An empty group reads fine and leaves NX at its default of 1024.
  EXPECT_EQ(read_ok("&HOSM/").NX, 1024);
  // A longer group name is another group.
  namelist_record other;
  // &HOSMX does not match, so the text ends without the group and the status is negative. Its
  // items are never applied.
  EXPECT_LT(read_namelist("&HOSMX\nnml%NX = 2\n/\n", other).status(), 0);
  EXPECT_EQ(other.NX, 1024);
}

// Negative status means the text ran out before a closing slash. group_opened tells whether &HOSM
// was found at all.
TEST(NamelistReader, EndOfTextIsNegative) {
  namelist_record r;
  namelist_status st = read_namelist("", r);
  EXPECT_LT(st.status(), 0);
  EXPECT_FALSE(st.group_opened);
  st = read_namelist("! comment only\n! and another\n", r);
  EXPECT_LT(st.status(), 0);
  EXPECT_FALSE(st.group_opened);
  // Nothing was read, so the record echoes exactly like a default one.
  EXPECT_EQ(write_namelist(r), write_namelist(namelist_record{}));
  // Opened but not closed: negative as well; the items read so far are kept.
  st = read_namelist("&HOSM\nnml%NX = 64\n", r);
  EXPECT_LT(st.status(), 0);
  EXPECT_TRUE(st.group_opened);
  EXPECT_EQ(r.NX, 64);
}

// A text that must fail, the namelist_error expected, the 1-based line on which the reader stops,
// and the key as reported. The key is upper-cased, or empty when no key was parsed.
struct fault_case {
  std::string text;
  namelist_error error;
  int line;
  std::string key;
};

TEST(NamelistReader, ReportsEveryFaultWithItsLineAndKey) {
  // One character longer than OUTFILE accepts.
  const std::string long_name(201, 'a');
  // A second key without the prefix is reported as unknown under its bare name, here NY. A foreign
  // prefix is reported as the key FOO. A bare "nml" with no % gives malformed with an empty key.
  const std::vector<fault_case> cases = {
      {"&HOSM\nnml%NXX = 5\n/\n", namelist_error::unknown_key, 2, "NXX"},
      {"&HOSM\nnml%NX = 5, NY = 3\n/\n", namelist_error::unknown_key, 2, "NY"},
      {"&HOSM\nnml%NX = 5\nfoo%NX = 1\n/\n", namelist_error::unknown_key, 3, "FOO"},
      {"&HOSM\nnml = 5\n/\n", namelist_error::malformed, 2, ""},
      // a value list continued on the next line gets the prefix there and is no key
      {"&HOSM\nnml%TIME_SERIES_LOCATIONS_X = 1.0,\nnml%2.0, 3.0\n/\n", namelist_error::malformed, 3, ""},
      {"&HOSM\n\nnml%NX = 5.0\n/\n", namelist_error::malformed, 3, "NX"},
      {"&HOSM\nnml%NX = 3000000000\n/\n", namelist_error::malformed, 2, "NX"},
      {"&HOSM\nnml%NX = 12abc\n/\n", namelist_error::malformed, 2, "NX"},
      {"&HOSM\nnml%RELT = 1.0x\n/\n", namelist_error::malformed, 2, "RELT"},
      {"&HOSM\nnml%RELT = 1e\n/\n", namelist_error::malformed, 2, "RELT"},
      {"&HOSM\nnml%RELT = 1e999\n/\n", namelist_error::malformed, 2, "RELT"},
      {"&HOSM\nnml%RELT = NaN\n/\n", namelist_error::malformed, 2, "RELT"},
      {"&HOSM\nnml%TMA = yes\n/\n", namelist_error::malformed, 2, "TMA"},
      {"&HOSM\nnml%TMA = 1\n/\n", namelist_error::malformed, 2, "TMA"},
      {"&HOSM\nnml%SOLVER = Linear\n/\n", namelist_error::malformed, 2, "SOLVER"},
      {"&HOSM\nnml%SOLVER = 'Linear\n/\n", namelist_error::malformed, 2, "SOLVER"},
      {"&HOSM\nnml%SOLVER = 'Lin'ear\n/\n", namelist_error::malformed, 2, "SOLVER"},
      {"&HOSM\nnml%SOLVER = 'SecondOrderODE123'\n/\n", namelist_error::text_too_long, 2, "SOLVER"},
      {"&HOSM\nnml%OUTFILE = '" + long_name + "'\n/\n", namelist_error::text_too_long, 2, "OUTFILE"},
      {"&HOSM\nnml%OUTPUT(2) = 'swd_old12'\n/\n", namelist_error::text_too_long, 2, "OUTPUT"},
      {"&HOSM\nnml%NX = 5 6\n/\n", namelist_error::malformed, 2, "NX"},
      {"&HOSM\nnml%NX = 5,,\n/\n", namelist_error::malformed, 2, "NX"},
      {"&HOSM\nnml%TIME_SERIES_SHIP_SPEED = 1, 2, 3\n/\n", namelist_error::malformed, 2,
       "TIME_SERIES_SHIP_SPEED"},
      {"&HOSM\nnml%TIME_SERIES_SHIP_SPEED = 3*0.0\n/\n", namelist_error::malformed, 2,
       "TIME_SERIES_SHIP_SPEED"},
      {"&HOSM\nnml%OUTPUT(8) = 'a', 'b'\n/\n", namelist_error::malformed, 2, "OUTPUT"},
      {"&HOSM\nnml%OUTPUT(2:3) = 3*'a'\n/\n", namelist_error::malformed, 2, "OUTPUT"},
      {"&HOSM\nnml%NX(1) = 5\n/\n", namelist_error::malformed, 2, "NX"},
      {"&HOSM\nnml%OUTPUT(9) = 'a'\n/\n", namelist_error::malformed, 2, "OUTPUT"},
      {"&HOSM\nnml%OUTPUT(0) = 'a'\n/\n", namelist_error::malformed, 2, "OUTPUT"},
      {"&HOSM\nnml%OUTPUT(x) = 'a'\n/\n", namelist_error::malformed, 2, "OUTPUT"},
      {"&HOSM\nnml%OUTPUT(1 = 'a'\n/\n", namelist_error::malformed, 2, "OUTPUT"},
      {"&HOSM\nnml%NX 5\n/\n", namelist_error::malformed, 2, "NX"},
      {"&HOSM\nnml%OUTPUT = 0*'a'\n/\n", namelist_error::malformed, 2, "OUTPUT"},
      {"! head\n&HOSM\n123\n/\n", namelist_error::malformed, 3, ""},
      {"&HOSM\n, nml%NX = 1\n/\n", namelist_error::malformed, 2, ""},
  };
  // Every case opens the group before failing. So each must give a positive status, a non-empty
  // detail and group_opened set.
  for (const fault_case& c : cases) {
    SCOPED_TRACE(c.text);
    namelist_record r;
    const namelist_status st = read_namelist(c.text, r);
    EXPECT_EQ(st.error, c.error) << st.detail;
    EXPECT_GT(st.status(), 0);
    EXPECT_EQ(st.line, c.line);
    EXPECT_EQ(st.key, c.key);
    EXPECT_FALSE(st.detail.empty());
    EXPECT_TRUE(st.group_opened);
  }
}

// A text over its declared length is an error, not a silent cut. The detail names the key, the
// given length (250) and the limit (200), and INITFILE keeps its default "init.dat".
TEST(NamelistReader, OverlongTextIsRefusedNotCut) {
  namelist_record r;
  const namelist_status st = read_namelist("&HOSM\nnml%INITFILE = '" + std::string(250, 'x') + "'\n/\n", r);
  EXPECT_EQ(st.error, namelist_error::text_too_long);
  EXPECT_NE(st.detail.find("INITFILE"), std::string::npos);
  EXPECT_NE(st.detail.find("250"), std::string::npos);
  EXPECT_NE(st.detail.find("200"), std::string::npos);
  EXPECT_EQ(r.INITFILE, "init.dat");
  // Exactly the declared length is accepted.
  EXPECT_EQ(read_ok(group("nml%INITFILE = '" + std::string(200, 'y') + "'")).INITFILE, std::string(200, 'y'));
}

// The fields are chosen to stress the writer. There is a text holding both delimiters, reals that
// need all 17 significant digits or have a tiny exponent, the smallest int, and arrays with runs
// of equal values.
TEST(NamelistWriter, EchoReadsBackToTheSameRecord) {
  namelist_record r;
  r.SOLVER = "Linear";
  r.OUTFILE = "it's \"quoted\"";
  r.RELT = 1.0 / 3.0;
  r.ABST = -2.5e-300;
  r.NX = -2147483647 - 1;
  r.TMA = true;
  r.RAND_AMP = false;
  r.TIME_SERIES_LOCATIONS_X[0] = 1.0;
  r.TIME_SERIES_LOCATIONS_X[1] = 1.0;
  r.TIME_SERIES_LOCATIONS_X[200] = 0.1;
  r.OUTPUT = {"swd", "swd", "", "a", "", "", "", "swd_old"};
  r.SCREENING_LOCATIONS = std::string(20, 'z');
  const std::string echo = write_namelist(r);
  // The writer delimits with single quotes, doubles the quote inside, and keeps the double quotes
  // as they are.
  EXPECT_NE(echo.find(" NML%OUTFILE = 'it''s \"quoted\"'\n"), std::string::npos) << echo;
  // Runs of equal neighbours become repeat counts, empty strings included. For example, elements 4
  // to 6 give 3*''.
  EXPECT_NE(echo.find(" NML%OUTPUT = 2*'swd', '', 'a', 3*'', 'swd_old'\n"), std::string::npos) << echo;
  // Runs cover unset elements too. The counts here, 2 + 198 + 1 + 55, add up to all 256 elements.
  EXPECT_NE(echo.find(" NML%TIME_SERIES_LOCATIONS_X = 2*1.0, 198*-666.051181, 0.1, 55*-666.051181\n"),
            std::string::npos)
      << echo;
  // Reading the echo back and writing it again gives the same text, so the writer's output is a
  // fixed point of the pair.
  const namelist_record back = read_ok(echo);
  EXPECT_EQ(write_namelist(back), echo);
  // The reals come back bit for bit, so the writer prints enough digits for an exact round trip.
  EXPECT_EQ(back.RELT, 1.0 / 3.0);
  EXPECT_EQ(back.ABST, -2.5e-300);
  EXPECT_EQ(back.OUTFILE, r.OUTFILE);
}

}  // namespace
}  // namespace nerix
