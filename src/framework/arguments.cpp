/*
 * Implements the option parser: a fixed table of known options with their types and allowed
 * keyword values, case-insensitive name matching with abbreviations, number parsing, tokenizing of
 * option text, and a bounded store of results. Text flows from parse_arguments through
 * parse_command_line into tokenize_arguments, which resolves each name with set_argument_by_name,
 * checks and converts the value in SetKnownArg, and writes it with store_argument. Messages
 * collect in message_ and are printed and cleared by report_parser_message; tokenize_arguments
 * counts each pending message as one error. read_argument_file turns replace_ off while it runs so
 * that command-line entries win. ARGINFO sets message_level_, which controls all output.
 */
#include "framework/arguments.hpp"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <string>

#include "framework/line_reader.hpp"

namespace nerix {

namespace {

using std::string_view_literals::operator""sv;

// Keyword value lists, in canonical spelling. Their order matters: SetKnownArg stores a matched
// value's index as its integer, and a negated keyword stores the first value. For example,
// /NOARGINFO stores "NONE" with integer 0, which makes the parser silent.
constexpr std::array header_values{"NONE"sv, "SHORT"sv};
constexpr std::array status_values{"OLD"sv, "NEW"sv, "UNKNOWN"sv};
constexpr std::array interface_values{"LINE"sv, "WINDOWS"sv, "PICK"sv, "COMMAND"sv};
constexpr std::array display_device_values{"3279"sv,
                                           "APOLLO"sv,
                                           "CDC-721"sv,
                                           "DUMMY"sv,
                                           "EGA"sv,
                                           "SVGA-600x800"sv,
                                           "SVGA-1024x768"sv,
                                           "TDV-2200"sv,
                                           "TPAZ-MONO"sv,
                                           "TPAZ-COLOUR"sv,
                                           "TX4014-15-16-54"sv,
                                           "TX4105"sv,
                                           "TX4107-09-13-15"sv,
                                           "VT125"sv,
                                           "VT240"sv,
                                           "VT340"sv,
                                           "VGA"sv,
                                           "WESTWARD-3219"sv,
                                           "WESTWARD-3220"sv,
                                           "X-WINDOW"sv};
constexpr std::array on_off_values{"ON"sv, "OFF"sv};
constexpr std::array plot_colour_values{"ON"sv, "OFF"sv, "GREYSCALE"sv};
constexpr std::array plot_format_values{"CGM-BINARY"sv,    "HPGL-2"sv,         "HPGL-7470"sv,
                                        "HPGL-7550"sv,     "LN03-PLUS"sv,      "POSTSCRIPT"sv,
                                        "TALVO-NEUTRAL"sv, "WINDOWS-PRINTER"sv};
constexpr std::array page_size_values{"A0"sv, "A1"sv, "A2"sv, "A3"sv, "A4"sv, "A5"sv};
constexpr std::array orientation_values{"PORTRAIT"sv, "LANDSCAPE"sv};
constexpr std::array arginfo_values{"NONE"sv, "ERROR"sv, "ALL"sv};
constexpr std::array formfeed_values{"ASCII"sv, "FORTRAN"sv};

// Short aliases so that each table row fits on one line.
constexpr auto sw = argument_type::switch_value;
constexpr auto kw = argument_type::keyword;
constexpr auto str = argument_type::string;
constexpr auto txt = argument_type::free_text;
constexpr auto num = argument_type::integer;
constexpr auto real = argument_type::real;

// The row order is fixed. Row indices are used as ints by arginfo_row and interface_row, by
// known_names and by SetKnownArg's callers. A row can be moved only if those are moved with it.
const std::array<known_argument, known_argument_count> known_table{{
    {"EXECUTABLE", false, str, {}},
    {"HEADER", true, kw, header_values},
    {"PREFIX", false, str, {}},
    {"NAME", false, str, {}},
    {"STATUS", false, kw, status_values},
    {"ARGFILE", true, str, {}},
    {"INTERFACE", false, kw, interface_values},
    {"COMPANY-NAME", true, txt, {}},
    {"DISPLAY-DEVICE", false, kw, display_device_values},
    {"DISPLAY-COLOUR", false, kw, on_off_values},
    {"PLOT-COLOUR", false, kw, plot_colour_values},
    {"PLOT-FORMAT", false, kw, plot_format_values},
    {"PLOT-PAGE-SIZE", false, kw, page_size_values},
    {"PLOT-ORIENTATION", false, kw, orientation_values},
    {"READ-SUPERELEMENT", true, num, {}},
    {"WRITE-SUPERELEMENT", true, num, {}},
    {"COMMAND-FILE", true, str, {}},
    {"FORCED-EXIT", true, sw, {}},
    {"MENUFILE", true, str, {}},
    {"HELPFILE", true, str, {}},
    {"ARGINFO", true, kw, arginfo_values},
    {"STRUCTURE-TYPE", false, txt, {}},
    {"EYEDIR-X", false, real, {}},
    {"EYEDIR-Y", false, real, {}},
    {"EYEDIR-Z", false, real, {}},
    {"PROGRAM", true, txt, {}},
    {"VERSION", true, txt, {}},
    {"MODE", true, txt, {}},
    {"PARENT-NETADDR", false, num, {}},  // network peers: parsed and stored, nothing acts on them
    {"PARENT-NODE", false, txt, {}},
    {"NETDEBUG", true, sw, {}},
    {"WINDOW-SIZE", false, num, {}},
    {"PRINT-FORMFEED", false, kw, formfeed_values},
    {"INPUT-FILE", true, str, {}},
}};

// These must equal the positions of ARGINFO (20) and INTERFACE (6) in known_table.
constexpr int arginfo_row = 20;
constexpr int interface_row = 6;

/// The names an option may be typed as: every row name in table order, then "NO" + name for each
/// negatable row; `rows` gives the table row of each name.
struct known_name_list {
  // storage owns the strings and names holds views of them. The views are made only after storage
  // is complete, because growing storage can move its strings, including their short-string
  // buffers, which would leave earlier views dangling.
  std::vector<std::string> storage;
  std::vector<std::string_view> names;
  std::vector<int> rows;
  std::vector<bool> negated;
};

// Built once on first use. It holds 34 plain names followed by the 15 "NO" names of the negatable
// rows (49 in all). names, rows and negated are parallel, so an index from find_name over names
// selects both the row and the negation. The "NO" names also take part in abbreviation: "NOHE"
// matches both NOHEADER and NOHELPFILE and is ambiguous, while "NOHEA" is unique.
const known_name_list& known_names() {
  static const known_name_list list = [] {
    known_name_list l;
    for (int row = 0; row < known_argument_count; ++row) l.storage.emplace_back(known_table[row].name);
    for (int row = 0; row < known_argument_count; ++row)
      if (known_table[row].negatable) l.storage.push_back("NO" + std::string(known_table[row].name));
    for (int row = 0; row < known_argument_count; ++row) {
      l.rows.push_back(row);
      l.negated.push_back(false);
    }
    for (int row = 0; row < known_argument_count; ++row)
      if (known_table[row].negatable) {
        l.rows.push_back(row);
        l.negated.push_back(true);
      }
    for (const std::string& s : l.storage) l.names.emplace_back(s);
    return l;
  }();
  return list;
}

// The cast to unsigned char is needed because passing a negative char to isspace or toupper is
// undefined behaviour.
bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

bool equal_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equal_nocase(text.substr(0, prefix.size()), prefix);
}

// Returns s.size() when only white space remains, which callers use as the end test.
std::size_t skip_space(std::string_view s, std::size_t i) {
  while (i < s.size() && is_space(s[i])) ++i;
  return i;
}

/// End of a plain value: white space or "/".
std::size_t word_end(std::string_view s, std::size_t i) {
  while (i < s.size() && !is_space(s[i]) && s[i] != '/') ++i;
  return i;
}

}  // namespace

