/*
 * Reads list-directed data in three layers: read_free_real classifies one item as finite, not
 * finite, too large or no number; read_reals_in_text and number_after_values apply it across one
 * line of text; free_format_reader walks a whole file item by item. Each reader read begins with
 * begin_read, which clears the per-read state, then pulls items through next_token, which fetches
 * lines via next_line as needed and records each item's line in value_lines_. backspace sets
 * line_again_ so that next_line hands the kept line_ back once more, and number_after_read relies
 * on this to look at the last line of a read again.
 */
#include "numerics/free_format.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>
#include <vector>

#include "framework/fatal.hpp"
#include "framework/listing.hpp"
#include "framework/text.hpp"

namespace nerix {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool ends_item(char c) { return is_blank(c) || c == ',' || c == '/'; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// `b` must be given in lower case; only `a` is folded, so "NaN" and "NAN" both match "nan".
bool same_word(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  return true;
}

// Shows a token in a message, cut when it is long.
std::string shown(std::string_view token) {
  constexpr std::size_t max_shown = 40;
  std::string text(1, '\'');
  text.append(token.substr(0, max_shown));
  if (token.size() > max_shown) text.append("...");
  text.push_back('\'');
  return text;
}

}  // namespace

real_form read_free_real(std::string_view token, double& value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
  const std::string_view body = token.substr(i);
  // The body is everything after the sign, so "-nan" and "+NaN" read as NaN, and the sign of a NaN
  // is dropped.
  if (same_word(body, "nan")) {
    value = std::numeric_limits<double>::quiet_NaN();
    return real_form::not_finite;
  }
  if (same_word(body, "inf") || same_word(body, "infinity")) {
    value = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return real_form::not_finite;
  }
  // Mantissa: digits with an optional decimal point, at least one digit.
  std::string normal;
  normal.reserve(token.size());
  // The mantissa is rebuilt in `normal` because std::from_chars accepts no leading '+' and no 'd'
  // exponent; a '+' sign is simply not copied.
  if (negative) normal.push_back('-');
  std::size_t digits = 0;
  while (i < token.size() && is_digit(token[i])) normal.push_back(token[i++]), ++digits;
  if (i < token.size() && token[i] == '.') {
    normal.push_back(token[i++]);
    while (i < token.size() && is_digit(token[i])) normal.push_back(token[i++]), ++digits;
  }
  // A sign alone, "." or "+.e5" has no digit and is no number.
  if (digits == 0) return real_form::no_number;
  // Exponent: e, E, d or D, optional sign, at least one digit; or a sign and digits without the
  // letter (1.0+300), the form some programs give exponents of three digits.
  if (i < token.size()) {
    const char e = token[i];
    const bool letter = e == 'e' || e == 'E' || e == 'd' || e == 'D';
    // Any other character after the mantissa, as in "1.5x", makes the item no number.
    if (!letter && e != '+' && e != '-') return real_form::no_number;
    // Every exponent form becomes 'e': "1.0D+3" turns into "1.0e+3", and "1.0+300" into
    // "1.0e+300".
    normal.push_back('e');
    if (letter) ++i;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) normal.push_back(token[i++]);
    std::size_t exp_digits = 0;
    while (i < token.size() && is_digit(token[i])) normal.push_back(token[i++]), ++exp_digits;
    // Characters after the exponent digits, as in "1e5x", are refused.
    if (exp_digits == 0 || i != token.size()) return real_form::no_number;
  }
  const char* first = normal.data();
  const char* last = normal.data() + normal.size();
  const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
  // std::from_chars leaves `value` unset when out of range, so strtod settles the case: "1e-400"
  // gives 0 and reads as finite, "1e400" gives infinity and is too_large.
  if (ec == std::errc::result_out_of_range && end == last) {
    // Out of range: a value below the smallest normal double still reads, as a subnormal or
    // zero; only an overflow is an error.
    const double v = std::strtod(normal.c_str(), nullptr);
    if (std::isinf(v)) return real_form::too_large;
    value = v;
    return real_form::finite;
  }
  // end == last requires that the whole rebuilt text was consumed.
  return ec == std::errc{} && end == last ? real_form::finite : real_form::no_number;
}

bool parse_free_real(std::string_view token, double& value) {
  const real_form form = read_free_real(token, value);
  // too_large and no_number both give false; NaN and the infinities give true.
  return form == real_form::finite || form == real_form::not_finite;
}

