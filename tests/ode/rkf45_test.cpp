// Flag protocol of the adaptive Runge-Kutta-Fehlberg integrator ("rkf45").
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/fatal.hpp"
#include "ode/ode_solver_rkf45.hpp"
#include "problems.hpp"

namespace nerix::test {
namespace {

constexpr double u = 2.220446049250313e-16;

// y' = -1e6 y: explicit steps must stay below about 3e-6 for stability.
struct stiff_decay : counted_problem {
  void eval(double, std::span<const double> y, std::span<double> yp) const override {
    for (std::size_t i = 0; i < y.size(); ++i) yp[i] = -1e6 * y[i];
  }
  std::vector<double> exact(double) const override { return {}; }
};

// Finite at time 0 only after `from`: every later evaluation returns NaN.
struct nan_after : counted_problem {
  double from;
  explicit nan_after(double t) : from(t) {}
  void eval(double t, std::span<const double> y, std::span<double> yp) const override {
    for (std::size_t i = 0; i < y.size(); ++i) yp[i] = t > from ? NAN : -y[i];
  }
  std::vector<double> exact(double) const override { return {}; }
};

// ---- Tolerance floor ------------------------------------------------------------------------
TEST(rkf45, relerr_below_the_floor_is_raised_and_the_resumed_call_starts) {
  exponential f({-1.0, 0.5});
  ode_solver_rkf45 solver(0.0, 1e-12, 2);
  std::vector<double> y = f.exact(0.0), yp = {7.0, 8.0};
  const ode_outcome first = solver.integrate(f, y, yp, 0.0, 1.0);
  EXPECT_EQ(first.status, ode_status::tolerances_too_small);
  EXPECT_EQ(solver.relerr(), 1.00044408920985e-12);
  EXPECT_EQ(solver.relerr(), ode_solver_rkf45::relerr_floor);
  EXPECT_EQ(first.t, 0.0);
  EXPECT_EQ(f.nfev, 0);
  EXPECT_EQ(y, f.exact(0.0));
  EXPECT_EQ(yp, (std::vector<double>{7.0, 8.0}));

  // Passing the 3 back resumes with the flag of the start: f is evaluated at t first.
  const ode_outcome next = solver.integrate(f, y, yp, first.t, 1.0);
  ASSERT_EQ(next.status, ode_status::reached);
  EXPECT_EQ(next.t, 1.0);
  EXPECT_LT(relative_error(y, f.exact(1.0)), 1e-10);
}

// ---- Invalid calls: flag 8 and the driver state untouched ------------------------------------
struct invalid_case {
  const char* what;
  double relerr, abserr;
  int flag;
};

void PrintTo(const invalid_case& c, std::ostream* os) { *os << c.what; }

class rkf45_invalid_call : public ::testing::TestWithParam<invalid_case> {};

TEST_P(rkf45_invalid_call, returns_8_and_a_later_continuation_is_unaffected) {
  const invalid_case& c = GetParam();
  // Reference: 0 -> 1 -> 2 without interruption.
  exponential f({-1.0, 0.5});
  ode_solver_rkf45 reference(1e-8, 1e-8, 2);
  std::vector<double> y_ref = f.exact(0.0), yp_ref(2);
  reference.integrate(f, y_ref, yp_ref, 0.0, 1.0);
  reference.integrate(f, y_ref, yp_ref, 1.0, 2.0);

  ode_solver_rkf45 solver(1e-8, 1e-8, 2);
  std::vector<double> y = f.exact(0.0), yp(2);
  ASSERT_EQ(solver.integrate(f, y, yp, 0.0, 1.0).status, ode_status::reached);
  const double h = solver.step_size();
  const std::vector<double> y1 = y, yp1 = yp;
  const long nfev = f.nfev;

  solver.set_tolerances(c.relerr, c.abserr);
  double t = 1.0;
  int flag = c.flag;
  solver.drive(f, y, yp, t, 2.0, flag);
  EXPECT_EQ(flag, 8);
  EXPECT_EQ(solver.status(), ode_status::rkf_invalid_call);
  EXPECT_EQ(t, 1.0);
  EXPECT_EQ(y, y1);
  EXPECT_EQ(yp, yp1);
  EXPECT_EQ(f.nfev, nfev);
  EXPECT_EQ(solver.step_size(), h);

  solver.set_tolerances(1e-8, 1e-8);
  flag = 2;
  solver.drive(f, y, yp, t, 2.0, flag);
  EXPECT_EQ(flag, 2);
  EXPECT_EQ(y, y_ref);
}

INSTANTIATE_TEST_SUITE_P(table, rkf45_invalid_call,
                         ::testing::Values(invalid_case{"negative_relerr", -1e-8, 1e-8, 2},
                                           invalid_case{"negative_abserr", 1e-8, -1e-8, 2},
                                           invalid_case{"flag_0", 1e-8, 1e-8, 0},
                                           invalid_case{"flag_9", 1e-8, 1e-8, 9},
                                           invalid_case{"flag_minus_3", 1e-8, 1e-8, -3}));

TEST(rkf45, no_equations_is_invalid) {
  exponential f({});
  ode_solver_rkf45 solver(1e-6, 1e-6, 0);
  std::vector<double> y, yp;
  EXPECT_EQ(solver.integrate(f, y, yp, 0.0, 1.0).status, ode_status::rkf_invalid_call);
}

// ---- Starting and continuing at tout ----------------------------------------------------------
TEST(rkf45, start_at_tout_evaluates_once_and_a_continuation_at_tout_is_invalid) {
  exponential f({-1.0, 0.5});
  ode_solver_rkf45 solver(1e-8, 1e-8, 2);
  std::vector<double> y = f.exact(0.0), yp(2);
  EXPECT_EQ(solver.integrate(f, y, yp, 3.0, 3.0).status, ode_status::reached);
  EXPECT_EQ(f.nfev, 1);
  EXPECT_EQ(y, f.exact(0.0));
  EXPECT_EQ(yp, (std::vector<double>{-1.0, 0.5}));
  EXPECT_EQ(solver.integrate(f, y, yp, 3.0, 3.0).status, ode_status::rkf_invalid_call);
}

TEST(rkf45, tout_closer_than_the_smallest_step_is_extrapolated) {
  exponential f({-1.0, 0.5});
  ode_solver_rkf45 solver(1e-8, 1e-8, 2);
  const double t = 1000.0, dt = 1e-12;  // u <= dt <= 26 u t
  std::vector<double> y = {1.0, 1.0}, yp(2);
  const ode_outcome out = solver.integrate(f, y, yp, t, t + dt);
  ASSERT_EQ(out.status, ode_status::reached);
  EXPECT_EQ(out.t, t + dt);
  EXPECT_EQ(f.nfev, 2);  // the start and tout, no Fehlberg step
  const double moved = (t + dt) - t;
  EXPECT_EQ(y[0], 1.0 + moved * -1.0);
  EXPECT_EQ(y[1], 1.0 + moved * 0.5);
}

// ---- Crowded output -----------------------------------------------------------------------------
TEST(rkf45, the_10000th_crowded_call_returns_7_without_integrating) {
  exponential f({-0.01, 0.01});
  ode_solver_rkf45 solver(1e-6, 1e-6, 2);
  std::vector<double> y = f.exact(0.0), yp(2);
  const double dt = 1e-4;
  double t = 0.0;
  int call = 0;
  ode_outcome out{ode_status::start, 0.0};
  for (call = 1; call <= ode_solver_rkf45::crowded_limit + 1; ++call) {
    out = solver.integrate(f, y, yp, t, t + dt);
    if (out.status != ode_status::reached) break;
    t = out.t;
  }
  // The first call's estimated step is the interval itself and does not count; after it the
  // carried step is 5 intervals, so every call counts and the 10000th counted call is call 10001.
  ASSERT_EQ(out.status, ode_status::rkf_crowded);
  EXPECT_EQ(call, 10001);
  EXPECT_EQ(out.t, t);
  EXPECT_LT(relative_error(y, f.exact(t)), 1e-9);
  // The caller answers a 7 by passing 2 again; the count has started again.
  int flag = 2;
  solver.drive(f, y, yp, t, t + dt, flag);
  EXPECT_EQ(flag, 2);
  EXPECT_LT(relative_error(y, f.exact(t)), 1e-9);
}

// ---- Pure relative test on a vanishing component ----------------------------------------------
TEST(rkf45, zero_component_with_zero_abserr_returns_5_and_resumes_once_abserr_is_positive) {
  exponential f({0.0, 0.5});
  ode_solver_rkf45 solver(1e-8, 0.0, 2);
  std::vector<double> y = {0.0, 1.0}, yp(2);
  const ode_outcome out = solver.integrate(f, y, yp, 0.0, 1.0);
  ASSERT_EQ(out.status, ode_status::rkf_pure_relative_failed);
  EXPECT_EQ(out.t, 0.0);
  EXPECT_EQ(y, (std::vector<double>{0.0, 1.0}));
  EXPECT_EQ(yp, (std::vector<double>{0.0, 0.5}));  // f(t, y) at the last accepted point

  solver.set_tolerances(1e-8, 1e-10);
  const ode_outcome next = solver.integrate(f, y, yp, out.t, 1.0);
  ASSERT_EQ(next.status, ode_status::reached);
  EXPECT_NEAR(y[1], std::exp(0.5), 1e-8);
}

// ---- Step size too small ------------------------------------------------------------------------
TEST(rkf45, step_below_the_smallest_allowed_returns_6_at_the_last_accepted_point) {
  stiff_decay f;
  ode_solver_rkf45 solver(1e-6, 1e-6, 2);
  const double t0 = 1e10;  // smallest step 26 u t0 = 5.8e-5, far above the stable step
  std::vector<double> y = {1.0, 1.0}, yp(2);
  const ode_outcome out = solver.integrate(f, y, yp, t0, t0 + 1.0);
  ASSERT_EQ(out.status, ode_status::rkf_step_too_small);
  EXPECT_GE(out.t, t0);
  EXPECT_LT(out.t, t0 + 1.0);
  std::vector<double> f_at(2);
  f.eval(out.t, y, f_at);
  EXPECT_EQ(yp, f_at);
}

// A right-hand side that turns NaN makes every error estimate non-finite; the driver must give up
// rather than shrink the step for ever (at t = 0 the smallest allowed step is 0).
struct nonfinite_case {
  const char* what;
  double nan_from;
};
void PrintTo(const nonfinite_case& c, std::ostream* os) { *os << c.what; }
class rkf45_nonfinite : public ::testing::TestWithParam<nonfinite_case> {};

TEST_P(rkf45_nonfinite, estimate_gives_up_with_6) {
  nan_after f(GetParam().nan_from);
  ode_solver_rkf45 solver(1e-6, 1e-6, 2);
  std::vector<double> y = {1.0, 1.0}, yp(2);
  const ode_outcome out = solver.integrate(f, y, yp, 0.0, 2.0);
  EXPECT_EQ(out.status, ode_status::rkf_step_too_small);
  EXPECT_LE(out.t, GetParam().nan_from);
  EXPECT_TRUE(std::isfinite(y[0]) && std::isfinite(yp[0]));
  EXPECT_LT(f.nfev, 6 * (ode_solver_rkf45::failure_limit + 200));
}

INSTANTIATE_TEST_SUITE_P(table, rkf45_nonfinite,
                         ::testing::Values(nonfinite_case{"from_time_0", 0.0},
                                           nonfinite_case{"after_some_steps", 0.5}));

// ---- Misuse of the protocol stops the process ------------------------------------------------
struct fatal_case {
  const char* what;
  int flag;
  std::string lines;
};
void PrintTo(const fatal_case& c, std::ostream* os) { *os << c.what; }
class rkf45_fatal : public ::testing::TestWithParam<fatal_case> {};

TEST_P(rkf45_fatal, writes_the_lines_on_standard_output_and_stops) {
  // Bring the driver to a 6 first.
  stiff_decay f;
  ode_solver_rkf45 solver(1e-6, 1e-6, 2);
  std::vector<double> y = {1.0, 1.0}, yp(2);
  const ode_outcome out = solver.integrate(f, y, yp, 1e10, 1e10 + 1.0);
  ASSERT_EQ(out.status, ode_status::rkf_step_too_small);
  double t = out.t;
  int flag = GetParam().flag;
  ::testing::internal::CaptureStdout();
  EXPECT_THROW(solver.drive(f, y, yp, t, 1e10 + 1.0, flag), fatal_stop);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), GetParam().lines);
}

