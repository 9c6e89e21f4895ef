#pragma once
/// Passes over the state vector in groups of components, for the integrators' own vector work
/// (internal to the ODE library).
///
/// A pass is a struct whose `group<V>(l)` handles the components from l on: V = `lanes` holds
/// four components, `lanes_pair` eight, and `double` one, for the components that do not fill a
/// last group. The element-wise operations of the vector types are the scalar IEEE operations
/// lane by lane (no fused multiply-add: the instruction sets `run_pass` is built for have none),
/// so a pass gives every component the numbers of a component-by-component loop. The group code
/// is written once, as a template over these types, and is only ever inlined into `run_pass`, so
/// the vector types' calling convention (which differs with AVX2, hence the pragma below) never
/// matters.
///
/// Sums over the components (the error norms) are kept in four interleaved partial sums, the
/// four lanes of one `lanes` value: component l adds into partial sum l mod 4 (l counted from the
/// start of the range), the components that do not fill a last group add into the first one in
/// turn, and the result is (s0 + s1) + (s2 + s3). The additions then form four independent chains
/// instead of one whose latency bounds the loop; passes with such sums take groups of four. Passes
/// without a sum may take two groups at a time (`lanes_pair`), so that two independent chains of
/// operations through the columns of a table run side by side.
#include <cmath>
#include <cstddef>
#include <type_traits>

#include "numerics/wide_loop.hpp"

#pragma GCC diagnostic ignored "-Wpsabi"

namespace nerix::vector_passes {

using lanes = double __attribute__((vector_size(32)));
using lane_bits = long long __attribute__((vector_size(32)));
/// A group in memory: unaligned, and aliasing the doubles it is read from.
using lanes_in_memory = double __attribute__((vector_size(32), aligned(8), may_alias));

/// Two groups of four components side by side.
struct lanes_pair {
  lanes a, b;
};
[[gnu::always_inline]] inline lanes_pair operator+(lanes_pair x, lanes_pair y) {
  return {x.a + y.a, x.b + y.b};
}
[[gnu::always_inline]] inline lanes_pair operator-(lanes_pair x, lanes_pair y) {
  return {x.a - y.a, x.b - y.b};
}
[[gnu::always_inline]] inline lanes_pair operator*(lanes_pair x, double s) { return {x.a * s, x.b * s}; }
[[gnu::always_inline]] inline lanes_pair operator*(double s, lanes_pair x) { return {s * x.a, s * x.b}; }

/// The components from p on, as a V.
template <class V>
[[gnu::always_inline]] inline V load(const double* p) {
  if constexpr (std::is_same_v<V, lanes>)
    return *reinterpret_cast<const lanes_in_memory*>(p);
  else if constexpr (std::is_same_v<V, lanes_pair>)
    return {load<lanes>(p), load<lanes>(p + 4)};
  else
    return *p;
}
[[gnu::always_inline]] inline void store(double* p, double v) { *p = v; }
[[gnu::always_inline]] inline void store(double* p, lanes v) { *reinterpret_cast<lanes_in_memory*>(p) = v; }
[[gnu::always_inline]] inline void store(double* p, lanes_pair v) {
  store(p, v.a);
  store(p + 4, v.b);
}

/// |v|: the sign bits cleared.
[[gnu::always_inline]] inline double magnitude(double v) { return std::abs(v); }
[[gnu::always_inline]] inline lanes magnitude(lanes v) {
  const long long all_but_sign = 0x7fffffffffffffffLL;
  const lane_bits mask = {all_but_sign, all_but_sign, all_but_sign, all_but_sign};
  return (lanes)((lane_bits)v & mask);
}

/// Adds the square of t into the partial sums: a group into its four lanes, a single component
/// into the first.
[[gnu::always_inline]] inline void add_square(lanes& sums, lanes t) { sums += t * t; }
[[gnu::always_inline]] inline void add_square(lanes& sums, double t) { sums[0] += t * t; }
/// The sum of the four partial sums.
inline double total(const lanes& sums) { return (sums[0] + sums[1]) + (sums[2] + sums[3]); }

/// Runs `pass` over the components [l0, l1): a group of the pass's type `group_type` at a time,
/// then one at a time. It works on a local copy, so that partial sums stay in registers, and
/// hands the sums back in `pass`.
template <class Pass>
NERIX_WIDE_LOOP void run_pass(Pass& pass, std::size_t l0, std::size_t l1) {
  using group_type = typename Pass::group_type;
  constexpr std::size_t width = sizeof(group_type) / sizeof(double);
  Pass local = pass;
  std::size_t l = l0;
  for (; l + width <= l1; l += width) local.template group<group_type>(l);
  for (; l < l1; ++l) local.template group<double>(l);
  pass = local;
}

}  // namespace nerix::vector_passes
