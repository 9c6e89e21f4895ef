/*
 * Reads the namelist group HOSM from text into a record and writes a record back out as such text.
 * A reader object walks the text with a position and a line counter. It skips to the group's
 * opening line, then reads items until the closing "/". Each item's designator is looked up in the
 * key table, and its value list is stored element by element through the key's address into the
 * record. Any fault is thrown as a read_fault and caught in one place, which turns it into the
 * returned status. The writer walks the key table, formats every element and folds runs of equal
 * adjacent elements into r*value.
 */
#include "input/namelist.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "framework/format.hpp"
#include "framework/text.hpp"

namespace nerix {
namespace {

// Both names are compared with names passed through upcased, so they must stay in upper case to
// match input in any letter case.
constexpr std::string_view group_name = "HOSM";
constexpr std::string_view item_name = "NML";

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_name_char(char c) { return is_letter(c) || is_digit(c) || c == '_'; }
// What ends an undelimited value: blanks, a comma, the closing slash, a comment, the line end.
bool ends_value(char c) { return is_blank(c) || c == ',' || c == '/' || c == '!' || c == '\n'; }

/// A fault met while reading; carried to `read_namelist`, which turns it into the status.
struct read_fault {
  namelist_error error;
  // Empty when the fault does not concern one key, such as a stray character between items.
  std::string key;
  std::string detail;
};

/// One value as read, before it is stored in the elements it is meant for.
struct value {
  // Holds any kind of value; read_value fills only the member that matches key.kind, and store
  // reads only that one.
  double real = 0.0;
  std::int32_t integer = 0;
  bool logical = false;
  std::string text;
};

// Wraps the text in double quotes for messages; quotes inside it are not escaped.
std::string quoted(std::string_view text) {
  std::string out(1, '"');
  out.append(text).push_back('"');
  return out;
}

/// Recursive-descent reader over the text. Positions never move backwards across a line end,
/// so `line_` is the line of the character at `pos_`.
class reader {
 public:
  // The record is referenced, not owned. Items are stored into it as they are read, so a fault
  // leaves the earlier items assigned.
  reader(std::string_view text, namelist_record& record) : s_(text), rec_(record) {}

  // group_opened is set before the items are read, so a fault inside the group still reports it as
  // opened. line is set after the catch, so both outcomes give the line where reading stopped.
  namelist_status read() {
    namelist_status st;
    try {
      if (!find_group()) {
        st.error = namelist_error::end_of_text;
        st.detail = "the text holds no group &" + std::string(group_name) + ".";
      } else {
        st.group_opened = true;
        read_items();
      }
    } catch (const read_fault& f) {
      st.error = f.error;
      st.key = f.key;
      st.detail = f.detail;
    }
    st.line = line_;
    return st;
  }

 private:
  std::string_view s_;
  namelist_record& rec_;
  std::size_t pos_ = 0;
  int line_ = 1;

  bool at_end() const { return pos_ >= s_.size(); }
  // Returns '\0' past the end, so a test such as peek() == '/' is false at the end without a
  // separate check.
  char peek(std::size_t ahead = 0) const { return pos_ + ahead < s_.size() ? s_[pos_ + ahead] : '\0'; }
  // Precondition: not at the end, since s_[pos_] is read unchecked; line_ counts each line feed
  // passed.
  void advance() {
    if (s_[pos_] == '\n') ++line_;
    ++pos_;
  }
  void skip_inline_blanks() {
    while (!at_end() && is_blank(peek())) advance();
  }
  void skip_to_next_line() {
    while (!at_end() && peek() != '\n') advance();
    if (!at_end()) advance();
  }
  // Blanks, line ends and comments between items and values.
  void skip_space() {
    // A comment is passed up to its line feed; the next turn of the loop consumes that feed as a
    // blank.
    while (!at_end()) {
      const char c = peek();
      if (is_blank(c) || c == '\n')
        advance();
      else if (c == '!')
        while (!at_end() && peek() != '\n') advance();
      else
        break;
    }
  }
  // The text at the reading position up to the next separator, for messages.
  std::string here() const {
    // Quotes at most 40 characters. If the position is on a separator, that single character is
    // quoted, so a stray "," shows as ",".
    std::size_t end = pos_;
    while (end < s_.size() && end - pos_ < 40 && !ends_value(s_[end])) ++end;
    if (end == pos_) return at_end() ? std::string("the end of the text") : quoted(s_.substr(pos_, 1));
    return quoted(s_.substr(pos_, end - pos_));
  }
  [[noreturn]] void malformed(const std::string& key, const std::string& detail) const {
    throw read_fault{namelist_error::malformed, key, detail};
  }