std::span<const known_argument> known_arguments() { return known_table; }

// Walks key and typed together, counting matched characters. A mismatch is forgiven only when the
// typed character is "-" after at least one match; the key then jumps past its next "-". Trace for
// "PL-OR" against "PLOT-ORIENTATION": P and L match, "-" meets O, the key jumps to index 5, O and
// R match, typed ends and the sizes differ, so 16 is returned. A key containing a blank is matched
// only character by character.
int match_name(std::string_view key, std::string_view typed) {
  if (typed.empty()) return 0;
  const bool key_has_blank = key.find(' ') != std::string_view::npos;
  std::size_t k = 0;
  std::size_t t = 0;
  std::size_t matched = 0;
  while (k < key.size() && t < typed.size()) {
    if (upper(key[k]) == upper(typed[t])) {
      ++k;
      ++t;
      ++matched;
      continue;
    }
    if (matched > 0 && typed[t] == '-' && !key_has_blank) {
      // Skip the rest of the key's word: the typed "-" starts the key's next word.
      const std::size_t dash = key.find('-', k);
      // With no later word in the key, t has not reached the end, so the check below returns 0.
      if (dash == std::string_view::npos) break;
      k = dash + 1;
      ++t;
      continue;
    }
    return 0;
  }
  // Leftover typed characters mean the typed name is longer than the key or diverged from it.
  if (t < typed.size()) return 0;
  if (key.size() == typed.size()) return -1;
  // "EXIT" is found only when typed in full.
  if (key == "EXIT") return 0;
  return static_cast<int>(key.size());
}

