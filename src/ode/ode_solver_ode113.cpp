#include "ode/ode_solver_ode113.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "ode/vector_passes.hpp"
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

// The rejection of a trial step runs in blocks of components, so that the columns of a block stay
// in cache while every column operation runs as a plain contiguous loop; each component sees the
// same operations in the same order as with whole-column sweeps. The estimate at order k+1 is
// summed block by block.
constexpr std::size_t block = 512;

// Distance between the work vectors: neqn rounded up to whole 64-byte lines, plus one line when
// that is an even number of lines, so that successive vectors start an odd number of lines apart
// and the 22 of them fall into distinct line slots of a 4 KiB page.
std::size_t vector_stride(std::size_t n) {
  std::size_t lines = (n + 7) / 8;
  if (lines % 2 == 0) ++lines;
  return 8 * lines;
}

template <class Body>
void for_blocks(std::size_t n, Body&& body) {
  for (std::size_t l0 = 0; l0 < n; l0 += block) body(l0, std::min(n, l0 + block));
}

// ---- Passes over the state ---------------------------------------------------------------------
//
// The vector work of a step runs as passes over the components in groups (see
// ode/vector_passes.hpp): the prediction and the interpolation take eight components at a time,
// the passes with norms four.

using namespace vector_passes;

// Reciprocal weight of the mixed error test, releps |y| + abseps, for the solution value y; 0
// where the weight is 0 (a pure relative test on a component that is exactly zero leaves that
// component out of the norms instead of dividing by zero).
template <class V>
[[gnu::always_inline]] inline V reciprocal_weight(V y, double releps, double abseps) {
  const V wt = releps * magnitude(y) + abseps;
  if constexpr (std::is_same_v<V, double>) {
    return wt == 0.0 ? 0.0 : 1.0 / wt;
  } else {
    const V zero = {0.0, 0.0, 0.0, 0.0};
    const V one = {1.0, 1.0, 1.0, 1.0};
    return wt == 0.0 ? zero : one / (wt == 0.0 ? one : wt);
  }
}

// The difference table seen by a pass: column i (1..14) at phi + (i-1) ld.
struct table {
  double* phi;
  std::size_t ld;
  double* column(int i) const { return phi + static_cast<std::size_t>(i - 1) * ld; }
};

// The error weights of the solution y, and the sums of squares of its weighted norm.
struct weighing {
  using group_type = lanes;
  const double* y;
  double* inv_wt;
  double releps, abseps;
  lanes sums = {};
  template <class V>
  [[gnu::always_inline]] void group(std::size_t l) {
    const V yl = load<V>(y + l);
    const V iw = reciprocal_weight(yl, releps, abseps);
    store(inv_wt + l, iw);
    add_square(sums, yl * iw);
  }
};

// The sums of squares of the weighted norm of z.
struct weighted_squares {
  using group_type = lanes;
  const double* z;
  const double* inv_wt;
  lanes sums = {};
  template <class V>
  [[gnu::always_inline]] void group(std::size_t l) {
    add_square(sums, load<V>(z + l) * load<V>(inv_wt + l));
  }
};

// The difference table with the update of the last accepted step (of order kp, with the
// derivative yp at its end) pending when Pending:
//   phi(kp+1) = yp - phi(1), phi(kp+2) = phi(kp+1) - phi(kp+2), phi(i) += phi(kp+1) for i <= kp.
// A pass applies it on the way, reading each column once.
struct pending_table : table {
  int kp;            // order of the step whose update is pending (Pending only)
  const double* yp;  // derivative at the end of that step (Pending only)