  // Returns an empty string when the position is not on a name character; callers test the
  // following character themselves.
  std::string read_name() {
    const std::size_t begin = pos_;
    while (!at_end() && is_name_char(peek())) advance();
    return std::string(s_.substr(begin, pos_ - begin));
  }

  // Passes over everything up to a line whose first non-blank character is "&" followed by the
  // group name (any letter case): text before the group and other groups are not read.
  bool find_group() {
    // For example, "  &hosm" is accepted, but "&HOSMX" is not. Reading resumes just after the
    // name, so items may follow on the opening line itself.
    while (!at_end()) {
      skip_inline_blanks();
      if (peek() == '&') {
        advance();
        if (upcased(read_name()) == group_name) return true;
      }
      skip_to_next_line();
    }
    return false;
  }

  // read_values stops before a "/" without consuming it, so the "/" is consumed here. Reaching the
  // end of the text before it is an end_of_text fault.
  void read_items() {
    for (;;) {
      skip_space();
      if (at_end())
        throw read_fault{
            namelist_error::end_of_text,
            {},
            "the text ended before the group &" + std::string(group_name) + " was closed by \"/\"."};
      const char c = peek();
      if (c == '/') {
        advance();
        return;
      }
      if (!is_letter(c)) malformed({}, "expected a key or the closing \"/\", found " + here() + ".");
      read_item();
    }
  }

  // Whether the reading position starts "name%": a designator, never a value.
  bool starts_designator() const {
    // Lets a value list stop at "nml%KEY" even when no "=" follows. read_item then reports the
    // missing "=" for that key.
    std::size_t q = pos_;
    if (q >= s_.size() || !is_letter(s_[q])) return false;
    while (q < s_.size() && is_name_char(s_[q])) ++q;
    return q < s_.size() && s_[q] == '%';
  }

  // Whether the reading position starts "name = ", "name(...) = " or "nml%key = ": the next item.
  bool starts_item() const {
    // The subscript scan stops at a line feed, so a "(" left open on its line is not an item.
    // Values such as T or F are not mistaken for items, because no "=" follows them.
    std::size_t q = pos_;
    if (q >= s_.size() || !is_letter(s_[q])) return false;
    while (q < s_.size() && (is_name_char(s_[q]) || s_[q] == '%')) ++q;
    while (q < s_.size() && is_blank(s_[q])) ++q;
    if (q < s_.size() && s_[q] == '(') {
      while (q < s_.size() && s_[q] != ')' && s_[q] != '\n') ++q;
      if (q >= s_.size() || s_[q] != ')') return false;
      ++q;
      while (q < s_.size() && is_blank(s_[q])) ++q;
    }
    return q < s_.size() && s_[q] == '=';
  }

  // Without a "%", a name that is in the key table is still refused: a bare key can only be met
  // here when a value list ended at it.
  const key_info& read_designator() {
    const std::string object = read_name();
    if (peek() != '%') {
      const std::string name = upcased(object);
      if (name == item_name)
        malformed({}, "the record NML cannot be set as a whole; set its keys one by one.");
      if (find_key(name))
        throw read_fault{namelist_error::unknown_key, name,
                         name + " does not stand at the start of its line: write one key per line."};
      throw read_fault{namelist_error::unknown_key, name, name + " is not a key of group HOSM."};
    }
    advance();  // the "%"
    if (!is_letter(peek()))
      malformed({}, "a key name must follow \"" + object + "%\", found " + here() +
                        " (a value list cannot continue on the next line).");
    const std::string component = upcased(read_name());
    if (upcased(object) != item_name)
      throw read_fault{namelist_error::unknown_key, upcased(object),
                       upcased(object) + " is not an item of group HOSM."};
    const key_info* key = find_key(component);
    if (!key)
      throw read_fault{namelist_error::unknown_key, component, component + " is not a key of group HOSM."};
    return *key;
  }

