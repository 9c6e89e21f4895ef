#include "second_order/second_order.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <new>
#include <stdexcept>
#include <string>

#include "framework/fatal.hpp"
#include "framework/listing.hpp"
#include "framework/platform.hpp"
#include "numerics/wave_amplitudes.hpp"

namespace nerix {

namespace sk = second_order_kernels;

namespace {

// Full-layout index of mode m on an axis of n points (transform order).
int axis_index(int m, int n) { return m < 0 ? n + m : m; }

void count_line(const char* label, std::int64_t count) {
  print_record(std::string(label) + fmt_i(count, 15) + " interactions.");
}

void storage_note() {
  print_line("Cannot allocate storage for second-order coefficients. The number of coefficients");
  print_line("is likely too large. Using alternative, but much slower method.");
}

}  // namespace

// ---- Construction ------------------------------------------------------------------------------

second_order::second_order(const grid& g, const_spectrum_view a, bool precalc)
    : nx_(g.nx),
      ny_(g.ny),
      g_(g.g),
      h_(g.h),
      gamma_(1.0 / std::sqrt(std::sqrt(g.g))),
      nx_even_(g.nx_even),
      ny_even_(g.ny_even),
      nmx_(g.nx / 2),
      mx_(2 * (g.nx / 2) + 1),
      nmy_(g.ny / 2),
      my_(2 * (g.ny / 2) + 1),
      omega_(g.omega_full.begin(), g.omega_full.end()),
      precalc_(precalc) {
  assert(a.nx() == nx_ && a.ny() == ny_);
  const std::size_t n = static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_);
  for (auto* v : {&w_, &s_plus_, &s_minus_, &d_, &s_plus_t_, &s_minus_t_, &d_t_}) v->assign(n, complex());

  // The symmetric mode table: x position s holds mode s - nmx, y position r mode r - nmy. Mode 0
  // sits in the middle of each axis, at the positions nmx and nmy.
  modes_.resize(static_cast<std::size_t>(mx_) * static_cast<std::size_t>(my_));
  const double dky = g.ndim == 2 ? g.dky : 0.0;
  for (int r = 0; r < my_; ++r) {
    const int my_mode = r - nmy_;
    const int j = axis_index(my_mode, ny_);
    for (int s = 0; s < mx_; ++s) {
      const int mx_mode = s - nmx_;
      const int i = axis_index(mx_mode, nx_);
      mode_entry& e = modes_[static_cast<std::size_t>(s + mx_ * r)];
      e.flat = i + nx_ * j;
      e.k = sk::make_wavenumber(mx_mode * g.dkx, my_mode * dky, h_);
      e.omega = omega_[static_cast<std::size_t>(e.flat)];
      e.active = (mx_mode != 0 || my_mode != 0) && std::abs(a(i, j)) >= second_order_participation_threshold;
    }
  }
}

second_order_1d::second_order_1d(const grid& g, const_spectrum_view a, bool precalc)
    : second_order(g, a, precalc) {
  assert(g.ny == 1);
}

second_order_2d::second_order_2d(const grid& g, const_spectrum_view a, bool precalc)
    : second_order(g, a, precalc) {}

std::unique_ptr<second_order> make_second_order(const grid& g, const_spectrum_view a, bool precalc) {
  if (g.ndim == 1) return std::make_unique<second_order_1d>(g, a, precalc);
  return std::make_unique<second_order_2d>(g, a, precalc);
}

// ---- Size of the second-order part ----------------------------------------------------------

double elevation_deviation(const grid& g, const_spectrum_view a) {
  spectrum2d eta_hat(g.nxh, g.ny);
  spectrum2d psi_hat(g.nxh, g.ny);
  amplitudes_to_spectral(g, a, eta_hat, psi_hat);
  // The half layout holds kx >= 0. A column 0 < kx < Nyquist stands for itself and its mirror
  // -k (not stored); the column kx = 0 and, for even nx, the Nyquist column hold both members of
  // their pairs themselves.
  const int nyquist_column = g.nx_even ? g.nxh - 1 : -1;
  double variance = 0.0;
  for (int j = 0; j < g.ny; ++j) {
    for (int i = 0; i < g.nxh; ++i) {
      if (i == 0 && j == 0) continue;  // the mean level
      const double weight = (i == 0 || i == nyquist_column) ? 1.0 : 2.0;
      variance += weight * std::norm(eta_hat(i, j));
    }
  }
  return std::sqrt(variance);
}

