#include "physics/growth_search.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <optional>
#include <span>
#include <vector>

#include "framework/format.hpp"
#include "framework/listing.hpp"
#include "framework/stop_request.hpp"
#include "numerics/lanczos.hpp"

// LAPACK: eigenvalues and, optionally, eigenvectors of a real general matrix (Hessenberg
// reduction, then the QR algorithm of dhseqr).
extern "C" void dgeev_(const char* jobvl, const char* jobvr, const int* n, double* a, const int* lda,
                       double* wr, double* wi, double* vl, const int* ldvl, double* vr, const int* ldvr,
                       double* work, const int* lwork, int* info);

// LAPACK: selected eigenvalues and eigenvectors of a real symmetric matrix (dsyevr), and all of
// a symmetric-definite generalized problem A x = lambda B x (dsygv).
extern "C" void dsyevr_(const char* jobz, const char* range, const char* uplo, const int* n, double* a,
                        const int* lda, const double* vl, const double* vu, const int* il, const int* iu,
                        const double* abstol, int* m, double* w, double* z, const int* ldz, int* isuppz,
                        double* work, const int* lwork, int* iwork, const int* liwork, int* info);
extern "C" void dsygv_(const int* itype, const char* jobz, const char* uplo, const int* n, double* a,
                       const int* lda, double* b, const int* ldb, double* w, double* work, const int* lwork,
                       int* info);

