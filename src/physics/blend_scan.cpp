#include "physics/blend_scan.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "framework/stop_request.hpp"
#include "numerics/wide_loop.hpp"
#include "physics/depth.hpp"

namespace nerix {
namespace {

// A blend below zero by less than this fraction of the size of its terms is rounding.
constexpr double blend_rounding = 1e-12;

// Whether b = a_max t_max + a_ref t_ref + a_min t_min is below zero beyond rounding at any of the
// wavenumbers begin .. end-1: one pass without branches.
NERIX_WIDE_LOOP bool dips_below_zero(double a_max, double a_ref, double a_min, const double* t_max,
                                     const double* t_ref, const double* t_min, std::size_t begin,
                                     std::size_t end) {
  int below = 0;
  for (std::size_t i = begin; i < end; ++i) {
    const double b = a_max * t_max[i] + a_ref * t_ref[i] + a_min * t_min[i];
    const double size = std::abs(a_max * t_max[i]) + std::abs(a_ref * t_ref[i]) + std::abs(a_min * t_min[i]);
    below |= static_cast<int>(b + blend_rounding * size < 0.0);
  }
  return below != 0;
}

// A bed that varies at every point has a set of weights at every point, each to be tried at every
// wavenumber: the points times the wavenumbers, 1.7E+10 blends at NX 131072. Most of them are
// far from zero, and whole blocks of wavenumbers are ruled out at once. Over a block each
// t_j = tanh(h_j k) lies between its least and its largest value there, lo_j and hi_j (t_j >= 0),
// so that at every wavenumber of the block
//   b >= sum over a_j >= 0 of a_j lo_j + sum over a_j < 0 of a_j hi_j = lower.
// Where lower exceeds 1e-10 of sum_j |a_j| hi_j, far beyond the rounding of either sum (a few
// units of 1e-16 of it), b is above zero beyond rounding at every wavenumber of the block, and
// the block is passed over. The blocks form a tree: 64 wavenumbers at the finest level, each level
// above joining 16 blocks of the one below; a block whose bound does not pass is tried by its
// parts, and a block of the finest level wavenumber by wavenumber. The blocks are visited in the
// order of their wavenumbers, so the first lowest blend is found as by a scan of every one. (On a
// bed of 10 to 30 m that varies at every point, NX 131072, the scan of every blend took 11.8 s,
// the tree 55 ms.)
constexpr std::size_t finest_block = 64;
constexpr std::size_t block_branching = 16;
constexpr double block_margin = 1e-10;

// The least and largest t_j over the blocks of every level; level 0 holds the blocks of the
// wavenumbers 1 + finest_block n .. (the mean, k = 0, is no wave).
class block_tree {
 public:
  block_tree(const double* const t[3], std::size_t nk) {
    std::size_t blocks = (nk - 1 + finest_block - 1) / finest_block;
    levels_.emplace_back(blocks);
    for (int j = 0; j < 3; ++j)
      for (std::size_t n = 0; n < blocks; ++n) {
        const std::size_t begin = 1 + n * finest_block, end = std::min(begin + finest_block, nk);
        const auto [lo, hi] = std::minmax_element(t[j] + begin, t[j] + end);
        levels_[0].lo[j][n] = *lo;
        levels_[0].hi[j][n] = *hi;
      }
    while (blocks > block_branching) {
      const level_bounds& below = levels_.back();
      const std::size_t parts = blocks;
      blocks = (parts + block_branching - 1) / block_branching;
      level_bounds above(blocks);
      for (int j = 0; j < 3; ++j)
        for (std::size_t n = 0; n < blocks; ++n) {
          const std::size_t begin = n * block_branching, end = std::min(begin + block_branching, parts);
          above.lo[j][n] = *std::min_element(below.lo[j].begin() + begin, below.lo[j].begin() + end);
          above.hi[j][n] = *std::max_element(below.hi[j].begin() + begin, below.hi[j].begin() + end);
        }
      levels_.push_back(std::move(above));
    }
  }

