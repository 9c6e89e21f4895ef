#include "initial_conditions/initial_condition_wamspectrum.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/fatal.hpp"
#include "framework/listing.hpp"
#include "framework/stop_request.hpp"
#include "framework/text.hpp"
#include "initial_conditions/random_sea_bounds.hpp"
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

// The wavenumber axis of the model's table, from (0, 0): k(0) = 0, then the wavenumbers of the
// file's frequencies; and n f, n the ratio of group to phase velocity, which turns a value S(f)
// into the density over wavenumber, n f S/k (1-D: S(k) dk = S(f) df with df/dk = n f/k), or over
// the wavenumber plane, S n f/k^2 (2-D). The products are formed in these orders, on which the
// sea's last digits depend.
struct wavenumber_table {
  std::vector<double> k;   // n_freq + 1 values, k[0] = 0
  std::vector<double> nf;  // n_freq + 1 values, nf[0] unused
  // The density at row j (from 1) of the value s.
  double density_1d(std::size_t j, double s) const { return nf[j] * s / k[j]; }
  double factor_2d(std::size_t j) const { return nf[j] / (k[j] * k[j]); }
};
wavenumber_table table_of(const spectrum_file_data& data, double g, double h) {
  const auto n_freq = static_cast<std::size_t>(data.n_freq);
  wavenumber_table t{std::vector<double>(n_freq + 1, 0.0), std::vector<double>(n_freq + 1, 0.0)};
  for (std::size_t j = 0; j < n_freq; ++j) {
    const double f = data.freqs[j];
    const wave_of_frequency w = wave_at(f, g, h);
    t.k[j + 1] = w.k;
    t.nf[j + 1] = w.n * f;
  }
  return t;
}

// Directions of a frequency-direction file in increasing order (radians) with the order of their
// columns, the axis closed by the first plus 2 pi.
struct direction_axis {
  std::vector<double> theta;  // n_dir + 1 values
  std::vector<int> column;    // n_dir + 1 values, the last the first again
};
direction_axis axis_of(const spectrum_file_data& data) {
  const int n_dir = data.n_dir;
  std::vector<int> order(static_cast<std::size_t>(n_dir));
  for (int d = 0; d < n_dir; ++d) order[static_cast<std::size_t>(d)] = d;
  std::sort(order.begin(), order.end(), [&data](int a, int b) {
    return data.dirs[static_cast<std::size_t>(a)] < data.dirs[static_cast<std::size_t>(b)];
  });
  direction_axis axis;
  for (const int d : order) {
    axis.theta.push_back(data.dirs[static_cast<std::size_t>(d)] * pi / 180.0);
    axis.column.push_back(d);
  }
  axis.theta.push_back(axis.theta.front() + 2.0 * pi);
  axis.column.push_back(order.front());
  return axis;
}

// Integral over the circle of the row j of the table, linear in the direction between the
// directions given (and from the last back to the first plus 360 degrees): its integral of 1
// (`sum`) and of exp(i theta) (`moment`), per unit of the table's factor.
struct row_integrals {
  double sum = 0.0;
  std::complex<double> moment;
};
row_integrals integrate_row(const spectrum_file_data& data, const direction_axis& axis, int j) {
  row_integrals r;
  const std::complex<double> i_unit(0.0, 1.0);
  for (std::size_t m = 0; m + 1 < axis.theta.size(); ++m) {
    const double a = data.value(j, axis.column[m]);
    const double b = data.value(j, axis.column[m + 1]);
    const double width = axis.theta[m + 1] - axis.theta[m];
    r.sum += 0.5 * (a + b) * width;
    // integral over u in [0, width] of (a + (b - a) u/width) exp(i (theta_m + u)):
    // exp(i theta_m) [a (exp(i width) - 1)/i + (b - a)/width (exp(i width)(1 - i width) - 1)].
    const std::complex<double> e = std::exp(i_unit * width);
    const std::complex<double> part =
        a * (e - 1.0) / i_unit + (b - a) / width * (e * (1.0 - i_unit * width) - 1.0);
    r.moment += std::exp(i_unit * axis.theta[m]) * part;
  }
  return r;
}

