#pragma once
/// Adaptive Runge-Kutta-Fehlberg 4(5) integrator ("rkf45").
///
/// The driver is the RKF45 method of H. A. Watts and L. F. Shampine (Sandia, 1976; published in
/// Forsythe, Malcolm and Moler, "Computer Methods for Mathematical Computations", 1977): Fehlberg's
/// embedded pair, advancing with the fifth-order solution, with the step chosen from a mixed
/// relative/absolute test on the difference of the fourth- and fifth-order solutions. Its flag
/// protocol is kept, with these limits of this program: a crowding limit of 10000 calls, no limit
/// on the number of evaluations (flag 4 never occurs), and t and tout taken as equal when they
/// differ by less than 2^-52. The driver's state between calls lives in the object.
#include <cstdint>
#include <span>

#include "numerics/array2d.hpp"
#include "ode/fehlberg.hpp"
#include "ode/ode_solver.hpp"

namespace nerix {

/// Adaptive Fehlberg 4(5) integrator with the RKF45 flag protocol.
class ode_solver_rkf45 final : public ode_solver {
 public:
  /// relerr, abserr: the tolerances (`RELT`, `ABST`); neqn: the length of the state vector.
  ode_solver_rkf45(double relerr, double abserr, int neqn);

  /// Calls `drive` with the object's own flag (its status): the flag protocol below, seen through
  /// the status. The caller's t is not changed; the outcome carries the time reached.
  ode_outcome integrate(ode_rhs& f, std::span<double> y, std::span<double> yp, double t,
                        double tout) override;

  /// The RKF45 driver. flag on entry: 1 start, -1 start in one-step mode, 2 or -2 continue,
  /// 3 or 4 resume after a 3, 5 resume after a 5 once abserr > 0. On return:
  ///   2  t = tout; y, yp at tout;
  ///  -2  one step taken (one-step mode); t, y, yp at its end;
  ///   3  relerr was below 2^-51 + 1e-12 and has been raised to it; nothing integrated;
  ///   5  abserr = 0 and a solution component is zero: t, y, yp at the last accepted point;
  ///   6  the step needed fell below 26u|t|, the step size underflowed, or 50 attempts in a row
  ///      failed (also for a non-finite error estimate): t, y, yp at the last accepted point;
  ///   7  the 10000th call with tout much closer than the step: nothing integrated;
  ///   8  invalid arguments (nothing changed).
  /// On a continuation yp must hold f(t, y); on every return with 2, -2, 5 or 6 it does.
  /// Continuing (2) after a 6 without enlarging a tolerance, or passing 5 (with abserr = 0), 6, 7
  /// or 8 back, is a misuse: the fatal lines ("RKF45 - Fatal error!" and the reason) go to
  /// standard output and the process stops (`runtime_error_stop` without a stop text).
  /// The tolerances are the object's (`relerr()`, `abserr()`, `set_tolerances`); the object's
  /// status becomes the returned flag.
  void drive(ode_rhs& f, std::span<double> y, std::span<double> yp, double& t, double tout, int& flag);

  /// Replaces the tolerances (for example to continue after a 6 with looser ones).
  void set_tolerances(double relerr, double abserr) {
    relerr_ = relerr;
    abserr_ = abserr;
  }

  /// The signed step size carried to the next step.
  double step_size() const { return step_size_; }

  /// The smallest relative tolerance the driver accepts: 2u + 1e-12 (u = 2^-52).
  static constexpr double relerr_floor = 1.00044408920985e-12;
  /// Calls in a row with tout closer than half the carried step that end with flag 7.
  static constexpr int crowded_limit = 10000;
  /// Failed attempts in a row after which a step is given up (flag 6).
  static constexpr int failure_limit = 50;

 private:
  // What the attempts at one step came to.
  struct step_attempts {
    int flag = 0;       // 0 accepted (the trial solution in s_), 5 or 6 the driver's flag
    double esttol = 0;  // error estimate over tolerance of the last attempt
    int failures = 0;   // attempts that failed the error test
  };

  void write_fatal_and_stop(bool after_step_failure) const;
  void store_status(int flag);
  // Continuation checks of a call with |flag| != 1: false for an invalid call; a misuse of the
  // protocol stops the process. `flag` and `m` (|flag|) become the ones the call continues with.
  bool resume(int& flag, int& m, double t, double tout);
  // Records an accepted entry: its flag and tolerances, no step failure yet.
  void accept_entry(int flag);
  // First step size of an integration, from the derivative and the tolerances.
  void first_step_size(std::span<const double> y, std::span<const double> yp, double t, double dt, int flag);
  // Steps from (t, y) to tout (or one step in one-step mode); returns the driver's flag.
  int step_to(ode_rhs& f, std::span<double> y, std::span<double> yp, double& t, double tout, bool one_step);
  // Fehlberg steps from (t, y) with the carried step size until one passes the error test,
  // shrinking the step after each failure.
  step_attempts attempt_step(ode_rhs& f, std::span<const double> y, std::span<const double> yp, double t,
                             double scale, double ae, double hmin);

  fehlberg_stages stages_;
  aligned_vector<double> s_;  // trial solution

  // Driver state kept from one call to the next (the values before the first start match none of
  // the special cases of a continuation).
  double relerr_save_ = -1.0;     // relerr as passed at the last accepted entry
  double abserr_save_ = -1.0;     // abserr as passed at the last accepted entry
  double step_size_ = -1.0;       // signed step size h
  int flag_save_ = -1000;         // flag a resumed call continues with
  int kflag_ = -1000;             // 0 after an accepted entry, 3 after a relerr raise, 6 after a step failure
  int crowded_calls_ = -1;        // calls with the carried step at least twice the distance to tout
  int step_initialised_ = -1000;  // 0 from a start until the first step size is estimated, then 1
};

}  // namespace nerix
