#pragma once
/// The message blocks of the input check (used only by the check's own files).
///
/// An error block is a header line, indented detail lines and a closing line, after which the
/// run ends through `error_stop`; the echo and every output file are written only after the
/// check has passed, so a refused input leaves no output behind.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "framework/fatal.hpp"
#include "framework/file_kind.hpp"
#include "framework/format.hpp"
#include "framework/listing.hpp"
#include "framework/platform.hpp"
#include "framework/text.hpp"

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

/// The same block with detail lines formed at run time.
[[noreturn]] inline void error_block(std::string_view header, const std::vector<std::string>& details,
                                     std::string_view closing) {
  print_line(header);
  for (std::string_view line : details) print_line(line);
  print_line(closing);
  error_stop();
}

/// A warning or info block: its lines, and the check goes on. The detail lines of the program's
/// own blocks carry their indentation in the text.
inline void warning_lines(std::initializer_list<std::string_view> lines) {
  for (std::string_view line : lines) print_line(line);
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

/// The share of a sea's variance that the check names in a warning when the sea gains or loses
/// it: a tenth, which moves the significant wave height by 5 %. It applies to the ramp below a
/// spectrum file's lowest frequency (gained) and to the share of a wave maker's signal beyond the
/// grid (lost).
inline constexpr double variance_share_warned = 0.1;

/// Whether a file of the name (trailing blanks ignored) exists.
inline bool file_exists(const std::string& name) {
  return current_platform().file_exists(std::string(rtrim(name)));
}

/// A data file is opened more than once (here, and again when the run reads it) and its reader
/// steps back and starts over in it; a named pipe cannot serve that, and its open would hold the
/// run until a writer came. So a name that leads to a pipe, a socket or a block device is refused
/// before anything opens it; a folder meets its own refusal later. A character device is read as
/// before: /dev/null opens at once and reads as an empty file (no structures, or a file refused
/// for what it lacks), as an output may be /dev/null. `what` names the file as the user knows it
/// ("The influx file"), `key` is the input key that names it.
inline void refuse_special_data_file(std::string_view what, std::string_view key, const std::string& name) {
  const std::string path(rtrim(name));
  const file_kind kind = kind_of_file(path);
  if (kind == file_kind::none || kind == file_kind::regular || kind == file_kind::folder ||
      kind == file_kind::character_device)
    return;
  error_block(header_inconsistent,
              {"       " + std::string(what) + " " + path + " is " + std::string(file_kind_name(kind)) +
                   ", not a regular file. Check '" + std::string(key) + "' in input file.",
               std::string("       A data file is read more than once and must be a regular file: "
                           "save its contents in one.")},
              illegal_combination);
}

}  // namespace nerix::input_check
