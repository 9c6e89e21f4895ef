#include "physics/growth_search.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <span>
#include <vector>

#include "framework/stop_request.hpp"
#include "numerics/lanczos.hpp"

namespace nerix {
namespace {

double dot(std::span<const double> a, std::span<const double> b) {
  return std::inner_product(a.begin(), a.end(), b.begin(), 0.0);
}

void remove_mean(std::span<double> f) {
  double mean = 0.0;
  for (double value : f) mean += value;
  mean /= static_cast<double>(f.size());
  for (double& value : f) value -= mean;
}

// The first Lanczos vector: a fixed pseudo-random start (a 64-bit linear congruential sequence),
// so that a run is repeatable and every eigenvector has a share in it; without its mean, of unit
// length. The mean (k = 0) is no wave: the operator maps it to zero, and a start that held it
// would bring the eigenvalue 0 into the search, where its Ritz value would hold up the
// convergence of the smallest one.
std::vector<double> lanczos_start(std::size_t n) {
  std::vector<double> v(n);
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  for (double& value : v) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    value = static_cast<double>(state >> 11) * 0x1.0p-53 - 0.5;
  }
  remove_mean(v);
  const double norm = std::sqrt(dot(v, v));
  for (double& value : v) value /= norm;
  return v;
}

// The searches measured took 10 to 120 steps, on grids of 64 to 131072 points; the Lanczos
// vectors are kept (for the reorthogonalisation): up to 64 MB of them, and 50 vectors on a grid
// of more than 167772 points. A search that reaches the last step undecided says so.
int lanczos_steps(int n) { return std::min(n - 1, std::clamp((1 << 23) / n, 50, 300)); }

// Lanczos' method (Golub & Van Loan, Matrix Computations, 4th ed., 10.1) on the operator
// preconditioned by the flat-bottom operator of the shallowest depth, p(k) = |k| tanh(hmin |k|):
// B = S L S with S = p^(-1/2). B is congruent to L, so it has as many negative eigenvalues
// (Sylvester's law of inertia), and its spectrum is compact: |k| b(x, k)/p(k) lies between about
// 1 and hmax/hmin for a blend that follows the depth, where L's spans |k| tanh(hmin |k|) from
// the longest to the shortest wave. A negative eigenvalue of B stands far apart from the rest and
// appears within a few steps; the search ends once the smallest Ritz value is positive and
// converged. The mean (k = 0) is no wave and is kept out of the search: the start is free of it,
// and B removes it from whatever it is given (S is 0 at k = 0), so that what mean a new Lanczos
// vector holds is the rounding of one transform, which no step carries on to the next. The
// search needs no projection of its own.
//
// A negative Ritz value is confirmed on L itself: the Rayleigh quotient rho = <z, L z>/<z, z> of
// the mode z = S y (y the Ritz vector) is an upper bound of L's smallest eigenvalue, so rho < 0
// proves a mode that grows at least as fast as exp(sqrt(-g rho) t). L is symmetric up to the
// aliasing of the weighted products (a few parts in a million); its symmetric part decides.
class growth_search {
 public:
  growth_search(const linear_wave_model& model, const grid& plain, fft_layer& fft)
      : model_(model),
        plain_(plain),
        fft_(fft),
        n_(static_cast<std::size_t>(plain.nx)),
        nk_(static_cast<std::size_t>(plain.nxh)),
        scale_(preconditioner(plain, model.shallowest)),
        // A Rayleigh quotient of L below -tolerance is a growing mode: it is far above the
        // rounding of <z, L z> (L's largest eigenvalue is about kxmax) and far below any growth a
        // run would see (omega^2 = -g tolerance grows e-fold in about 10^4 s for kxmax = 1 rad/m).
        tolerance_(1e-9 * plain.kxmax),
        plain_hat_(plain.nxh, 1),
        mode_(plain.nx, 1),
        l_mode_(plain.nx, 1) {
    assert(plain.ny == 1);
  }

  growth_verdict run() {
    const std::vector<double> start = lanczos_start(n_);
    lanczos_smallest lanczos(
        [this](std::span<const double> v, std::span<double> bv) {
          poll_stop_request();
          apply(const_field_view(v.data(), plain_.nx, 1), field_view(bv.data(), plain_.nx, 1), scale_);
        },
        start, lanczos_steps(plain_.nx));
    while (lanczos.step()) {
      if (lanczos.ritz_value() < 0.0) {
        const mode m = confirm(lanczos);
        if (grows(m, lanczos)) return {describe(m), true};
      }
      if (settled(lanczos)) return {std::nullopt, true};
    }
    // Out of steps, or the tridiagonal eigenproblem failed (which a symmetric one does not).
    return {std::nullopt, false};
  }

