#pragma once
/// The regular-wave model: one steady wave of permanent form, carried in time by phase rotation.
#include "wave_models/wave_model.hpp"

namespace nerix {

/// Which steady-wave solution a regular-wave model starts from.
enum class regular_wave_theory {
  stokes,  ///< Stokes theory of order ORDER (1..5), SOLVER "Stokes"
  fenton,  ///< stream-function solution with ORDER Fourier terms, SOLVER "Fenton"
};

/// Model of SOLVER "Stokes" and "Fenton".
///
/// The constructor evaluates the steady solution (WAVE_HEIGHT, wavenumber 2 pi/WAVE_LENGTH,
/// WAVE_DIR, ORDER, the input's H and G) once on the plain grid at t = 0 and keeps the half
/// spectra of the elevation, the surface potential and the potential at z = 0. A steady wave is a
/// pattern travelling at its phase speed, so its n-th harmonic turns with n omega: every mode of
/// kx index m gets the frequency m omega and
///   eta_hat(t) = eta_hat(0) exp(-i m omega t),   psi_hat(t) = psi_hat(0) exp(-i m omega t),
/// d/dt = -i m omega. This relies on the grid the input check makes for these solvers: one
/// wavelength along each axis (dkx = k cos(dir), dky = k sin(dir)), so the n-th harmonic lies at
/// kx index n (and ky index n). The phase is formed from the absolute time at every advance:
/// nothing accumulates, and any time, earlier or later, may be asked for. `iflag` is always 2.
///
/// The plain grid serves as both grids of the base (the solvers run without dealiasing); `fft`
/// must be planned for it.
class wave_model_regular final : public wave_model {
 public:
  /// Builds the model at t = 0 from `input` and the plain grid. A bad wave height or order ends
  /// the run inside the solution with its own message. A solution whose crest-to-trough height
  /// differs from WAVE_HEIGHT by more than 1 % (a Stokes series where it does not hold, a
  /// stream-function series too short for the wave) ends the run through the fatal path, naming
  /// both heights.
  wave_model_regular(const input_parameters& input, const grid& plain, fft_layer& fft,
                     regular_wave_theory theory);

  void advance(double t_out) override;
  void get_eta_into(field_view out) override;
  void get_psi_into(field_view out) override;
  void get_eta_t_into(field_view out) override;
  void get_psi_t_into(field_view out) override;
  void get_eta_hat_into(spectrum_view out) override;
  void get_psi_hat_into(spectrum_view out) override;
  void get_eta_t_hat_into(spectrum_view out) override;
  void get_psi_t_hat_into(spectrum_view out) override;

  regular_wave_theory theory() const { return theory_; }
  /// Angular frequency of the wave [rad/s].
  double omega() const { return omega_; }
  /// Angular frequency of every mode of the half layout (m omega in column m) [rad/s].
  const field2d& omega_n() const { return omega_n_; }
  /// Half spectra at t = 0 of the elevation, the surface potential and the potential at z = 0.
  const spectrum2d& eta_hat0() const { return eta_hat0_; }
  const spectrum2d& psi_hat0() const { return psi_hat0_; }
  const spectrum2d& phi0_hat() const { return phi0_hat_; }
  /// Phase factors exp(-i omega_n t) of the current time.
  const spectrum2d& phase() const { return phase_; }

 private:
  // out = -i omega_n in, mode by mode.
  void time_derivative(const spectrum2d& in, spectrum_view out) const;
  void set_state_flags();

  regular_wave_theory theory_;
  double omega_ = 0.0;
  spectrum2d eta_hat0_;
  spectrum2d psi_hat0_;
  spectrum2d phi0_hat_;
  spectrum2d eta_hat_;
  spectrum2d psi_hat_;
  spectrum2d phase_;
  field2d omega_n_;
  spectrum2d work_;  // consumed by the backward transforms of the field getters
};

}  // namespace nerix
