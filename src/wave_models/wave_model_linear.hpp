#pragma once
/// The linear wave model: a superposition of free linear waves carried in time exactly.
#include "wave_models/wave_model.hpp"

namespace nerix {

/// Model of SOLVER "Linear", also the companion linear model of the second-order models.
///
/// Every amplitude a(k) of the full layout is a free wave travelling along k with
/// omega^2 = g k tanh(kh). A mode k of the half spectra holds two of them, a(k) travelling along k
/// and conj a(-k) travelling against it, so each half-spectrum mode is the sum of two parts turned
/// by exp(-i omega t) and exp(+i omega t):
///   eta_hat(k, t) = sqrt(omega/2g) (a(k) e^{-i omega t} + conj(a(-k)) e^{+i omega t}),
/// and likewise psi_hat. The phase is always formed from the absolute time, so advancing to any
/// time (earlier or later) is exact and nothing accumulates. The elevation is recomputed at every
/// advance; psi and d(eta)/dt are transformed on their first request after an advance and cached.
/// The linear free-surface conditions give the time derivatives:
///   d(eta_hat)/dt = k tanh(kh) psi_hat,  d(psi_hat)/dt = -g eta_hat.
/// `iflag` is always 2; `nfev`, `abst`, `relt` keep their initial values.
///
/// The class is final, so a model held by value (as the second-order models hold their
/// companion) calls its operations directly.
class wave_model_linear final : public wave_model {
 public:
  /// A model at time 0 for the complex amplitudes `a` (nx, ny) on the full layout of the plain
  /// grid (see `wave_model::amplitudes_to_spectral`).
  wave_model_linear(const input_parameters& input, const grid& plain, const grid& dealiased, fft_layer& fft,
                    const_spectrum_view a);

  void advance(double t_out) override;
  void get_eta_into(field_view out) override;
  void get_psi_into(field_view out) override;
  void get_eta_t_into(field_view out) override;
  void get_psi_t_into(field_view out) override;
  void get_eta_hat_into(spectrum_view out) override;
  void get_psi_hat_into(spectrum_view out) override;
  void get_eta_t_hat_into(spectrum_view out) override;
  void get_psi_t_hat_into(spectrum_view out) override;
  /// The spectra at any time are those at t = 0 turned by phases of modulus 1, so they are finite
  /// exactly when those are; decided once, at construction.
  bool state_is_finite() override { return initial_spectra_finite_; }

  /// The phase factors exp(-i omega t) of the current time (nx/2+1, ny).
  const spectrum2d& phase() const { return phase_; }
  /// Angular frequency per mode of the half layout [rad/s].
  const field2d& omega() const { return omega_; }

 private:
  field2d eta_;       // eta at t, current while eta_valid
  field2d psi_;       // psi at t, current while psi_valid
  field2d eta_t_;     // d(eta)/dt at t, current while eta_t_valid
  spectrum2d phase_;  // exp(-i omega t) per mode
  // Spectra of eta and psi at t = 0, split into the part travelling along the mode's wave vector
  // (from a(k)) and the part travelling against it (from conj a(-k)); their sums are the spectra.
  spectrum2d eta_hat0_along_;
  spectrum2d eta_hat0_against_;
  spectrum2d psi_hat0_along_;
  spectrum2d psi_hat0_against_;
  field2d omega_;    // omega per mode, half layout
  spectrum2d work_;  // scratch spectrum consumed by the backward transforms
  bool initial_spectra_finite_ = true;

  // out = phase along + conj(phase) against, per mode.
  void rotate(const spectrum2d& along, const spectrum2d& against, spectrum_view out) const;
  void transform_eta();
};

}  // namespace nerix
