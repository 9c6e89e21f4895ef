#include "ode/fehlberg.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "ode/vector_passes.hpp"

namespace nerix {

namespace {

using namespace vector_passes;

// out = y0 + ch (c[0] d[0] + c[1] d[1] + ...), the terms added left to right: a stage argument
// or a solution of the pair. out may be y0 (a step in place).
struct combination {
  using group_type = lanes_pair;
  const double* y0;
  std::array<const double*, 5> d;
  std::array<double, 5> c;
  int terms;
  double ch;
  double* out;

  template <class V>
  [[gnu::always_inline]] void group(std::size_t l) {
    V sum = c[0] * load<V>(d[0] + l);
    for (std::size_t j = 1; j < static_cast<std::size_t>(terms); ++j) sum = sum + c[j] * load<V>(d[j] + l);
    store(out + l, load<V>(y0 + l) + ch * sum);
  }
};

// The fifth-order solution s of a step and, in the same pass, the largest ratio of the local
// error of the fourth-order one (times error_denominator/h) to the scale |y0| + |s| + ae, with
// the flags of a vanishing scale and of a NaN ratio. Each lane keeps its own largest ratio and
// flags; the ratios are never negative, so the largest of the lanes is the largest of all.
struct solution_and_error {
  using group_type = lanes;
  const double* y0;
  const double *d1, *d3, *d4, *d5, *d6;
  double ch, ae;
  double* s;
  lanes largest = {};
  lane_bits vanishes = {}, nonfinite = {};

  [[gnu::always_inline]] void note(lanes ratio, lanes et) {
    largest = largest < ratio ? ratio : largest;
    vanishes |= et <= 0.0;
    nonfinite |= ratio != ratio;
  }
  [[gnu::always_inline]] void note(double ratio, double et) {
    largest[0] = std::max(largest[0], ratio);
    if (et <= 0.0) vanishes[0] = -1;
    if (std::isnan(ratio)) nonfinite[0] = -1;
  }