const std::string stop_a =
    " \nRKF45 - Fatal error!\n  KFLAG = 6 and\n  RELERR <= RELERR_SAVE and\n  ABSERR <= ABSERR_SAVE\n";
const std::string stop_b =
    " \nRKF45 - Fatal error!\n  Integration cannot be continued.\n  The user did not respond to the output\n"
    "  value FLAG = 5, 6, 7, or 8.\n";

INSTANTIATE_TEST_SUITE_P(table, rkf45_fatal,
                         ::testing::Values(fatal_case{"continue_after_6_with_the_same_tolerances", 2, stop_a},
                                           fatal_case{"pass_6_back", 6, stop_b},
                                           fatal_case{"pass_7_back", 7, stop_b},
                                           fatal_case{"pass_8_back", 8, stop_b}));

TEST(rkf45, passing_5_back_with_zero_abserr_stops) {
  exponential f({0.0, 0.5});
  ode_solver_rkf45 solver(1e-8, 0.0, 2);
  std::vector<double> y = {0.0, 1.0}, yp(2);
  ASSERT_EQ(solver.integrate(f, y, yp, 0.0, 1.0).status, ode_status::rkf_pure_relative_failed);
  ::testing::internal::CaptureStdout();
  EXPECT_THROW(solver.integrate(f, y, yp, 0.0, 1.0), fatal_stop);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), stop_b);
}

