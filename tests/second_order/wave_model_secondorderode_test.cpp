#include "second_order/wave_model_secondorderode.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "common/transforms.hpp"
#include "framework/fatal.hpp"
#include "framework/listing.hpp"
#include "second_order/wave_model_secondorder.hpp"
#include "second_order_reference.hpp"
#include "second_order_run.hpp"

namespace nerix {
namespace {

using test::free_wave;
using test::gravity;
using test::max_abs_difference;
using test::model_setup;
using test::two_pi;
using test::waves_case;

// ---- The right-hand side against the closed-form model ------------------------------------------

const waves_case waves_cases[] = {
    {"line_deep", 32, 1, 0.1, 1.0, -1.0, 2, 1, {{3, 0, 0.2, 0.3}, {5, 0, 0.15, -1.1}}},
    {"line_finite_head_on", 32, 1, 0.1, 1.0, 6.0, 3, 1, {{3, 0, 0.2, 0.3}, {32 - 4, 0, 0.15, 0.7}}},
    {"line_plain_products",
     33,
     1,
     0.1,
     1.0,
     4.0,
     1,
     1,
     {{2, 0, 0.1, 0.0}, {5, 0, 0.2, 1.0}, {33 - 6, 0, 0.1, 2.0}}},
    {"plane_finite",
     16,
     12,
     0.12,
     0.15,
     7.0,
     3,
     3,
     {{3, 1, 0.2, 0.2}, {2, 12 - 2, 0.15, 0.9}, {16 - 1, 2, 0.1, -0.4}}},
};

class SecondOrderOdeFields : public ::testing::TestWithParam<waves_case> {
 protected:
  void SetUp() override {
    const waves_case& c = GetParam();
    s = std::make_unique<model_setup>(c.nx, c.ny, c.dkx, c.dky, c.fx, c.fy, c.h);
  }
  std::unique_ptr<model_setup> s;
  listing_capture quiet;
};

// The starting state is the closed-form second-order field, and the right-hand side evaluated on
// it is the closed-form time derivative: the second-order solution satisfies the second-order
// surface conditions exactly, whatever the depth, direction or dealiasing.
TEST_P(SecondOrderOdeFields, StartAndItsDerivativeAreTheSecondOrderSolution) {
  const waves_case& c = GetParam();
  const spectrum2d a = s->amplitudes(c.waves);
  wave_model_secondorder closed(s->in, s->plain, s->dealiased, *s->fft, a);
  wave_model_secondorderode ode(s->in, s->plain, s->dealiased, *s->fft, a);
  EXPECT_EQ(ode.t, 0.0);
  EXPECT_EQ(ode.nfev, 0);
  EXPECT_LT(max_abs_difference(ode.get_eta(), closed.get_eta()), 1e-14);
  EXPECT_LT(max_abs_difference(ode.get_psi(), closed.get_psi()), 1e-13);
  const field2d eta_t = closed.get_eta_t();
  const field2d psi_t = closed.get_psi_t();
  EXPECT_LT(max_abs_difference(ode.get_eta_t(), eta_t), 1e-13 * test::max_abs(eta_t));
  EXPECT_LT(max_abs_difference(ode.get_psi_t(), psi_t), 1e-13 * test::max_abs(psi_t));

  // And at a later time, for the closed-form state of that time.
  const double t = 4.7;
  closed.advance(t);
  field2d eta_t_rhs(c.nx, c.ny), psi_t_rhs(c.nx, c.ny);
  ode.rhs(t, closed.get_eta(), closed.get_psi(), eta_t_rhs, psi_t_rhs);
  EXPECT_LT(max_abs_difference(eta_t_rhs, closed.get_eta_t()), 1e-13 * test::max_abs(eta_t));
  EXPECT_LT(max_abs_difference(psi_t_rhs, closed.get_psi_t()), 1e-13 * test::max_abs(psi_t));
}

// Integrated over a few periods the model stays on the closed-form solution, to the tolerance
// of the integrator.
TEST_P(SecondOrderOdeFields, IntegrationFollowsTheClosedForm) {
  const waves_case& c = GetParam();
  s->in.NML.ODESOLVER = "ode113";
  s->in.NML.RELT = 1e-9;
  s->in.NML.ABST = 1e-12;
  const spectrum2d a = s->amplitudes(c.waves);
  wave_model_secondorder closed(s->in, s->plain, s->dealiased, *s->fft, a);
  wave_model_secondorderode ode(s->in, s->plain, s->dealiased, *s->fft, a);
  const double period = two_pi / std::sqrt(gravity * 0.3);
  for (int step = 1; step <= 3; ++step) {
    const double t = step * period;
    ode.advance(t);
    closed.advance(t);
    ASSERT_EQ(ode.iflag, 2);
    EXPECT_EQ(ode.t, t);
    EXPECT_LT(max_abs_difference(ode.get_eta(), closed.get_eta()), 1e-9) << "t=" << t;
    EXPECT_LT(max_abs_difference(ode.get_psi(), closed.get_psi()), 1e-9 * gravity) << "t=" << t;
  }
  EXPECT_GT(ode.nfev, 0);
}

INSTANTIATE_TEST_SUITE_P(Fields, SecondOrderOdeFields, ::testing::ValuesIn(waves_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Each integrator carries the model; tighter tolerances give smaller errors. A run backward in
// time (TMAX < 0) is the sea at the earlier time, with its time derivatives and its potential
// at z = 0, to the same tolerance as forward.
struct solver_case {
  const char* odesolver;
  double relt, tolerance;
  double direction;  // sign of TMAX and of the output time
};

class SecondOrderOdeSolvers : public ::testing::TestWithParam<solver_case> {};

TEST_P(SecondOrderOdeSolvers, AgreeWithTheClosedFormToTheirTolerance) {
  const solver_case& c = GetParam();
  model_setup s(16, 1, 0.15, 1.0, 2, 1, 5.0);
  s.in.NML.ODESOLVER = c.odesolver;
  s.in.NML.RELT = c.relt;
  s.in.NML.ABST = 1e-12;
  s.in.NML.DT = 0.05;
  s.in.NML.TMAX = c.direction * 100.0;
  const spectrum2d a = s.amplitudes({{2, 0, 0.2, 0.3}, {3, 0, 0.15, -1.1}});
  test::second_order_run<wave_model_secondorder> closed(s, a);
  test::second_order_run<wave_model_secondorderode> ode(s, a);
  const double omega = std::sqrt(gravity * 0.3 * std::tanh(1.5));
  const double t = c.direction * 2.0 * two_pi / omega;
  ode.at(t);
  closed.at(t);
  EXPECT_EQ(ode.model.iflag, 2);
  EXPECT_EQ(ode.model.t, t);
  EXPECT_LT(max_abs_difference(ode.model.get_eta(), closed.model.get_eta()), c.tolerance);
  EXPECT_LT(max_abs_difference(ode.model.get_eta_t(), closed.model.get_eta_t()), omega * c.tolerance);
  EXPECT_LT(max_abs_difference(ode.kin.get_phi(0.0), closed.kin.get_phi(0.0)), gravity / omega * c.tolerance);
  EXPECT_LT(max_abs_difference(ode.kin.get_phi_t(0.0), closed.kin.get_phi_t(0.0)), gravity * c.tolerance);
  EXPECT_EQ(ode.model.relt, ode.model.solver().relerr());
  EXPECT_EQ(ode.model.abst, ode.model.solver().abserr());
}

INSTANTIATE_TEST_SUITE_P(
    Solvers, SecondOrderOdeSolvers,
    ::testing::Values(solver_case{"ode113", 1e-6, 1e-6, 1.0}, solver_case{"ode113", 1e-10, 1e-10, 1.0},
                      solver_case{"rkf45", 1e-6, 1e-6, 1.0}, solver_case{"rkf45", 1e-10, 1e-10, 1.0},
                      solver_case{"rkf45_step", 0.0, 2e-7, 1.0}, solver_case{"ode113", 1e-10, 1e-10, -1.0},
                      solver_case{"rkf45", 1e-10, 1e-10, -1.0}, solver_case{"rkf45_step", 0.0, 2e-7, -1.0}),
    [](const auto& param_info) {
      return std::string(param_info.param.odesolver) +
             (param_info.param.direction < 0.0 ? "_backward_" : "_") + std::to_string(param_info.index);
    });

// One free wave eta1 = a cos(k x - omega t) on depth h, run backward in time: at every output time
// the first harmonic is the free wave at that earlier time and the second harmonic is the bound
// Stokes wave, of amplitude k a^2 (3 - s^2)/(4 s^3), s = tanh(kh), in phase with 2 (k x - omega t).
TEST(SecondOrderOdeBackward, StokesHarmonicStaysBound) {
  for (const char* odesolver : {"ode113", "rkf45_step"}) {
    model_setup s(16, 1, 1.0, 1.0, 2, 1, 1.0);
    listing_capture quiet;
    s.in.NML.ODESOLVER = odesolver;
    s.in.NML.RELT = 1e-10;
    s.in.NML.ABST = 1e-14;
    s.in.NML.DT = 0.002;
    s.in.NML.TMAX = -1.5;
    const double a = 0.1, k = 1.0, h = 1.0;
    const double sg = std::tanh(k * h);
    const double omega = std::sqrt(gravity * k * sg);
    const double bound = k * a * a * (3.0 - sg * sg) / (4.0 * sg * sg * sg);
    wave_model_secondorderode model(s.in, s.plain, s.dealiased, *s.fft, s.single_wave(1, 0, a));
    for (double t : {-0.5, -1.0, -1.5}) {
      model.advance(t);
      ASSERT_EQ(model.iflag, 2);
      // eta = sum over +-k of X e^{ikx}: a wave A cos(kx - phase) has X(k) = (A/2) e^{-i phase}.
      const spectrum2d eta_hat = model.get_eta_hat();
      EXPECT_LT(std::abs(2.0 * eta_hat(1, 0) - std::polar(a, -omega * t)), 1e-8) << odesolver << " t=" << t;
      EXPECT_LT(std::abs(2.0 * eta_hat(2, 0) - std::polar(bound, -2.0 * omega * t)), 1e-8)
          << odesolver << " t=" << t;
    }
  }
}
// ---- The energy of the free waves --------------------------------------------------------------

// The linear part of the model holds 1/2 <psi, L psi> + 1/2 g <eta^2> exactly, and the second-order
// terms, which depend on the time alone, change it by their work: the energy less the metered work
// is held, in a shallow sea whose energy itself wanders with its bound waves, forward and backward
// in time and whether the integrator steps past the output times (Adams) or ends its steps there.
struct budget_case {
  const char* name;
  const char* odesolver;
  double direction;  // sign of TMAX and of the output times
};

class SecondOrderOdeBudget : public ::testing::TestWithParam<budget_case> {};

TEST_P(SecondOrderOdeBudget, HoldsTheEnergyOfItsFreeWaves) {
  const budget_case& c = GetParam();
  // 64 points over 400 m of 5 m water: a group of waves of kh 0.39 to 0.71, whose pairs force
  // the same bound modes at different frequencies, so that their energies beat.
  model_setup s(64, 1, two_pi / 400.0, 1.0, 2, 1, 5.0);
  listing_capture quiet;
  s.in.NML.ODESOLVER = c.odesolver;
  s.in.NML.RELT = 1e-9;
  s.in.NML.ABST = 1e-12;
  s.in.NML.DT = 0.05;
  s.in.NML.TMAX = c.direction * 60.0;
  wave_model_secondorderode model(s.in, s.plain, s.dealiased, *s.fft,
                                  s.amplitudes({{5, 0, 0.06, 0.0},
                                                {6, 0, 0.08, 1.0},
                                                {7, 0, 0.1, 2.0},
                                                {8, 0, 0.08, 3.0},
                                                {9, 0, 0.06, 4.0}}));
  model.meter_forcing_work();
  const auto start = model.budget();
  const double e0 = start.held.kinetic + start.held.potential;
  ASSERT_EQ(start.work, 0.0);
  double wander = 0.0;
  for (int i = 1; i <= 12; ++i) {
    model.advance(c.direction * 5.0 * i);
    ASSERT_EQ(model.iflag, 2);
    const auto b = model.budget();
    const double e = b.held.kinetic + b.held.potential;
    wander = std::max(wander, std::abs(e - e0));
    EXPECT_NEAR(e - b.work, e0, 1e-6 * e0) << "t = " << model.t;
  }
  EXPECT_GT(wander, 2e-3 * e0);  // the bound waves move energy in and out of the linear part
}

INSTANTIATE_TEST_SUITE_P(Solvers, SecondOrderOdeBudget,
                         ::testing::Values(budget_case{"ode113", "ode113", 1.0},
                                           budget_case{"rkf45_step", "rkf45_step", 1.0},
                                           budget_case{"ode113_backward", "ode113", -1.0}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// ---- The right-hand side on its own -------------------------------------------------------------

// Random state with non-zero means.
void random_state(field2d& eta, field2d& psi, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (std::size_t n = 0; n < eta.size(); ++n) {
    eta[n] = 0.3 + 0.1 * u(gen);
    psi[n] = -0.5 + 0.2 * u(gen);
  }
}

// With the first-order field at rest only the linear terms remain: d(eta)/dt = L psi and
// d(psi)/dt = -G eta, each without its spatial mean.
TEST(SecondOrderOdeRhs, SeaAtRestLeavesTheLinearEquations) {
  listing_capture quiet;
  for (const auto& [nx, ny] : {std::pair{12, 1}, std::pair{7, 6}}) {
    model_setup s(nx, ny, 0.2, 0.3, 2, 2, 3.0);
    wave_model_secondorderode model(s.in, s.plain, s.dealiased, *s.fft, spectrum2d(nx, ny));
    field2d eta(nx, ny), psi(nx, ny), eta_t(nx, ny), psi_t(nx, ny);
    random_state(eta, psi, 7);
    model.rhs(1.3, eta, psi, eta_t, psi_t);
    // L psi, spectrally.
    spectrum2d psi_hat = s.fft->fft_forward(psi);
    for (std::size_t n = 0; n < psi_hat.size(); ++n) psi_hat[n] *= s.plain.k[n] * s.plain.tanhkh[n];
    const field2d l_psi = test::into(s.fft->make_field(), *s.fft, &fft_layer::fft_backward_into, psi_hat);
    const double mean_eta = test::mean_of(eta);
    for (std::size_t n = 0; n < eta.size(); ++n) {
      EXPECT_NEAR(eta_t[n], l_psi[n], 1e-14);
      EXPECT_NEAR(psi_t[n], -gravity * (eta[n] - mean_eta), 1e-13);
    }
    EXPECT_NEAR(test::mean_of(eta_t), 0.0, 1e-15);
    EXPECT_NEAR(test::mean_of(psi_t), 0.0, 1e-14);
  }
}

// The right-hand side is d/dt at the physical time it is given, whatever the direction of the
// run; the time enters only through the first-order field, so the state enters linearly.
TEST(SecondOrderOdeRhs, DirectionOfTheRunAndLinearityInTheState) {
  listing_capture quiet;
  model_setup s(10, 5, 0.2, 0.3, 2, 2, -1.0);
  const spectrum2d a = s.amplitudes({{1, 1, 0.2, 0.3}, {2, 4, 0.1, 1.0}});
  s.in.NML.TMAX = 100.0;
  wave_model_secondorderode forward(s.in, s.plain, s.dealiased, *s.fft, a);
  s.in.NML.TMAX = -100.0;
  wave_model_secondorderode backward(s.in, s.plain, s.dealiased, *s.fft, a);
  EXPECT_FALSE(forward.time_reversed());
  EXPECT_TRUE(backward.time_reversed());
  const field2d f0 = forward.get_eta_t(), b0 = backward.get_eta_t();
  for (std::size_t n = 0; n < f0.size(); ++n) EXPECT_EQ(b0[n], f0[n]);

  field2d eta(10, 5), psi(10, 5), zero(10, 5);
  random_state(eta, psi, 3);
  field2d fe(10, 5), fp(10, 5), be(10, 5), bp(10, 5), ze(10, 5), zp(10, 5), z2e(10, 5), z2p(10, 5);
  forward.rhs(-2.1, eta, psi, fe, fp);
  backward.rhs(-2.1, eta, psi, be, bp);
  for (std::size_t n = 0; n < fe.size(); ++n) {
    EXPECT_EQ(be[n], fe[n]);
    EXPECT_EQ(bp[n], fp[n]);
  }
  // rhs(t, state) - rhs(t, 0) is the linear part, the same at any other time.
  forward.rhs(-2.1, zero, zero, ze, zp);
  field2d fe2(10, 5), fp2(10, 5);
  forward.rhs(5.0, eta, psi, fe2, fp2);
  forward.rhs(5.0, zero, zero, z2e, z2p);
  for (std::size_t n = 0; n < fe.size(); ++n) {
    EXPECT_NEAR(fe[n] - ze[n], fe2[n] - z2e[n], 1e-13);
    EXPECT_NEAR(fp[n] - zp[n], fp2[n] - z2p[n], 1e-13);
  }
  // TMAX = 0 is not reversed.
  s.in.NML.TMAX = 0.0;
  EXPECT_FALSE(wave_model_secondorderode(s.in, s.plain, s.dealiased, *s.fft, a).time_reversed());
}

// ---- Construction and bookkeeping ---------------------------------------------------------------

TEST(SecondOrderOdeModel, OdeSolverChoice) {
  model_setup s(8, 1, 0.3, 1.0, 1, 1, -1.0);
  const spectrum2d a = s.amplitudes({{1, 0, 0.1, 0.0}});
  for (const char* name : {"ode113", "rkf45", "rkf45_step", "rkf45     "}) {
    s.in.NML.ODESOLVER = name;
    s.in.NML.DT = 0.1;
    listing_capture quiet;
    EXPECT_NO_THROW(wave_model_secondorderode(s.in, s.plain, s.dealiased, *s.fft, a)) << name;
  }
  for (const char* name : {"RKF45", "Ode113", " rkf45", "euler"}) {
    s.in.NML.ODESOLVER = name;
    listing_capture capture;
    EXPECT_THROW(wave_model_secondorderode(s.in, s.plain, s.dealiased, *s.fft, a), fatal_stop) << name;
    EXPECT_NE(
        capture.text().find(" : Invalid choice of odesolver in wave_model_secondorderode::constructor.\n"),
        std::string::npos)
        << capture.text();
  }
}

TEST(SecondOrderOdeModel, SpectraAndCountsFollowTheState) {
  model_setup s(8, 1, 0.3, 1.0, 2, 1, -1.0);
  listing_capture quiet;
  s.in.NML.RELT = 1e-8;
  wave_model_secondorderode model(s.in, s.plain, s.dealiased, *s.fft, s.amplitudes({{1, 0, 0.1, 0.0}}));
  EXPECT_EQ(model.nfev, 0);
  EXPECT_EQ(model.iflag, 0);
  model.advance(1.0);
  EXPECT_EQ(model.iflag, 2);
  EXPECT_EQ(model.t, 1.0);
  EXPECT_GT(model.nfev, 0);
  // Every spectrum is the forward transform of its field.
  const spectrum2d e = s.fft->fft_forward(model.get_eta());
  const spectrum2d et = s.fft->fft_forward(model.get_eta_t());
  const spectrum2d p = s.fft->fft_forward(model.get_psi());
  const spectrum2d pt = s.fft->fft_forward(model.get_psi_t());
  const spectrum2d me = model.get_eta_hat(), met = model.get_eta_t_hat();
  const spectrum2d mp = model.get_psi_hat(), mpt = model.get_psi_t_hat();
  for (std::size_t n = 0; n < e.size(); ++n) {
    EXPECT_EQ(me[n], e[n]);
    EXPECT_EQ(met[n], et[n]);
    EXPECT_EQ(mp[n], p[n]);
    EXPECT_EQ(mpt[n], pt[n]);
  }
}

// The energy pumping of the fixed-step integrator holds the energy the field had at t = 0 (a zero
// reference would erase the field at the first step), also in a run backward in time, where the
// integrator carries -d/dt.
TEST(SecondOrderOdeModel, EnergyPumpingKeepsTheStartingEnergy) {
  for (const double direction : {1.0, -1.0}) {
    SCOPED_TRACE(direction);
    model_setup s(16, 1, 0.15, 1.0, 2, 1, 5.0);
    listing_capture quiet;
    s.in.NML.TMAX = direction * 5.0;
    s.in.NML.ODESOLVER = "rkf45_step";
    s.in.NML.DT = 0.1;
    s.in.NML.ENERGY_PUMPING = true;
    wave_model_secondorderode model(s.in, s.plain, s.dealiased, *s.fft, s.amplitudes({{2, 0, 0.2, 0.3}}));
    const double e0 = model.energy();
    ASSERT_GT(e0, 0.0);
    model.advance(direction * 3.0);
    EXPECT_EQ(model.iflag, 2);
    EXPECT_EQ(model.relt, -1.0);
    EXPECT_EQ(model.abst, -1.0);
    EXPECT_NEAR(model.energy(), e0, 1e-12 * e0);
    // The rescaling was made at every substep, never skipped for an energy measured wrongly.
    EXPECT_EQ(quiet.text().find("Energy pumping skipped"), std::string::npos) << quiet.text();
  }
}

}  // namespace
}  // namespace nerix