double expected_free_variance(const grid& g, const_spectrum_view a_rms) {
  assert(a_rms.nx() == g.nx && a_rms.ny() == g.ny);
  double variance = 0.0;
  for (int j = 0; j < g.ny; ++j) {
    for (int i = 0; i < g.nx; ++i) {
      const double e = std::abs(a_rms(i, j)) * g.sqrt_omega_2g_full(i, j);
      variance += 2.0 * (e * e);
    }
  }
  return variance;
}

namespace {

// The refusal of bound waves of standard deviation `second` beside free waves of `first` [m],
// both `expected` over random phases or those of the sea as given.
[[noreturn]] void refuse_large_bound_waves(const grid& g, double first, double second, bool expected) {
  print_line("Error: the second-order part of the sea at t = 0 has an elevation of standard deviation");
  print_line("       ", free_form_rounded(second, 6), " m, more than ", second_order_part_limit,
             " times the ", free_form_rounded(first, 6), " m of its first-order part (both ",
             expected ? "expected" : "of the sea");
  if (expected)
    print_line("       over the random phases, the same for every seed).");
  else
    print_line("       that the state file (or the Stokes start) gives, with the phases it fixes).");
  print_line("       Second-order theory holds only while the bound waves are small beside the free waves:");
  print_line("       the sea is too high or too steep for the depth H, or the grid reaches too far beyond");
  print_line("       the spectral peak (", g.ndim == 2 ? "KXMAX, KYMAX" : "KXMAX", ").");
  print_line("       Run such a sea with a linear model (SOLVER = 'Linear') or with HOSM started from its");
  print_line("       linear waves (INIT_SECONDORDER = F).");
  error_stop();
}

}  // namespace

void require_second_order_part_small(const grid& g, const second_order& so, const_spectrum_view a_rms) {
  // Measured on the expected variances over the random phases rather than on the realisation at
  // hand, so that every seed of an ensemble gets the same decision.
  const double first = std::sqrt(expected_free_variance(g, a_rms));
  const double second = std::sqrt(so.expected_bound_variance(a_rms));
  // Written so that a deviation that is not a number fails too.
  if (second <= second_order_part_limit * first) return;
  refuse_large_bound_waves(g, first, second, true);
}

void require_second_order_part_small(const grid& g, const_spectrum_view a, const_spectrum_view b) {
  assert(a.nx() == g.nx && a.ny() == g.ny && b.nx() == g.nx && b.ny() == g.ny);
  spectrum2d bound(g.nx, g.ny);
  for (std::size_t n = 0; n < bound.size(); ++n) bound[n] = b[n] - a[n];
  const double first = elevation_deviation(g, a);
  const double second = elevation_deviation(g, bound);
  // Written so that a deviation that is not a number fails too.
  if (second <= second_order_part_limit * first) return;
  refuse_large_bound_waves(g, first, second, false);
}

// ---- Pair enumeration ----------------------------------------------------------------------------
//
// The same order serves counting, filling the lists and the sums on the fly, so list entry n is
// the n-th pair visited. First components run over y positions (outer) and x positions (inner).

// Sum pairs: the second component is taken no later than the first (y position first, then x
// position), the diagonal included, and such that the sum lies inside the table and is not 0.
// visit(first, second, sum, negsum, diagonal) with table positions.
template <class Visit>
void second_order::for_each_super_pair(Visit&& visit) const {
  for (int p = 0; p < my_; ++p) {
    for (int q = 0; q < mx_; ++q) {
      const int first = q + mx_ * p;
      if (!modes_[static_cast<std::size_t>(first)].active) continue;
      const int r_hi = std::min(3 * nmy_ - p, p);
      for (int r = std::max(nmy_ - p, 0); r <= r_hi; ++r) {
        const int s_hi = std::min({3 * nmx_ - q, mx_ - 1, r < p ? mx_ - 1 : q});
        const int ys = p + r - nmy_;  // y position of the sum
        for (int s = std::max(nmx_ - q, 0); s <= s_hi; ++s) {
          const int second = s + mx_ * r;
          if (!modes_[static_cast<std::size_t>(second)].active) continue;
          const int xs = q + s - nmx_;
          if (xs == nmx_ && ys == nmy_) continue;
          const int sum = xs + mx_ * ys;
          const int negsum = (2 * nmx_ - xs) + mx_ * (2 * nmy_ - ys);
          visit(first, second, sum, negsum, first == second);
        }
      }
    }
  }
}

