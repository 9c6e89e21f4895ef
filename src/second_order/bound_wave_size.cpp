#include "second_order/bound_wave_size.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <vector>

#include "framework/fatal.hpp"
#include "framework/listing.hpp"
#include "numerics/wave_amplitudes.hpp"
#include "second_order/pair_enumeration.hpp"

namespace nerix {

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

}  // namespace nerix
