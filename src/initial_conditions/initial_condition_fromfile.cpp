#include "initial_conditions/initial_condition_fromfile.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <vector>

#include "framework/fatal.hpp"
#include "framework/listing.hpp"
#include "framework/text.hpp"
#include "numerics/free_format.hpp"

namespace nerix {
namespace {

// How far a file position or wavenumber may lie from its node: 9.999999747378752e-6, the float
// nearest 1e-5. Values written with a few digits fall on their nodes, and which records are
// accepted depends on the exact bound.
constexpr double node_tolerance = 9.999999747378752e-6;
// Longest first item kept while looking for comment lines.
constexpr std::size_t comment_item_length = 1000;

constexpr std::string_view xy_outside =
    "The grid (x,y) in the initial-condition file does not correspond to HOSM grid for the given namelist "
    "input.";
constexpr std::string_view kxky_outside =
    "The grid (kx,ky) in the initial-condition file does not correspond to HOSM grid for the given namelist "
    "input.";

// Nearest whole number, halves away from zero (as the value plus or minus one half, truncated).
double nearest_whole(double v) { return v >= 0.0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5); }

[[noreturn]] void outside_grid(std::string_view line) {
  print_line(line);
  error_stop();
}

[[noreturn]] void mismatch_report(double first, double first_node, double second, double second_node,
                                  std::string_view line) {
  print_line("Inconsistent grid and inputfile:");
  print_line(first, " VS ", first_node);
  print_line(second, " VS ", second_node);
  print_line(line);
  error_stop();
}

// Passes over the lines at the head of the file whose first item begins with "!", leaving the
// reader at the beginning of the first data line.
void skip_leading_comments(free_format_reader& reader) {
  for (;;) {
    const std::string item = reader.read_text(comment_item_length);
    if (item.empty() || item.front() != '!') {
      reader.backspace();
      return;
    }
  }
}

// The value of one complex exponential exp(i theta).
complex unit(double theta) { return complex(std::cos(theta), std::sin(theta)); }

}  // namespace

initial_condition_fromfile::initial_condition_fromfile(const input_parameters& input, const grid& plain,
                                                       fft_layer& fft, random_stream& random)
    : initial_condition(input, plain, fft, random),
      file_name_(rtrim(input.NML.INITFILE)),
      init_fmt_(input.NML.INIT_FMT),
      rand_amp_(input.NML.RAND_AMP) {
  switch (init_fmt_) {
    case 0:
      layout_ = layout::half_spectra;
      break;
    case 1:
      layout_ = layout::elevation_spectrum;
      break;
    case 10:
      layout_ = layout::fields;
      break;
    case 11:
      layout_ = layout::elevation;
      break;
    case 20:
      layout_ = layout::variance;
      break;
    case 31:
      layout_ = layout::components;
      break;
    default:
      layout_ = layout::unknown;
      break;
  }
}

void initial_condition_fromfile::unknown_layout() {
  print_line("Unknown init_fmt.");
  error_stop();
}

// ---- Grid nodes ---------------------------------------------------------------------------------

std::pair<int, int> initial_condition_fromfile::grid_index_xy(double x, double y) const {
  const grid& gr = plain_grid();
  const double m = nearest_whole(x / gr.dx);
  const double n = nearest_whole(y / gr.dy);
  // The comparisons are written so that a position that is not a number fails them.
  if (!(m >= 0.0 && m < gr.nx && n >= 0.0 && n < gr.ny)) outside_grid(xy_outside);
  const double node_x = m * gr.dx;
  const double node_y = n * gr.dy;
  if (std::abs(x - node_x) > node_tolerance || std::abs(y - node_y) > node_tolerance)
    mismatch_report(x, node_x, y, node_y, xy_outside);
  return {static_cast<int>(m), static_cast<int>(n)};
}

