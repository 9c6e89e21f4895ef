#include "run/input_check_spectrum.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "framework/text.hpp"
#include "initial_conditions/spectrum_file.hpp"
#include "numerics/finite.hpp"
#include "run/input_check_blocks.hpp"

namespace nerix {
namespace {

spectrum_periods read_periods(std::string_view file, spectrum_kind kind, std::string_view format_message) {
  using namespace input_check;
  const std::optional<spectrum_file_data> data = read_spectrum_file(file, kind);
  if (!data) error_block(header_inconsistent, {format_message}, illegal_combination);
  const std::string problem = spectrum_file_problem(*data);
  if (!problem.empty()) refuse("initfile", rtrim(file), problem);

  const int n_dir = kind == spectrum_kind::frequency_direction ? data->n_dir : 1;
  int peak_index = 0;
  double peak_value = 0.0;
  double highest = 0.0;
  double largest_value = 0.0;
  for (int j = 0; j < data->n_freq; ++j) {
    double value = 0.0;
    for (int d = 0; d < n_dir; ++d) {
      value += data->value(j, d);
      largest_value = std::max(largest_value, data->value(j, d));
    }
    if (j == 0 || value > peak_value) {
      peak_value = value;
      peak_index = j;
    }
    if (data->freqs[static_cast<std::size_t>(j)] > highest)
      highest = data->freqs[static_cast<std::size_t>(j)];
  }
  // The sea must have wave amplitudes that the SWD file can hold. Its variance m0 is at most the
  // largest value times the highest frequency (times 2 pi for a directional spectrum, per radian),
  // so 4 sqrt of that bounds its significant wave height.
  const double directions = kind == spectrum_kind::frequency_direction ? 2.0 * std::numbers::pi : 1.0;
  if (!fits_binary32(4.0 * std::sqrt(largest_value * highest * directions)))
    refuse("initfile", rtrim(file),
           "the spectral values are too large: the significant wave height they give is beyond the range of "
           "the 4-byte reals of the SWD file.");
  return {1.0 / data->freqs[static_cast<std::size_t>(peak_index)], 1.0 / highest};
}

}  // namespace

spectrum_periods read_spectrum_1d(std::string_view file) {
  return read_periods(file, spectrum_kind::frequency,
                      "       Inputfile with frequency spectrum has invalid format.");
}

spectrum_periods read_spectrum_2d(std::string_view file) {
  return read_periods(file, spectrum_kind::frequency_direction,
                      "       Inputfile with frequency/directional spectrum has invalid format.");
}

}  // namespace nerix
