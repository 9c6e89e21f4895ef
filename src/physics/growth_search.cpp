#include "physics/growth_search.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <complex>
#include <cstddef>
#include <limits>
#include <numeric>
#include <optional>
#include <span>
#include <vector>

#include "framework/format.hpp"
#include "framework/stop_request.hpp"
#include "numerics/arpack.hpp"

// LAPACK: the eigenvalues of a real general matrix and one eigenvector, in steps: the reduction to
// upper Hessenberg form H = Q^T A Q (dgehrd), the eigenvalues of H by the QR algorithm (dhseqr),
// an eigenvector of H by inverse iteration (dhsein), and its product with Q (dormhr).
extern "C" {
void dgehrd_(const int* n, const int* ilo, const int* ihi, double* a, const int* lda, double* tau,
             double* work, const int* lwork, int* info);
void dhseqr_(const char* job, const char* compz, const int* n, const int* ilo, const int* ihi, double* h,
             const int* ldh, double* wr, double* wi, double* z, const int* ldz, double* work,
             const int* lwork, int* info);
void dhsein_(const char* side, const char* eigsrc, const char* initv, int* select, const int* n,
             const double* h, const int* ldh, double* wr, const double* wi, double* vl, const int* ldvl,
             double* vr, const int* ldvr, const int* mm, int* m, double* work, int* ifaill, int* ifailr,
             int* info);
void dormhr_(const char* side, const char* trans, const int* m, const int* n, const int* ilo, const int* ihi,
             const double* a, const int* lda, const double* tau, double* c, const int* ldc, double* work,
             const int* lwork, int* info);
}

namespace nerix {
namespace {

double dot(std::span<const double> a, std::span<const double> b) {
  return std::inner_product(a.begin(), a.end(), b.begin(), 0.0);
}

// A growth slower than this is the rounding of an eigenvalue 0 (the mean; a Nyquist mode that L
// maps to zero): the matrix's rounding, about 1e-15 kxmax, gives a root of about
// 1e-7 sqrt(g kxmax). A run would see nothing of it (e-folding in about 1e6 s for kxmax = 1 rad/m).
double rounding_rate(const linear_wave_model& model, const grid& plain) {
  return 1e-6 * std::sqrt(model.g * plain.kxmax);
}

// Where a growing mode z lives, L z at hand: the point of its most negative energy density z L z
// and the wavenumber of the most negative share Re(conj(z_k) (L z)_k) of its energy <z, L z>
// (the largest elevation would name the longest waves, which any mode that is a potential over a
// slope holds: the potential of a velocity localised there is a step).
growing_wave real_growth_place(std::span<const double> z, std::span<const double> lz, const grid& plain,
                               fft_layer& fft, double rate, bool converged) {
  std::size_t x_at = 0, k_at = 1;
  for (std::size_t i = 0; i < z.size(); ++i)
    if (z[i] * lz[i] < z[x_at] * lz[x_at]) x_at = i;
  spectrum2d z_hat(plain.nxh, 1), lz_hat(plain.nxh, 1);
  fft.fft_forward_into(const_field_view(z.data(), plain.nx, 1), z_hat);
  fft.fft_forward_into(const_field_view(lz.data(), plain.nx, 1), lz_hat);
  double lowest = 0.0;
  for (std::size_t i = 1; i < z_hat.size(); ++i) {
    const double share = (std::conj(z_hat[i]) * lz_hat[i]).real();
    if (share < lowest) {
      lowest = share;
      k_at = i;
    }
  }
  return {rate, plain.x[x_at], plain.k[k_at], converged};
}

// Where a mode with the elevation re + i im lives (a complex pair; im 0 for a real mode): its
// largest elevation and its largest Fourier amplitude.
growing_wave complex_growth_place(std::span<const double> re, std::span<const double> im, const grid& plain,
                                  fft_layer& fft, double rate) {
  const std::size_t n = re.size();
  std::size_t x_at = 0;
  for (std::size_t p = 0; p < n; ++p)
    if (std::hypot(re[p], im[p]) > std::hypot(re[x_at], im[x_at])) x_at = p;
  spectrum2d re_hat(plain.nxh, 1), im_hat(plain.nxh, 1);
  fft.fft_forward_into(const_field_view(re.data(), plain.nx, 1), re_hat);
  fft.fft_forward_into(const_field_view(im.data(), plain.nx, 1), im_hat);
  std::size_t k_at = 1;
  auto power = [&](std::size_t k) { return std::norm(re_hat[k]) + std::norm(im_hat[k]); };
  for (std::size_t k = 1; k < static_cast<std::size_t>(plain.nxh); ++k)
    if (power(k) > power(k_at)) k_at = k;
  return {rate, plain.x[x_at], plain.k[k_at], true};
}

// The operator L of the model on plain fields, through the spectrum it takes.
class model_operator {
 public:
  model_operator(const linear_wave_model& model, const grid& plain, fft_layer& fft)
      : model_(model), plain_(plain), fft_(fft), hat_(plain.nxh, 1), in_(plain.nx, 1) {}