std::pair<int, int> initial_condition_fromfile::grid_index_kxky(double kx, double ky,
                                                                bool half_layout) const {
  const grid& gr = plain_grid();
  const double m = nearest_whole(kx / gr.dkx);
  const double n = nearest_whole(ky / gr.dky);
  // Transform order holds -(n/2) d to +(n/2) d (the Nyquist entry doubling for +-(n/2) when n is
  // even); the half layout holds no negative kx. Anything else would alias or miss the arrays.
  const double m_low = half_layout ? 0.0 : -(gr.nx / 2);
  const double n_low = -(gr.ny / 2);
  if (!(m >= m_low && m <= gr.nx / 2 && n >= n_low && n <= gr.ny / 2)) outside_grid(kxky_outside);
  const double node_kx = m * gr.dkx;
  const double node_ky = n * gr.dky;
  if (std::abs(kx - node_kx) > node_tolerance || std::abs(ky - node_ky) > node_tolerance)
    mismatch_report(kx, node_kx, ky, node_ky, kxky_outside);
  const int ix = static_cast<int>(m);
  const int iy = static_cast<int>(n);
  return {ix < 0 ? ix + gr.nx : ix, iy < 0 ? iy + gr.ny : iy};
}

// ---- Reading the layouts ------------------------------------------------------------------------

void initial_condition_fromfile::read_fields(field_view eta, field_view psi) const {
  const grid& gr = plain_grid();
  std::fill(eta.span().begin(), eta.span().end(), 0.0);
  std::fill(psi.span().begin(), psi.span().end(), 0.0);
  free_format_reader reader(file_name_);
  skip_leading_comments(reader);
  std::array<double, 4> r{};
  for (int m = 0; m < gr.nxny; ++m) {
    reader.read_reals(r);
    const auto [ix, iy] = grid_index_xy(r[0], r[1]);
    eta(ix, iy) = r[2];
    psi(ix, iy) = r[3];
  }
}

void initial_condition_fromfile::read_half_spectra(field_view eta, field_view psi) const {
  const grid& gr = plain_grid();
  spectrum2d eta_hat = fft().make_spectrum();
  spectrum2d psi_hat = fft().make_spectrum();
  {
    free_format_reader reader(file_name_);
    skip_leading_comments(reader);
    std::array<double, 6> r{};
    for (int m = 0; m < gr.nxh * gr.ny; ++m) {
      reader.read_reals(r);
      const auto [ix, iy] = grid_index_kxky(r[0], r[1], true);
      eta_hat(ix, iy) = complex(r[2], r[3]);
      psi_hat(ix, iy) = complex(r[4], r[5]);
    }
  }
  fft().fft_backward_destructive(eta_hat, eta);
  fft().fft_backward_destructive(psi_hat, psi);
}

field2d initial_condition_fromfile::read_elevation_spectrum() const {
  const grid& gr = plain_grid();
  spectrum2d eta_hat = fft().make_spectrum();
  {
    free_format_reader reader(file_name_);
    skip_leading_comments(reader);
    std::array<double, 4> r{};
    for (int m = 0; m < gr.nxh * gr.ny; ++m) {
      reader.read_reals(r);
      const auto [ix, iy] = grid_index_kxky(r[0], r[1], true);
      eta_hat(ix, iy) = complex(r[2], r[3]);
    }
  }
  field2d eta = fft().make_field();
  fft().fft_backward_destructive(eta_hat, eta);
  return eta;
}

field2d initial_condition_fromfile::read_elevation() const {
  const grid& gr = plain_grid();
  field2d eta(gr.nx, gr.ny);
  free_format_reader reader(file_name_);
  skip_leading_comments(reader);
  std::array<double, 3> r{};
  for (int m = 0; m < gr.nxny; ++m) {
    reader.read_reals(r);
    const auto [ix, iy] = grid_index_xy(r[0], r[1]);
    eta(ix, iy) = r[2];
  }
  return eta;
}

field2d initial_condition_fromfile::read_variances() const {
  const grid& gr = plain_grid();
  field2d s(gr.nx, gr.ny);
  free_format_reader reader(file_name_);
  skip_leading_comments(reader);
  std::array<double, 3> r{};
  for (int m = 0; m < gr.nxny; ++m) {
    reader.read_reals(r);
    const auto [ix, iy] = grid_index_kxky(r[0], r[1], false);
    if (!(r[2] >= 0.0)) {
      // A variance is a mean square: a negative one has no amplitude.
      print_line("Error in the initial-condition file ", file_name_, ", line ", reader.line_number(),
                 ": the variance ", r[2], " at kx = ", r[0], ", ky = ", r[1],
                 " is negative or not a number.");
      error_stop();
    }
    s(ix, iy) = r[2];
  }
  return s;
}