  // from_chars takes no leading "+", so the "+" is skipped. For "( -2 :", end covers "-2" and
  // gives -2. A lone "+" or "-" gives an empty or invalid span and is malformed.
  std::int64_t read_subscript(const std::string& key) {
    skip_inline_blanks();
    std::size_t end = pos_;
    if (end < s_.size() && (s_[end] == '+' || s_[end] == '-')) ++end;
    while (end < s_.size() && is_digit(s_[end])) ++end;
    std::int64_t v = 0;
    const char* first = s_.data() + pos_ + (peek() == '+' ? 1 : 0);
    const auto [ptr, ec] = std::from_chars(first, s_.data() + end, v);
    if (ec != std::errc() || ptr != s_.data() + end)
      malformed(key, "invalid subscript of " + key + ": " + here() + ".");
    while (pos_ < end) advance();
    skip_inline_blanks();
    return v;
  }

  // Without a subscript the values fill from element 1 to the end. With "(3)" only first changes,
  // so the values fill 3 to count. With "(2:4)" they fill 2 to 4. For a count of 10, "(0)" or
  // "(5:11)" is refused.
  void read_item() {
    const key_info& key = read_designator();
    const std::string name(key.name);
    std::int64_t first = 1;
    std::int64_t last = key.count;
    skip_inline_blanks();
    if (peek() == '(') {
      if (key.count == 1) malformed(name, name + " is not an array and takes no subscript.");
      advance();
      first = read_subscript(name);
      if (peek() == ':') {
        advance();
        last = read_subscript(name);
      }
      if (peek() != ')')
        malformed(name, "expected \")\" closing the subscript of " + name + ", found " + here() + ".");
      advance();
      if (first < 1 || last > key.count || first > last)
        malformed(name, "subscript of " + name + " outside 1 to " + std::to_string(key.count) + ".");
      skip_inline_blanks();
    }
    if (peek() != '=') malformed(name, "expected \"=\" after " + name + ", found " + here() + ".");
    advance();
    // Converts to 0-based indices.
    read_values(key, first - 1, last - 1);
  }

  // The values after "=": fills elements `index` to `last` (0-based) in order.
  void read_values(const key_info& key, std::int64_t index, std::int64_t last) {
    const std::string name(key.name);
    // Room runs from index to last inclusive; for example, with index 2 and last 3, two elements
    // fit.
    const auto make_room = [&](std::int64_t n) {
      if (n > last - index + 1)
        malformed(name, key.count == 1 ? name + " takes one value; more are given."
                                       : "more values for " + name + " than its elements.");
    };
    bool after_value = false;
    for (;;) {
      skip_space();
      // The "/" is left for read_items, and an end of text is reported there.
      if (at_end() || peek() == '/') return;
      if (peek() == ',') {
        advance();
        if (!after_value) {  // an empty place between separators: a null value
          make_room(1);
          ++index;
        }
        after_value = false;
        continue;
      }
      if (starts_item() || starts_designator()) return;

      std::int64_t repeat = 1;
      // Digits count as a repeat only when a "*" follows them. Otherwise the position has not
      // moved, and the digits are read as the value itself.
      if (is_digit(peek())) {
        std::size_t q = pos_;
        while (q < s_.size() && is_digit(s_[q])) ++q;
        if (q < s_.size() && s_[q] == '*') {
          const auto [ptr, ec] = std::from_chars(s_.data() + pos_, s_.data() + q, repeat);
          // A repeat count too large for 64 bits, or one of 0, is refused.
          if (ec != std::errc() || repeat < 1)
            malformed(name, "invalid repeat count " + here() + " for " + name + ".");
          while (pos_ <= q) advance();
          if (at_end() || ends_value(peek())) {  // "r*": r null values
            make_room(repeat);
            index += repeat;
            after_value = true;
            continue;
          }
        }
      }
      // The value is read once and stored repeat times, after the room for all of them is checked.
      const value v = read_value(key);
      make_room(repeat);
      for (std::int64_t k = 0; k < repeat; ++k) store(key, static_cast<std::size_t>(index++), v);
      after_value = true;
    }
  }