  // out = L psi (plain fields of nx values).
  void apply(std::span<const double> psi, std::span<double> out) {
    std::copy(psi.begin(), psi.end(), in_.begin());
    fft_.fft_forward_into(in_, hat_);
    model_.dirichlet_to_neumann(hat_, field_view(out.data(), plain_.nx, 1));
  }
  // out = L applied to the potential of plain half spectrum `psi_hat`.
  void apply_spectrum(const_spectrum_view psi_hat, std::span<double> out) {
    model_.dirichlet_to_neumann(psi_hat, field_view(out.data(), plain_.nx, 1));
  }

 private:
  const linear_wave_model& model_;
  const grid& plain_;
  fft_layer& fft_;
  spectrum2d hat_;
  field2d in_;
};

// What the iterative searches share: the model, its grid and transforms, L on plain fields, and
// the damping rate at every point (0 without a wave maker).
class model_search {
 protected:
  model_search(const linear_wave_model& model, const grid& plain, fft_layer& fft)
      : model_(model),
        plain_(plain),
        fft_(fft),
        l_(model, plain, fft),
        n_(static_cast<std::size_t>(plain.nx)),
        damping_(model.damping.empty() ? std::vector<double>(n_, 0.0) : model.damping) {
    assert(plain.ny == 1 && damping_.size() == n_);
  }