// Difference pairs: every ordered pair of distinct components whose difference (second minus
// first) lies inside the table. visit(first, second, diff) with table positions.
template <class Visit>
void second_order::for_each_sub_pair(Visit&& visit) const {
  for (int p = 0; p < my_; ++p) {
    for (int q = 0; q < mx_; ++q) {
      const int first = q + mx_ * p;
      if (!modes_[static_cast<std::size_t>(first)].active) continue;
      const int r_hi = std::min(p + nmy_, my_ - 1);
      const int s_lo = std::max(q - nmx_, 0);
      const int s_hi = std::min(q + nmx_, mx_ - 1);
      for (int r = std::max(p - nmy_, 0); r <= r_hi; ++r) {
        const int yd = r - p + nmy_;
        for (int s = s_lo; s <= s_hi; ++s) {
          const int second = s + mx_ * r;
          if (second == first || !modes_[static_cast<std::size_t>(second)].active) continue;
          visit(first, second, (s - q + nmx_) + mx_ * yd);
        }
      }
    }
  }
}

// ---- Coefficient lists -----------------------------------------------------------------------

bool second_order::fits_storage(std::int64_t count, std::size_t entry_size) const {
  // The lists are stored only when they fit in what the process may still use: the system grants
  // a larger allocation lazily and kills the run as the list is filled, where the slower road
  // (coefficients on the fly) would have finished.
  const std::uint64_t limit = std::min<std::uint64_t>(storage_limit_, memory_left(current_platform()));
  return static_cast<std::uint64_t>(count) <= limit / entry_size;
}

int second_order::superharmonic_coefficients() {
  std::int64_t count = 0;
  for_each_super_pair([&](int, int, int, int, bool) { ++count; });
  n_super_ = count;
  count_line("Superharmonic:", count);
  try {
    if (!fits_storage(count, sizeof(super_entry))) throw std::bad_alloc();
    super_.resize(static_cast<std::size_t>(count));
  } catch (const std::bad_alloc&) {
    storage_note();
    return 1;
  } catch (const std::length_error&) {
    storage_note();
    return 1;
  }
  std::size_t n = 0;
  for_each_super_pair([&](int first, int second, int sum, int negsum, bool) {
    const sum_pair_coefficients c = sum_coefficients(first, second, sum);
    super_entry& entry = super_[n++];
    entry.coef_sum = c.sum;
    entry.coef_negsum = c.negsum;
    entry.index1 = modes_[static_cast<std::size_t>(first)].flat;
    entry.index2 = modes_[static_cast<std::size_t>(second)].flat;
    entry.index_sum = modes_[static_cast<std::size_t>(sum)].flat;
    entry.index_negsum = modes_[static_cast<std::size_t>(negsum)].flat;
  });
  return 0;
}

int second_order::subharmonic_coefficients() {
  std::int64_t count = 0;
  for_each_sub_pair([&](int, int, int) { ++count; });
  n_sub_ = count;
  count_line("Subharmonic:", count);
  try {
    if (!fits_storage(count, sizeof(double) + sizeof(sub_indices))) throw std::bad_alloc();
    sub_coef_.resize(static_cast<std::size_t>(count));
    sub_index_.resize(static_cast<std::size_t>(count));
  } catch (const std::bad_alloc&) {
    storage_note();
    return 1;
  } catch (const std::length_error&) {
    storage_note();
    return 1;
  }
  std::size_t n = 0;
  for_each_sub_pair([&](int first, int second, int diff) {
    sub_coef_[n] = difference_coefficient(first, second, diff);
    sub_index_[n] = {modes_[static_cast<std::size_t>(first)].flat,
                     modes_[static_cast<std::size_t>(second)].flat,
                     modes_[static_cast<std::size_t>(diff)].flat};
    ++n;
  });
  return 0;
}

void second_order::calc_coefficients() {
  platform& os = current_platform();
  const double t0 = os.cpu_seconds();
  print_record("Calculating coefficients for second-order theory...");
  const int status_super = superharmonic_coefficients();
  const int status_sub = subharmonic_coefficients();
  if (status_super != 0 || status_sub != 0) {
    // Whatever part was stored is of no use: the object now works on the fly.
    precalc_ = false;
    super_ = {};
    sub_coef_ = {};
    sub_index_ = {};
    return;
  }
  precalc_ = true;
  const double t1 = os.cpu_seconds();
  print_record("   Done in" + fmt_i(whole_seconds(t1 - t0), 6) + " seconds.");
}

