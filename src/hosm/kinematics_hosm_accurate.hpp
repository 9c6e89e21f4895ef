#pragma once
/// Kinematics of the HOSM model: the potential below the free surface carried down by the
/// order-M expansions of the kinematics base, and its time derivative built from the model's own
/// vertical velocity.

#include <span>

#include "numerics/array2d.hpp"
#include "wave_models/kinematics.hpp"
#include "wave_models/wave_model.hpp"

namespace nerix {

class wave_model_hosm;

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
///
/// Memory: bound to a `wave_model_hosm`, the object works in the model's dealiased work planes,
/// which hold nothing between the model's evaluations (the getters run between advances), and a
/// single-stage expansion (`N_STEP_H2` <= 1, the two-dimensional case) runs here on those planes
/// with the same operations as `surface_to_level`; staged expansions go through
/// `surface_to_level` and its own work arrays. Bound to another model it keeps planes of its own.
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
  // Dealiased work plane i (0 .. M+3), able to hold a half spectrum or a field.
  double* plane(int i) const;
  field_view field_plane(int i) const;
  spectrum_view spectrum_plane(int i) const;
  // The planes of W: max(M, 1) fields of the dealiased grid, nxd*nyd values apart.
  std::span<double> velocity_planes() const;
  // The potential `field` (a plane) given on the surface eta (plane `eta_plane`, overwritten by
  // the height above the level) carried to level z and brought to the plain grid in `out`;
  // `result_plane` takes the dealiased result on the way.
  void to_level(int field_plane_index, int eta_plane, int result_plane, double z, field_view out);

  int n_step_h2_;
  int m_;
  wave_model_hosm* hosm_ = nullptr;            // the bound model when it is a HOSM model (lends its planes)
  std::size_t stride_ = 0;                     // doubles from one own plane to the next
  aligned_vector<double> own_planes_, own_w_;  // planes of its own, when not bound to a HOSM model
  field2d plain_work_;                         // a level field on its way to its spectrum
};

}  // namespace nerix
