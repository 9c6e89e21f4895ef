#pragma once
// Test problems with exact solutions for the ODE solvers.
#include <cmath>
#include <functional>
#include <numbers>
#include <span>
#include <vector>

#include "ode/ode_solver.hpp"

namespace nerix::test {

/// A right-hand side that counts its evaluations and knows its exact solution.
struct counted_problem : ode_rhs {
  long nfev = 0;
  void rhs(double t, std::span<const double> y, std::span<double> yp) override {
    ++nfev;
    eval(t, y, yp);
  }
  virtual void eval(double t, std::span<const double> y, std::span<double> yp) const = 0;
  virtual std::vector<double> exact(double t) const = 0;
  virtual ~counted_problem() = default;
};

/// y' = lambda y componentwise, y(0) = 1: y = exp(lambda t).
struct exponential : counted_problem {
  std::vector<double> lambda;
  explicit exponential(std::vector<double> l) : lambda(std::move(l)) {}
  void eval(double, std::span<const double> y, std::span<double> yp) const override {
    for (std::size_t i = 0; i < y.size(); ++i) yp[i] = lambda[i] * y[i];
  }
  std::vector<double> exact(double t) const override {
    std::vector<double> y(lambda.size());
    for (std::size_t i = 0; i < y.size(); ++i) y[i] = std::exp(lambda[i] * t);
    return y;
  }
};

/// Harmonic oscillator x'' = -omega^2 x as y = (x, x'), y(0) = (1, 0): x = cos(omega t).
struct oscillator : counted_problem {
  double omega;
  explicit oscillator(double w) : omega(w) {}
  void eval(double, std::span<const double> y, std::span<double> yp) const override {
    yp[0] = y[1];
    yp[1] = -omega * omega * y[0];
  }
  std::vector<double> exact(double t) const override {
    return {std::cos(omega * t), -omega * std::sin(omega * t)};
  }
};

/// y_i' = (i+1) (1 + 2t - 3t^2 + 4t^3 - 5t^4), i = 0, 1 (independent of y), y(0) = 0:
/// y_i = (i+1) (t + t^2 - t^3 + t^4 - t^5).
struct quartic : counted_problem {
  void eval(double t, std::span<const double>, std::span<double> yp) const override {
    const double d = 1.0 + t * (2.0 + t * (-3.0 + t * (4.0 - 5.0 * t)));
    yp[0] = d;
    yp[1] = 2.0 * d;
  }
  std::vector<double> exact(double t) const override {
    const double y = t * (1.0 + t * (1.0 + t * (-1.0 + t * (1.0 - t))));
    return {y, 2.0 * y};
  }
};

/// A smooth drift with a sharp pulse, y' = cos t + 20 exp(-((t - 5)/0.3)^2) in both components,
/// y(0) = 0: y = sin t + 3 sqrt(pi) (erf((t - 5)/0.3) + erf(5/0.3)). Steps taken long over the
/// quiet start must be cut as the pulse arrives: only a step that is rejected when its local error
/// exceeds the tolerance passes the pulse accurately.
struct pulse : counted_problem {
  void eval(double t, std::span<const double>, std::span<double> yp) const override {
    const double s = (t - 5.0) / 0.3;
    yp[0] = yp[1] = std::cos(t) + 20.0 * std::exp(-s * s);
  }
  std::vector<double> exact(double t) const override {
    const double y =
        std::sin(t) + 3.0 * std::sqrt(std::numbers::pi) * (std::erf((t - 5.0) / 0.3) + std::erf(5.0 / 0.3));
    return {y, y};
  }
};

/// Setup of an integrator for two fields of an nx by ny grid (2 nx ny equations): tolerances
/// relerr, abserr of the adaptive solvers, substep dt of the fixed-step one, whose other settings
/// stay at their defaults.
inline ode_solver_setup solver_setup(int nx, int ny, double relerr, double abserr, double dt) {
  ode_solver_setup s;
  s.neqn = 2 * nx * ny;
  s.relerr = relerr;
  s.abserr = abserr;
  s.fixed_step.nx = nx;
  s.fixed_step.ny = ny;
  s.fixed_step.dt = dt;
  return s;
}

/// Largest |y_i - exact_i| / max(1, |exact_i|).
inline double relative_error(std::span<const double> y, const std::vector<double>& exact) {
  double e = 0.0;
  for (std::size_t i = 0; i < y.size(); ++i)
    e = std::max(e, std::abs(y[i] - exact[i]) / std::max(1.0, std::abs(exact[i])));
  return e;
}

}  // namespace nerix::test
