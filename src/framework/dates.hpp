#pragma once
/// Calendar dates of the banner and the framework's date utilities.
///
/// Dates travel as texts in three forms: eight digits CCYYMMDD, six digits YYMMDD, and the
/// long forms DD-MMM-YYYY and DD-MMM-YY with the month's three-letter upper-case abbreviation.
/// The clock is read through the platform layer at every call.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "framework/platform.hpp"

namespace nerix {

/// The month abbreviations, three characters per month: month m is characters 3m-2 to 3m.
inline constexpr std::string_view month_text = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";

/// The date of `when` as eight digits CCYYMMDD.
std::string date_digits(const local_date_time& when);
/// The time of day of `when` as hh:mm:ss.
std::string clock_text(const local_date_time& when);

/// Today's date as eight digits CCYYMMDD (platform clock).
std::string today_date();
/// Today's date as DD-MMM-YYYY (platform clock).
std::string today_long();
/// The time of day as hh:mm:ss (platform clock).
std::string time_of_day();

/// Converts a date between its digit and long forms, by the length of the input's first word
/// (the input up to its first blank after the first character):
/// YYMMDD -> DD-MMM-YY (output longer than 8), CCYYMMDD -> DD-MMM-YYYY (longer than 10),
/// DD-MMM-YY -> YYMMDD (at least 6), DD-MMM-YYYY -> YYYYMMDD (longer than 7); a blank first
/// day digit becomes "0". `output_length` is the length of the text that receives the result.
/// Returns nothing when the output is to stay unchanged: any other input, an input shorter
/// than 2 characters, an output too short, a digit date whose month is not 1 to 12, or a long
/// date whose month is not one of the abbreviations.
std::optional<std::string> date_long(std::string_view input, std::size_t output_length);

/// Date utility. `operation` (upper-cased first) is one of
/// - "FORMAT": result 1 when `date1` is CCYYMMDD, 2 when it is DD-MMM-YYYY;
/// - "LONG": `date2_or_output` := date1 as DD-MMM-YYYY (`output_length` must exceed 10);
/// - "SHORT": `date2_or_output` := date1 as CCYYMMDD (`output_length` at least 8);
/// - "DIF": result := day number of date1 - day number of `date2_or_output`;
/// - "JULIAN": result := day number of date1 (2000-01-01 is 2451545).
/// Dates are texts of 11 characters, upper-cased and cut at their first blank beyond the second
/// character, in either form; a day outside 1 to 31 or a month outside 1 to 12 is refused.
/// Every failure (bad date, unknown operation, short output) gives -1 and leaves the output.
int date_util(std::string_view operation, std::string_view date1, std::string& date2_or_output,
              std::size_t output_length = 11);

}  // namespace nerix
