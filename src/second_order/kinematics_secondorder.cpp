/*
 * Computes the second-order velocity potential and its time derivative below the surface: the
 * dealiased product of the companion's linear elevation eta1 and vertical velocity w1 is
 * subtracted from the model's surface potential, and each mode is then continued to level z. eta1
 * and w1 on the dealiased grid are built lazily behind validity flags and shared by both spectral
 * getters. Each getter reuses its result while z equals its cached level. The companion must
 * already stand at the model's time before any getter runs.
 */
#include "second_order/kinematics_secondorder.hpp"

#include <cassert>

#include "wave_models/getters.hpp"

namespace nerix {

kinematics_secondorder::kinematics_secondorder(wave_model& model, wave_model& companion)
    : kinematics(model),
      companion_(&companion),
      linear_eta_ext_(model.dealiased_grid().nx, model.dealiased_grid().ny),
      linear_w_ext_(model.dealiased_grid().nx, model.dealiased_grid().ny),
      q_(model.plain_grid().nxh, model.plain_grid().ny),
      spectrum_(model.plain_grid().nxh, model.plain_grid().ny),
      level_spectrum_(model.plain_grid().nxh, model.plain_grid().ny),
      product_ext_(model.dealiased_grid().nx, model.dealiased_grid().ny),
      eta_t_ext_(model.dealiased_grid().nx, model.dealiased_grid().ny),
      w_t_ext_(model.dealiased_grid().nx, model.dealiased_grid().ny) {
  assert(companion.plain_grid().nx == model.plain_grid().nx &&
         companion.plain_grid().ny == model.plain_grid().ny);
  const grid& g = model.plain_grid();
  // The factor L per mode of the plain half layout, which turns psi1 into w1 at z = 0.
  for (std::size_t n = 0; n < q_.size(); ++n) q_[n] = g.k[n] * g.tanhkh[n];
}

void kinematics_secondorder::ensure_linear_eta_ext() {
  ensure_dealiased(*companion_, &wave_model::get_eta_into, linear_eta_ext_, flags_.linear_eta_ext_valid);
}

void kinematics_secondorder::ensure_linear_w_ext() {
  if (flags_.linear_w_ext_valid) return;
  companion_->get_psi_hat_into(spectrum_);
  // Applying L here means the padded inverse transform below yields w1 at the mean level.
  for (std::size_t n = 0; n < spectrum_.size(); ++n) spectrum_[n] *= q_[n];
  fft().fft_backward_pad_into(spectrum_, linear_w_ext_);
  flags_.linear_w_ext_valid = true;
}

void kinematics_secondorder::get_linear_eta_ext_into(field_view out) {
  ensure_linear_eta_ext();
  copy_into(linear_eta_ext_, out);
}

void kinematics_secondorder::get_linear_w_ext_into(field_view out) {
  ensure_linear_w_ext();
  copy_into(linear_w_ext_, out);
}

void kinematics_secondorder::get_phi_hat_into(double z, spectrum_view out) {
  if (z != levels_.z_phi_hat) {
    model().get_psi_hat_into(phi_hat_);
    ensure_linear_eta_ext();
    ensure_linear_w_ext();
    // The product is formed on the dealiased grid, so the truncating forward transform keeps no
    // aliased modes from this quadratic term.
    for (std::size_t n = 0; n < product_ext_.size(); ++n)
      product_ext_[n] = linear_eta_ext_[n] * linear_w_ext_[n];
    fft().fft_forward_truncate_into(product_ext_, spectrum_);
    // Gives phi_hat(0) = psi_hat - E(eta1 w1).
    for (std::size_t n = 0; n < phi_hat_.size(); ++n) phi_hat_[n] -= spectrum_[n];
    // At z = 0 the factor is 1; skipping it saves a logarithm and an exponential per mode.
    if (z != 0.0) continue_to_level(z, phi_hat_);
    levels_.z_phi_hat = z;
  }
  copy_into(phi_hat_, out);
}

void kinematics_secondorder::get_phi_t_hat_into(double z, spectrum_view out) {
  if (z != levels_.z_phi_t_hat) {
    model().get_psi_t_hat_into(phi_t_hat_);
    ensure_linear_eta_ext();
    ensure_linear_w_ext();
    // w1_t = L psi1_t and eta1_t on the dealiased grid.
    companion_->get_psi_t_hat_into(spectrum_);
    for (std::size_t n = 0; n < spectrum_.size(); ++n) spectrum_[n] *= q_[n];
    fft().fft_backward_pad_into(spectrum_, w_t_ext_);
    companion_->get_eta_t_hat_into(spectrum_);
    fft().fft_backward_pad_into(spectrum_, eta_t_ext_);
    for (std::size_t n = 0; n < product_ext_.size(); ++n)
      product_ext_[n] = linear_eta_ext_[n] * w_t_ext_[n] + eta_t_ext_[n] * linear_w_ext_[n];
    fft().fft_forward_truncate_into(product_ext_, spectrum_);
    for (std::size_t n = 0; n < phi_t_hat_.size(); ++n) phi_t_hat_[n] -= spectrum_[n];
    if (z != 0.0) continue_to_level(z, phi_t_hat_);
    levels_.z_phi_t_hat = z;
  }
  copy_into(phi_t_hat_, out);
}

void kinematics_secondorder::get_phi_into(double z, field_view out) {
  level_field_into(z, &kinematics::get_phi_hat_into, phi_, levels_.z_phi, level_spectrum_, out);
}

void kinematics_secondorder::get_phi_t_into(double z, field_view out) {
  level_field_into(z, &kinematics::get_phi_t_hat_into, phi_t_, levels_.z_phi_t, level_spectrum_, out);
}

}  // namespace nerix