  // d = yp - phi(1): the new difference of the pending update.
  template <class V, bool Pending>
  [[gnu::always_inline]] V new_difference(std::size_t l) const {
    if constexpr (Pending) return load<V>(yp + l) - load<V>(column(1) + l);
    return V{};
  }
  // Column i as the pending update leaves it: c + d up to order kp, d in column kp+1, d - c in
  // column kp+2, c beyond.
  template <class V, bool Pending>
  [[gnu::always_inline]] V updated(int i, std::size_t l, V d) const {
    if constexpr (Pending) {
      if (i <= kp) return load<V>(column(i) + l) + d;
      if (i == kp + 1) return d;
      if (i == kp + 2) return d - load<V>(column(i) + l);
    }
    return load<V>(column(i) + l);
  }
  // Writes back the columns from `first` up to kp+2 as the pending update leaves them: those
  // that a pass changes only through the update.
  template <class V, bool Pending>
  [[gnu::always_inline]] void store_updated_from(int first, std::size_t l, V d) const {
    if constexpr (Pending)
      for (int i = first; i <= kp + 2; ++i) store(column(i) + l, updated<V, Pending>(i, l, d));
  }
};

// The pending update alone.
struct difference_update : pending_table {
  using group_type = lanes_pair;
  template <class V>
  [[gnu::always_inline]] void group(std::size_t l) {
    store_updated_from<V, true>(1, l, new_difference<V, true>(l));
  }
};

// The sums of squares behind the estimate at order k+1: the weighted norm of the phi(k+2) that
// the difference update is about to form, (yp - phi(1)) - phi(k+2).
struct order_up_squares {
  using group_type = lanes;
  const double* yp;
  const double* phi1;
  const double* phik2;
  const double* inv_wt;
  lanes sums = {};
  template <class V>
  [[gnu::always_inline]] void group(std::size_t l) {
    const V d = load<V>(yp + l) - load<V>(phi1 + l);
    add_square(sums, (d - load<V>(phik2 + l)) * load<V>(inv_wt + l));
  }
};

// What the predictor of a step of order k needs.
struct prediction_inputs : pending_table {
  int k;                         // order of the step
  std::array<double, 13> scale;  // scale[i]: beta(i) for ns < i <= k, 1 below (x * 1 is x)
  std::array<double, 13> g;      // g[i], i = 1..k
  double h;                      // step size
  const double* y;               // solution at the start of the step
  double* p;                     // predicted solution (out)
  const double* phi15;           // round-off of the last correction (Compensated)
  double* phi16;                 // round-off of the prediction (out, Compensated)
};

// The predicted differences and solution, after the pending update when Pending:
//   phi(i) *= beta(i) for ns < i <= k; phi(k+2) = phi(k+1); phi(k+1) = 0;
//   p = sum over i = k..1 of g(i) phi(i), each phi(i) += phi(i+1) after its term;
//   p = y + h p (Compensated: with the round-off of the last correction taken out and that of
//   this sum kept in phi16).
// A component's columns are read once, carried through in registers and written once.
template <bool Pending, bool Compensated>
struct prediction : prediction_inputs {
  using group_type = lanes_pair;
  template <class V>
  [[gnu::always_inline]] void group(std::size_t l) {
    const V d = new_difference<V, Pending>(l);
    store_updated_from<V, Pending>(k + 3, l, d);
    store(column(k + 2) + l, updated<V, Pending>(k + 1, l, d));
    V carry = {};
    store(column(k + 1) + l, carry);
    V sum = {};
    for (int i = k; i >= 1; --i) {
      const V c = updated<V, Pending>(i, l, d) * scale[static_cast<std::size_t>(i)];
      sum = sum + g[static_cast<std::size_t>(i)] * c;
      carry = c + carry;
      store(column(i) + l, carry);
    }
    const V yl = load<V>(y + l);
    if constexpr (Compensated) {
      const V tau = h * sum - load<V>(phi15 + l);
      const V pl = yl + tau;
      store(p + l, pl);
      store(phi16 + l, (pl - yl) - tau);
    } else {
      store(p + l, yl + h * sum);
    }
  }
};

// What the interpolation to tout needs.
struct interpolation_inputs : pending_table {
  int ki;                      // kold + 1 terms
  std::array<double, 14> g;    // g[i], i = 1..ki
  std::array<double, 14> rho;  // rho[i], i = 1..ki
  double hi;                   // tout - x
  const double* yy;            // solution at x
  double* y;                   // solution at tout (out)
  double* ypout;               // derivative at tout (out)
};

