#include "physics/blend_scan.hpp"

#include <array>
#include <cmath>
#include <cstddef>

#include "framework/stop_request.hpp"
#include "numerics/wide_loop.hpp"
#include "physics/depth.hpp"

namespace nerix {
namespace {

// A blend below zero by less than this fraction of the size of its terms is rounding.
constexpr double blend_rounding = 1e-12;

// Whether b = a_max t_max + a_ref t_ref + a_min t_min is below zero beyond rounding at any of the
// wavenumbers 1 .. nk-1: one pass without branches (it runs over every point and wavenumber).
NERIX_WIDE_LOOP bool dips_below_zero(double a_max, double a_ref, double a_min, const double* t_max,
                                     const double* t_ref, const double* t_min, std::size_t nk) {
  int below = 0;
  for (std::size_t i = 1; i < nk; ++i) {
    const double b = a_max * t_max[i] + a_ref * t_ref[i] + a_min * t_min[i];
    const double size = std::abs(a_max * t_max[i]) + std::abs(a_ref * t_ref[i]) + std::abs(a_min * t_min[i]);
    below |= static_cast<int>(b + blend_rounding * size < 0.0);
  }
  return below != 0;
}

// The weights of a point follow from its depth alone, but a flat stretch of the bed does not give
// its points one depth: the interpolation y1 t + (1 - t) y0 with y0 = y1 rounds to y0 or to a
// neighbouring double, so that the points of the stretch take three depths, in no order, and
// three sets of weights. The scan remembers the last sets it evaluated, a few more than that, and
// passes over a point whose weights are one of them. (Comparing each point with its neighbour
// alone passed over none of them: on a flat 30 m bed with one bump, NX 131072, the scan took a
// second of the set-up.)
constexpr std::size_t remembered_sets = 8;

struct weight_set {
  double a_max = 0.0, a_ref = 0.0, a_min = 0.0;
  bool operator==(const weight_set&) const = default;
};

class recent_weight_sets {
 public:
  bool holds(const weight_set& w) const {
    for (std::size_t s = 0; s < count_; ++s)
      if (sets_[s] == w) return true;
    return false;
  }
  void add(const weight_set& w) {
    sets_[next_] = w;
    next_ = (next_ + 1) % remembered_sets;
    if (count_ < remembered_sets) ++count_;
  }

 private:
  std::array<weight_set, remembered_sets> sets_{};
  std::size_t count_ = 0, next_ = 0;
};

}  // namespace

blend_dip lowest_blend(const depth& d) {
  blend_dip dip;
  const std::size_t nk = static_cast<std::size_t>(d.plain_grid().nxh);
  const double* t_max = d.tanhkh_max().data();
  const double* t_ref = d.tanhkh_ref().data();
  const double* t_min = d.tanhkh_min().data();
  const const_field_view coef_hmax = d.coef_hmax(), coef_href = d.coef_href(), coef_hmin = d.coef_hmin();
  recent_weight_sets evaluated;
  for (std::size_t p = 0; p < coef_hmax.size(); ++p) {
    if (p % 256 == 0) poll_stop_request();
    // Equal weights give an equal b at every wavenumber: a point passed over would not be the
    // first to give the lowest b.
    const weight_set w{coef_hmax[p], coef_href[p], coef_hmin[p]};
    if (evaluated.holds(w)) continue;
    evaluated.add(w);
    ++dip.points_evaluated;
    if (!dips_below_zero(w.a_max, w.a_ref, w.a_min, t_max, t_ref, t_min, nk)) continue;
    for (std::size_t i = 1; i < nk; ++i) {
      const double b = w.a_max * t_max[i] + w.a_ref * t_ref[i] + w.a_min * t_min[i];
      if (!(b < dip.blend)) continue;
      const double size =
          std::abs(w.a_max * t_max[i]) + std::abs(w.a_ref * t_ref[i]) + std::abs(w.a_min * t_min[i]);
      if (b < -blend_rounding * size) {
        dip.blend = b;
        dip.p = p;
        dip.i = i;
      }
    }
  }
  return dip;
}

}  // namespace nerix