// The troughs that part the peaks of the values `v` of a file's frequencies (`spectrum_band`): the
// indices of the frequencies at which one band ends and the next begins, increasing. `uncarried`
// marks the frequencies whose wave the grid cannot carry (empty: none).
std::vector<int> band_troughs(const std::vector<double>& v, const std::vector<bool>& uncarried) {
  const int n = static_cast<int>(v.size());
  // The local maxima: a value above the one before it (or the first) and not below the one after
  // it (or the last).
  std::vector<int> peaks;
  for (int j = 0; j < n; ++j) {
    const bool rises = j == 0 || v[static_cast<std::size_t>(j)] > v[static_cast<std::size_t>(j - 1)];
    const bool falls = j == n - 1 || v[static_cast<std::size_t>(j)] >= v[static_cast<std::size_t>(j + 1)];
    if (rises && falls) peaks.push_back(j);
  }
  // The trough between two peaks: the first of the smallest values between them.
  auto trough = [&v](int a, int b) {
    int t = a + 1;
    for (int j = a + 1; j < b; ++j)
      if (v[static_cast<std::size_t>(j)] < v[static_cast<std::size_t>(t)]) t = j;
    return t;
  };
  // The share of the lower peak at the trough between the neighbours m and m + 1.
  auto depth_share = [&](std::size_t m) {
    const double lower =
        std::min(v[static_cast<std::size_t>(peaks[m])], v[static_cast<std::size_t>(peaks[m + 1])]);
    const double bottom = v[static_cast<std::size_t>(trough(peaks[m], peaks[m + 1]))];
    return lower > 0.0 ? bottom / lower : 1.0;
  };
  // A peak the grid cannot carry is never joined to one it carries, whatever the trough.
  auto joinable = [&](std::size_t m) {
    return uncarried.empty() ||
           uncarried[static_cast<std::size_t>(peaks[m])] == uncarried[static_cast<std::size_t>(peaks[m + 1])];
  };
  // Neighbours parted by a shallow trough are one band, the shallowest trough first; the band
  // keeps the higher peak (the first of equal ones).
  while (peaks.size() > 1) {
    std::optional<std::size_t> shallowest;
    for (std::size_t m = 0; m + 1 < peaks.size(); ++m)
      if (joinable(m) && (!shallowest || depth_share(m) > depth_share(*shallowest))) shallowest = m;
    if (!shallowest || depth_share(*shallowest) < band_trough_ratio) break;
    const std::size_t m = *shallowest;
    const bool keep_first =
        v[static_cast<std::size_t>(peaks[m])] >= v[static_cast<std::size_t>(peaks[m + 1])];
    peaks.erase(peaks.begin() + static_cast<std::ptrdiff_t>(keep_first ? m + 1 : m));
  }
  std::vector<int> troughs;
  for (std::size_t m = 0; m + 1 < peaks.size(); ++m) troughs.push_back(trough(peaks[m], peaks[m + 1]));
  return troughs;
}

// The spectrum file's own significant wave height 4 sqrt(m0), over the frequencies it gives, is
// reported next to the height of the sea the model builds from it.
std::string sea_of_file(const std::string& file_name) { return "sea of the spectrum file " + file_name; }

// "the band 0.1 to 0.2 Hz (peak 0.14 Hz)", "the band below 0.1 Hz (...)", "the band above ...".
std::string band_words(const spectrum_band& b) {
  const auto hz = [](double f) { return free_form_rounded(f, 6) + " Hz"; };
  std::string range;
  if (b.f_low > 0.0 && b.f_high > 0.0)
    range = hz(b.f_low) + " to " + hz(b.f_high);
  else if (b.f_high > 0.0)
    range = "below " + hz(b.f_high);
  else
    range = "above " + hz(b.f_low);
  return "the band " + range + " (peak " + hz(b.peak_frequency) + ")";
}