namespace nerix {
namespace {

double dot(std::span<const double> a, std::span<const double> b) {
  return std::inner_product(a.begin(), a.end(), b.begin(), 0.0);
}

// The smallest eigenvalue of the real symmetric matrix `a` (order m, column-major, destroyed) and
// its unit eigenvector into `z` (m values), by LAPACK's dsyevr (Householder tridiagonalisation,
// then the relatively robust representations); nothing when LAPACK reports a failure.
std::optional<double> smallest_symmetric_eigenpair(std::vector<double>& a, std::size_t m,
                                                   std::vector<double>& z) {
  const int order = static_cast<int>(m);
  const char* jobz = "V";
  const double unused = 0.0, abstol = 0.0;
  const int first = 1;
  int found = 0, info = 0;
  std::vector<double> w(m);
  z.assign(m, 0.0);
  std::vector<int> isuppz(2);
  double work_size = 0.0;
  int iwork_size = 0, lwork = -1, liwork = -1;
  dsyevr_(jobz, "I", "U", &order, a.data(), &order, &unused, &unused, &first, &first, &abstol, &found,
          w.data(), z.data(), &order, isuppz.data(), &work_size, &lwork, &iwork_size, &liwork, &info);
  if (info != 0) return std::nullopt;
  lwork = static_cast<int>(work_size);
  liwork = iwork_size;
  std::vector<double> work(static_cast<std::size_t>(lwork));
  std::vector<int> iwork(static_cast<std::size_t>(liwork));
  dsyevr_(jobz, "I", "U", &order, a.data(), &order, &unused, &unused, &first, &first, &abstol, &found,
          w.data(), z.data(), &order, isuppz.data(), work.data(), &lwork, iwork.data(), &liwork, &info);
  if (info != 0 || found != 1) return std::nullopt;
  return w[0];
}

// The columns of L, each from the unit potential at one point of the plain grid, into rows 0 to
// nx - 1 of the column-major matrix `a` (leading dimension `lda`) from column `first` on.
void operator_columns(const linear_wave_model& model, const grid& plain, fft_layer& fft,
                      std::vector<double>& a, std::size_t lda, std::size_t first) {
  const auto n = static_cast<std::size_t>(plain.nx);
  field2d unit(plain.nx, 1), column(plain.nx, 1);
  spectrum2d hat(plain.nxh, 1);
  for (std::size_t j = 0; j < n; ++j) {
    poll_stop_request();
    unit.fill(0.0);
    unit[j] = 1.0;
    fft.fft_forward_into(unit, hat);
    model.dirichlet_to_neumann(hat, column);
    std::copy(column.begin(), column.end(), a.begin() + static_cast<std::ptrdiff_t>((first + j) * lda));
  }
}

// Where a growing mode z lives, L z at hand: the point of its most negative energy density z L z
// and the wavenumber of the most negative share Re(conj(z_k) (L z)_k) of its energy <z, L z>
// (the largest elevation would name the longest waves, which any mode that is a potential over a
// slope holds: the potential of a velocity localised there is a step).
struct energy_place {
  std::size_t x_at = 0, k_at = 1;
};
energy_place most_negative_energy(std::span<const double> z, std::span<const double> lz, const grid& plain,
                                  fft_layer& fft) {
  energy_place at;
  for (std::size_t i = 0; i < z.size(); ++i)
    if (z[i] * lz[i] < z[at.x_at] * lz[at.x_at]) at.x_at = i;
  spectrum2d z_hat(plain.nxh, 1), lz_hat(plain.nxh, 1);
  fft.fft_forward_into(const_field_view(z.data(), plain.nx, 1), z_hat);
  fft.fft_forward_into(const_field_view(lz.data(), plain.nx, 1), lz_hat);
  double lowest = 0.0;
  for (std::size_t i = 1; i < z_hat.size(); ++i) {
    const double share = (std::conj(z_hat[i]) * lz_hat[i]).real();
    if (share < lowest) {
      lowest = share;
      at.k_at = i;
    }
  }
  return at;
}

// The searches measured took 10 to 120 steps, on grids of 64 to 131072 points; the Lanczos
// vectors are kept (for the reorthogonalisation): up to 64 MB of them, and 50 vectors on a grid
// of more than 167772 points. A search that reaches the last step undecided says so.
int steps_for(int n) { return std::min(n - 1, std::clamp((1 << 23) / n, 50, 300)); }

// When nothing grows. Where L has a negative eigenvalue the smallest Ritz value turned negative
// within 2 to 17 steps in each of 44 searches that found one (the beds of docs/input.md, slopes,
// shelves, banks, trenches and steps, on grids of 128 to 262144 points; 17 steps for a wave
// e-folding in 46 s on 32768 points). Where it has none, the smallest Ritz value converges to 1e-2
// of itself within a few steps where the bottom of B's spectrum is isolated, but to 1e-3 it took
// 80 steps and more (beyond the 64 steps of 131072 points) where the bottom is a cluster: every
// wave over a flat shallow shelf or the crest of a bank has B about 1. Only the sign matters: the
// search settles once the smallest Ritz value is positive and converged to 1e-2 of itself after
// at least `settle_steps` steps, three times the most a negative eigenvalue took to show (the 169
// searches of the same set that found none settled within 50 to 99 steps).
constexpr int settle_steps = 50;

// Lanczos' method (Golub & Van Loan, Matrix Computations, 4th ed., 10.1) on the operator
// preconditioned by the flat-bottom operator of the shallowest depth, p(k) = |k| tanh(hmin |k|):
// B = S L S with S = p^(-1/2). B is congruent to L, so it has as many negative eigenvalues
// (Sylvester's law of inertia), and its spectrum is compact: |k| b(x, k)/p(k) lies between about
// 1 and hmax/hmin for a blend that follows the depth, where L's spans |k| tanh(hmin |k|) from
// the longest to the shortest wave. A negative eigenvalue of B stands far apart from the rest and
// appears within a few steps; the search ends once the smallest Ritz value is positive and
// converged.
//
// What L cannot see is kept out of the search: the mean (k = 0), which is no wave, and on a grid
// without dealiasing the Nyquist mode, which the x-derivative of the real transform maps to zero.
// Their eigenvalue 0 of B would otherwise be the smallest Ritz value wherever nothing grows, on
// which the search settles only once its residual has fallen to the rounding of a Ritz value at 0
// (the criterion is relative), or not at all: on a shelf of 10 m to 1 m on 64 points without
// dealiasing (peak period 6 s, where nothing grows) it ran out of steps so. S is set to 0 on them, so that B
// removes them from whatever it is given, and the iteration keeps them out of its basis: the rounding of the
// transforms leaves a part of them in every vector, which the normalisation of a tiny next vector magnifies
// where the basis nears an invariant space (slopes of 1:100 on 131072 and 262144 points: a Ritz value of
// 1e-11, on which the search settled, or which held it undecided to its last step).
//
// A negative Ritz value is confirmed on L itself: the Rayleigh quotient rho = <z, L z>/<z, z> of
// the mode z = S y (y the Ritz vector) is an upper bound of L's smallest eigenvalue, so rho < 0
// proves a mode that grows at least as fast as exp(sqrt(-g rho) t). L is symmetric up to the
// aliasing of the weighted products (a few parts in a million); its symmetric part decides. B's
// eigenvectors are not L's: B weighs the long waves up, so its most negative mode mixes L's with
// longer waves and grows slower than L's fastest (on the example's sandbank once in 30 m of water
// at a peak period of 4.65 s: e-folding in 70.7 s on 131072 points against 52 s on 4096). The rate
// is therefore taken from the best Rayleigh quotient of L over the whole Krylov space S Q that the
// search has spanned (a Rayleigh-Ritz projection: the smallest theta of T c = theta M c, with
// T = Q^T B Q the Lanczos tridiagonal and M = Q^T S^2 Q), still an upper bound of L's smallest
// eigenvalue and nearer to it: on the same bank 51.7 s on 4096 points and 55.0 s on 131072, where
// L's fastest wave e-folds in 48.5 s. Where several waves grow the bound may be a slower one's
// (4.6 s for 3.5 s over a shelf of 50 m to 5 m on 256 points).
class growth_search {
 public:
  growth_search(const linear_wave_model& model, const grid& plain, fft_layer& fft)
      : model_(model),
        plain_(plain),
        fft_(fft),
        n_(static_cast<std::size_t>(plain.nx)),
        nk_(static_cast<std::size_t>(plain.nxh)),
        // A Rayleigh quotient of L below -tolerance is a growing mode: it is far above the
        // rounding of <z, L z> (L's largest eigenvalue is about kxmax) and far below any growth a
        // run would see (omega^2 = -g tolerance grows e-fold in about 10^4 s for kxmax = 1 rad/m).
        tolerance_(1e-9 * plain.kxmax),
        plain_hat_(plain.nxh, 1),
        mode_(plain.nx, 1),
        l_mode_(plain.nx, 1) {
    assert(plain.ny == 1);
    scale_ = preconditioner();
  }