field2d initial_condition_fromfile::sum_components() const {
  const grid& gr = plain_grid();
  const bool two_d = gr.ndim == 2;
  free_format_reader reader(file_name_);
  skip_leading_comments(reader);
  // A count below 1 means no components: the elevation is 0.
  const std::size_t n = static_cast<std::size_t>(std::max(reader.read_integer(), 0));
  const double t = reader.read_real();
  std::vector<double> x(static_cast<std::size_t>(gr.nx));
  std::vector<double> y(static_cast<std::size_t>(gr.ny), 0.0);
  reader.read_reals(x);
  if (two_d) reader.read_reals(y);
  std::vector<double> a, b, omega, kx, ky;
  reader.read_reals(a, n);
  reader.read_reals(b, n);
  reader.read_reals(omega, n);
  reader.read_reals(kx, n);
  if (two_d) reader.read_reals(ky, n);

  // Component c exp(i(k.x - omega t)), c = a + i b, its time factor formed once.
  std::vector<complex> c(n);
  std::vector<complex> time_factor(n);
  for (std::size_t q = 0; q < n; ++q) {
    c[q] = complex(a[q], b[q]);
    time_factor[q] = unit(-omega[q] * t);
  }
  field2d eta(gr.nx, gr.ny);
  std::vector<complex> px(n);
  for (int i = 0; i < gr.nx; ++i) {
    const double xi = x[static_cast<std::size_t>(i)];
    for (std::size_t q = 0; q < n; ++q) px[q] = unit(kx[q] * xi);
    for (int j = 0; j < gr.ny; ++j) {
      double sum = 0.0;
      if (two_d) {
        const double yj = y[static_cast<std::size_t>(j)];
        for (std::size_t q = 0; q < n; ++q)
          sum += (c[q] * (time_factor[q] * (px[q] * unit(ky[q] * yj)))).real();
      } else {
        for (std::size_t q = 0; q < n; ++q) sum += (c[q] * (time_factor[q] * px[q])).real();
      }
      eta(i, j) = sum;
    }
  }
  return eta;
}

// ---- The three forms of the state -----------------------------------------------------------------

void initial_condition_fromfile::initial_surface_into(field_view eta, field_view psi) const {
  switch (layout_) {
    case layout::fields:
      read_fields(eta, psi);
      return;
    case layout::half_spectra:
      read_half_spectra(eta, psi);
      return;
    case layout::elevation_spectrum:
    case layout::elevation:
    case layout::variance:
    case layout::components: {
      const spectrum2d a = spectral_amplitudes();
      surface_of_amplitudes(a, eta, psi);
      return;
    }
    case layout::unknown:
      break;
  }
  unknown_layout();
}

spectrum2d initial_condition_fromfile::spectral_amplitudes() const {
  switch (layout_) {
    case layout::half_spectra:
    case layout::fields: {
      field2d eta = fft().make_field();
      field2d psi = fft().make_field();
      initial_surface_into(eta, psi);
      return surface_to_amplitudes(eta, psi);
    }
    case layout::elevation_spectrum:
      return field_to_amplitudes(read_elevation_spectrum());
    case layout::elevation:
      return field_to_amplitudes(read_elevation());
    case layout::variance:
      return random_complex_amplitudes(read_variances(), rand_amp_);
    case layout::components:
      return field_to_amplitudes(sum_components());
    case layout::unknown:
      break;
  }
  unknown_layout();
}

field2d initial_condition_fromfile::amplitude_spectrum() const {
  if (layout_ == layout::unknown) unknown_layout();
  if (layout_ == layout::variance) return read_variances();
  return variance_of_amplitudes(spectral_amplitudes());
}

}  // namespace nerix