// What a spectrum file's sea is judged by: the height of the spectrum as the model builds it, and
// each of its frequency bands as a wave system (its peak and, on a two-dimensional grid, its
// direction and directional spread).
random_sea_description description_of_file(const std::string& file_name, const spectrum_file_sea& sea,
                                           bool two_d) {
  random_sea_description d;
  d.sea = sea_of_file(file_name);
  d.hs = sea.height();
  d.hs_key = "the spectrum's 4 sqrt(m0)";
  d.variance_words = "m0";
  const bool one = sea.bands.size() == 1;
  for (const spectrum_band& b : sea.bands) {
    wave_system w;
    w.kp = b.peak_wavenumber;
    w.weight = sea.variance > 0.0 ? b.variance / sea.variance : 0.0;
    w.label = one ? std::string() : band_words(b);
    if (two_d) {
      w.direction = b.peak_direction;
      if (b.variance > 0.0) {
        const sea_part part{b.variance, b.moment.real(), b.moment.imag()};
        w.mean_direction = part.mean_direction();
        w.spread = part.spread();
      }
      w.spreading = one ? "that of the spectrum file" : "that of the spectrum file over the band";
      w.direction_words =
          std::string(one ? "the file's mean direction, " : "the file's mean direction over the band, ") +
          free_form_rounded(std::arg(b.moment) * 180.0 / pi, 4) + " degrees";
    }
    d.systems.push_back(std::move(w));
  }
  return d;
}

// The wavenumbers at which the bands part, for the modes of the grid.
std::vector<double> edges_of(const spectrum_file_sea& sea) {
  std::vector<double> edges;
  for (std::size_t b = 0; b + 1 < sea.bands.size(); ++b) edges.push_back(sea.bands[b].k_high);
  return edges;
}

// The band of a mode of wavenumber |k| = `k`.
std::size_t band_of(const std::vector<double>& edges, double k) {
  return static_cast<std::size_t>(std::upper_bound(edges.begin(), edges.end(), k) - edges.begin());
}

// The widest stretch between neighbouring directions of the axis (the index of its first
// direction; the first of equal ones) and the width [rad] of the widest of the others.
std::pair<std::size_t, double> widest_stretch(const direction_axis& axis) {
  std::size_t widest = 0;
  double other_width = 0.0;
  for (std::size_t m = 1; m + 1 < axis.theta.size(); ++m) {
    const double width = axis.theta[m + 1] - axis.theta[m];
    const double widest_width = axis.theta[widest + 1] - axis.theta[widest];
    other_width = std::max(other_width, std::min(width, widest_width));
    if (width > widest_width) widest = m;
  }
  return {widest, other_width};
}

// The bands of a file parted at the frequencies of index `troughs` (increasing), with their
// frequencies and the table's wavenumbers `t` at their edges.
std::vector<spectrum_band> bands_parted_at(const std::vector<int>& troughs, const spectrum_file_data& data,
                                           const wavenumber_table& t) {
  std::vector<spectrum_band> bands(troughs.size() + 1);
  for (std::size_t b = 0; b < troughs.size(); ++b) {
    const auto j = static_cast<std::size_t>(troughs[b]);
    bands[b].f_high = data.freqs[j];
    bands[b].k_high = t.k[j + 1];
    bands[b + 1].f_low = data.freqs[j];
    bands[b + 1].k_low = t.k[j + 1];
  }
  return bands;
}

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

