#include "run/input_check/input_check_spectrum.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>

#include "framework/format.hpp"
#include "framework/text.hpp"
#include "initial_conditions/spectrum_file.hpp"
#include "numerics/finite.hpp"
#include "run/input_check/input_check_blocks.hpp"

namespace nerix {
namespace {

[[noreturn]] void refuse_at_line(std::string_view file, int line, std::string_view why) {
  input_check::refuse("initfile", std::string(rtrim(file)) + ", line " + free_form(line), why);
}

// Wavenumber bounds that need no iteration, from k tanh(k h) = k0 = omega^2/g: k >= k0 (as
// tanh < 1), and, since tanh x >= x tanh 1 for 0 <= x <= 1 and tanh x >= tanh 1 beyond,
// k <= max(k0/tanh 1, sqrt(k0/(h tanh 1))). Infinite depth (h <= 0): k = k0.
double deep_wavenumber(double omega, double g) { return omega * omega / g; }
double wavenumber_upper(double omega, double g, double h) {
  const double k0 = deep_wavenumber(omega, g);
  if (!(h > 0.0)) return k0;
  const double tanh_1 = std::tanh(1.0);
  return std::max(k0 / tanh_1, std::sqrt(k0 / (h * tanh_1)));
}

// The wave components of the sea are stored in the SWD file as 4-byte reals: per component of
// elevation amplitude A and angular frequency omega, the linear sea gives the elevation A, its
// rate omega A, the surface potential (g/omega) A and its rate g A. This finds the first value
// whose components could exceed that range on a grid the check accepts, and returns its index.
//
// On every such grid the wavenumbers stay within kN, the wavenumber of the highest frequency
// (the grid is shrunk to it), and so do the spacings dkx, dky. A mode of wavenumber k (k >= its
// spacing) carries the variance V = dk E(k) (1-D) or dkx dky E(k, theta) (2-D), E being the
// density over wavenumber interpolated (bi)linearly between E(0) = 0 and the table values
// E_j = n f_j S_j/k_j (1-D) or n f_j S_j/k_j^2 (2-D), with n <= 1. So V <= kN Emax (1-D) or
// kN^2 Emax (2-D), omega^2 V <= g kN V, and, as the interpolation towards E(0) = 0 outweighs the
// growth of g/omega below the first table wavenumber, (g/omega)^2 V <= (g/omega_1)^2 times the
// same bound. The amplitude is r sqrt(2 V), r = sqrt(-ln(1 - u)) <= sqrt(52 ln 2) with random
// factors (deviates are multiples of 2^-52), else 1; a 2-D entry adds the modes k and -k. Every
// stored value thus stays below sqrt(pairs^2 2 r^2 kN^d E c^2), c^2 = max(1, g kN, g^2,
// (g/omega_1)^2), and a value S_j is refused when that bound for its E_j is not a finite 4-byte
// real. Physical seas (S of order 1 to 1e3 m^2/Hz) stay tens of orders of magnitude below it.
std::optional<std::size_t> value_beyond_swd_range(const spectrum_file_data& data,
                                                  const spectrum_sea_scales& sea) {
  const bool two_d = data.kind == spectrum_kind::frequency_direction;
  const int n_dir = two_d ? data.n_dir : 1;
  const double g = sea.g;
  const double two_pi = 2.0 * std::numbers::pi;
  const double omega_1 = two_pi * data.freqs.front();
  const double k_n = wavenumber_upper(two_pi * data.freqs.back(), g, sea.h);
  const double c2 = std::max({1.0, g * k_n, g * g, (g / omega_1) * (g / omega_1)});
  const double r2 = sea.rand_amp ? 52.0 * std::numbers::ln2 : 1.0;
  const double pairs = two_d ? 2.0 : 1.0;
  const double spacing = two_d ? k_n * k_n : k_n;
  const double factor = pairs * pairs * 2.0 * r2 * spacing * c2;
  for (int j = 0; j < data.n_freq; ++j) {
    const double f = data.freqs[static_cast<std::size_t>(j)];
    const double k0 = deep_wavenumber(two_pi * f, g);
    const double density = two_d ? f / (k0 * k0) : f / k0;  // E_j per unit S_j
    for (int d = 0; d < n_dir; ++d) {
      const double s = data.value(j, d);
      if (s > 0.0 && !fits_binary32(std::sqrt(factor * (density * s))))
        return static_cast<std::size_t>(j) * static_cast<std::size_t>(n_dir) + static_cast<std::size_t>(d);
    }
  }
  return std::nullopt;
}

// A frequency-direction spectrum is interpolated between its directions around the whole circle:
// the values of a single direction hold for every direction, and the sea is isotropic, whatever
// direction the file names. A user who gives one direction means a sea about it, so the listing
// says what the file gives instead.
void report_one_direction(std::string_view file, const spectrum_file_data& data) {
  const std::string direction = free_form(data.dirs.front()) + " degrees";
  input_check::warning_lines(
      {"Warning:",
       "       The spectrum of initfile = " + std::string(rtrim(file)) + " gives one direction, " +
           direction + ". The directions are",
       "       interpolated around the circle, so its values hold for every direction: the sea is spread",
       "       evenly over all directions, half of it travelling against " + direction +
           ", and its frequency",
       "       spectrum is 2 pi times the file's. For a sea about " + direction + ", give its spreading at",
       "       directions on either side as well, down to 0 where it ends."});
}

spectrum_periods read_periods(std::string_view file, spectrum_kind kind, std::string_view format_message,
                              const spectrum_sea_scales& sea) {
  using namespace input_check;
  const spectrum_file_reading reading = read_spectrum_file(file, kind);
  if (!reading.data)
    error_block(header_inconsistent,
                {format_message,
                 "       initfile = " + std::string(rtrim(file)) + ", " + reading.label.where_and_what()},
                illegal_combination);
  const std::optional<spectrum_file_data>& data = reading.data;
  if (const std::optional<spectrum_file_fault> fault = spectrum_file_problem(*data))
    refuse_at_line(file, fault->line, fault->what);
  if (const std::optional<std::size_t> i = value_beyond_swd_range(*data, sea))
    refuse_at_line(file, data->value_lines[*i],
                   "the spectral value " + free_form(data->values[*i]) +
                       " gives wave amplitudes beyond the range of the 4-byte reals of the SWD file.");

  if (data->kind == spectrum_kind::frequency_direction && data->n_dir == 1) report_one_direction(file, *data);

  const spectrum_file_sea built = sea_of_spectrum_file(*data, sea.g, sea.h);
  const double highest = *std::max_element(data->freqs.begin(), data->freqs.end());
  return {1.0 / built.peak_frequency, 1.0 / highest, built};
}

}  // namespace

spectrum_periods read_spectrum_1d(std::string_view file, const spectrum_sea_scales& scales) {
  return read_periods(file, spectrum_kind::frequency,
                      "       Inputfile with frequency spectrum has invalid format.", scales);
}

spectrum_periods read_spectrum_2d(std::string_view file, const spectrum_sea_scales& scales) {
  return read_periods(file, spectrum_kind::frequency_direction,
                      "       Inputfile with frequency/directional spectrum has invalid format.", scales);
}

}  // namespace nerix