// The interpolant at tout, y = yy + hi sum over i = ki..1 of g(i) phi(i), and its derivative,
// sum over i = ki..1 of rho(i) phi(i), after the pending update when Pending (the updated columns
// written back).
template <bool Pending>
struct interpolation : interpolation_inputs {
  using group_type = lanes_pair;
  template <class V>
  [[gnu::always_inline]] void group(std::size_t l) {
    const V d = new_difference<V, Pending>(l);
    store_updated_from<V, Pending>(ki + 1, l, d);
    V yo = {}, ypo = {};
    for (int i = ki; i >= 1; --i) {
      const V c = updated<V, Pending>(i, l, d);
      if constexpr (Pending) store(column(i) + l, c);
      yo = yo + g[static_cast<std::size_t>(i)] * c;
      ypo = ypo + rho[static_cast<std::size_t>(i)] * c;
    }
    store(y + l, load<V>(yy + l) + hi * yo);
    store(ypout + l, ypo);
  }
};

// The error estimates of a trial step from the derivative yp at its prediction, d = yp - phi(1):
// the sums of squares of the weighted d, phi(k) + d and phi(k-1) + d (`upper` and `lower`, the
// first column where the order has no such column). In the same pass the corrected solution on
// trial, p + h g(k+1) d (Compensated: with the round-off of the prediction taken out and that of
// the correction kept, in phi16), written over p, its error weights and the sums of squares of
// its weighted norm.
template <bool Compensated>
struct estimation {
  using group_type = lanes;
  const double* yp;
  const double* phi1;
  const double* upper;
  const double* lower;
  const double* inv_wt;
  double* p;
  double* phi16;
  double* inv_wt_next;
  double temp1;  // h g(k+1)
  double releps, abseps;
  lanes step_sums = {}, upper_sums = {}, lower_sums = {}, trial_sums = {};

  template <class V>
  [[gnu::always_inline]] void group(std::size_t l) {
    const V d = load<V>(yp + l) - load<V>(phi1 + l);
    const V iw = load<V>(inv_wt + l);
    add_square(lower_sums, (load<V>(lower + l) + d) * iw);
    add_square(upper_sums, (load<V>(upper + l) + d) * iw);
    add_square(step_sums, d * iw);
    const V pl = load<V>(p + l);
    V yl;
    if constexpr (Compensated) {
      const V rho = temp1 * d - load<V>(phi16 + l);
      yl = pl + rho;
      store(phi16 + l, (yl - pl) - rho);
    } else {
      yl = pl + temp1 * d;
    }
    store(p + l, yl);
    const V iw_next = reciprocal_weight(yl, releps, abseps);
    store(inv_wt_next + l, iw_next);
    add_square(trial_sums, yl * iw_next);
  }
};

}  // namespace

ode_solver_ode113::ode_solver_ode113(double relerr, double abserr, int neqn, long step_limit)
    : ode_solver(neqn, relerr, abserr),
      n_(static_cast<std::size_t>(std::max(neqn, 0))),
      step_limit_(step_limit),
      ld_(vector_stride(n_)),
      store_(static_cast<double*>(
          ::operator new (ld_*(8 + phi_columns) * sizeof(double), std::align_val_t{64}))),
      yy_(store_.get(), n_),
      inv_wt_(store_.get() + ld_, n_),
      inv_wt_next_(store_.get() + 2 * ld_, n_),
      p_(store_.get() + 3 * ld_, n_),
      ypw_(store_.get() + 4 * ld_, n_),
      ypout_(store_.get() + 5 * ld_, n_),
      phi15_(store_.get() + 6 * ld_),
      phi16_(store_.get() + 7 * ld_),
      phi_(store_.get() + 8 * ld_) {
  std::fill(store_.get(), store_.get() + 8 * ld_, 0.0);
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
  weighted_squares pass{z, inv_wt_.data()};
  run_pass(pass, 0, n_);
  return std::sqrt(total(pass.sums));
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
  releps_ = releps;
  abseps_ = abseps;
  weights_current_ = false;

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
      update_and_interpolate(tout, y, ypout_);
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
    // The weights of the mixed error test from the solution; after an accepted step the estimate
    // pass has formed them already.
    if (!weights_current_) set_error_weights();
    if (step(f, eps)) {
      iflag = 3;
      relerr_ = eps * releps;
      abserr_ = eps * abseps;
      stop_at_solution(y, t);
      break;
    }
    // The corrected solution and its derivative, which the step has just evaluated.
    f.step_accepted(x_, yy_, ypw_);
    ++nostep;
    steps_last_call_ = nostep;
    kle4 = kold_ > 4 ? 0 : kle4 + 1;
    if (kle4 >= 50) stiff = true;
  }

  std::copy(ypout_.begin(), ypout_.end(), yp.begin());
  status_ = static_cast<ode_status>(iflag);
}