TEST(rkf45, continuing_after_6_with_a_larger_relerr_is_allowed) {
  stiff_decay f;
  ode_solver_rkf45 solver(1e-6, 1e-6, 2);
  std::vector<double> y = {1.0, 1.0}, yp(2);
  const ode_outcome out = solver.integrate(f, y, yp, 1e10, 1e10 + 1.0);
  ASSERT_EQ(out.status, ode_status::rkf_step_too_small);
  solver.set_tolerances(1e-3, 1e-6);
  double t = out.t;
  int flag = 2;
  EXPECT_NO_THROW(solver.drive(f, y, yp, t, 1e10 + 1.0, flag));
  EXPECT_TRUE(flag == 2 || flag == 6) << flag;
}

// ---- One-step mode ----------------------------------------------------------------------------
TEST(rkf45, one_step_mode_returns_after_each_step) {
  oscillator f(2.0);
  ode_solver_rkf45 solver(1e-8, 1e-8, 2);
  std::vector<double> y = f.exact(0.0), yp(2);
  double t = 0.0, last = 0.0;
  int flag = -1;
  int steps = 0;
  while (steps < 1000) {
    solver.drive(f, y, yp, t, 3.0, flag);
    ++steps;
    if (flag != -2) break;
    EXPECT_GT(t, last);
    EXPECT_LT(t, 3.0);
    EXPECT_LT(relative_error(y, f.exact(t)), 1e-7);
    last = t;
  }
  EXPECT_EQ(flag, 2);
  EXPECT_EQ(t, 3.0);
  EXPECT_GT(steps, 10);
  EXPECT_LT(relative_error(y, f.exact(3.0)), 1e-7);
}

