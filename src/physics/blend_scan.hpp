#pragma once
/// The scan of the blend of variable depth by method 2 for a dip below zero, part of the check
/// made when the depth component is set up (blend_check.hpp).
///
/// At a point x with the weights a_j(x) the blend gives the dispersion omega^2 = g k b(x, k),
///   b(x, k) = a_max(x) tanh(hmax k) + a_ref(x) tanh(href k) + a_min(x) tanh(hmin k),
/// where the depth itself gives b = tanh(h(x) k). The scan evaluates b at every point of the
/// dealiased grid and every wavenumber of the plain grid but k = 0 (the model's state carries no
/// others), at once for whole blocks of wavenumbers where it can, and once for each set of
/// weights.
#include <cstddef>

namespace nerix {

class depth;

/// The lowest blend b below zero beyond rounding (by more than 1e-12 of the size of its terms),
/// at the point p of the dealiased grid and the plain wavenumber index i: the first such point,
/// and at it the first such wavenumber, where several give the same b. `blend` is 0 where the
/// blend dips nowhere.
struct blend_dip {
  double blend = 0.0;
  std::size_t p = 0, i = 0;
  /// The points whose blend was evaluated; every other point repeats the weights of one of them.
  std::size_t points_evaluated = 0;
  /// The wavenumbers tried one by one, over the points evaluated: those of the finest blocks whose
  /// bound does not keep the blend above zero.
  std::size_t wavenumbers_tried = 0;
};

/// The lowest blend of `d` over its points and the plain grid's wavenumbers (after
/// `depth::setup` has fitted its weights, which must be finite). A point whose weights equal
/// those of one of the last few points evaluated is passed over: the same weights give the same
/// blend. At a point evaluated, blocks of wavenumbers over which a bound keeps the blend above
/// zero are passed over, and the others tried wavenumber by wavenumber (see blend_scan.cpp); the
/// dip found is that of a scan of every point and wavenumber. A stop request is heard every 256
/// points.
blend_dip lowest_blend(const depth& d);

}  // namespace nerix
