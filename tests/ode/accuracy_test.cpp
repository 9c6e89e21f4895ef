// Accuracy of the three integrators on problems with exact solutions: convergence order and
// error against tolerance, one table of cases for all solvers.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ode/ode_solver.hpp"
#include "problems.hpp"

namespace nerix::test {
namespace {

enum class problem_kind { exponential, oscillator, pulse };

std::unique_ptr<counted_problem> make_problem(problem_kind kind) {
  if (kind == problem_kind::exponential) return std::make_unique<exponential>(std::vector<double>{-1.0, 0.5});
  if (kind == problem_kind::pulse) return std::make_unique<pulse>();
  return std::make_unique<oscillator>(2.0);
}

const char* name_of(problem_kind kind) {
  if (kind == problem_kind::exponential) return "exp";
  return kind == problem_kind::pulse ? "pulse" : "osc";
}

// A few time units of each problem; the pulse (at t = 5) is passed and left behind.
double end_time(problem_kind kind) { return kind == problem_kind::pulse ? 10.0 : 3.0; }

// Two-component problems: the fixed-step solver sees them as two fields of a 1 x 1 grid.
std::unique_ptr<ode_solver> make_solver(const std::string& name, double setting) {
  return make_ode_solver(name, solver_setup(1, 1, setting, setting, setting), "invalid solver");
}

struct run_result {
  double error;
  long nfev;
};

// Integrates from 0 to t_end in one call; `setting` is the tolerance of the adaptive solvers and
// the substep of the fixed-step one.
run_result run(const std::string& solver_name, problem_kind kind, double setting, double t_end) {
  auto problem = make_problem(kind);
  auto solver = make_solver(solver_name, setting);
  std::vector<double> y = problem->exact(0.0);
  std::vector<double> yp(y.size());
  problem->eval(0.0, y, yp);
  const ode_outcome out = solver->integrate(*problem, y, yp, 0.0, t_end);
  EXPECT_EQ(out.status, ode_status::reached);
  EXPECT_EQ(out.t, t_end);
  return {relative_error(y, problem->exact(t_end)), problem->nfev};
}

// ---- Convergence order -----------------------------------------------------------------------
// The order is measured as the slope of log(error) against log(evaluations) between a coarse and
// a fine setting: 5 for the fixed-step fifth-order Fehlberg solution (4 would mean the fourth-
// order solution is used); about 5 for the adaptive pair, whose fifth-order solution is advanced
// with steps chosen by the fourth-order estimate; well above 5 for the Adams method once its
// order has risen.
struct order_case {
  std::string solver;
  problem_kind problem;
  double coarse, fine;  // tolerances, or substeps for "rkf45_step"
  double min_order, max_order;
};

void PrintTo(const order_case& c, std::ostream* os) {
  *os << c.solver << "/" << name_of(c.problem) << " " << c.coarse << "->" << c.fine;
}

class convergence_order : public ::testing::TestWithParam<order_case> {};

TEST_P(convergence_order, slope_of_error_against_work) {
  const order_case& c = GetParam();
  const double t_end = 3.0;
  const run_result a = run(c.solver, c.problem, c.coarse, t_end);
  const run_result b = run(c.solver, c.problem, c.fine, t_end);
  ASSERT_GT(b.nfev, a.nfev);
  ASSERT_LT(b.error, a.error);
  const double order =
      -std::log(b.error / a.error) / std::log(static_cast<double>(b.nfev) / static_cast<double>(a.nfev));
  EXPECT_GE(order, c.min_order) << "errors " << a.error << " " << b.error << ", nfev " << a.nfev << " "
                                << b.nfev;
  EXPECT_LE(order, c.max_order) << "errors " << a.error << " " << b.error << ", nfev " << a.nfev << " "
                                << b.nfev;
}

INSTANTIATE_TEST_SUITE_P(
    all_solvers, convergence_order,
    ::testing::Values(order_case{"rkf45_step", problem_kind::exponential, 0.1, 0.025, 4.7, 5.3},
                      order_case{"rkf45_step", problem_kind::oscillator, 0.1, 0.025, 4.7, 5.3},
                      order_case{"rkf45", problem_kind::exponential, 1e-5, 1e-9, 4.4, 6.0},
                      order_case{"rkf45", problem_kind::oscillator, 1e-5, 1e-9, 4.4, 6.0},
                      order_case{"ode113", problem_kind::exponential, 1e-5, 1e-10, 6.0, 20.0},
                      order_case{"ode113", problem_kind::oscillator, 1e-5, 1e-10, 6.0, 20.0}));

// ---- Error against tolerance -------------------------------------------------------------------
// The adaptive solvers control the local error per step; over a few time units of these smooth
// problems the global error stays within a small multiple of the tolerance and falls with it. The
// pulse is met after long quiet steps, so it holds only while steps whose error is too large are
// rejected.
struct tolerance_case {
  std::string solver;
  problem_kind problem;
  double factor;  // allowed global error / tolerance
};

void PrintTo(const tolerance_case& c, std::ostream* os) { *os << c.solver << "/" << name_of(c.problem); }

class error_within_tolerance : public ::testing::TestWithParam<tolerance_case> {};

TEST_P(error_within_tolerance, over_a_range_of_tolerances) {
  const tolerance_case& c = GetParam();
  double previous = INFINITY;
  for (double tol = 1e-3; tol >= 1e-11; tol *= 0.01) {
    const run_result r = run(c.solver, c.problem, tol, end_time(c.problem));
    EXPECT_LE(r.error, c.factor * tol) << "tolerance " << tol;
    EXPECT_LT(r.error, previous) << "tolerance " << tol;
    previous = r.error;
  }
}

INSTANTIATE_TEST_SUITE_P(adaptive_solvers, error_within_tolerance,
                         ::testing::Values(tolerance_case{"rkf45", problem_kind::exponential, 10.0},
                                           tolerance_case{"rkf45", problem_kind::oscillator, 10.0},
                                           // about 13 times the loosest tolerance 1e-3
                                           tolerance_case{"rkf45", problem_kind::pulse, 20.0},
                                           tolerance_case{"ode113", problem_kind::exponential, 10.0},
                                           tolerance_case{"ode113", problem_kind::oscillator, 10.0},
                                           tolerance_case{"ode113", problem_kind::pulse, 10.0}));

}  // namespace
}  // namespace nerix::test