  growth_verdict run() {
    lanczos_smallest lanczos(
        [this](std::span<const double> v, std::span<double> bv) {
          poll_stop_request();
          apply(const_field_view(v.data(), plain_.nx, 1), field_view(bv.data(), plain_.nx, 1), scale_);
        },
        lanczos_start(), steps_for(plain_.nx), unseen_);
    while (lanczos.step()) {
      if (lanczos.ritz_value() < 0.0) {
        const double rho = confirm(lanczos);
        if (grows(rho, lanczos)) return {describe(refine(lanczos, rho), converged(lanczos)), true};
      }
      if (settled(lanczos)) return {std::nullopt, true};
    }
    // Out of steps, or the tridiagonal eigenproblem failed (which a symmetric one does not).
    return {std::nullopt, false};
  }

 private:
  // S = p^(-1/2) on the plain half layout; 0 at k = 0, and at the Nyquist mode where L maps it
  // to zero. The modes where S is 0 go into unseen_, as unit vectors of the plain grid.
  std::vector<double> preconditioner() {
    const double h = model_.shallowest;
    std::vector<double> scale(nk_, 0.0);
    for (std::size_t i = 1; i < nk_; ++i) {
      const double k = plain_.k[i];
      scale[i] = 1.0 / std::sqrt(k * std::tanh(h * k));
    }
    const double unit = 1.0 / std::sqrt(static_cast<double>(n_));
    unseen_.assign(1, std::vector<double>(n_, unit));
    if (plain_.nx % 2 == 0) {
      for (std::size_t i = 0; i < n_; ++i) mode_[i] = i % 2 == 0 ? 1.0 : -1.0;
      apply(mode_, l_mode_);
      double largest = 0.0;
      for (double v : l_mode_) largest = std::max(largest, std::abs(v));
      if (largest <= 1e-10 * plain_.kxmax) {
        scale[nk_ - 1] = 0.0;
        unseen_.emplace_back(mode_.begin(), mode_.end());
        for (double& v : unseen_.back()) v *= unit;
      }
    }
    return scale;
  }

  // The first Lanczos vector: a fixed pseudo-random start (a 64-bit linear congruential
  // sequence), so that a run is repeatable and every eigenvector has a share in it.
  static std::vector<double> lanczos_start(std::size_t n) {
    std::vector<double> v(n);
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    for (double& value : v) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      value = static_cast<double>(state >> 11) * 0x1.0p-53 - 0.5;
    }
    return v;
  }
  std::vector<double> lanczos_start() const { return lanczos_start(n_); }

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

