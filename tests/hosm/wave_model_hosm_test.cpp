// Construction, state hand-over, advance and the right-hand side of the HOSM model, checked
// against linear theory where the model must reduce to it.
#include "hosm/wave_model_hosm.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "framework/fatal.hpp"
#include "framework/listing.hpp"
#include "hosm_setup.hpp"
#include "ode/ode_solver_rkf45step.hpp"
#include "wave_models/wave_model_linear.hpp"

namespace nerix {
namespace {

using test::gravity;
using test::hosm_setup;
using test::max_abs;
using test::max_abs_difference;
using test::run_options;
using test::two_pi;

// Full-layout amplitudes of the linear model for eta = a cos(p dkx x + q dky y + phase).
void add_amplitude(const hosm_setup& s, spectrum2d& amp, int p, int q, double a, double phase) {
  const int pf = p >= 0 ? p : s.plain.nx + p;
  const int qf = q >= 0 ? q : s.plain.ny + q;
  amp(pf, qf) += std::polar(a * s.plain.sqrt_g_2omega_full(pf, qf), phase);
}

struct sea_case {
  const char* name;
  int nx, ny;
  double h;
};

// A small irregular sea: a few components of steepness ka ~ `steepness` (wave numbers 3..6).
struct sea {
  field2d eta, psi;
  spectrum2d amp;
  double a_max = 0.0;
};

sea make_sea(const hosm_setup& s, double steepness) {
  sea w{s.field(), s.field(), spectrum2d(s.plain.nx, s.plain.ny)};
  struct component {
    int p, q;
    double phase;
  };
  const component one_d[] = {{3, 0, 0.4}, {4, 0, 2.1}, {5, 0, -1.0}, {6, 0, 0.7}};
  const component two_d[] = {{3, 1, 0.4}, {4, -1, 2.1}, {4, 2, -1.0}, {-5, 1, 0.7}};
  const bool two = s.plain.ny > 1;
  for (int c = 0; c < 4; ++c) {
    const component& k = two ? two_d[c] : one_d[c];
    const double kx = k.p * s.plain.dkx, ky = k.q * s.plain.dky;
    const double a = steepness / std::hypot(kx, ky) / 2.0;
    s.add_wave(w.eta, w.psi, kx, ky, a, k.phase);
    add_amplitude(s, w.amp, k.p, k.q, a, k.phase);
    w.a_max = std::max(w.a_max, a);
  }
  return w;
}

// ---- Construction -------------------------------------------------------------------------------

TEST(WaveModelHosm, FreshModelHoldsItsInitialStateAtTimeZero) {
  run_options o;
  o.nx = 16;
  hosm_setup s(o);
  field2d eta = s.field(), psi = s.field();
  s.add_wave(eta, psi, 2.0, 0.0, 0.05);
  wave_model_hosm model(s.in, s.plain, s.dealiased, *s.fft, eta, psi);
  EXPECT_EQ(model.t, 0.0);
  EXPECT_EQ(model.iflag, 0);
  EXPECT_EQ(model.nfev, 0);  // the initial derivatives are not counted
  EXPECT_EQ(model.relt, 1e-8);
  EXPECT_EQ(model.abst, 1e-14);
  EXPECT_EQ(max_abs_difference(model.get_eta(), eta), 0.0);
  EXPECT_EQ(max_abs_difference(model.get_psi(), psi), 0.0);
  // The stored derivatives belong to the state, and the initial energy is the energy of it.
  field2d eta_t = s.field(), psi_t = s.field();
  model.rhs(0.0, eta, psi, eta_t, psi_t);
  EXPECT_EQ(max_abs_difference(model.get_eta_t(), eta_t), 0.0);
  EXPECT_EQ(max_abs_difference(model.get_psi_t(), psi_t), 0.0);
  EXPECT_EQ(model.initial_energy(), model.energy());
  EXPECT_EQ(model.order(), 3);
}

TEST(WaveModelHosm, IntegratorIsChosenByExactNameWithTrailingBlanksIgnored) {
  struct name_case {
    const char* name;
    bool accepted;
  };
  const name_case cases[] = {{"ode113", true},  {"ode113    ", true}, {"rkf45", true},
                             {"ODE113", false}, {" ode113", false},   {"euler", false}};
  for (const name_case& c : cases) {
    SCOPED_TRACE(c.name);
    run_options o;
    o.nx = 8;
    o.odesolver = c.name;
    hosm_setup s(o);
    const field2d zero = s.field();
    listing_capture listing;
    if (c.accepted) {
      EXPECT_NO_THROW(wave_model_hosm(s.in, s.plain, s.dealiased, *s.fft, zero, zero));
    } else {
      EXPECT_THROW(wave_model_hosm(s.in, s.plain, s.dealiased, *s.fft, zero, zero), fatal_stop);
      EXPECT_EQ(listing.text(), " : Invalid choice of odesolver in wave_model_hosm::constructor.\n");
    }
  }
}

// A component value outside the known ones ends the run in the constructor with one line naming
// the key (the input check refuses them before; the model does not run a different model).
TEST(WaveModelHosm, UnknownComponentChoicesEndTheRunWithOneLine) {
  struct component_case {
    const char* key;
    void (*select)(input_parameters&);
  };
  const component_case cases[] = {
      {"BREAKING = 7", [](input_parameters& in) { in.NML.BREAKING = 7; }},
      {"INFLUXING = 2", [](input_parameters& in) { in.NML.INFLUXING = 2; }},
  };
  for (const component_case& c : cases) {
    SCOPED_TRACE(c.key);
    run_options o;
    o.nx = 8;
    hosm_setup s(o);
    c.select(s.in);
    const field2d zero = s.field();
    listing_capture listing;
    EXPECT_THROW(wave_model_hosm(s.in, s.plain, s.dealiased, *s.fft, zero, zero), fatal_stop);
    const std::string text = listing.text();
    EXPECT_NE(text.find(c.key), std::string::npos) << text;
    EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
  }
}

// The filter treatments 1 to 3 act outside the right-hand side and leave it unchanged.
TEST(WaveModelHosm, FilterBreakingLeavesTheRightHandSideAlone) {
  run_options o;
  o.nx = 16;
  o.odesolver = "rkf45_step";
  hosm_setup s(o);
  s.in.NML.DT = 0.01;
  field2d eta = s.field(), psi = s.field();
  s.add_wave(eta, psi, 3.0, 0.0, 0.03);
  wave_model_hosm plain_model(s.in, s.plain, s.dealiased, *s.fft, eta, psi);
  for (int kind = 1; kind <= 3; ++kind) {
    s.in.NML.BREAKING = kind;
    wave_model_hosm model(s.in, s.plain, s.dealiased, *s.fft, eta, psi);
    // The fixed-step integrator rescales to the energy of the initial state.
    const auto* fixed_step = dynamic_cast<const ode_solver_rkf45step*>(&model.solver());
    ASSERT_NE(fixed_step, nullptr);
    EXPECT_EQ(fixed_step->energy0(), model.initial_energy());
    EXPECT_EQ(max_abs_difference(model.get_eta_t(), plain_model.get_eta_t()), 0.0);
    EXPECT_EQ(max_abs_difference(model.get_psi_t(), plain_model.get_psi_t()), 0.0);
  }
}

// ---- Right-hand side ----------------------------------------------------------------------------

// Order 1 is the linear problem: eta_t = |k| tanh(kh) psi, psi_t = -g eta, mode by mode.
TEST(WaveModelHosmRhs, OrderOneIsTheLinearProblem) {
  const sea_case cases[] = {{"1-D deep", 32, 1, -1.0}, {"2-D finite depth", 16, 12, 0.7}};
  for (const sea_case& c : cases) {
    SCOPED_TRACE(c.name);
    run_options o;
    o.nx = c.nx;
    o.ny = c.ny;
    o.h = c.h;
    o.m = 1;
    hosm_setup s(o);
    const sea w = make_sea(s, 0.1);
    wave_model_hosm model(s.in, s.plain, s.dealiased, *s.fft, w.eta, w.psi);
    wave_model_linear linear(s.in, s.plain, s.dealiased, *s.fft, w.amp);
    EXPECT_LT(max_abs_difference(model.get_eta_t(), linear.get_eta_t()), 1e-12 * max_abs(linear.get_eta_t()));
    EXPECT_LT(max_abs_difference(model.get_psi_t(), linear.get_psi_t()), 1e-12 * max_abs(linear.get_psi_t()));
  }
}

// A two-dimensional sea that varies along one axis only is the one-dimensional sea: the same
// derivatives for waves along x and, with the axes swapped, along y.
TEST(WaveModelHosmRhs, TwoDimensionalSeaAlongOneAxisEqualsTheOneDimensionalSea) {
  const int n = 32, other = 6, m = 4;
  run_options o1;
  o1.nx = n;
  o1.m = m;
  hosm_setup s1(o1);
  field2d eta1 = s1.field(), psi1 = s1.field();
  s1.add_wave(eta1, psi1, 3.0, 0.0, 0.04, 0.3);
  s1.add_wave(eta1, psi1, 5.0, 0.0, 0.02, 1.3);
  wave_model_hosm model1(s1.in, s1.plain, s1.dealiased, *s1.fft, eta1, psi1);
  const field2d et1 = model1.get_eta_t(), pt1 = model1.get_psi_t();
  for (const bool along_x : {true, false}) {
    SCOPED_TRACE(along_x ? "along x" : "along y");
    run_options o2;
    o2.nx = along_x ? n : other;
    o2.ny = along_x ? other : n;
    o2.m = m;
    hosm_setup s2(o2);
    field2d eta2 = s2.field(), psi2 = s2.field();
    s2.add_wave(eta2, psi2, along_x ? 3.0 : 0.0, along_x ? 0.0 : 3.0, 0.04, 0.3);
    s2.add_wave(eta2, psi2, along_x ? 5.0 : 0.0, along_x ? 0.0 : 5.0, 0.02, 1.3);
    wave_model_hosm model2(s2.in, s2.plain, s2.dealiased, *s2.fft, eta2, psi2);
    const field2d et2 = model2.get_eta_t(), pt2 = model2.get_psi_t();
    double de = 0.0, dp = 0.0;
    for (int j = 0; j < s2.plain.ny; ++j)
      for (int i = 0; i < s2.plain.nx; ++i) {
        const int along = along_x ? i : j;
        de = std::max(de, std::abs(et2(i, j) - et1(along, 0)));
        dp = std::max(dp, std::abs(pt2(i, j) - pt1(along, 0)));
      }
    EXPECT_LT(de, 1e-12 * max_abs(et1));
    EXPECT_LT(dp, 1e-12 * max_abs(pt1));
  }
}

// The ramp scales the nonlinear part only: with TA < 0 by the constant -TA, with TA > 0 by
// 1 - exp(-(t/TA)^NA), so that at t = 0 only the linear part is left. The breaking terms belong to
// what it switches on: the peak (BREAKING 4) and crest (5) treatments, made to act on this sea by
// a low breaking threshold, are scaled with the nonlinear terms.
TEST(WaveModelHosmRhs, RampScalesOnlyTheNonlinearPart) {
  run_options o;
  o.nx = 32;
  o.m = 3;
  hosm_setup s(o);
  const sea w = make_sea(s, 0.2);
  s.in.NML.UCRATIO = 0.1;  // every crest breaks
  wave_model_hosm smooth(s.in, s.plain, s.dealiased, *s.fft, w.eta, w.psi);
  s.in.NML.M = 1;
  wave_model_hosm linear(s.in, s.plain, s.dealiased, *s.fft, w.eta, w.psi);
  s.in.NML.M = 3;
  struct ramp_case {
    double ta, na, t, r;
  };
  const ramp_case cases[] = {{-0.5, 4.0, 3.0, 0.5},
                             {2.0, 4.0, 0.0, 0.0},
                             {2.0, 4.0, 3.0, 1.0 - std::exp(-std::pow(1.5, 4.0))},
                             {2.0, 2.0, 1.0, 1.0 - std::exp(-0.25)}};
  field2d et = s.field(), pt = s.field(), et_full = s.field(), pt_full = s.field(), et_lin = s.field(),
          pt_lin = s.field(), et_smooth = s.field(), pt_smooth = s.field();
  smooth.rhs(0.0, w.eta, w.psi, et_smooth, pt_smooth);
  linear.rhs(0.0, w.eta, w.psi, et_lin, pt_lin);
  for (const int breaking : {0, 4, 5}) {
    s.in.NML.BREAKING = breaking;
    for (const ramp_case& c : cases) {
      SCOPED_TRACE("BREAKING " + std::to_string(breaking) + ", TA " + std::to_string(c.ta) + ", t " +
                   std::to_string(c.t));
      // Unramped at the same time: the crest treatment looks for crests once the time has passed 0.
      s.in.NML.TA = 0.0;
      wave_model_hosm full(s.in, s.plain, s.dealiased, *s.fft, w.eta, w.psi);
      full.rhs(c.t, w.eta, w.psi, et_full, pt_full);
      if (breaking != 0 && c.t > 0.0) {
        ASSERT_GT(max_abs_difference(pt_full, pt_smooth), 1e-3 * max_abs(pt_smooth));  // it breaks
      }
      s.in.NML.TA = c.ta;
      s.in.NML.NA = c.na;
      wave_model_hosm ramped(s.in, s.plain, s.dealiased, *s.fft, w.eta, w.psi);
      ramped.rhs(c.t, w.eta, w.psi, et, pt);
      for (std::size_t p = 0; p < et.size(); ++p) {
        EXPECT_NEAR(et[p], et_lin[p] + c.r * (et_full[p] - et_lin[p]), 1e-12 * max_abs(et_full));
        EXPECT_NEAR(pt[p], pt_lin[p] + c.r * (pt_full[p] - pt_lin[p]), 1e-12 * max_abs(pt_full));
      }
    }
  }
}

// ---- Advance ------------------------------------------------------------------------------------

// Order 1 integrated in time is the linear model (exact in time) to the integrator's tolerance,
// with each of the adaptive integrators; a negative TMAX runs the same equations backward.
TEST(WaveModelHosmAdvance, OrderOneFollowsTheLinearModel) {
  struct advance_case {
    const char* name;
    sea_case grid;
    const char* solver;
    double tmax;
  };
  const advance_case cases[] = {
      {"1-D ode113", {"", 32, 1, -1.0}, "ode113", 10.0},
      {"1-D rkf45 finite depth", {"", 32, 1, 0.5}, "rkf45", 10.0},
      {"1-D rkf45_step", {"", 32, 1, -1.0}, "rkf45_step", 10.0},
      {"2-D ode113", {"", 16, 8, -1.0}, "ode113", 10.0},
      {"1-D ode113 backward", {"", 32, 1, -1.0}, "ode113", -10.0},
      {"1-D rkf45 backward", {"", 32, 1, 0.5}, "rkf45", -10.0},
      {"1-D rkf45_step backward", {"", 32, 1, -1.0}, "rkf45_step", -10.0},
  };
  for (const advance_case& c : cases) {
    SCOPED_TRACE(c.name);
    run_options o;
    o.nx = c.grid.nx;
    o.ny = c.grid.ny;
    o.h = c.grid.h;
    o.m = 1;
    o.relt = 1e-9;
    o.abst = 1e-12;
    o.odesolver = c.solver;
    o.dt = 0.005;
    o.tmax = c.tmax;
    hosm_setup s(o);
    const sea w = make_sea(s, 0.1);
    wave_model_hosm model(s.in, s.plain, s.dealiased, *s.fft, w.eta, w.psi);
    wave_model_linear linear(s.in, s.plain, s.dealiased, *s.fft, w.amp);
    EXPECT_EQ(model.time_reversed(), c.tmax < 0.0);
    const double sign = c.tmax < 0.0 ? -1.0 : 1.0;
    int nfev = 0;
    for (int step = 1; step <= 4; ++step) {
      const double t_out = sign * 1.5 * step;
      model.advance(t_out);
      linear.advance(t_out);
      ASSERT_EQ(model.iflag, 2);
      EXPECT_EQ(model.t, t_out);
      EXPECT_GT(model.nfev, nfev);
      // The integrator's tolerances in force; the fixed-step integrator has none.
      const bool fixed_step = std::string(c.solver) == "rkf45_step";
      EXPECT_EQ(model.relt, fixed_step ? -1.0 : o.relt);
      EXPECT_EQ(model.abst, fixed_step ? -1.0 : o.abst);
      nfev = model.nfev;
      const double scale = max_abs(linear.get_eta());
      EXPECT_LT(max_abs_difference(model.get_eta(), linear.get_eta()), 2e-6 * scale) << "t = " << t_out;
      EXPECT_LT(max_abs_difference(model.get_psi(), linear.get_psi()), 2e-6 * max_abs(linear.get_psi()));
      // Backward as forward, the state is the sea at t and the stored derivative is d/dt there.
      const field2d eta_t = linear.get_eta_t();
      EXPECT_LT(max_abs_difference(model.get_eta_t(), eta_t), 2e-6 * max_abs(eta_t));
    }
  }
}

// At small steepness the third-order sea departs from the linear one by bound waves and phase
// corrections of relative size ka: halving the steepness halves the departure.
TEST(WaveModelHosmAdvance, SmallSteepnessStaysCloseToLinear) {
  double departure[2];
  const double steepness[2] = {0.02, 0.01};
  for (int c = 0; c < 2; ++c) {
    run_options o;
    o.nx = 32;
    o.m = 3;
    hosm_setup s(o);
    const sea w = make_sea(s, steepness[c]);
    wave_model_hosm model(s.in, s.plain, s.dealiased, *s.fft, w.eta, w.psi);
    wave_model_linear linear(s.in, s.plain, s.dealiased, *s.fft, w.amp);
    departure[c] = 0.0;
    for (int step = 1; step <= 4; ++step) {
      model.advance(1.0 * step);
      linear.advance(1.0 * step);
      ASSERT_EQ(model.iflag, 2);
      departure[c] = std::max(departure[c], max_abs_difference(model.get_eta(), linear.get_eta()) / w.a_max);
    }
  }
  EXPECT_LT(departure[0], 0.1);
  EXPECT_NEAR(departure[0] / departure[1], 2.0, 0.2);
}

// When the tolerances are too small the integrator enlarges them and stops where it is; the model
// keeps that time, so advancing again to the same output time goes on from there.
TEST(WaveModelHosmAdvance, TooSmallTolerancesAreEnlargedAndTheSameOutputTimeIsReachedNext) {
  run_options o;
  o.nx = 16;
  o.relt = 1e-20;
  o.abst = 1e-30;
  hosm_setup s(o);
  const sea w = make_sea(s, 0.05);
  wave_model_hosm model(s.in, s.plain, s.dealiased, *s.fft, w.eta, w.psi);
  model.advance(1.0);
  ASSERT_EQ(model.iflag, 3);
  EXPECT_LT(model.t, 1.0);
  EXPECT_GT(model.relt, 1e-20);
  model.iflag = 1;  // as the run driver does
  model.advance(1.0);
  EXPECT_EQ(model.iflag, 2);
  EXPECT_EQ(model.t, 1.0);
}

// Spectra are the transforms of the stored fields, computed once per advance.
TEST(WaveModelHosmAdvance, SpectraAreTheTransformsOfTheFields) {
  run_options o;
  o.nx = 16;
  o.ny = 6;
  hosm_setup s(o);
  const sea w = make_sea(s, 0.1);
  wave_model_hosm model(s.in, s.plain, s.dealiased, *s.fft, w.eta, w.psi);
  for (int round = 0; round < 2; ++round) {
    EXPECT_FALSE(model.cache_flags().eta_hat_valid);
    const spectrum2d eta_hat = model.get_eta_hat();
    EXPECT_TRUE(model.cache_flags().eta_hat_valid);
    EXPECT_FALSE(model.cache_flags().psi_t_hat_valid);
    const spectrum2d expected[4] = {s.fft->fft_forward(model.get_eta()), s.fft->fft_forward(model.get_psi()),
                                    s.fft->fft_forward(model.get_eta_t()),
                                    s.fft->fft_forward(model.get_psi_t())};
    const spectrum2d got[4] = {eta_hat, model.get_psi_hat(), model.get_eta_t_hat(), model.get_psi_t_hat()};
    for (int f = 0; f < 4; ++f)
      for (std::size_t p = 0; p < got[f].size(); ++p) EXPECT_EQ(got[f][p], expected[f][p]);
    model.advance(0.5 * (round + 1));
  }
}

}  // namespace
}  // namespace nerix
