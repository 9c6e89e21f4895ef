#include "wave_models/kinematics_linear.hpp"

#include "wave_models/getters.hpp"

namespace nerix {

kinematics_linear::kinematics_linear(wave_model& model)
    : kinematics(model), work_(model.plain_grid().nxh, model.plain_grid().ny) {}

// At the mean level the model's own fields serve unchanged; at another level each mode of the
// linear potential (psi at z = 0, where its time derivative is -g eta) is continued by its depth
// factor.

void kinematics_linear::get_phi_hat_into(double z, spectrum_view out) {
  if (z == 0.0) {
    model().get_psi_hat_into(out);
    return;
  }
  if (z != levels_.z_phi_hat) {
    model().get_psi_hat_into(phi_hat_);
    continue_to_level(z, phi_hat_);
    levels_.z_phi_hat = z;
  }
  copy_into(phi_hat_, out);
}

void kinematics_linear::get_phi_t_hat_into(double z, spectrum_view out) {
  if (z == 0.0) {
    model().get_psi_t_hat_into(out);
    return;
  }
  if (z != levels_.z_phi_t_hat) {
    model().get_eta_hat_into(phi_t_hat_);
    continue_to_level(z, phi_t_hat_, -model().input().NML.G);
    levels_.z_phi_t_hat = z;
  }
  copy_into(phi_t_hat_, out);
}

void kinematics_linear::get_phi_into(double z, field_view out) {
  if (z == 0.0) {
    model().get_psi_into(out);
    return;
  }
  level_field_into(z, &kinematics::get_phi_hat_into, phi_, levels_.z_phi, work_, out);
}

void kinematics_linear::get_phi_t_into(double z, field_view out) {
  if (z == 0.0) {
    model().get_psi_t_into(out);
    return;
  }
  level_field_into(z, &kinematics::get_phi_t_hat_into, phi_t_, levels_.z_phi_t, work_, out);
}

}  // namespace nerix