int second_order_1d::whole_seconds(double seconds) const {
  return static_cast<int>(seconds >= 0.0 ? seconds + 0.5 : seconds - 0.5);
}

int second_order_2d::whole_seconds(double seconds) const { return static_cast<int>(seconds); }

// ---- Amplitudes ----------------------------------------------------------------------------------

void second_order::weigh(const_spectrum_view a1) {
  assert(a1.nx() == nx_ && a1.ny() == ny_);
  std::copy(a1.data(), a1.data() + a1.size(), w_.begin());
  // The Nyquist entry stands in the mode table twice (as -n/2 and +n/2), so each of its pairs
  // occurs twice and takes half the amplitude each time.
  if (nx_even_) {
    for (int j = 0; j < ny_; ++j) w_[static_cast<std::size_t>(nx_ / 2 + nx_ * j)] *= 0.5;
  }
  if (ny_ > 1 && ny_even_) {
    const std::size_t row = static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_ / 2);
    for (int i = 0; i < nx_; ++i) w_[row + static_cast<std::size_t>(i)] *= 0.5;
  }
}

void second_order::clear_sums(bool derivatives) {
  std::fill(s_plus_.begin(), s_plus_.end(), complex());
  std::fill(s_minus_.begin(), s_minus_.end(), complex());
  std::fill(d_.begin(), d_.end(), complex());
  if (derivatives) {
    std::fill(s_plus_t_.begin(), s_plus_t_.end(), complex());
    std::fill(s_minus_t_.begin(), s_minus_t_.end(), complex());
    std::fill(d_t_.begin(), d_t_.end(), complex());
  }
}

void second_order::superharmonic_direct() {
  const complex* w = w_.data();
  complex* sp = s_plus_.data();
  complex* sm = s_minus_.data();
  complex* spt = s_plus_t_.data();
  complex* smt = s_minus_t_.data();
  std::int64_t count = 0;
  for_each_super_pair([&](int first, int second, int sum, int negsum, bool) {
    const mode_entry& e = modes_[static_cast<std::size_t>(first)];
    const mode_entry& j = modes_[static_cast<std::size_t>(second)];
    const mode_entry& s = modes_[static_cast<std::size_t>(sum)];
    const mode_entry& m = modes_[static_cast<std::size_t>(negsum)];
    const sum_pair_coefficients c = sum_coefficients(first, second, sum);
    const complex p = w[e.flat] * w[j.flat];
    const double omega = e.omega + j.omega;
    // p turns as exp(-i Omega t), its conjugate as exp(+i Omega t).
    const complex kp = c.sum * p;
    const complex jp = c.negsum * std::conj(p);
    sp[s.flat] += kp;
    sm[m.flat] += jp;
    spt[s.flat] += complex(omega * kp.imag(), -omega * kp.real());
    smt[m.flat] += complex(-omega * jp.imag(), omega * jp.real());
    ++count;
  });
  if (n_super_ == 0) {
    n_super_ = count;
    count_line("Superharmonic:", count);
  }
}

void second_order::subharmonic_direct() {
  const complex* w = w_.data();
  complex* d = d_.data();
  complex* dt = d_t_.data();
  std::int64_t count = 0;
  for_each_sub_pair([&](int first, int second, int diff) {
    const mode_entry& k = modes_[static_cast<std::size_t>(first)];
    const mode_entry& l = modes_[static_cast<std::size_t>(second)];
    const mode_entry& dm = modes_[static_cast<std::size_t>(diff)];
    const double c = difference_coefficient(first, second, diff);
    const complex r = c * std::conj(w[k.flat]) * w[l.flat];
    // conj(w1) w2 turns as exp(+i (omega1 - omega2) t).
    const double omega = k.omega - l.omega;
    d[dm.flat] += r;
    dt[dm.flat] += complex(-omega * r.imag(), omega * r.real());
    ++count;
  });
  if (n_sub_ == 0) {
    n_sub_ = count;
    count_line("Subharmonic:", count);
  }
}

