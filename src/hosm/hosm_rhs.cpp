// The right-hand side of the HOSM model: vertical velocity order by order, the nonlinear surface
// terms, the breaking, ramp and influx treatments, and the way back to the plain grid.
//
// Speed: this is where a run spends its time. Per evaluation the transforms are fixed (see the
// count below); everything else is single passes over contiguous arrays, vectorisable, with no
// allocation. The nonlinear terms of an order up to 8 are one fused pass over the points (the
// loops over the orders unrolled at compile time); higher orders run tile by tile. Either way each
// point sees the same operations in the same order as the formulas applied field by field, and
// the powers of eta are the products an integer power by repeated squaring would form.
#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <type_traits>
#include <vector>

#include "hosm/wave_model_hosm.hpp"
#include "numerics/wide_loop.hpp"

namespace nerix {

namespace {

// Points per tile of the tiled point-wise passes (orders above `max_fixed_order`).
constexpr std::size_t tile = 512;

// The point loops that do many operations per value (the nonlinear terms, the fused steps of the
// vertical velocity) are compute-bound on grids small enough to stay in cache: they are built
// also for AVX2 (`NERIX_WIDE_LOOP`).

// Orders whose nonlinear terms run as one fused pass per point with the order loops unrolled.
constexpr int max_fixed_order = 8;

// s = i k a for every mode: (re, im) -> (-k im, k re).
void times_ik(const complex* a, const double* k, std::size_t count, complex* s) {
  const double* ad = reinterpret_cast<const double*>(a);
  double* sd = reinterpret_cast<double*>(s);
#pragma GCC ivdep
  for (std::size_t p = 0; p < count; ++p) {
    const double re = ad[2 * p];
    const double im = ad[2 * p + 1];
    sd[2 * p] = -(k[p] * im);
    sd[2 * p + 1] = k[p] * re;
  }
}

// As `times_ik` with one wavenumber for every mode (a row of ky).
void times_ik(const complex* a, double k, std::size_t count, complex* s) {
  const double* ad = reinterpret_cast<const double*>(a);
  double* sd = reinterpret_cast<double*>(s);
#pragma GCC ivdep
  for (std::size_t p = 0; p < count; ++p) {
    const double re = ad[2 * p];
    const double im = ad[2 * p + 1];
    sd[2 * p] = -(k * im);
    sd[2 * p + 1] = k * re;
  }
}

// Writes a whole dealiased half spectrum `s` (nxh values a row, ny rows) of which only the modes
// in the band can be nonzero: row(j, offset, cols, s_row) forms the first `cols` modes of row j
// (element offset j*nxh), the rest is zeroed. The spectra of the right-hand side come padded from
// the plain grid, and three quarters of their modes are zero on a two-dimensional grid: neither
// they nor the factors that go with them are read.
template <class Band, class Row>
void over_band(const Band& band, int nxh, int ny, complex* s, Row&& row) {
  const complex zero(0.0, 0.0);
  const std::size_t stride = static_cast<std::size_t>(nxh);
  int done = 0;
  for (const auto& rows : band.rows) {
    std::fill(s + static_cast<std::size_t>(done) * stride, s + static_cast<std::size_t>(rows[0]) * stride,
              zero);
    for (int j = rows[0]; j < rows[1]; ++j) {
      const std::size_t offset = static_cast<std::size_t>(j) * stride;
      complex* s_row = s + offset;
      row(j, offset, static_cast<std::size_t>(band.cols), s_row);
      std::fill(s_row + band.cols, s_row + stride, zero);
    }
    done = std::max(done, rows[1]);
  }
  std::fill(s + static_cast<std::size_t>(done) * stride, s + static_cast<std::size_t>(ny) * stride, zero);
}

// x^N with exactly the products of `ipow` (repeated squaring), written out at compile time so
// that a loop over points vectorises: with 2^t the highest power of two in N,
// x^N = x^(N - 2^t) x^(2^t), x^(2^t) = x^(2^(t-1)) x^(2^(t-1)), and x^1 = x (= 1.0 x).
template <unsigned N>
inline double fixed_power(double x) {
  static_assert(N >= 1);
  constexpr unsigned top = std::bit_floor(N);
  if constexpr (N == 1) {
    return x;
  } else if constexpr (N == top) {
    const double half = fixed_power<N / 2>(x);
    return half * half;
  } else {
    return fixed_power<N - top>(x) * fixed_power<top>(x);
  }
}

// Powers eta^j and eta^(j+1) of a step: formed on the fly from eta for the usual orders (cheaper
// than reading stored planes), read from stored planes (made by `ipow`) beyond them.
constexpr int max_fixed_power = 8;
template <int J>
struct powers_on_the_fly {
  const double* eta;
  double lower(std::size_t p) const { return fixed_power<static_cast<unsigned>(J)>(eta[p]); }
  double upper(std::size_t p) const { return fixed_power<static_cast<unsigned>(J + 1)>(eta[p]); }
};
struct powers_from_planes {
  const double* lower_plane;
  const double* upper_plane;
  double lower(std::size_t p) const { return lower_plane[p]; }
  double upper(std::size_t p) const { return upper_plane[p]; }
};

// W_m += (eta^j D)/j!  and, when `a` is given, A -= (eta^(j+1) D)/(j+1)!, in one pass over D.
// With INIT the accumulator is started in the same pass as A = -eta W_m (W_m as it was before
// this step: the order's first term), saving a pass of its own. A is finally multiplied by
// `scale`: 1 while terms are still to come, the forward transform's 1/(nxd nyd) on the order's
// last step, so that the transform itself need not scale (the same numbers for power-of-two grids).
// The divisions are multiplications by 1/j!: the same numbers where j! is a power of two (j <= 3),
// within one rounding otherwise, and several times cheaper than a division per point.
template <bool INIT, class Powers>
void add_orders(std::size_t n, const double* d, const double* eta, const Powers& powers, double* wm,
                double* a, double factorial, double next_factorial, double scale) {
  const double inverse = 1.0 / factorial;
  const double next_inverse = 1.0 / next_factorial;
  if (a != nullptr) {
#pragma GCC ivdep
    for (std::size_t p = 0; p < n; ++p) {
      const double t = d[p];
      const double w = wm[p];
      const double start = INIT ? -(eta[p] * w) : a[p];
      wm[p] = w + (powers.lower(p) * t) * inverse;
      a[p] = (start - (powers.upper(p) * t) * next_inverse) * scale;
    }
  } else {
#pragma GCC ivdep
    for (std::size_t p = 0; p < n; ++p) wm[p] += (powers.lower(p) * d[p]) * inverse;
  }
}

template <int J, bool INIT>
void add_orders_fixed(std::size_t n, const double* d, const double* eta, double* wm, double* a,
                      double factorial, double next_factorial, double scale) {
  add_orders<INIT>(n, d, eta, powers_on_the_fly<J>{eta}, wm, a, factorial, next_factorial, scale);
}

// The step j >= 1 of an order: the powers on the fly for j < max_fixed_power, else from `planes`
// (eta^i at i-1). `init` (j = 1 only) starts the accumulator, see above.
template <bool INIT>
void add_orders_step(std::size_t n, const double* d, int j, const double* eta,
                     const std::vector<field2d>& planes, double* wm, double* a, double factorial,
                     double next_factorial, double scale) {
  switch (j) {
    case 1:
      return add_orders_fixed<1, INIT>(n, d, eta, wm, a, factorial, next_factorial, scale);
    case 2:
      return add_orders_fixed<2, INIT>(n, d, eta, wm, a, factorial, next_factorial, scale);
    case 3:
      return add_orders_fixed<3, INIT>(n, d, eta, wm, a, factorial, next_factorial, scale);
    case 4:
      return add_orders_fixed<4, INIT>(n, d, eta, wm, a, factorial, next_factorial, scale);
    case 5:
      return add_orders_fixed<5, INIT>(n, d, eta, wm, a, factorial, next_factorial, scale);
    case 6:
      return add_orders_fixed<6, INIT>(n, d, eta, wm, a, factorial, next_factorial, scale);
    case 7:
      return add_orders_fixed<7, INIT>(n, d, eta, wm, a, factorial, next_factorial, scale);
    default: {
      const std::size_t i = static_cast<std::size_t>(j - 1);
      const powers_from_planes powers{planes[i].data(), a != nullptr ? planes[i + 1].data() : nullptr};
      return add_orders<INIT>(n, d, eta, powers, wm, a, factorial, next_factorial, scale);
    }
  }
}
static_assert(max_fixed_power == 8, "add_orders_step lists the steps below max_fixed_power");

void add_orders(std::size_t n, const double* d, int j, const double* eta, const std::vector<field2d>& planes,
                double* wm, double* a, double factorial, double next_factorial, double scale) {
  if (j == 1 && a != nullptr)
    add_orders_step<true>(n, d, j, eta, planes, wm, a, factorial, next_factorial, scale);
  else
    add_orders_step<false>(n, d, j, eta, planes, wm, a, factorial, next_factorial, scale);
}

// s = D^N a for every mode of a half spectrum: D^N = |k|^N, times tanh(|k| H) for odd N (`t`;
// nullptr at infinite depth, where the factor is exactly 1). |k|^N is formed as |k| |k|^(N-1), the
// real factor before it meets the complex value.
template <int N>
void times_derivative_fixed(const complex* a, const double* k, const double* t, std::size_t count,
                            complex* s) {
  const double* ad = reinterpret_cast<const double*>(a);
  double* sd = reinterpret_cast<double*>(s);
  auto factor = [&](std::size_t p) {
    double kp = k[p];
    for (int i = 1; i < N; ++i) kp = k[p] * kp;
    return kp;
  };
  if (N % 2 == 1 && t != nullptr) {
#pragma GCC ivdep
    for (std::size_t p = 0; p < count; ++p) {
      const double d = t[p] * factor(p);
      sd[2 * p] = ad[2 * p] * d;
      sd[2 * p + 1] = ad[2 * p + 1] * d;
    }
  } else {
#pragma GCC ivdep
    for (std::size_t p = 0; p < count; ++p) {
      const double d = factor(p);
      sd[2 * p] = ad[2 * p] * d;
      sd[2 * p + 1] = ad[2 * p + 1] * d;
    }
  }
}

// s = d a for every mode, with a stored factor D^N given twice per mode (dd[2p] = dd[2p+1] = d[p]),
// so that real and imaginary parts form one plain product loop.
void times_factor(const complex* a, const double* dd, std::size_t count, complex* s) {
  const double* ad = reinterpret_cast<const double*>(a);
  double* sd = reinterpret_cast<double*>(s);
#pragma GCC ivdep
  for (std::size_t i = 0; i < 2 * count; ++i) sd[i] = ad[i] * dd[i];
}

// Up to this size the factors D^1..D^M are stored (small grids, whose arrays stay in cache and
// where reading a factor is cheaper than forming it); larger grids form them per mode, which
// streams no more memory than reading them would and keeps M arrays out of memory.
constexpr std::size_t max_stored_factor_bytes = 256 * 1024;

void times_derivative(int n, const complex* a, const double* k, const double* t, std::size_t count,
                      complex* s) {
  switch (n) {
    case 1:
      return times_derivative_fixed<1>(a, k, t, count, s);
    case 2:
      return times_derivative_fixed<2>(a, k, t, count, s);
    case 3:
      return times_derivative_fixed<3>(a, k, t, count, s);
    case 4:
      return times_derivative_fixed<4>(a, k, t, count, s);
    case 5:
      return times_derivative_fixed<5>(a, k, t, count, s);
    case 6:
      return times_derivative_fixed<6>(a, k, t, count, s);
    case 7:
      return times_derivative_fixed<7>(a, k, t, count, s);
    case 8:
      return times_derivative_fixed<8>(a, k, t, count, s);
    default: {
      const double* ad = reinterpret_cast<const double*>(a);
      double* sd = reinterpret_cast<double*>(s);
      for (std::size_t p = 0; p < count; ++p) {
        double kp = k[p];
        for (int i = 1; i < n; ++i) kp = k[p] * kp;
        const double d = n % 2 == 1 && t != nullptr ? t[p] * kp : kp;
        sd[2 * p] = ad[2 * p] * d;
        sd[2 * p + 1] = ad[2 * p + 1] * d;
      }
    }
  }
}

// The inputs of the point-wise nonlinear terms: the planes W_1..W_M and the gradients (the y
// ones only in two dimensions); r the ramp factor and w1 the plane added to N_eta when the
// right-hand side's tail is fused in.
struct nonlinear_inputs {
  const double* w[max_fixed_order];
  const double* ex;
  const double* px;
  const double* ey;
  const double* py;
  double r;
};

// Calls f(std::integral_constant<int, K>) for K = First..Last in increasing order, unrolled at
// compile time (so that every plane index below is a constant and the point loop vectorises).
template <int First, int Last, class F>
inline void for_orders(F&& f) {
  if constexpr (First <= Last) {
    f(std::integral_constant<int, First>{});
    for_orders<First + 1, Last>(f);
  }
}

// All steps j = 1..J of an order in one pass, given the J derivative fields d[j-1]: at each point
// the same operations in the same order as `add_orders` step after step (W_m updated j by j, the
// accumulator started from the order's first term and scaled at the end), with the powers of eta
// formed once for all steps. The factors 1/j! are the numbers the steps form at run time
// (1/j! of the running product j!), here compile-time constants, so that 1/1! costs nothing.
constexpr double inverse_factorial(int j) {
  double factorial = 1.0;
  for (int i = 1; i <= j; ++i) factorial *= i;
  return 1.0 / factorial;
}
constexpr int max_fused_steps = max_fixed_power - 1;
template <int J, bool NEXT>
NERIX_WIDE_LOOP void add_orders_fused(std::size_t n, const std::array<const double*, max_fused_steps>& d,
                                      const double* eta, double* wm, double* a, double scale) {
#pragma GCC ivdep
  for (std::size_t p = 0; p < n; ++p) {
    const double e = eta[p];
    double w = wm[p];
    double acc = 0.0;
    if constexpr (NEXT) acc = -(e * w);
    for_orders<1, J>([&](auto step) {
      constexpr int j = decltype(step)::value;
      const double t = d[j - 1][p];
      constexpr double inverse = inverse_factorial(j);
      constexpr double next_inverse = inverse_factorial(j + 1);
      w = w + (fixed_power<j>(e) * t) * inverse;
      if constexpr (NEXT) acc = acc - (fixed_power<j + 1>(e) * t) * next_inverse;
    });
    wm[p] = w;
    if constexpr (NEXT) a[p] = acc * scale;
  }
}

using fused_pass = void (*)(std::size_t, const std::array<const double*, max_fused_steps>&, const double*,
                            double*, double*, double);

template <int J>
fused_pass fused_pass_of(bool next) {
  return next ? add_orders_fused<J, true> : add_orders_fused<J, false>;
}

// The fused pass of J steps (1 <= J <= max_fused_steps).
fused_pass fused_pass_for(int steps, bool next) {
  switch (steps) {
    case 1:
      return fused_pass_of<1>(next);
    case 2:
      return fused_pass_of<2>(next);
    case 3:
      return fused_pass_of<3>(next);
    case 4:
      return fused_pass_of<4>(next);
    case 5:
      return fused_pass_of<5>(next);
    case 6:
      return fused_pass_of<6>(next);
    default:
      return fused_pass_of<7>(next);
  }
}
static_assert(max_fused_steps == 7, "fused_pass_for lists the step counts up to max_fused_steps");

// The nonlinear terms of a fixed order, one pass over the points: at each point the same
// operations in the same order as the term-by-term formulas (see `wave_model_hosm`). With TAIL
// the ramp factor r scales both terms (r = 1 leaves them as they are) and W_1 is added to N_eta.
template <int M, int NDIM, bool TAIL>
NERIX_WIDE_LOOP void nonlinear_points(const nonlinear_inputs& in, std::size_t n, double* ne, double* np) {
  std::array<const double*, M> w;
  for (int m = 0; m < M; ++m) w[static_cast<std::size_t>(m)] = in.w[m];
  const double* ex = in.ex;
  const double* px = in.px;
  const double* ey = in.ey;
  const double* py = in.py;
  const double r = in.r;
#pragma GCC ivdep
  for (std::size_t i = 0; i < n; ++i) {
    auto wi = [&](int m) { return w[static_cast<std::size_t>(m - 1)][i]; };
    // (W_a/2) W_b, written with the lower order first: halving is exact, so (a, b) and (b, a) give
    // the same number and each product is formed once.
    auto half_product = [&](int a, int b) { return a <= b ? (wi(a) * 0.5) * wi(b) : (wi(b) * 0.5) * wi(a); };
    double e = 0.0;
    double q = 0.0;
    if constexpr (M >= 2) {
      // Kinematic condition: the higher orders of W, then -grad(eta).grad(psi).
      for_orders<2, M>([&](auto m) { e += wi(m); });
      if constexpr (NDIM == 1) {
        e = e - ex[i] * px[i];
        q = -((0.5 * px[i]) * px[i]);
      } else {
        e = e - (ex[i] * px[i] + ey[i] * py[i]);
        q = (px[i] * px[i] + py[i] * py[i]) * (-0.5);
      }
      // Dynamic condition: 1/2 W^2 up to order M, ordered pairs (a, b), a + b <= M.
      for_orders<1, M - 1>([&](auto a) {
        for_orders<1, M - decltype(a)::value>([&](auto b) { q = half_product(a, b) + q; });
      });
    }
    if constexpr (M >= 3) {
      // |grad eta|^2 W with W up to order M-2.
      double g2;
      if constexpr (NDIM == 1)
        g2 = ex[i] * ex[i];
      else
        g2 = ex[i] * ex[i] + ey[i] * ey[i];
      double sum = 0.0;
      for_orders<1, M - 2>([&](auto m) { sum += wi(m); });
      e = g2 * sum + e;
      if constexpr (M >= 4) {
        // 1/2 |grad eta|^2 W^2, pairs a + b <= M-2. Halving is exact, so 0.5 |grad eta|^2 is
        // the same number however the factor 1/2 is grouped.
        const double h = g2 * 0.5;
        for_orders<1, M - 3>([&](auto a) {
          for_orders<1, M - 2 - decltype(a)::value>([&](auto b) { q = (h * wi(a)) * wi(b) + q; });
        });
      }
    }
    if constexpr (TAIL) {
      e = r * e;
      q = r * q;
      e = e + wi(1);
    }
    ne[i] = e;
    np[i] = q;
  }
}

using nonlinear_kernel = void (*)(const nonlinear_inputs&, std::size_t, double*, double*);

template <int M>
nonlinear_kernel kernel_of(int ndim, bool tail) {
  if (ndim == 1) return tail ? nonlinear_points<M, 1, true> : nonlinear_points<M, 1, false>;
  return tail ? nonlinear_points<M, 2, true> : nonlinear_points<M, 2, false>;
}

// The fused kernel of an order, or nullptr above `max_fixed_order`.
nonlinear_kernel fixed_order_kernel(int order, int ndim, bool tail) {
  switch (order) {
    case 1:
      return kernel_of<1>(ndim, tail);
    case 2:
      return kernel_of<2>(ndim, tail);
    case 3:
      return kernel_of<3>(ndim, tail);
    case 4:
      return kernel_of<4>(ndim, tail);
    case 5:
      return kernel_of<5>(ndim, tail);
    case 6:
      return kernel_of<6>(ndim, tail);
    case 7:
      return kernel_of<7>(ndim, tail);
    case 8:
      return kernel_of<8>(ndim, tail);
    default:
      return nullptr;
  }
}
static_assert(max_fixed_order == 8, "fixed_order_kernel lists the orders up to max_fixed_order");

}  // namespace

/// What the right-hand side does to the nonlinear terms when nothing comes between them and the
/// way back to the plain grid: scale by the ramp (when `scale`), then add W_1 to N_eta.
struct wave_model_hosm::ramp_tail {
  bool scale;
  double r;
  const double* w1;
};

// ---- Vertical velocity ------------------------------------------------------------------------

void wave_model_hosm::backward_in_band(const spectral_band& band, field_view out) {
  if (&band == &padded_band_)
    fft().fft_backward_ext_work_padded_into(out);
  else
    fft().fft_backward_ext_work_into(out);
}

void wave_model_hosm::reserve_orders(int m) {
  if (m <= orders_) return;
  const grid& gd = dealiased_grid();
  // Spectra of phi_2..phi_m: the work planes hold those of the model's order, orders asked for
  // beyond it get arrays of their own.
  while (phi_orders_.size() < static_cast<std::size_t>(m - 1)) {
    extra_orders_.emplace_back(gd.nxh, gd.ny);
    phi_orders_.emplace_back(extra_orders_.back());
  }
  // D^n on the half layout for small grids: |k|^n, times tanh(kH) for odd n (the real factor
  // formed first), the powers of |k| built by repeated multiplication, |k|^n = |k| |k|^(n-1), as
  // `times_derivative` forms them.
  if (2 * static_cast<std::size_t>(m) * nhd_ * sizeof(double) <= max_stored_factor_bytes) {
    derivative_.resize(static_cast<std::size_t>(m));
    field2d k_power = gd.k;
    for (int n = 1; n <= m; ++n) {
      if (n > 1)
        for (std::size_t p = 0; p < nhd_; ++p) k_power[p] = gd.k[p] * k_power[p];
      page_buffer<double>& d = derivative_[static_cast<std::size_t>(n - 1)];
      d = page_buffer<double>(2 * nhd_);
      for (std::size_t p = 0; p < nhd_; ++p)
        d[2 * p] = d[2 * p + 1] = n % 2 == 1 ? gd.tanhkh[p] * k_power[p] : k_power[p];
    }
  } else {
    derivative_.clear();
  }
  // eta^j, kept only for the steps beyond the powers formed on the fly.
  eta_power_.resize(static_cast<std::size_t>(m - 1));
  for (std::size_t j = max_fixed_power; j <= eta_power_.size(); ++j)
    if (eta_power_[j - 1].empty()) eta_power_[j - 1].resize(gd.nx, gd.ny);
  orders_ = m;
}

void wave_model_hosm::vertical_velocity(const_field_view eta, const_spectrum_view psi_hat, int m,
                                        std::span<double> w) {
  vertical_velocity_in_band(eta, psi_hat, m, w, full_band_);
}

void wave_model_hosm::vertical_velocity_in_band(const_field_view eta, const_spectrum_view psi_hat, int m,
                                                std::span<double> w, const spectral_band& band) {
  if (m < 1) return;
  [[maybe_unused]] const grid& gd = dealiased_grid();
  assert(eta.nx() == gd.nx && eta.ny() == gd.ny && psi_hat.nx() == gd.nxh && psi_hat.ny() == gd.ny);
  assert(w.size() >= static_cast<std::size_t>(m) * nd_);
  reserve_orders(m);
  fft_layer& f = fft();
  // The forward transforms of the potential orders take their 1/(nxd nyd) from the pass that
  // completes the accumulator.
  const double scale = 1.0 / static_cast<double>(f.fft_nxny_ext);

  // eta^j for the steps beyond the powers formed on the fly (orders above max_fixed_power).
  for (int j = max_fixed_power; j < m; ++j) {
    double* out = eta_power_[static_cast<std::size_t>(j - 1)].data();
    const double* e = eta.data();
    for (std::size_t p = 0; p < nd_; ++p) out[p] = ipow(e[p], j);
  }

  for (int order = 1; order <= m; ++order) {
    velocity_order(order, m, eta, psi_hat, w, band, scale);
    // phi_(order+1), accumulated on the way, to its spectrum.
    if (order < m)
      f.fft_forward_ext_unscaled_into(next_order_, phi_orders_[static_cast<std::size_t>(order - 1)]);
  }
}

void wave_model_hosm::vertical_derivative(int j, int q, const_spectrum_view psi_hat,
                                          const spectral_band& band, field_view out) {
  // D^n: stored for small grids, else formed per mode from |k| (and tanh(kH) at finite depth).
  const grid& gd = dealiased_grid();
  fft_layer& f = fft();
  const spectrum_view s = f.fft_work_spectrum_ext();
  const double* k = gd.k.data();
  const double* tanhkh = gd.h > 0.0 ? gd.tanhkh.data() : nullptr;
  const double* stored = derivative_.empty() ? nullptr : derivative_[static_cast<std::size_t>(j)].data();
  auto multiply = [&](const complex* source, std::size_t offset, std::size_t count, complex* product) {
    if (stored != nullptr)
      times_factor(source + offset, stored + 2 * offset, count, product);
    else
      times_derivative(j + 1, source + offset, k + offset, tanhkh != nullptr ? tanhkh + offset : nullptr,
                       count, product);
  };
  if (q == 1) {
    over_band(band, gd.nxh, gd.ny, s.data(), [&](int, std::size_t offset, std::size_t cols, complex* row) {
      multiply(psi_hat.data(), offset, cols, row);
    });
    backward_in_band(band, out);
  } else {
    multiply(phi_orders_[static_cast<std::size_t>(q - 2)].data(), 0, nhd_, s.data());
    f.fft_backward_ext_work_into(out);
  }
}

int wave_model_hosm::idle_planes_for_steps(int order, int m, std::span<double> w, std::span<double*> fields) {
  // In the last order each D^(j+1) phi_(order-j) takes the plane of the potential order it came
  // from (no longer needed) and the last one the derivative field; otherwise the derivative
  // field, the W planes of the orders still to come and the planes of the potential orders not
  // yet formed.
  const int steps = order - 1;
  if (steps > static_cast<int>(fields.size())) return 0;
  auto phi_plane = [&](int q) {
    return reinterpret_cast<double*>(phi_orders_[static_cast<std::size_t>(q - 2)].data());
  };
  int held = 0;
  if (order == m) {
    for (int j = 1; j < steps; ++j) fields[static_cast<std::size_t>(held++)] = phi_plane(order - j);
    fields[static_cast<std::size_t>(held++)] = derivative_field_.data();
  } else {
    fields[static_cast<std::size_t>(held++)] = derivative_field_.data();
    for (int o = order + 1; o <= m && held < steps; ++o)
      fields[static_cast<std::size_t>(held++)] = plane(w, o - 1);
    for (int q = order + 1; q <= m && held < steps; ++q)
      fields[static_cast<std::size_t>(held++)] = phi_plane(q);
  }
  return held;
}

void wave_model_hosm::velocity_order(int order, int m, const_field_view eta, const_spectrum_view psi_hat,
                                     std::span<double> w, const spectral_band& band, double scale) {
  // W_order = sum_j eta^j/j! D^(j+1) phi_(order-j), and on the way (when order < m) the
  // accumulator of phi_(order+1) in next_order_, already times `scale`.
  const grid& gd = dealiased_grid();
  const std::size_t n = nd_;
  double* a = next_order_.data();
  double* wm = plane(w, order - 1);
  const bool next = order < m;  // build phi_(order+1) on the way
  const int steps = order - 1;  // the terms j = 1..order-1 after the first

  // The first term of the order is D phi_order itself: transform straight into W_m.
  vertical_derivative(0, order, psi_hat, band, field_view(wm, gd.nx, gd.ny));
  if (steps == 0) {
    if (next) {
      const double* e1 = eta.data();
      for (std::size_t p = 0; p < n; ++p) a[p] = -(e1[p] * wm[p]) * scale;
    }
    return;
  }
  // The derivative fields of all steps at once when enough idle planes can hold them: one pass
  // then does every step.
  std::array<double*, max_fused_steps> fields{};
  if (idle_planes_for_steps(order, m, w, fields) == steps) {
    std::array<const double*, max_fused_steps> d_fields{};
    for (int j = 1; j <= steps; ++j) {
      double* field = fields[static_cast<std::size_t>(j - 1)];
      vertical_derivative(j, order - j, psi_hat, band, field_view(field, gd.nx, gd.ny));
      d_fields[static_cast<std::size_t>(j - 1)] = field;
    }
    fused_pass_for(steps, next)(n, d_fields, eta.data(), wm, next ? a : nullptr, scale);
    return;
  }
  // Step by step through the one derivative field.
  const double* d = derivative_field_.data();
  double factorial = 1.0;  // j!, in double precision: exact as far as it matters, never overflows
  for (int j = 1; j <= steps; ++j) {
    vertical_derivative(j, order - j, psi_hat, band, derivative_field_);
    const double next_factorial = factorial * (j + 1);
    add_orders(n, d, j, eta.data(), eta_power_, wm, next ? a : nullptr, factorial, next_factorial,
               j == steps ? scale : 1.0);
    factorial = next_factorial;
  }
}

void wave_model_hosm::selected_vertical_velocity(const_field_view eta, const_spectrum_view psi_hat, int m,
                                                 std::span<double> w, const spectral_band& band) {
  switch (depth_kind_) {
    case depth_treatment::vardepth1:
      depth_->vertical_velocity_vardepth1(w.first(static_cast<std::size_t>(m) * nd_), eta, psi_hat, m);
      break;
    case depth_treatment::vardepth2:
      depth_->vertical_velocity_vardepth2(w.first(static_cast<std::size_t>(m) * nd_), eta, psi_hat, m);
      break;
    case depth_treatment::constant:
      vertical_velocity_in_band(eta, psi_hat, m, w, band);
      break;
  }
}

// ---- Nonlinear terms --------------------------------------------------------------------------

void wave_model_hosm::gradients(int ndim, const_spectrum_view eta_hat, const_spectrum_view psi_hat,
                                field_view eta_x, field_view psi_x, const spectral_band& band) {
  const grid& gd = dealiased_grid();
  fft_layer& f = fft();
  complex* s = f.fft_work_spectrum_ext().data();
  // kx depends on the column only and ky on the row only: the grid's vectors give the same numbers
  // as its (nxh, ny) arrays without streaming them.
  const double* kx = gd.kx_vector.data();
  const double* ky = gd.ky_vector.data();
  auto d_dx = [&](const_spectrum_view a, field_view out) {
    over_band(band, gd.nxh, gd.ny, s, [&](int, std::size_t offset, std::size_t cols, complex* row) {
      times_ik(a.data() + offset, kx, cols, row);
    });
    backward_in_band(band, out);
  };
  auto d_dy = [&](const_spectrum_view a, field_view out) {
    over_band(band, gd.nxh, gd.ny, s, [&](int j, std::size_t offset, std::size_t cols, complex* row) {
      times_ik(a.data() + offset, ky[j], cols, row);
    });
    backward_in_band(band, out);
  };
  d_dx(eta_hat, eta_x);
  d_dx(psi_hat, psi_x);
  if (ndim == 2) {
    d_dy(eta_hat, eta_y_);
    d_dy(psi_hat, psi_y_);
  }
}

void wave_model_hosm::nonlinear_terms_1d(const_field_view eta, const_spectrum_view eta_hat,
                                         const_spectrum_view psi_hat, std::span<double> w, field_view n_eta,
                                         field_view n_psi, field_view eta_x, field_view psi_x) {
  nonlinear_terms(1, eta, eta_hat, psi_hat, w, n_eta, n_psi, eta_x, psi_x, nullptr, full_band_);
}

void wave_model_hosm::nonlinear_terms_2d(const_field_view eta, const_spectrum_view eta_hat,
                                         const_spectrum_view psi_hat, std::span<double> w, field_view n_eta,
                                         field_view n_psi, field_view eta_x, field_view psi_x) {
  nonlinear_terms(2, eta, eta_hat, psi_hat, w, n_eta, n_psi, eta_x, psi_x, nullptr, full_band_);
}

void wave_model_hosm::nonlinear_terms(int ndim, const_field_view eta, const_spectrum_view eta_hat,
                                      const_spectrum_view psi_hat, std::span<double> w, field_view n_eta,
                                      field_view n_psi, field_view eta_x, field_view psi_x,
                                      const ramp_tail* tail, const spectral_band& band) {
  const int order = order_;
  assert(w.size() >= static_cast<std::size_t>(order) * nd_);
  assert(n_eta.size() == nd_ && n_psi.size() == nd_);
  assert(ndim == 1 || eta_y_.size() == nd_);  // the y gradients exist on a two-dimensional grid only
  // A two-dimensional sea always takes the constant-depth expansion.
  if (ndim == 1)
    selected_vertical_velocity(eta, psi_hat, order, w, band);
  else
    vertical_velocity_in_band(eta, psi_hat, order, w, band);

  double* ne_all = n_eta.data();
  double* np_all = n_psi.data();
  if (order >= 2) {
    assert(eta_x.size() == nd_ && psi_x.size() == nd_);
    gradients(ndim, eta_hat, psi_hat, eta_x, psi_x, band);
  }
  const double* ex_all = eta_x.data();
  const double* px_all = psi_x.data();
  const double* ey_all = eta_y_.data();
  const double* py_all = psi_y_.data();

  if (const nonlinear_kernel kernel = fixed_order_kernel(order, ndim, tail != nullptr)) {
    nonlinear_inputs in{};
    for (int m = 0; m < order; ++m) in.w[m] = plane(w, m);
    in.ex = ex_all;
    in.px = px_all;
    in.ey = ey_all;
    in.py = py_all;
    in.r = tail != nullptr && tail->scale ? tail->r : 1.0;
    kernel(in, nd_, ne_all, np_all);
    return;
  }

  // Higher orders: the same formulas tile by tile, each step a simple loop over the tile. The
  // terms are formed in tiles of their own and stored at the end, so that they may overwrite the
  // x gradients.
  double sum[tile];    // sum of W_1..W_(M-2)
  double grad2[tile];  // |grad eta|^2
  double ne[tile];
  double np[tile];
  for (std::size_t b = 0; b < nd_; b += tile) {
    const std::size_t len = std::min(tile, nd_ - b);
    auto w_at = [&](int m) -> const double* { return plane(w, m - 1) + b; };
    const double* ex = ex_all + b;
    const double* px = px_all + b;
    const double* ey = ndim == 2 ? ey_all + b : nullptr;
    const double* py = ndim == 2 ? py_all + b : nullptr;

    // Kinematic condition: the higher orders of W, then -grad(eta).grad(psi).
    for (std::size_t i = 0; i < len; ++i) ne[i] = 0.0;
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
    // Dynamic condition: 1/2 W^2 up to order M, ordered pairs (a, b), a + b <= M.
    for (int pa = 1; pa <= order - 1; ++pa) {
      const double* wa = w_at(pa);
      for (int pb = 1; pb <= order - pa; ++pb) {
        const double* wb = w_at(pb);
        for (std::size_t i = 0; i < len; ++i) np[i] = (wa[i] * 0.5) * wb[i] + np[i];
      }
    }
    // |grad eta|^2 W with W up to order M-2.
    if (ndim == 1)
      for (std::size_t i = 0; i < len; ++i) grad2[i] = ex[i] * ex[i];
    else
      for (std::size_t i = 0; i < len; ++i) grad2[i] = ex[i] * ex[i] + ey[i] * ey[i];
    for (std::size_t i = 0; i < len; ++i) sum[i] = 0.0;
    for (int m = 1; m <= order - 2; ++m) {
      const double* wm = w_at(m);
      for (std::size_t i = 0; i < len; ++i) sum[i] += wm[i];
    }
    for (std::size_t i = 0; i < len; ++i) ne[i] = grad2[i] * sum[i] + ne[i];
    // 1/2 |grad eta|^2 W^2, pairs a + b <= M-2.
    for (std::size_t i = 0; i < len; ++i) grad2[i] = grad2[i] * 0.5;
    for (int pa = 1; pa <= order - 3; ++pa) {
      const double* wa = w_at(pa);
      for (int pb = 1; pb <= order - 2 - pa; ++pb) {
        const double* wb = w_at(pb);
        for (std::size_t i = 0; i < len; ++i) np[i] = (grad2[i] * wa[i]) * wb[i] + np[i];
      }
    }
    if (tail != nullptr) {
      const double r = tail->scale ? tail->r : 1.0;
      for (std::size_t i = 0; i < len; ++i) ne[i] = r * ne[i];
      for (std::size_t i = 0; i < len; ++i) np[i] = r * np[i];
      const double* w1 = tail->w1 + b;
      for (std::size_t i = 0; i < len; ++i) ne[i] = ne[i] + w1[i];
    }
    std::copy_n(ne, len, ne_all + b);
    std::copy_n(np, len, np_all + b);
  }
}

// ---- Right-hand side --------------------------------------------------------------------------

// The ramp grows with the time elapsed since the start, |t|, so that a run backward in time
// switches its nonlinear terms on as gradually as one forward.
double wave_model_hosm::ramp(double time) const {
  if (ta_ > 0.0) return 1.0 - std::exp(-std::pow(std::abs(time) / ta_, na_));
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
  over_band(padded_band_, gd.nxh, gd.ny, f.fft_work_spectrum_ext().data(),
            [&](int, std::size_t offset, std::size_t cols, complex* row) {
              std::copy_n(eta_hat_d_.data() + offset, cols, row);
            });
  backward_in_band(padded_band_, eta_d_);
  f.fft_forward_pad_into(psi, psi_hat_d_);

  const bool breaking_in_rhs = breaking_ != nullptr && breaking_kind_ >= 4 && breaking_kind_ <= 6;
  const bool direct = direct_;
  const ramp_tail tail{ta_ != 0.0, ramp(time), w_.data()};
  // Without breaking and influx the nonlinear terms overwrite the x gradients (n_eta_, n_psi_).
  nonlinear_terms(gp.ndim, eta_d_, eta_hat_d_, psi_hat_d_, w_.span(), n_eta_, n_psi_, eta_x_, psi_x_,
                  direct ? &tail : nullptr, padded_band_);

  if (breaking_in_rhs) {
    // The treatments need the slopes also at order 1, where the nonlinear terms skip them.
    if (order_ < 2) gradients(gp.ndim, eta_hat_d_, psi_hat_d_, eta_x_, psi_x_, padded_band_);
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
      complex* s = f.fft_work_spectrum_ext().data();
      for (std::size_t p = 0; p < nhd_; ++p) s[p] = eta_hat_d_[p] * (-(k[p] * k[p]));
      f.fft_backward_ext_work_into(l_eta_);
      for (std::size_t p = 0; p < nhd_; ++p) s[p] = psi_hat_d_[p] * (-(k[p] * k[p]));
      f.fft_backward_ext_work_into(l_psi_);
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
    // The unweighted terms where the maker's zones act, for its energy budget (`forcing_at`).
    for (std::size_t q = 0; q < forced_points_.size(); ++q) {
      forced_n_eta_[q] = et[forced_points_[q]];
      forced_n_psi_[q] = pt[forced_points_[q]];
    }
    forced_n_time_ = time;
    for (std::size_t p = 0; p < n; ++p) {
      et[p] = a[p] * et[p] + w1[p] - d[p] * e[p];
      pt[p] = a[p] * pt[p] - g * e[p] - d[p] * ps[p];
    }
    et[influx_->ix()] += 2.0 * influx_->value_at(time);
  }
}

}  // namespace nerix