// -2 is the "none yet" sentinel. A second exact match returns -1 at once. Abbreviations are
// counted and only the first index is kept. For example, over HEADER and HELPFILE, "HE"
// abbreviates both and gives -1, while "HEA" gives HEADER's index.
int find_name(std::span<const std::string_view> keys, std::string_view typed) {
  int exact = -2;
  int abbreviation = -2;
  int abbreviations = 0;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const int m = match_name(keys[i], typed);
    if (m == -1) {
      if (exact >= 0) return -1;
      exact = static_cast<int>(i);
    } else if (m > 0) {
      if (abbreviations++ == 0) abbreviation = static_cast<int>(i);
    }
  }
  if (exact >= 0) return exact;
  if (abbreviations == 1) return abbreviation;
  return abbreviations > 1 ? -1 : -2;
}

// The first-character test rejects leading blanks and words such as "inf"; "+inf" passes that test
// but fails the finiteness check. Every "D" or "d" becomes "e", so "1.5D3" gives 1500. Only
// blanks, not tabs, may trail the number.
std::optional<double> parse_real(std::string_view text) {
  if (text.empty() || std::string_view("0123456789.+-").find(text.front()) == std::string_view::npos)
    return std::nullopt;
  std::string s(text);
  for (char& c : s)
    if (c == 'D' || c == 'd') c = 'e';
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(s.c_str(), &end);
  if (end == s.c_str()) return std::nullopt;
  for (const char* p = end; *p != '\0'; ++p)
    if (*p != ' ') return std::nullopt;
  // strtod gives infinity on overflow, which isfinite rejects. The >= test also rejects a value
  // equal to the largest double.
  if (!std::isfinite(value) || std::fabs(value) >= std::numeric_limits<double>::max()) return std::nullopt;
  return value;
}

// The bounds are exclusive, so -2147483647 itself is refused. "3.0" gives 3, "2.5" is refused, and
// "1e3" gives 1000. Inside the bounds the cast cannot overflow.
std::optional<int> parse_integer(std::string_view text) {
  const std::optional<double> value = parse_real(text);
  if (!value || *value != std::trunc(*value) || *value <= -2147483647.0 || *value >= 2147483647.0)
    return std::nullopt;
  return static_cast<int>(*value);
}