// ---- Step size control ------------------------------------------------------------------------
// y' = (1, 2): both Fehlberg solutions are exact, the error estimate is 0, and every accepted step
// lets the next one grow by the full factor 5, so the step sequence is known exactly.
struct constant_rate : counted_problem {
  void eval(double, std::span<const double>, std::span<double> yp) const override {
    yp[0] = 1.0;
    yp[1] = 2.0;
  }
  std::vector<double> exact(double t) const override { return {t, 2.0 * t}; }
};

TEST(rkf45, steps_grow_by_5_and_the_last_two_share_the_remaining_distance) {
  constant_rate f;
  ode_solver_rkf45 solver(1e-8, 0.0, 2);
  std::vector<double> y = {1.0, 0.0}, yp(2);
  double t = 0.0;
  int flag = -1;
  std::vector<double> times = {0.0};
  while (flag != 2 && times.size() < 100) {
    solver.drive(f, y, yp, t, 1.0, flag);
    times.push_back(t);
  }
  // First step (tol/|y'|)^(1/5) with tol = relerr |y| = 1e-8 from the first component (the second
  // has tol 0 and is left out); then 5 h0; the remaining distance 1 - 6 h0 then lies between the
  // carried step 25 h0 and twice it, so it is cut into two halves.
  const double h0 = std::pow(1e-8, 0.2);
  ASSERT_EQ(times.size(), 5u);
  EXPECT_DOUBLE_EQ(times[1], h0);
  EXPECT_DOUBLE_EQ(times[2] - times[1], 5.0 * h0);
  EXPECT_DOUBLE_EQ(times[3] - times[2], 0.5 * (1.0 - times[2]));
  EXPECT_EQ(times[4], 1.0);
  EXPECT_DOUBLE_EQ(y[0], 2.0);
  EXPECT_DOUBLE_EQ(y[1], 2.0);
}

}  // namespace
}  // namespace nerix::test