spectrum_file_sea sea_of_spectrum_file(const spectrum_file_data& data, double g, double h,
                                       const grid* carried_on) {
  const bool two_d = data.kind == spectrum_kind::frequency_direction;
  const wavenumber_table t = table_of(data, g, h);
  const int n_freq = data.n_freq;
  // Per wavenumber of the table: the density integrated over the directions (1-D: the density),
  // and its moment of exp(i theta).
  std::vector<double> row(static_cast<std::size_t>(n_freq) + 1, 0.0);
  std::vector<std::complex<double>> moment(static_cast<std::size_t>(n_freq) + 1);
  const direction_axis axis = two_d ? axis_of(data) : direction_axis{};
  // The widest stretch between neighbouring directions, and per wavenumber of the table the
  // density integrated over that stretch alone.
  const auto [widest, other_width] = widest_stretch(axis);
  std::vector<double> gap_row(static_cast<std::size_t>(n_freq) + 1, 0.0);
  for (int j = 0; j < n_freq; ++j) {
    const auto q = static_cast<std::size_t>(j) + 1;
    if (two_d) {
      const row_integrals r = integrate_row(data, axis, j);
      row[q] = t.factor_2d(q) * r.sum;
      moment[q] = t.factor_2d(q) * r.moment;
      const double a = data.value(j, axis.column[widest]);
      const double b = data.value(j, axis.column[widest + 1]);
      gap_row[q] = t.factor_2d(q) * (0.5 * (a + b) * (axis.theta[widest + 1] - axis.theta[widest]));
    } else {
      row[q] = t.density_1d(q, data.value(j));
    }
  }
  // The value of each frequency (in 2-D its row sum), for the peak and the bands.
  std::vector<double> values(static_cast<std::size_t>(n_freq), 0.0);
  for (int j = 0; j < n_freq; ++j)
    for (int d = 0; d < (two_d ? data.n_dir : 1); ++d)
      values[static_cast<std::size_t>(j)] += data.value(j, d);
  // The frequencies whose wave, in the mean direction of their row, the grid cannot carry.
  std::vector<bool> uncarried;
  if (carried_on != nullptr) {
    for (int j = 0; j < n_freq; ++j) {
      const auto q = static_cast<std::size_t>(j) + 1;
      uncarried.push_back(!grid_carries_wave(*carried_on, t.k[q], two_d ? std::arg(moment[q]) : 0.0));
    }
  }
  const std::vector<int> troughs = band_troughs(values, uncarried);
  spectrum_file_sea sea;
  sea.bands = bands_parted_at(troughs, data, t);

  // The table is linear in k between its points; over the plane the area element is k dk dtheta,
  // so an interval [ka, kb] holds (kb - ka)/6 (Ta (2 ka + kb) + Tb (ka + 2 kb)) of a density whose
  // direction integrals are Ta and Tb at its ends; along a line, (kb - ka)/2 (Ta + Tb). The
  // interval up to the frequency of index q belongs to the band that frequency ends or lies in.
  std::complex<double> total_moment;
  std::size_t band = 0;
  for (std::size_t q = 0; q + 1 < row.size(); ++q) {
    while (band < troughs.size() && static_cast<std::size_t>(troughs[band]) < q) ++band;
    const double ka = t.k[q];
    const double kb = t.k[q + 1];
    const double wa = two_d ? (kb - ka) * (2.0 * ka + kb) / 6.0 : 0.5 * (kb - ka);
    const double wb = two_d ? (kb - ka) * (ka + 2.0 * kb) / 6.0 : 0.5 * (kb - ka);
    const double part = wa * row[q] + wb * row[q + 1];
    const std::complex<double> part_moment = wa * moment[q] + wb * moment[q + 1];
    sea.variance += part;
    sea.gap.variance += wa * gap_row[q] + wb * gap_row[q + 1];
    if (q == 0) sea.ramp_variance = part;  // from (0, 0) up to the lowest frequency
    total_moment += part_moment;
    sea.bands[band].variance += part;
    sea.bands[band].moment += part_moment;
  }
  if (two_d) {
    constexpr double degrees = 180.0 / pi;
    sea.gap.from = data.dirs[static_cast<std::size_t>(axis.column[widest])];
    sea.gap.to = data.dirs[static_cast<std::size_t>(axis.column[widest + 1])];
    sea.gap.width = (axis.theta[widest + 1] - axis.theta[widest]) * degrees;
    sea.gap.next_width = other_width * degrees;
  }
  sea.file_height = significant_wave_height(data);
  sea.lowest_frequency = data.freqs.front();
  // The peak of the sea and of each band: the largest value (row sum), the first of equal maxima.
  // Its wave travels in the mean direction of its frequency's row, which a sea of several systems
  // (a swell beside a wind sea) may hold far from the mean direction of the whole.
  auto peak_in = [&](int from, int to) {
    int peak = from;
    for (int j = from + 1; j <= to; ++j)
      if (values[static_cast<std::size_t>(j)] > values[static_cast<std::size_t>(peak)]) peak = j;
    return static_cast<std::size_t>(peak);
  };
  const std::size_t peak = peak_in(0, n_freq - 1);
  sea.peak_frequency = data.freqs[peak];
  sea.peak_wavenumber = t.k[peak + 1];
  if (two_d) sea.peak_direction = std::arg(moment[peak + 1]);
  for (std::size_t b = 0; b < sea.bands.size(); ++b) {
    const int from = b == 0 ? 0 : troughs[b - 1];
    const int to = b < troughs.size() ? troughs[b] : n_freq - 1;
    const std::size_t p = peak_in(from, to);
    sea.bands[b].peak_frequency = data.freqs[p];
    sea.bands[b].peak_wavenumber = t.k[p + 1];
    if (two_d) sea.bands[b].peak_direction = std::arg(moment[p + 1]);
  }
  if (two_d && sea.variance > 0.0) {
    const sea_part whole{sea.variance, total_moment.real(), total_moment.imag()};
    sea.mean_direction = whole.mean_direction();
    sea.spread = whole.spread();
  }
  return sea;
}

