// Every integrator tells its right-hand side of each step it accepts, and of nothing else: the
// time it carries on from, the solution there and the derivative it carries on with, so that an
// observer (an energy budget) can integrate a power over the integrator's own steps. Observing
// changes nothing the integration gives.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ode/ode_solver.hpp"
#include "ode/ode_solver_ode113.hpp"
#include "problems.hpp"

namespace nerix::test {
namespace {

// The oscillator of period 2 pi/3 with a record of the steps it is told of.
struct observed_oscillator : oscillator {
  struct step {
    double t;
    std::vector<double> y, yp;
  };
  std::vector<step> steps;
  observed_oscillator() : oscillator(3.0) {}
  void step_accepted(double t, std::span<const double> y, std::span<const double> yp) override {
    steps.push_back({t, {y.begin(), y.end()}, {yp.begin(), yp.end()}});
  }
};

class step_observer : public ::testing::TestWithParam<std::string> {};

TEST_P(step_observer, sees_each_accepted_step_with_its_derivative_and_changes_nothing) {
  const ode_solver_setup setup = solver_setup(1, 1, 1e-8, 1e-10, 0.01);
  auto observed_solver = make_ode_solver(GetParam(), setup, "invalid");
  auto plain_solver = make_ode_solver(GetParam(), setup, "invalid");
  observed_oscillator observed;
  oscillator plain(3.0);
  std::vector<double> y = {1.0, 0.0}, yp(2), y_plain = y, yp_plain(2);
  observed.rhs(0.0, y, yp);
  plain.rhs(0.0, y_plain, yp_plain);

  double t = 0.0, t_plain = 0.0;
  for (const double tout : {0.35, 0.7, 1.5, 2.0}) {
    const std::size_t before = observed.steps.size();
    const double from = t;
    t = observed_solver->integrate(observed, y, yp, t, tout).t;
    t_plain = plain_solver->integrate(plain, y_plain, yp_plain, t_plain, tout).t;
    ASSERT_EQ(t, tout);
    ASSERT_GT(observed.steps.size(), before) << "no step reported up to " << tout;
    // The Adams method steps past tout and interpolates back; the others end their last step there.
    const double last = observed.steps.back().t;
    if (GetParam() == "ode113") {
      EXPECT_GE(last, tout);
      EXPECT_EQ(static_cast<long>(observed.steps.size() - before),
                static_cast<const ode_solver_ode113&>(*observed_solver).steps_last_call());
    } else {
      EXPECT_NEAR(last, tout, 1e-14);
    }
    if (GetParam() == "rkf45_step") {
      EXPECT_EQ(static_cast<double>(observed.steps.size() - before), std::round((tout - from) / 0.01));
    }
  }

  double previous = 0.0;
  for (const observed_oscillator::step& s : observed.steps) {
    EXPECT_GT(s.t, previous);
    previous = s.t;
    // The derivative is f at the solution reported, and the solution is the accepted one.
    std::vector<double> f(2);
    observed.eval(s.t, s.y, f);
    EXPECT_EQ(s.yp, f) << "at t = " << s.t;
    EXPECT_LT(relative_error(s.y, observed.exact(s.t)), 1e-6) << "at t = " << s.t;
  }
  // The same integration without an observer: the same numbers and the same evaluations.
  EXPECT_EQ(y, y_plain);
  EXPECT_EQ(yp, yp_plain);
  EXPECT_EQ(observed.nfev, plain.nfev);
}

INSTANTIATE_TEST_SUITE_P(all_solvers, step_observer, ::testing::Values("ode113", "rkf45", "rkf45_step"));

}  // namespace
}  // namespace nerix::test
