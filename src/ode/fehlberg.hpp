#pragma once
/// Fehlberg's embedded Runge-Kutta pair of orders 4 and 5, shared by the adaptive ("rkf45") and
/// the fixed-step ("rkf45_step") integrators. Both advance with the fifth-order solution (local
/// extrapolation); the adaptive one also forms the difference of the two solutions.
#include <array>
#include <cstddef>
#include <span>

#include "numerics/array2d.hpp"
#include "ode/ode_solver.hpp"

namespace nerix {

/// The classical Fehlberg 4(5) tableau: E. Fehlberg, "Low-order classical Runge-Kutta formulas
/// with stepsize control and their application to some heat transfer problems", NASA Technical
/// Report R-315 (1969), the RK4(5) formulas of Table III. Each row is kept over one common
/// integer denominator, so every coefficient is an exact integer: a stage is the integer-weighted
/// sum of the derivatives times h over the row's denominator, and the results depend on that
/// order of operations:
///
///      0    |
///     1/4   |  1/4
///     3/8   |  3/32        9/32
///    12/13  |  1932/2197  -7200/2197  7296/2197
///      1    |  439/216    -8          3680/513    -845/4104
///     1/2   | -8/27        2         -3544/2565   1859/4104   -11/40
///   --------+----------------------------------------------------------------------
///   5th     |  16/135      0          6656/12825  28561/56430 -9/50      2/55
///   4th     |  25/216      0          1408/2565   2197/4104   -1/5       0
struct fehlberg45 {
  /// Stage times t + h*c(i): c = node_numerator/node_denominator.
  static constexpr std::array<double, 6> node_numerator = {0.0, 1.0, 3.0, 12.0, 1.0, 1.0};
  static constexpr std::array<double, 6> node_denominator = {1.0, 4.0, 8.0, 13.0, 1.0, 2.0};

  /// Stage rows a(i, j) = a_i[j]/a_i_denominator (439/216 = 8341/4104, 3680/513 = 29440/4104, ...).
  static constexpr double a2_denominator = 4.0;
  static constexpr std::array<double, 1> a2 = {1.0};
  static constexpr double a3_denominator = 32.0;
  static constexpr std::array<double, 2> a3 = {3.0, 9.0};
  static constexpr double a4_denominator = 2197.0;
  static constexpr std::array<double, 3> a4 = {1932.0, -7200.0, 7296.0};
  static constexpr double a5_denominator = 4104.0;
  static constexpr std::array<double, 4> a5 = {8341.0, -32832.0, 29440.0, -845.0};
  static constexpr double a6_denominator = 20520.0;
  static constexpr std::array<double, 5> a6 = {-6080.0, 41040.0, -28352.0, 9295.0, -5643.0};

  /// Fifth-order weights b5[i]/b5_denominator (16/135 = 902880/7618050, ...).
  static constexpr double b5_denominator = 7618050.0;
  static constexpr std::array<double, 6> b5 = {902880.0, 0.0, 3953664.0, 3855735.0, -1371249.0, 277020.0};

  /// Fourth- minus fifth-order weights, over 752400 (25/216 - 16/135 = -2090/752400, ...): the
  /// local error estimate of the fourth-order solution is h/752400 * sum_i error[i]*k_i.
  static constexpr double error_denominator = 752400.0;
  static constexpr std::array<double, 6> error = {-2090.0, 0.0, 22528.0, 21970.0, -15048.0, -27360.0};
};

/// The stability function of the fifth-order solution of `fehlberg45`, with which both integrators
/// advance: one step of size h on the linear equation y' = lambda y multiplies y by
///   R(z) = sum_{j=0}^{6} c_j z^j,  z = h lambda,  c_0 = 1,  c_j = b5 . A^(j-1) e,
/// A the stage rows, b5 the fifth-order weights and e the vector of ones. Formed from the tableau
/// above (not written out), so that it is the polynomial of the step the integrators take: its
/// coefficients are those of the exponential, 1/j!, up to j = 5, and 1/2080 for j = 6 (in place
/// of the exponential's 1/720).
std::array<double, 7> fehlberg45_stability_coefficients();

/// |R(i y)|, y = omega h: the factor by which one step multiplies a free linear wave of angular
/// frequency omega (y' = i omega y). Above 1 for 0 < y < 2.05: for small y it is
/// 1 + (1/720 - 1/2080) y^6 + O(y^8), about 1 + 9.1e-4 y^6, so the step amplifies every wave it
/// carries, the faster ones the more, and the amplification compounds over the steps of a run;
/// at most 1.0055 (at y = 1.75); below 1 (damping) from 2.05 to 3.61 and above 1 again beyond.
double fehlberg45_amplification(double y);

/// The stage work of one Fehlberg step for vectors of n reals; owns the stage derivatives k2..k6
/// and the stage argument, allocated once.
class fehlberg_stages {
 public:
  explicit fehlberg_stages(std::size_t n);

  /// One step of size h from (t, y), with k1 = f(t, y) given: five evaluations of f (at
  /// t + h/4, t + 3h/8, t + 12h/13, t + h, t + h/2). Writes the fifth-order solution into s, which
  /// may be the same vector as y (the step then advances y in place); k1 may not alias s.
  void step(ode_rhs& f, double t, double h, std::span<const double> y, std::span<const double> k1,
            std::span<double> s);

  /// What the adaptive driver needs to judge a step: over all components, the largest ratio of
  /// |sum_i error[i] k_i| (the local error of the fourth-order solution times
  /// error_denominator/h) to the scale |y| + |s| + ae.
  struct error_ratio {
    double largest = 0.0;
    bool scale_vanishes = false;  ///< some component has |y| + |s| + ae <= 0
    bool nonfinite = false;       ///< some ratio is NaN
  };

  /// As `step` (s may not alias y), forming the error ratio in the same pass as s.
  error_ratio step_with_error(ode_rhs& f, double t, double h, std::span<const double> y,
                              std::span<const double> k1, std::span<double> s, double ae);

  /// Stage derivative k_i (i = 2..6) of the last step.
  std::span<const double> k(int i) const { return {k_[static_cast<std::size_t>(i - 2)].data(), n_}; }

 private:
  // Stages 2 to 6: k2 .. k6 from (t, y) and k1.
  void stages(ode_rhs& f, double t, double h, const double* y0, const double* d1);

  std::size_t n_;
  std::array<aligned_vector<double>, 5> k_;  // k2 .. k6
  aligned_vector<double> stage_;             // argument of the stage evaluations
};

}  // namespace nerix
