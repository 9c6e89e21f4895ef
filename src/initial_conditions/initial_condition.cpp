#include "initial_conditions/initial_condition.hpp"

#include <cassert>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <utility>

#include "framework/fatal.hpp"
#include "framework/format.hpp"
#include "framework/listing.hpp"
#include "framework/stop_request.hpp"
#include "initial_conditions/spectrum.hpp"
#include "numerics/wave_amplitudes.hpp"

namespace nerix {
namespace {

constexpr double two_pi = 6.283185307179586;

// T = sqrt(g/2omega) f_hat on the half layout: the amplitude of each travelling wave whose
// elevation spectrum is f_hat, before the split between k and -k.
spectrum2d elevation_share(const grid& g, fft_layer& fft, const_field_view f) {
  spectrum2d t = fft.fft_forward(f);
  for (int j = 0; j < g.ny; ++j)
    for (int i = 0; i < g.nxh; ++i) t(i, j) *= g.sqrt_g_2omega(i, j);
  return t;
}

// The pairwise split of `surface_to_amplitudes`: with T the elevation share and U the potential
// share, a(k) = T + U and a(-k) = conj(T - U) for every pair; the self-mirrored modes (k = 0,
// Nyquist) take Re T + i Im U. Where two writes reach one entry (the Nyquist column of even nx,
// which holds both members of its pairs), the later one stands.
spectrum2d split_pairs(const grid& g, const_spectrum_view t, const_spectrum_view u) {
  const int nx = g.nx;
  const int ny = g.ny;
  const int nxh = g.nxh;
  spectrum2d a(nx, ny);
  auto self_mirrored = [&](int i, int j) { a(i, j) = complex(t(i, j).real(), u(i, j).imag()); };

  a(0, 0) = t(0, 0) + u(0, 0);
  for (int i = 1; i < nxh; ++i) {
    a(i, 0) = t(i, 0) + u(i, 0);
    a(nx - i, 0) = std::conj(t(i, 0) - u(i, 0));
  }
  if (g.nx_even) self_mirrored(nxh - 1, 0);
  if (g.ndim == 2) {
    for (int j = 1; j < g.nyh; ++j) {
      a(0, j) = t(0, j) + u(0, j);
      a(0, ny - j) = std::conj(t(0, j) - u(0, j));
    }
    for (int i = 1; i < nxh; ++i) {
      for (int j = 1; j < ny; ++j) {
        a(i, j) = t(i, j) + u(i, j);
        a(nx - i, ny - j) = std::conj(t(i, j) - u(i, j));
      }
    }
    if (g.ny_even) {
      self_mirrored(0, g.nyh - 1);
      if (g.nx_even) self_mirrored(nxh - 1, g.nyh - 1);
    }
  }
  return a;
}

}  // namespace

initial_condition::initial_condition(const input_parameters& input, const grid& plain, fft_layer& fft,
                                     random_stream& random)
    : grid_(&plain),
      fft_(&fft),
      g_(input.NML.G),
      h_(input.NML.H),
      jonswap_fmt_(input.NML.JONSWAP_FMT),
      phase_(plain.nx, plain.ny),
      amp_factor_(plain.nx, plain.ny),
      water_(constant_depth(input.NML.H)) {
  // All phases first, then all factors: the order fixes which deviate becomes which.
  random.random_fill_2d(phase_);
  for (double& p : phase_) p *= two_pi;
  random.random_fill_2d(amp_factor_);
  for (double& r : amp_factor_) r = std::sqrt(-std::log(1.0 - r));
}

surface_fields initial_condition::initial_surface() const {
  surface_fields s{field2d(grid_->nx, grid_->ny), field2d(grid_->nx, grid_->ny)};
  initial_surface_into(s.eta, s.psi);
  return s;
}

double initial_condition::peak_omega() const {
  const field2d s = amplitude_spectrum();
  double best = -std::numeric_limits<double>::infinity();
  int ib = 0;
  int jb = 0;
  for (int j = 0; j < s.ny(); ++j) {
    for (int i = 0; i < s.nx(); ++i) {
      if (s(i, j) > best) {
        best = s(i, j);
        ib = i;
        jb = j;
      }
    }
  }
  const double kx = grid_->kx_vector_full[ib];
  const double ky = grid_->ky_vector[jb];
  const double k = std::sqrt(kx * kx + ky * ky);
  return h_ > 0.0 ? std::sqrt(g_ * k * std::tanh(k * h_)) : std::sqrt(g_ * k);
}

spectrum2d initial_condition::random_complex_amplitudes(const_field_view s, bool rand_amp) const {
  const grid& gr = *grid_;
  assert(s.nx() == gr.nx && s.ny() == gr.ny);
  spectrum2d a(gr.nx, gr.ny);
  for (int j = 0; j < gr.ny; ++j) {
    poll_stop_request();  // a row of modes of a large grid at a time
    for (int i = 0; i < gr.nx; ++i) {
      const double factor = gr.sqrt_g_2omega_full(i, j);
      const double modulus = rand_amp ? (amp_factor_(i, j) * factor) * std::sqrt(2.0 * s(i, j))
                                      : std::sqrt(2.0 * s(i, j)) * factor;
      const double phi = phase_(i, j);
      a(i, j) = complex(modulus * std::cos(phi), modulus * std::sin(phi));
    }
  }
  return a;
}

spectrum2d initial_condition::surface_to_amplitudes(const_field_view eta, const_field_view psi) const {
  const grid& gr = *grid_;
  const spectrum2d t = elevation_share(gr, *fft_, eta);
  spectrum2d u = fft_->fft_forward(psi);
  for (int j = 0; j < gr.ny; ++j) {
    for (int i = 0; i < gr.nxh; ++i) {
      const double s = gr.sqrt_omega_2g(i, j);
      const complex v = u(i, j);
      u(i, j) = complex(-s * v.imag(), s * v.real());  // i s v
    }
  }
  return split_pairs(gr, t, u);
}

spectrum2d initial_condition::field_to_amplitudes(const_field_view f) const {
  const grid& gr = *grid_;
  const spectrum2d t = elevation_share(gr, *fft_, f);
  spectrum2d a(gr.nx, gr.ny);
  // The columns kx = 0 and (even nx) the Nyquist kx hold both members of their pairs k, -k; a
  // doubled share there would double the elevation, so each member carries the share once.
  const int nyquist_column = gr.nx_even ? gr.nxh - 1 : -1;
  for (int j = 0; j < gr.ny; ++j) {
    for (int i = 0; i < gr.nxh; ++i) {
      const bool own_column_mirror = i == 0 || i == nyquist_column;
      a(i, j) = own_column_mirror ? t(i, j) : 2.0 * t(i, j);
    }
  }
  return a;
}

spectrum2d initial_condition::field_to_amplitudes_paired(const_field_view f) const {
  const spectrum2d t = elevation_share(*grid_, *fft_, f);
  return split_pairs(*grid_, t, t);
}

void initial_condition::amplitudes_to_spectral(const_spectrum_view a, spectrum_view eta_hat,
                                               spectrum_view psi_hat) const {
  nerix::amplitudes_to_spectral(*grid_, a, eta_hat, psi_hat);
}

field2d initial_condition::variance_of_amplitudes(const_spectrum_view a) const {
  const grid& gr = *grid_;
  assert(a.nx() == gr.nx && a.ny() == gr.ny);
  field2d s(gr.nx, gr.ny);
  for (int j = 0; j < gr.ny; ++j) {
    for (int i = 0; i < gr.nx; ++i) {
      const double e = modulus(a(i, j)) * gr.sqrt_omega_2g_full(i, j);
      s(i, j) = 2.0 * (e * e);
    }
  }
  return s;
}

void initial_condition::surface_of_amplitudes(const_spectrum_view a, field_view eta, field_view psi) const {
  spectrum2d eta_hat = fft_->make_spectrum();
  spectrum2d psi_hat = fft_->make_spectrum();
  amplitudes_to_spectral(a, eta_hat, psi_hat);
  fft_->fft_backward_destructive(eta_hat, eta);
  fft_->fft_backward_destructive(psi_hat, psi);
}

// ---- Seas given by their variance per mode ---------------------------------------------------

spectral_initial_condition::spectral_initial_condition(const input_parameters& input, const grid& plain,
                                                       fft_layer& fft, random_stream& random)
    : initial_condition(input, plain, fft, random), rand_amp_(input.NML.RAND_AMP) {}

field2d spectral_initial_condition::checked_spectrum() const {
  const random_sea_description sea = description_.value_or(random_sea_description{});
  // A sea of one system is carried as a whole; the judgement measures it on the variances.
  std::vector<sea_part> carried(sea.systems.size() > 1 ? sea.systems.size() : 0);
  field2d s = variances_by_system(carried);
  judge_random_sea(s, plain_grid(), sea, shallowest_water(), carried);
  return s;
}

spectrum2d spectral_initial_condition::spectral_amplitudes() const {
  return random_complex_amplitudes(checked_spectrum(), rand_amp_);
}

sea_amplitudes spectral_initial_condition::amplitudes_and_rms() const {
  // One evaluation of the spectrum: a spectrum file is read once, as for the amplitudes alone.
  const field2d s = checked_spectrum();
  return {random_complex_amplitudes(s, rand_amp_), random_complex_amplitudes(s, false)};
}

std::optional<double> spectral_initial_condition::expected_variance() const {
  const field2d s = amplitude_spectrum();
  return std::accumulate(s.begin(), s.end(), 0.0);
}

random_sea_description spectral_initial_condition::hs_and_nj_sea(std::string sea, std::string shape,
                                                                 double hs, int nj,
                                                                 const std::vector<hs_and_nj_system>& systems,
                                                                 std::span<const sea_part> parts) const {
  random_sea_description d;
  d.sea = std::move(sea);
  d.hs = hs;
  d.hs_key = "HS";
  d.shape = std::move(shape);
  d.spread_keys = "the spreading exponent NJ";
  for (const hs_and_nj_system& s : systems) {
    wave_system w;
    w.kp = s.kp;
    w.label = s.label;
    if (plain_grid().ndim == 2) {
      w.spread = cos_power_spread(nj);
      w.spreading = "cos^" + free_form(nj) + ", NJ = " + free_form(nj);
    }
    d.systems.push_back(std::move(w));
  }
  if (!parts.empty()) set_parts(d.systems, parts);
  return d;
}

void spectral_initial_condition::set_parts(std::vector<wave_system>& systems,
                                           std::span<const sea_part> parts) const {
  double total = 0.0;
  for (const sea_part& p : parts) total += p.variance;
  for (std::size_t m = 0; m < systems.size(); ++m) {
    wave_system& w = systems[m];
    w.weight = total > 0.0 ? parts[m].variance / total : 0.0;
    if (plain_grid().ndim == 2 && parts[m].variance > 0.0) {
      w.mean_direction = parts[m].mean_direction();
      w.spread = parts[m].spread();
    }
  }
}

double spectral_initial_condition::level_for_height(int fmt, double hs, double kp, double gamma, double g,
                                                    double h, double n, double p, std::string_view keys) {
  // alpha = hs^2/(16 m0), m0 the variance at level 1: a zero or undefined m0 (a peak enhancement
  // of 0, a formulation that gives no spectrum) leaves no finite level.
  const double alpha = jonswap_alpha(fmt, hs, kp, gamma, g, h, n, p);
  if (!std::isfinite(alpha)) {
    print_line("Error: the spectrum given by ", keys,
               " cannot be scaled to its significant wave height: its variance is zero or not a number.");
    error_stop();
  }
  return alpha;
}

void spectral_initial_condition::initial_surface_into(field_view eta, field_view psi) const {
  const spectrum2d a = spectral_amplitudes();
  surface_of_amplitudes(a, eta, psi);
}

}  // namespace nerix