// -1 in row_slot_ marks a row that has not been set.
argument_parser::argument_parser(std::ostream& out) : out_(out) { row_slot_.fill(-1); }

// A function-local static is constructed on first call; C++ makes that first initialization
// thread-safe.
argument_parser& arguments() {
  static argument_parser parser(std::cout);
  return parser;
}

// The message is cleared even when the level suppresses printing, so at level 0 messages are
// dropped. They are still counted as errors by tokenize_arguments.
void argument_parser::report_parser_message() {
  if (message_level_ > 0 && !message_.empty()) out_ << "Cmd.Line: " << message_ << '\n';
  message_.clear();
}

// Finds an exact, case-insensitive match only. lookup, by contrast, also accepts abbreviations.
int argument_parser::stored_index(std::string_view name) const {
  for (std::size_t i = 0; i < store_.size(); ++i)
    if (equal_nocase(store_[i].name, name)) return static_cast<int>(i);
  return -1;
}

const stored_argument* argument_parser::entry(std::string_view name) const {
  const int i = stored_index(name);
  return i < 0 ? nullptr : &store_[i];
}

// The views point into store_ names and are used only within this call.
int argument_parser::lookup(std::string_view name) const {
  std::vector<std::string_view> names;
  names.reserve(store_.size());
  for (const stored_argument& a : store_) names.emplace_back(a.name);
  return find_name(names, name);
}

// An existing entry is overwritten in place, so its index and position in the store stay those of
// its first entry. When replace_ is off, the existing entry is left unchanged.
int argument_parser::store_argument(std::string_view name, argument_type type, int integer, double real_value,
                                    std::optional<std::string_view> text) {
  int index = stored_index(name);
  if (index < 0) {
    if (static_cast<int>(store_.size()) >= max_arguments) {
      message_ = "Too many command line arguments. Max " + std::to_string(max_arguments) + " allowed.";
      return -2;
    }
    // The new entry is added blank and filled by the shared code below.
    store_.push_back({std::string(name), type, 0, 0.0, std::nullopt});
    index = static_cast<int>(store_.size()) - 1;
  } else if (!replace_) {
    return 0;
  }
  stored_argument& a = store_[index];
  a.type = type;
  a.integer = integer;
  a.real = real_value;
  a.text = text ? std::optional<std::string>(std::string(*text)) : std::nullopt;
  if (message_level_ > 1) out_ << "     /" << name << " = " << (text ? *text : "(Not specified)") << '\n';
  return index;
}

