#include "wave_models/wave_model.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <string>

#include "framework/fatal.hpp"
#include "framework/file_replace.hpp"
#include "framework/format.hpp"
#include "framework/listing.hpp"
#include "framework/text.hpp"
#include "numerics/finite.hpp"
#include "numerics/wave_amplitudes.hpp"
#include "wave_models/getters.hpp"

namespace nerix {

wave_model::wave_model(const input_parameters& input, const grid& plain, const grid& dealiased,
                       fft_layer& fft)
    : nfev(0),
      abst(input.NML.ABST),
      relt(input.NML.RELT),
      input_(&input),
      grid_(&plain),
      grid_dealiased_(&dealiased),
      fft_(&fft) {
  assert(fft.fft_nx == plain.nx && fft.fft_ny == plain.ny);
  assert(fft.fft_nx_ext == dealiased.nx && fft.fft_ny_ext == dealiased.ny);
}

void wave_model::vertical_velocity(const_field_view, const_spectrum_view, int, std::span<double> w) {
  std::fill(w.begin(), w.end(), 0.0);
  runtime_error_stop("Not implemented.");
}

void wave_model::field_from_spectrum_into(const spectrum2d& spectrum, field2d& cache, bool& valid,
                                          field_view out) {
  if (!valid) {
    fft_->fft_backward_into(spectrum, cache);
    valid = true;
  }
  copy_into(cache, out);
}

void wave_model::spectrum_from_field_into(const_field_view field, spectrum2d& cache, bool& valid,
                                          spectrum_view out) {
  if (!valid) {
    // A run asks for some spectra only: a cache is sized when first asked for.
    if (cache.empty()) cache.resize(nxh(), ny());
    fft_->fft_forward_into(field, cache);
    valid = true;
  }
  copy_into(cache, out);
}

// ---- New-array getters ----------------------------------------------------------------------

field2d wave_model::get_eta() { return new_array<double>(nx(), ny(), *this, &wave_model::get_eta_into); }
field2d wave_model::get_psi() { return new_array<double>(nx(), ny(), *this, &wave_model::get_psi_into); }
field2d wave_model::get_eta_t() { return new_array<double>(nx(), ny(), *this, &wave_model::get_eta_t_into); }
field2d wave_model::get_psi_t() { return new_array<double>(nx(), ny(), *this, &wave_model::get_psi_t_into); }
spectrum2d wave_model::get_eta_hat() {
  return new_array<complex>(nxh(), ny(), *this, &wave_model::get_eta_hat_into);
}
spectrum2d wave_model::get_psi_hat() {
  return new_array<complex>(nxh(), ny(), *this, &wave_model::get_psi_hat_into);
}
spectrum2d wave_model::get_eta_t_hat() {
  return new_array<complex>(nxh(), ny(), *this, &wave_model::get_eta_t_hat_into);
}
spectrum2d wave_model::get_psi_t_hat() {
  return new_array<complex>(nxh(), ny(), *this, &wave_model::get_psi_t_hat_into);
}

// ---- Amplitudes to spectra ------------------------------------------------------------------

void wave_model::amplitudes_to_spectral(const_spectrum_view a, spectrum_view eta_hat,
                                        spectrum_view psi_hat) const {
  nerix::amplitudes_to_spectral(*grid_, a, eta_hat, psi_hat);
}

// ---- Snapshot -------------------------------------------------------------------------------

void wave_model::write_snapshot(std::string_view nml_text) {
  field2d& eta = stat_field(0);
  field2d& psi = stat_field(1);
  get_eta_into(eta);
  get_psi_into(psi);
  std::string text = free_line("! Time for snapshot: t = ", t) + '\n';
  text += free_line("! ********* NAMELIST INPUT *********") + '\n';
  text += nml_text;
  if (!nml_text.empty() && nml_text.back() != '\n') text += '\n';
  text += free_line("! ********* END NAMELIST INPUT *********") + '\n';
  const grid& g = *grid_;
  for (int i = 0; i < g.nx; ++i) {
    for (int j = 0; j < g.ny; ++j)
      text += free_line(g.x(i, j), "  ", g.y(i, j), "  ", eta(i, j), "  ", psi(i, j)) + '\n';
  }
  // Through the one writer: an earlier snapshot of the name stays whole until this one is.
  write_text_file("snapshot file", std::string(rtrim(input_->NML.OUTFILE)) + ".dat", text);
}

// ---- Statistics -----------------------------------------------------------------------------

field2d& wave_model::stat_field(int which) {
  field2d& f = stat_fields_[which];
  if (f.nx() != nx() || f.ny() != ny()) f.resize(nx(), ny());
  return f;
}

spectrum2d& wave_model::stat_spectrum() {
  if (stat_spectrum_.nx() != nxh() || stat_spectrum_.ny() != ny()) stat_spectrum_.resize(nxh(), ny());
  return stat_spectrum_;
}

wave_model::energy_fields wave_model::fields_of_energy() {
  energy_fields f{stat_field(0), stat_field(1), stat_field(2)};
  get_psi_into(f.psi);
  get_eta_t_into(f.eta_t);
  get_eta_into(f.eta);
  return f;
}

double wave_model::energy() {
  const energy_fields f = fields_of_energy();
  const double g = input_->NML.G;
  double sum = 0.0;
  for (std::size_t n = 0; n < f.eta.size(); ++n) sum += f.psi[n] * f.eta_t[n] + (f.eta[n] * g) * f.eta[n];
  return (0.5 * sum) / static_cast<double>(grid_->nxny);
}

wave_model::energy_parts wave_model::energy_split() {
  const energy_fields f = fields_of_energy();
  const double g = input_->NML.G;
  double kinetic = 0.0, potential = 0.0;
  for (std::size_t n = 0; n < f.eta.size(); ++n) {
    kinetic += f.psi[n] * f.eta_t[n];
    potential += (f.eta[n] * g) * f.eta[n];
  }
  const double points = static_cast<double>(grid_->nxny);
  return {(0.5 * kinetic) / points, (0.5 * potential) / points};
}

// Tested on the half spectra, which the closed-form models hold without a transform and the
// others cache for their output: the k = 0 coefficient is the mean of the field, so a field with
// an infinite or NaN value has a spectrum with one too.
bool wave_model::state_is_finite() {
  spectrum2d& spectrum = stat_spectrum();
  get_eta_hat_into(spectrum);
  if (!all_finite(spectrum.span())) return false;
  get_psi_hat_into(spectrum);
  return all_finite(spectrum.span());
}

void stop_solution_not_finite(double t) {
  print_line("Error: The solution is no longer finite at t = ", time_text(t));
  error_stop();
}

// No model here has a moving shoreline: every one of them needs water over the whole domain,
// so a trough below the bed is a sea that the depth cannot carry (too high, or over too
// shallow a shoal), whichever model or initial state produced it.
std::optional<surface_below_bed> wave_model::lowest_below_bed() {
  const grid& g = *grid_;
  const std::span<const double> bed = bed_depth();
  assert(bed.empty() || bed.size() == static_cast<std::size_t>(g.nx));
  if (bed.empty() && !(g.h > 0.0)) return std::nullopt;  // infinite depth: no bed to reach
  field2d& eta = stat_field(0);
  get_eta_into(eta);
  // The point where the water depth eta + d is most negative.
  double lowest = 0.0;
  int at_i = -1, at_j = -1;
  for (int j = 0; j < g.ny; ++j) {
    for (int i = 0; i < g.nx; ++i) {
      const double d = bed.empty() ? g.h : bed[static_cast<std::size_t>(i)];
      const double water = eta(i, j) + d;
      if (water < lowest) {
        lowest = water;
        at_i = i;
        at_j = j;
      }
    }
  }
  if (at_i < 0) return std::nullopt;
  return surface_below_bed{g.x_vector[static_cast<std::size_t>(at_i)],
                           g.y_vector[static_cast<std::size_t>(at_j)], eta(at_i, at_j),
                           bed.empty() ? g.h : bed[static_cast<std::size_t>(at_i)], g.ndim};
}

void stop_surface_below_bed(double t, const surface_below_bed& where) {
  print_line("Error: The surface is below the sea bed at t = ", time_text(t));
  std::string position = "x = " + free_form_rounded(where.x, 6) + " m";
  if (where.ndim == 2) position += ", y = " + free_form_rounded(where.y, 6) + " m";
  print_line("       ", position, ": the elevation ", free_form_rounded(where.eta, 6), " m lies ",
             free_form_rounded(-(where.eta + where.depth), 4), " m below the bed at depth ",
             free_form_rounded(where.depth, 6), " m.");
  error_stop();
}

double wave_model::mass() {
  field2d& eta = stat_field(0);
  get_eta_into(eta);
  double sum = 0.0;
  for (const double v : eta) sum += v;
  return sum / static_cast<double>(grid_->nxny);
}

double wave_model::central_moment(std::span<const double> values, int n) {
  if (values.empty()) return 0.0;
  const double count = static_cast<double>(values.size());
  double sum = 0.0;
  for (const double v : values) sum += v;
  const double mean = sum / count;
  double moment = 0.0;
  for (const double v : values) moment += ipow(v - mean, n);
  return moment / count;
}

namespace {
// A flat surface: every value equal to the first one.
bool is_flat(const field2d& f) {
  return f.empty() || std::all_of(f.begin(), f.end(), [first = f[0]](double v) { return v == first; });
}
}  // namespace

double wave_model::variance(bool unbiased) {
  field2d& eta = stat_field(0);
  get_eta_into(eta);
  double v = central_moment(eta.span(), 2);
  const double n = static_cast<double>(grid_->nxny);
  if (unbiased && grid_->nxny > 1) v = v * n / (n - 1.0);
  return v;
}

double wave_model::skewness(bool unbiased) {
  field2d& eta = stat_field(0);
  get_eta_into(eta);
  if (is_flat(eta)) return 0.0;
  const double m3 = central_moment(eta.span(), 3);
  const double m2 = central_moment(eta.span(), 2);
  double s = m3 / (m2 * std::sqrt(m2));
  const double n = static_cast<double>(grid_->nxny);
  if (unbiased && grid_->nxny > 2) s = s * (std::sqrt((n - 1.0) / n) * (n / (n - 2.0)));
  return s;
}

double wave_model::kurtosis(bool unbiased) {
  field2d& eta = stat_field(0);
  get_eta_into(eta);
  if (is_flat(eta)) return 0.0;
  const double m4 = central_moment(eta.span(), 4);
  const double m2 = central_moment(eta.span(), 2);
  double k = m4 / (m2 * m2);
  const double n = static_cast<double>(grid_->nxny);
  // The correction divides by n - 2 and n - 3; on three points or fewer it is undefined and the
  // plain kurtosis is kept.
  if (unbiased && grid_->nxny > 3) {
    k = 3.0 + ((n - 1.0) / (n - 2.0)) * ((n + 1.0) * k - 3.0 * (n - 1.0)) / (n - 3.0);
  }
  return k;
}

double wave_model::eta_max() {
  field2d& eta = stat_field(0);
  get_eta_into(eta);
  double m = -std::numeric_limits<double>::max();
  for (const double v : eta) m = std::max(m, v);
  return m;
}

double wave_model::spectral_point_value(double x, double y, const_spectrum_view spectrum) const {
  const grid& g = *grid_;
  assert(spectrum.nx() == g.nxh && spectrum.ny() == g.ny);
  const int nxh = g.nxh;
  // The half spectrum holds kx >= 0 only: the column kx = 0 and, for even nx, the Nyquist column
  // are their own partners and count once; every other column stands for itself and its
  // conjugate, hence 2 Re(...) with those two columns halved.
  const int nyquist_column = g.nx_even ? g.nx / 2 : -1;
  const complex ex(std::cos(g.dkx * x), std::sin(g.dkx * x));
  auto row_sum = [&](int q, const complex& row_factor, bool with_row_factor) {
    double sum = 0.0;
    complex column_factor(1.0, 0.0);
    for (int p = 0; p < nxh; ++p) {
      complex s = spectrum(p, q);
      if (p == 0 || p == nyquist_column) s *= 0.5;
      const complex term = with_row_factor ? s * column_factor * row_factor : s * column_factor;
      sum += 2.0 * term.real();
      column_factor *= ex;
    }
    return sum;
  };

  if (g.ny == 1) return row_sum(0, complex(1.0, 0.0), false);

  // Rows of ky >= 0 (q <= (ny-1)/2) take powers of exp(i dky y), the rows of negative ky powers
  // of its conjugate, so that for even ny the Nyquist row is -ny/2.
  const complex ey(std::cos(g.dky * y), std::sin(g.dky * y));
  const int last_positive = (g.ny - 1) / 2;
  double value = 0.0;
  complex row_factor(1.0, 0.0);
  for (int q = 0; q <= last_positive; ++q) {
    value += row_sum(q, row_factor, true);
    row_factor *= ey;
  }
  const complex ey_conj = std::conj(ey);
  row_factor = ey_conj;
  for (int q = g.ny - 1; q > last_positive; --q) {
    value += row_sum(q, row_factor, true);
    row_factor *= ey_conj;
  }
  return value;
}

double wave_model::eta_at_point(double x, double y) {
  spectrum2d& s = stat_spectrum();
  get_eta_hat_into(s);
  return spectral_point_value(x, y, s);
}

double wave_model::psi_at_point(double x, double y) {
  spectrum2d& s = stat_spectrum();
  get_psi_hat_into(s);
  return spectral_point_value(x, y, s);
}

}  // namespace nerix