void second_order::second_order_amplitudes(const_spectrum_view a1, spectrum_view a, spectrum_view a_t) {
  assert(a.nx() == nx_ && a.ny() == ny_ && a_t.nx() == nx_ && a_t.ny() == ny_);
  weigh(a1);
  const std::size_t n = w_.size();
  if (precalc_) {
    clear_sums(false);
    const complex* w = w_.data();
    for (const super_entry& e : super_) {
      const complex p = w[e.index1] * w[e.index2];
      s_plus_[static_cast<std::size_t>(e.index_sum)] += e.coef_sum * p;
      s_minus_[static_cast<std::size_t>(e.index_negsum)] += e.coef_negsum * std::conj(p);
    }
    for (std::size_t l = 0; l < sub_coef_.size(); ++l) {
      const sub_indices& e = sub_index_[l];
      d_[static_cast<std::size_t>(e.index_diff)] += sub_coef_[l] * std::conj(w[e.index1]) * w[e.index2];
    }
    std::fill(a_t.data(), a_t.data() + n, complex());
  } else {
    clear_sums(true);
    superharmonic_direct();
    subharmonic_direct();
    for (std::size_t i = 0; i < n; ++i) {
      const complex free_t(omega_[i] * a1[i].imag(), -omega_[i] * a1[i].real());  // -i omega a1
      a_t[i] = ((s_plus_t_[i] + free_t) + d_t_[i]) + s_minus_t_[i];
    }
  }
  for (std::size_t i = 0; i < n; ++i) a[i] = ((a1[i] + s_plus_[i]) + d_[i]) + s_minus_[i];
}

void second_order::second_order_amplitudes_t(const_spectrum_view a1, spectrum_view a_t) {
  assert(a_t.nx() == nx_ && a_t.ny() == ny_);
  if (!precalc_) {
    print_line("Use second_order_amplitudes for time derivative when precalc = False.");
    error_stop();
  }
  weigh(a1);
  std::fill(s_plus_t_.begin(), s_plus_t_.end(), complex());
  std::fill(s_minus_t_.begin(), s_minus_t_.end(), complex());
  std::fill(d_t_.begin(), d_t_.end(), complex());
  const complex* w = w_.data();
  for (const super_entry& e : super_) {
    const complex p = w[e.index1] * w[e.index2];
    const double omega =
        omega_[static_cast<std::size_t>(e.index1)] + omega_[static_cast<std::size_t>(e.index2)];
    const complex kp = e.coef_sum * p;
    const complex jp = e.coef_negsum * std::conj(p);
    s_plus_t_[static_cast<std::size_t>(e.index_sum)] += complex(omega * kp.imag(), -omega * kp.real());
    s_minus_t_[static_cast<std::size_t>(e.index_negsum)] += complex(-omega * jp.imag(), omega * jp.real());
  }
  for (std::size_t l = 0; l < sub_coef_.size(); ++l) {
    const sub_indices& e = sub_index_[l];
    const double omega =
        omega_[static_cast<std::size_t>(e.index1)] - omega_[static_cast<std::size_t>(e.index2)];
    const complex r = sub_coef_[l] * std::conj(w[e.index1]) * w[e.index2];
    d_t_[static_cast<std::size_t>(e.index_diff)] += complex(-omega * r.imag(), omega * r.real());
  }
  const std::size_t n = w_.size();
  for (std::size_t i = 0; i < n; ++i) {
    const complex free_t(omega_[i] * a1[i].imag(), -omega_[i] * a1[i].real());
    a_t[i] = ((s_plus_t_[i] + free_t) + d_t_[i]) + s_minus_t_[i];
  }
}

// ---- Expected size of the bound waves ------------------------------------------------------------
//
// With independent uniform phases phi of the components, a bound wave forced by the components a
// and b turns with phi_a + phi_b (sum) or phi_b - phi_a (difference); waves of different phase
// combinations are uncorrelated, so the expected variance is the sum of |elevation|^2 over the
// groups of terms that share a target and a phase combination. The elevation at k is
// sqrt(omega/2g) (b(k) + conj(b(-k))), so the sum term K w_a w_b at k_a + k_b and the conjugate
// term J conj(w_a w_b) at -(k_a + k_b) of one pair make one wave of elevation
// sqrt(omega/2g) (K + J) w_a w_b, and the difference terms of the two orders of a pair, C_ab
// conj(w_a) w_b at k_b - k_a and C_ba conj(w_b) w_a at k_a - k_b, one wave of
// sqrt(omega/2g) (C_ab + C_ba) conj(w_a) w_b. Each wave stands at k and, conjugated, at -k: twice
// its squared modulus. A component whose table entry has a twin (the Nyquist entry of an even
// axis) forms a pair through each table entry; those of its pairs that reach the same target
// are one wave too.

