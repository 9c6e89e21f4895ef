#include "physics/data_table.hpp"

#include <optional>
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
    // An item written as a number that is not a finite one (NaN, an infinity, a value beyond the
    // range of a double) is named; a line that falls short otherwise needs two numbers.
    if (const std::optional<unread_real> bad = read_reals_in_text(data, v, true)) {
      if (bad->form == real_form::not_finite || bad->form == real_form::too_large)
        file.fail("the value '" + std::string(bad->item) + "' is not a finite number.");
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
