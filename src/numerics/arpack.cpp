#include "numerics/arpack.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <span>

#include "framework/stop_request.hpp"

// ARPACK-ng's ISO C bindings (arpack.h, declared here with the 32-bit integers of Debian's
// build): the reverse-communication drivers and the routines that extract the converged pairs.
extern "C" {
void dsaupd_c(int* ido, const char* bmat, int n, const char* which, int nev, double tol, double* resid,
              int ncv, double* v, int ldv, int* iparam, int* ipntr, double* workd, double* workl, int lworkl,
              int* info);
void dseupd_c(int rvec, const char* howmny, const int* select, double* d, double* z, int ldz, double sigma,
              const char* bmat, int n, const char* which, int nev, double tol, double* resid, int ncv,
              double* v, int ldv, int* iparam, int* ipntr, double* workd, double* workl, int lworkl,
              int* info);
void dnaupd_c(int* ido, const char* bmat, int n, const char* which, int nev, double tol, double* resid,
              int ncv, double* v, int ldv, int* iparam, int* ipntr, double* workd, double* workl, int lworkl,
              int* info);
void dneupd_c(int rvec, const char* howmny, const int* select, double* dr, double* di, double* z, int ldz,
              double sigmar, double sigmai, double* workev, const char* bmat, int n, const char* which,
              int nev, double tol, double* resid, int ncv, double* v, int ldv, int* iparam, int* ipntr,
              double* workd, double* workl, int lworkl, int* info);
}

namespace nerix {
namespace {

// The start vector: the caller's, or a fixed pseudo-random one (a 64-bit linear congruential
// sequence), so that a search is repeatable.
std::vector<double> start_vector(std::size_t n, std::span<const double> given) {
  if (given.size() == n) return {given.begin(), given.end()};
  std::vector<double> v(n);
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  for (double& value : v) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    value = static_cast<double>(state >> 11) * 0x1.0p-53 - 0.5;
  }
  return v;
}

// The state of one reverse-communication search: ARPACK's arrays, kept together.
struct arpack_state {
  arpack_state(std::size_t n_values, const eigen_request& r, bool symmetric)
      : n(static_cast<int>(n_values)),
        nev(r.wanted),
        ncv(std::min(r.basis, n)),
        resid(start_vector(n_values, r.start)),
        v(n_values * static_cast<std::size_t>(ncv)),
        workd(3 * n_values),
        workl(symmetric ? static_cast<std::size_t>(ncv) * (ncv + 8)
                        : 3 * static_cast<std::size_t>(ncv) * ncv + 6 * static_cast<std::size_t>(ncv)) {
    iparam[0] = 1;  // exact shifts
    iparam[2] = r.max_restarts;
    iparam[6] = 1;  // mode 1: A x = lambda x
  }
  int n, nev, ncv;
  std::vector<double> resid, v, workd, workl;
  int iparam[11] = {0};
  int ipntr[14] = {0};
  int ido = 0;
  int info = 1;  // resid holds the start vector
  int lworkl() const { return static_cast<int>(workl.size()); }
};

// Runs the reverse communication to its end: every return asking for a product is a safe point
// for a stop request, then the product. Returns ARPACK's info.
template <class Step>
int communicate(arpack_state& s, const linear_operator& a, long long* products, Step step) {
  const auto n = static_cast<std::size_t>(s.n);
  for (;;) {
    step(s);
    if (s.ido != 1 && s.ido != -1) return s.info;
    poll_stop_request();
    const std::span<const double> x(s.workd.data() + (s.ipntr[0] - 1), n);
    const std::span<double> y(s.workd.data() + (s.ipntr[1] - 1), n);
    a(x, y);
    if (products != nullptr) ++*products;
  }
}

}  // namespace

