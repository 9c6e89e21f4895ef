#pragma once
/// The smallest eigenvalue of a real symmetric operator known only by its action, by Lanczos'
/// method (Golub & Van Loan, Matrix Computations, 4th ed., 10.1), and the smallest eigenpair of a
/// symmetric tridiagonal matrix (LAPACK dstevx) that it rests on.
///
/// The iteration keeps every Lanczos vector and reorthogonalises each new one against all of them
/// twice (classical Gram-Schmidt), so the basis stays orthonormal to rounding and no spurious
/// copies of converged eigenvalues appear; the price is n values per step. The caller steps the
/// iteration and decides after every step, from the smallest Ritz value, its residual and its
/// vector, whether it has what it needs: the iteration itself sets no tolerance.
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "numerics/array2d.hpp"

namespace nerix {

/// The smallest eigenvalue of the symmetric tridiagonal matrix of diagonal `alpha` (m values) and
/// off-diagonal `beta` (at least m - 1 values, of which the first m - 1 are taken), with its unit
/// eigenvector, by LAPACK's dstevx (bisection and inverse iteration). Keeps its work arrays from
/// one call to the next.
class tridiagonal_smallest_eigenpair {
 public:
  /// The eigenvalue, and its eigenvector into `vector` (resized to m values); nothing when LAPACK
  /// reports a failure (which a symmetric tridiagonal matrix does not give) or m is 0.
  std::optional<double> operator()(const std::vector<double>& alpha, const std::vector<double>& beta,
                                   std::vector<double>& vector);

 private:
  std::vector<double> d_, e_, eigenvalues_, work_;
  std::vector<int> iwork_, ifail_;
};

/// Lanczos' iteration for the smallest eigenvalue of a symmetric operator A on vectors of n
/// values. After every `step`, the smallest Ritz value theta (the smallest eigenvalue of A
/// restricted to the Krylov space spanned so far, an upper bound of A's smallest), the norm of
/// its residual A y - theta y for the unit Ritz vector y, and y itself are at hand.
///
/// A is given as a function that writes A v into `av` (n values each; they do not overlap); it
/// is called once per step, on a vector of the basis. Not reentrant; the operator may throw (a
/// stop request), which leaves the iteration unusable.
class lanczos_smallest {
 public:
  using linear_map = std::function<void(std::span<const double> v, std::span<double> av)>;

  /// Room for `steps_max` steps (steps_max n values kept) from the vector `start` (n values).
  /// `kept_out` (orthonormal vectors of n values, none by default) spans a space that the
  /// iteration keeps out of its basis: the start and every new vector are orthogonalised against
  /// it along with the basis. A space that A maps to zero belongs there: a basis vector that
  /// strays into it (the rounding of the operator, magnified where the basis nears an invariant
  /// space and the next vector is tiny) brings its eigenvalue 0 into the Ritz values, where it
  /// can hold the smallest one from converging.
  lanczos_smallest(linear_map a, std::span<const double> start, int steps_max,
                   std::vector<std::vector<double>> kept_out = {});

  /// Extends the basis by one vector (A applied to the newest, orthogonalised against all) and
  /// finds the smallest Ritz value and its vector. false, with nothing changed, once `steps_max`
  /// steps have been taken; false also when the tridiagonal eigenproblem fails (which a symmetric
  /// tridiagonal matrix does not make it do), after which the iteration is spent.
  bool step();

  /// Steps taken (the dimension m of the Krylov space).
  int steps() const { return static_cast<int>(alpha_.size()); }
  /// Whether the last step allowed has been taken.
  bool last_step() const { return steps() == steps_max_; }
  /// The smallest Ritz value theta after the last step.
  double ritz_value() const { return theta_; }
  /// |A y - theta y| for the unit Ritz vector y: the norm of the next Lanczos vector before it
  /// is normalised, times the last component of y in the basis.
  double residual() const { return residual_; }
  /// Whether the basis spans a space that A maps into itself (to rounding): the next vector is
  /// below 1e-12 of the largest diagonal value so far (or not a number). Every Ritz value is then
  /// an eigenvalue of A, and no further step can add to it.
  bool spans_invariant_subspace() const { return !(next_norm_ > 1e-12 * largest_alpha_); }
  /// The Ritz vector y of the smallest Ritz value, in the original space, into `y` (n values).
  void ritz_vector(std::span<double> y) const;
  /// Lanczos vector j (0 <= j < steps()) of the orthonormal basis Q (n values), and the diagonal
  /// and off-diagonal of the tridiagonal T = Q^T A Q (steps() and steps() - 1 values): for a
  /// Rayleigh-Ritz projection of another operator on the Krylov space.
  std::span<const double> basis_vector(int j) const;
  const std::vector<double>& diagonal() const { return alpha_; }
  const std::vector<double>& off_diagonal() const { return beta_; }

 private:
  // w := w minus its projection on the space kept out.
  void keep_out(double* w) const;

  linear_map a_;
  std::size_t n_;
  int steps_max_;
  aligned_vector<double> basis_;  // steps_max n values: the Lanczos vectors q_0, q_1, ...
  aligned_vector<double> next_;   // the next Lanczos vector before it is normalised
  std::vector<std::vector<double>> kept_out_;
  std::vector<double> alpha_, beta_, ritz_;
  tridiagonal_smallest_eigenpair smallest_;
  double largest_alpha_ = 0.0;
  double next_norm_ = 0.0;
  double theta_ = 0.0;
  double residual_ = 0.0;
};

}  // namespace nerix