 private:
  // S = p^(-1/2) on the plain half layout, 0 at k = 0.
  static std::vector<double> preconditioner(const grid& plain, double h) {
    std::vector<double> scale(static_cast<std::size_t>(plain.nxh), 0.0);
    for (std::size_t i = 1; i < scale.size(); ++i) {
      const double k = plain.k[i];
      scale[i] = 1.0 / std::sqrt(k * std::tanh(h * k));
    }
    return scale;
  }

  // out = S L S psi on the plain grid, S the spectral multiplier `scale` (plain half layout);
  // without `scale`, out = L psi, through the same transforms.
  void apply(const_field_view psi, field_view out, std::span<const double> scale = {}) {
    fft_.fft_forward_into(psi, plain_hat_);
    if (!scale.empty())
      for (std::size_t i = 0; i < nk_; ++i) plain_hat_[i] *= scale[i];
    model_.dirichlet_to_neumann(plain_hat_, out);
    fft_.fft_forward_into(out, plain_hat_);
    if (!scale.empty())
      for (std::size_t i = 0; i < nk_; ++i) plain_hat_[i] *= scale[i];
    fft_.fft_backward_into(plain_hat_, out);
  }

  // The mode z = S y of the Ritz vector y (into mode_), the wavenumber of its largest Fourier
  // amplitude, and its Rayleigh quotient on L.
  struct mode {
    double rho = 0.0;
    std::size_t k_at = 1;
  };
  mode confirm(const lanczos_smallest& lanczos) {
    lanczos.ritz_vector(mode_.span());
    fft_.fft_forward_into(mode_, plain_hat_);
    for (std::size_t i = 0; i < nk_; ++i) plain_hat_[i] *= scale_[i];
    mode m;
    for (std::size_t i = 1; i < nk_; ++i)
      if (std::abs(plain_hat_[i]) > std::abs(plain_hat_[m.k_at])) m.k_at = i;
    fft_.fft_backward_into(plain_hat_, mode_);
    apply(mode_, l_mode_);
    m.rho = dot(mode_.span(), l_mode_.span()) / dot(mode_.span(), mode_.span());
    return m;
  }

  // A growing mode is certain once its Rayleigh quotient is negative beyond rounding; it is
  // taken when its Ritz value has converged to two digits (a few more steps give its rate to a
  // few digits), or when no step is left to improve it.
  bool grows(const mode& m, const lanczos_smallest& lanczos) const {
    return m.rho < -tolerance_ && (lanczos.residual() <= 1e-2 * -lanczos.ritz_value() ||
                                   lanczos.last_step() || lanczos.spans_invariant_subspace());
  }

  // Converged (to a value that is not negative beyond rounding), or the search has spanned an
  // invariant space of B: nothing grows.
  static bool settled(const lanczos_smallest& lanczos) {
    return lanczos.residual() <= 1e-3 * std::abs(lanczos.ritz_value()) || lanczos.spans_invariant_subspace();
  }

  // The growing wave of the mode in mode_: its rate, and where its elevation and its Fourier
  // amplitude are largest.
  growing_wave describe(const mode& m) const {
    std::size_t x_at = 0;
    for (std::size_t i = 0; i < n_; ++i)
      if (std::abs(mode_[i]) > std::abs(mode_[x_at])) x_at = i;
    return {std::sqrt(-model_.g * m.rho), plain_.x[x_at], plain_.k[m.k_at]};
  }

  const linear_wave_model& model_;
  const grid& plain_;
  fft_layer& fft_;
  std::size_t n_;   // points of the plain grid
  std::size_t nk_;  // values of its half spectrum
  std::vector<double> scale_;
  double tolerance_;
  spectrum2d plain_hat_;
  field2d mode_, l_mode_;  // z = S y and L z
};

}  // namespace

growth_verdict search_growing_wave(const linear_wave_model& model, const grid& plain, fft_layer& fft) {
  return growth_search(model, plain, fft).run();
}

}  // namespace nerix