std::optional<unread_real> read_reals_in_text(std::string_view text, std::span<double> values,
                                              bool finite_only) {
  std::size_t pos = 0;
  // False at the start, so a leading comma stands for an empty value; after a value one comma
  // separates, and a second comma is again empty.
  bool comma_allowed = false;
  for (std::size_t n = 0; n < values.size(); ++n) {
    for (;;) {
      while (pos < text.size() && is_blank(text[pos])) ++pos;
      // Running out of text is a missing item at index n: "1 2" read for three values stops at
      // index 2.
      if (pos >= text.size()) return unread_real{n, {}, real_form::no_number};
      if (text[pos] == ',') {
        if (!comma_allowed) return unread_real{n, {}, real_form::no_number};
        comma_allowed = false;
        ++pos;
        continue;
      }
      if (text[pos] == '/') return unread_real{n, {}, real_form::no_number};
      break;
    }
    const std::size_t begin = pos;
    while (pos < text.size() && !ends_item(text[pos])) ++pos;
    const std::string_view item = text.substr(begin, pos - begin);
    const real_form form = read_free_real(item, values[n]);
    // NaN or an infinity stops the read only when finite_only is set.
    if (form != real_form::finite && (finite_only || form != real_form::not_finite))
      return unread_real{n, item, form};
    comma_allowed = true;
  }
  return std::nullopt;
}

bool read_reals_from_text(std::string_view text, std::span<double> values) {
  return !read_reals_in_text(text, values, false).has_value();
}

bool number_after_values(std::string_view text, std::size_t count) {
  // One slot beyond `count` is read, so the result shows whether a further item is a number. For
  // "1 2 1e999" with count 2 the read stops at index 2 as too_large, which counts as a number
  // given; stopping at an earlier index means fewer values and gives false.
  std::vector<double> values(count + 1);
  const std::optional<unread_real> stop = read_reals_in_text(text, values, false);
  return !stop || (stop->index == count && stop->form == real_form::too_large);
}

// path_ is declared before in_, so it is already trimmed when in_ opens it.
free_format_reader::free_format_reader(std::string_view path) : path_(rtrim(path)), in_(path_) {
  // A folder is no file to read, and is refused as one that cannot be opened.
  if (!in_.is_open()) in_.refuse();
}

void free_format_reader::fail(std::string_view what) const {
  print_line("Error reading file ", path_, ", line ", line_number_, ": ", what);
  error_stop();
}

// After backspace the kept line_ is served again without reading; line_number_ is incremented
// either way because backspace lowered it.
bool free_format_reader::next_line() {
  if (line_again_) {
    line_again_ = false;
  } else if (!in_.next(line_)) {
    // A failed read or an overlong line is no end of the file: it ends the run at its line.
    if (in_.failure() != line_failure::none) in_.refuse();
    return false;
  }
  ++line_number_;
  pos_ = 0;
  return true;
}

// need_line_ makes each read start on a fresh line, so whatever the previous read left on its last
// line is dropped.
void free_format_reader::begin_read() {
  value_lines_.clear();
  need_line_ = true;
  comma_allowed_ = false;
}

// A line end leaves comma_allowed_ as it was, so "1," ending one line followed by "2" on the next
// reads 1 and 2 with that comma as separator.
free_format_reader::token_end free_format_reader::next_token(std::string& token, bool quoted_allowed) {
  for (;;) {
    if (need_line_) {
      if (!next_line()) fail("the file ends before all values were read.");
      need_line_ = false;
    }
    while (pos_ < line_.size() && is_blank(line_[pos_])) ++pos_;
    if (pos_ >= line_.size()) {
      need_line_ = true;  // a line end separates items like a blank
      continue;
    }
    const char c = line_[pos_];
    // A comma where no value precedes it yields an empty token, which numeric reads refuse and
    // read_text returns as empty text.
    if (c == ',') {
      ++pos_;
      if (comma_allowed_) {
        comma_allowed_ = false;
        continue;
      }
      token.clear();
      return token_end::value;  // an empty value
    }
    if (c == '/') {
      ++pos_;
      token.clear();
      return token_end::slash;
    }
    break;
  }
  token.clear();
  const char c = line_[pos_];
  if (quoted_allowed && (c == '\'' || c == '"')) {
    ++pos_;
    for (;;) {
      if (pos_ >= line_.size()) break;  // an unclosed text ends with its line
      if (line_[pos_] == c) {
        // A doubled delimiter stands for itself: 'it''s' gives it's.
        if (pos_ + 1 < line_.size() && line_[pos_ + 1] == c) {
          token.push_back(c);
          pos_ += 2;
          continue;
        }
        ++pos_;
        break;
      }
      token.push_back(line_[pos_++]);
    }
  } else {
    const std::size_t begin = pos_;
    while (pos_ < line_.size() && !ends_item(line_[pos_])) ++pos_;
    token.assign(line_, begin, pos_ - begin);
  }
  comma_allowed_ = true;
  // Recorded for value_line and number_after_read; the empty value returned above records no line.
  value_lines_.push_back(line_number_);
  return token_end::value;
}