// Converts the value according to the row's type, then stores it under the row's canonical name. A
// negated switch stores "OFF" with integer 0. A negated string or text option stores no text, so
// get_argument later reports status 1; for example, /NOARGFILE makes read_argument_file return -1.
int argument_parser::SetKnownArg(int row, bool negated, std::optional<std::string_view> value) {
  if (row < 0 || row >= known_argument_count) {
    message_ = "SetKnownArg called with illegal index: " + std::to_string(row);
    return -1;
  }
  const known_argument& known = known_table[row];
  const std::string name(known.name);
  if (negated && !known.negatable) {
    message_ = "Negation (/NO" + name + ") of /" + name + " is not allowed.";
    return -1;
  }
  int integer = 0;
  double real_value = 0.0;
  std::optional<std::string_view> text;
  switch (known.type) {
    case argument_type::switch_value:
      text = negated ? "OFF" : "ON";
      integer = negated ? 0 : 1;
      break;
    case argument_type::keyword:
      if (negated) {
        text = known.values.front();
      } else if (!value) {
        message_ = "/" + name + " must have a value.";
        return -1;
      } else {
        // Example: /DISPLAY-COLOUR=of does not match "ON" and abbreviates "OFF", so the value is
        // stored as "OFF" with integer 1. A value not in the list is kept as typed with integer
        // -1; for ARGINFO this makes the message level -1.
        const int k = find_name(known.values, *value);
        // Because no message is set, tokenize_arguments does not count this case as an error.
        if (k == -1) return -1;  // ambiguous value: refused without a message
        if (k >= 0) {
          text = known.values[k];
          integer = k;
        } else {
          text = value;
          integer = -1;
        }
      }
      break;
    case argument_type::string:
    case argument_type::free_text:
      if (!negated) text = value;
      break;
    case argument_type::integer:
      if (!negated) {
        const std::optional<int> parsed = value ? parse_integer(*value) : std::nullopt;
        if (!parsed) {
          message_ = value ? "/" + name + "(=" + std::string(*value) + ") must have an integer value."
                           : "/" + name + " must have an integer value.";
          return -1;
        }
        integer = *parsed;
        // The text is kept as typed, so "/WINDOW-SIZE=1e3" stores text "1e3" with integer 1000.
        text = value;
      }
      break;
    case argument_type::real:
      if (!negated) {
        const std::optional<double> parsed = value ? parse_real(*value) : std::nullopt;
        if (!parsed) {
          message_ = value ? "/" + name + "(=" + std::string(*value) + ") must have a numerical value."
                           : "/" + name + " must have a numerical value.";
          return -1;
        }
        // A real option stores no text, so get_argument on it reports status 1; the number is
        // available only through entry().
        real_value = *parsed;
      }
      break;
    default:
      message_ = "Illegal argument type for: /" + name;
      return -1;
  }
  // A full store (-2) is passed back to the caller without recording a row slot.
  const int index = store_argument(name, known.type, integer, real_value, text);
  if (index < 0) return index;
  row_slot_[row] = index;
  // The level follows what the store holds: a value from the argument file that did not replace
  // the command line's leaves the command line's level.
  if (row == arginfo_row) message_level_ = entry(name)->integer;
  return 0;
}

// Example: "DISP-D" resolves only to DISPLAY-DEVICE and is stored under that full name. A name
// that matches no known name, such as ARG1 (whose "1" does not fit ARGFILE or ARGINFO), is stored
// as free text under the name as typed.
int argument_parser::set_argument_by_name(std::string_view typed, std::optional<std::string_view> value) {
  const known_name_list& known = known_names();
  const int k = find_name(known.names, typed);
  if (k == -1) {
    message_ = "Ambiguous match: /" + std::string(typed) + " has been ignored.";
    return -1;
  }
  if (k >= 0) return SetKnownArg(known.rows[k], known.negated[k], value);
  return store_argument(typed, argument_type::free_text, 0, 0.0, value);
}

