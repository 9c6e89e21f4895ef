#include "numerics/lanczos.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <utility>

// LAPACK: selected eigenvalues and eigenvectors of a real symmetric tridiagonal matrix.
extern "C" void dstevx_(const char* jobz, const char* range, const int* n, double* d, double* e,
                        const double* vl, const double* vu, const int* il, const int* iu,
                        const double* abstol, int* m, double* w, double* z, const int* ldz, double* work,
                        int* iwork, int* ifail, int* info);

namespace nerix {
namespace {

double dot_product(const double* a, const double* b, std::size_t n) {
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) sum += a[i] * b[i];
  return sum;
}

}  // namespace

std::optional<double> tridiagonal_smallest_eigenpair::operator()(const std::vector<double>& alpha,
                                                                 const std::vector<double>& beta,
                                                                 std::vector<double>& vector) {
  const int m = static_cast<int>(alpha.size());
  const auto size = static_cast<std::size_t>(m);
  if (m == 0) return std::nullopt;
  d_ = alpha;
  e_.assign(beta.begin(), beta.begin() + static_cast<std::ptrdiff_t>(std::min(beta.size(), size)));
  e_.resize(size);
  vector.assign(size, 0.0);
  // dstevx may write more eigenvalues than it was asked for (the bisection takes in every
  // eigenvalue that cannot be told from the one asked for) before it keeps that one: its array of
  // eigenvalues must hold m.
  eigenvalues_.assign(size, 0.0);
  work_.assign(5 * size, 0.0);
  iwork_.assign(5 * size, 0);
  ifail_.assign(size, 0);
  const int first = 1;
  const double unused = 0.0, abstol = 0.0;
  int found = 0, info = 0;
  dstevx_("V", "I", &m, d_.data(), e_.data(), &unused, &unused, &first, &first, &abstol, &found,
          eigenvalues_.data(), vector.data(), &m, work_.data(), iwork_.data(), ifail_.data(), &info);
  if (info != 0 || found != 1) return std::nullopt;
  return eigenvalues_[0];
}

lanczos_smallest::lanczos_smallest(linear_map a, std::span<const double> start, int steps_max,
                                   std::vector<std::vector<double>> kept_out)
    : a_(std::move(a)),
      n_(start.size()),
      steps_max_(steps_max),
      basis_(static_cast<std::size_t>(std::max(steps_max, 0)) * start.size()),
      next_(start.size()),
      kept_out_(std::move(kept_out)) {
  assert(steps_max >= 1);
  double* q = basis_.data();
  std::copy(start.begin(), start.end(), q);
  for (int pass = 0; pass < 2; ++pass) keep_out(q);
  const double norm = std::sqrt(dot_product(q, q, n_));
  for (std::size_t i = 0; i < n_; ++i) q[i] /= norm;
}

void lanczos_smallest::keep_out(double* w) const {
  for (const std::vector<double>& v : kept_out_) {
    assert(v.size() == n_);
    const double c = dot_product(v.data(), w, n_);
    for (std::size_t i = 0; i < n_; ++i) w[i] -= c * v[i];
  }
}

bool lanczos_smallest::step() {
  const int done = steps();
  if (done >= steps_max_) return false;
  const std::size_t n = n_;
  double* q = basis_.data() + static_cast<std::size_t>(done) * n;
  double* w = next_.data();
  // The newest vector of the basis: the last step's remainder, of unit length.
  if (done > 0) {
    beta_.push_back(next_norm_);
    for (std::size_t i = 0; i < n; ++i) q[i] = w[i] / next_norm_;
  }
  a_(std::span<const double>(q, n), std::span<double>(w, n));
  alpha_.push_back(dot_product(q, w, n));
  largest_alpha_ = std::max(largest_alpha_, std::abs(alpha_.back()));
  // Full reorthogonalisation, twice (classical Gram-Schmidt), against every vector so far: this
  // removes alpha q and beta q_previous of the three-term recurrence along with the rounding.
  for (int pass = 0; pass < 2; ++pass) {
    keep_out(w);
    for (int j = 0; j <= done; ++j) {
      const double* qj = basis_.data() + static_cast<std::size_t>(j) * n;
      const double c = dot_product(qj, w, n);
      for (std::size_t i = 0; i < n; ++i) w[i] -= c * qj[i];
    }
  }
  next_norm_ = std::sqrt(dot_product(w, w, n));

  const std::optional<double> theta = smallest_(alpha_, beta_, ritz_);
  if (!theta) return false;
  theta_ = *theta;
  residual_ = next_norm_ * std::abs(ritz_[static_cast<std::size_t>(done)]);
  return true;
}

void lanczos_smallest::ritz_vector(std::span<double> y) const {
  assert(y.size() == n_);
  std::fill(y.begin(), y.end(), 0.0);
  for (std::size_t j = 0; j < ritz_.size(); ++j) {
    const double* qj = basis_.data() + j * n_;
    const double c = ritz_[j];
    for (std::size_t i = 0; i < n_; ++i) y[i] += c * qj[i];
  }
}

std::span<const double> lanczos_smallest::basis_vector(int j) const {
  assert(j >= 0 && j < steps());
  return {basis_.data() + static_cast<std::size_t>(j) * n_, n_};
}

}  // namespace nerix
