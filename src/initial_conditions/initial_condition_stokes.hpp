#pragma once
/// The Stokes-wave initial condition of ITYPE 101: one regular wave of permanent form from Stokes
/// theory, laid on the plain grid at t = 0, for the spectral solvers to start from.
#include <memory>

#include "initial_conditions/initial_condition.hpp"

namespace nerix {

/// A Stokes wave of order ORDER (1..5), height WAVE_HEIGHT, wavelength WAVE_LENGTH and direction
/// WAVE_DIR in the input's depth and gravity, with a crest line through the grid point (0, 0).
///
/// The constructor evaluates the wave once and keeps its elevation and surface potential on the
/// grid; the three forms of the initial state derive from these two fields. Nothing here checks
/// that the wave is periodic on the grid (its wave vector a grid wavenumber; a wave that is not
/// leaves a jump at the domain's edge) or has its height: both are judged on the sea the model
/// carries (`check_stokes_start_height`). The random phases and factors the base draws are not
/// used.
class initial_condition_stokes final : public initial_condition {
 public:
  /// A height <= 0 ends the run with ": Wave height must be larger than zero.", an order outside
  /// 1..5 with ": Stokes wave order must be between 1 and 5." (both through `error_stop`). The
  /// input check guarantees WAVE_LENGTH > 0 for ITYPE 101 and a height below the breaking limit.
  /// The height of the wave is judged on the sea the model carries (`check_stokes_start_height`,
  /// called where the model is built), not on the series here.
  initial_condition_stokes(const input_parameters& input, const grid& plain, fft_layer& fft,
                           random_stream& random);

  /// Variance per full-layout mode, 2 (|a| sqrt(omega/2g))^2 of the amplitudes a of
  /// `spectral_amplitudes`.
  field2d amplitude_spectrum() const override;
  /// The amplitudes of the travelling waves that make up the stored eta and psi
  /// (`surface_to_amplitudes`), with round-off below 1000 machine epsilons in modulus set to 0.
  spectrum2d spectral_amplitudes() const override;
  /// Copies the stored elevation and surface potential.
  void initial_surface_into(field_view eta, field_view psi) const override;

  const field2d& eta() const { return eta_; }
  const field2d& psi() const { return psi_; }

 private:
  field2d eta_;
  field2d psi_;
};

/// Amplitudes whose modulus sqrt(Re^2 + Im^2) is below this, a thousand machine epsilons, are
/// round-off of the transforms (the mirror waves of a wave travelling one way, empty harmonics).
inline constexpr double amplitude_round_off = 2.220446049250313e-13;

/// Sets every entry of `a` whose modulus is below `amplitude_round_off` to exactly 0; an entry
/// whose modulus is not a number is left as it is.
void clear_amplitude_round_off(spectrum_view a);

/// The initial condition of ITYPE 101, with the arguments of `make_initial_condition`.
std::unique_ptr<initial_condition> make_initial_condition_stokes(const input_parameters& input,
                                                                 const grid& plain, fft_layer& fft,
                                                                 random_stream& random);

}  // namespace nerix
