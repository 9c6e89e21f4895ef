// Status protocol, interpolation and restarts of the Adams integrator ("ode113").
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "ode/ode_solver_ode113.hpp"
#include "problems.hpp"

namespace nerix::test {
namespace {

constexpr double u = 2.220446049250313e-16;
constexpr double fouru = 4.0 * u;

// y' = -1000 (y - cos t) (both components): stiff once the transient has died out.
struct stiff_problem : counted_problem {
  void eval(double t, std::span<const double> y, std::span<double> yp) const override {
    for (std::size_t i = 0; i < y.size(); ++i) yp[i] = -1000.0 * (y[i] - std::cos(t));
  }
  std::vector<double> exact(double) const override { return {}; }
};

// ---- Invalid calls -------------------------------------------------------------------------
// Each leaves y and yp untouched, evaluates nothing, and keeps the status at 6 for good.
struct invalid_case {
  const char* what;
  double relerr, abserr;
  double t, tout;
  bool integrate_first;  // a valid call to t = 1 first, so the invalid one is a continuation
};

void PrintTo(const invalid_case& c, std::ostream* os) { *os << c.what; }

class ode113_invalid_call : public ::testing::TestWithParam<invalid_case> {};

TEST_P(ode113_invalid_call, returns_6_and_changes_nothing) {
  const invalid_case& c = GetParam();
  exponential f({-1.0, 0.5});
  ode_solver_ode113 solver(c.relerr, c.abserr, 2);
  std::vector<double> y = f.exact(0.0), yp(2);
  if (c.integrate_first) {
    ASSERT_EQ(solver.integrate(f, y, yp, 0.0, 1.0).status, ode_status::reached);
  }
  y = {3.0, 4.0};
  yp = {5.0, 6.0};
  const long nfev = f.nfev;
  const ode_outcome out = solver.integrate(f, y, yp, c.t, c.tout);
  EXPECT_EQ(out.status, ode_status::adams_invalid_call);
  EXPECT_EQ(iflag_code(out.status), 6);
  EXPECT_EQ(out.t, c.t);
  EXPECT_EQ(f.nfev, nfev);
  EXPECT_EQ(y, (std::vector<double>{3.0, 4.0}));
  EXPECT_EQ(yp, (std::vector<double>{5.0, 6.0}));
  // Final: a call that would otherwise be valid is refused as well.
  EXPECT_EQ(solver.integrate(f, y, yp, 0.0, 1.0).status, ode_status::adams_invalid_call);
  EXPECT_EQ(f.nfev, nfev);
}

INSTANTIATE_TEST_SUITE_P(
    table, ode113_invalid_call,
    ::testing::Values(invalid_case{"tout_within_u_of_t", 1e-6, 1e-6, 1.0, 1.0 + 0.5 * u, false},
                      invalid_case{"both_tolerances_zero", 0.0, 0.0, 0.0, 1.0, false},
                      invalid_case{"negative_relerr", -1e-6, 1e-6, 0.0, 1.0, false},
                      invalid_case{"negative_abserr", 1e-6, -1e-6, 0.0, 1.0, false},
                      invalid_case{"nan_tolerance", NAN, 1e-6, 0.0, 1.0, false},
                      invalid_case{"t_is_not_the_last_returned_time", 1e-6, 1e-6, 0.5, 2.0, true}));

TEST(ode113, no_equations_is_invalid) {
  exponential f({});
  ode_solver_ode113 solver(1e-6, 1e-6, 0);
  std::vector<double> y, yp;
  EXPECT_EQ(solver.integrate(f, y, yp, 0.0, 1.0).status, ode_status::adams_invalid_call);
}

TEST(ode113, pure_absolute_test_is_accepted) {
  exponential f({-1.0, 0.5});
  ode_solver_ode113 solver(0.0, 1e-9, 2);
  std::vector<double> y = f.exact(0.0), yp(2);
  EXPECT_EQ(solver.integrate(f, y, yp, 0.0, 2.0).status, ode_status::reached);
  EXPECT_LT(relative_error(y, f.exact(2.0)), 1e-8);
}

// With abserr = 0 a component that is exactly zero has a zero weight; it must not poison the
// error norms with 0/0.
TEST(ode113, zero_component_under_pure_relative_test) {
  exponential f({-1.0, 0.5});
  ode_solver_ode113 solver(1e-8, 0.0, 2);
  std::vector<double> y = {0.0, 1.0}, yp(2);
  EXPECT_EQ(solver.integrate(f, y, yp, 0.0, 2.0).status, ode_status::reached);
  EXPECT_EQ(y[0], 0.0);
  EXPECT_NEAR(y[1], std::exp(1.0), 1e-7);
  EXPECT_TRUE(std::isfinite(yp[1]));
}

// ---- Tolerances too small, and continuing from where the integrator stopped -----------------
TEST(ode113, tolerance_below_round_off_is_enlarged_and_the_caller_continues) {
  exponential f({-1.0, 0.5});
  ode_solver_ode113 solver(1e-20, 0.0, 2);
  std::vector<double> y = f.exact(0.0), yp(2);
  const ode_outcome first = solver.integrate(f, y, yp, 0.0, 2.0);
  ASSERT_EQ(first.status, ode_status::tolerances_too_small);
  // Pure relative test: the weighted norm of y is sqrt(2), so the round-off level is
  // round = 2u * sqrt(2) and eps becomes 2 round (1 + 4u).
  const double round = 2.0 * u * std::sqrt(2.0);
  EXPECT_DOUBLE_EQ(solver.relerr(), 2.0 * round * (1.0 + fouru));
  EXPECT_EQ(solver.abserr(), 0.0);
  EXPECT_EQ(first.t, 0.0);  // stopped before the first step
  EXPECT_EQ(y, f.exact(0.0));
  EXPECT_EQ(yp, (std::vector<double>{0.0, 0.0}));  // nothing interpolated yet

  // The run driver's way on: advance again from the time reached, with the enlarged tolerances,
  // until tout is reached (each further 3 enlarges them again).
  ode_outcome out = first;
  int events = 0;
  while (out.status == ode_status::tolerances_too_small && events < 20) {
    out = solver.integrate(f, y, yp, out.t, 2.0);
    ++events;
  }
  ASSERT_EQ(out.status, ode_status::reached);
  EXPECT_EQ(out.t, 2.0);
  EXPECT_LT(relative_error(y, f.exact(2.0)), 1e-12);
  EXPECT_GE(solver.relerr(), 2.0 * round * (1.0 + fouru));
}

// ---- Step limit --------------------------------------------------------------------------------
TEST(ode113, step_limit_stops_at_the_reached_time_and_the_next_call_continues) {
  oscillator f(2.0);
  ode_solver_ode113 solver(1e-10, 1e-10, 2, /*step_limit=*/100);
  std::vector<double> y = f.exact(0.0), yp(2);
  const double tout = 200.0;
  ode_outcome out = solver.integrate(f, y, yp, 0.0, tout);
  ASSERT_EQ(out.status, ode_status::adams_step_limit);
  EXPECT_EQ(solver.steps_last_call(), 100);
  EXPECT_GT(out.t, 0.0);
  EXPECT_LT(out.t, tout);
  EXPECT_EQ(out.t, solver.solution_time());
  EXPECT_LT(relative_error(y, f.exact(out.t)), 1e-8);  // y is the solution at the stopping point
  int calls = 1;
  while (out.status == ode_status::adams_step_limit && calls < 100) {
    out = solver.integrate(f, y, yp, out.t, tout);  // a fresh budget each call
    ++calls;
  }
  ASSERT_EQ(out.status, ode_status::reached);
  EXPECT_LT(relative_error(y, f.exact(tout)), 1e-7);
}

TEST(ode113, step_limit_on_a_stiff_problem_reports_stiffness) {
  stiff_problem f;
  ode_solver_ode113 solver(1e-6, 1e-6, 2, /*step_limit=*/500);
  std::vector<double> y = {0.0, 0.0}, yp(2);
  const ode_outcome out = solver.integrate(f, y, yp, 0.0, 100.0);
  EXPECT_EQ(out.status, ode_status::adams_step_limit_stiff);
  EXPECT_LE(solver.last_order(), 4);
  // Still a good solution where it stopped: y follows cos t closely.
  EXPECT_NEAR(y[0], std::cos(out.t), 2e-3);
}

// ---- Interpolation -----------------------------------------------------------------------------
TEST(ode113, output_times_between_steps_are_interpolated_without_evaluations) {
  oscillator f(2.0);
  ode_solver_ode113 solver(1e-9, 1e-9, 2);
  std::vector<double> y = f.exact(0.0), yp(2);
  double t = 0.0;
  int free_calls = 0;
  for (int i = 1; i <= 400; ++i) {
    const double tout = 0.01 * i;
    const long before = f.nfev;
    const bool already_passed = solver.solution_time() >= tout;
    const ode_outcome out = solver.integrate(f, y, yp, t, tout);
    ASSERT_EQ(out.status, ode_status::reached);
    if (already_passed) {
      EXPECT_EQ(f.nfev, before);
      ++free_calls;
    }
    t = out.t;
    EXPECT_LT(relative_error(y, f.exact(tout)), 2e-8) << "t = " << tout;
    // yp is the derivative of the interpolant: close to f(t, y).
    std::vector<double> exact_yp(2);
    f.eval(tout, y, exact_yp);
    EXPECT_LT(relative_error(yp, exact_yp), 2e-7) << "t = " << tout;
  }
  EXPECT_GT(free_calls, 200);  // steps are much longer than the output spacing
}

TEST(ode113, interpolation_matches_the_solution_inside_the_last_step) {
  exponential f({-1.0, 0.5});
  ode_solver_ode113 solver(1e-10, 1e-10, 2);
  std::vector<double> y = f.exact(0.0), yp(2);
  ASSERT_EQ(solver.integrate(f, y, yp, 0.0, 1.0).status, ode_status::reached);
  const double x = solver.solution_time();
  ASSERT_GT(x, 1.0);
  std::vector<double> yi(2), ypi(2);
  for (double s : {0.0, 0.25, 0.5, 0.75, 1.0}) {
    const double ti = 1.0 + s * (x - 1.0);
    solver.interpolate(ti, yi, ypi);
    EXPECT_LT(relative_error(yi, f.exact(ti)), 1e-9) << ti;
  }
}

// ---- Restart on a change of direction ---------------------------------------------------------
TEST(ode113, going_back_restarts_from_the_given_state) {
  exponential f({-1.0, 0.5});
  ode_solver_ode113 solver(1e-9, 1e-9, 2);
  std::vector<double> y = f.exact(0.0), yp(2);
  ASSERT_EQ(solver.integrate(f, y, yp, 0.0, 2.0).status, ode_status::reached);
  EXPECT_GT(solver.last_order(), 1);
  const ode_outcome back = solver.integrate(f, y, yp, 2.0, 0.5);
  ASSERT_EQ(back.status, ode_status::reached);
  EXPECT_LT(relative_error(y, f.exact(0.5)), 1e-8);
  EXPECT_LT(solver.solution_time(), 0.5);
}

TEST(ode113, new_solver_starts_from_the_given_state_at_any_time) {
  exponential f({-1.0, 0.5});
  ode_solver_ode113 solver(1e-9, 1e-9, 2);
  std::vector<double> y = f.exact(5.0), yp(2);
  const ode_outcome out = solver.integrate(f, y, yp, 5.0, 6.0);
  ASSERT_EQ(out.status, ode_status::reached);
  EXPECT_EQ(out.t, 6.0);
  EXPECT_LT(relative_error(y, f.exact(6.0)), 1e-8);
}

}  // namespace
}  // namespace nerix::test