second_order::twin_positions second_order::twins(int position) const {
  const int q = position % mx_;
  const int p = position / mx_;
  const bool x_twin = nx_even_ && (q == 0 || q == mx_ - 1);
  const bool y_twin = ny_ > 1 && ny_even_ && (p == 0 || p == my_ - 1);
  twin_positions t;
  for (int yt = 0; yt <= (y_twin ? 1 : 0); ++yt) {
    for (int xt = 0; xt <= (x_twin ? 1 : 0); ++xt) {
      const int qt = xt == 0 ? q : mx_ - 1 - q;
      const int pt = yt == 0 ? p : my_ - 1 - p;
      t.position[t.count++] = qt + mx_ * pt;
    }
  }
  return t;
}

bool second_order::has_twin(int position) const {
  const int q = position % mx_;
  const int p = position / mx_;
  return (nx_even_ && (q == 0 || q == mx_ - 1)) || (ny_ > 1 && ny_even_ && (p == 0 || p == my_ - 1));
}

int second_order::sum_position(int first, int second) const {
  if (second > first || !modes_[static_cast<std::size_t>(first)].active ||
      !modes_[static_cast<std::size_t>(second)].active)
    return -1;
  const int xs = first % mx_ + second % mx_ - nmx_;
  const int ys = first / mx_ + second / mx_ - nmy_;
  if (xs < 0 || xs > 2 * nmx_ || ys < 0 || ys > 2 * nmy_ || (xs == nmx_ && ys == nmy_)) return -1;
  return xs + mx_ * ys;
}

int second_order::difference_position(int first, int second) const {
  if (second == first || !modes_[static_cast<std::size_t>(first)].active ||
      !modes_[static_cast<std::size_t>(second)].active)
    return -1;
  const int xd = second % mx_ - first % mx_ + nmx_;
  const int yd = second / mx_ - first / mx_ + nmy_;
  if (xd < 0 || xd > 2 * nmx_ || yd < 0 || yd > 2 * nmy_) return -1;
  return xd + mx_ * yd;
}

second_order::sum_pair_coefficients second_order::sum_coefficients(int first, int second, int sum) const {
  const mode_entry& e = modes_[static_cast<std::size_t>(first)];
  const mode_entry& j = modes_[static_cast<std::size_t>(second)];
  const mode_entry& s = modes_[static_cast<std::size_t>(sum)];
  const mode_entry& m = modes_[modes_.size() - 1 - static_cast<std::size_t>(sum)];  // minus the sum
  const double half = first == second ? 0.5 : 1.0;
  return {2.0 * sk::kernel_super_diff(s.k, e.k, j.k) * half * gamma_,
          2.0 * sk::kernel_super_sum(m.k, e.k, j.k) * half * gamma_};
}

double second_order::difference_coefficient(int first, int second, int diff) const {
  const mode_entry& k = modes_[static_cast<std::size_t>(first)];
  const mode_entry& l = modes_[static_cast<std::size_t>(second)];
  const mode_entry& d = modes_[static_cast<std::size_t>(diff)];
  return gamma_ * sk::kernel_sub(d.k, k.k, l.k);
}

std::vector<double> second_order::weighted_squares(const_spectrum_view a_rms) const {
  assert(a_rms.nx() == nx_ && a_rms.ny() == ny_);
  std::vector<double> w2(modes_.size());
  for (std::size_t position = 0; position < modes_.size(); ++position) {
    const int i = modes_[position].flat % nx_;
    const int j = modes_[position].flat / nx_;
    double weight = 1.0;
    if (nx_even_ && i == nx_ / 2) weight *= 0.5;
    if (ny_ > 1 && ny_even_ && j == ny_ / 2) weight *= 0.5;
    const double modulus = weight * std::abs(a_rms(i, j));
    w2[position] = modulus * modulus;
  }
  return w2;
}

double second_order::expected_bound_variance(const_spectrum_view a_rms) const {
  variance_tables t{weighted_squares(a_rms), std::vector<double>(modes_.size()),
                    std::vector<char>(modes_.size())};
  for (std::size_t position = 0; position < modes_.size(); ++position) {
    t.twice_factor[position] = modes_[position].omega / g_;
    t.twin[position] = has_twin(static_cast<int>(position));
  }
  double variance = 0.0;
  add_expected_sum_variance(t, variance);
  add_expected_difference_variance(t, variance);
  return variance;
}

