#pragma once
/// Free-format (list-directed) reading of plain-text data files.
///
/// Every data file of the program (spectrum files, initial-state files, tables) is read by the
/// same rules:
/// - each read starts on a new line; whatever stands on the line after the last item a read needs
///   is ignored, so the next read begins on the following line;
/// - items are separated by blanks (tabs count as blanks), by one comma (with or without blanks
///   around it) or by line ends; a read may run over as many lines as it needs, and blank lines
///   are passed over wherever an item is expected;
/// - a text item ends at a blank, a comma, a slash or the line end, or is enclosed in
///   apostrophes or quotation marks (a doubled delimiter inside stands for itself);
/// - reals are written with or without a decimal point and an exponent (e, E, d or D, or a sign
///   alone before a three-digit exponent, as in 1.0+300); integers as digits with an optional
///   sign.
///
/// Anything the rules do not admit (a missing file, an end of file before the read is complete,
/// a value that is not a number, an empty value between two commas, a "/" that ends a read early)
/// ends the run through the fatal path, with a message on the listing that names the file, the
/// line and what was wrong. The lines come through the program's one reader (line_reader.hpp):
/// a read that fails, and a line longer than `longest_data_line`, end the run the same way, at
/// their line and with the system's reason, never taken for the end of the file.
#include <cassert>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/line_reader.hpp"

namespace nerix {

/// Reader of one data file, item by item. Owns the open file (closed by the destructor).
class free_format_reader {
 public:
  /// Opens `path` (trailing blanks ignored) for reading. A missing or unreadable file, or a
  /// directory, ends the run through the fatal path with "Error: cannot open file <path> for
  /// reading.".
  explicit free_format_reader(std::string_view path);
  free_format_reader(const free_format_reader&) = delete;
  free_format_reader& operator=(const free_format_reader&) = delete;

  /// The file name as opened.
  const std::string& path() const { return path_; }
  /// Number (from 1) of the line the reader stands on; 0 before the first read.
  int line_number() const { return line_number_; }
  /// Number (from 1) of the line on which value `index` (from 0) of the last read stood: a read
  /// may run over several lines, and a message about one of its values names that value's line.
  int value_line(std::size_t index) const {
    assert(index < value_lines_.size());
    return value_lines_[index];
  }

  /// One read of a single real.
  double read_real();
  /// One read of a single integer (32-bit).
  std::int32_t read_integer();
  /// One read of `values.size()` reals.
  void read_reals(std::span<double> values);
  /// One read of `count` reals appended to `values` (the vector grows only as values are found,
  /// so an absurd count fails at the end of the file, not in the allocator).
  void read_reals(std::vector<double>& values, std::size_t count);
  /// One read of `values.size()` integers.
  void read_integers(std::span<std::int32_t> values);
  /// One read of a single text item, of which at most `max_length` characters are kept. A read
  /// that finds an empty value (a leading comma or a "/") gives the empty text.
  std::string read_text(std::size_t max_length);

  /// Reads the next whole line as it stands (its line end and a trailing carriage return
  /// removed); false at the end of the file. For files whose readers parse each line themselves.
  bool read_line(std::string& line);
  /// Steps back to the beginning of the line on which the last read ended, so that the next read
  /// starts there again (the line is kept, so this holds for any kind of file).
  void backspace();
  /// Whether the line on which the last read ended holds a further number after the values of
  /// that read that stand on it (`number_after_values`): an item of a data file given more values
  /// than its count, whose last values the read would drop without a word (a read takes its values
  /// from the head of its lines and passes over the rest of its last line). The line is read
  /// again, and the reader goes on from the next line; false when nothing was read.
  bool number_after_read();
  /// Goes back to the beginning of the file (a file that cannot be positioned, such as a
  /// terminal, ends the run).
  void rewind();

  /// Prints "Error reading file <path>, line <n>: <what>" on the listing and ends the run through
  /// the fatal path.
  [[noreturn]] void fail(std::string_view what) const;

 private:
  enum class token_end { value, slash };
  void begin_read();
  bool next_line();
  // The next item of the current read: its text (unquoted) in `token`; `slash` when a "/" ended
  // the read. Fails on an empty value or at the end of the file.
  token_end next_token(std::string& token, bool quoted_allowed);
  double parse_real(const std::string& token) const;
  std::int32_t parse_integer(const std::string& token) const;

  std::string path_;
  line_reader in_;
  std::string line_;
  std::size_t pos_ = 0;
  int line_number_ = 0;
  std::vector<int> value_lines_;  // line of each value of the current read
  bool line_again_ = false;       // the next line is `line_` once more (after `backspace`)
  bool need_line_ = true;       // the next item is to be looked for on a new line
  bool comma_allowed_ = false;  // a comma now separates items (after a value) rather than being empty
};

/// How a text item reads as a real in free format.
enum class real_form {
  finite,      ///< a finite number
  not_finite,  ///< NaN or an infinity, written as such
  too_large,   ///< written as a number, but beyond the range of a double
  no_number,   ///< not written as a number (or no item at all)
};

/// Reads `token` as a real written in free format (sign, digits, optional decimal point and
/// exponent e, E, d or D or a bare signed exponent; "NaN", "Inf" and "Infinity" in any letter case,
/// with an optional sign) and tells how it reads. `value` is set for `finite` and `not_finite`. A
/// value below the smallest normal double reads as a subnormal or zero: only an overflow is
/// `too_large`.
real_form read_free_real(std::string_view token, double& value);

/// The value of a real written in free format, as `read_free_real` reads it; false when `token` is
/// not such a number or is out of the range of a double. NaN and the infinities are numbers here.
bool parse_free_real(std::string_view token, double& value);

/// The item of a line of text at which a read of reals stopped short.
struct unread_real {
  std::size_t index = 0;  ///< which value of the read (from 0)
  /// The item standing there; empty when there is none (the text ends, or a second comma or a
  /// "/" stands where the value is expected).
  std::string_view item;
  /// How the item reads: `no_number` also for a missing item; `not_finite` only when the read
  /// wants finite values.
  real_form form = real_form::no_number;
};

/// Reads `values.size()` reals in free format from one line of text (blanks, tabs or one comma
/// between them, further text ignored), stopping at the first item that cannot give its value:
/// one that is missing, no number or beyond the range of a double, or, when `finite_only`, NaN
/// or an infinity. Returns that item, or nothing when every value was read.
std::optional<unread_real> read_reals_in_text(std::string_view text, std::span<double> values,
                                              bool finite_only);

/// Reads `values.size()` reals in free format from one line of text (blanks, tabs or one comma
/// between them, further text ignored). False when the text holds fewer numbers, or something
/// that is not a number stands where a number is expected.
bool read_reals_from_text(std::string_view text, std::span<double> values);

/// Whether the line `text` holds a further number after its first `count` values in free format:
/// the item after them is written as a number, one beyond the range of a double included (it is a
/// value given, only too large to read). With `count` 0, whether the line begins with a number, as
/// a record or the values of an item do; a blank line, a comment or a line of text does not.
bool number_after_values(std::string_view text, std::size_t count);

}  // namespace nerix