void ode_solver_ode113::set_error_weights() {
  weighing pass{yy_.data(), inv_wt_.data(), releps_, abseps_};
  run_pass(pass, 0, n_);
  yy_norm_ = std::sqrt(total(pass.sums));
  weights_current_ = true;
}

void ode_solver_ode113::stop_at_solution(std::span<double> y, double& t) {
  update_differences();
  std::copy(yy_.begin(), yy_.end(), y.begin());
  t = x_;
  told_ = x_;
  isnold_ = 1;
}

void ode_solver_ode113::interpolate(double tout, std::span<double> y, std::span<double> ypout) const {
  assert(!pending_update_);
  interpolation_pass<false>(tout, y, ypout);
}

void ode_solver_ode113::update_and_interpolate(double tout, std::span<double> y, std::span<double> ypout) {
  if (pending_update_) {
    interpolation_pass<true>(tout, y, ypout);
    pending_update_ = false;
  } else {
    interpolation_pass<false>(tout, y, ypout);
  }
}

template <bool Pending>
void ode_solver_ode113::interpolation_pass(double tout, std::span<double> y, std::span<double> ypout) const {
  assert(y.size() == n_ && ypout.size() == n_);
  interpolation<Pending> in;
  in.phi = phi_;
  in.ld = ld_;
  in.kp = kold_;
  in.yp = ypw_.data();
  in.hi = tout - x_;
  in.ki = kold_ + 1;
  // The coefficients of the interpolating polynomial at tout, from the step history in psi.
  coefficients<13> w, g, rho;
  for (int i = 1; i <= in.ki; ++i) w(i) = 1.0 / i;
  g(1) = 1.0;
  rho(1) = 1.0;
  double term = 0.0;
  for (int j = 2; j <= in.ki; ++j) {
    const double psijm1 = psi_(j - 1);
    const double gamma = (in.hi + term) / psijm1;
    const double eta = in.hi / psijm1;
    for (int i = 1; i <= in.ki + 1 - j; ++i) w(i) = gamma * w(i) - eta * w(i + 1);
    g(j) = w(1);
    rho(j) = gamma * rho(j - 1);
    term = psijm1;
  }
  in.g.fill(0.0);
  in.rho.fill(0.0);
  for (int i = 1; i <= in.ki; ++i) {
    in.g[static_cast<std::size_t>(i)] = g(i);
    in.rho[static_cast<std::size_t>(i)] = rho(i);
  }
  in.yy = yy_.data();
  in.y = y.data();
  in.ypout = ypout.data();
  run_pass(in, 0, n_);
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
  const double erkp1_sum = change == order_change::decide ? order_up_sum() : 0.0;
  choose_next_order(e, change, erkp1_sum);
  choose_next_step(e, p5eps);
  // The weights of the corrected solution serve the next step; the differences of this step are
  // updated by the next pass over the table.
  std::swap(inv_wt_, inv_wt_next_);
  yy_norm_ = trial_norm_;
  pending_update_ = true;
  return false;
}

bool ode_solver_ode113::beyond_precision(double& eps, double& round) {
  if (std::abs(h_) < fouru * std::abs(x_)) {
    h_ = with_sign(fouru * std::abs(x_), h_);
    return true;
  }
  round = twou * yy_norm_;
  if (0.5 * eps < round) {
    eps = 2.0 * round * (1.0 + fouru);
    return true;
  }
  return false;
}

