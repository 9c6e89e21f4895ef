// Whole runs of the second-order solvers, and of HOSM started from a second-order sea, on free
// waves laid on the grid: the SWD steps must carry the bound waves of second-order theory
// (Longuet-Higgins & Stewart 1960; Dean & Dalrymple):
//   one wave a cos(theta): (k a^2 / 4) (3 - s^2) / s^3 cos(2 theta), s = tanh(kh), in deep water
//   (k a^2 / 2) cos(2 theta);
//   two collinear deep-water waves: (1/2) a1 a2 (k1 + k2) cos(theta1 + theta2) and
//   -(1/2) a1 a2 |k1 - k2| cos(theta1 - theta2);
// locked to their free waves at every step, the free waves turning with the linear dispersion
// relation. The closed-form and the time-integrated solvers must agree.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "whole_run/whole_run.hpp"

namespace nerix::test {
namespace {

struct bound_case {
  const char* name;
  int nx, ny;  // ny = 1: long-crested
  double dk;   // wavenumber spacing along x and y
  double depth;
  std::vector<linear_wave> waves;
  const char* ode_solver_keys;  // the integrator of "SecondOrderODE"
};

// What a run must show of the bound waves.
enum class start {
  second_order,  // bound waves from the first step on
  linear,        // HOSM from the free waves alone: no bound waves at the first step
};

struct solver_run {
  const char* name;
  const char* keys;
  start from;
  bool second_order_after;  // the second-order waves at every step (HOSM goes on to third order)
};

const solver_run solvers[] = {
    {"SecondOrder", "  SOLVER = 'SecondOrder'\n  M = 2\n", start::second_order, true},
    {"SecondOrderODE", "  SOLVER = 'SecondOrderODE'\n  M = 2\n", start::second_order, true},
    {"HOSM second-order start", "  SOLVER = 'HOSM'\n  M = 3\n  INIT_SECONDORDER = .true.\n",
     start::second_order, false},
    {"HOSM linear start", "  SOLVER = 'HOSM'\n  M = 3\n", start::linear, false},
};

// Every wave to 1e-6 of the largest free wave: a few roundings of the SWD file's 4-byte reals,
// and the integrators' tolerance (RELT 1e-9) with room to spare.
constexpr double tolerance = 1e-6;

// A second-order term: its mode and its SWD value from the SWD values of the free waves.
struct bound_term {
  int jx, jy;
  cplx value;
};

double wavenumber(const bound_case& c, const linear_wave& w) { return c.dk * std::hypot(w.jx, w.jy); }

// The bound waves of the free waves whose SWD values at one step are `h`. A wave a cos(theta) has
// the SWD value a exp(i phase), so cos(2 theta) carries h^2/a^2 and cos(theta1 -+ theta2) carries
// h1 h2 / (a1 a2) or h1 conj(h2) / (a1 a2).
std::vector<bound_term> bound_terms(const bound_case& c, const std::vector<cplx>& h) {
  std::vector<bound_term> terms;
  for (std::size_t i = 0; i < c.waves.size(); ++i) {
    const linear_wave& w = c.waves[i];
    const double k = wavenumber(c, w);
    const double s = c.depth > 0.0 ? std::tanh(k * c.depth) : 1.0;
    terms.push_back({2 * w.jx, 2 * w.jy, 0.25 * k * (3.0 - s * s) / (s * s * s) * h[i] * h[i]});
  }
  if (c.waves.size() == 2) {  // collinear along x in deep water, the second the shorter
    const double k1 = wavenumber(c, c.waves[0]);
    const double k2 = wavenumber(c, c.waves[1]);
    terms.push_back({c.waves[0].jx + c.waves[1].jx, 0, 0.5 * (k1 + k2) * h[0] * h[1]});
    terms.push_back({c.waves[1].jx - c.waves[0].jx, 0, -0.5 * std::abs(k1 - k2) * h[1] * std::conj(h[0])});
  }
  return terms;
}

std::string case_keys(const bound_case& c) {
  char text[400];
  std::snprintf(text, sizeof text,
                "  ITYPE = 2\n  INIT_FMT = 10\n  INITFILE = 'waves.dat'\n  NDIM = %d\n  NX = %d\n  NY = %d\n"
                "  KXMAX = %.17g\n  KYMAX = %.17g\n  H = %.17g\n  TMAX = 2.0\n  SF_NOUT = 3\n"
                "  RELT = 1.0e-9\n  ABST = 1.0e-12\n",
                c.ny > 1 ? 2 : 1, c.nx, c.ny, 0.5 * c.nx * c.dk, 0.5 * c.ny * c.dk, c.depth);
  return text;
}

class BoundWavesRun : public ::testing::TestWithParam<bound_case> {};

TEST_P(BoundWavesRun, CarryTheBoundWavesOfSecondOrderTheory) {
  const bound_case& c = GetParam();
  const std::vector<data_file> files = {
      {"waves.dat", linear_waves_file(c.nx, c.ny, c.dk, c.dk, c.depth, c.waves)}};
  double a_max = 0.0;
  for (const linear_wave& w : c.waves) a_max = std::max(a_max, w.a);

  std::vector<whole_run> runs;
  for (const solver_run& solver : solvers) {
    SCOPED_TRACE(solver.name);
    runs.push_back(run_program(case_keys(c) + solver.keys + c.ode_solver_keys, files));
    const swd_file_contents& f = runs.back().swd;
    ASSERT_NO_FATAL_FAILURE(expect_complete(runs.back()));

    for (std::size_t s = 0; s < f.records.size(); ++s) {
      SCOPED_TRACE("step " + std::to_string(s));
      if (s > 0 && !solver.second_order_after) break;
      const swd_array& eta = f.records[s][0];
      const double t = step_time(f, s);
      // The free waves, turned by the linear frequency.
      std::vector<cplx> h;
      for (const linear_wave& w : c.waves) {
        h.push_back(value(eta, mode_index(f, w.jx, w.jy)));
        const cplx expected = w.a * std::exp(cplx(0.0, w.phase + omega_of(wavenumber(c, w), c.depth) * t));
        EXPECT_LE(std::abs(h.back() - expected), tolerance * a_max) << "free wave " << w.jx << "," << w.jy;
      }
      for (const bound_term& b : bound_terms(c, h)) {
        const cplx expected = solver.from == start::second_order ? b.value : 0.0;
        EXPECT_LE(std::abs(value(eta, mode_index(f, b.jx, b.jy)) - expected), tolerance * a_max)
            << "bound wave " << b.jx << "," << b.jy << " of " << std::abs(b.value);
      }
    }
  }

  // The integrated second-order model starts from the closed form's state and follows it, in
  // every array of every step.
  expect_same_steps(runs[0].swd, runs[1].swd, tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Seas, BoundWavesRun,
    ::testing::Values(
        bound_case{"one_wave_deep_1d", 16, 1, 1.0, -1.0, {{2, 0, 0.025, 0.4}}, "  ODESOLVER = 'ode113'\n"},
        bound_case{"one_wave_finite_1d", 16, 1, 1.0, 0.5, {{2, 0, 0.02, -0.7}}, "  ODESOLVER = 'rkf45'\n"},
        bound_case{"one_oblique_wave_deep_2d",
                   8,
                   8,
                   1.0,
                   -1.0,
                   {{1, -1, 0.04, 1.0}},
                   "  ODESOLVER = 'rkf45_step'\n  DT = 0.005\n"},
        bound_case{
            "one_oblique_wave_finite_2d", 8, 8, 1.0, 0.6, {{1, 1, 0.04, 0.2}}, "  ODESOLVER = 'ode113'\n"},
        bound_case{"two_waves_deep_1d",
                   16,
                   1,
                   1.0,
                   -1.0,
                   {{2, 0, 0.025, 0.3}, {3, 0, 0.02, -1.1}},
                   "  ODESOLVER = 'ode113'\n"}),
    [](const ::testing::TestParamInfo<bound_case>& p) { return p.param.name; });

}  // namespace
}  // namespace nerix::test
