// The fixed-step Runge-Kutta-Fehlberg integrator ("rkf45_step"): substeps, exactness, the
// wavenumber filter of breaking 1 and 2, and the energy pumping.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "framework/listing.hpp"
#include "framework/scratch_dir.hpp"
#include "numerics/fft.hpp"
#include "numerics/grid.hpp"
#include "ode/fehlberg.hpp"
#include "ode/ode_solver_rkf45step.hpp"
#include "ode/plain_transform.hpp"
#include "problems.hpp"

namespace nerix::test {
namespace {

constexpr double pi = 3.141592653589793;

// y' = c y.
struct linear_growth : counted_problem {
  double c;
  explicit linear_growth(double rate) : c(rate) {}
  void eval(double, std::span<const double> y, std::span<double> yp) const override {
    for (std::size_t i = 0; i < y.size(); ++i) yp[i] = c * y[i];
  }
  std::vector<double> exact(double) const override { return {}; }
};

// An FFT layer for a test grid, with its wisdom kept out of the working directory.
std::unique_ptr<fft_layer> make_fft(const grid& g) {
  listing_capture quiet;  // the "wisdom file not found" line
  return std::make_unique<fft_layer>(g, g, testing::process_wisdom_file());
}

rkf45_step_setup setup_for(const grid& g, double dt) {
  rkf45_step_setup s;
  s.nx = g.nx;
  s.ny = g.ny;
  s.dt = dt;
  return s;
}

const grid single_point(1, 1, 1.0, 0.0, 1, 1, 9.81, -1.0);

// ---- Substeps --------------------------------------------------------------------------------
struct substep_case {
  double interval_in_dt;
  long long substeps;
};
void PrintTo(const substep_case& c, std::ostream* os) { *os << c.interval_in_dt << " dt"; }
class rkf45step_substeps : public ::testing::TestWithParam<substep_case> {};

TEST_P(rkf45step_substeps, nearest_integer_and_at_least_one_for_a_non_empty_interval) {
  const substep_case& c = GetParam();
  const double dt = 0.2, t0 = 0.3;
  ode_solver_rkf45step solver(2, setup_for(single_point, dt));
  quartic f;
  const double tout = t0 + c.interval_in_dt * dt;
  EXPECT_EQ(solver.substeps(t0, tout), c.substeps);
  std::vector<double> y = f.exact(t0), yp(2);
  f.eval(t0, y, yp);
  const ode_outcome out = solver.integrate(f, y, yp, t0, tout);
  EXPECT_EQ(out.status, ode_status::reached);
  EXPECT_EQ(out.t, tout);
  EXPECT_EQ(f.nfev, 6 * c.substeps);  // five stages and one evaluation after each substep
  // The step is always positive: an interval that goes back in time is covered with the stage
  // times running from t0 upward by its length.
  EXPECT_LT(relative_error(y, f.exact(t0 + std::abs(tout - t0))), 1e-14);
}

INSTANTIATE_TEST_SUITE_P(table, rkf45step_substeps,
                         ::testing::Values(substep_case{2.5, 3}, substep_case{4.0, 4}, substep_case{1.5, 2},
                                           substep_case{0.5, 1}, substep_case{0.49, 1}, substep_case{0.0, 0},
                                           substep_case{-2.5, 3}, substep_case{10.0 / 3.0, 3},
                                           substep_case{1.2, 1}));

TEST(rkf45step, fifth_order_solution_is_exact_for_a_quartic_right_hand_side) {
  ode_solver_rkf45step solver(2, setup_for(single_point, 0.37));
  quartic f;
  std::vector<double> y = f.exact(0.0), yp(2);
  f.eval(0.0, y, yp);
  double t = 0.0;
  for (double tout : {0.9, 2.0, 2.15}) {
    const ode_outcome out = solver.integrate(f, y, yp, t, tout);
    ASSERT_EQ(out.status, ode_status::reached);
    t = out.t;
    EXPECT_LT(relative_error(y, f.exact(t)), 2e-15) << t;
  }
}

// ---- Amplification of a free wave ----------------------------------------------------------------
// The stability polynomial formed from the tableau against its closed form: the exponential's
// Taylor coefficients to fifth order and Fehlberg's 1/2080 (the sixth-order one, 1/720, would make
// the step amplify nothing at sixth order; the fourth-order weights give 1/104 at fifth order).
TEST(rkf45step_amplification, stability_polynomial_of_the_fifth_order_solution) {
  const std::array<double, 7> closed = {1.0,        1.0,         1.0 / 2.0,   1.0 / 6.0,
                                        1.0 / 24.0, 1.0 / 120.0, 1.0 / 2080.0};
  const std::array<double, 7> c = fehlberg45_stability_coefficients();
  for (std::size_t j = 0; j < c.size(); ++j) EXPECT_NEAR(c[j], closed[j], 1e-15 * closed[j]) << "z^" << j;
}

// The integrator itself on a free wave y' = i omega y, written as the rotation y1' = -omega y2,
// y2' = omega y1: n steps multiply its amplitude by |R(i omega h)|^n. Rows below the damping band
// (growth), inside it (y 2.05 to 3.61, decay) and beyond it (growth again).
struct rotation : counted_problem {
  double omega;
  explicit rotation(double w) : omega(w) {}
  void eval(double, std::span<const double> y, std::span<double> yp) const override {
    yp[0] = -omega * y[1];
    yp[1] = omega * y[0];
  }
  std::vector<double> exact(double) const override { return {}; }
};
class rkf45step_amplification_of_a_wave : public ::testing::TestWithParam<double> {};
TEST_P(rkf45step_amplification_of_a_wave, is_the_modulus_of_the_polynomial_on_the_imaginary_axis) {
  const double y_step = GetParam();
  const double h = 0.25, omega = y_step / h;
  const int steps = 40;
  ode_solver_rkf45step solver(2, setup_for(single_point, h));
  rotation f(omega);
  std::vector<double> y = {1.0, 0.0}, yp(2);
  f.eval(0.0, y, yp);
  solver.integrate(f, y, yp, 0.0, steps * h);
  const double expected = std::pow(fehlberg45_amplification(y_step), steps);
  EXPECT_NEAR(std::hypot(y[0], y[1]), expected, 1e-12 * expected);
  // The closed form of |R(iy)|^2 to sixth order, against the function for a small step.
  if (y_step < 0.2) {
    EXPECT_NEAR(fehlberg45_amplification(y_step) - 1.0, (1.0 / 720.0 - 1.0 / 2080.0) * std::pow(y_step, 6),
                1e-2 * (1.0 / 720.0 - 1.0 / 2080.0) * std::pow(y_step, 6));
  }
}
INSTANTIATE_TEST_SUITE_P(table, rkf45step_amplification_of_a_wave,
                         ::testing::Values(0.1, 0.89, 1.75, 2.5, 4.0));

TEST(rkf45step_amplification, above_one_below_the_damping_band_and_below_one_inside_it) {
  EXPECT_GT(fehlberg45_amplification(0.5), 1.0);
  EXPECT_NEAR(fehlberg45_amplification(0.89), 1.000345, 1e-6);  // 8 kp of a 6 s sea, dt 0.3
  EXPECT_GT(fehlberg45_amplification(2.04), 1.0);
  EXPECT_LT(fehlberg45_amplification(2.06), 1.0);
  EXPECT_LT(fehlberg45_amplification(3.6), 1.0);
  EXPECT_GT(fehlberg45_amplification(3.62), 1.0);
}

TEST(rkf45step, reports_reached_and_has_no_tolerances) {
  ode_solver_rkf45step solver(2, setup_for(single_point, 0.1));
  EXPECT_EQ(solver.status(), ode_status::start);
  EXPECT_EQ(solver.relerr(), -1.0);
  EXPECT_EQ(solver.abserr(), -1.0);
  linear_growth f(0.0);
  std::vector<double> y = {1.0, 2.0}, yp = {0.0, 0.0};
  EXPECT_EQ(solver.integrate(f, y, yp, 0.0, 1.0).status, ode_status::reached);
  EXPECT_EQ(solver.iflag(), 2);
  EXPECT_EQ(solver.relerr(), -1.0);
}

// ---- Wavenumber filter -------------------------------------------------------------------------
// 1-D grid of 8 points on [0, 2 pi): dkx = 1, modes kx = 0 .. 4.
struct filter_1d : ::testing::Test {
  grid g{8, 1, 4.0, 0.0, 1, 1, 9.81, -1.0};
  std::unique_ptr<fft_layer> fft = make_fft(g);
  fft_layer_transform transform{*fft};
  std::vector<double> x = g.x_vector;
};

// Breaking 1 with fc = 0.5: the cut-off is 0.5 (nx/2) dkx = 2, so kx = 0, 1, 2 stay and 3, 4 go.
TEST_F(filter_1d, elliptical_cut_off_removes_the_short_waves_of_both_fields) {
  rkf45_step_setup s = setup_for(g, 0.1);
  const field2d weights = g.get_kxky_filter(1, 0.5);
  s.breaking = 1;
  s.filter_weights = weights.span();
  s.transform = &transform;
  ode_solver_rkf45step solver(g.nxny2, s);
  ASSERT_TRUE(solver.filtering());
  const double c = 0.3;
  linear_growth f(c);
  std::vector<double> y(16), yp(16);
  for (int i = 0; i < 8; ++i) {
    y[i] = 1.0 + std::cos(x[i]) + std::cos(2 * x[i]) + std::cos(3 * x[i]) + std::cos(4 * x[i]);
    y[8 + i] = std::sin(x[i]) + 0.5 * std::sin(3 * x[i]);
  }
  f.eval(0.0, y, yp);
  const ode_outcome out = solver.integrate(f, y, yp, 0.0, 0.2);  // two substeps
  ASSERT_EQ(out.status, ode_status::reached);
  const double growth = std::exp(c * 0.2);
  for (int i = 0; i < 8; ++i) {
    EXPECT_NEAR(y[i], growth * (1.0 + std::cos(x[i]) + std::cos(2 * x[i])), 1e-9) << i;
    EXPECT_NEAR(y[8 + i], growth * std::sin(x[i]), 1e-9) << i;
  }
  // yp belongs to the filtered state: f evaluated after the filter.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(yp[i], c * y[i]) << i;
  EXPECT_EQ(f.nfev, 12);
}

TEST_F(filter_1d, weights_of_one_leave_the_state_unchanged) {
  rkf45_step_setup s = setup_for(g, 0.1);
  const field2d weights = g.get_kxky_filter(1, 1.0);  // the ellipse reaches the Nyquist wavenumber
  s.breaking = 1;
  s.filter_weights = weights.span();
  s.transform = &transform;
  ode_solver_rkf45step solver(g.nxny2, s);
  for (double w : solver.filter()) ASSERT_EQ(w, 1.0);
  linear_growth f(0.0);
  std::vector<double> y(16), yp(16, 0.0);
  for (int i = 0; i < 16; ++i) y[i] = std::sin(1.7 * i) + 0.1 * i;
  const std::vector<double> y0 = y;
  solver.integrate(f, y, yp, 0.0, 0.1);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(y[i], y0[i], 1e-14) << i;
}

// Breaking 2 on a 2-D grid: a mode with |k| = kp beta_1 is damped by exp(-1) per substep.
TEST(rkf45step_filter_2d, exponential_roll_off_per_substep) {
  const grid g(8, 10, 4.0, 5.0, 1, 1, 9.81, -1.0);  // dkx = dky = 1, |ky| up to 5
  auto fft = make_fft(g);
  fft_layer_transform transform(*fft);
  rkf45_step_setup s = setup_for(g, 0.1);
  // kp beta_1 = 5 = |(3, -4)|, beta_2 = 3
  const field2d weights = g.get_kxky_filter(2, std::nullopt, 2.5, 2.0, 3.0);
  s.breaking = 2;
  s.filter_weights = weights.span();
  s.transform = &transform;
  ode_solver_rkf45step solver(g.nxny2, s);
  linear_growth f(0.0);
  std::vector<double> y(static_cast<std::size_t>(g.nxny2)), yp(y.size(), 0.0);
  for (int j = 0; j < 10; ++j)
    for (int i = 0; i < 8; ++i) {
      const double x = g.x(i, j), yy = g.y(i, j);
      y[i + 8 * j] = 2.0 + std::cos(3 * x + 2 * yy);  // |k| = sqrt(13): weight exp(-(sqrt(13)/5)^3)
      y[80 + i + 8 * j] = std::sin(3 * x - 4 * yy);   // |k| = 5: weight exp(-1)
    }
  solver.integrate(f, y, yp, 0.0, 0.3);  // three substeps
  const double w13 = std::exp(-std::pow(std::sqrt(13.0) / 5.0, 3.0));
  for (int j = 0; j < 10; ++j)
    for (int i = 0; i < 8; ++i) {
      const double x = g.x(i, j), yy = g.y(i, j);
      EXPECT_NEAR(y[i + 8 * j], 2.0 + std::pow(w13, 3) * std::cos(3 * x + 2 * yy), 1e-13);
      EXPECT_NEAR(y[80 + i + 8 * j], std::exp(-3.0) * std::sin(3 * x - 4 * yy), 1e-13);
    }
}

class rkf45step_no_filter : public ::testing::TestWithParam<int> {};

TEST_P(rkf45step_no_filter, other_breaking_values_need_no_transform) {
  rkf45_step_setup s = setup_for(single_point, 0.1);
  s.breaking = GetParam();
  ode_solver_rkf45step solver(2, s);  // neither weights nor a transform given
  EXPECT_FALSE(solver.filtering());
  EXPECT_TRUE(solver.filter().empty());
  linear_growth f(1.0);
  std::vector<double> y = {1.0, 1.0}, yp = {1.0, 1.0};
  solver.integrate(f, y, yp, 0.0, 1.0);
  EXPECT_NEAR(y[0], std::exp(1.0), 1e-7);
}

INSTANTIATE_TEST_SUITE_P(table, rkf45step_no_filter, ::testing::Values(0, 3, 4, 5, 6));

// ---- Energy pumping --------------------------------------------------------------------------
struct pumping : ::testing::Test {
  grid g{8, 1, 4.0, 0.0, 1, 1, 9.81, -1.0};
  std::vector<double> y = std::vector<double>(16), yp = std::vector<double>(16);
  pumping() {
    for (int i = 0; i < 8; ++i) {
      y[i] = 0.1 * std::cos(g.x_vector[i]);
      y[8 + i] = 0.3 * std::sin(g.x_vector[i]);
    }
  }
  ode_solver_rkf45step make(double energy0) {
    rkf45_step_setup s = setup_for(g, 0.1);
    s.energy_pumping = true;
    s.energy0 = energy0;
    return ode_solver_rkf45step(g.nxny2, s);
  }
};

TEST_F(pumping, brings_the_energy_back_after_every_substep) {
  linear_growth f(0.5);  // the energy grows by e^{2 c t} without pumping
  f.eval(0.0, y, yp);
  const double e0 = 0.02;  // the initial energy is 0.5 * g * 0.01 / 2 = 0.0245
  ode_solver_rkf45step solver = make(e0);
  for (double tout : {0.1, 0.35, 1.0}) {
    solver.integrate(f, y, yp, 0.0, tout);
    EXPECT_NEAR(solver.state_energy(y, yp), e0, 1e-14 * e0);
    // yp is the rescaled derivative of the state before rescaling; f is linear, so yp = c y.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(yp[i], 0.5 * y[i], 1e-15) << i;
  }
}

TEST_F(pumping, the_energy_already_present_changes_nothing) {
  linear_growth f(0.0);
  f.eval(0.0, y, yp);
  // 0.5 mean(psi eta_t + g eta^2), with eta_t = 0 here.
  double sum = 0.0;
  for (int i = 0; i < 8; ++i) sum += 9.81 * y[i] * y[i];
  ode_solver_rkf45step solver = make(0.5 * sum / 8.0);
  EXPECT_DOUBLE_EQ(solver.state_energy(y, yp), solver.energy0());
  const std::vector<double> y0 = y;
  solver.integrate(f, y, yp, 0.0, 0.5);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(y[i], y0[i], 1e-16) << i;
}

TEST_F(pumping, a_sea_at_rest_is_left_alone_with_one_warning) {
  linear_growth f(0.0);
  std::fill(y.begin(), y.end(), 0.0);
  std::fill(yp.begin(), yp.end(), 0.0);
  ode_solver_rkf45step solver = make(0.0);  // 0/0
  listing_capture listing;
  solver.integrate(f, y, yp, 0.0, 1.0);  // ten substeps
  for (double v : y) EXPECT_EQ(v, 0.0);
  const std::string text = listing.text();
  EXPECT_EQ(text,
            " Warning: Energy pumping skipped: the state energy is not positive or the scaling factor is not "
            "finite.\n");
}

}  // namespace
}  // namespace nerix::test