  const linear_wave_model& model_;
  const grid& plain_;
  fft_layer& fft_;
  model_operator l_;
  std::size_t n_;  // points of the plain grid
  std::vector<double> damping_;
};

// The real growth: the largest real root s of det Q(s) = 0, Q(s) = (s + d)^2 + g L, by the lowest
// eigenvalue mu(s) of B(s) = S Q(s) S, with the spectral multiplier
//   S(k) = 1/sqrt(s^2 + g |k| tanh(hmin |k|) + <d^2>)
// (the longest wave's at k = 0, for the mean is a degree of freedom of the damped system; <d^2>
// the mean square of the damping over the grid, which keeps the long waves of the damping zones,
// lifted by d^2, from spreading B's spectrum: the search of the series of eight terms over the
// step of 20 m to 1 m with a wave maker took 1600 to 3400 products without it, 500 with it). B is
// singular exactly where Q is, since S is invertible; the flat-bottom operator of the shallowest
// depth follows L closely enough that B's spectrum lies near 1 .. hmax/hmin whatever the grid,
// apart from the waves that grow (negative) and what L maps to zero (the mean and, without
// dealiasing, the Nyquist mode: 0 at s = 0). So ARPACK resolves mu in a few tens of products on
// any grid, where on L itself, whose spectrum spans 0 .. g kxmax, Lanczos' method took a number
// of steps that grew with the grid (about 3600 on 2048 points, 12500 on 8192).
//
// An operator formed on a finer dealiased grid weighs the plain Nyquist wavenumber twice on its
// way back (L = W M, `linear_wave_model::nyquist_weight`): B is formed from W^(-1/2) L W^(1/2),
// symmetric for a symmetric M and with L's eigenvalues. Lanczos' method on B as it stands, not
// symmetric there, named a wave over a step of 20 m to 1 m with a wave maker on 256 points (M 3)
// that e-folded in 591 s, where the damped system formed as a matrix has none. With damping the
// transformed system's damping is W^(-1/2) d W^(1/2), which differs from d only between kN and the
// wavenumbers the smooth damping couples it to: its growth differed from the formed matrix's by
// 1e-6 of itself over that step.
//
// For a symmetric L, B is symmetric, mu(s) rises with s (Q' = 2 (s + d) >= 0) and passes through
// zero once, at the root; B(0) has a negative eigenvalue exactly when a wave grows (the law of
// inertia and the theorem of damped systems, see the header). From the lowest eigenvector y of
// B(s) and z = S y, the next s solves z^T Q(s') z = 0,
//   |z|^2 s'^2 + 2 <z, d z> s' + mu(s) - s^2 |z|^2 - 2 s <z, d z> = 0
// (z^T Q(s) z = y^T B(s) y = mu(s)): a step of Newton's method with the exact curvature of Q in s,
// which stays below the root for a symmetric L (mu(s') <= z^T Q(s') z = 0). For a non-symmetric L
// the same step, on the right eigenvector of the eigenvalue of B of smallest real part, may pass
// the root; a bracket of the root keeps it, and a root is taken only where that eigenvalue is real
// and mu has fallen to zero. Each mu is a run of ARPACK from the last eigenvector (Lanczos for a
// symmetric B, Arnoldi otherwise), on B + I: ARPACK's tolerance is relative, and mu tends to 0.
class real_growth_search : private model_search {
 public:
  real_growth_search(const linear_wave_model& model, const grid& plain, fft_layer& fft)
      : model_search(model, plain, fft),
        nk_(static_cast<std::size_t>(plain.nxh)),
        mean_square_damping_(dot(damping_, damping_) / static_cast<double>(n_)),
        root_nyquist_weight_(plain.nx % 2 == 0 ? std::sqrt(model.nyquist_weight) : 1.0),
        scale_(nk_),
        hat_(plain.nxh, 1),
        u_(plain.nx, 1),
        w_(plain.nx, 1) {}

  growth_verdict run() {
    set_shift(0.0);
    std::optional<lowest> at = leftmost({});
    if (!at) return undecided();
    // A lowest eigenvalue of B(0) above this is no growth: it is an eigenvalue 0 (the mean, a
    // Nyquist mode) to rounding, or a growth too slow to matter: B weighs the longest wave by
    // 1/(g k1 tanh(hmin k1)), so -1e-8 stands for lambda about -1e-8 g k1^2 hmin, e-folding in
    // 1e5 s and more on any domain of the program.
    if (!(at->mu < -1e-8) || !at->real) return {std::nullopt, true, products_};
    double s = 0.0, lo = 0.0, hi = std::numeric_limits<double>::infinity();
    bool converged = false;
    for (int step = 0; step < max_steps && !converged; ++step) {
      double next = newton_step(*at, s);
      if (!(next > lo && next < hi))
        next = std::isfinite(hi) ? 0.5 * (lo + hi) : 2.0 * std::max(lo, s) + 1e-3;
      converged =
          std::abs(next - s) <= root_accuracy * next || (std::isfinite(hi) && hi - lo <= root_accuracy * hi);
      s = next;
      set_shift(s);
      at = leftmost(at->y);
      if (!at) return undecided();
      if (at->mu < 0.0)
        lo = s;
      else
        hi = s;
      // A root below the rounding of an eigenvalue 0 (a lowest eigenvalue of B(0) a little below
      // zero by the rounding of the operator, -8e-8 over the shelf of 50 m to 5 m with one term on
      // a dealiased grid) is no growth: the steps would only halve their way towards it.
      if (hi <= rounding_rate(model_, plain_)) return {std::nullopt, true, products_};
    }
    // A root of a non-symmetric B is taken only where B is singular at it (a real eigenvalue 0):
    // a complex eigenvalue of smallest real part leads the steps astray.
    if (!model_.symmetric && !(at->real && std::abs(at->mu) <= 1e-6)) return {std::nullopt, true, products_};
    const double rate = converged ? s : lo;
    if (!(rate > rounding_rate(model_, plain_))) return {std::nullopt, true, products_};
    return {describe(*at, rate, converged), true, products_};
  }

