#include "initial_conditions/spectrum_file.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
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

// After the last value of the spectrum: the line number of the first line that is not blank when
// it begins with a number (a further value or row), else 0. Text there is not read.
int number_after_spectrum(free_format_reader& reader) {
  std::string text;
  while (reader.read_line(text)) {
    if (trim(text).empty()) continue;
    return number_after_values(text, 0) ? reader.line_number() : 0;
  }
  return 0;
}

// Directions closer than this [degrees] are one direction. The table reckons a direction with 360
// degrees added or taken off, to a rounding of some 1e-16 of that sum, so it cannot keep apart
// directions much closer than that; and two columns a subnormal difference apart make the
// bilinear interpolation divide a product that underflows to 0 by another (a sea of NaN from the
// directions 0 and 5e-324). A margin of 1e-12 of the sum (3.6e-10 degrees for directions from 0 to
// 360) keeps every interval of the axis far from both, and lies far below any direction
// resolution of a measured or modelled spectrum.
double direction_resolution(double a, double b) {
  return 1e-12 * (360.0 + std::max(std::abs(a), std::abs(b)));
}

// The first direction that is not finite or repeats an earlier one (closer to it than the table
// tells apart), or whose spread with the others keeps the axis wrapped by 360 degrees from
// increasing strictly.
std::optional<spectrum_file_fault> direction_problem(const spectrum_file_data& data) {
  const std::vector<double>& dirs = data.dirs;
  for (std::size_t d = 0; d < dirs.size(); ++d) {
    if (!std::isfinite(dirs[d]))
      return spectrum_file_fault{line_of(data.dir_lines, d),
                                 "the direction " + free_form(dirs[d]) + " is not a finite number."};
    for (std::size_t e = 0; e < d; ++e) {
      if (dirs[e] == dirs[d])
        return spectrum_file_fault{line_of(data.dir_lines, d), "the direction " + free_form(dirs[d]) +
                                                                   " is given a second time (first on line " +
                                                                   free_form(line_of(data.dir_lines, e)) +
                                                                   "); each direction is given once."};
      const double resolution = direction_resolution(dirs[e], dirs[d]);
      if (std::abs(dirs[d] - dirs[e]) < resolution)
        return spectrum_file_fault{line_of(data.dir_lines, d),
                                   "the direction " + free_form(dirs[d]) +
                                       " is given a second time (first on line " +
                                       free_form(line_of(data.dir_lines, e)) + " as " + free_form(dirs[e]) +
                                       "): directions less than " + free_form_rounded(resolution, 6) +
                                       " degrees apart are one direction; each direction is given once."};
    }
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

  // A count smaller than the values given would drop the last of them without a word (the rest
  // of a line after a read is not read): the first further number is a fault of the count.
  auto count_fault = [&data, &reader](std::string_view what, std::string_view count_key, int count,
                                      int count_line) {
    if (data.count_fault) return;
    data.count_fault =
        spectrum_file_fault{reader.line_number(), std::string(what) + " " + std::string(count_key) + " = " +
                                                      free_form(count) + " (line " + free_form(count_line) +
                                                      "); the count must match the values given."};
  };

  if (auto fault = label_fault(reader, spectrum_label_freqs)) return {std::nullopt, std::move(*fault)};
  reader.read_reals(data.freqs, n_freq);
  for (std::size_t j = 0; j < n_freq; ++j) data.freq_lines.push_back(reader.value_line(j));
  if (reader.number_after_read())
    count_fault("more frequencies are given than", "n_freq", data.n_freq, data.n_freq_line);
  if (two_d) {
    if (auto fault = label_fault(reader, spectrum_label_dirs)) return {std::nullopt, std::move(*fault)};
    reader.read_reals(data.dirs, n_dir);
    for (std::size_t d = 0; d < n_dir; ++d) data.dir_lines.push_back(reader.value_line(d));
    if (reader.number_after_read())
      count_fault("more directions are given than", "n_dir", data.n_dir, data.n_dir_line);
  }
  if (auto fault = label_fault(reader, spectrum_label_spectrum)) return {std::nullopt, std::move(*fault)};
  if (two_d) {
    for (std::size_t j = 0; j < n_freq; ++j) {
      reader.read_reals(data.values, n_dir);
      for (std::size_t d = 0; d < n_dir; ++d) data.value_lines.push_back(reader.value_line(d));
      if (reader.number_after_read())
        count_fault(
            "row " + free_form(static_cast<long long>(j) + 1) + " of the spectrum holds more values than",
            "n_dir", data.n_dir, data.n_dir_line);
    }
  } else {
    // One value per line: only the first number of each line counts.
    for (std::size_t j = 0; j < n_freq; ++j) {
      data.values.push_back(reader.read_real());
      data.value_lines.push_back(reader.value_line(0));
    }
  }
  if (const int line = number_after_spectrum(reader); line > 0 && !data.count_fault) {
    data.count_fault = spectrum_file_fault{
        line,
        std::string(two_d ? "the spectrum holds more rows than" : "the spectrum holds more values than") +
            " n_freq = " + free_form(data.n_freq) + " (line " + free_form(data.n_freq_line) +
            "); the count must match the values given."};
  }
  return {std::move(data), {}};
}

std::optional<spectrum_file_fault> spectrum_file_problem(const spectrum_file_data& data) {
  if (data.n_freq < 1)
    return spectrum_file_fault{data.n_freq_line, "the file holds no frequencies (n_freq < 1)."};
  if (data.kind == spectrum_kind::frequency_direction && data.n_dir < 1)
    return spectrum_file_fault{data.n_dir_line, "the file holds no directions (n_dir < 1)."};
  if (data.count_fault) return data.count_fault;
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
  // A density at one frequency spans no band and so holds no variance.
  if (data.n_freq == 1)
    return spectrum_file_fault{
        data.n_freq_line,
        "one frequency spans no band of the spectrum, and so no variance; give at least "
        "two (n_freq >= 2)."};
  return std::nullopt;
}

double significant_wave_height(const spectrum_file_data& data) {
  const bool two_d = data.kind == spectrum_kind::frequency_direction;
  const int n_freq = data.n_freq;
  const int n_dir = two_d ? data.n_dir : 1;
  // Integral over the directions of each frequency's row [per Hz]: the trapezoidal rule around
  // the circle, the sorted directions closed by the first one plus 360 degrees.
  std::vector<double> row(static_cast<std::size_t>(n_freq));
  std::vector<int> order(static_cast<std::size_t>(n_dir));
  for (int d = 0; d < n_dir; ++d) order[static_cast<std::size_t>(d)] = d;
  if (two_d)
    std::sort(order.begin(), order.end(), [&data](int a, int b) {
      return data.dirs[static_cast<std::size_t>(a)] < data.dirs[static_cast<std::size_t>(b)];
    });
  const double radian = std::numbers::pi / 180.0;
  for (int j = 0; j < n_freq; ++j) {
    double sum = 0.0;
    if (!two_d) {
      sum = data.value(j);
    } else {
      for (int m = 0; m < n_dir; ++m) {
        const int a = order[static_cast<std::size_t>(m)];
        const int b = order[static_cast<std::size_t>((m + 1) % n_dir)];
        double width = data.dirs[static_cast<std::size_t>(b)] - data.dirs[static_cast<std::size_t>(a)];
        if (m + 1 == n_dir) width += 360.0;
        sum += 0.5 * (data.value(j, a) + data.value(j, b)) * width * radian;
      }
    }
    row[static_cast<std::size_t>(j)] = sum;
  }
  double m0 = 0.0;
  for (std::size_t j = 1; j < row.size(); ++j)
    m0 += 0.5 * (row[j - 1] + row[j]) * (data.freqs[j] - data.freqs[j - 1]);
  return 4.0 * std::sqrt(m0);
}

}  // namespace nerix
