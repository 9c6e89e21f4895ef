#pragma once
/// Kinematics of the HOSM model: the potential below the free surface carried down by the
/// order-M expansions of the kinematics base, and its time derivative built from the model's own
/// vertical velocity.

#include <span>

#include "hosm/wave_model_hosm.hpp"
#include "numerics/array2d.hpp"
#include "wave_models/kinematics.hpp"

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
/// `kinematics::update` invalidates them.
///
/// Memory: the object works in the dealiased work memory that the model lends it
/// (`wave_model_hosm::work_memory`), which holds nothing between the model's evaluations (the
/// getters run between advances). A single-stage expansion (`N_STEP_H2` <= 1, the
/// two-dimensional case) runs here on those planes with the same operations as
/// `surface_to_level`; staged expansions go through `surface_to_level` and its own work arrays.
class kinematics_hosm_accurate final : public kinematics {
 public:
  /// Binds to `model`, whose order M the expansions take; copies `N_STEP_H2` from the model's
  /// input record.
  explicit kinematics_hosm_accurate(wave_model_hosm& model);

  void get_phi_into(double z, field_view out) override;
  void get_phi_hat_into(double z, spectrum_view out) override;
  void get_phi_t_into(double z, field_view out) override;
  void get_phi_t_hat_into(double z, spectrum_view out) override;

  /// Stages of the level expansion (`N_STEP_H2`).
  int n_step_h2() const { return n_step_h2_; }
  /// Order of the expansions (`M`).
  int order() const { return m_; }

 private:
  // The potential `field` (a plane) given on the surface eta (plane `eta_plane`, overwritten by
  // the height above the level) carried to level z and brought to the plain grid in `out`;
  // `result_plane` takes the dealiased result on the way.
  void to_level(int field_plane_index, int eta_plane, int result_plane, double z, field_view out);

  int n_step_h2_;
  int m_;
  // The model's work memory: planes 0 .. M+2, each a half spectrum or a field of the dealiased
  // grid, and the M planes of W.
  wave_model_hosm::work_memory work_;
  field2d plain_work_;  // a level field on its way to its spectrum
};

}  // namespace nerix