  template <class V>
  [[gnu::always_inline]] void group(std::size_t l) {
    using tab = fehlberg45;
    const V y = load<V>(y0 + l);
    const V k1 = load<V>(d1 + l), k3 = load<V>(d3 + l), k4 = load<V>(d4 + l), k5 = load<V>(d5 + l),
            k6 = load<V>(d6 + l);
    // Fifth-order solution (b5[1] = 0: k2 does not enter).
    const V sl =
        y + ch * (tab::b5[0] * k1 + tab::b5[2] * k3 + tab::b5[3] * k4 + tab::b5[4] * k5 + tab::b5[5] * k6);
    store(s + l, sl);
    // Relative to the mean magnitude of the solution at both ends of the step.
    const V et = magnitude(y) + magnitude(sl) + ae;
    const V ee = magnitude((tab::error[0] * k1 + (tab::error[3] * k4 + tab::error[4] * k5)) +
                           (tab::error[2] * k3 + tab::error[5] * k6));
    note(ee / et, et);
  }
};

}  // namespace

std::array<double, 7> fehlberg45_stability_coefficients() {
  using tab = fehlberg45;
  // The stage rows as one lower-triangular matrix A (a(i, j) = row_i[j]/denominator_i).
  std::array<std::array<double, 6>, 6> a{};
  auto fill_row = [&a](std::size_t i, const auto& row, double denominator) {
    for (std::size_t j = 0; j < row.size(); ++j) a[i][j] = row[j] / denominator;
  };
  fill_row(1, tab::a2, tab::a2_denominator);
  fill_row(2, tab::a3, tab::a3_denominator);
  fill_row(3, tab::a4, tab::a4_denominator);
  fill_row(4, tab::a5, tab::a5_denominator);
  fill_row(5, tab::a6, tab::a6_denominator);
  // c_j = b5 . v with v = A^(j-1) e, for j = 1..6 (A^6 = 0: the polynomial ends at z^6).
  std::array<double, 7> c{};
  c[0] = 1.0;
  std::array<double, 6> v;
  v.fill(1.0);
  for (std::size_t j = 1; j < c.size(); ++j) {
    double sum = 0.0;
    for (std::size_t i = 0; i < v.size(); ++i) sum += tab::b5[i] / tab::b5_denominator * v[i];
    c[j] = sum;
    std::array<double, 6> next{};
    for (std::size_t i = 0; i < v.size(); ++i)
      for (std::size_t l = 0; l < i; ++l) next[i] += a[i][l] * v[l];
    v = next;
  }
  return c;
}

double fehlberg45_amplification(double y) {
  static const std::array<double, 7> c = fehlberg45_stability_coefficients();
  // R(iy): the even powers are real with signs + - + -, the odd ones imaginary with + - +.
  const double y2 = y * y;
  const double re = c[0] - y2 * (c[2] - y2 * (c[4] - y2 * c[6]));
  const double im = y * (c[1] - y2 * (c[3] - y2 * c[5]));
  return std::hypot(re, im);
}

fehlberg_stages::fehlberg_stages(std::size_t n) : n_(n), stage_(n) {
  for (auto& k : k_) k.assign(n, 0.0);
}

void fehlberg_stages::stages(ode_rhs& f, double t, double h, const double* y0, const double* d1) {
  using tab = fehlberg45;
  const std::size_t n = n_;
  const std::array<const double*, 5> d = {d1, k_[0].data(), k_[1].data(), k_[2].data(), k_[3].data()};
  double* arg = stage_.data();
  const std::span<const double> stage{arg, n};
  // Stage i (1..5 for k2..k6) at t + c_i h from y0 + h/den_i (a_i[0] k1 + ... + a_i[i-1] k_i).
  auto stage_derivative = [&](int i, const auto& a, double denominator) {
    combination pass{y0, d, {}, static_cast<int>(a.size()), h / denominator, arg};
    std::copy(a.begin(), a.end(), pass.c.begin());
    run_pass(pass, 0, n);
    const double time = t + tab::node_numerator[static_cast<std::size_t>(i)] * h /
                                tab::node_denominator[static_cast<std::size_t>(i)];
    f.rhs(time, stage, {k_[static_cast<std::size_t>(i - 1)].data(), n});
  };
  stage_derivative(1, tab::a2, tab::a2_denominator);
  stage_derivative(2, tab::a3, tab::a3_denominator);
  stage_derivative(3, tab::a4, tab::a4_denominator);
  stage_derivative(4, tab::a5, tab::a5_denominator);
  stage_derivative(5, tab::a6, tab::a6_denominator);
}

void fehlberg_stages::step(ode_rhs& f, double t, double h, std::span<const double> y,
                           std::span<const double> k1, std::span<double> s) {
  using tab = fehlberg45;
  assert(y.size() == n_ && k1.size() == n_ && s.size() == n_);
  stages(f, t, h, y.data(), k1.data());
  // Fifth-order solution (b5[1] = 0: k2 does not enter).
  combination pass{y.data(),
                   {k1.data(), k_[1].data(), k_[2].data(), k_[3].data(), k_[4].data()},
                   {tab::b5[0], tab::b5[2], tab::b5[3], tab::b5[4], tab::b5[5]},
                   5,
                   h / tab::b5_denominator,
                   s.data()};
  run_pass(pass, 0, n_);
}

fehlberg_stages::error_ratio fehlberg_stages::step_with_error(ode_rhs& f, double t, double h,
                                                              std::span<const double> y,
                                                              std::span<const double> k1, std::span<double> s,
                                                              double ae) {
  assert(y.size() == n_ && k1.size() == n_ && s.size() == n_);
  stages(f, t, h, y.data(), k1.data());
  solution_and_error pass{y.data(),
                          k1.data(),
                          k_[1].data(),
                          k_[2].data(),
                          k_[3].data(),
                          k_[4].data(),
                          h / fehlberg45::b5_denominator,
                          ae,
                          s.data()};
  run_pass(pass, 0, n_);
  error_ratio r;
  for (int q = 0; q < 4; ++q) {
    r.largest = std::max(r.largest, pass.largest[q]);
    r.scale_vanishes = r.scale_vanishes || pass.vanishes[q] != 0;
    r.nonfinite = r.nonfinite || pass.nonfinite[q] != 0;
  }
  return r;
}

}  // namespace nerix
