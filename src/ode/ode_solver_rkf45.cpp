#include "ode/ode_solver_rkf45.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>

#include "framework/fatal.hpp"
#include "ode/with_sign.hpp"

namespace nerix {

namespace {

constexpr double u = 2.220446049250313e-16;  // 2^-52, the spacing of doubles at 1
constexpr double u26 = 26.0 * u;             // relative size of the smallest step

// The step size factors are continuous at the two thresholds:
// 59049 = (0.9/0.1)^5 and 1.889568e-4 = (0.9/5)^5.
constexpr double shrink_limit_esttol = 59049.0;
constexpr double grow_limit_esttol = 1.889568e-4;

}  // namespace

ode_solver_rkf45::ode_solver_rkf45(double relerr, double abserr, int neqn)
    : ode_solver(neqn, relerr, abserr),
      stages_(static_cast<std::size_t>(std::max(neqn, 0))),
      s_(static_cast<std::size_t>(std::max(neqn, 0))) {}

ode_outcome ode_solver_rkf45::integrate(ode_rhs& f, std::span<double> y, std::span<double> yp, double t,
                                        double tout) {
  double t_local = t;
  int flag = iflag();
  drive(f, y, yp, t_local, tout, flag);
  return {status_, t_local};
}

void ode_solver_rkf45::store_status(int flag) { status_ = static_cast<ode_status>(flag); }

void ode_solver_rkf45::write_fatal_and_stop(bool after_step_failure) const {
  std::cout << " \n"
            << "RKF45 - Fatal error!\n";
  if (after_step_failure) {
    std::cout << "  KFLAG = 6 and\n"
              << "  RELERR <= RELERR_SAVE and\n"
              << "  ABSERR <= ABSERR_SAVE\n";
  } else {
    std::cout << "  Integration cannot be continued.\n"
              << "  The user did not respond to the output\n"
              << "  value FLAG = 5, 6, 7, or 8.\n";
  }
  std::cout.flush();
  runtime_error_stop("");
}

void ode_solver_rkf45::drive(ode_rhs& f, std::span<double> y, std::span<double> yp, double& t, double tout,
                             int& flag) {
  // Every return below goes through `done`, which also records the flag as the object's status.
  auto done = [&](int value) {
    flag = value;
    store_status(value);
  };

  // Input check: nothing at all is changed on an invalid call.
  if (neqn_ < 1 || relerr_ < 0.0 || abserr_ < 0.0 || flag == 0 || flag > 8 || flag < -2) return done(8);
  assert(y.size() == static_cast<std::size_t>(neqn_) && yp.size() == y.size());

  int m = std::abs(flag);
  if (m != 1 && !resume(flag, m, t, tout)) return done(8);
  accept_entry(flag);

  // Asking for more relative accuracy than the arithmetic can give: raise the tolerance and let
  // the caller decide.
  if (relerr_ < relerr_floor) {
    relerr_ = relerr_floor;
    kflag_ = 3;
    return done(3);
  }

  const double dt = tout - t;
  double& h = step_size_;

  if (m == 1) {
    step_initialised_ = 0;
    crowded_calls_ = 0;
    f.rhs(t, y, yp);
    if (std::abs(tout - t) < u) return done(2);
  }
  if (step_initialised_ == 0) first_step_size(y, yp, t, dt, flag);
  h = with_sign(h, dt);

  // Output points much closer together than the natural step waste effort.
  if (std::abs(h) >= 2.0 * std::abs(dt)) ++crowded_calls_;
  if (crowded_calls_ == crowded_limit) {
    crowded_calls_ = 0;
    return done(7);
  }

  // Too close to tout to step: extrapolate.
  if (std::abs(dt) <= u26 * std::abs(t)) {
    t = tout;
    for (std::size_t k = 0; k < y.size(); ++k) y[k] += dt * yp[k];
    f.rhs(t, y, yp);
    f.step_accepted(t, y, yp);
    return done(2);
  }

  done(step_to(f, y, yp, t, tout, flag <= 0));
}

bool ode_solver_rkf45::resume(int& flag, int& m, double t, double tout) {
  // A continuation at tout itself is invalid, except to resume after a tolerance raise; a
  // resumed call takes the flag it was meant to continue with.
  if (std::abs(t - tout) < u && kflag_ != 3) return false;
  if (m == 2) {
    if (kflag_ == 3) {
      flag = flag_save_;
      m = std::abs(flag);
    } else if (step_initialised_ == 0) {
      flag = flag_save_;
    } else if (kflag_ == 6 && relerr_ <= relerr_save_ && abserr_ <= abserr_save_) {
      write_fatal_and_stop(true);
    }
  } else if (flag == 3 || flag == 4 || (flag == 5 && abserr_ > 0.0)) {
    flag = flag_save_;
    if (kflag_ == 3) m = std::abs(flag);
  } else {
    write_fatal_and_stop(false);
  }
  return true;
}

void ode_solver_rkf45::accept_entry(int flag) {
  flag_save_ = flag;
  kflag_ = 0;
  relerr_save_ = relerr_;
  abserr_save_ = abserr_;
}

void ode_solver_rkf45::first_step_size(std::span<const double> y, std::span<const double> yp, double t,
                                       double dt, int flag) {
  // The largest h with |y'| h^5 within the tolerance of every component.
  double& h = step_size_;
  step_initialised_ = 1;
  h = std::abs(dt);
  double toln = 0.0;
  for (std::size_t k = 0; k < y.size(); ++k) {
    const double tol = relerr_ * std::abs(y[k]) + abserr_;
    if (tol > 0.0) {
      toln = tol;
      const double ypk = std::abs(yp[k]);
      if (ypk * (h * h * h * h * h) > tol) h = std::pow(tol / ypk, 0.2);
    }
  }
  if (toln <= 0.0) h = 0.0;
  h = std::max(h, u26 * std::max(std::abs(t), std::abs(dt)));
  flag_save_ = flag < 0 ? -2 : 2;
}

ode_solver_rkf45::step_attempts ode_solver_rkf45::attempt_step(ode_rhs& f, std::span<const double> y,
                                                               std::span<const double> yp, double t,
                                                               double scale, double ae, double hmin) {
  double& h = step_size_;
  step_attempts result;
  for (;;) {
    const fehlberg_stages::error_ratio err = stages_.step_with_error(f, t, h, y, yp, s_, ae);
    if (err.scale_vanishes) {  // pure relative test on a vanishing component
      result.flag = 5;
      return result;
    }
    const double eeoet = err.largest;
    const bool nonfinite = err.nonfinite;
    result.esttol = std::abs(h) * eeoet * scale / fehlberg45::error_denominator;
    if (!nonfinite && std::isfinite(result.esttol) && result.esttol <= 1.0) return result;

    // Failed attempt (a non-finite estimate counts as one): shrink, at most by a factor 10.
    ++result.failures;
    const double fac =
        (!nonfinite && result.esttol < shrink_limit_esttol) ? 0.9 / std::pow(result.esttol, 0.2) : 0.1;
    h *= fac;
    if (std::abs(h) < hmin || std::abs(h) < std::numeric_limits<double>::min() ||
        result.failures >= failure_limit) {
      kflag_ = 6;
      result.flag = 6;
      return result;
    }
  }
}

int ode_solver_rkf45::step_to(ode_rhs& f, std::span<double> y, std::span<double> yp, double& t, double tout,
                              bool one_step) {
  double& h = step_size_;
  bool output = false;
  // Scaled tolerances avoid a premature underflow of the error test.
  const double scale = 2.0 / relerr_;
  const double ae = scale * abserr_;

  for (;;) {
    const double hmin = u26 * std::abs(t);
    // Look two steps ahead so that the last steps before tout share the remaining distance.
    const double dt = tout - t;
    if (std::abs(dt) < 2.0 * std::abs(h)) {
      if (std::abs(dt) <= std::abs(h)) {
        output = true;
        h = dt;
      } else {
        h = 0.5 * dt;
      }
    }

    const step_attempts attempts = attempt_step(f, y, yp, t, scale, ae, hmin);
    if (attempts.flag != 0) return attempts.flag;
    const double esttol = attempts.esttol;
    const bool hfailed = attempts.failures > 0;
    // After a failed attempt the step has shrunk: it no longer reaches tout.
    if (hfailed) output = false;

    // Accepted step.
    t += h;
    std::copy(s_.begin(), s_.end(), y.begin());
    f.rhs(t, y, yp);
    f.step_accepted(t, y, yp);
    double fac = esttol <= grow_limit_esttol ? 5.0 : 0.9 / std::pow(esttol, 0.2);
    if (hfailed) fac = std::min(fac, 1.0);
    h = with_sign(std::max(fac * std::abs(h), hmin), h);

    if (output) {
      t = tout;
      return 2;
    }
    if (one_step) return -2;
  }
}

}  // namespace nerix