void ode_solver_ode113::first_step(ode_rhs& f, double eps, double p5eps, double round) {
  // Order 1, with a step size from the size of the derivative. (An integration starts with no
  // difference update pending: the evaluation below may take its derivative's place.)
  assert(!pending_update_);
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
    std::fill(phi15_, phi15_ + n, 0.0);
    std::fill(phi16_, phi16_ + n, 0.0);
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
  // One pass: the pending difference update of the last accepted step, the predicted
  // differences and the predicted solution.
  prediction_inputs in;
  in.phi = phi_;
  in.ld = ld_;
  in.k = k_;
  in.kp = kold_;
  in.scale.fill(1.0);
  in.g.fill(0.0);
  for (int i = 1; i <= k_; ++i) {
    const auto ui = static_cast<std::size_t>(i);
    if (i > ns_) in.scale[ui] = beta_(i);
    in.g[ui] = g_(i);
  }
  in.h = h_;
  in.y = yy_.data();
  in.yp = ypw_.data();
  in.p = p_.data();
  in.phi15 = phi15_;
  in.phi16 = phi16_;
  if (pending_update_) {
    if (nornd_) {
      prediction<true, false> pass{in};
      run_pass(pass, 0, n_);
    } else {
      prediction<true, true> pass{in};
      run_pass(pass, 0, n_);
    }
  } else if (nornd_) {
    prediction<false, false> pass{in};
    run_pass(pass, 0, n_);
  } else {
    prediction<false, true> pass{in};
    run_pass(pass, 0, n_);
  }
  pending_update_ = false;
}

void ode_solver_ode113::evaluate_prediction(ode_rhs& f) {
  x_ += h_;
  f.rhs(x_, p_, ypw_);
}

void ode_solver_ode113::estimate_errors(error_estimates& e) {
  // Local errors at orders k-2, k-1 and k from the new derivative, and the order they favour;
  // the corrected solution on trial in the same pass.
  const int k = k_;
  const int kp1 = k + 1, km1 = k - 1, km2 = k - 2;
  e.absh = std::abs(h_);
  const double* ph1 = phi(1);
  const double temp1 = h_ * g_(kp1);
  auto sums = [&](auto pass) {
    run_pass(pass, 0, n_);
    trial_norm_ = std::sqrt(total(pass.trial_sums));
    return std::array{total(pass.lower_sums), total(pass.upper_sums), total(pass.step_sums)};
  };
  const double* upper = km1 > 0 ? phi(k) : ph1;
  const double* lower = km2 > 0 ? phi(km1) : ph1;
  const auto [s2, s1, s0] =
      nornd_ ? sums(estimation<false>{ypw_.data(), ph1, upper, lower, inv_wt_.data(), p_.data(), phi16_,
                                      inv_wt_next_.data(), temp1, releps_, abseps_})
             : sums(estimation<true>{ypw_.data(), ph1, upper, lower, inv_wt_.data(), p_.data(), phi16_,
                                     inv_wt_next_.data(), temp1, releps_, abseps_});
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
  // The accepted step: the estimate pass has corrected the prediction with the new derivative
  // (p + h g(k+1) (yp - phi(1)), with round-off control the rounding error of that sum kept for
  // the next prediction); take it over and evaluate there.
  kold_ = k_;
  hold_ = h_;
  std::swap(yy_, p_);
  if (!nornd_) std::swap(phi15_, phi16_);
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

double ode_solver_ode113::order_up_sum() const {
  // Summed block by block, each block in four interleaved partial sums.
  double sum = 0.0;
  for_blocks(n_, [&](std::size_t l0, std::size_t l1) {
    order_up_squares pass{ypw_.data(), phi(1), phi(k_ + 2), inv_wt_.data()};
    run_pass(pass, l0, l1);
    sum += total(pass.sums);
  });
  return sum;
}

void ode_solver_ode113::update_differences() {
  if (!pending_update_) return;
  difference_update pass{{{phi_, ld_}, kold_, ypw_.data()}};
  run_pass(pass, 0, n_);
  pending_update_ = false;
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