 private:
  // The lowest eigenvalue mu of B(s) (of smallest real part for a non-symmetric B), whether it
  // is real, and its unit eigenvector y (its real part for a complex one).
  struct lowest {
    double mu = 0.0;
    bool real = true;
    std::vector<double> y;
  };

  static constexpr int max_steps = 60;
  static constexpr double root_accuracy = 1e-7;

  growth_verdict undecided() const { return {std::nullopt, false, products_}; }

  void set_shift(double s) {
    s_ = s;
    const double h = model_.shallowest, g = model_.g;
    for (std::size_t i = 1; i < nk_; ++i) {
      const double k = plain_.k[i];
      scale_[i] = 1.0 / std::sqrt(s * s + g * k * std::tanh(h * k) + mean_square_damping_);
    }
    scale_[0] = nk_ > 1 ? scale_[1] : 1.0;
  }

  // out = S x (plain fields), the scaled spectrum left in hat_.
  void precondition(std::span<const double> x, field_view out) {
    std::copy(x.begin(), x.end(), u_.begin());
    fft_.fft_forward_into(u_, hat_);
    for (std::size_t i = 0; i < nk_; ++i) hat_[i] *= scale_[i];
    fft_.fft_backward_into(hat_, out);
  }

  // y = B(s) x + x.
  void apply(std::span<const double> x, std::span<double> y) {
    precondition(x, u_);  // u = S x, its spectrum in hat_
    if (root_nyquist_weight_ != 1.0) {
      // w = W^(-1/2) L W^(1/2) u: the Nyquist wave of w, c (-1)^j with c = sum_j w_j (-1)^j/n,
      // scaled back in place.
      hat_[nk_ - 1] *= root_nyquist_weight_;
      l_.apply_spectrum(hat_, w_.span());
      double c = 0.0;
      for (std::size_t i = 0; i < n_; ++i) c += i % 2 == 0 ? w_[i] : -w_[i];
      const double change = (1.0 / root_nyquist_weight_ - 1.0) * c / static_cast<double>(n_);
      for (std::size_t i = 0; i < n_; ++i) w_[i] += i % 2 == 0 ? change : -change;
    } else {
      l_.apply_spectrum(hat_, w_.span());
    }
    const double s = s_, g = model_.g;
    for (std::size_t i = 0; i < n_; ++i) {
      const double sd = s + damping_[i];
      w_[i] = g * w_[i] + sd * sd * u_[i];
    }
    fft_.fft_forward_into(w_, hat_);
    for (std::size_t i = 0; i < nk_; ++i) hat_[i] *= scale_[i];
    fft_.fft_backward_into(hat_, field_view(y.data(), plain_.nx, 1));
    for (std::size_t i = 0; i < n_; ++i) y[i] += x[i];
  }

