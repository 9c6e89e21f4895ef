/*
 * Advances the linear sea exactly instead of integrating it. The constructor splits every mode of
 * the half spectrum into the wave travelling along k and the one travelling against it. Each
 * advance then only sets the phase factor exp(-i omega t) and rebuilds eta by one backward
 * transform. The other fields are formed on request from the rotated spectra, through the shared
 * scratch spectrum work_, and stay current until the next advance. The spectrum getters keep no
 * cache and rotate again at each call.
 */
#include "wave_models/wave_model_linear.hpp"

#include <cassert>
#include <cmath>

#include "numerics/finite.hpp"
#include "wave_models/getters.hpp"

namespace nerix {

wave_model_linear::wave_model_linear(const input_parameters& input, const grid& plain, const grid& dealiased,
                                     fft_layer& fft, const_spectrum_view a)
    : wave_model(input, plain, dealiased, fft),
      eta_(plain.nx, plain.ny),
      psi_(plain.nx, plain.ny),
      eta_t_(plain.nx, plain.ny),
      phase_(plain.nxh, plain.ny, complex(1.0, 0.0)),
      eta_hat0_along_(plain.nxh, plain.ny),
      eta_hat0_against_(plain.nxh, plain.ny),
      psi_hat0_along_(plain.nxh, plain.ny),
      psi_hat0_against_(plain.nxh, plain.ny),
      omega_(plain.get_omega()),
      work_(plain.nxh, plain.ny) {
  // The conversion of `amplitudes_to_spectral`, keeping apart the two waves of each mode:
  // eta = sqrt(omega/2g) (a(k) + conj a(-k)), psi = -i sqrt(g/2omega) (a(k) - conj a(-k)).
  const int nx = plain.nx;
  const int ny = plain.ny;
  assert(a.nx() == nx && a.ny() == ny);
  for (int q = 0; q < ny; ++q) {
    for (int p = 0; p < plain.nxh; ++p) {
      const complex along = a(p, q);
      // The partner mode -k in transform order: with nx = 8, p = 3 maps to 5, and p = 0 maps to
      // itself through the modulo, as q = 0 does.
      const complex against = std::conj(a((nx - p) % nx, (ny - q) % ny));
      const double s_eta = plain.sqrt_omega_2g(p, q);
      const double s_psi = plain.sqrt_g_2omega(p, q);
      eta_hat0_along_(p, q) = along * s_eta;
      eta_hat0_against_(p, q) = against * s_eta;
      psi_hat0_along_(p, q) = complex(s_psi * along.imag(), -s_psi * along.real());        // -i s a
      psi_hat0_against_(p, q) = complex(-s_psi * against.imag(), s_psi * against.real());  // +i s a
    }
  }
  initial_spectra_finite_ = all_finite(eta_hat0_along_.span()) && all_finite(eta_hat0_against_.span()) &&
                            all_finite(psi_hat0_along_.span()) && all_finite(psi_hat0_against_.span());
  // The phases start at 1 (t = 0), so the first eta is the plain sum of the two parts. Only eta is
  // marked current; the other fields are formed on their first request.
  t = 0.0;
  iflag = 2;
  transform_eta();
  valid_ = wave_model_cache_flags{};
  valid_.eta_valid = true;
}

// Along-waves turn with phase = exp(-i omega t) and against-waves with its conjugate, so each mode
// is the sum of two counter-rotating parts.
void wave_model_linear::rotate(const spectrum2d& along, const spectrum2d& against, spectrum_view out) const {
  assert(out.nx() == phase_.nx() && out.ny() == phase_.ny());
  for (std::size_t n = 0; n < phase_.size(); ++n)
    out[n] = phase_[n] * along[n] + std::conj(phase_[n]) * against[n];
}

// eta := backward(eta_hat at t).
void wave_model_linear::transform_eta() {
  rotate(eta_hat0_along_, eta_hat0_against_, work_);
  fft().fft_backward_destructive(work_, eta_);
}

void wave_model_linear::advance(double t_out) {
  // The angle comes from the absolute time every time: no phase error builds up over a run.
  for (std::size_t n = 0; n < phase_.size(); ++n) {
    // With omega = 2 and t_out = 0.5 the angle is 1, giving phase = cos 1 - i sin 1.
    const double angle = omega_[n] * t_out;
    phase_[n] = complex(std::cos(angle), -std::sin(angle));
  }
  t = t_out;
  iflag = 2;
  transform_eta();
  valid_ = wave_model_cache_flags{};
  valid_.eta_valid = true;
}

void wave_model_linear::get_eta_into(field_view out) {
  if (!valid_.eta_valid) {
    transform_eta();
    valid_.eta_valid = true;
  }
  copy_into(eta_, out);
}

void wave_model_linear::get_psi_into(field_view out) {
  if (!valid_.psi_valid) {
    // The destructive backward transform overwrites work_, so it is refilled with the spectrum
    // before every use.
    get_psi_hat_into(work_);
    fft().fft_backward_destructive(work_, psi_);
    valid_.psi_valid = true;
  }
  copy_into(psi_, out);
}

void wave_model_linear::get_eta_t_into(field_view out) {
  if (!valid_.eta_t_valid) {
    get_eta_t_hat_into(work_);
    fft().fft_backward_destructive(work_, eta_t_);
    valid_.eta_t_valid = true;
  }
  copy_into(eta_t_, out);
}

void wave_model_linear::get_psi_t_into(field_view out) {
  // The linear dynamic condition d(psi)/dt = -g eta, formed in out from eta, so it needs no cache
  // of its own.
  get_eta_into(out);
  const double g = input().NML.G;
  for (std::size_t n = 0; n < out.size(); ++n) out[n] = -g * out[n];
}

void wave_model_linear::get_eta_hat_into(spectrum_view out) {
  rotate(eta_hat0_along_, eta_hat0_against_, out);
}

void wave_model_linear::get_psi_hat_into(spectrum_view out) {
  rotate(psi_hat0_along_, psi_hat0_against_, out);
}

void wave_model_linear::get_eta_t_hat_into(spectrum_view out) {
  get_psi_hat_into(out);
  const field2d& k = plain_grid().k;
  const field2d& tanhkh = plain_grid().tanhkh;
  // The linear kinematic condition d(eta)/dt = k tanh(kh) psi in spectral form, applied mode by
  // mode on the half layout.
  for (std::size_t n = 0; n < out.size(); ++n) out[n] *= tanhkh[n] * k[n];
}

void wave_model_linear::get_psi_t_hat_into(spectrum_view out) {
  get_eta_hat_into(out);
  const double g = input().NML.G;
  for (std::size_t n = 0; n < out.size(); ++n) out[n] *= -g;
}

}  // namespace nerix
