#include "initial_conditions/initial_condition_wamspectrum.hpp"

#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/fatal.hpp"
#include "framework/listing.hpp"
#include "framework/stop_request.hpp"
#include "framework/text.hpp"
#include "initial_conditions/spectrum_file.hpp"
#include "numerics/interpolation.hpp"

namespace nerix {
namespace {

constexpr double two_pi = 6.283185307179586;
constexpr double pi = 3.141592653589793;
// Tolerance of omega_to_k on k: 9.999999960041972e-13, the float nearest 1e-12. The Newton
// iteration stops at the first correction below it, so the wavenumbers of the sea depend on it.
constexpr double k_tolerance = 9.999999960041972e-13;
constexpr int max_newton_steps = 100;

[[noreturn]] void refuse_spectrum_file(const std::string& file_name, const spectrum_file_fault& fault) {
  print_line("Error in the spectrum file ", file_name, ", line ", fault.line, ": ", fault.what);
  error_stop();
}

// The spectrum file, read and checked: a wrong label gives the format line and a line naming the
// file, the line and the label; data that cannot describe a sea (no frequencies, a count that does
// not match the values given, frequencies not positive and increasing, directions that cannot
// form a table over 360 degrees, negative or undefined spectral values) a line naming the file and
// the line; both end the run.
spectrum_file_data read_checked(const std::string& file_name, spectrum_kind kind) {
  spectrum_file_reading reading = read_spectrum_file(file_name, kind);
  if (!reading.data) {
    print_line("Inputfile with frequency/directional spectrum has invalid format.");
    print_line("In the spectrum file ", file_name, ", ", reading.label.where_and_what());
    error_stop();
  }
  if (const std::optional<spectrum_file_fault> fault = spectrum_file_problem(*reading.data))
    refuse_spectrum_file(file_name, *fault);
  return std::move(*reading.data);
}

// Wavenumber and ratio of group to phase velocity of the file's frequency f [Hz].
struct wave_of_frequency {
  double k;
  double n;
};
wave_of_frequency wave_at(double f, double g, double h) {
  const double omega = two_pi * f;
  if (h <= 0.0) return {omega * omega / g, 0.5};
  const double k = omega_to_k(omega, g, h);
  const double t = std::tanh(k * h);
  return {k, 0.5 * (1.0 + k * h * (1.0 - t * t) / t)};
}

// The spectrum file's own significant wave height is what the grid must carry.
constexpr std::string_view file_height_key = "the file's 4 sqrt(m0)";
std::string sea_of_file(const std::string& file_name) { return "sea of the spectrum file " + file_name; }

}  // namespace

double omega_to_k(double omega, double g, double h) {
  const double k0 = omega * omega / g;
  if (h <= 0.0 || std::abs(k0) <= k_tolerance) return k0;
  double k = k0;
  int step = 0;
  while (step < max_newton_steps) {
    ++step;
    const double t = std::tanh(k * h);
    const double k_new = std::abs(k - (k * t - k0) / (t + k * h * (1.0 - t * t)));
    const bool converged = std::abs(k_new - k) <= k_tolerance;
    k = k_new;
    if (converged) break;
  }
  if (step == max_newton_steps) {
    print_line("Suspicious convergence in omega_to_k. Error at completion: ",
               std::abs(omega - std::sqrt(g * k * std::tanh(k * h))));
  }
  return k;
}

// ---- Frequency spectrum -------------------------------------------------------------------------

initial_condition_wamspectrum_1d::initial_condition_wamspectrum_1d(const input_parameters& input,
                                                                   const grid& plain, fft_layer& fft,
                                                                   random_stream& random)
    : spectral_initial_condition(input, plain, fft, random),
      file_name_(rtrim(input.NML.INITFILE)),
      data_(read_checked(file_name_, spectrum_kind::frequency)) {
  set_scaled_height(significant_wave_height(data_), file_height_key, sea_of_file(file_name_), {}, {});
}

field2d initial_condition_wamspectrum_1d::amplitude_spectrum() const {
  const spectrum_file_data& data = data_;
  const auto n_freq = static_cast<std::size_t>(data.n_freq);
  // Table of the wavenumber spectrum, from (0, 0): S(k) dk = S(f) df with df/dk = n f/k.
  std::vector<double> k(n_freq + 1, 0.0);
  std::vector<double> e(n_freq + 1, 0.0);
  for (std::size_t j = 0; j < n_freq; ++j) {
    const double f = data.freqs[j];
    const wave_of_frequency w = wave_at(f, g(), h());
    k[j + 1] = w.k;
    e[j + 1] = w.n * f * data.values[j] / w.k;
  }

  const grid& gr = plain_grid();
  std::vector<double> abs_kx(static_cast<std::size_t>(gr.nx));
  for (int i = 0; i < gr.nx; ++i) abs_kx[static_cast<std::size_t>(i)] = std::abs(gr.kx_vector_full[i]);
  const std::vector<double> values = interp1(k, e, abs_kx);

  field2d s(gr.nx, gr.ny);
  for (int i = 0; i < gr.nx; ++i) {
    // Only waves travelling towards +x.
    const double v = gr.kx_vector_full[i] > 0.0 ? values[static_cast<std::size_t>(i)] : 0.0;
    s(i, 0) = v * gr.dkx;
  }
  return s;
}

// ---- Frequency-direction spectrum ----------------------------------------------------------------

initial_condition_wamspectrum::initial_condition_wamspectrum(const input_parameters& input, const grid& plain,
                                                             fft_layer& fft, random_stream& random)
    : spectral_initial_condition(input, plain, fft, random),
      file_name_(rtrim(input.NML.INITFILE)),
      data_(read_checked(file_name_, spectrum_kind::frequency_direction)) {
  set_scaled_height(significant_wave_height(data_), file_height_key, sea_of_file(file_name_), {}, {});
}

field2d initial_condition_wamspectrum::amplitude_spectrum() const {
  const spectrum_file_data& data = data_;
  const int n_freq = data.n_freq;
  const int n_dir = data.n_dir;
  std::vector<double> dirs = data.dirs;
  // S(f(j), theta(d)) with the frequency first, as the file's rows give it.
  field2d spec(n_freq, n_dir);
  for (int j = 0; j < n_freq; ++j)
    for (int d = 0; d < n_dir; ++d) spec(j, d) = data.value(j, d);

  // Directions into increasing order, each with its spectrum column (selection sort; equal
  // neighbours count as sorted).
  bool sorted = true;
  for (int d = 1; d < n_dir; ++d)
    sorted = sorted && !(dirs[static_cast<std::size_t>(d)] < dirs[static_cast<std::size_t>(d - 1)]);
  if (n_dir >= 2 && !sorted) {
    print_line("Directions in input are not sorted.");
    for (int p = 0; p < n_dir; ++p) {
      int q = p;
      for (int r = p + 1; r < n_dir; ++r)
        if (dirs[static_cast<std::size_t>(r)] < dirs[static_cast<std::size_t>(q)]) q = r;
      std::swap(dirs[static_cast<std::size_t>(p)], dirs[static_cast<std::size_t>(q)]);
      for (int j = 0; j < n_freq; ++j) std::swap(spec(j, p), spec(j, q));
    }
  }

  // Table over (k, direction): the density over the wavenumber plane, S(f, theta) (df/dk)/k with
  // df/dk = n f/k; no variance at k = 0; the direction axis wrapped by one column at each end.
  std::vector<double> k_axis(static_cast<std::size_t>(n_freq) + 1, 0.0);
  field2d table(n_freq + 1, n_dir + 2);
  for (int j = 0; j < n_freq; ++j) {
    const double f = data.freqs[static_cast<std::size_t>(j)];
    const wave_of_frequency w = wave_at(f, g(), h());
    k_axis[static_cast<std::size_t>(j) + 1] = w.k;
    const double factor = w.n * f / (w.k * w.k);
    for (int d = 0; d < n_dir; ++d) table(j + 1, d + 1) = spec(j, d) * factor;
    table(j + 1, 0) = table(j + 1, n_dir);
    table(j + 1, n_dir + 1) = table(j + 1, 1);
  }
  std::vector<double> d_axis(static_cast<std::size_t>(n_dir) + 2);
  d_axis.front() = dirs.back() - 360.0;
  for (int d = 0; d < n_dir; ++d) d_axis[static_cast<std::size_t>(d) + 1] = dirs[static_cast<std::size_t>(d)];
  d_axis.back() = dirs.front() + 360.0;

  // |k| and direction of every mode, in the order of the full layout. The direction is taken into
  // the 360 degrees from the lowest direction given, [dirs(1), dirs(1) + 360), which the wrapped
  // axis covers whatever the directions (they lie within less than 360 degrees of one another):
  // directions from -180 to 90 give the same sea as the same spectrum from 0 to 270.
  const double lowest = dirs.front();
  const grid& gr = plain_grid();
  std::vector<double> k_modes;
  std::vector<double> theta_modes;
  k_modes.reserve(static_cast<std::size_t>(gr.nxny));
  theta_modes.reserve(static_cast<std::size_t>(gr.nxny));
  for (int j = 0; j < gr.ny; ++j) {
    poll_stop_request();  // a row of modes of a large grid at a time
    const double ky = gr.ky_vector[j];
    for (int i = 0; i < gr.nx; ++i) {
      const double kx = gr.kx_vector_full[i];
      k_modes.push_back(std::sqrt(kx * kx + ky * ky));
      const double theta = std::atan2(ky, kx) * 180.0 / pi;  // -180 to 180
      // fmod is exact and the sum rounds monotonically: the result lies within [lowest,
      // lowest + 360], the axis's last value at most.
      double turn = std::fmod(theta - lowest, 360.0);
      if (turn < 0.0) turn += 360.0;
      theta_modes.push_back(lowest + turn);
    }
  }
  const std::vector<double> values = interp2(k_axis, d_axis, table, k_modes, theta_modes);

  field2d s(gr.nx, gr.ny);
  for (std::size_t m = 0; m < values.size(); ++m) s[m] = values[m];
  s(0, 0) = 0.0;
  for (double& v : s) v *= gr.dkx * gr.dky;
  return s;
}

}  // namespace nerix
