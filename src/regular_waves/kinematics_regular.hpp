#pragma once
/// Kinematics of the regular-wave model.
#include "regular_waves/wave_model_regular.hpp"
#include "wave_models/kinematics.hpp"

namespace nerix {

/// The velocity potential of a `wave_model_regular` at a level z, following the wave solution's
/// own vertical structure.
///
/// Every harmonic of a Stokes or stream-function wave decays with depth as
/// cosh(|k| (z + h))/cosh(|k| h) (exp(|k| z) at infinite depth), h the input's H. So the
/// potential at level z is the model's potential at z = 0, turned in phase by the mode's
/// frequency, times that factor:
///   phi_hat(z, t) = phi0_hat exp(-i omega_n t) cosh(|k| (z + h))/cosh(|k| h),
///   phi_t_hat(z, t) = -i omega_n phi_hat(z, t).
/// No factor is applied at z = 0; above the mean level (z > 0) the factor exceeds 1. The time is
/// the bound model's at the call: nothing is cached, and the result follows the model even before
/// `kinematics::update`.
///
/// Bound to a regular-wave model by type: no other model carries the frequencies and the
/// potential at z = 0 it needs.
class kinematics_regular final : public kinematics {
 public:
  /// Copies the model's frequencies and potential spectrum at z = 0; the model must outlive the
  /// object.
  explicit kinematics_regular(wave_model_regular& model);

  void get_phi_into(double z, field_view out) override;
  void get_phi_hat_into(double z, spectrum_view out) override;
  void get_phi_t_into(double z, field_view out) override;
  void get_phi_t_hat_into(double z, spectrum_view out) override;

  const field2d& omega_n() const { return omega_n_; }
  const spectrum2d& phi0_hat() const { return phi0_hat_; }

 private:
  // out = phi0_hat exp(-i omega_n t) (times -i omega_n when `derivative`), times the depth
  // factor of level z unless z = 0.
  void potential_spectrum(double z, bool derivative, spectrum_view out) const;

  field2d omega_n_;
  spectrum2d phi0_hat_;
  spectrum2d work_;  // consumed by the backward transforms
};

}  // namespace nerix
