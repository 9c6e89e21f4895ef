#pragma once
/// Kinematics of the HOSM model: the potential below the free surface carried down by the
/// order-M expansions of the kinematics base, and its time derivative built from the model's own
/// vertical velocity.

#include "numerics/array2d.hpp"
#include "wave_models/kinematics.hpp"
#include "wave_models/wave_model.hpp"

namespace nerix {

/// The kinematics that goes with SOLVER "HOSM".
///
/// phi at level z: the surface potential psi (on the dealiased grid) carried from the free
/// surface eta down to the plane by `surface_to_level` with order `M` in `N_STEP_H2` stages.
/// phi_t at level z: the same expansion applied to the surface value of phi_t, which by the chain
/// rule is psi_t - W eta_t, W the vertical velocity at the surface to order M-1 (so that the
/// product stays within order M), with the modes the plain grid cannot hold removed; for M = 1 it
/// is psi_t itself. The spectra are the forward transforms of the fields.
///
/// Each of the four getters caches one level (exact comparison of z; a NaN always recomputes);
/// `kinematics::update` invalidates them. The bound model must provide `vertical_velocity` (a
/// HOSM model) when M >= 2.
class kinematics_hosm_accurate final : public kinematics {
 public:
  /// Binds to `model`; copies `M` and `N_STEP_H2` from the model's input record.
  explicit kinematics_hosm_accurate(wave_model& model);

  void get_phi_into(double z, field_view out) override;
  void get_phi_hat_into(double z, spectrum_view out) override;
  void get_phi_t_into(double z, field_view out) override;
  void get_phi_t_hat_into(double z, spectrum_view out) override;

  /// Stages of the level expansion (`N_STEP_H2`).
  int n_step_h2() const { return n_step_h2_; }
  /// Order of the expansions (`M`).
  int order() const { return m_; }

 private:
  int n_step_h2_;
  int m_;
  field2d eta_d_, field_d_, eta_t_d_;  // dealiased surface fields
  spectrum2d psi_hat_d_;               // padded spectrum of psi
  aligned_vector<double> w_;           // M-1 planes of the vertical velocity (dealiased)
  field2d plain_work_;                 // a level field on its way to its spectrum
};

}  // namespace nerix