  // f := S f (in place, through its spectrum).
  void precondition(field_view f) {
    fft_.fft_forward_into(f, plain_hat_);
    for (std::size_t i = 0; i < nk_; ++i) plain_hat_[i] *= scale_[i];
    fft_.fft_backward_into(plain_hat_, f);
  }

  // The Rayleigh quotient <z, L z>/<z, z> of the mode in mode_ (L z into l_mode_).
  double rayleigh_quotient() {
    apply(mode_, l_mode_);
    return dot(mode_.span(), l_mode_.span()) / dot(mode_.span(), mode_.span());
  }

  // The mode z = S y of the Ritz vector y into mode_, and its Rayleigh quotient on L.
  double confirm(const lanczos_smallest& lanczos) {
    lanczos.ritz_vector(mode_.span());
    precondition(mode_);
    return rayleigh_quotient();
  }

  // The best Rayleigh quotient of L over the Krylov space S Q spanned, with its mode in mode_ and
  // L z in l_mode_; the mode of the Ritz vector (rho, in mode_ already) where the projection
  // gives nothing better (or M is not numerically positive definite).
  double refine(const lanczos_smallest& lanczos, double rho) {
    const int m = lanczos.steps();
    const auto size = static_cast<std::size_t>(m);
    std::vector<double> t(size * size, 0.0), s2(size * size, 0.0);
    const std::vector<double>& alpha = lanczos.diagonal();
    const std::vector<double>& beta = lanczos.off_diagonal();
    for (std::size_t j = 0; j < size; ++j) {
      t[j + j * size] = alpha[j];
      if (j + 1 < size) t[(j + 1) + j * size] = t[j + (j + 1) * size] = beta[j];
    }
    // M_ij = <q_i, S^2 q_j>, one transform pair per column.
    field2d squared(plain_.nx, 1);
    for (int j = 0; j < m; ++j) {
      poll_stop_request();
      const std::span<const double> q = lanczos.basis_vector(j);
      fft_.fft_forward_into(const_field_view(q.data(), plain_.nx, 1), plain_hat_);
      for (std::size_t i = 0; i < nk_; ++i) plain_hat_[i] *= scale_[i] * scale_[i];
      fft_.fft_backward_into(plain_hat_, squared);
      for (int i = 0; i <= j; ++i) {
        const double v = dot(lanczos.basis_vector(i), squared.span());
        s2[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * size] = v;
        s2[static_cast<std::size_t>(j) + static_cast<std::size_t>(i) * size] = v;
      }
    }
    const std::optional<std::vector<double>> c = smallest_generalized(t, s2, size);
    if (!c) return rho;
    const field2d ritz_mode = mode_;
    mode_.fill(0.0);
    for (int j = 0; j < m; ++j) {
      const std::span<const double> q = lanczos.basis_vector(j);
      const double cj = (*c)[static_cast<std::size_t>(j)];
      for (std::size_t i = 0; i < n_; ++i) mode_[i] += cj * q[i];
    }
    precondition(mode_);
    const double refined = rayleigh_quotient();
    if (refined < rho) return refined;
    mode_ = ritz_mode;
    return rayleigh_quotient();
  }

  // The eigenvector c of the smallest eigenvalue of T c = theta M c (T, M symmetric of order m,
  // M positive definite; both destroyed), by LAPACK's dsygv; nothing when M is not numerically
  // positive definite or LAPACK fails.
  static std::optional<std::vector<double>> smallest_generalized(std::vector<double>& t,
                                                                 std::vector<double>& s2, std::size_t m) {
    const int order = static_cast<int>(m), type = 1;
    std::vector<double> w(m);
    double work_size = 0.0;
    int lwork = -1, info = 0;
    dsygv_(&type, "V", "U", &order, t.data(), &order, s2.data(), &order, w.data(), &work_size, &lwork, &info);
    if (info != 0) return std::nullopt;
    lwork = static_cast<int>(work_size);
    std::vector<double> work(static_cast<std::size_t>(lwork));
    dsygv_(&type, "V", "U", &order, t.data(), &order, s2.data(), &order, w.data(), work.data(), &lwork,
           &info);
    if (info != 0) return std::nullopt;
    return std::vector<double>(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(m));
  }