  std::optional<lowest> leftmost(std::span<const double> start) {
    const linear_operator b = [this](std::span<const double> x, std::span<double> y) { apply(x, y); };
    eigen_request request;
    request.start = start;
    if (model_.symmetric) {
      const std::optional<symmetric_eigenpair> pair =
          smallest_symmetric_eigenpair(n_, b, request, &products_);
      if (!pair) return std::nullopt;
      return lowest{pair->value - 1.0, true, pair->vector};
    }
    // Arnoldi's method on a non-symmetric B converges less surely than Lanczos' on a symmetric one:
    // a search that has not converged within 300 restarts (about 6000 products) ends undecided.
    request.max_restarts = 300;
    const std::vector<eigenpair> pairs =
        extreme_eigenpairs(n_, b, spectrum_end::smallest_real, request, &products_);
    if (pairs.empty()) return std::nullopt;
    const eigenpair& p = pairs.front();
    lowest at{p.value.real() - 1.0, std::abs(p.value.imag()) <= 1e-9 * std::max(1.0, std::abs(p.value)),
              p.re};
    const double norm = std::sqrt(dot(at.y, at.y));
    if (!(norm > 0.0)) return std::nullopt;
    for (double& v : at.y) v /= norm;
    return at;
  }

  // The root of z^T Q(s') z = 0 for z = S y (see the class comment); NaN where it has none.
  double newton_step(const lowest& at, double s) {
    precondition(at.y, u_);
    const double zz = dot(u_.span(), u_.span());
    double zdz = 0.0;
    for (std::size_t i = 0; i < n_; ++i) zdz += damping_[i] * u_[i] * u_[i];
    const double a = zdz / zz;
    const double c = at.mu / zz - s * s - 2.0 * s * a;
    const double discriminant = a * a - c;
    return discriminant >= 0.0 ? -a + std::sqrt(discriminant) : std::numeric_limits<double>::quiet_NaN();
  }

  growing_wave describe(const lowest& at, double rate, bool converged) {
    field2d z(plain_.nx, 1), lz(plain_.nx, 1);
    precondition(at.y, z);
    l_.apply(z.span(), lz.span());
    ++products_;
    return real_growth_place(z.span(), lz.span(), plain_, fft_, rate, converged);
  }

  std::size_t nk_;  // values of the plain half spectrum
  double mean_square_damping_;
  double root_nyquist_weight_;  // W^(1/2) at the Nyquist wavenumber of an even grid, else 1
  std::vector<double> scale_;  // S on the plain half layout
  double s_ = 0.0;
  spectrum2d hat_;
  field2d u_, w_;
  long long products_ = 0;
};

// The waves of a non-symmetric L that grow fast beside the grid's frequencies: the eigenvalues s
// of largest real part of the state's own operator, eta_t = L psi - d eta, psi_t = -g eta - d psi,
// by ARPACK's Arnoldi method. Its spectrum lies along the imaginary axis up to the grid's largest
// frequency sqrt(g kxmax), and a mode that grows at a good fraction of the frequencies about it
// stands apart: on the shelf of 50 m to 5 m on 1024 points a complex pair e-folding in 1.3 s
// (MB 8) or 1.0 s (MB 12) took 80 to 120 products, a real growth of 1.5 s over a step 230. A
// slower one is not resolved in any useful number of steps (e-folding in 42 s among frequencies up
// to 1.6 rad/s: no convergence in 120000 products), which the search of real growth finds; the
// search takes what has converged within its restarts, and each pair only where its residual
// shows it an eigenpair of the operator (a Ritz value that has not converged may stand outside
// the operator's spectrum altogether: e-folding in 0.04 s on the shelf with MB 4 on 256 points,
// where no state of the operator, whose norm is g, grows faster than e-folding in 0.1 s).
// What the fast search asks of ARPACK. The waves of a periodic domain come in nearly equal pairs (a
// cosine and a sine), and a search for the two eigenvalues of largest real part splits such a
// pair: the step of 20 m to 1 m with MB 5 and a wave maker on 768 points, whose two pairs e-fold in
// 8.0249 and 8.0250 s among frequencies up to 2.5 rad/s, was not found in 120 s so, and in 24
// restarts (860 products) by a search for four. But four take all their restarts where one pair
// grows alone (the other two wanted do not converge): so two first, for a few restarts (a growth
// found took 2 to 6, 80 to 230 products, on the shelf and the step of 1024 and 4096 points), and
// four where two find none. Where nothing grows both spend their restarts, about 1500 products.
struct fast_search_stage {
  int wanted, restarts;
};
constexpr fast_search_stage fast_search_stages[] = {{2, 8}, {4, 30}};

class fast_growth_search : private model_search {
 public:
  fast_growth_search(const linear_wave_model& model, const grid& plain, fft_layer& fft)
      : model_search(model, plain, fft), l_psi_(n_) {}