// Sum waves. A pair is its own group unless a twin of one of its components reaches the same
// target with the same two components; such a group is counted once, at the pair of it that the
// enumeration meets first.
void second_order::add_expected_sum_variance(const variance_tables& t, double& variance) const {
  const auto flat = [&](int position) { return modes_[static_cast<std::size_t>(position)].flat; };
  const auto power = [&](int a, int b) {
    return t.w2[static_cast<std::size_t>(a)] * t.w2[static_cast<std::size_t>(b)];
  };
  const auto factor = [&](int position) { return t.twice_factor[static_cast<std::size_t>(position)]; };
  std::int64_t n = 0;
  for_each_super_pair([&](int first, int second, int sum, int, bool) {
    const std::int64_t entry = n++;
    if (t.twin[static_cast<std::size_t>(first)] == 0 && t.twin[static_cast<std::size_t>(second)] == 0) {
      double c;
      if (precalc_) {
        c = super_[static_cast<std::size_t>(entry)].coef_sum +
            super_[static_cast<std::size_t>(entry)].coef_negsum;
      } else {
        const sum_pair_coefficients kj = sum_coefficients(first, second, sum);
        c = kj.sum + kj.negsum;
      }
      variance += factor(sum) * (c * c) * power(first, second);
      return;
    }
    const twin_positions tf = twins(first);
    const twin_positions ts = twins(second);
    int members[16][2];
    int count = 0;
    for (int a = 0; a < tf.count; ++a) {
      for (int b = 0; b < ts.count; ++b) {
        const int u = std::max(tf.position[a], ts.position[b]);
        const int v = std::min(tf.position[a], ts.position[b]);
        const int target = sum_position(u, v);
        if (target < 0 || flat(target) != flat(sum)) continue;
        bool seen = false;
        for (int m = 0; m < count; ++m) seen = seen || (members[m][0] == u && members[m][1] == v);
        if (seen) continue;
        members[count][0] = u;
        members[count][1] = v;
        ++count;
      }
    }
    for (int m = 0; m < count; ++m) {
      const bool earlier = members[m][0] < first || (members[m][0] == first && members[m][1] < second);
      if (earlier) return;  // counted with the group's first pair
    }
    double c = 0.0;
    for (int m = 0; m < count; ++m) {
      const sum_pair_coefficients kj =
          sum_coefficients(members[m][0], members[m][1], sum_position(members[m][0], members[m][1]));
      c += kj.sum + kj.negsum;
    }
    variance += factor(sum) * (c * c) * power(first, second);
  });
}

// Difference waves. Both orders of a pair are enumerated, the reverse order reaching minus the
// target; the group is counted at the order whose first component comes later (with twins, at the
// first such pair of the group that the enumeration meets). The stored coefficient of the reverse
// order is found without a search: the entries of a first component whose second component comes
// later appear in its block in the same order as the reverse pairs are met later on, so a cursor
// per component walks them.
void second_order::add_expected_difference_variance(const variance_tables& t, double& variance) const {
  const auto flat = [&](int position) { return modes_[static_cast<std::size_t>(position)].flat; };
  const auto power = [&](int a, int b) {
    return t.w2[static_cast<std::size_t>(a)] * t.w2[static_cast<std::size_t>(b)];
  };
  const auto factor = [&](int position) { return t.twice_factor[static_cast<std::size_t>(position)]; };
  std::vector<std::int64_t> cursor(precalc_ ? modes_.size() : 0, -1);
  std::int64_t n = 0;
  for_each_sub_pair([&](int first, int second, int diff) {
    const std::int64_t entry = n++;
    if (second > first) {
      if (precalc_ && cursor[static_cast<std::size_t>(first)] < 0)
        cursor[static_cast<std::size_t>(first)] = entry;
      return;
    }
    const std::int64_t reverse = precalc_ ? cursor[static_cast<std::size_t>(second)]++ : -1;
    const int minus_diff = static_cast<int>(modes_.size()) - 1 - diff;
    if (t.twin[static_cast<std::size_t>(first)] == 0 && t.twin[static_cast<std::size_t>(second)] == 0) {
      const double c =
          precalc_ ? sub_coef_[static_cast<std::size_t>(entry)] + sub_coef_[static_cast<std::size_t>(reverse)]
                   : difference_coefficient(first, second, diff) +
                         difference_coefficient(second, first, minus_diff);
      variance += factor(diff) * (c * c) * power(first, second);
      return;
    }
    // The group: ordered pairs of the same two components reaching the target, and those of the
    // reverse order reaching minus the target. It is counted at the pair of it met first among
    // those whose first component comes later.
    const twin_positions tf = twins(first);
    const twin_positions ts = twins(second);
    const auto met_earlier = [&](int u, int v) { return u > v && (u < first || (u == first && v < second)); };
    double c = 0.0;
    for (int a = 0; a < tf.count; ++a) {
      for (int b = 0; b < ts.count; ++b) {
        const int u = tf.position[a];
        const int v = ts.position[b];
        const int forward = difference_position(u, v);
        if (forward >= 0 && flat(forward) == flat(diff)) {
          if (met_earlier(u, v)) return;
          c += difference_coefficient(u, v, forward);
        }
        const int backward = difference_position(v, u);
        if (backward >= 0 && flat(backward) == flat(minus_diff)) {
          if (met_earlier(v, u)) return;
          c += difference_coefficient(v, u, backward);
        }
      }
    }
    variance += factor(diff) * (c * c) * power(first, second);
  });
}

