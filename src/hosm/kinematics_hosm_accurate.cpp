#include "hosm/kinematics_hosm_accurate.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "wave_models/getters.hpp"

namespace nerix {

namespace {

// Work planes the object uses: the surface fields and the result (0-2), the powers of |k| with the
// depth factor in the second half (3), and the spectra of the plane orders P_1..P_(M-1) (from 4).
constexpr int powers_plane = 3;
constexpr int first_order_plane = 4;
constexpr int planes_needed(int m) { return first_order_plane + m - 1; }
}  // namespace

kinematics_hosm_accurate::kinematics_hosm_accurate(wave_model_hosm& model)
    : kinematics(model),
      n_step_h2_(model.input().NML.N_STEP_H2),
      m_(model.order()),
      work_(model.lend_work_memory()),
      plain_work_(model.plain_grid().nx, model.plain_grid().ny) {
  // The model's planes outnumber what is needed here, and its M planes of W are the M - 1 orders
  // of W that phi_t needs, or the M - 1 plane orders and the derivative field.
  assert(work_.plane_count() >= planes_needed(m_));
  // No level is cached before the first update (a level of 0 would answer with empty caches).
  levels_.z_phi = levels_.z_phi_hat = levels_.z_phi_t = levels_.z_phi_t_hat = kinematics_level_unset;
}

void kinematics_hosm_accurate::to_level(int field_plane_index, int eta_plane, int result_plane, double z,
                                        field_view out) {
  const field_view field = work_.field(field_plane_index);
  const field_view h = work_.field(eta_plane);
  if (n_step_h2_ > 1) {
    surface_to_level(field, h, z, m_, n_step_h2_, out);
    return;
  }

  // One stage, as `surface_to_level` and `surface_to_plane` do it (the same operations in the
  // same order): the height of the surface above the plane, the depth factor of the odd
  // derivatives, then the plane orders
  //   P_1 = field,  P_(X+1) = -sum_{a=1}^{X} h^a/a! D^a P_(X+1-a),
  // and their dealiased sum.
  const grid& gd = dealiased_grid();
  fft_layer& f = fft();
  const std::size_t n_points = field.size();
  const std::size_t n_modes = static_cast<std::size_t>(gd.nxh) * static_cast<std::size_t>(gd.ny);
  const double* k = gd.k.data();
  double* k_power = work_.field(powers_plane).data();
  const double* depth_factor = gd.tanhkh.data();
  if (z != 0.0) {  // a NaN level takes this branch as well
    for (std::size_t n = 0; n < n_points; ++n) h[n] = h[n] - z;
    const double depth = model().input().NML.H;
    if (depth > 0.0) {
      double* factor = k_power + n_modes;  // second half of the plane
      for (std::size_t n = 0; n < n_modes; ++n) factor[n] = std::tanh(k[n] * (z + depth));
      depth_factor = factor;
    }
  }

  const int orders = m_;
  // P_1 is the field itself; P_2..P_M and the derivative field take the planes of W.
  const std::span<double> w = work_.velocity();
  auto order_field = [&](int x) {
    return x == 0 ? field.data() : w.data() + static_cast<std::size_t>(x - 1) * n_points;
  };
  const field_view term(w.data() + static_cast<std::size_t>(orders - 1) * n_points, gd.nx, gd.ny);
  const spectrum_view spectrum = f.fft_work_spectrum_ext();
  for (int x = 1; x < orders; ++x) {
    // P_1..P_X are complete now: the newest one is transformed once and kept.
    f.fft_forward_ext_into(const_field_view(order_field(x - 1), gd.nx, gd.ny),
                           work_.spectrum(first_order_plane + x - 1));
    double* next = order_field(x);
    std::fill(next, next + n_points, 0.0);
    std::copy_n(k, n_modes, k_power);
    double factorial = 1.0;
    for (int a = 1; a <= x; ++a) {
      if (a > 1) {
        for (std::size_t n = 0; n < n_modes; ++n) k_power[n] *= k[n];
        factorial *= static_cast<double>(a);
      }
      const complex* source = work_.spectrum(first_order_plane + x - a).data();  // spectrum of P_(X+1-a)
      if (a % 2 == 1) {
        for (std::size_t n = 0; n < n_modes; ++n) spectrum[n] = source[n] * k_power[n] * depth_factor[n];
      } else {
        for (std::size_t n = 0; n < n_modes; ++n) spectrum[n] = source[n] * k_power[n];
      }
      f.fft_backward_ext_work_into(term);
      for (std::size_t n = 0; n < n_points; ++n) next[n] -= ipow(h[n], a) * term[n] / factorial;
    }
  }

  const field_view result = work_.field(result_plane);
  std::fill(result.data(), result.data() + n_points, 0.0);
  for (int x = 0; x < orders; ++x) {
    const double* order_x = order_field(x);
    for (std::size_t n = 0; n < n_points; ++n) result[n] += order_x[n];
  }
  f.fft_dealias(result);
  f.fft_ext_to_plain_into(result, out);
}

void kinematics_hosm_accurate::get_phi_into(double z, field_view out) {
  if (!(z == levels_.z_phi)) {
    get_psi_ext_into(work_.field(0));
    get_eta_ext_into(work_.field(1));
    to_level(0, 1, 2, z, phi_);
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
    // phi_t at the surface, F = psi_t - W eta_t (chain rule along the moving surface), in plane 2.
    const field_view surface = work_.field(2);
    get_eta_ext_into(work_.field(1));
    if (m_ == 1) {
      get_psi_t_ext_into(surface);
    } else {
      // The inputs of the vertical velocity lie in planes 0 and 1, below the model's scratch;
      // psi_t and eta_t are fetched once it is done.
      get_psi_hat_ext_into(work_.spectrum(0));
      const std::span<double> w = work_.velocity();
      model().vertical_velocity(work_.field(1), work_.spectrum(0), m_ - 1, w);
      const field_view eta_t = work_.field(powers_plane);
      get_psi_t_ext_into(surface);
      get_eta_t_ext_into(eta_t);
      // W to order M-1, summed from 0 with the orders increasing, then F point by point.
      const std::size_t n = surface.size();
      double* f = surface.data();
      const double* et = eta_t.data();
      for (std::size_t p = 0; p < n; ++p) {
        double wp = 0.0;
        for (int k = 0; k < m_ - 1; ++k) wp += w[static_cast<std::size_t>(k) * n + p];
        f[p] = f[p] - wp * et[p];
      }
      fft().fft_dealias(surface);
    }
    to_level(2, 1, 0, z, phi_t_);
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
