#pragma once
/// The framework's command-line options and argument file.
///
/// Options are slash options ("/NAME", "/NAME=value", "/NONAME" to negate), "-L" (or "-LINE")
/// for the line interface, and plain words. A known option may be abbreviated as long as the
/// abbreviation is unique; its value is checked and converted by the option's type. Unknown
/// options are kept as free text under the name as typed, and the first three plain words are
/// kept as ARG1 to ARG3. An argument file named by ARGFILE adds options from its "[NERIX]" (the
/// section given) and "[TALVO]" sections without overriding what the command line gave.
///
/// Nothing in the computation reads these options; the framework reads INTERFACE, FORCED-EXIT
/// and RUN-MODE at start-up, and the batch-mode test RUN-MODE, BATCH, INTERFACE and INTER.
/// Parser messages go to standard output (the listing is not open yet when parsing happens).
#include <array>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nerix {

/// Value type of an argument. The numbers are those the store keeps.
enum class argument_type : int {
  switch_value = 1,
  keyword = 2,
  string = 3,
  free_text = 4,
  integer = 5,
  real = 6
};

/// One row of the known-argument table.
struct known_argument {
  std::string_view name;
  bool negatable;  ///< "/NO<name>" is accepted
  argument_type type;
  std::span<const std::string_view> values;  ///< allowed values of a keyword, canonical spelling
};

/// Number of rows of the known-argument table.
inline constexpr int known_argument_count = 34;

/// The known-argument table, in its fixed order (row 0 EXECUTABLE ... row 33 INPUT-FILE).
std::span<const known_argument> known_arguments();

/// Matches a typed name against a key, both compared in upper case. Returns -1 for an exact
/// match, the key's length when the typed name abbreviates the key, 0 otherwise. Inside a
/// hyphenated key each word may be abbreviated: after at least one matching character a typed
/// "-" skips the rest of the key's current word ("PL-OR" abbreviates "PLOT-ORIENTATION").
/// The key "EXIT" is never abbreviated.
int match_name(std::string_view key, std::string_view typed);

/// Looks a typed name up in a list of keys: the index of the one exact match (an exact match
/// wins over abbreviations), else of the one abbreviation; -1 when ambiguous (two exact
/// matches, or two abbreviations and no exact match); -2 when nothing matches.
int find_name(std::span<const std::string_view> keys, std::string_view typed);

/// Reads a real number: the first character must be a digit, ".", "+" or "-"; "D" and "d" act as
/// the exponent letter "e"; only blanks may follow the number; the value must be finite and
/// smaller in magnitude than the largest double. Empty on failure.
std::optional<double> parse_real(std::string_view text);

/// Reads an integer as `parse_real` and then requires an integral value strictly between
/// -2147483647 and 2147483647 ("1e3" gives 1000). Empty on failure.
std::optional<int> parse_integer(std::string_view text);

/// One entry of the argument store.
struct stored_argument {
  std::string name;  ///< row name of a known argument, the typed name otherwise
  argument_type type = argument_type::free_text;
  int integer = 0;
  double real = 0.0;
  std::optional<std::string> text;  ///< empty when the argument carries no text
};

/// The argument parser and its store.
///
/// The program keeps one parser for the whole process (`arguments()`); tests make their own.
class argument_parser {
 public:
  /// Capacity of the argument store.
  static constexpr int max_arguments = 100;

  /// `out` receives the parser's messages and echoes (standard output in the program).
  explicit argument_parser(std::ostream& out);

  /// Stores vector[0] as EXECUTABLE, parses the other elements as a command line, reports the
  /// count of errors, then reads the argument file's sections `section` and TALVO (none when
  /// `section` is empty). Returns the count of command-line errors.
  int parse_arguments(std::string_view section, std::span<const std::string> vector);
  /// Joins the elements, each preceded by a blank, and tokenizes them; the error count.
  int parse_command_line(std::span<const std::string> elements);
  /// Parses one option string; the count of errors, -1 for a blank string.
  int tokenize_arguments(std::string_view text);
  /// Reads the argument file named by ARGFILE; the count of errors, -1 when there is none or it
  /// cannot be opened. A file that is not a regular file (a named pipe) is read as its writer
  /// gives it; a stop request (`stop_signal`) heard while it waits gives -1 with nothing applied.
  int read_argument_file(std::string_view section);
  /// Sets an option by its typed name. 0 or the store index on success, -1 on an error or an
  /// ambiguous name (the message is left pending), -2 when the store is full.
  int set_argument_by_name(std::string_view typed, std::optional<std::string_view> value);
  /// Sets the known argument of a row (0 to 33) from its value. 0 on success, -1 on an error
  /// (message left pending), -2 when the store is full.
  int SetKnownArg(int row, bool negated, std::optional<std::string_view> value);
  /// Stores an entry; its index, -2 when the store is full, 0 without storing when the name
  /// exists and existing entries are not being replaced (while the argument file is read).
  int store_argument(std::string_view name, argument_type type, int integer, double real,
                     std::optional<std::string_view> text);
  /// Stores an integer argument (type integer, no text).
  int set_argument_int(std::string_view name, int value) {
    return store_argument(name, argument_type::integer, value, 0.0, std::nullopt);
  }

  /// 1 when a stored name matches `name` (abbreviations count), 0 otherwise.
  int argument_present(std::string_view name) const;
  /// The stored text of `name`. status 0 found; 1 not given or given without a text (nothing
  /// returned); 2 ambiguous.
  std::optional<std::string> get_argument(std::string_view name, int& status) const;
  /// The stored text cut to `length` characters (empty when absent). status as `get_argument`,
  /// or -4 when the text is longer than `length`.
  std::string argument_text(std::string_view name, std::size_t length, int& status) const;

  /// Prints the pending message as "Cmd.Line: <message>" when the message level is above 0,
  /// then clears it.
  void report_parser_message();

  /// The store, in order of first entry.
  const std::vector<stored_argument>& store() const { return store_; }
  /// The entry whose name equals `name` without regard to case, or nullptr.
  const stored_argument* entry(std::string_view name) const;
  /// 0 silent, 1 errors (default), 2 errors, echo of stored arguments and argument-file notes;
  /// -1 for an ARGINFO value outside its list.
  int message_level() const { return message_level_; }
  /// The pending message (empty when none).
  const std::string& pending_message() const { return message_; }

 private:
  int stored_index(std::string_view name) const;
  int lookup(std::string_view name) const;  // find_name over the stored names

  std::ostream& out_;
  std::vector<stored_argument> store_;
  std::array<int, known_argument_count> row_slot_{};  // last store index of each row (kept, not read)
  bool replace_ = true;
  int positional_ = 0;
  std::string message_;
  int message_level_ = 1;
};

/// The process-wide parser (framework state that lives for the whole process: the options are
/// parsed once at start-up and read by later framework calls). Messages go to standard output.
argument_parser& arguments();

}  // namespace nerix