  // A growing mode is certain once its Rayleigh quotient is negative beyond rounding; it is
  // taken when its Ritz value has converged to two digits (a few more steps give its rate to a
  // few digits), or when no step is left to improve it.
  static bool converged(const lanczos_smallest& lanczos) {
    return lanczos.residual() <= 1e-2 * -lanczos.ritz_value() || lanczos.spans_invariant_subspace();
  }
  bool grows(double rho, const lanczos_smallest& lanczos) const {
    return rho < -tolerance_ && (converged(lanczos) || lanczos.last_step());
  }

  // Converged (see `settle_steps`), or the search has spanned an invariant space of B: nothing
  // grows.
  static bool settled(const lanczos_smallest& lanczos) {
    return (lanczos.steps() >= settle_steps && lanczos.residual() <= 1e-2 * std::abs(lanczos.ritz_value())) ||
           lanczos.spans_invariant_subspace();
  }

  // The growing wave of the mode in mode_ (L z in l_mode_) of Rayleigh quotient rho.
  growing_wave describe(double rho, bool converged) {
    const energy_place at = most_negative_energy(mode_.span(), l_mode_.span(), plain_, fft_);
    return {std::sqrt(-model_.g * rho), plain_.x[at.x_at], plain_.k[at.k_at], converged};
  }

  const linear_wave_model& model_;
  const grid& plain_;
  fft_layer& fft_;
  std::size_t n_;   // points of the plain grid
  std::size_t nk_;  // values of its half spectrum
  double tolerance_;
  spectrum2d plain_hat_;
  field2d mode_, l_mode_;                    // z and L z
  std::vector<std::vector<double>> unseen_;  // what L maps to zero, kept out of the search
  std::vector<double> scale_;
};

// The search of a symmetric L with a wave maker's damping d(x). The damped system
//   psi_tt + 2 d psi_t + g K psi = 0,   K = L + d^2/g,
// keeps the energy 1/2 |psi_t|^2 + g/2 <psi, K psi> or loses it to the damping, so no wave grows
// while K is positive; where K has a negative eigenvalue a wave grows (the inertia theorem of
// damped systems: as many eigenvalues with Re s > 0 as K has negative ones). Every such s is
// real: an eigenvector z gives s^2 + 2 s <z, d z> + g <z, K z> = 0 (unit z), whose roots are
// complex only as a pair of real part -<z, d z> <= 0.
//
// d^2 adds no negative energy, so where L has no negative eigenvalue K has none either, and the
// search of L (Lanczos' method, any grid) decides. Where L has one, the damping zones may absorb
// the wave or not: K decides, and Lanczos' method cannot be trusted with it: d^2/g lifts the long
// waves in the zones by orders of magnitude in the preconditioned operator, and a small negative
// eigenvalue of K is missed (a bank at the periodic seam, 512 points: with zones of 100 to 200 m
// it settled positive where the damped system grows e-folding in 48 to 113 s, with 50 m it named
// e-folding in 500 s for 47 s). K is searched as a dense matrix instead, on grids of up to
// `damped_search_points`:
// all columns (one application of L each) and LAPACK's smallest eigenpair. The rate of a negative
// K is that of the largest root s of det(s^2 + 2 s D + g K) = 0: Q(s) = s^2 + 2 s D + g K grows with
// s (its derivative 2 s + 2 D is positive), so its smallest eigenvalue mu(s) rises through zero
// once, at that root; each step takes the unit eigenvector z of mu at the current s and moves s
// to the root of z's quadratic, which matches mu and its slope there (a Newton step from below,
// converging in a few steps). On a larger grid the wave of L is returned, marked undamped: the
// check cannot say whether the zones absorb it, and refuses it all the same. A wave maker's run is
// forced, so the run's judgement of its energy does not watch it: a refusal that may be too strict
// (its message says why, and that the grid of 2048 points decides) is safer than a pass that lets
// a wave grow.
class stiffness_growth_search {
 public:
  stiffness_growth_search(const linear_wave_model& model, const grid& plain, fft_layer& fft)
      : model_(model), plain_(plain), fft_(fft), n_(static_cast<std::size_t>(plain.nx)) {}

