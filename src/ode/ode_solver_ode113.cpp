#include "ode/ode_solver_ode113.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ode/with_sign.hpp"

namespace nerix {

namespace {

constexpr double u = 2.220446049250313e-16;      // 2^-52, the spacing of doubles at 1
constexpr double twou = 4.440892098500626e-16;   // 2^-51
constexpr double fouru = 8.881784197001252e-16;  // 2^-50

// Error constants of the Adams methods of orders 1 to 13 (Shampine and Gordon's gstr).
constexpr std::array<double, 13> gstr = {0.5,     0.0833,  0.0417,  0.0264,  0.0188,  0.0143, 0.0114,
                                         0.00936, 0.00789, 0.00679, 0.00592, 0.00524, 0.00468};
// two(i) = 2^i, i = 1..13.
constexpr std::array<double, 13> two = {2.0,   4.0,   8.0,    16.0,   32.0,   64.0,  128.0,
                                        256.0, 512.0, 1024.0, 2048.0, 4096.0, 8192.0};
double gstr_of(int i) { return gstr[static_cast<std::size_t>(i - 1)]; }
double two_of(int i) { return two[static_cast<std::size_t>(i - 1)]; }

// The vector work of a step touches up to 16 columns of the difference table per component. It is
// done in blocks of components so that the columns of a block stay in cache while every column
// operation runs as a plain contiguous loop; each component sees the same operations in the same
// order as with whole-column sweeps.
constexpr std::size_t block = 512;

// Distance between the work vectors: neqn rounded up to whole 64-byte lines, plus one line when
// that is an even number of lines, so that successive vectors start an odd number of lines apart
// and the 21 of them fall into distinct line slots of a 4 KiB page.
std::size_t vector_stride(std::size_t n) {
  std::size_t lines = (n + 7) / 8;
  if (lines % 2 == 0) ++lines;
  return 8 * lines;
}

// Sums over l0 <= l < l1 of the squares of the M values terms(l) returns, each kept in four
// interleaved partial sums: the additions then form independent chains (and pair up in vector
// registers) instead of one chain whose latency bounds the loop.
template <int M, class Terms>
std::array<double, M> sums_of_squares(std::size_t l0, std::size_t l1, Terms&& terms) {
  double acc[M][4] = {};
  std::size_t l = l0;
  for (; l + 4 <= l1; l += 4) {
    for (std::size_t q = 0; q < 4; ++q) {
      const std::array<double, M> t = terms(l + q);
      for (int m = 0; m < M; ++m) acc[m][q] += t[m] * t[m];
    }
  }
  for (; l < l1; ++l) {
    const std::array<double, M> t = terms(l);
    for (int m = 0; m < M; ++m) acc[m][0] += t[m] * t[m];
  }
  std::array<double, M> sums;
  for (int m = 0; m < M; ++m) sums[m] = (acc[m][0] + acc[m][1]) + (acc[m][2] + acc[m][3]);
  return sums;
}

template <class Body>
void for_blocks(std::size_t n, Body&& body) {
  for (std::size_t l0 = 0; l0 < n; l0 += block) body(l0, std::min(n, l0 + block));
}

}  // namespace

ode_solver_ode113::ode_solver_ode113(double relerr, double abserr, int neqn, long step_limit)
    : ode_solver(neqn, relerr, abserr),
      n_(static_cast<std::size_t>(std::max(neqn, 0))),
      step_limit_(step_limit),
      ld_(vector_stride(n_)),
      store_(static_cast<double*>(
          ::operator new (ld_*(5 + phi_columns) * sizeof(double), std::align_val_t{64}))),
      yy_(store_.get(), n_),
      inv_wt_(store_.get() + ld_, n_),
      p_(store_.get() + 2 * ld_, n_),
      ypw_(store_.get() + 3 * ld_, n_),
      ypout_(store_.get() + 4 * ld_, n_),
      phi_(store_.get() + 5 * ld_) {
  std::fill(store_.get(), store_.get() + 5 * ld_, 0.0);
  prepare_columns(3);  // what a first step of order 1 touches
}

void ode_solver_ode113::prepare_columns(int last) {
  for (; prepared_columns_ < std::min(last, 14); ++prepared_columns_) {
    double* column = phi(prepared_columns_ + 1);
    std::fill(column, column + n_, 0.0);
  }
}

ode_outcome ode_solver_ode113::integrate(ode_rhs& f, std::span<double> y, std::span<double> yp, double t,
                                         double tout) {
  double t_local = t;
  int flag = iflag();
  drive(f, y, yp, t_local, tout, flag);
  return {status_, t_local};
}

double ode_solver_ode113::weighted_norm(const double* z) const {
  const double* iw = inv_wt_.data();
  return std::sqrt(sums_of_squares<1>(0, n_, [&](std::size_t l) { return std::array{z[l] * iw[l]}; })[0]);
}

void ode_solver_ode113::drive(ode_rhs& f, std::span<double> y, std::span<double> yp, double& t, double tout,
                              int& iflag) {
  // A start begins with the flags of the method cleared; otherwise they are the stored ones.
  if (iflag == 1) start_ = phase1_ = nornd_ = false;
  steps_last_call_ = 0;

  // Invalid calls change nothing (the derivative included) and leave the status at 6.
  const double eps0 = std::max(relerr_, abserr_);
  const bool invalid = neqn_ < 1 || std::abs(t - tout) < u || !(relerr_ >= 0.0) || !(abserr_ >= 0.0) ||
                       !(eps0 > 0.0) || (iflag != 1 && (std::abs(t - told_) > u || iflag < 2 || iflag > 5));
  if (invalid) {
    iflag = 6;
    status_ = ode_status::adams_invalid_call;
    return;
  }
  assert(y.size() == n_ && yp.size() == n_);

  double eps = eps0;
  const double del = tout - t;
  const double absdel = std::abs(del);
  const double tend = t + 10.0 * del;
  long nostep = 0;
  int kle4 = 0;
  bool stiff = false;
  const double releps = relerr_ / eps;
  const double abseps = abserr_ / eps;

  // Start, or restart when the direction of integration changes.
  if (iflag == 1 || delsgn_ * del <= 0.0) {
    start_ = true;
    x_ = t;
    std::copy(y.begin(), y.end(), yy_.begin());
    delsgn_ = del < 0.0 ? -1.0 : 1.0;
    h_ = with_sign(std::max(std::abs(tout - x_), fouru * std::abs(x_)), tout - x_);
  }

  for (;;) {
    // The solution has reached or passed tout: interpolate back to it.
    if (std::abs(x_ - t) >= absdel) {
      interpolate(tout, y, ypout_);
      iflag = 2;
      t = tout;
      told_ = tout;
      isnold_ = 1;
      break;
    }
    if (nostep >= step_limit_) {
      iflag = stiff ? 5 : 4;
      stop_at_solution(y, t);
      break;
    }
    // Do not step more than ten intervals beyond tout.
    h_ = with_sign(std::min(std::abs(h_), std::abs(tend - x_)), h_);
    set_error_weights(releps, abseps);
    if (step(f, eps)) {
      iflag = 3;
      relerr_ = eps * releps;
      abserr_ = eps * abseps;
      stop_at_solution(y, t);
      break;
    }
    ++nostep;
    steps_last_call_ = nostep;
    kle4 = kold_ > 4 ? 0 : kle4 + 1;
    if (kle4 >= 50) stiff = true;
  }

  std::copy(ypout_.begin(), ypout_.end(), yp.begin());
  status_ = static_cast<ode_status>(iflag);
}

void ode_solver_ode113::set_error_weights(double releps, double abseps) {
  // Weights of the mixed error test. A weight of 0 (pure relative test on a component that is
  // exactly zero) leaves that component out of the norms instead of dividing by zero.
  for (std::size_t l = 0; l < n_; ++l) {
    const double wt = releps * std::abs(yy_[l]) + abseps;
    inv_wt_[l] = wt == 0.0 ? 0.0 : 1.0 / wt;
  }
}

void ode_solver_ode113::stop_at_solution(std::span<double> y, double& t) {
  std::copy(yy_.begin(), yy_.end(), y.begin());
  t = x_;
  told_ = x_;
  isnold_ = 1;
}

void ode_solver_ode113::interpolate(double tout, std::span<double> y, std::span<double> ypout) const {
  assert(y.size() == n_ && ypout.size() == n_);
  const double hi = tout - x_;
  const int ki = kold_ + 1;
  coefficients<13> w, g, rho;
  for (int i = 1; i <= ki; ++i) w(i) = 1.0 / i;
  g(1) = 1.0;
  rho(1) = 1.0;
  double term = 0.0;
  for (int j = 2; j <= ki; ++j) {
    const double psijm1 = psi_(j - 1);
    const double gamma = (hi + term) / psijm1;
    const double eta = hi / psijm1;
    for (int i = 1; i <= ki + 1 - j; ++i) w(i) = gamma * w(i) - eta * w(i + 1);
    g(j) = w(1);
    rho(j) = gamma * rho(j - 1);
    term = psijm1;
  }
  double* yo = y.data();
  double* ypo = ypout.data();
  const double* yy = yy_.data();
  for_blocks(n_, [&](std::size_t l0, std::size_t l1) {
    for (std::size_t l = l0; l < l1; ++l) yo[l] = ypo[l] = 0.0;
    for (int i = ki; i >= 1; --i) {
      const double gi = g(i), ri = rho(i);
      const double* ph = phi(i);
      for (std::size_t l = l0; l < l1; ++l) {
        yo[l] += gi * ph[l];
        ypo[l] += ri * ph[l];
      }
    }
    for (std::size_t l = l0; l < l1; ++l) yo[l] = yy[l] + hi * yo[l];
  });
}

bool ode_solver_ode113::step(ode_rhs& f, double& eps) {
  double round = 0.0;
  if (beyond_precision(eps, round)) return true;
  const double p5eps = 0.5 * eps;
  g_(1) = 1.0;
  g_(2) = 0.5;
  sig_(1) = 1.0;
  if (start_) first_step(f, eps, p5eps, round);

  error_estimates e;
  int ifail = 0;
  for (;;) {
    prepare_columns(k_ + 2);  // a step of order k touches the columns up to k+2
    step_coefficients();
    const double xold = x_;
    predict();
    evaluate_prediction(f);
    estimate_errors(e);
    if (e.err <= eps) break;  // accepted
    ++ifail;
    if (reject(e, xold, ifail, p5eps, eps)) return true;
  }

  correct(f);
  const order_change change = order_from_estimates(e);
  const double erkp1_sum = update_differences(change == order_change::decide);
  choose_next_order(e, change, erkp1_sum);
  choose_next_step(e, p5eps);
  return false;
}

bool ode_solver_ode113::beyond_precision(double& eps, double& round) {
  if (std::abs(h_) < fouru * std::abs(x_)) {
    h_ = with_sign(fouru * std::abs(x_), h_);
    return true;
  }
  round = twou * weighted_norm(yy_.data());
  if (0.5 * eps < round) {
    eps = 2.0 * round * (1.0 + fouru);
    return true;
  }
  return false;
}

void ode_solver_ode113::first_step(ode_rhs& f, double eps, double p5eps, double round) {
  // Order 1, with a step size from the size of the derivative.
  const std::size_t n = n_;
  double* yp = ypw_.data();
  f.rhs(x_, yy_, ypw_);
  std::copy(yp, yp + n, phi(1));
  std::fill(phi(2), phi(2) + n, 0.0);
  const double sum = weighted_norm(yp);
  double absh = std::abs(h_);
  if (eps < 16.0 * sum * h_ * h_) absh = 0.25 * std::sqrt(eps / sum);
  h_ = with_sign(std::max(absh, fouru * std::abs(x_)), h_);
  hold_ = 0.0;
  k_ = 1;
  kold_ = 0;
  start_ = false;
  phase1_ = true;
  nornd_ = true;
  if (p5eps <= 100.0 * round) {
    nornd_ = false;
    std::fill(phi(15), phi(15) + n, 0.0);
    std::fill(phi(16), phi(16) + n, 0.0);
  }
}

void ode_solver_ode113::step_coefficients() {
  // Recomputed while fewer than k+1 steps have been taken with this step size.
  const double h = h_;
  const int k = k_;
  const int kp1 = k + 1, kp2 = k + 2;
  int& ns = ns_;
  if (std::abs(h - hold_) > u) ns = 0;
  if (ns <= kold_) ++ns;
  const int nsp1 = ns + 1;
  if (k < ns) return;
  beta_(ns) = 1.0;
  alpha_(ns) = 1.0 / ns;
  double temp1 = h * ns;
  sig_(nsp1) = 1.0;
  for (int i = nsp1; i <= k; ++i) {
    const double temp2 = psi_(i - 1);
    psi_(i - 1) = temp1;
    beta_(i) = beta_(i - 1) * psi_(i - 1) / temp2;
    temp1 = temp2 + h;
    alpha_(i) = h / temp1;
    sig_(i + 1) = i * alpha_(i) * sig_(i);
  }
  psi_(k) = temp1;
  if (ns <= 1) {
    for (int iq = 1; iq <= k; ++iq) {
      v_(iq) = 1.0 / (iq * (iq + 1));
      w_(iq) = v_(iq);
    }
  } else {
    if (k > kold_) {
      v_(k) = 1.0 / (k * kp1);
      for (int j = 1; j <= ns - 2; ++j) {
        const int i = k - j;
        v_(i) -= alpha_(j + 1) * v_(i + 1);
      }
    }
    const double temp5 = alpha_(ns);
    for (int iq = 1; iq <= kp1 - ns; ++iq) {
      v_(iq) -= temp5 * v_(iq + 1);
      w_(iq) = v_(iq);
    }
    g_(nsp1) = w_(1);
  }
  for (int i = ns + 2; i <= kp1; ++i) {
    const double temp6 = alpha_(i - 1);
    for (int iq = 1; iq <= kp2 - i; ++iq) w_(iq) -= temp6 * w_(iq + 1);
    g_(i) = w_(1);
  }
}

void ode_solver_ode113::predict() {
  // Changes the differences to the predicted ones and sums the predictor into p_.
  const int k = k_;
  const int kp1 = k + 1, kp2 = k + 2, nsp1 = ns_ + 1;
  const double h = h_;
  const double* y = yy_.data();
  double* p = p_.data();
  double* ph15 = phi(15);
  double* ph16 = phi(16);
  for_blocks(n_, [&](std::size_t l0, std::size_t l1) {
    for (int i = nsp1; i <= k; ++i) {
      const double b = beta_(i);
      double* ph = phi(i);
      for (std::size_t l = l0; l < l1; ++l) ph[l] *= b;
    }
    {
      double* a = phi(kp2);
      double* b = phi(kp1);
      for (std::size_t l = l0; l < l1; ++l) {
        a[l] = b[l];
        b[l] = 0.0;
        p[l] = 0.0;
      }
    }
    for (int j = 1; j <= k; ++j) {
      const int i = kp1 - j;
      const double gi = g_(i);
      double* a = phi(i);
      const double* b = phi(i + 1);
      for (std::size_t l = l0; l < l1; ++l) {
        p[l] += gi * a[l];
        a[l] += b[l];
      }
    }
    if (nornd_) {
      for (std::size_t l = l0; l < l1; ++l) p[l] = y[l] + h * p[l];
    } else {
      // Compensated sum: phi(16) keeps the rounding error of y + h*p.
      for (std::size_t l = l0; l < l1; ++l) {
        const double tau = h * p[l] - ph15[l];
        p[l] = y[l] + tau;
        ph16[l] = (p[l] - y[l]) - tau;
      }
    }
  });
}

void ode_solver_ode113::evaluate_prediction(ode_rhs& f) {
  x_ += h_;
  f.rhs(x_, p_, ypw_);
}

void ode_solver_ode113::estimate_errors(error_estimates& e) const {
  // Local errors at orders k-2, k-1 and k from the new derivative, and the order they favour.
  const int k = k_;
  const int kp1 = k + 1, km1 = k - 1, km2 = k - 2;
  const std::size_t n = n_;
  const double* yp = ypw_.data();
  const double* iw = inv_wt_.data();
  e.absh = std::abs(h_);
  double s2 = 0.0, s1 = 0.0, s0 = 0.0;
  const double* ph1 = phi(1);
  const double* phk = phi(k);
  if (km2 > 0) {
    const double* phkm1 = phi(km1);
    const auto sums = sums_of_squares<3>(0, n, [&](std::size_t l) {
      const double d = yp[l] - ph1[l];
      return std::array{(phkm1[l] + d) * iw[l], (phk[l] + d) * iw[l], d * iw[l]};
    });
    s2 = sums[0];
    s1 = sums[1];
    s0 = sums[2];
  } else if (km2 == 0) {
    const auto sums = sums_of_squares<2>(0, n, [&](std::size_t l) {
      const double d = yp[l] - ph1[l];
      return std::array{(phk[l] + d) * iw[l], d * iw[l]};
    });
    s1 = sums[0];
    s0 = sums[1];
  } else {
    s0 = sums_of_squares<1>(0, n, [&](std::size_t l) { return std::array{(yp[l] - ph1[l]) * iw[l]}; })[0];
  }
  if (km2 > 0) e.erkm2 = e.absh * sig_(km1) * gstr_of(km2) * std::sqrt(s2);
  if (km2 >= 0) e.erkm1 = e.absh * sig_(k) * gstr_of(km1) * std::sqrt(s1);
  const double temp5 = e.absh * std::sqrt(s0);
  e.err = temp5 * (g_(k) - g_(kp1));
  e.erk = temp5 * sig_(kp1) * gstr_of(k);
  e.knew = k;
  if (km2 > 0 && std::max(e.erkm1, e.erkm2) <= e.erk) e.knew = km1;
  if (km2 == 0 && e.erkm1 <= 0.5 * e.erk) e.knew = km1;
}

bool ode_solver_ode113::reject(error_estimates& e, double xold, int ifail, double p5eps, double& eps) {
  // Restore x, the differences and psi; halve the step (from the fourth failure in a row possibly
  // more) and fall back to order 1 from the third.
  const int k = k_;
  const double h = h_;
  phase1_ = false;
  x_ = xold;
  for_blocks(n_, [&](std::size_t l0, std::size_t l1) {
    for (int i = 1; i <= k; ++i) {
      const double rb = 1.0 / beta_(i);
      double* a = phi(i);
      const double* b = phi(i + 1);
      for (std::size_t l = l0; l < l1; ++l) a[l] = rb * (a[l] - b[l]);
    }
  });
  for (int i = 2; i <= k; ++i) psi_(i - 1) = psi_(i) - h;
  double factor = 0.5;
  if (ifail > 3 && p5eps < 0.25 * e.erk) factor = std::sqrt(p5eps / e.erk);
  if (ifail >= 3) e.knew = 1;
  h_ *= factor;
  k_ = e.knew;
  // A step below 4u|x| cannot be told apart from 0; one that underflows cannot either (at x = 0,
  // where the first bound is 0, only this keeps a right-hand side that never passes the error
  // test from looping for ever).
  if (std::abs(h_) < fouru * std::abs(x_) || std::abs(h_) < std::numeric_limits<double>::min()) {
    h_ = with_sign(fouru * std::abs(x_), h_);
    eps += eps;
    return true;
  }
  return false;
}

void ode_solver_ode113::correct(ode_rhs& f) {
  // The accepted step: correct the prediction with the new derivative, then evaluate there.
  kold_ = k_;
  hold_ = h_;
  const std::size_t n = n_;
  double* y = yy_.data();
  const double* p = p_.data();
  const double* yp = ypw_.data();
  const double temp1 = h_ * g_(k_ + 1);
  const double* ph1 = phi(1);
  if (nornd_) {
    for (std::size_t l = 0; l < n; ++l) y[l] = p[l] + temp1 * (yp[l] - ph1[l]);
  } else {
    double* ph15 = phi(15);
    const double* ph16 = phi(16);
    for (std::size_t l = 0; l < n; ++l) {
      const double rho = temp1 * (yp[l] - ph1[l]) - ph16[l];
      y[l] = p[l] + rho;
      ph15[l] = (y[l] - p[l]) - rho;
    }
  }
  f.rhs(x_, yy_, ypw_);
}

ode_solver_ode113::order_change ode_solver_ode113::order_from_estimates(const error_estimates& e) {
  // What phase 1 and the estimates at orders k-2..k decide; the rest needs the estimate at k+1.
  const int km1 = k_ - 1, kp1 = k_ + 1;
  if (e.knew == km1 || k_ == 12) phase1_ = false;
  return phase1_         ? order_change::raise
         : e.knew == km1 ? order_change::lower
         : kp1 > ns_     ? order_change::keep
                         : order_change::decide;
}

double ode_solver_ode113::update_differences(bool need_erkp1) {
  // The differences of the accepted step; returns the weighted sum of squares behind the error
  // estimate at order k+1 when asked for (else 0).
  const int k = k_;
  double* phkp1 = phi(k + 1);
  double* phkp2 = phi(k + 2);
  const double* ph1 = phi(1);
  const double* yp = ypw_.data();
  const double* iw = inv_wt_.data();
  double erkp1_sum = 0.0;
  for_blocks(n_, [&](std::size_t l0, std::size_t l1) {
    for (std::size_t l = l0; l < l1; ++l) {
      phkp1[l] = yp[l] - ph1[l];
      phkp2[l] = phkp1[l] - phkp2[l];
    }
    for (int i = 1; i <= k; ++i) {
      double* a = phi(i);
      for (std::size_t l = l0; l < l1; ++l) a[l] += phkp1[l];
    }
    if (need_erkp1)
      erkp1_sum += sums_of_squares<1>(l0, l1, [&](std::size_t l) { return std::array{phkp2[l] * iw[l]}; })[0];
  });
  return erkp1_sum;
}

void ode_solver_ode113::choose_next_order(error_estimates& e, order_change change, double erkp1_sum) {
  const int k = k_;
  const int kp1 = k + 1, km1 = k - 1;
  double erkp1 = 0.0;
  if (change == order_change::decide) {
    erkp1 = e.absh * gstr_of(kp1) * std::sqrt(erkp1_sum);
    if (k > 1) {
      if (e.erkm1 <= std::min(e.erk, erkp1))
        change = order_change::lower;
      else if (erkp1 >= e.erk || k == 12)
        change = order_change::keep;
      else
        change = order_change::raise;
    } else {
      change = erkp1 >= 0.5 * e.erk ? order_change::keep : order_change::raise;
    }
  }
  if (change == order_change::raise) {
    k_ = kp1;
    e.erk = erkp1;
  } else if (change == order_change::lower) {
    k_ = km1;
    e.erk = e.erkm1;
  }
}

void ode_solver_ode113::choose_next_step(const error_estimates& e, double p5eps) {
  // Double in phase 1 or when the error is far below the tolerance, keep when below it, else
  // shrink by a factor between 0.5 and 0.9.
  double& h = h_;
  const int k = k_;
  if (phase1_ || p5eps >= e.erk * two_of(k + 1)) {
    h = h + h;
  } else if (p5eps < e.erk) {
    const double r = std::pow(p5eps / e.erk, 1.0 / (k + 1));
    const double hnew = e.absh * std::max(0.5, std::min(0.9, r));
    h = with_sign(std::max(hnew, fouru * std::abs(x_)), h);
  }
}

}  // namespace nerix
