#pragma once
/// Linear kinematics: every mode of the surface potential continued below the surface by the
/// linear depth factor.
#include "wave_models/kinematics.hpp"

namespace nerix {

/// The kinematics of SOLVER "Linear"; works with any wave model, through its common operations.
///
/// Below (or above) the mean level each mode of the model's psi_hat is multiplied by
/// C(z) = cosh(k (z + H))/cosh(k H) (exp(k z) at infinite depth), H the input depth:
///   phi_hat(z) = C(z) psi_hat,   phi_t_hat(z) = -G C(z) eta_hat (linear dynamic condition).
/// At z = 0 the model's own psi, d(psi)/dt and their spectra are returned, and no cache is
/// touched. Each of the four getters caches one level.
class kinematics_linear final : public kinematics {
 public:
  explicit kinematics_linear(wave_model& model);

  void get_phi_into(double z, field_view out) override;
  void get_phi_hat_into(double z, spectrum_view out) override;
  void get_phi_t_into(double z, field_view out) override;
  void get_phi_t_hat_into(double z, spectrum_view out) override;

 private:
  spectrum2d work_;  // spectrum consumed by the backward transform
};

}  // namespace nerix
