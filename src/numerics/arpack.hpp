#pragma once
/// A few eigenpairs of a large real operator known only by its action, by ARPACK-ng (Lehoucq,
/// Sorensen & Yang, ARPACK Users' Guide, SIAM 1998): the implicitly restarted Lanczos method for a
/// symmetric operator (dsaupd, dseupd) and the implicitly restarted Arnoldi method for a
/// non-symmetric one (dnaupd, dneupd).
///
/// ARPACK is driven by reverse communication: it returns to the caller for every product of the
/// operator with a vector, and the caller applies the operator and calls it again. Each return is a
/// safe point where a stop request is heard (`poll_stop_request`), so a search on a large grid
/// stops within one product of the operator. The work held is `basis` vectors of n values and a
/// few more (see `eigen_work_values`), allocated per call: the searches run when a run is set up,
/// never in its time stepping.
#include <complex>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace nerix {

/// y = A x for vectors of n values (they do not overlap). It may throw (a stop request), which
/// abandons the search.
using linear_operator = std::function<void(std::span<const double> x, std::span<double> y)>;

/// What a search asks of ARPACK.
struct eigen_request {
  int wanted = 1;  ///< eigenvalues wanted (nev)
  int basis = 20;  ///< vectors of the Lanczos or Arnoldi basis (ncv), at most n
  /// Relative accuracy of each Ritz value: its residual is below tolerance |value| (ARPACK's
  /// criterion; below the unit roundoff^(2/3) of the operator's scale for a value near 0).
  double tolerance = 1e-9;
  int max_restarts = 300;  ///< implicit restarts before the search gives up
  /// The start vector (n values); empty: a fixed pseudo-random one, so that a run is repeatable
  /// and every eigenvector has a share in it.
  std::span<const double> start = {};
};

/// A real eigenpair with a unit eigenvector.
struct symmetric_eigenpair {
  double value = 0.0;
  std::vector<double> vector;
};

/// The smallest eigenvalue of the symmetric operator `a` on vectors of n values and its unit
/// eigenvector ("SA"); nothing when it has not converged within the restarts allowed, or ARPACK
/// reports a fault. `products`, when given, is increased by the operator products made.
std::optional<symmetric_eigenpair> smallest_symmetric_eigenpair(std::size_t n, const linear_operator& a,
                                                                const eigen_request& request,
                                                                long long* products = nullptr);

/// An eigenpair of a real non-symmetric operator: the value and its eigenvector re + i im (im
/// zero for a real value; a complex pair is returned as its member of positive imaginary part).
struct eigenpair {
  std::complex<double> value;
  std::vector<double> re, im;
};

/// Where on the spectrum a non-symmetric search looks.
enum class spectrum_end {
  smallest_real,  ///< the eigenvalues of smallest real part ("SR")
  largest_real,   ///< the eigenvalues of largest real part ("LR")
};

/// The eigenpairs of the non-symmetric operator `a` at the end `end` of its spectrum that have
/// converged within the restarts allowed (up to `wanted`, a complex pair counting as one, in
/// ARPACK's order); none when ARPACK reports a fault. `products` as for the symmetric search.
std::vector<eigenpair> extreme_eigenpairs(std::size_t n, const linear_operator& a, spectrum_end end,
                                          const eigen_request& request, long long* products = nullptr);

/// The values (doubles) a search of n values with a basis of ncv vectors holds at its largest:
/// the basis, ARPACK's work and the eigenvectors returned.
double eigen_work_values(double n, double ncv, bool symmetric);

}  // namespace nerix