// ---- Frequency spectrum -------------------------------------------------------------------------

initial_condition_wamspectrum_1d::initial_condition_wamspectrum_1d(const input_parameters& input,
                                                                   const grid& plain, fft_layer& fft,
                                                                   random_stream& random)
    : spectral_initial_condition(input, plain, fft, random),
      file_name_(rtrim(input.NML.INITFILE)),
      data_(read_checked(file_name_, spectrum_kind::frequency)) {
  const spectrum_file_sea sea = sea_of_spectrum_file(data_, g(), h(), &plain);
  band_edges_ = edges_of(sea);
  describe_sea(description_of_file(file_name_, sea, false));
}

field2d initial_condition_wamspectrum_1d::variances_by_system(std::span<sea_part> carried) const {
  const spectrum_file_data& data = data_;
  // Table of the wavenumber spectrum, from (0, 0): S(k) dk = S(f) df with df/dk = n f/k.
  const wavenumber_table t = table_of(data, g(), h());
  std::vector<double> e(t.k.size(), 0.0);
  for (std::size_t j = 1; j < t.k.size(); ++j) e[j] = t.density_1d(j, data.values[j - 1]);

  const grid& gr = plain_grid();
  std::vector<double> abs_kx(static_cast<std::size_t>(gr.nx));
  for (int i = 0; i < gr.nx; ++i) abs_kx[static_cast<std::size_t>(i)] = std::abs(gr.kx_vector_full[i]);
  const std::vector<double> values = interp1(t.k, e, abs_kx);

  field2d s(gr.nx, gr.ny);
  for (int i = 0; i < gr.nx; ++i) {
    // Only waves travelling towards +x.
    const double v = gr.kx_vector_full[i] > 0.0 ? values[static_cast<std::size_t>(i)] : 0.0;
    s(i, 0) = v * gr.dkx;
    if (!carried.empty() && v > 0.0) {
      const double kx = gr.kx_vector_full[i];
      carried[band_of(band_edges_, kx)].add(kx, 0.0, s(i, 0));
    }
  }
  return s;
}

// ---- Frequency-direction spectrum ----------------------------------------------------------------

initial_condition_wamspectrum::initial_condition_wamspectrum(const input_parameters& input, const grid& plain,
                                                             fft_layer& fft, random_stream& random)
    : spectral_initial_condition(input, plain, fft, random),
      file_name_(rtrim(input.NML.INITFILE)),
      data_(read_checked(file_name_, spectrum_kind::frequency_direction)) {
  const spectrum_file_sea sea = sea_of_spectrum_file(data_, g(), h(), &plain);
  band_edges_ = edges_of(sea);
  describe_sea(description_of_file(file_name_, sea, true));
}

field2d initial_condition_wamspectrum::variances_by_system(std::span<sea_part> carried) const {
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
  // df/dk = n f/k; no variance at k = 0, from where the density rises in a straight line to the row
  // of the lowest frequency (the ramp of `spectrum_file_sea`); the direction axis wrapped by one
  // column at each end.
  const wavenumber_table t = table_of(data, g(), h());
  const std::vector<double>& k_axis = t.k;
  field2d table(n_freq + 1, n_dir + 2);
  for (int j = 0; j < n_freq; ++j) {
    const double factor = t.factor_2d(static_cast<std::size_t>(j) + 1);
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
  if (!carried.empty()) {
    for (int j = 0; j < gr.ny; ++j) {
      for (int i = 0; i < gr.nx; ++i) {
        const double v = s(i, j);
        if (v == 0.0) continue;
        const auto m =
            static_cast<std::size_t>(j) * static_cast<std::size_t>(gr.nx) + static_cast<std::size_t>(i);
        carried[band_of(band_edges_, k_modes[m])].add(gr.kx_vector_full[i], gr.ky_vector[j], v);
      }
    }
  }
  return s;
}

}  // namespace nerix
