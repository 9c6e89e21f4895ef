#include "physics/data_table.hpp"

#include <cmath>
#include <string>

#include "framework/fatal.hpp"
#include "framework/listing.hpp"
#include "numerics/free_format.hpp"

namespace nerix {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool ends_item(char c) { return is_blank(c) || c == ',' || c == '/'; }

// Position just after the second item of `text` (items separated by blanks or one comma), or
// npos when the text holds fewer than two items.
std::size_t end_of_second_item(std::string_view text) {
  std::size_t pos = 0;
  for (int item = 0; item < 2; ++item) {
    while (pos < text.size() && (is_blank(text[pos]) || (item == 1 && text[pos] == ','))) ++pos;
    if (pos >= text.size()) return std::string_view::npos;
    while (pos < text.size() && !ends_item(text[pos])) ++pos;
  }
  return pos;
}

// Whether `token` is written as a real in free format, whatever its size: an optional sign,
// digits with an optional decimal point (one digit at least), an optional exponent (e, E, d or D
// or a sign alone, then digits). Such a token that `parse_free_real` refuses overflows a double.
bool has_real_form(std::string_view token) {
  std::size_t i = 0;
  auto skip_sign = [&] {
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
  };
  auto skip_digits = [&] {
    const std::size_t begin = i;
    while (i < token.size() && token[i] >= '0' && token[i] <= '9') ++i;
    return i - begin;
  };
  skip_sign();
  std::size_t digits = skip_digits();
  if (i < token.size() && token[i] == '.') {
    ++i;
    digits += skip_digits();
  }
  if (digits == 0) return false;
  if (i == token.size()) return true;
  const char e = token[i];
  if (e == 'e' || e == 'E' || e == 'd' || e == 'D')
    ++i;
  else if (e != '+' && e != '-')
    return false;
  skip_sign();
  return skip_digits() > 0 && i == token.size();
}

// Of a data line that does not begin with two finite numbers: the first of its two leading items
// that is written as a number but is not a finite one (NaN, an infinity, a value beyond the range
// of a double); empty when the line fails otherwise (fewer than two items, an item that is no
// number). The items are separated as `read_reals_from_text` separates them.
std::string_view non_finite_item(std::string_view text) {
  std::size_t pos = 0;
  bool comma_allowed = false;
  for (int item = 0; item < 2; ++item) {
    for (;;) {
      while (pos < text.size() && is_blank(text[pos])) ++pos;
      if (pos >= text.size() || text[pos] == '/') return {};
      if (text[pos] != ',') break;
      if (!comma_allowed) return {};
      comma_allowed = false;
      ++pos;
    }
    const std::size_t begin = pos;
    while (pos < text.size() && !ends_item(text[pos])) ++pos;
    const std::string_view token = text.substr(begin, pos - begin);
    double value = 0.0;
    if (!parse_free_real(token, value)) return has_real_form(token) ? token : std::string_view{};
    if (!std::isfinite(value)) return token;
    comma_allowed = true;
  }
  return {};
}

}  // namespace

void refuse_table(std::string_view path, int line, std::string_view what) {
  if (line > 0)
    print_line("Error reading file ", path, ", line ", line, ": ", what);
  else
    print_line("Error reading file ", path, ": ", what);
  error_stop();
}

two_column_table read_two_column_table(std::string_view path, data_line_check check) {
  free_format_reader file(path);
  two_column_table table;
  std::string line;
  while (file.read_line(line)) {
    const bool longer = line.size() > data_line_length;
    std::string_view data(line);
    if (longer) data = data.substr(0, data_line_length);
    const std::size_t comment = data.find_first_of("#!");
    if (comment != std::string_view::npos) data = data.substr(0, comment);
    bool blank = true;
    for (char c : data) blank = blank && is_blank(c);
    if (blank) continue;

    double v[2] = {};
    if (!read_reals_from_text(data, v) || !std::isfinite(v[0]) || !std::isfinite(v[1])) {
      const std::string_view bad = non_finite_item(data);
      if (!bad.empty()) file.fail("the value '" + std::string(bad) + "' is not a finite number.");
      file.fail("a data line needs two numbers.");
    }
    // A number cut in two by the end of the line's 128 characters would be read as another
    // number: refuse it rather than read a wrong value.
    if (longer && comment == std::string_view::npos && end_of_second_item(data) == data_line_length &&
        !ends_item(line[data_line_length]) && line[data_line_length] != '#' && line[data_line_length] != '!')
      file.fail("a number runs past character 128 of the line.");
    if (check != nullptr) {
      const std::string problem = check(v[0], v[1]);
      if (!problem.empty()) file.fail(problem);
    }
    table.first.push_back(v[0]);
    table.second.push_back(v[1]);
    table.line.push_back(file.line_number());
  }
  return table;
}

}  // namespace nerix