  growth_verdict run() {
    form_matrix();
    std::vector<double> a = stiffness_;
    std::vector<double> z;
    const std::optional<double> lowest = smallest_symmetric_eigenpair(a, n_, z);
    if (!lowest) return {std::nullopt, false};
    if (!(*lowest < -1e-9 * plain_.kxmax)) return {std::nullopt, true};
    double s = root(z);
    for (int step = 0; step < 20; ++step) {
      poll_stop_request();
      a = stiffness_;
      for (std::size_t i = 0; i < n_; ++i) {
        for (std::size_t j = 0; j < n_; ++j) a[i + j * n_] *= model_.g;
        a[i + i * n_] += s * s + 2.0 * s * model_.damping[i];
      }
      std::vector<double> next;
      if (!smallest_symmetric_eigenpair(a, n_, next)) break;
      const double moved = root(next);
      if (!(moved > s)) break;
      z = std::move(next);
      const bool done = moved - s <= 1e-3 * s;  // the three digits a refusal prints
      s = moved;
      if (done) break;
    }
    return {describe(z, s), true};
  }

 private:
  // K = (L + L^T)/2 + d^2/g, column j from the unit potential at point j.
  void form_matrix() {
    const std::size_t n = n_;
    stiffness_.assign(n * n, 0.0);
    operator_columns(model_, plain_, fft_, stiffness_, n, 0);
    for (std::size_t j = 0; j < n; ++j)
      for (std::size_t i = 0; i < j; ++i)
        stiffness_[i + j * n] = stiffness_[j + i * n] = 0.5 * (stiffness_[i + j * n] + stiffness_[j + i * n]);
    for (std::size_t i = 0; i < n; ++i)
      stiffness_[i + i * n] += model_.damping[i] * model_.damping[i] / model_.g;
  }

  // The growing root of s^2 + 2 s <z, d z> + g <z, K z> = 0 for the unit vector z (0 when
  // <z, K z> is not negative).
  double root(const std::vector<double>& z) const {
    double dz = 0.0, kz = 0.0;
    for (std::size_t i = 0; i < n_; ++i) dz += model_.damping[i] * z[i] * z[i];
    for (std::size_t j = 0; j < n_; ++j) {
      double column = 0.0;
      for (std::size_t i = 0; i < n_; ++i) column += stiffness_[i + j * n_] * z[i];
      kz += z[j] * column;
    }
    if (!(kz < 0.0)) return 0.0;
    return -dz + std::sqrt(dz * dz - model_.g * kz);
  }

  // The growing wave of the mode z: where its energy under L is most negative.
  growing_wave describe(const std::vector<double>& z, double rate) {
    field2d mode(plain_.nx, 1), l_mode(plain_.nx, 1);
    std::copy(z.begin(), z.end(), mode.begin());
    spectrum2d hat(plain_.nxh, 1);
    fft_.fft_forward_into(mode, hat);
    model_.dirichlet_to_neumann(hat, l_mode);
    const energy_place at = most_negative_energy(mode.span(), l_mode.span(), plain_, fft_);
    return {rate, plain_.x[at.x_at], plain_.k[at.k_at], true};
  }

  const linear_wave_model& model_;
  const grid& plain_;
  fft_layer& fft_;
  std::size_t n_;
  std::vector<double> stiffness_;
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
    operator_columns(model_, plain_, fft_, matrix_, m, damped_ ? n : 0);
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

std::string wavenumber_words(const growing_wave& wave, const grid& plain) {
  std::string words = "k = " + free_form_rounded(wave.k, 4) + " rad/m";
  if (plain.nxh > 1 && wave.k <= plain.k[1]) words += ", the longest wave of the domain";
  return words;
}

void print_undamped_note(const growing_wave& wave, const grid& plain) {
  if (!wave.undamped) return;
  print_line("       That is its growth without the wave maker's damping zones: whether they absorb it is");
  print_line("       searched on grids of up to ", static_cast<long long>(damped_search_points),
             " points, and this grid has ", plain.nx, ".");
}

std::size_t dense_search_size(std::size_t n, bool damped) { return damped ? 2 * n : n; }

int lanczos_steps(int n) { return steps_for(n); }

growth_verdict search_growing_wave(const linear_wave_model& model, const grid& plain, fft_layer& fft) {
  if (!model.symmetric) return dense_growth_search(model, plain, fft).run();
  growth_verdict free = growth_search(model, plain, fft).run();
  if (model.damping.empty() || (free.decided && !free.wave)) return free;
  if (static_cast<std::size_t>(plain.nx) <= damped_search_points)
    return stiffness_growth_search(model, plain, fft).run();
  if (free.wave) free.wave->undamped = true;
  return free;
}

}  // namespace nerix