// Three kinds of token are handled: "-L"/"-LINE", slash options and plain words. After each token
// the position moves past blanks at the bottom of the loop.
int argument_parser::tokenize_arguments(std::string_view s) {
  message_.clear();
  std::size_t i = skip_space(s, 0);
  if (i >= s.size()) return -1;
  int errors = 0;
  const auto report_if_pending = [&] {
    if (!message_.empty()) {
      report_parser_message();
      ++errors;
    }
  };
  while (i < s.size()) {
    const std::string_view rest = s.substr(i);
    // "-LIN" counts as n = 2 followed by "I", so it is refused as "-L must stand by itself". In
    // both branches the rest of the word is skipped.
    if (starts_with_nocase(rest, "-L")) {
      const std::size_t n = starts_with_nocase(rest, "-LINE") ? 5 : 2;
      if (n < rest.size() && !is_space(rest[n])) {
        message_ = std::string(rest.substr(0, n)) + " must stand by itself.";
        report_if_pending();
      } else {
        SetKnownArg(interface_row, false, "LINE");
        report_if_pending();
      }
      while (i < s.size() && !is_space(s[i])) ++i;
    } else if (rest.front() == '/') {
      const std::size_t start = i + 1;
      std::size_t j = start;
      while (j < s.size() && !is_space(s[j]) && s[j] != '=' && s[j] != '/') ++j;
      if (j == start) {
        // Parsing goes on right after the "/", past any blanks there, like after every token.
        message_ = "Missing command line argument after / ";
        report_if_pending();
        i = skip_space(s, start);
        continue;
      }
      const std::string_view name = s.substr(start, j - start);
      std::optional<std::string_view> value;
      const std::size_t k = skip_space(s, j);
      // Without "=", i stays at the end of the name: "/FOO bar" stores FOO with no value and then
      // takes "bar" as a plain word.
      i = j;
      if (k < s.size() && s[k] == '=') {
        const std::size_t v = skip_space(s, k + 1);
        if (v >= s.size()) return errors + 1;  // "=" with nothing after it ends the parsing
        // A quoted value runs to the same quote character and may contain blanks and "/". An
        // unclosed quote takes the rest of the line.
        if (s[v] == '\'' || s[v] == '"') {
          const std::size_t close = s.find(s[v], v + 1);
          if (close == std::string_view::npos) {
            value = s.substr(v + 1);
            i = s.size();
          } else {
            value = s.substr(v + 1, close - v - 1);
            i = close + 1;
          }
        } else {
          // An unquoted value stops at a blank or "/", so "/X=a/b" gives X = "a" followed by the
          // option "/b".
          i = word_end(s, v);
          value = s.substr(v, i - v);
        }
      }
      set_argument_by_name(name, value);
      report_if_pending();
    } else {
      const std::size_t end = word_end(s, i);
      const std::string_view word = s.substr(i, end - i);
      if (word.empty()) {
        // Not reached (a token starts with neither white space nor "/"); stepping over the
        // character keeps the loop moving whatever the text.
        i = skip_space(s, i + 1);
        continue;
      }
      i = end;
      // positional_ persists across calls, including argument-file lines. Only the first three
      // plain words are stored; any later ones are dropped without a message.
      ++positional_;
      if (positional_ <= 3) {
        set_argument_by_name("ARG" + std::to_string(positional_), word);
        report_if_pending();
      }
    }
    i = skip_space(s, i);
  }
  return errors;
}

// A blank is placed before every element and the result is tokenized again, so splitting by the
// shell is undone. For example, {"/NAME='a", "b'"} gives NAME = "a b". With no elements the line
// is blank and -1 is returned.
int argument_parser::parse_command_line(std::span<const std::string> elements) {
  std::string line;
  for (const std::string& e : elements) {
    line += ' ';
    line += e;
  }
  return tokenize_arguments(line);
}

// The command line is parsed with replace_ on, and the argument file afterwards with replace_ off,
// so command-line values take precedence. When the command line is blank, tokenize's -1 is
// returned here.
int argument_parser::parse_arguments(std::string_view section, std::span<const std::string> vector) {
  if (vector.empty()) return 0;
  set_argument_by_name("EXECUTABLE", vector.front());
  report_parser_message();
  const int errors = parse_command_line(vector.subspan(1));
  if (errors > 0) {
    message_ = errors == 1 ? std::string("1 error in parsing of command line arguments.")
                           : std::to_string(errors) + " errors in parsing of command line arguments.";
    report_parser_message();
  }
  if (!section.empty()) read_argument_file(section);
  return errors;
}

