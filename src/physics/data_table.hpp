#pragma once
/// Two-column data files of the physics components (bathymetry: x and depth; influx: time and
/// elevation).
///
/// The file is read line by line. Each line counts with its first 128 characters; from the
/// first "#" or "!" on the line is a comment; a line that is then blank is skipped. Every other
/// line is a data line holding two real numbers in free format (separated by blanks or one
/// comma); whatever follows them is ignored.
///
/// A file that cannot be opened, or a data line that does not begin with two finite numbers
/// (also one whose second number runs past character 128), ends the run through the fatal
/// path with "Error reading file <name>, line <n>: ..." on the listing: "a data line needs two
/// numbers." when the line holds fewer than two numbers, "the value '<text>' is not a finite
/// number." when one of them is written as a number but is NaN, an infinity or beyond the range
/// of a double. A reader may refuse more lines by what they hold (`data_line_check`), with the
/// same message, and the whole table after reading (`refuse_table`).
#include <string>
#include <string_view>
#include <vector>

namespace nerix {

/// The data lines of a two-column file, in file order.
struct two_column_table {
  std::vector<double> first;   ///< first number of every data line
  std::vector<double> second;  ///< second number of every data line
  std::vector<int> line;       ///< line number in the file (from 1) of every data line
};

/// Characters of a line that count; the rest is cut off.
inline constexpr std::size_t data_line_length = 128;

/// What a reader asks of the two numbers of each data line: the reason the line is refused, or
/// the empty text when it is accepted.
using data_line_check = std::string (*)(double first, double second);

/// Reads the file `path` (trailing blanks ignored) by the rules above; a data line that `check`
/// (when given) refuses ends the run naming the file, the line and the reason.
two_column_table read_two_column_table(std::string_view path, data_line_check check = nullptr);

/// Refusal of a table already read, by what its lines hold together: prints "Error reading file
/// <path>, line <line>: <what>" (without ", line <line>" when `line` is 0, for a fault of no one
/// line) on the listing and ends the run.
[[noreturn]] void refuse_table(std::string_view path, int line, std::string_view what);

}  // namespace nerix
