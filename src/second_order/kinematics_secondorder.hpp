#pragma once
/// Kinematics of the second-order models ("SecondOrder" and "SecondOrderODE").
#include "numerics/array2d.hpp"
#include "wave_models/kinematics.hpp"
#include "wave_models/wave_model.hpp"

namespace nerix {

/// The velocity potential below the free surface of a second-order model.
///
/// The model holds psi, the potential on the moving surface z = eta. Expanding the potential
/// about z = 0, psi = phi(0) + eta1 w1 + O(3), with eta1 the linear elevation and w1 = L psi1 the
/// linear vertical velocity at z = 0 (L multiplies mode k by |k| tanh(|k| h)). So at the mean
/// level
///   phi_hat(0) = psi_hat - E(eta1 w1),
///   phi_t_hat(0) = psi_t_hat - E(eta1 w1_t + eta1_t w1),
/// where the products are formed on the dealiased grid and E brings them back to the plain half
/// spectrum. At another level z each mode is continued by cosh(|k|(z+h))/cosh(|k|h) (exp(|k| z)
/// at infinite depth), which is exact for the second-order potential as well, since each of its
/// modes is a solution of Laplace's equation with the bottom condition.
///
/// The first-order fields come from the run's companion linear model, which must stand at the
/// model's time whenever the kinematics is updated (the run driver advances it first); this
/// object never advances it. Each of the four level getters caches one level; eta1 and w1 on the
/// dealiased grid are computed once per update and shared.
class kinematics_secondorder final : public kinematics {
 public:
  /// `model`: a `wave_model_secondorder` or `wave_model_secondorderode`; `companion`: the run's
  /// companion `wave_model_linear` on the same grids. Both must outlive this object.
  kinematics_secondorder(wave_model& model, wave_model& companion);

  void get_phi_into(double z, field_view out) override;
  void get_phi_hat_into(double z, spectrum_view out) override;
  void get_phi_t_into(double z, field_view out) override;
  void get_phi_t_hat_into(double z, spectrum_view out) override;

  /// eta1 on the dealiased grid (nxd, nyd), from the companion; cached until the next update.
  void get_linear_eta_ext_into(field_view out);
  /// w1 = L psi1 on the dealiased grid (nxd, nyd), from the companion; cached until the next
  /// update.
  void get_linear_w_ext_into(field_view out);

 private:
  void ensure_linear_eta_ext();
  void ensure_linear_w_ext();

  wave_model* companion_;
  field2d linear_eta_ext_;  // eta1, dealiased grid
  field2d linear_w_ext_;    // w1, dealiased grid
  field2d q_;               // |k| tanh(|k| h), plain half layout
  // Work arrays.
  spectrum2d spectrum_;        // scratch of the getters
  spectrum2d level_spectrum_;  // a level spectrum on its way to the grid
  field2d product_ext_, eta_t_ext_, w_t_ext_;
};

}  // namespace nerix
