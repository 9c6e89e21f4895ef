#include "wave_models/kinematics.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "framework/fatal.hpp"
#include "framework/listing.hpp"
#include "framework/stop_request.hpp"
#include "numerics/dispersion.hpp"
#include "wave_models/getters.hpp"

namespace nerix {

kinematics::kinematics(wave_model& model)
    : phi_(model.plain_grid().nx, model.plain_grid().ny),
      phi_t_(model.plain_grid().nx, model.plain_grid().ny),
      phi_hat_(model.plain_grid().nxh, model.plain_grid().ny),
      phi_t_hat_(model.plain_grid().nxh, model.plain_grid().ny),
      eta_ext_(model.dealiased_grid().nx, model.dealiased_grid().ny),
      psi_ext_(model.dealiased_grid().nx, model.dealiased_grid().ny),
      eta_t_ext_(model.dealiased_grid().nx, model.dealiased_grid().ny),
      psi_t_ext_(model.dealiased_grid().nx, model.dealiased_grid().ny),
      psi_hat_ext_(model.dealiased_grid().nxh, model.dealiased_grid().ny),
      model_(&model),
      grid_(&model.plain_grid()),
      grid_dealiased_(&model.dealiased_grid()),
      plain_work_(model.plain_grid().nx, model.plain_grid().ny) {}

void kinematics::update(double t) {
  // Exact comparison: the kinematics must describe the very state the model holds (a NaN never
  // matches).
  if (!(t == model_->t)) {
    print_line("Time mismatch in kinematics::update.");
    error_stop();
  }
  t_ = t;
  levels_.z_phi = kinematics_level_unset;
  levels_.z_phi_hat = kinematics_level_unset;
  levels_.z_phi_t = kinematics_level_unset;
  levels_.z_phi_t_hat = kinematics_level_unset;
  flags_ = kinematics_cache_flags{};
}

// ---- New-array level getters ----------------------------------------------------------------

field2d kinematics::get_phi(double z) {
  return new_array<double>(nx(), ny(), *this, &kinematics::get_phi_into, z);
}
spectrum2d kinematics::get_phi_hat(double z) {
  return new_array<complex>(nxh(), ny(), *this, &kinematics::get_phi_hat_into, z);
}
field2d kinematics::get_phi_t(double z) {
  return new_array<double>(nx(), ny(), *this, &kinematics::get_phi_t_into, z);
}
spectrum2d kinematics::get_phi_t_hat(double z) {
  return new_array<complex>(nxh(), ny(), *this, &kinematics::get_phi_t_hat_into, z);
}

// ---- Helpers of the extensions' level getters -----------------------------------------------

void kinematics::level_field_into(double z, void (kinematics::*get_hat)(double, spectrum_view),
                                  field2d& cache, double& level, spectrum_view work, field_view out) {
  if (z != level) {
    (this->*get_hat)(z, work);
    fft().fft_backward_destructive(work, cache);
    level = z;
  }
  copy_into(cache, out);
}

void kinematics::continue_to_level(double z, spectrum_view spectrum, double factor) const {
  const field2d& k = grid_->k;
  const double depth = model_->input().NML.H;
  for (std::size_t n = 0; n < spectrum.size(); ++n) spectrum[n] *= factor * cosh_ratio_depth(k[n], z, depth);
}

// ---- Surface fields on the dealiased grid ---------------------------------------------------

void kinematics::ensure_dealiased(wave_model& source, void (wave_model::*get)(field_view), field2d& cache,
                                  bool& valid) {
  if (!valid) {
    (source.*get)(plain_work_);
    fft().fft_plain_to_ext_into(plain_work_, cache);
    valid = true;
  }
}

void kinematics::ensure_psi_hat_ext() {
  if (!flags_.psi_hat_ext_valid) {
    model_->get_psi_into(plain_work_);
    fft().fft_forward_pad_into(plain_work_, psi_hat_ext_);
    flags_.psi_hat_ext_valid = true;
  }
}

void kinematics::get_psi_hat_ext_into(spectrum_view out) {
  ensure_psi_hat_ext();
  copy_into(psi_hat_ext_, out);
}

void kinematics::get_psi_ext_into(field_view out) {
  if (!flags_.psi_ext_valid) {
    ensure_psi_hat_ext();
    fft().fft_backward_ext_into(psi_hat_ext_, psi_ext_);
    flags_.psi_ext_valid = true;
  }
  copy_into(psi_ext_, out);
}

void kinematics::get_eta_ext_into(field_view out) {
  ensure_dealiased(*model_, &wave_model::get_eta_into, eta_ext_, flags_.eta_ext_valid);
  copy_into(eta_ext_, out);
}

void kinematics::get_psi_t_ext_into(field_view out) {
  ensure_dealiased(*model_, &wave_model::get_psi_t_into, psi_t_ext_, flags_.psi_t_ext_valid);
  copy_into(psi_t_ext_, out);
}

void kinematics::get_eta_t_ext_into(field_view out) {
  ensure_dealiased(*model_, &wave_model::get_eta_t_into, eta_t_ext_, flags_.eta_t_ext_valid);
  copy_into(eta_t_ext_, out);
}

field2d kinematics::get_psi_ext() {
  return new_array<double>(grid_dealiased_->nx, grid_dealiased_->ny, *this, &kinematics::get_psi_ext_into);
}
field2d kinematics::get_eta_ext() {
  return new_array<double>(grid_dealiased_->nx, grid_dealiased_->ny, *this, &kinematics::get_eta_ext_into);
}
field2d kinematics::get_psi_t_ext() {
  return new_array<double>(grid_dealiased_->nx, grid_dealiased_->ny, *this, &kinematics::get_psi_t_ext_into);
}
field2d kinematics::get_eta_t_ext() {
  return new_array<double>(grid_dealiased_->nx, grid_dealiased_->ny, *this, &kinematics::get_eta_t_ext_into);
}
spectrum2d kinematics::get_psi_hat_ext() {
  return new_array<complex>(grid_dealiased_->nxh, grid_dealiased_->ny, *this,
                            &kinematics::get_psi_hat_ext_into);
}

double kinematics::energy() { return model_->energy(); }

// ---- Level expansions -----------------------------------------------------------------------
//
// The potential phi below a plane varies with depth as cosh(k(z' + H))/cosh(k(z + H)) per mode
// (exp(k(z' - z)) at infinite depth), so its a-th vertical derivative at the plane is
//   D^a phi = backward(k^a G_a forward(phi)),  G_a = tanh(k(z + H)) for odd a, 1 for even a.
// A potential known on a surface at height h above the plane is the Taylor series
//   phi(z + h) = sum_a h^a/a! D^a phi(z),
// which is inverted order by order, h counting as one order of the wave steepness. Factorials
// are formed in double precision (a 32-bit running product would overflow from 13!).

void kinematics::reserve_expansion(int m) {
  expansion_work& w = work_;
  const grid& gd = *grid_dealiased_;
  if (w.k_power.empty()) {
    w.k_power.resize(gd.nxh, gd.ny);
    w.spectrum.resize(gd.nxh, gd.ny);
    w.h.resize(gd.nx, gd.ny);
    w.h_from.resize(gd.nx, gd.ny);
    w.h_to.resize(gd.nx, gd.ny);
    w.depth_factor.resize(gd.nxh, gd.ny);
    w.carried.resize(gd.nx, gd.ny);
    w.result_ext.resize(gd.nx, gd.ny);
  }
  while (w.m < m) {
    w.p.emplace_back(gd.nx, gd.ny);
    w.r.emplace_back(gd.nx, gd.ny);
    w.v.emplace_back(gd.nx, gd.ny);
    w.s.emplace_back(gd.nxh, gd.ny);
    ++w.m;
  }
}

void kinematics::next_plane_order(int x, const_field_view h, const_field_view depth_factor) {
  expansion_work& w = work_;
  fft_layer& f = fft();
  const field2d& k = grid_dealiased_->k;
  const std::size_t n_points = w.h.size();
  const std::size_t n_modes = w.spectrum.size();

  // P_1..P_X are complete now: the newest one is transformed once and kept.
  f.fft_forward_ext_into(w.p[x - 1], w.s[x - 1]);
  field2d& next = w.p[x];
  next.fill(0.0);
  std::copy(k.begin(), k.end(), w.k_power.begin());
  double factorial = 1.0;
  for (int a = 1; a <= x; ++a) {
    if (a > 1) {
      for (std::size_t n = 0; n < n_modes; ++n) w.k_power[n] *= k[n];
      factorial *= static_cast<double>(a);
    }
    const spectrum2d& source = w.s[x - a];  // spectrum of P_{X+1-a}
    if (a % 2 == 1) {
      for (std::size_t n = 0; n < n_modes; ++n) w.spectrum[n] = source[n] * w.k_power[n] * depth_factor[n];
    } else {
      for (std::size_t n = 0; n < n_modes; ++n) w.spectrum[n] = source[n] * w.k_power[n];
    }
    field2d& va = w.v[a - 1];
    f.fft_backward_ext_destructive(w.spectrum, va);
    for (std::size_t n = 0; n < n_points; ++n) next[n] -= ipow(h[n], a) * va[n] / factorial;
  }
}

void kinematics::dealiased_sum(const std::vector<field2d>& orders, int count, field_view out) {
  // `out` may alias an input of the expansion: it is written only now.
  std::fill(out.data(), out.data() + out.size(), 0.0);
  for (int x = 0; x < count; ++x) {
    const field2d& order_field = orders[static_cast<std::size_t>(x)];
    for (std::size_t n = 0; n < order_field.size(); ++n) out[n] += order_field[n];
  }
  fft().fft_dealias(out);
}

void kinematics::surface_to_plane(const_field_view field, const_field_view h, const_field_view depth_factor,
                                  int m, field_view out) {
  [[maybe_unused]] const grid& gd = *grid_dealiased_;  // for the shape checks
  assert(field.nx() == gd.nx && field.ny() == gd.ny && h.nx() == gd.nx && h.ny() == gd.ny);
  assert(depth_factor.nx() == gd.nxh && depth_factor.ny() == gd.ny);
  assert(out.nx() == gd.nx && out.ny() == gd.ny);
  const int orders = std::max(m, 1);
  reserve_expansion(orders);
  expansion_work& w = work_;

  // P[x] holds the order x+1 of the potential on the plane.
  copy_into(field, w.p[0]);
  for (int x = 1; x < orders; ++x) next_plane_order(x, h, depth_factor);
  dealiased_sum(w.p, orders, out);
}

void kinematics::surface_to_surface(const_field_view field, const_field_view h_from, const_field_view h_to,
                                    const_field_view depth_factor, int m, field_view out) {
  [[maybe_unused]] const grid& gd = *grid_dealiased_;  // for the shape checks
  assert(field.nx() == gd.nx && field.ny() == gd.ny);
  assert(h_from.nx() == gd.nx && h_from.ny() == gd.ny && h_to.nx() == gd.nx && h_to.ny() == gd.ny);
  assert(depth_factor.nx() == gd.nxh && depth_factor.ny() == gd.ny);
  assert(out.nx() == gd.nx && out.ny() == gd.ny);
  const int orders = std::max(m, 1);
  reserve_expansion(orders);
  expansion_work& w = work_;
  const std::size_t n_points = w.h.size();

  // P[x]: plane order x+1 found from the first surface; R[x]: order x+1 on the second surface;
  // V[a-1]: D^a of the plane order that the next pass needs, left by `next_plane_order`.
  copy_into(field, w.p[0]);
  for (int order = 1; order <= orders; ++order) {
    // The surface value of this order, from the derivatives left by the previous pass:
    // R_X = P_X + sum_{a=1}^{X-1} h_to^a/a! D^a P_{X-a}.
    field2d& r = w.r[order - 1];
    std::copy(w.p[order - 1].begin(), w.p[order - 1].end(), r.begin());
    double factorial = 1.0;
    for (int a = 1; a <= order - 1; ++a) {
      const field2d& v = w.v[a - 1];
      for (std::size_t n = 0; n < n_points; ++n) r[n] += ipow(h_to[n], a) * v[n] / factorial;
      factorial *= static_cast<double>(a + 1);
    }
    if (order < orders) next_plane_order(order, h_from, depth_factor);
  }
  dealiased_sum(w.r, orders, out);
}

void kinematics::surface_to_level(const_field_view field, const_field_view eta, double z, int m, int n_step,
                                  field_view out) {
  const grid& gd = *grid_dealiased_;
  assert(field.nx() == gd.nx && field.ny() == gd.ny && eta.nx() == gd.nx && eta.ny() == gd.ny);
  assert(out.nx() == grid_->nx && out.ny() == grid_->ny);
  reserve_expansion(std::max(m, 1));
  expansion_work& w = work_;
  const std::size_t n_points = w.h.size();

  // Height of the free surface above the plane, and the depth factor of the odd derivatives.
  const_field_view depth_factor = gd.tanhkh;
  if (z != 0.0) {  // a NaN level takes this branch as well
    for (std::size_t n = 0; n < n_points; ++n) w.h[n] = eta[n] - z;
    const double depth = model_->input().NML.H;
    if (depth > 0.0) {
      const field2d& k = gd.k;
      for (std::size_t n = 0; n < w.depth_factor.size(); ++n)
        w.depth_factor[n] = std::tanh(k[n] * (z + depth));
      depth_factor = w.depth_factor;
    }
  } else {
    copy_into(eta, w.h);
  }

  if (n_step <= 1) {
    surface_to_plane(field, w.h, depth_factor, m, w.result_ext);
  } else {
    // Stage v carries the potential from the surface at height (1 - (v-1)/n_step) h to the one
    // at (1 - v/n_step) h; the last step goes from h/n_step to the plane.
    copy_into(field, w.carried);
    double from = 1.0;
    double to = 1.0;
    for (int v = 1; v <= n_step - 1; ++v) {
      stop_point(model_->t);  // many stages can take long; the output step is not written yet
      to = 1.0 - static_cast<double>(v) / static_cast<double>(n_step);
      for (std::size_t n = 0; n < n_points; ++n) {
        w.h_from[n] = from * w.h[n];
        w.h_to[n] = to * w.h[n];
      }
      surface_to_surface(w.carried, w.h_from, w.h_to, depth_factor, m, w.carried);
      from = to;
    }
    for (std::size_t n = 0; n < n_points; ++n) w.h_to[n] = to * w.h[n];
    surface_to_plane(w.carried, w.h_to, depth_factor, m, w.result_ext);
  }
  fft().fft_ext_to_plain_into(w.result_ext, out);
}

field2d kinematics::surface_to_level(const_field_view field, const_field_view eta, double z, int m,
                                     int n_step) {
  field2d out(grid_->nx, grid_->ny);
  surface_to_level(field, eta, z, m, n_step, out);
  return out;
}

field2d kinematics::surface_to_plane(const_field_view field, const_field_view h,
                                     const_field_view depth_factor, int m) {
  field2d out(grid_dealiased_->nx, grid_dealiased_->ny);
  surface_to_plane(field, h, depth_factor, m, out);
  return out;
}

field2d kinematics::surface_to_surface(const_field_view field, const_field_view h_from, const_field_view h_to,
                                       const_field_view depth_factor, int m) {
  field2d out(grid_dealiased_->nx, grid_dealiased_->ny);
  surface_to_surface(field, h_from, h_to, depth_factor, m, out);
  return out;
}

}  // namespace nerix