  growth_verdict run() {
    for (const fast_search_stage& stage : fast_search_stages)
      if (std::optional<growing_wave> wave = fastest(stage)) return {wave, true, products_};
    return {std::nullopt, true, products_};
  }

 private:
  // The fastest growth among the eigenpairs of largest real part that converge in the stage.
  std::optional<growing_wave> fastest(const fast_search_stage& stage) {
    const linear_operator a = [this](std::span<const double> x, std::span<double> y) { apply(x, y); };
    eigen_request request;
    request.wanted = stage.wanted;
    request.basis = 40;
    request.tolerance = 1e-6;
    request.max_restarts = stage.restarts;
    const std::vector<eigenpair> pairs =
        extreme_eigenpairs(2 * n_, a, spectrum_end::largest_real, request, &products_);
    std::optional<growing_wave> fastest;
    for (const eigenpair& p : pairs) {
      const double rate = p.value.real();
      if (!(rate > rounding_rate(model_, plain_)) || (fastest && rate <= fastest->rate)) continue;
      const double residual = relative_residual(p);
      if (!(residual <= accepted_residual)) continue;
      fastest = complex_growth_place(std::span<const double>(p.re.data(), n_),
                                     std::span<const double>(p.im.data(), n_), plain_, fft_, rate);
      fastest->converged = residual <= converged_residual;
    }
    return fastest;
  }

  // y = A x for the state x = (eta, psi).
  void apply(std::span<const double> x, std::span<double> y) {
    const std::span<const double> eta = x.first(n_), psi = x.subspan(n_);
    l_.apply(psi, l_psi_);
    for (std::size_t i = 0; i < n_; ++i) {
      y[i] = l_psi_[i] - damping_[i] * eta[i];
      y[n_ + i] = -model_.g * eta[i] - damping_[i] * psi[i];
    }
  }

  // |A v - s v|/(|s| |v|) for v = re + i im. A Ritz pair that ARPACK has taken for converged
  // shows it at 1e-6 and less; one over a series whose rounding swamps it (the sandbank with MB 12
  // on 16384 and 32768 points, whose operator is then mostly the rounding of its terms) at 1e-4 to
  // 2e-2, where the run cannot start either; a Ritz value that stands outside the operator's
  // spectrum altogether (e-folding in 0.04 s on the shelf with MB 4 on 256 points, where no state
  // of the operator, whose norm is g, grows faster than e-folding in 0.1 s) misses by far more.
  double relative_residual(const eigenpair& p) {
    const std::size_t m = 2 * n_;
    std::vector<double> a_re(m), a_im(m);
    apply(p.re, a_re);
    apply(p.im, a_im);
    products_ += 2;
    const double sr = p.value.real(), si = p.value.imag();
    double residual = 0.0, size = 0.0;
    for (std::size_t i = 0; i < m; ++i) {
      const double r = a_re[i] - (sr * p.re[i] - si * p.im[i]);
      const double q = a_im[i] - (si * p.re[i] + sr * p.im[i]);
      residual += r * r + q * q;
      size += p.re[i] * p.re[i] + p.im[i] * p.im[i];
    }
    return std::sqrt(residual / size) / std::abs(p.value);
  }
  static constexpr double converged_residual = 1e-3;
  static constexpr double accepted_residual = 5e-2;

