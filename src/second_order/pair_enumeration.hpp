#pragma once
/// The enumeration of the pairs of interacting components and the coefficients of a pair, shared
/// by the coefficient lists, the sums on the fly and the expected size of the bound waves
/// (second_order.cpp and bound_wave_size.cpp). Internal to the second-order models.
#include <algorithm>

#include "framework/stop_request.hpp"
#include "second_order/second_order.hpp"

namespace nerix {

// ---- Pair enumeration ----------------------------------------------------------------------------
//
// The same order serves counting, filling the lists and the sums on the fly, so list entry n is
// the n-th pair visited. First components run over y positions (outer) and x positions (inner).
// Each first component is a safe point (`poll_stop_request`): a large grid has billions of pairs,
// and a stop request is heard within the pairs of one component, a small fraction of a second.

// Sum pairs: the second component is taken no later than the first (y position first, then x
// position), the diagonal included, and such that the sum lies inside the table and is not 0.
// visit(first, second, sum, negsum, diagonal) with table positions.
template <class Visit>
void second_order::for_each_super_pair(Visit&& visit) const {
  for (int p = 0; p < my_; ++p) {
    for (int q = 0; q < mx_; ++q) {
      const int first = q + mx_ * p;
      if (!modes_[static_cast<std::size_t>(first)].active) continue;
      poll_stop_request();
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
      poll_stop_request();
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

// ---- Pair coefficients ---------------------------------------------------------------------------
//
// Here beside the enumeration, inline, so that the pair loops of both files evaluate the kernels
// in place: called once per pair from another file, they made the expected size of the bound
// waves an eighth slower, seconds of the set-up of a large short-crested sea.

inline second_order::sum_pair_coefficients second_order::sum_coefficients(int first, int second,
                                                                          int sum) const {
  namespace sk = second_order_kernels;
  const mode_entry& e = modes_[static_cast<std::size_t>(first)];
  const mode_entry& j = modes_[static_cast<std::size_t>(second)];
  const mode_entry& s = modes_[static_cast<std::size_t>(sum)];
  const mode_entry& m = modes_[modes_.size() - 1 - static_cast<std::size_t>(sum)];  // minus the sum
  const double half = first == second ? 0.5 : 1.0;
  return {2.0 * sk::kernel_super_diff(s.k, e.k, j.k) * half * gamma_,
          2.0 * sk::kernel_super_sum(m.k, e.k, j.k) * half * gamma_};
}

inline double second_order::difference_coefficient(int first, int second, int diff) const {
  namespace sk = second_order_kernels;
  const mode_entry& k = modes_[static_cast<std::size_t>(first)];
  const mode_entry& l = modes_[static_cast<std::size_t>(second)];
  const mode_entry& d = modes_[static_cast<std::size_t>(diff)];
  return gamma_ * sk::kernel_sub(d.k, k.k, l.k);
}

}  // namespace nerix
