/*
 * Tests the date helpers: `date_long` converts between the digit forms (YYYYMMDD, YYMMDD) and the
 * long forms (DD-MMM-YYYY, DD-MMM-YY), `date_util` runs a named operation on one or two dates, and
 * the "today" helpers format the platform clock. Each table row is one call with its expected
 * result, and `fake_platform` fixes the clock.
 */
#include "framework/dates.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "framework/platform.hpp"

namespace nerix {
namespace {

struct long_case {
  std::string input;
  std::size_t output_length;
  std::optional<std::string> want;  // nothing: the output stays unchanged
};

// The input's form decides the direction of the conversion. Each conversion is paired with an
// output length one short of what it needs: "15-MAR-2021" to "20210315" works with 8 and fails
// with 7.
TEST(DateLong, ConvertsBetweenDigitAndLongForms) {
  const long_case cases[] = {
      {"20210315", 11, "15-MAR-2021"},
      {"20210315", 10, std::nullopt},  // DD-MMM-YYYY needs more than 10 characters
      {"210315", 9, "15-MAR-21"},
      {"210315", 8, std::nullopt},
      {"15-MAR-2021", 8, "20210315"},
      {"15-MAR-2021", 7, std::nullopt},
      {"15-MAR-21", 6, "210315"},
      {"15-MAR-21", 5, std::nullopt},
      {" 5-DEC-2020", 8, "20201205"},  // a blank first day digit becomes 0
      {"01-JAN-1999 trailing words", 8, "19990101"},
      {"20211315", 11, std::nullopt},  // month 13
      {"20210015", 11, std::nullopt},  // month 0
      {"2021O315", 11, std::nullopt},  // not all digits
      {"15-XYZ-2021", 8, std::nullopt},
      {"15-ANF-2021", 8, std::nullopt},  // "ANF" occurs in the month text but is no month
      {"1", 11, std::nullopt},
      {"2021-03-15", 11, std::nullopt},
  };
  for (const long_case& c : cases) EXPECT_EQ(date_long(c.input, c.output_length), c.want) << c.input;
}

struct util_case {
  std::string operation;
  std::string date1;
  std::string date2;
  int want;
};

TEST(DateUtil, DayNumbersFormsAndFailures) {
  // JULIAN returns a day number, 2451545 for 1 January 2000. DIF returns date1 minus date2 in
  // days: 1 March minus 1 February 2021 is 28. FORMAT returns 1 for the digit form, 2 for the long
  // form and -1 for an invalid date, as an unknown operation also gives.
  const util_case cases[] = {
      {"JULIAN", "20000101", "", 2451545},
      {"julian", "01-jan-2000", "", 2451545},  // operation and date are upper-cased
      {"DIF", "01-MAR-2021", "20210201", 28},
      {"DIF", "01-MAR-2024", "20240201", 29},  // leap year
      {"DIF", "20240101", "20231231", 1},
      {"DIF", "20210201", "01-MAR-2021", -28},
      {"DIF", "01-JAN-2001", "01-JAN-2000", 366},
      {"FORMAT", "15-JAN-2020", "", 2},
      {"FORMAT", "20200115", "", 1},
      {"FORMAT", "20200115   ", "", 1},  // cut at the first blank beyond the second character
      {"FORMAT", " 5-JAN-2020", "", 2},  // a leading blank is kept: still 11 characters
      {"FORMAT", "20201315", "", -1},    // month 13
      {"FORMAT", "20200132", "", -1},    // day 32
      {"FORMAT", "20200100", "", -1},    // day 0
      {"FORMAT", "15-XXX-2020", "", -1},
      {"FORMAT", "2020-01-15", "", -1},  // 10 characters
      {"FORMAT", "2020011", "", -1},
      {"FORMAT", "2020O115", "", -1},
      {"DIF", "20200115", "bad", -1},
      {"WEEKDAY", "20200115", "", -1},
  };
  // `date_util` is given `date2` as a writable string, so each const row's value is copied before
  // the call.
  for (const util_case& c : cases) {
    std::string date2 = c.date2;
    EXPECT_EQ(date_util(c.operation, c.date1, date2), c.want)
        << c.operation << " " << c.date1 << " " << c.date2;
  }
}

// LONG and SHORT return 0 and write the converted date into `out`. On -1 (output too short, or an
// invalid date) `out` keeps its old text.
TEST(DateUtil, LongAndShortOutputs) {
  std::string out = "unchanged";
  EXPECT_EQ(date_util("LONG", "20210305", out, 11), 0);
  EXPECT_EQ(out, "05-MAR-2021");
  EXPECT_EQ(date_util("SHORT", "05-mar-2021", out, 8), 0);
  EXPECT_EQ(out, "20210305");

  out = "unchanged";
  EXPECT_EQ(date_util("LONG", "20210305", out, 10), -1);
  EXPECT_EQ(date_util("SHORT", "20210305", out, 7), -1);
  EXPECT_EQ(date_util("LONG", "20211305", out, 11), -1);
  EXPECT_EQ(out, "unchanged");
}

TEST(Dates, TodayFromThePlatformClock) {
  fake_platform fake;
  fake.clock = {2024, 2, 29, 7, 5, 3};
  // `today_date`, `today_long` and `time_of_day` read the fake's clock for the rest of this scope;
  // a leap day checks the day and month formatting.
  scoped_platform use(fake);
  EXPECT_EQ(today_date(), "20240229");
  EXPECT_EQ(today_long(), "29-FEB-2024");
  EXPECT_EQ(time_of_day(), "07:05:03");
}

}  // namespace
}  // namespace nerix
