#include "physics/growth_search.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numeric>
#include <span>
#include <vector>

#include "framework/stop_request.hpp"
#include "numerics/lanczos.hpp"

// LAPACK: eigenvalues and, optionally, eigenvectors of a real general matrix (Hessenberg
// reduction, then the QR algorithm of dhseqr).
extern "C" void dgeev_(const char* jobvl, const char* jobvr, const int* n, double* a, const int* lda,
                       double* wr, double* wi, double* vl, const int* ldvl, double* vr, const int* ldvr,
                       double* work, const int* lwork, int* info);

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
int steps_for(int n) { return std::min(n - 1, std::clamp((1 << 23) / n, 50, 300)); }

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
//
// With damping the search runs on L + d^2/g (the stiffness of the damped system over g, still
// symmetric), and the rate of a mode z is the growing root of s^2 + c s + g rho = 0, c the damping
// 2 <z, d z>/<z, z> the mode sees: the damped system's equation projected on z.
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
        l_mode_(plain.nx, 1),
        scaled_(plain.nx, 1) {
    assert(plain.ny == 1);
    assert(model.damping.empty() || model.damping.size() == n_);
  }

  growth_verdict run() {
    const std::vector<double> start = lanczos_start(n_);
    lanczos_smallest lanczos(
        [this](std::span<const double> v, std::span<double> bv) {
          poll_stop_request();
          apply(const_field_view(v.data(), plain_.nx, 1), field_view(bv.data(), plain_.nx, 1), scale_);
        },
        start, steps_for(plain_.nx));
    while (lanczos.step()) {
      if (lanczos.ritz_value() < 0.0) {
        const mode m = confirm(lanczos);
        if (grows(m, lanczos)) return {describe(m, converged(lanczos)), true};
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

  // out = S K S psi on the plain grid, K = L + d^2/g and S the spectral multiplier `scale`
  // (plain half layout); without `scale`, out = K psi, through the same transforms.
  void apply(const_field_view psi, field_view out, std::span<const double> scale = {}) {
    fft_.fft_forward_into(psi, plain_hat_);
    if (!scale.empty())
      for (std::size_t i = 0; i < nk_; ++i) plain_hat_[i] *= scale[i];
    model_.dirichlet_to_neumann(plain_hat_, out);
    if (!model_.damping.empty()) {
      fft_.fft_backward_into(plain_hat_, scaled_);
      const double* d = model_.damping.data();
      for (std::size_t i = 0; i < n_; ++i) out[i] += d[i] * d[i] / model_.g * scaled_[i];
    }
    fft_.fft_forward_into(out, plain_hat_);
    if (!scale.empty())
      for (std::size_t i = 0; i < nk_; ++i) plain_hat_[i] *= scale[i];
    fft_.fft_backward_into(plain_hat_, out);
  }

  // The mode z = S y of the Ritz vector y (into mode_, K z into l_mode_), its Rayleigh quotient
  // on K and the damping it sees, and the wavenumber that contributes most to its negative
  // energy <z, K z>: the most negative Re(conj(z_k) (K z)_k).
  struct mode {
    double rho = 0.0;
    double damping = 0.0;  // c = 2 <z, d z>/<z, z>
    std::size_t k_at = 1;
  };
  mode confirm(const lanczos_smallest& lanczos) {
    lanczos.ritz_vector(mode_.span());
    fft_.fft_forward_into(mode_, plain_hat_);
    for (std::size_t i = 0; i < nk_; ++i) plain_hat_[i] *= scale_[i];
    fft_.fft_backward_into(plain_hat_, mode_);
    const std::vector<complex> z_hat(plain_hat_.begin(), plain_hat_.end());
    apply(mode_, l_mode_);
    mode m;
    const double norm = dot(mode_.span(), mode_.span());
    m.rho = dot(mode_.span(), l_mode_.span()) / norm;
    if (!model_.damping.empty()) {
      double seen = 0.0;
      for (std::size_t i = 0; i < n_; ++i) seen += model_.damping[i] * mode_[i] * mode_[i];
      m.damping = 2.0 * seen / norm;
    }
    fft_.fft_forward_into(l_mode_, plain_hat_);
    double lowest = 0.0;
    for (std::size_t i = 1; i < nk_; ++i) {
      const double share = (std::conj(z_hat[i]) * plain_hat_[i]).real();
      if (share < lowest) {
        lowest = share;
        m.k_at = i;
      }
    }
    return m;
  }

  // A growing mode is certain once its Rayleigh quotient is negative beyond rounding; it is
  // taken when its Ritz value has converged to two digits (a few more steps give its rate to a
  // few digits), or when no step is left to improve it.
  static bool converged(const lanczos_smallest& lanczos) {
    return lanczos.residual() <= 1e-2 * -lanczos.ritz_value() || lanczos.spans_invariant_subspace();
  }
  bool grows(const mode& m, const lanczos_smallest& lanczos) const {
    return m.rho < -tolerance_ && (converged(lanczos) || lanczos.last_step());
  }

  // Converged (to a value that is not negative beyond rounding), or the search has spanned an
  // invariant space of B: nothing grows.
  static bool settled(const lanczos_smallest& lanczos) {
    return lanczos.residual() <= 1e-3 * std::abs(lanczos.ritz_value()) || lanczos.spans_invariant_subspace();
  }

  // The growing wave of the mode in mode_: its rate, and where it lives: the point of its most
  // negative energy density z K z (the largest elevation would name the longest waves, which the
  // preconditioner lifts in every mode it returns) and the wavenumber found by `confirm`.
  growing_wave describe(const mode& m, bool converged) const {
    std::size_t x_at = 0;
    for (std::size_t i = 0; i < n_; ++i)
      if (mode_[i] * l_mode_[i] < mode_[x_at] * l_mode_[x_at]) x_at = i;
    const double c = m.damping;
    const double rate = 0.5 * (-c + std::sqrt(c * c - 4.0 * model_.g * m.rho));
    return {rate, plain_.x[x_at], plain_.k[m.k_at], converged};
  }

  const linear_wave_model& model_;
  const grid& plain_;
  fft_layer& fft_;
  std::size_t n_;   // points of the plain grid
  std::size_t nk_;  // values of its half spectrum
  std::vector<double> scale_;
  double tolerance_;
  spectrum2d plain_hat_;
  field2d mode_, l_mode_;  // z = S y and K z
  field2d scaled_;         // S psi in physical space (the damping term)
};

// The eigenvalues of the model's matrix (dgeev), and the growth of each: without damping the
// matrix is L, and an eigenvalue lambda gives s^2 = -g lambda, growing at Re sqrt(-g lambda);
// with damping it is that of the state (eta, psi), and an eigenvalue s grows at Re s.
class dense_growth_search {
 public:
  dense_growth_search(const linear_wave_model& model, const grid& plain, fft_layer& fft)
      : model_(model),
        plain_(plain),
        fft_(fft),
        n_(static_cast<std::size_t>(plain.nx)),
        damped_(!model.damping.empty()),
        order_(dense_search_size(n_, damped_)) {}

  growth_verdict run() {
    if (order_ > dense_search_order) return {std::nullopt, false};
    form_matrix();
    std::vector<double> a = matrix_;
    if (!eigen(a, false)) return {std::nullopt, false};
    std::size_t fastest = 0;
    for (std::size_t i = 1; i < order_; ++i)
      if (growth(i) > growth(fastest)) fastest = i;
    // Eigenvalues of the mean and of a Nyquist mode (0) are found to the rounding of the
    // matrix, about 1e-15 kxmax, whose root gives a growth of about 1e-7 sqrt(g kxmax).
    const double rate = growth(fastest);
    if (!(rate > 1e-6 * std::sqrt(model_.g * plain_.kxmax))) return {std::nullopt, true};
    a = matrix_;
    if (!eigen(a, true)) return {std::nullopt, false};
    return {describe(fastest, rate), true};
  }

 private:
  double growth(std::size_t i) const {
    const std::complex<double> e(wr_[i], wi_[i]);
    return damped_ ? e.real() : std::sqrt(-model_.g * e).real();
  }

  // Column j of L from the unit potential at point j; with damping the columns of the state
  // (eta, psi): eta_t = L psi - d eta, psi_t = -g eta - d psi.
  void form_matrix() {
    const std::size_t n = n_, m = order_;
    matrix_.assign(m * m, 0.0);
    field2d unit(plain_.nx, 1), column(plain_.nx, 1);
    spectrum2d hat(plain_.nxh, 1);
    const std::size_t psi_at = damped_ ? n : 0;
    for (std::size_t j = 0; j < n; ++j) {
      poll_stop_request();
      unit.fill(0.0);
      unit[j] = 1.0;
      fft_.fft_forward_into(unit, hat);
      model_.dirichlet_to_neumann(hat, column);
      for (std::size_t i = 0; i < n; ++i) matrix_[i + (psi_at + j) * m] = column[i];
    }
    if (!damped_) return;
    for (std::size_t i = 0; i < n; ++i) {
      const double d = model_.damping[i];
      matrix_[i + i * m] = -d;
      matrix_[(n + i) + i * m] = -model_.g;
      matrix_[(n + i) + (n + i) * m] = -d;
    }
  }

  // The eigenvalues of `a` (overwritten) into wr_, wi_, and the right eigenvectors into vr_ when
  // asked; false when LAPACK reports that the QR algorithm did not converge.
  bool eigen(std::vector<double>& a, bool vectors) {
    const int m = static_cast<int>(order_);
    wr_.assign(order_, 0.0);
    wi_.assign(order_, 0.0);
    vr_.assign(vectors ? order_ * order_ : 1, 0.0);
    double unused = 0.0, size = 0.0;
    int lwork = -1, info = 0;
    const int one = 1;
    const char* jobvr = vectors ? "V" : "N";
    dgeev_("N", jobvr, &m, a.data(), &m, wr_.data(), wi_.data(), &unused, &one, vr_.data(),
           vectors ? &m : &one, &size, &lwork, &info);
    std::vector<double> work(static_cast<std::size_t>(size));
    lwork = static_cast<int>(size);
    dgeev_("N", jobvr, &m, a.data(), &m, wr_.data(), wi_.data(), &unused, &one, vr_.data(),
           vectors ? &m : &one, work.data(), &lwork, &info);
    return info == 0;
  }

  // The mode of eigenvalue i: its elevation (psi without damping, to which the elevation of a
  // mode is proportional), where it is largest and its largest Fourier amplitude.
  growing_wave describe(std::size_t i, double rate) {
    const std::size_t n = n_, m = order_;
    // A complex pair holds its vector in columns c (real part) and c + 1 (imaginary part).
    const std::size_t c = wi_[i] < 0.0 ? i - 1 : i;
    const bool complex_pair = wi_[i] != 0.0;
    field2d re(plain_.nx, 1), im(plain_.nx, 1);
    for (std::size_t p = 0; p < n; ++p) {
      re[p] = vr_[p + c * m];
      im[p] = complex_pair ? vr_[p + (c + 1) * m] : 0.0;
    }
    std::size_t x_at = 0;
    for (std::size_t p = 0; p < n; ++p)
      if (std::hypot(re[p], im[p]) > std::hypot(re[x_at], im[x_at])) x_at = p;
    spectrum2d re_hat(plain_.nxh, 1), im_hat(plain_.nxh, 1);
    fft_.fft_forward_into(re, re_hat);
    fft_.fft_forward_into(im, im_hat);
    std::size_t k_at = 1;
    auto power = [&](std::size_t k) { return std::norm(re_hat[k]) + std::norm(im_hat[k]); };
    for (std::size_t k = 1; k < static_cast<std::size_t>(plain_.nxh); ++k)
      if (power(k) > power(k_at)) k_at = k;
    return {rate, plain_.x[x_at], plain_.k[k_at], true};
  }

  const linear_wave_model& model_;
  const grid& plain_;
  fft_layer& fft_;
  std::size_t n_;
  bool damped_;
  std::size_t order_;
  std::vector<double> matrix_, wr_, wi_, vr_;
};

}  // namespace

std::size_t dense_search_size(std::size_t n, bool damped) { return damped ? 2 * n : n; }

int lanczos_steps(int n) { return steps_for(n); }

growth_verdict search_growing_wave(const linear_wave_model& model, const grid& plain, fft_layer& fft) {
  if (model.symmetric) return growth_search(model, plain, fft).run();
  return dense_growth_search(model, plain, fft).run();
}

}  // namespace nerix