  std::string_view read_token() {
    const std::size_t begin = pos_;
    while (!at_end() && !ends_value(peek())) advance();
    return s_.substr(begin, pos_ - begin);
  }

  value read_value(const key_info& key) {
    const std::string name(key.name);
    value v;
    switch (key.kind) {
      case key_kind::text:
        v.text = read_text(key);
        break;
      case key_kind::integer: {
        const std::string where = here();
        // where is taken before the token is consumed, so the message quotes the offending text.
        std::string_view t = read_token();
        if (!t.empty() && t.front() == '+') t.remove_prefix(1);
        const auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v.integer);
        // Checked first, so 3000000000 gets the range message rather than "not an integer".
        if (ec == std::errc::result_out_of_range)
          malformed(name,
                    "the value " + where + " of " + name + " is outside the range of a 32-bit integer.");
        if (t.empty() || ec != std::errc() || ptr != t.data() + t.size())
          malformed(name, "the value " + where + " of " + name + " is not an integer.");
        break;
      }
      case key_kind::real: {
        const std::string where = here();
        if (!parse_real(read_token(), v.real))
          malformed(name, "the value " + where + " of " + name + " is not a real number.");
        break;
      }
      case key_kind::logical: {
        const std::string where = here();
        const std::string_view t = read_token();
        // Only the first letter after an optional "." is looked at, so ".true." and "Tx" both read
        // as true.
        const std::size_t i = (!t.empty() && t.front() == '.') ? 1 : 0;
        const char c = i < t.size() ? t[i] : '\0';
        if (c == 'T' || c == 't')
          v.logical = true;
        else if (c == 'F' || c == 'f')
          v.logical = false;
        else
          malformed(name, "the value " + where + " of " + name + " is not a logical (T or F).");
        break;
      }
    }
    return v;
  }

