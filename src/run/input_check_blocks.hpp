#pragma once
/// The message blocks of the input check (used only by the check's own files).
///
/// An error block is a header line, indented detail lines and a closing line, after which the
/// run ends through `error_stop`; the echo and every output file are written only after the
/// check has passed, so a refused input leaves no output behind.
#include <initializer_list>
#include <string>
#include <string_view>

#include "framework/fatal.hpp"
#include "framework/format.hpp"
#include "framework/listing.hpp"

namespace nerix::input_check {

inline constexpr std::string_view header_inconsistent = "Error: Inconsistent input file:";
inline constexpr std::string_view header_in_input = "Error in input file:";
inline constexpr std::string_view illegal_combination = "Illegal combination in input file.";
inline constexpr std::string_view illegal_combinations = "Illegal combinations in input file.";
inline constexpr std::string_view illegal_value = "Illegal value in input file.";

/// Prints the block and ends the run.
[[noreturn]] inline void error_block(std::string_view header, std::initializer_list<std::string_view> details,
                                     std::string_view closing) {
  print_line(header);
  for (std::string_view line : details) print_line(line);
  print_line(closing);
  error_stop();
}

/// Refuses a value that the run could not use (it would divide by zero, produce NaN, index out of
/// range or loop without end): "Error in input file:", the line "       <key> = <value>: <why>",
/// "Illegal value in input file.".
template <class Value>
[[noreturn]] void refuse(std::string_view key, const Value& value, std::string_view why) {
  print_line(header_in_input);
  print_line("       ", key, " = ", value, ": ", why);
  print_line(illegal_value);
  error_stop();
}

}  // namespace nerix::input_check