  std::size_t top() const { return levels_.size() - 1; }
  std::size_t blocks(std::size_t level) const { return levels_[level].lo[0].size(); }

  // Whether the bound of block n of the level leaves the blend of the weights a above zero there.
  bool above_zero(std::size_t level, std::size_t n, const double a[3]) const {
    const level_bounds& l = levels_[level];
    double lower = 0.0, scale = 0.0;
    for (int j = 0; j < 3; ++j) {
      lower += a[j] * (a[j] >= 0.0 ? l.lo[j][n] : l.hi[j][n]);
      scale += std::abs(a[j]) * l.hi[j][n];
    }
    return lower > block_margin * scale;
  }

 private:
  struct level_bounds {
    explicit level_bounds(std::size_t blocks) {
      for (int j = 0; j < 3; ++j) {
        lo[j].resize(blocks);
        hi[j].resize(blocks);
      }
    }
    std::vector<double> lo[3], hi[3];
  };
  std::vector<level_bounds> levels_;
};

// The weights of a point follow from its depth alone, but a flat stretch of the bed does not give
// its points one depth: the interpolation y1 t + (1 - t) y0 with y0 = y1 rounds to y0 or to a
// neighbouring double, so that the points of the stretch take three depths, in no order, and
// three sets of weights. The scan remembers the last sets it evaluated, a few more than that, and
// passes over a point whose weights are one of them. (Comparing each point with its neighbour
// alone passed over few of them: on a flat 30 m bed with one bump, NX 131072, the scan evaluated
// 15475 of the 262144 points and took 0.5 s, against 398 points now.)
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

// The scan of one set of weights over the blocks of the tree.
class weight_scan {
 public:
  weight_scan(const depth& d, std::size_t nk)
      : nk_(nk), t_{d.tanhkh_max().data(), d.tanhkh_ref().data(), d.tanhkh_min().data()}, tree_(t_, nk) {}

  // Lowers `dip` to the lowest blend of the weights a of point p below it, if any.
  void scan(const double a[3], std::size_t p, blend_dip& dip) const {
    for (std::size_t n = 0; n < tree_.blocks(tree_.top()); ++n) visit(tree_.top(), n, a, p, dip);
  }

 private:
  void visit(std::size_t level, std::size_t n, const double a[3], std::size_t p, blend_dip& dip) const {
    if (tree_.above_zero(level, n, a)) return;
    if (level > 0) {
      const std::size_t end = std::min((n + 1) * block_branching, tree_.blocks(level - 1));
      for (std::size_t part = n * block_branching; part < end; ++part) visit(level - 1, part, a, p, dip);
      return;
    }
    const std::size_t begin = 1 + n * finest_block, end = std::min(begin + finest_block, nk_);
    dip.wavenumbers_tried += end - begin;
    if (!dips_below_zero(a[0], a[1], a[2], t_[0], t_[1], t_[2], begin, end)) return;
    for (std::size_t i = begin; i < end; ++i) {
      const double b = a[0] * t_[0][i] + a[1] * t_[1][i] + a[2] * t_[2][i];
      if (!(b < dip.blend)) continue;
      const double size = std::abs(a[0] * t_[0][i]) + std::abs(a[1] * t_[1][i]) + std::abs(a[2] * t_[2][i]);
      if (b < -blend_rounding * size) {
        dip.blend = b;
        dip.p = p;
        dip.i = i;
      }
    }
  }

  std::size_t nk_;
  const double* t_[3];
  block_tree tree_;
};

}  // namespace

blend_dip lowest_blend(const depth& d) {
  blend_dip dip;
  const weight_scan scan(d, static_cast<std::size_t>(d.plain_grid().nxh));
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
    const double a[3] = {w.a_max, w.a_ref, w.a_min};
    scan.scan(a, p, dip);
  }
  return dip;
}

}  // namespace nerix
