#include "hosm/kinematics_hosm_accurate.hpp"

#include <algorithm>
#include <cassert>

namespace nerix {

namespace {
template <class T>
void copy_into(const array2d<T>& from, view2d<T> to) {
  assert(to.nx() == from.nx() && to.ny() == from.ny());
  std::copy(from.begin(), from.end(), to.data());
}
}  // namespace

kinematics_hosm_accurate::kinematics_hosm_accurate(wave_model& model)
    : kinematics(model),
      n_step_h2_(model.input().NML.N_STEP_H2),
      m_(model.input().NML.M),
      eta_d_(model.dealiased_grid().nx, model.dealiased_grid().ny),
      field_d_(model.dealiased_grid().nx, model.dealiased_grid().ny),
      plain_work_(model.plain_grid().nx, model.plain_grid().ny) {
  const grid& gd = model.dealiased_grid();
  if (m_ >= 2) {
    eta_t_d_.resize(gd.nx, gd.ny);
    psi_hat_d_.resize(gd.nxh, gd.ny);
    w_.resize(static_cast<std::size_t>(m_ - 1) * static_cast<std::size_t>(gd.nx) *
              static_cast<std::size_t>(gd.ny));
  }
  // No level is cached before the first update (a level of 0 would answer with empty caches).
  levels_.z_phi = levels_.z_phi_hat = levels_.z_phi_t = levels_.z_phi_t_hat = kinematics_level_unset;
}

void kinematics_hosm_accurate::get_phi_into(double z, field_view out) {
  if (!(z == levels_.z_phi)) {
    get_psi_ext_into(field_d_);
    get_eta_ext_into(eta_d_);
    surface_to_level(field_d_, eta_d_, z, m_, n_step_h2_, phi_);
    levels_.z_phi = z;
  }
  copy_into(phi_, out);
}

void kinematics_hosm_accurate::get_phi_hat_into(double z, spectrum_view out) {
  if (!(z == levels_.z_phi_hat)) {
    get_phi_into(z, plain_work_);
    fft().fft_forward_into(plain_work_, phi_hat_);
    levels_.z_phi_hat = z;
  }
  copy_into(phi_hat_, out);
}

void kinematics_hosm_accurate::get_phi_t_into(double z, field_view out) {
  if (!(z == levels_.z_phi_t)) {
    // phi_t at the surface, F = psi_t - W eta_t (chain rule along the moving surface).
    if (m_ == 1) {
      get_psi_t_ext_into(field_d_);
    } else {
      const grid& gd = dealiased_grid();
      const std::size_t n = static_cast<std::size_t>(gd.nx) * static_cast<std::size_t>(gd.ny);
      get_eta_ext_into(eta_d_);
      get_psi_hat_ext_into(psi_hat_d_);
      model().vertical_velocity(eta_d_, psi_hat_d_, m_ - 1, w_);
      get_psi_t_ext_into(field_d_);
      get_eta_t_ext_into(eta_t_d_);
      // W to order M-1, summed from 0 with the orders increasing, then F point by point.
      double* f = field_d_.data();
      const double* et = eta_t_d_.data();
      for (std::size_t p = 0; p < n; ++p) {
        double w = 0.0;
        for (int k = 0; k < m_ - 1; ++k) w += w_[static_cast<std::size_t>(k) * n + p];
        f[p] = f[p] - w * et[p];
      }
      fft().fft_dealias(field_d_);
    }
    get_eta_ext_into(eta_d_);
    surface_to_level(field_d_, eta_d_, z, m_, n_step_h2_, phi_t_);
    levels_.z_phi_t = z;
  }
  copy_into(phi_t_, out);
}

void kinematics_hosm_accurate::get_phi_t_hat_into(double z, spectrum_view out) {
  if (!(z == levels_.z_phi_t_hat)) {
    get_phi_t_into(z, plain_work_);
    fft().fft_forward_into(plain_work_, phi_t_hat_);
    levels_.z_phi_t_hat = z;
  }
  copy_into(phi_t_hat_, out);
}

}  // namespace nerix