int argument_parser::read_argument_file(std::string_view section) {
  int status = 0;
  // ARGFILE is looked up through lookup, so an abbreviated or ambiguous stored name affects the
  // result. Any nonzero status means there is no file to read.
  const std::optional<std::string> file_name = get_argument("ARGFILE", status);
  if (status != 0 || !file_name) return -1;
  // A named pipe (or the `<(...)` of a shell, quoted as `"/ARGFILE='"<(...)"'"`, since a bare
  // "/dev/fd/63" would begin a new option at its first "/") is read without letting it hold the
  // program past a stop request; a stop request heard there leaves the rest of the file unread,
  // and the run ends at its first safe point once the listing is open.
  line_reader file(*file_name);
  if (!file.is_open()) {
    if (message_level_ > 1) out_ << "Arg. file : " << ' ' << *file_name << " not found\n";
    return -1;
  }
  if (message_level_ > 1) out_ << "Reading arg. file: " << ' ' << *file_name << ' ' << "";

  // What the command line gave is kept, and within the file the first occurrence wins.
  replace_ = false;
  constexpr std::size_t max_line = 255;  // a longer line is read as several lines
  int errors = 0;
  // Lines before the first section header are skipped. A header such as "[NERIX]" switches
  // application on or off for every line until the next header. An unclosed "[" takes the rest of
  // the line as the section name, and the name is compared whole, without trimming.
  bool applies = false;
  std::string physical;
  while (file.next(physical)) {
    // The "from == 0" term lets an empty physical line run once so that it is skipped as blank.
    // Each 255-character piece is tokenized separately, so an option that crosses a cut becomes
    // two.
    for (std::size_t from = 0; from == 0 || from < physical.size(); from += max_line) {
      const std::string_view line = std::string_view(physical).substr(from, max_line);
      const std::size_t first = skip_space(line, 0);
      if (first >= line.size()) continue;
      const std::string_view content = line.substr(first);
      if (content.front() == '[') {
        const std::size_t close = content.find(']');
        const std::string_view name =
            content.substr(1, close == std::string_view::npos ? content.npos : close - 1);
        applies = equal_nocase(name, section) || equal_nocase(name, "TALVO");
        continue;
      }
      if (!applies) continue;
      std::string option;
      // A leading "/" is added so that "NAME=x" in the file reads as an option rather than a plain
      // word.
      if (content.front() != '/') option = "/";
      option.append(content);
      const int result = tokenize_arguments(option);
      if (result > 0) errors += result;
      if (result != 0 && message_level_ > 0) {
        message_ = "Cannot interpret: " + std::string(line);
        report_parser_message();
      }
    }
  }
  // replace_ is restored before the stop check, so options set later can again overwrite entries.
  replace_ = true;
  if (file.failure() == line_failure::stopped) return -1;
  // A read that fails or an endless line (ARGFILE=/dev/zero) ends the file where it stands, as an
  // error of the parser: the options read so far are kept, and nothing in the run reads them.
  if (file.failure() != line_failure::none) {
    ++errors;
    message_ = "Arg. file " + *file_name + ", line " + std::to_string(file.line_number()) + ": " +
               file.failure_text() + "; the rest of the file is not read.";
    report_parser_message();
  }
  return errors;
}

// Abbreviations count as present, while an ambiguous lookup (-1) counts as absent.
int argument_parser::argument_present(std::string_view name) const {
  if (store_.empty()) return 0;
  return lookup(name) >= 0 ? 1 : 0;
}

// Maps lookup's results to status values: -1 (ambiguous) gives 2, and -2 (none) or an entry
// without text gives 1.
std::optional<std::string> argument_parser::get_argument(std::string_view name, int& status) const {
  const int k = lookup(name);
  if (k == -1) {
    status = 2;
    return std::nullopt;
  }
  if (k < 0 || !store_[k].text) {
    status = 1;
    return std::nullopt;
  }
  status = 0;
  return store_[k].text;
}

std::string argument_parser::argument_text(std::string_view name, std::size_t length, int& status) const {
  const std::optional<std::string> text = get_argument(name, status);
  if (!text) return {};
  // Status -4 replaces the 0 set by get_argument, and the cut text is still returned.
  if (text->size() > length) {
    status = -4;
    return text->substr(0, length);
  }
  return *text;
}

}  // namespace nerix