  // A real: sign, digits with an optional decimal point (or a point and digits), an optional
  // exponent introduced by e, E, d or D. Infinity and not-a-number are not accepted.
  static bool parse_real(std::string_view t, double& out) {
    // Copies the accepted characters, with d or D turned into e for strtod; for example, "1.5D3"
    // becomes "1.5e3", which is 1500. ".5" passes, but "." and "1e" do not. The scan excludes the
    // hexadecimal and infinity forms that strtod alone would accept.
    std::size_t i = 0;
    std::string number;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) number += t[i++];
    std::size_t digits = 0;
    while (i < t.size() && is_digit(t[i])) number += t[i++], ++digits;
    if (i < t.size() && t[i] == '.') {
      number += t[i++];
      while (i < t.size() && is_digit(t[i])) number += t[i++], ++digits;
    }
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E' || t[i] == 'd' || t[i] == 'D')) {
      number += 'e';
      ++i;
      if (i < t.size() && (t[i] == '+' || t[i] == '-')) number += t[i++];
      std::size_t exponent_digits = 0;
      while (i < t.size() && is_digit(t[i])) number += t[i++], ++exponent_digits;
      if (exponent_digits == 0) return false;
    }
    if (i != t.size()) return false;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(number.c_str(), &end);
    if (end != number.c_str() + number.size()) return false;
    // For example, "1e999" overflows to infinity and is refused.
    if (!std::isfinite(v)) return false;  // overflow
    out = v;
    return true;
  }

  // 'it''s' reads as it's. A "!" between the delimiters is kept as text, because no comment
  // skipping happens inside this loop.
  std::string read_text(const key_info& key) {
    const std::string name(key.name);
    const char delimiter = peek();
    if (delimiter != '\'' && delimiter != '"')
      malformed(name,
                "the text " + here() + " of " + name + " must stand between apostrophes or quotation marks.");
    advance();
    std::string text;
    for (;;) {
      if (at_end() || peek() == '\n') malformed(name, "the text of " + name + " is not closed on its line.");
      const char c = peek();
      advance();
      if (c == delimiter) {
        if (peek() != delimiter) break;
        advance();  // a doubled delimiter stands for one
      }
      text += c;
    }
    // Something glued to the closing delimiter, as in 'a'b, is refused.
    if (!at_end() && !ends_value(peek()))
      malformed(name, "unexpected " + here() + " after the text of " + name + ".");
    // Trailing blanks are dropped before the length is checked, so 'ab  ' fits a key of length 2
    // and is stored as ab.
    const std::size_t length = rtrim(text).size();
    if (length > static_cast<std::size_t>(key.length))
      throw read_fault{namelist_error::text_too_long, name,
                       "the text given for " + name + " has " + std::to_string(length) + " characters; " +
                           name + " holds at most " + std::to_string(key.length) + "."};
    text.resize(length);
    return text;
  }

  // index stays below key.count because of the subscript check and make_room. The element type
  // used in each cast must match the kind the key table gives.
  void store(const key_info& key, std::size_t index, const value& v) {
    void* base = key.address(rec_);
    switch (key.kind) {
      case key_kind::real:
        static_cast<double*>(base)[index] = v.real;
        break;
      case key_kind::integer:
        static_cast<std::int32_t*>(base)[index] = v.integer;
        break;
      case key_kind::logical:
        static_cast<bool*>(base)[index] = v.logical;
        break;
      case key_kind::text:
        static_cast<std::string*>(base)[index] = v.text;
        break;
    }
  }
};

// Trailing blanks are dropped and apostrophes doubled: "it's  " is written as 'it''s'.
std::string text_value(std::string_view text) {
  std::string out = "'";
  for (const char c : rtrim(text)) {
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
  return out;
}

// The written values of a key's elements.
std::vector<std::string> element_texts(const key_info& key, namelist_record& record) {
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(key.count));
  // address takes a mutable record, which is why callers pass one.
  void* base = key.address(record);
  for (std::size_t i = 0; i < static_cast<std::size_t>(key.count); ++i) {
    switch (key.kind) {
      case key_kind::real:
        out.push_back(free_form(static_cast<const double*>(base)[i]));
        break;
      case key_kind::integer:
        out.push_back(free_form(static_cast<long long>(static_cast<const std::int32_t*>(base)[i])));
        break;
      case key_kind::logical:
        out.push_back(free_form(static_cast<const bool*>(base)[i]));
        break;
      case key_kind::text:
        out.push_back(text_value(static_cast<const std::string*>(base)[i]));
        break;
    }
  }
  return out;
}

}  // namespace

namelist_status read_namelist(std::string_view text, namelist_record& record) {
  return reader(text, record).read();
}

std::string write_namelist(const namelist_record& record) {
  // The copy is made only to obtain a mutable record for the key table; the caller's record is not
  // changed.
  namelist_record copy = record;  // the key table hands out addresses into a mutable record
  std::string out = "&";
  out.append(group_name).push_back('\n');
  for (const key_info& key : hosm_keys()) {
    const std::vector<std::string> values = element_texts(key, copy);
    out.append(" ").append(item_name).append("%").append(key.name).append(" = ");
    for (std::size_t i = 0; i < values.size();) {
      std::size_t run = 1;
      while (i + run < values.size() && values[i + run] == values[i]) ++run;
      if (i > 0) out += ", ";
      if (run > 1) out += std::to_string(run) + "*";
      out += values[i];
      i += run;
    }
    out += "\n";
  }
  out += "/\n";
  return out;
}

}  // namespace nerix
