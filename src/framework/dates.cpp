#include "framework/dates.hpp"

#include "framework/format.hpp"
#include "framework/text.hpp"

namespace nerix {
namespace {

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

int digits_value(std::string_view text) {
  int value = 0;
  for (char c : text) value = 10 * value + (c - '0');
  return value;
}

/// Reads an integer field the way a formatted read does: blanks are ignored, an all-blank field
/// is 0; any other character than a digit or a blank makes the field unreadable.
std::optional<int> read_field(std::string_view field) {
  int value = 0;
  for (char c : field) {
    if (c == ' ') continue;
    if (c < '0' || c > '9') return std::nullopt;
    value = 10 * value + (c - '0');
  }
  return value;
}

/// Month number 1 to 12 of a three-letter abbreviation; 0 when it is none. Only whole
/// abbreviations count: "ANF", which also occurs in the month text, is no month.
int month_number(std::string_view abbreviation) {
  if (abbreviation.size() != 3) return 0;
  for (std::size_t m = 0; m < 12; ++m)
    if (month_text.substr(3 * m, 3) == abbreviation) return static_cast<int>(m) + 1;
  return 0;
}

std::string_view month_abbreviation(int month) {
  return month_text.substr(3 * static_cast<std::size_t>(month - 1), 3);
}

std::string two_digits(int value) { return fmt_i(value, 2, 2); }

/// The day field of a long date with a blank first digit turned into "0".
std::string day_digits(std::string_view day) {
  std::string d(day);
  if (d[0] == ' ') d[0] = '0';
  return d;
}

/// A date read by `date_util`: day, month, year and the form it was given in.
struct parsed_date {
  int day = 0;
  int month = 0;
  int year = 0;
  int form = 0;  ///< 1 = CCYYMMDD, 2 = DD-MMM-YYYY
};

std::optional<parsed_date> parse_date(std::string_view text) {
  std::string date = upcased(text.substr(0, 11));
  const auto blank = date.find(' ');
  if (blank != std::string::npos && blank >= 2) date.resize(blank);
  const std::string_view trimmed = rtrim(date);
  parsed_date p;
  std::optional<int> day, year;
  if (trimmed.size() == 11) {
    day = read_field(trimmed.substr(0, 2));
    p.month = month_number(trimmed.substr(3, 3));
    year = read_field(trimmed.substr(7, 4));
    p.form = 2;
  } else if (trimmed.size() == 8) {
    year = read_field(trimmed.substr(0, 4));
    const auto month = read_field(trimmed.substr(4, 2));
    day = read_field(trimmed.substr(6, 2));
    if (!month) return std::nullopt;
    p.month = *month;
    p.form = 1;
  } else {
    return std::nullopt;
  }
  if (!day || !year) return std::nullopt;
  p.day = *day;
  p.year = *year;
  if (p.day < 1 || p.day > 31 || p.month < 1 || p.month > 12) return std::nullopt;
  return p;
}

/// Day number of a Gregorian date (2000-01-01 is 2451545), every division an integer division
/// taken left to right. The formula leaves out the century rule of leap years, so it counts
/// days correctly between 1 March 1900 and 28 February 2100.
long day_number(const parsed_date& p) {
  const long d = p.day, m = p.month, y = p.year;
  return d + 275 * m / 9 + 367 * y - 7 * ((m + 9) / 12 + y) / 4 + 1721014;
}

}  // namespace

std::string date_digits(const local_date_time& when) {
  return fmt_i(when.year, 4, 4) + two_digits(when.month) + two_digits(when.day);
}

std::string clock_text(const local_date_time& when) {
  return two_digits(when.hour) + ":" + two_digits(when.minute) + ":" + two_digits(when.second);
}

std::string today_date() { return date_digits(current_platform().now()); }

std::string today_long() { return date_long(today_date(), 11).value_or(std::string{}); }

std::string time_of_day() { return clock_text(current_platform().now()); }

std::optional<std::string> date_long(std::string_view input, std::size_t output_length) {
  if (input.size() < 2) return std::nullopt;
  const auto blank = input.find(' ', 1);
  const std::string_view word = input.substr(0, blank);
  switch (word.size()) {
    case 6:    // YYMMDD
    case 8: {  // CCYYMMDD
      const std::size_t year_digits = word.size() - 4;
      if (output_length <= word.size() + 2 || !all_digits(word)) return std::nullopt;
      const int month = digits_value(word.substr(year_digits, 2));
      if (month < 1 || month > 12) return std::nullopt;
      return std::string(word.substr(year_digits + 2, 2)) + "-" + std::string(month_abbreviation(month)) +
             "-" + std::string(word.substr(0, year_digits));
    }
    case 9:     // DD-MMM-YY
    case 11: {  // DD-MMM-YYYY
      const std::size_t year_digits = word.size() - 7;
      if (output_length < year_digits + 4) return std::nullopt;
      const int month = month_number(word.substr(3, 3));
      if (month == 0) return std::nullopt;
      return std::string(word.substr(7, year_digits)) + two_digits(month) + day_digits(word.substr(0, 2));
    }
    default:
      return std::nullopt;
  }
}

int date_util(std::string_view operation, std::string_view date1, std::string& date2_or_output,
              std::size_t output_length) {
  const std::string op = upcased(rtrim(operation));
  if (op != "DIF" && op != "FORMAT" && op != "LONG" && op != "SHORT" && op != "JULIAN") return -1;
  const auto first = parse_date(date1);
  if (!first) return -1;
  if (op == "FORMAT") return first->form;
  if (op == "JULIAN") return static_cast<int>(day_number(*first));
  if (op == "DIF") {
    const auto second = parse_date(date2_or_output);
    if (!second) return -1;
    return static_cast<int>(day_number(*first) - day_number(*second));
  }
  if (op == "LONG") {
    if (output_length <= 10) return -1;
    date2_or_output = two_digits(first->day) + "-" + std::string(month_abbreviation(first->month)) + "-" +
                      fmt_i(first->year, 4, 4);
    return 0;
  }
  // "SHORT"
  if (output_length < 8) return -1;
  date2_or_output = fmt_i(first->year, 4, 4) + two_digits(first->month) + two_digits(first->day);
  return 0;
}

}  // namespace nerix
