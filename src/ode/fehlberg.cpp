#include "ode/fehlberg.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace nerix {

fehlberg_stages::fehlberg_stages(std::size_t n) : n_(n), stage_(n) {
  for (auto& k : k_) k.assign(n, 0.0);
}

void fehlberg_stages::stages(ode_rhs& f, double t, double h, const double* y0, const double* d1) {
  using tab = fehlberg45;
  const std::size_t n = n_;
  double* d2 = k_[0].data();
  double* d3 = k_[1].data();
  double* d4 = k_[2].data();
  double* d5 = k_[3].data();
  double* d6 = k_[4].data();
  double* arg = stage_.data();
  const std::span<const double> stage{arg, n};
  auto stage_time = [&](int i) { return t + tab::node_numerator[i] * h / tab::node_denominator[i]; };

  double ch = h / tab::a2_denominator;
  for (std::size_t l = 0; l < n; ++l) arg[l] = y0[l] + ch * (tab::a2[0] * d1[l]);
  f.rhs(stage_time(1), stage, {d2, n});

  ch = h / tab::a3_denominator;
  for (std::size_t l = 0; l < n; ++l) arg[l] = y0[l] + ch * (tab::a3[0] * d1[l] + tab::a3[1] * d2[l]);
  f.rhs(stage_time(2), stage, {d3, n});

  ch = h / tab::a4_denominator;
  for (std::size_t l = 0; l < n; ++l)
    arg[l] = y0[l] + ch * (tab::a4[0] * d1[l] + tab::a4[1] * d2[l] + tab::a4[2] * d3[l]);
  f.rhs(stage_time(3), stage, {d4, n});

  ch = h / tab::a5_denominator;
  for (std::size_t l = 0; l < n; ++l)
    arg[l] = y0[l] + ch * (tab::a5[0] * d1[l] + tab::a5[1] * d2[l] + tab::a5[2] * d3[l] + tab::a5[3] * d4[l]);
  f.rhs(stage_time(4), stage, {d5, n});

  ch = h / tab::a6_denominator;
  for (std::size_t l = 0; l < n; ++l)
    arg[l] = y0[l] + ch * (tab::a6[0] * d1[l] + tab::a6[1] * d2[l] + tab::a6[2] * d3[l] + tab::a6[3] * d4[l] +
                           tab::a6[4] * d5[l]);
  f.rhs(stage_time(5), stage, {d6, n});
}

void fehlberg_stages::step(ode_rhs& f, double t, double h, std::span<const double> y,
                           std::span<const double> k1, std::span<double> s) {
  using tab = fehlberg45;
  assert(y.size() == n_ && k1.size() == n_ && s.size() == n_);
  const double* y0 = y.data();
  const double* d1 = k1.data();
  stages(f, t, h, y0, d1);
  const double* d3 = k_[1].data();
  const double* d4 = k_[2].data();
  const double* d5 = k_[3].data();
  const double* d6 = k_[4].data();
  // Fifth-order solution (b5[1] = 0: k2 does not enter).
  const double ch = h / tab::b5_denominator;
  double* out = s.data();
  for (std::size_t l = 0; l < n_; ++l)
    out[l] = y0[l] + ch * (tab::b5[0] * d1[l] + tab::b5[2] * d3[l] + tab::b5[3] * d4[l] + tab::b5[4] * d5[l] +
                           tab::b5[5] * d6[l]);
}

fehlberg_stages::error_ratio fehlberg_stages::step_with_error(ode_rhs& f, double t, double h,
                                                              std::span<const double> y,
                                                              std::span<const double> k1, std::span<double> s,
                                                              double ae) {
  using tab = fehlberg45;
  assert(y.size() == n_ && k1.size() == n_ && s.size() == n_);
  const double* y0 = y.data();
  const double* d1 = k1.data();
  stages(f, t, h, y0, d1);
  const double* d3 = k_[1].data();
  const double* d4 = k_[2].data();
  const double* d5 = k_[3].data();
  const double* d6 = k_[4].data();
  const double ch = h / tab::b5_denominator;
  double* out = s.data();
  error_ratio r;
  for (std::size_t l = 0; l < n_; ++l) {
    out[l] = y0[l] + ch * (tab::b5[0] * d1[l] + tab::b5[2] * d3[l] + tab::b5[3] * d4[l] + tab::b5[4] * d5[l] +
                           tab::b5[5] * d6[l]);
    // Relative to the mean magnitude of the solution at both ends of the step.
    const double et = std::abs(y0[l]) + std::abs(out[l]) + ae;
    const double ee = std::abs((tab::error[0] * d1[l] + (tab::error[3] * d4[l] + tab::error[4] * d5[l])) +
                               (tab::error[2] * d3[l] + tab::error[5] * d6[l]));
    const double ratio = ee / et;
    r.scale_vanishes = r.scale_vanishes || et <= 0.0;
    r.nonfinite = r.nonfinite || std::isnan(ratio);
    r.largest = std::max(r.largest, ratio);
  }
  return r;
}

}  // namespace nerix
