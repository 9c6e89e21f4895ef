#include "initial_conditions/spectrum_file.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "framework/format.hpp"
#include "framework/text.hpp"
#include "numerics/free_format.hpp"

namespace nerix {
namespace {

// Labels are read as text values kept to 10 characters.
constexpr std::size_t label_length = 10;

// Reads the next label: nothing when it is `expected`, else where it stands and what it is.
std::optional<spectrum_label_fault> label_fault(free_format_reader& reader, std::string_view expected) {
  std::string found = reader.read_text(label_length);
  if (same_text(found, expected)) return std::nullopt;
  return spectrum_label_fault{reader.line_number(), expected, std::move(found)};
}

// The line of item i of a list of lines; data built in memory carry no lines (0).
int line_of(const std::vector<int>& lines, std::size_t i) { return i < lines.size() ? lines[i] : 0; }

// The first direction that is not finite or repeats an earlier one, or whose spread with the others
// keeps the axis wrapped by 360 degrees from increasing strictly.
std::optional<spectrum_file_fault> direction_problem(const spectrum_file_data& data) {
  const std::vector<double>& dirs = data.dirs;
  for (std::size_t d = 0; d < dirs.size(); ++d) {
    if (!std::isfinite(dirs[d]))
      return spectrum_file_fault{line_of(data.dir_lines, d),
                                 "the direction " + free_form(dirs[d]) + " is not a finite number."};
    for (std::size_t e = 0; e < d; ++e)
      if (dirs[e] == dirs[d])
        return spectrum_file_fault{line_of(data.dir_lines, d), "the direction " + free_form(dirs[d]) +
                                                                   " is given a second time (first on line " +
                                                                   free_form(line_of(data.dir_lines, e)) +
                                                                   "); each direction is given once."};
  }
  if (dirs.empty()) return std::nullopt;
  const auto [lowest, highest] = std::minmax_element(dirs.begin(), dirs.end());
  // The wrapped axis runs highest - 360, lowest, ..., highest, lowest + 360.
  if (!(*highest - 360.0 < *lowest && *highest < *lowest + 360.0))
    return spectrum_file_fault{
        line_of(data.dir_lines, 0),
        "the directions from " + free_form(*lowest) + " to " + free_form(*highest) +
            " lie 360 degrees or more apart; as directions repeat every 360 degrees (0 and "
            "360 are one), they must lie within less than 360 degrees."};
  return std::nullopt;
}

}  // namespace

std::string spectrum_label_fault::where_and_what() const {
  return "line " + free_form(line) + ": the label '" + std::string(expected) + "' is expected, not '" +
         found + "'.";
}

spectrum_file_reading read_spectrum_file(std::string_view path, spectrum_kind kind) {
  const bool two_d = kind == spectrum_kind::frequency_direction;
  spectrum_file_data data;
  data.kind = kind;
  free_format_reader reader(path);

  if (auto fault = label_fault(reader, spectrum_label_n_freq)) return {std::nullopt, std::move(*fault)};
  data.n_freq = reader.read_integer();
  data.n_freq_line = reader.line_number();
  if (data.n_freq < 1) return {std::move(data), {}};
  if (two_d) {
    if (auto fault = label_fault(reader, spectrum_label_n_dir)) return {std::nullopt, std::move(*fault)};
    data.n_dir = reader.read_integer();
    data.n_dir_line = reader.line_number();
    if (data.n_dir < 1) return {std::move(data), {}};
  }
  const auto n_freq = static_cast<std::size_t>(data.n_freq);
  const auto n_dir = static_cast<std::size_t>(data.n_dir);

  if (auto fault = label_fault(reader, spectrum_label_freqs)) return {std::nullopt, std::move(*fault)};
  reader.read_reals(data.freqs, n_freq);
  for (std::size_t j = 0; j < n_freq; ++j) data.freq_lines.push_back(reader.value_line(j));
  if (two_d) {
    if (auto fault = label_fault(reader, spectrum_label_dirs)) return {std::nullopt, std::move(*fault)};
    reader.read_reals(data.dirs, n_dir);
    for (std::size_t d = 0; d < n_dir; ++d) data.dir_lines.push_back(reader.value_line(d));
  }
  if (auto fault = label_fault(reader, spectrum_label_spectrum)) return {std::nullopt, std::move(*fault)};
  if (two_d) {
    for (std::size_t j = 0; j < n_freq; ++j) {
      reader.read_reals(data.values, n_dir);
      for (std::size_t d = 0; d < n_dir; ++d) data.value_lines.push_back(reader.value_line(d));
    }
  } else {
    // One value per line: only the first number of each line counts.
    for (std::size_t j = 0; j < n_freq; ++j) {
      data.values.push_back(reader.read_real());
      data.value_lines.push_back(reader.value_line(0));
    }
  }
  return {std::move(data), {}};
}

std::optional<spectrum_file_fault> spectrum_file_problem(const spectrum_file_data& data) {
  if (data.n_freq < 1)
    return spectrum_file_fault{data.n_freq_line, "the file holds no frequencies (n_freq < 1)."};
  if (data.kind == spectrum_kind::frequency_direction && data.n_dir < 1)
    return spectrum_file_fault{data.n_dir_line, "the file holds no directions (n_dir < 1)."};
  double previous = 0.0;
  for (std::size_t j = 0; j < data.freqs.size(); ++j) {
    const double f = data.freqs[j];
    if (!(f > previous) || !std::isfinite(f))
      return spectrum_file_fault{line_of(data.freq_lines, j),
                                 "the frequencies must be positive, finite and strictly increasing."};
    previous = f;
  }
  if (std::optional<spectrum_file_fault> fault = direction_problem(data)) return fault;
  for (std::size_t i = 0; i < data.values.size(); ++i) {
    const double s = data.values[i];
    if (!(s >= 0.0) || !std::isfinite(s))
      return spectrum_file_fault{line_of(data.value_lines, i),
                                 "the spectral values must be finite and not negative."};
  }
  return std::nullopt;
}

spectrum_file_fault uncovered_direction(const spectrum_file_data& data, double first, double last,
                                        double theta) {
  return spectrum_file_fault{line_of(data.dir_lines, 0),
                             "the directions, wrapped by 360 degrees at both ends, reach from " +
                                 free_form(first) + " to " + free_form(last) + " and miss the direction " +
                                 free_form(theta) +
                                 " of a grid wave; directions from 0 to 360 degrees reach every direction."};
}

}  // namespace nerix
