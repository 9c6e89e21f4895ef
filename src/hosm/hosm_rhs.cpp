// The right-hand side of the HOSM model: vertical velocity order by order, the nonlinear surface
// terms, the breaking, ramp and influx treatments, and the way back to the plain grid.
//
// Speed: this is where a run spends its time. Per evaluation the transforms are fixed (see the
// count below); everything else is single passes over contiguous arrays. Point-wise products are
// formed tile by tile, so that all the planes a tile needs stay in the cache while every step of
// the formulas runs as a simple vectorisable loop; each point still sees the same operations in
// the same order as if the formulas were applied field by field.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "hosm/wave_model_hosm.hpp"

namespace nerix {

namespace {

// Points per tile of the fused point-wise passes.
constexpr std::size_t tile = 512;

// out = x^n point by point (n >= 1), with exactly the products of `ipow` (repeated squaring), so
// the result does not depend on whether the powers are kept or formed where they are used.
void power_field(const double* x, std::size_t count, int n, double* out) {
  assert(n >= 1);
  double base[tile];
  for (std::size_t b = 0; b < count; b += tile) {
    const std::size_t len = std::min(tile, count - b);
    double* r = out + b;
    for (std::size_t i = 0; i < len; ++i) {
      base[i] = x[b + i];
      r[i] = 1.0;
    }
    unsigned u = static_cast<unsigned>(n);
    while (u != 0) {
      if (u & 1u)
        for (std::size_t i = 0; i < len; ++i) r[i] *= base[i];
      u >>= 1;
      if (u != 0)
        for (std::size_t i = 0; i < len; ++i) base[i] *= base[i];
    }
  }
}

// s = i k a for every mode: (re, im) -> (-k im, k re).
void times_ik(const complex* a, const double* k, std::size_t count, complex* s) {
  for (std::size_t p = 0; p < count; ++p) s[p] = complex(-(k[p] * a[p].imag()), k[p] * a[p].real());
}

}  // namespace

/// What the right-hand side does to the nonlinear terms when nothing comes between them and the
/// way back to the plain grid: scale by the ramp (when `scale`), then add W_1 to N_eta.
struct wave_model_hosm::ramp_tail {
  bool scale;
  double r;
  const double* w1;
};

// ---- Vertical velocity ------------------------------------------------------------------------

void wave_model_hosm::reserve_orders(int m) {
  if (m <= orders_) return;
  const grid& gd = dealiased_grid();
  // D^n on the half layout: |k|^n, times tanh(kH) for odd n. The powers of |k| are built by
  // repeated multiplication, |k|^n = |k| |k|^(n-1).
  derivative_.resize(static_cast<std::size_t>(m));
  field2d k_power = gd.k;
  for (int n = 1; n <= m; ++n) {
    if (n > 1)
      for (std::size_t p = 0; p < nhd_; ++p) k_power[p] = gd.k[p] * k_power[p];
    field2d& d = derivative_[static_cast<std::size_t>(n - 1)];
    d.resize(gd.nxh, gd.ny);
    for (std::size_t p = 0; p < nhd_; ++p) d[p] = n % 2 == 1 ? gd.tanhkh[p] * k_power[p] : k_power[p];
  }
  eta_power_.resize(static_cast<std::size_t>(m - 1));
  for (auto& e : eta_power_)
    if (e.empty()) e.resize(gd.nx, gd.ny);
  phi_orders_.resize(static_cast<std::size_t>(m - 1));
  for (auto& s : phi_orders_)
    if (s.empty()) s.resize(gd.nxh, gd.ny);
  if (spectrum_work_.empty()) spectrum_work_.resize(gd.nxh, gd.ny);
  if (derivative_field_.empty()) derivative_field_.resize(gd.nx, gd.ny);
  if (next_order_.empty()) next_order_.resize(gd.nx, gd.ny);
  orders_ = m;
}

void wave_model_hosm::vertical_velocity(const_field_view eta, const_spectrum_view psi_hat, int m,
                                        std::span<double> w) {
  if (m < 1) return;
  const grid& gd = dealiased_grid();
  assert(eta.nx() == gd.nx && eta.ny() == gd.ny && psi_hat.nx() == gd.nxh && psi_hat.ny() == gd.ny);
  assert(w.size() >= static_cast<std::size_t>(m) * nd_);
  reserve_orders(m);
  fft_layer& f = fft();
  const std::size_t n = nd_;
  const std::size_t nh = nhd_;

  // eta^j, j = 1..m-1, once for all orders.
  for (int j = 1; j < m; ++j)
    power_field(eta.data(), n, j, eta_power_[static_cast<std::size_t>(j - 1)].data());

  double* a = next_order_.data();
  const double* d = derivative_field_.data();
  for (int order = 1; order <= m; ++order) {
    double* wm = plane(w, order - 1);
    const bool next = order < m;  // build phi_(order+1) on the way
    double factorial = 1.0;       // j!, in double precision: exact as far as it matters, never overflows
    for (int j = 0; j < order; ++j) {
      // D^(j+1) phi_(order-j) at z = 0, in physical space.
      const int q = order - j;
      const complex* pq = q == 1 ? psi_hat.data() : phi_orders_[static_cast<std::size_t>(q - 2)].data();
      const double* dn = derivative_[static_cast<std::size_t>(j)].data();
      complex* s = spectrum_work_.data();
      for (std::size_t p = 0; p < nh; ++p) s[p] = pq[p] * dn[p];
      const double next_factorial = factorial * (j + 1);
      if (j == 0) {
        // The first term of the order is the derivative itself: transform straight into W_m.
        f.fft_backward_ext_destructive(spectrum_work_, field_view(wm, gd.nx, gd.ny));
        if (next) {
          const double* e1 = eta_power_[0].data();
          for (std::size_t p = 0; p < n; ++p) a[p] = -(e1[p] * wm[p]);
        }
      } else {
        f.fft_backward_ext_destructive(spectrum_work_, derivative_field_);
        const double* ej = eta_power_[static_cast<std::size_t>(j - 1)].data();
        for (std::size_t p = 0; p < n; ++p) wm[p] += (ej[p] * d[p]) / factorial;
        if (next) {
          const double* ej1 = eta_power_[static_cast<std::size_t>(j)].data();
          for (std::size_t p = 0; p < n; ++p) a[p] -= (ej1[p] * d[p]) / next_factorial;
        }
      }
      factorial = next_factorial;
    }
    if (next) f.fft_forward_ext_into(next_order_, phi_orders_[static_cast<std::size_t>(order - 1)]);
  }
}

void wave_model_hosm::selected_vertical_velocity(const_field_view eta, const_spectrum_view psi_hat, int m,
                                                 std::span<double> w) {
  switch (depth_kind_) {
    case depth_treatment::vardepth1:
      depth_->vertical_velocity_vardepth1(w.first(static_cast<std::size_t>(m) * nd_), eta, psi_hat, m);
      break;
    case depth_treatment::vardepth2:
      depth_->vertical_velocity_vardepth2(w.first(static_cast<std::size_t>(m) * nd_), eta, psi_hat, m);
      break;
    case depth_treatment::constant:
      vertical_velocity(eta, psi_hat, m, w);
      break;
  }
}

// ---- Nonlinear terms --------------------------------------------------------------------------

void wave_model_hosm::gradients(int ndim, const_spectrum_view eta_hat, const_spectrum_view psi_hat,
                                field_view eta_x, field_view psi_x) {
  const grid& gd = dealiased_grid();
  fft_layer& f = fft();
  complex* s = spectrum_work_.data();
  times_ik(eta_hat.data(), gd.kx.data(), nhd_, s);
  f.fft_backward_ext_destructive(spectrum_work_, eta_x);
  times_ik(psi_hat.data(), gd.kx.data(), nhd_, s);
  f.fft_backward_ext_destructive(spectrum_work_, psi_x);
  if (ndim == 2) {
    times_ik(eta_hat.data(), gd.ky.data(), nhd_, s);
    f.fft_backward_ext_destructive(spectrum_work_, eta_y_);
    times_ik(psi_hat.data(), gd.ky.data(), nhd_, s);
    f.fft_backward_ext_destructive(spectrum_work_, psi_y_);
  }
}

void wave_model_hosm::nonlinear_terms_1d(const_field_view eta, const_spectrum_view eta_hat,
                                         const_spectrum_view psi_hat, std::span<double> w, field_view n_eta,
                                         field_view n_psi, field_view eta_x, field_view psi_x) {
  nonlinear_terms(1, eta, eta_hat, psi_hat, w, n_eta, n_psi, eta_x, psi_x, nullptr);
}

void wave_model_hosm::nonlinear_terms_2d(const_field_view eta, const_spectrum_view eta_hat,
                                         const_spectrum_view psi_hat, std::span<double> w, field_view n_eta,
                                         field_view n_psi, field_view eta_x, field_view psi_x) {
  nonlinear_terms(2, eta, eta_hat, psi_hat, w, n_eta, n_psi, eta_x, psi_x, nullptr);
}

void wave_model_hosm::nonlinear_terms(int ndim, const_field_view eta, const_spectrum_view eta_hat,
                                      const_spectrum_view psi_hat, std::span<double> w, field_view n_eta,
                                      field_view n_psi, field_view eta_x, field_view psi_x,
                                      const ramp_tail* tail) {
  const int order = order_;
  assert(w.size() >= static_cast<std::size_t>(order) * nd_);
  assert(n_eta.size() == nd_ && n_psi.size() == nd_);
  // A two-dimensional sea always takes the constant-depth expansion.
  if (ndim == 1)
    selected_vertical_velocity(eta, psi_hat, order, w);
  else
    vertical_velocity(eta, psi_hat, order, w);

  double* ne_all = n_eta.data();
  double* np_all = n_psi.data();
  if (order >= 2) {
    assert(eta_x.size() == nd_ && psi_x.size() == nd_);
    gradients(ndim, eta_hat, psi_hat, eta_x, psi_x);
  }
  const double* ex_all = eta_x.data();
  const double* px_all = psi_x.data();
  const double* ey_all = eta_y_.data();
  const double* py_all = psi_y_.data();

  double sum[tile];    // sum of W_1..W_(M-2)
  double grad2[tile];  // |grad eta|^2
  for (std::size_t b = 0; b < nd_; b += tile) {
    const std::size_t len = std::min(tile, nd_ - b);
    double* ne = ne_all + b;
    double* np = np_all + b;
    auto w_at = [&](int m) -> const double* { return plane(w, m - 1) + b; };

    for (std::size_t i = 0; i < len; ++i) ne[i] = 0.0;
    for (std::size_t i = 0; i < len; ++i) np[i] = 0.0;
    if (order >= 2) {
      const double* ex = ex_all + b;
      const double* px = px_all + b;
      const double* ey = ndim == 2 ? ey_all + b : nullptr;
      const double* py = ndim == 2 ? py_all + b : nullptr;
      // Kinematic condition: the higher orders of W, then -grad(eta).grad(psi).
      for (int m = 2; m <= order; ++m) {
        const double* wm = w_at(m);
        for (std::size_t i = 0; i < len; ++i) ne[i] += wm[i];
      }
      if (ndim == 1) {
        for (std::size_t i = 0; i < len; ++i) ne[i] = ne[i] - ex[i] * px[i];
        for (std::size_t i = 0; i < len; ++i) np[i] = -((0.5 * px[i]) * px[i]);
      } else {
        for (std::size_t i = 0; i < len; ++i) ne[i] = ne[i] - (ex[i] * px[i] + ey[i] * py[i]);
        for (std::size_t i = 0; i < len; ++i) np[i] = (px[i] * px[i] + py[i] * py[i]) * (-0.5);
      }
      // Dynamic condition: 1/2 W^2 up to order M, ordered pairs (i, j), i + j <= M.
      for (int p = 1; p <= order - 1; ++p) {
        const double* wp = w_at(p);
        for (int q = 1; q <= order - p; ++q) {
          const double* wq = w_at(q);
          for (std::size_t i = 0; i < len; ++i) np[i] = (wp[i] * 0.5) * wq[i] + np[i];
        }
      }
      if (order >= 3) {
        if (ndim == 1)
          for (std::size_t i = 0; i < len; ++i) grad2[i] = ex[i] * ex[i];
        else
          for (std::size_t i = 0; i < len; ++i) grad2[i] = ex[i] * ex[i] + ey[i] * ey[i];
        // |grad eta|^2 W, W up to order M-2.
        for (std::size_t i = 0; i < len; ++i) sum[i] = 0.0;
        for (int m = 1; m <= order - 2; ++m) {
          const double* wm = w_at(m);
          for (std::size_t i = 0; i < len; ++i) sum[i] += wm[i];
        }
        for (std::size_t i = 0; i < len; ++i) ne[i] = grad2[i] * sum[i] + ne[i];
      }
      if (order >= 4) {
        // 1/2 |grad eta|^2 W^2, pairs i + j <= M-2. Halving is exact, so 0.5 |grad eta|^2 is the
        // same number however the factor 1/2 is grouped.
        for (std::size_t i = 0; i < len; ++i) grad2[i] = grad2[i] * 0.5;
        for (int p = 1; p <= order - 3; ++p) {
          const double* wp = w_at(p);
          for (int q = 1; q <= order - 2 - p; ++q) {
            const double* wq = w_at(q);
            for (std::size_t i = 0; i < len; ++i) np[i] = (grad2[i] * wp[i]) * wq[i] + np[i];
          }
        }
      }
    }
    if (tail != nullptr) {
      if (tail->scale) {
        const double r = tail->r;
        for (std::size_t i = 0; i < len; ++i) ne[i] = r * ne[i];
        for (std::size_t i = 0; i < len; ++i) np[i] = r * np[i];
      }
      const double* w1 = tail->w1 + b;
      for (std::size_t i = 0; i < len; ++i) ne[i] = ne[i] + w1[i];
    }
  }
}

// ---- Right-hand side --------------------------------------------------------------------------

double wave_model_hosm::ramp(double time) const {
  if (ta_ > 0.0) return 1.0 - std::exp(-std::pow(time / ta_, na_));
  if (ta_ < 0.0) return -ta_;
  return 1.0;
}

// Transforms per evaluation (no breaking, no influx), with M the order and d the dimension:
//   plain grid:     2 forward (eta, psi), 2 backward (results);
//   dealiased grid: 1 backward (eta), M(M+1)/2 backward and M-1 forward (vertical velocity),
//                   2d backward (gradients, M >= 2), 2 forward (results).
void wave_model_hosm::rhs(double time, const_field_view eta, const_field_view psi, field_view eta_t,
                          field_view psi_t) {
  const grid& gp = plain_grid();
  const grid& gd = dealiased_grid();
  assert(eta.nx() == gp.nx && eta.ny() == gp.ny && psi.nx() == gp.nx && psi.ny() == gp.ny);
  assert(eta_t.nx() == gp.nx && eta_t.ny() == gp.ny && psi_t.nx() == gp.nx && psi_t.ny() == gp.ny);
  fft_layer& f = fft();
  const std::size_t n = static_cast<std::size_t>(gp.nxny);

  // The state on the dealiased grid: both spectra padded, eta also in physical space.
  f.fft_forward_pad_into(eta, eta_hat_d_);
  f.fft_backward_ext_into(eta_hat_d_, eta_d_);
  f.fft_forward_pad_into(psi, psi_hat_d_);

  const bool breaking_in_rhs = breaking_ != nullptr && breaking_kind_ >= 4 && breaking_kind_ <= 6;
  const bool direct = !breaking_in_rhs && !influxing_;
  const ramp_tail tail{ta_ != 0.0, ramp(time), w_.data()};
  nonlinear_terms(gp.ndim, eta_d_, eta_hat_d_, psi_hat_d_, w_, n_eta_, n_psi_, eta_x_, psi_x_,
                  direct ? &tail : nullptr);

  if (breaking_in_rhs) {
    // The treatments need the slopes also at order 1, where the nonlinear terms skip them.
    if (order_ < 2) gradients(gp.ndim, eta_hat_d_, psi_hat_d_, eta_x_, psi_x_);
    const double* w1 = w_.data();
    if (breaking_kind_ == 4) {
      // The peak treatment sees the full elevation derivative, before any ramp.
      for (std::size_t p = 0; p < nd_; ++p) eta_t_full_d_[p] = n_eta_[p] + w1[p];
      breaking_->breaking_from_peaks(eta_d_, eta_hat_d_, eta_x_, psi_x_, eta_t_full_d_);
      const double* term = breaking_->rhs_term().data();
      for (std::size_t p = 0; p < nd_; ++p) n_psi_[p] = n_psi_[p] + term[p];
    } else {
      // The crest treatment diffuses both fields: 2 nu times their second derivatives (Laplacians
      // in two dimensions), -|k|^2 in spectral space.
      breaking_->breaking_from_crests(time, eta_d_, eta_hat_d_, eta_x_, psi_x_);
      const double* k = gd.k.data();
      complex* s = spectrum_work_.data();
      for (std::size_t p = 0; p < nhd_; ++p) s[p] = eta_hat_d_[p] * (-(k[p] * k[p]));
      f.fft_backward_ext_destructive(spectrum_work_, l_eta_);
      for (std::size_t p = 0; p < nhd_; ++p) s[p] = psi_hat_d_[p] * (-(k[p] * k[p]));
      f.fft_backward_ext_destructive(spectrum_work_, l_psi_);
      const double* term = breaking_->rhs_term().data();
      for (std::size_t p = 0; p < nd_; ++p) {
        n_eta_[p] = n_eta_[p] + 2.0 * term[p] * l_eta_[p];
        n_psi_[p] = n_psi_[p] + 2.0 * term[p] * l_psi_[p];
      }
    }
  }

  double* et = eta_t.data();
  double* pt = psi_t.data();
  const double* e = eta.data();
  const double* ps = psi.data();
  const double g = g_;
  if (!influxing_) {
    if (!direct) {
      const double* w1 = w_.data();
      if (tail.scale) {
        for (std::size_t p = 0; p < nd_; ++p) n_eta_[p] = tail.r * n_eta_[p];
        for (std::size_t p = 0; p < nd_; ++p) n_psi_[p] = tail.r * n_psi_[p];
      }
      for (std::size_t p = 0; p < nd_; ++p) n_eta_[p] = n_eta_[p] + w1[p];
    }
    f.fft_ext_to_plain_into(n_eta_, eta_t);
    f.fft_ext_to_plain_into(n_psi_, psi_t);
    for (std::size_t p = 0; p < n; ++p) pt[p] = pt[p] - g * e[p];
  } else {
    // Inside the influx zones the nonlinear terms are weighted (a) and both fields damped (d);
    // the wave maker forces the elevation at its point. No ramp.
    f.fft_ext_to_plain_into(n_eta_, eta_t);
    f.fft_ext_to_plain_into(n_psi_, psi_t);
    f.fft_ext_to_plain_into(const_field_view(w_.data(), gd.nx, gd.ny), plain_work_);
    const double* a = influx_->nladjust().data();
    const double* d = influx_->damping().data();
    const double* w1 = plain_work_.data();
    for (std::size_t p = 0; p < n; ++p) {
      et[p] = a[p] * et[p] + w1[p] - d[p] * e[p];
      pt[p] = a[p] * pt[p] - g * e[p] - d[p] * ps[p];
    }
    et[influx_->ix()] += 2.0 * influx_->value_at(time);
  }
  if (negate_rhs_) {
    for (std::size_t p = 0; p < n; ++p) et[p] = -et[p];
    for (std::size_t p = 0; p < n; ++p) pt[p] = -pt[p];
  }
}

}  // namespace nerix