// ---- Kernels for scalar and vector wavenumbers ---------------------------------------------------

namespace {
using kernel_of_three = double (*)(const sk::wavenumber&, const sk::wavenumber&, const sk::wavenumber&);

// `kernel` of the wave vectors a, b, c given by their components, at depth h.
double of_vectors(kernel_of_three kernel, double h, double ax, double ay, double bx, double by, double cx,
                  double cy) {
  return kernel(sk::make_wavenumber(ax, ay, h), sk::make_wavenumber(bx, by, h),
                sk::make_wavenumber(cx, cy, h));
}
}  // namespace

double second_order_1d::qk(double k) const { return sk::qk(k, 0.0, h()); }
double second_order_1d::kernel_super_diff(double ka, double kb, double kc) const {
  return of_vectors(sk::kernel_super_diff, h(), ka, 0.0, kb, 0.0, kc, 0.0);
}
double second_order_1d::kernel_sub(double ka, double kb, double kc) const {
  return of_vectors(sk::kernel_sub, h(), ka, 0.0, kb, 0.0, kc, 0.0);
}
double second_order_1d::kernel_super_sum(double ka, double kb, double kc) const {
  return of_vectors(sk::kernel_super_sum, h(), ka, 0.0, kb, 0.0, kc, 0.0);
}
double second_order_1d::interaction_v(double k1, double k2, double k3) const {
  return of_vectors(sk::interaction_v, h(), k1, 0.0, k2, 0.0, k3, 0.0);
}
double second_order_1d::interaction_w(double k1, double k2, double k3) const {
  return of_vectors(sk::interaction_w, h(), k1, 0.0, k2, 0.0, k3, 0.0);
}

double second_order_2d::qk(double kx, double ky) const { return sk::qk(kx, ky, h()); }
double second_order_2d::kernel_super_diff(double kax, double kay, double kbx, double kby, double kcx,
                                          double kcy) const {
  return of_vectors(sk::kernel_super_diff, h(), kax, kay, kbx, kby, kcx, kcy);
}
double second_order_2d::kernel_sub(double kax, double kay, double kbx, double kby, double kcx,
                                   double kcy) const {
  return of_vectors(sk::kernel_sub, h(), kax, kay, kbx, kby, kcx, kcy);
}
double second_order_2d::kernel_super_sum(double kax, double kay, double kbx, double kby, double kcx,
                                         double kcy) const {
  return of_vectors(sk::kernel_super_sum, h(), kax, kay, kbx, kby, kcx, kcy);
}
double second_order_2d::interaction_v(double k1x, double k1y, double k2x, double k2y, double k3x,
                                      double k3y) const {
  return of_vectors(sk::interaction_v, h(), k1x, k1y, k2x, k2y, k3x, k3y);
}
double second_order_2d::interaction_w(double k1x, double k1y, double k2x, double k2y, double k3x,
                                      double k3y) const {
  return of_vectors(sk::interaction_w, h(), k1x, k1y, k2x, k2y, k3x, k3y);
}

}  // namespace nerix