  std::vector<double> l_psi_;
  long long products_ = 0;
};

// The eigenvalues of the model's matrix (LAPACK), and the growth of each: without damping the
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
    assert(order_ <= dense_search_order);
    form_matrix();
    if (!eigenvalues()) return {std::nullopt, false, products_};
    std::size_t fastest = 0;
    for (std::size_t i = 1; i < order_; ++i)
      if (growth(i) > growth(fastest)) fastest = i;
    const double rate = growth(fastest);
    if (!(rate > rounding_rate(model_, plain_))) return {std::nullopt, true, products_};
    std::vector<double> re, im;
    if (!eigenvector(fastest, re, im)) return {std::nullopt, false, products_};
    return {complex_growth_place(re, im, plain_, fft_, rate), true, products_};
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
    const std::size_t first = damped_ ? n : 0;
    matrix_.assign(m * m, 0.0);
    model_operator l(model_, plain_, fft_);
    std::vector<double> unit(n, 0.0);
    for (std::size_t j = 0; j < n; ++j) {
      poll_stop_request();
      unit.assign(n, 0.0);
      unit[j] = 1.0;
      l.apply(unit, std::span<double>(matrix_.data() + (first + j) * m, n));
      ++products_;
    }
    if (!damped_) return;
    for (std::size_t i = 0; i < n; ++i) {
      const double d = model_.damping[i];
      matrix_[i + i * m] = -d;
      matrix_[(n + i) + i * m] = -model_.g;
      matrix_[(n + i) + (n + i) * m] = -d;
    }
  }

  // The eigenvalues into wr_, wi_, the Hessenberg form into hessenberg_ (zero below the first
  // subdiagonal) and its reflectors into matrix_ and tau_; false when LAPACK fails.
  bool eigenvalues() {
    const int m = static_cast<int>(order_), one = 1;
    int info = 0, lwork = -1;
    tau_.assign(order_, 0.0);
    double size = 0.0;
    dgehrd_(&m, &one, &m, matrix_.data(), &m, tau_.data(), &size, &lwork, &info);
    work_.assign(static_cast<std::size_t>(size), 0.0);
    lwork = static_cast<int>(size);
    dgehrd_(&m, &one, &m, matrix_.data(), &m, tau_.data(), work_.data(), &lwork, &info);
    if (info != 0) return false;
    hessenberg_.assign(order_ * order_, 0.0);
    for (std::size_t j = 0; j < order_; ++j)
      for (std::size_t i = 0; i <= std::min(j + 1, order_ - 1); ++i)
        hessenberg_[i + j * order_] = matrix_[i + j * order_];
    std::vector<double> h = hessenberg_;
    wr_.assign(order_, 0.0);
    wi_.assign(order_, 0.0);
    double unused = 0.0;
    lwork = -1;
    dhseqr_("E", "N", &m, &one, &m, h.data(), &m, wr_.data(), wi_.data(), &unused, &one, &size, &lwork,
            &info);
    work_.assign(std::max(static_cast<std::size_t>(size), order_), 0.0);
    lwork = static_cast<int>(work_.size());
    dhseqr_("E", "N", &m, &one, &m, h.data(), &m, wr_.data(), wi_.data(), &unused, &one, work_.data(), &lwork,
            &info);
    return info == 0;
  }

