// Lanczos' iteration and the tridiagonal eigenpair it rests on, against spectra known in closed
// form: the second-difference matrix, -u(i-1) + 2 u(i) - u(i+1), with the eigenvalues
// 2 - 2 cos(j pi/(n+1)) and the eigenvectors sin(i j pi/(n+1)).
#include "numerics/lanczos.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <span>
#include <vector>

namespace nerix {
namespace {

constexpr double pi = std::numbers::pi;

// The smallest eigenvalue of the n by n second-difference matrix, shifted by `shift`.
double smallest_second_difference(int n, double shift) { return 2.0 - 2.0 * std::cos(pi / (n + 1)) + shift; }

// The second-difference matrix (zero outside 0 .. n-1) plus shift times the identity, by its action.
lanczos_smallest::linear_map second_difference(double shift) {
  return [shift](std::span<const double> v, std::span<double> av) {
    const std::size_t n = v.size();
    for (std::size_t i = 0; i < n; ++i)
      av[i] = (2.0 + shift) * v[i] - (i > 0 ? v[i - 1] : 0.0) - (i + 1 < n ? v[i + 1] : 0.0);
  };
}

std::vector<double> unit_start(std::size_t n) {
  std::vector<double> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = 1.0 + 0.3 * std::cos(1.7 * static_cast<double>(i));
  double norm = 0.0;
  for (double x : v) norm += x * x;
  for (double& x : v) x /= std::sqrt(norm);
  return v;
}

// The smallest eigenpair of tridiag(-1, 2, -1) for sizes from 1 up; off-diagonal values beyond
// the first m - 1 are not read.
TEST(TridiagonalSmallestEigenpair, SecondDifferenceMatrix) {
  for (const int m : {1, 2, 7, 60}) {
    SCOPED_TRACE(m);
    const std::vector<double> alpha(static_cast<std::size_t>(m), 2.0);
    std::vector<double> beta(static_cast<std::size_t>(m - 1), -1.0);
    beta.push_back(1e300);
    std::vector<double> vector;
    tridiagonal_smallest_eigenpair smallest;
    const std::optional<double> lambda = smallest(alpha, beta, vector);
    ASSERT_TRUE(lambda.has_value());
    EXPECT_NEAR(*lambda, smallest_second_difference(m, 0.0), 1e-14);
    ASSERT_EQ(vector.size(), static_cast<std::size_t>(m));
    const double sign = vector[0] > 0.0 ? 1.0 : -1.0;
    for (int i = 0; i < m; ++i)
      EXPECT_NEAR(sign * vector[static_cast<std::size_t>(i)],
                  std::sqrt(2.0 / (m + 1)) * std::sin((i + 1) * pi / (m + 1)), 1e-12);
  }
}

// Step by step the smallest Ritz value falls (the Ritz values of a growing Krylov space interlace)
// and never below the smallest eigenvalue; the residual reported is |A y - theta y| of the Ritz
// vector, which has unit length. Once n steps have spanned the whole space, it is invariant and
// the Ritz value is the eigenvalue; no step is left.
TEST(LanczosSmallest, ConvergesToTheSmallestEigenvalueFromAbove) {
  const int n = 40;
  const double shift = -0.01;  // makes the smallest eigenvalue negative, -0.0042
  const double lambda = smallest_second_difference(n, shift);
  const lanczos_smallest::linear_map a = second_difference(shift);
  lanczos_smallest lanczos(a, unit_start(n), n);
  double previous = INFINITY;
  std::vector<double> y(n), ay(n);
  while (lanczos.step()) {
    SCOPED_TRACE(lanczos.steps());
    const double theta = lanczos.ritz_value();
    EXPECT_LE(theta, previous + 1e-14);
    EXPECT_GE(theta, lambda - 1e-14);
    previous = theta;
    lanczos.ritz_vector(y);
    a(y, ay);
    double norm = 0.0, residual = 0.0;
    for (int i = 0; i < n; ++i) {
      norm += y[i] * y[i];
      residual += (ay[i] - theta * y[i]) * (ay[i] - theta * y[i]);
    }
    EXPECT_NEAR(norm, 1.0, 1e-13);
    EXPECT_NEAR(lanczos.residual(), std::sqrt(residual), 1e-12);
    if (lanczos.spans_invariant_subspace()) break;
  }
  EXPECT_EQ(lanczos.steps(), n);
  EXPECT_TRUE(lanczos.last_step());
  EXPECT_TRUE(lanczos.spans_invariant_subspace());
  EXPECT_NEAR(lanczos.ritz_value(), lambda, 1e-13);
  EXPECT_FALSE(lanczos.step());
  EXPECT_EQ(lanczos.steps(), n);
}

// A start in the span of three eigenvectors of a diagonal operator stays in it: three steps
// span an invariant space, and the smallest Ritz value is the smallest of the three eigenvalues.
TEST(LanczosSmallest, AStartInAnInvariantSpaceEndsThere) {
  const std::vector<double> diagonal = {3.0, -2.0, 5.0, 0.5, 7.0, 1.5};
  lanczos_smallest lanczos(
      [&](std::span<const double> v, std::span<double> av) {
        for (std::size_t i = 0; i < v.size(); ++i) av[i] = diagonal[i] * v[i];
      },
      std::vector<double>{0.6, 0.0, 0.0, 0.48, 0.64, 0.0}, 6);
  for (int step = 1; step <= 3; ++step) {
    ASSERT_TRUE(lanczos.step());
    EXPECT_EQ(lanczos.spans_invariant_subspace(), step == 3);
  }
  EXPECT_NEAR(lanczos.ritz_value(), 0.5, 1e-14);
  EXPECT_LT(lanczos.residual(), 1e-14);
}

}  // namespace
}  // namespace nerix