double free_format_reader::parse_real(const std::string& token) const {
  double value = 0.0;
  if (!parse_free_real(token, value)) fail(shown(token) + " is not a real number.");
  return value;
}

std::int32_t free_format_reader::parse_integer(const std::string& token) const {
  // The '+' is skipped because std::from_chars rejects it; a 64-bit read lets "3000000000" be
  // caught by the range test instead of failing as unparsable.
  std::size_t start = !token.empty() && token[0] == '+' ? 1 : 0;
  std::int64_t value = 0;
  const char* first = token.data() + start;
  const char* last = token.data() + token.size();
  const auto [end, ec] = std::from_chars(first, last, value);
  if (ec != std::errc{} || end != last || first == last || value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max())
    fail(shown(token) + " is not an integer.");
  return static_cast<std::int32_t>(value);
}

void free_format_reader::read_reals(std::span<double> values) {
  begin_read();
  std::string token;
  for (double& v : values) {
    if (next_token(token, false) == token_end::slash)
      fail("a '/' ends the read before all values were read.");
    if (token.empty()) fail("empty value: a comma stands where a number is expected.");
    v = parse_real(token);
  }
}

// Values are appended one by one, so an oversized count reaches the end-of-file failure before any
// large allocation.
void free_format_reader::read_reals(std::vector<double>& values, std::size_t count) {
  begin_read();
  std::string token;
  for (std::size_t n = 0; n < count; ++n) {
    if (next_token(token, false) == token_end::slash)
      fail("a '/' ends the read before all values were read.");
    if (token.empty()) fail("empty value: a comma stands where a number is expected.");
    values.push_back(parse_real(token));
  }
}

void free_format_reader::read_integers(std::span<std::int32_t> values) {
  begin_read();
  std::string token;
  for (std::int32_t& v : values) {
    if (next_token(token, false) == token_end::slash)
      fail("a '/' ends the read before all values were read.");
    if (token.empty()) fail("empty value: a comma stands where a number is expected.");
    v = parse_integer(token);
  }
}

double free_format_reader::read_real() {
  double v = 0.0;
  read_reals(std::span<double>(&v, 1));
  return v;
}

std::int32_t free_format_reader::read_integer() {
  std::int32_t v = 0;
  read_integers(std::span<std::int32_t>(&v, 1));
  return v;
}

std::string free_format_reader::read_text(std::size_t max_length) {
  begin_read();
  std::string token;
  // A slash gives empty text, as does a leading comma.
  if (next_token(token, true) == token_end::slash) token.clear();
  if (token.size() > max_length) token.resize(max_length);
  return token;
}

bool free_format_reader::read_line(std::string& line) {
  begin_read();
  if (!next_line()) return false;
  line = line_;
  pos_ = line_.size();
  return true;
}

void free_format_reader::backspace() {
  // Only one line is kept, so a second backspace without a read in between does nothing, and with
  // nothing read there is no line to return to.
  if (line_number_ == 0 || line_again_) return;
  line_again_ = true;
  --line_number_;
  pos_ = 0;
  begin_read();
}

bool free_format_reader::number_after_read() {
  if (value_lines_.empty()) return false;
  const auto on_last_line =
      static_cast<std::size_t>(std::count(value_lines_.begin(), value_lines_.end(), value_lines_.back()));
  backspace();
  std::string line;
  // read_line leaves pos_ at the line end and need_line_ set, so the next read continues from the
  // following line.
  return read_line(line) && number_after_values(line, on_last_line);
}

void free_format_reader::rewind() {
  // State is reset so that line numbers count from 1 again and no kept line is served twice.
  if (!in_.rewind()) in_.refuse();
  line_again_ = false;
  line_number_ = 0;
  line_.clear();
  pos_ = 0;
  begin_read();
}

}  // namespace nerix
