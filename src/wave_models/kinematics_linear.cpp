#include "wave_models/kinematics_linear.hpp"

#include <algorithm>
#include <cassert>

#include "numerics/dispersion.hpp"

namespace nerix {

namespace {
template <class T>
void copy_into(const array2d<T>& from, view2d<T> to) {
  assert(to.nx() == from.nx() && to.ny() == from.ny());
  std::copy(from.begin(), from.end(), to.data());
}
}  // namespace

kinematics_linear::kinematics_linear(wave_model& model)
    : kinematics(model), work_(model.plain_grid().nxh, model.plain_grid().ny) {}

void kinematics_linear::get_phi_hat_into(double z, spectrum_view out) {
  if (z == 0.0) {
    model().get_psi_hat_into(out);
    return;
  }
  if (z != levels_.z_phi_hat) {
    model().get_psi_hat_into(phi_hat_);
    const field2d& k = plain_grid().k;
    const double depth = model().input().NML.H;
    for (std::size_t n = 0; n < phi_hat_.size(); ++n) phi_hat_[n] *= cosh_ratio_depth(k[n], z, depth);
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
    const field2d& k = plain_grid().k;
    const double depth = model().input().NML.H;
    const double g = model().input().NML.G;
    for (std::size_t n = 0; n < phi_t_hat_.size(); ++n)
      phi_t_hat_[n] *= -(g * cosh_ratio_depth(k[n], z, depth));
    levels_.z_phi_t_hat = z;
  }
  copy_into(phi_t_hat_, out);
}

void kinematics_linear::get_phi_into(double z, field_view out) {
  if (z == 0.0) {
    model().get_psi_into(out);
    return;
  }
  if (z != levels_.z_phi) {
    get_phi_hat_into(z, work_);
    fft().fft_backward_destructive(work_, phi_);
    levels_.z_phi = z;
  }
  copy_into(phi_, out);
}

void kinematics_linear::get_phi_t_into(double z, field_view out) {
  if (z == 0.0) {
    model().get_psi_t_into(out);
    return;
  }
  if (z != levels_.z_phi_t) {
    get_phi_t_hat_into(z, work_);
    fft().fft_backward_destructive(work_, phi_t_);
    levels_.z_phi_t = z;
  }
  copy_into(phi_t_, out);
}

}  // namespace nerix
