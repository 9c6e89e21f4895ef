#include "initial_conditions/spectrum_file.hpp"

#include <cmath>

#include "framework/text.hpp"
#include "numerics/free_format.hpp"

namespace nerix {
namespace {

// Labels are read as text values kept to 10 characters.
constexpr std::size_t label_length = 10;

bool label_matches(free_format_reader& reader, std::string_view expected) {
  return same_text(reader.read_text(label_length), expected);
}

}  // namespace

std::optional<spectrum_file_data> read_spectrum_file(std::string_view path, spectrum_kind kind) {
  const bool two_d = kind == spectrum_kind::frequency_direction;
  spectrum_file_data data;
  data.kind = kind;
  free_format_reader reader(path);

  if (!label_matches(reader, spectrum_label_n_freq)) return std::nullopt;
  data.n_freq = reader.read_integer();
  data.n_freq_line = reader.line_number();
  if (data.n_freq < 1) return data;
  if (two_d) {
    if (!label_matches(reader, spectrum_label_n_dir)) return std::nullopt;
    data.n_dir = reader.read_integer();
    data.n_dir_line = reader.line_number();
    if (data.n_dir < 1) return data;
  }
  const auto n_freq = static_cast<std::size_t>(data.n_freq);
  const auto n_dir = static_cast<std::size_t>(data.n_dir);

  if (!label_matches(reader, spectrum_label_freqs)) return std::nullopt;
  reader.read_reals(data.freqs, n_freq);
  for (std::size_t j = 0; j < n_freq; ++j) data.freq_lines.push_back(reader.value_line(j));
  if (two_d) {
    if (!label_matches(reader, spectrum_label_dirs)) return std::nullopt;
    reader.read_reals(data.dirs, n_dir);
  }
  if (!label_matches(reader, spectrum_label_spectrum)) return std::nullopt;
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
  return data;
}

std::optional<spectrum_file_fault> spectrum_file_problem(const spectrum_file_data& data) {
  // Data built in memory carry no lines.
  auto line_of = [](const std::vector<int>& lines, std::size_t i) { return i < lines.size() ? lines[i] : 0; };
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
  for (std::size_t i = 0; i < data.values.size(); ++i) {
    const double s = data.values[i];
    if (!(s >= 0.0) || !std::isfinite(s))
      return spectrum_file_fault{line_of(data.value_lines, i),
                                 "the spectral values must be finite and not negative."};
  }
  return std::nullopt;
}

}  // namespace nerix