std::optional<symmetric_eigenpair> smallest_symmetric_eigenpair(std::size_t n, const linear_operator& a,
                                                                const eigen_request& request,
                                                                long long* products) {
  assert(request.wanted >= 1 && static_cast<std::size_t>(request.wanted) < n);
  arpack_state s(n, request, true);
  // ARPACK needs nev < ncv <= n.
  if (!(s.nev < s.ncv)) return std::nullopt;
  const int info = communicate(s, a, products, [&](arpack_state& st) {
    dsaupd_c(&st.ido, "I", st.n, "SA", st.nev, request.tolerance, st.resid.data(), st.ncv, st.v.data(), st.n,
             st.iparam, st.ipntr, st.workd.data(), st.workl.data(), st.lworkl(), &st.info);
  });
  // 0: converged; 1: the restarts ran out, some may have converged.
  if ((info != 0 && info != 1) || s.iparam[4] < 1) return std::nullopt;
  std::vector<int> select(static_cast<std::size_t>(s.ncv));
  std::vector<double> d(static_cast<std::size_t>(s.nev)), z(n * static_cast<std::size_t>(s.nev));
  int done = 0;
  dseupd_c(1, "A", select.data(), d.data(), z.data(), s.n, 0.0, "I", s.n, "SA", s.nev, request.tolerance,
           s.resid.data(), s.ncv, s.v.data(), s.n, s.iparam, s.ipntr, s.workd.data(), s.workl.data(),
           s.lworkl(), &done);
  const int converged = s.iparam[4];
  if (done != 0 || converged < 1) return std::nullopt;
  // The converged values in ascending order: the first is the smallest.
  symmetric_eigenpair pair{d[0], std::vector<double>(z.begin(), z.begin() + static_cast<std::ptrdiff_t>(n))};
  if (!std::isfinite(pair.value)) return std::nullopt;
  return pair;
}

std::vector<eigenpair> extreme_eigenpairs(std::size_t n, const linear_operator& a, spectrum_end end,
                                          const eigen_request& request, long long* products) {
  assert(request.wanted >= 1);
  const char* which = end == spectrum_end::smallest_real ? "SR" : "LR";
  arpack_state s(n, request, false);
  // ARPACK needs nev + 2 <= ncv <= n.
  if (!(s.nev + 2 <= s.ncv)) return {};
  const int info = communicate(s, a, products, [&](arpack_state& st) {
    dnaupd_c(&st.ido, "I", st.n, which, st.nev, request.tolerance, st.resid.data(), st.ncv, st.v.data(), st.n,
             st.iparam, st.ipntr, st.workd.data(), st.workl.data(), st.lworkl(), &st.info);
  });
  if ((info != 0 && info != 1) || s.iparam[4] < 1) return {};
  const auto slots = static_cast<std::size_t>(s.nev + 1);
  std::vector<int> select(static_cast<std::size_t>(s.ncv));
  std::vector<double> dr(slots), di(slots), z(n * slots), workev(3 * static_cast<std::size_t>(s.ncv));
  int done = 0;
  dneupd_c(1, "A", select.data(), dr.data(), di.data(), z.data(), s.n, 0.0, 0.0, workev.data(), "I", s.n,
           which, s.nev, request.tolerance, s.resid.data(), s.ncv, s.v.data(), s.n, s.iparam, s.ipntr,
           s.workd.data(), s.workl.data(), s.lworkl(), &done);
  if (done != 0) return {};
  const auto converged = static_cast<std::size_t>(std::min(s.iparam[4], s.nev + 1));
  // A complex pair holds its vector in the columns j (real part) and j + 1 (imaginary part), its
  // values as conjugates in slots j and j + 1.
  std::vector<eigenpair> pairs;
  for (std::size_t j = 0; j < converged; ++j) {
    const auto column = [&](std::size_t c) {
      return std::vector<double>(z.begin() + static_cast<std::ptrdiff_t>(c * n),
                                 z.begin() + static_cast<std::ptrdiff_t>((c + 1) * n));
    };
    if (!std::isfinite(dr[j]) || !std::isfinite(di[j])) continue;
    if (di[j] == 0.0) {
      pairs.push_back({{dr[j], 0.0}, column(j), std::vector<double>(n, 0.0)});
    } else if (j + 1 < converged) {
      pairs.push_back({{dr[j], std::abs(di[j])}, column(j), column(j + 1)});
      if (di[j] < 0.0)
        for (double& v : pairs.back().im) v = -v;
      ++j;
    }
  }
  return pairs;
}

double eigen_work_values(double n, double ncv, bool symmetric) {
  // The basis (n ncv), the residual and the three work vectors (4 n), ARPACK's work of the
  // projected problem, and the eigenvectors returned (up to two columns of n).
  const double projected = symmetric ? ncv * (ncv + 8.0) : 3.0 * ncv * ncv + 9.0 * ncv;
  return n * ncv + 6.0 * n + projected;
}

}  // namespace nerix