  // The eigenvector of eigenvalue i (its real and imaginary parts; a complex pair's member of
  // positive imaginary part) restricted to the elevation: the first n values (psi without
  // damping, to which the elevation of a mode is proportional). false when LAPACK fails.
  bool eigenvector(std::size_t i, std::vector<double>& re, std::vector<double>& im) {
    const int m = static_cast<int>(order_), one = 1;
    const bool complex_pair = wi_[i] != 0.0;
    const std::size_t first = complex_pair && wi_[i] < 0.0 ? i - 1 : i;
    std::vector<int> select(order_, 0);
    select[first] = 1;
    const int columns = complex_pair ? 2 : 1;
    std::vector<double> vr(order_ * static_cast<std::size_t>(columns), 0.0), work((order_ + 2) * order_);
    std::vector<int> ifailr(static_cast<std::size_t>(columns), 0);
    int found = 0, info = 0, ifaill = 0;
    double unused = 0.0;
    dhsein_("R", "Q", "N", select.data(), &m, hessenberg_.data(), &m, wr_.data(), wi_.data(), &unused, &one,
            vr.data(), &m, &columns, &found, work.data(), &ifaill, ifailr.data(), &info);
    if (info != 0 || found != columns) return false;
    // Back from the eigenvector of H to that of the matrix: Q v.
    int lwork = -1;
    double size = 0.0;
    dormhr_("L", "N", &m, &columns, &one, &m, matrix_.data(), &m, tau_.data(), vr.data(), &m, &size, &lwork,
            &info);
    work.assign(std::max(static_cast<std::size_t>(size), std::size_t{1}), 0.0);
    lwork = static_cast<int>(work.size());
    dormhr_("L", "N", &m, &columns, &one, &m, matrix_.data(), &m, tau_.data(), vr.data(), &m, work.data(),
            &lwork, &info);
    if (info != 0) return false;
    re.assign(vr.begin(), vr.begin() + static_cast<std::ptrdiff_t>(n_));
    im.assign(n_, 0.0);
    if (complex_pair)
      std::copy(vr.begin() + static_cast<std::ptrdiff_t>(order_),
                vr.begin() + static_cast<std::ptrdiff_t>(order_ + n_), im.begin());
    return true;
  }

  const linear_wave_model& model_;
  const grid& plain_;
  fft_layer& fft_;
  std::size_t n_;
  bool damped_;
  std::size_t order_;
  std::vector<double> matrix_, hessenberg_, tau_, work_, wr_, wi_;
  long long products_ = 0;
};

// The searches' Arnoldi and Lanczos bases.
constexpr double real_search_basis = 20.0;  // eigen_request's default
constexpr double fast_search_basis = 40.0;

}  // namespace

std::string wavenumber_words(const growing_wave& wave, const grid& plain) {
  std::string words = "k = " + free_form_rounded(wave.k, 4) + " rad/m";
  if (plain.nxh > 1 && wave.k <= plain.k[1]) words += ", the longest wave of the domain";
  return words;
}

double padded_nyquist_weight(const grid& plain, const grid& dealiased) {
  return plain.nx % 2 == 0 && dealiased.nx != plain.nx ? 2.0 : 1.0;
}

std::size_t dense_search_size(std::size_t n, bool damped) { return damped ? 2 * n : n; }

double growth_search_values(std::size_t n, bool symmetric, bool damped) {
  const double points = static_cast<double>(n);
  // The search of real growth: its basis and ARPACK's work, the damping, the preconditioner and
  // three work fields, and the eigenvector it keeps.
  const double real = eigen_work_values(points, real_search_basis, symmetric) + 7.0 * points;
  if (symmetric) return real;
  const std::size_t order = dense_search_size(n, damped);
  if (order <= dense_search_order) {
    // The matrix with its reflectors, its Hessenberg form and the copy the QR algorithm works on,
    // and the inverse iteration's work.
    const double m = static_cast<double>(order);
    return 4.0 * m * m + 40.0 * m;
  }
  // The state (2 n) in the fast search, whose basis is the larger; the searches run in turn.
  return std::max(real, eigen_work_values(2.0 * points, fast_search_basis, false) + 10.0 * points);
}

growth_verdict search_growing_wave(const linear_wave_model& model, const grid& plain, fft_layer& fft) {
  if (model.symmetric) return real_growth_search(model, plain, fft).run();
  const auto n = static_cast<std::size_t>(plain.nx);
  if (dense_search_size(n, !model.damping.empty()) <= dense_search_order)
    return dense_growth_search(model, plain, fft).run();
  // The eigenvalue of largest real part that the fast search finds is the fastest growth of all;
  // where it finds none, a slower real growth is searched for.
  const growth_verdict fast = fast_growth_search(model, plain, fft).run();
  if (fast.wave) return fast;
  growth_verdict verdict = real_growth_search(model, plain, fft).run();
  verdict.products += fast.products;
  return verdict;
}

}  // namespace nerix
