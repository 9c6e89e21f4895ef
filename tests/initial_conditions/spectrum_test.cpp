#include "initial_conditions/spectrum.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace nerix {
namespace {

constexpr double g = 9.81;
constexpr double pi = std::numbers::pi;

// Composite Simpson's rule on [a, b] with n (even) intervals.
double simpson(const std::function<double(double)>& f, double a, double b, int n) {
  const double h = (b - a) / n;
  double sum = f(a) + f(b);
  for (int i = 1; i < n; ++i) sum += (i % 2 ? 4.0 : 2.0) * f(a + i * h);
  return sum * h / 3.0;
}

TEST(JonswapAlpha, ClosedFormForPiersonMoskowitzInDeepWater) {
  // gamma = 1: the integral of alpha g^2 w^-5 exp(-5/4 (wp/w)^4) dw is alpha g^2/(5 wp^4), and
  // wp^2 = g kp, so alpha = 5 Hs^2 kp^2/16.
  for (const double kp : {0.04, 0.25}) {
    const double hs = 1.0;
    const double alpha = jonswap_alpha(2, hs, kp, 1.0, g, -1.0);
    EXPECT_NEAR(alpha / (5.0 * hs * hs * kp * kp / 16.0), 1.0, 5e-6) << kp;
  }
  EXPECT_NEAR(jonswap_alpha(2, 1.0, 0.04, 1.0, g, -1.0), 5.0e-4, 5e-9);
  // Peak enhancement adds variance, so the level that gives the same Hs is lower.
  EXPECT_LT(jonswap_alpha(2, 1.0, 0.04, 3.3, g, -1.0), 5.0e-4 * 0.8);
}

TEST(JonswapAlpha, ScalesWithHsSquared) {
  const double a1 = jonswap_alpha(1, 2.0, 0.05, 3.3, g, 30.0);
  const double a2 = jonswap_alpha(1, 4.0, 0.05, 3.3, g, 30.0);
  EXPECT_NEAR(a2 / a1, 4.0, 1e-12);
}

TEST(JonswapAlpha, FiniteDepthVarianceEqualsTheFrequencySpectrumIntegral) {
  // fmt 1 carries S(omega) to wavenumbers with d omega/dk, so its variance is the integral of
  // the frequency spectrum, computed here in omega on a log grid.
  const double h = 15.0;
  const double kp = 0.06;
  const double hs = 3.0;
  const double gamma = 3.3;
  const double alpha = jonswap_alpha(1, hs, kp, gamma, g, h);
  const double wp = std::sqrt(g * kp * std::tanh(kp * h));
  const double m0 = simpson(
      [&](double s) { return jonswap_omega(wp * std::exp(s), wp, alpha, gamma, g) * wp * std::exp(s); },
      std::log(0.2), std::log(40.0), 20000);
  EXPECT_NEAR(m0 / (hs * hs / 16.0), 1.0, 2e-4);
}

TEST(JonswapK, Formulations) {
  const double kp = 0.05;
  const double h = 20.0;
  for (const int fmt : {1, 2, 3, 7}) {
    EXPECT_EQ(jonswap_k(fmt, 0.0, kp, 1e-3, 3.3, g, h), 0.0);
    EXPECT_EQ(jonswap_k(fmt, -0.1, kp, 1e-3, 3.3, g, h), 0.0);
    // Infinite depth: every formulation is the deep-water one.
    EXPECT_EQ(jonswap_k(fmt, 0.07, kp, 1e-3, 3.3, g, -1.0), jonswap_k(2, 0.07, kp, 1e-3, 3.3, g, -1.0));
  }
  EXPECT_EQ(jonswap_k(7, 0.07, kp, 1e-3, 3.3, g, h), 0.0);
  // Deep enough water: finite depth agrees with deep water.
  EXPECT_NEAR(jonswap_k(1, 0.3, 0.2, 1e-3, 3.3, g, 500.0) / jonswap_k(2, 0.3, 0.2, 1e-3, 3.3, g, 500.0), 1.0,
              1e-14);
  // TMA differs from fmt 1 only through the Jacobian.
  const double k = 0.08;
  const double ratio = jacobian_fmt3(k, h, g) / group_velocity(k, h, g);
  EXPECT_NEAR(jonswap_k(3, k, kp, 1e-3, 3.3, g, h) / jonswap_k(1, k, kp, 1e-3, 3.3, g, h), ratio,
              1e-13 * ratio);
  // At the peak the enhancement is exactly gamma.
  EXPECT_NEAR(jonswap_k(1, kp, kp, 1e-3, 3.3, g, h) / jonswap_k(1, kp, kp, 1e-3, 1.0, g, h), 3.3, 1e-14);
  // Generalised exponents: n = 5, p = 4 is the default.
  EXPECT_EQ(jonswap_k_general(1, k, kp, 1e-3, 2.0, g, h, 5.0, 4.0), jonswap_k(1, k, kp, 1e-3, 2.0, g, h));
}

TEST(JonswapK, PeakWidthChangesAtThePeak) {
  // sigma = 0.07 below the peak frequency, 0.09 above: the enhancement at the same relative
  // distance is larger above the peak.
  const double wp = 1.0;
  const double below = jonswap_omega(0.9, wp, 1.0, 3.3, g) / jonswap_omega(0.9, wp, 1.0, 1.0, g);
  const double above = jonswap_omega(1.1, wp, 1.0, 3.3, g) / jonswap_omega(1.1, wp, 1.0, 1.0, g);
  EXPECT_NEAR(std::log(below) / std::log(3.3), std::exp(-0.01 / (2 * 0.07 * 0.07)), 1e-13);
  EXPECT_NEAR(std::log(above) / std::log(3.3), std::exp(-0.01 / (2 * 0.09 * 0.09)), 1e-13);
  EXPECT_NEAR(jonswap_omega(wp, wp, 2e-3, 3.3, g), 2e-3 * g * g * std::exp(-1.25) * 3.3, 1e-15);
  EXPECT_EQ(jonswap_omega(0.0, wp, 2e-3, 3.3, g), 0.0);
}

TEST(Spreading, IntegratesToOne) {
  // Midpoint rule over the whole circle, with cell edges on the edges of the support at
  // theta0 +- pi/2 (the spreading is not smooth there).
  const double theta0 = 0.3;
  const int cells = 4000;
  const double d = 2.0 * pi / cells;
  for (const int n : {0, 1, 2, 4, 7, 30}) {
    double integral = 0.0;
    for (int i = 0; i < cells; ++i)
      integral += spreading_function(theta0 - pi + (i + 0.5) * d, theta0, n) * d;
    EXPECT_NEAR(integral, 1.0, 1e-6) << "n=" << n;
  }
}

TEST(Spreading, ValuesAndWrapping) {
  EXPECT_NEAR(spreading_function(0.0, 0.0, 2), 2.0 / pi, 1e-15);
  EXPECT_NEAR(spreading_function(0.4, 0.4, 0), 1.0 / pi, 1e-15);
  EXPECT_EQ(spreading_function(pi / 2, 0.0, 2), 0.0);
  EXPECT_EQ(spreading_function(-pi / 2, 0.0, 0), 0.0);
  // theta0 = 3 pi/2 is -pi/2; theta = -pi/2 + 0.1 differs by 0.1 across the cut at pi.
  EXPECT_NEAR(spreading_function(-pi / 2, 3 * pi / 2, 4), 8.0 / (3.0 * pi), 1e-12);
  EXPECT_NEAR(spreading_function(pi - 0.1, -pi + 0.1, 2), 2.0 / pi * std::pow(std::cos(0.2), 2), 1e-13);
}

TEST(JonswapKxKy, DensityOverThePlane) {
  const double kpx = 0.03, kpy = 0.04;  // kp = 0.05 towards atan2(4, 3)
  const double theta0 = std::atan2(kpy, kpx);
  const double h = 30.0;
  EXPECT_EQ(jonswap_kxky(1, 0.0, 0.0, kpx, kpy, 1e-3, 3.3, 2, g, h), 0.0);
  EXPECT_EQ(jonswap_kxky(1, -0.03, -0.04, kpx, kpy, 1e-3, 3.3, 2, g, h), 0.0);  // against the peak
  for (const double k : {0.02, 0.05, 0.11})
    for (const double th : {-0.5, 0.0, 0.9, 1.4}) {
      const double expected = jonswap_k(1, k, 0.05, 1e-3, 3.3, g, h) * spreading_function(th, theta0, 4) / k;
      EXPECT_NEAR(jonswap_kxky(1, k * std::cos(th), k * std::sin(th), kpx, kpy, 1e-3, 3.3, 4, g, h), expected,
                  1e-12 * expected + 1e-300);
      EXPECT_NEAR(jonswap_polar(1, k, th, 0.05, theta0, 1e-3, 3.3, 4, g, h), expected,
                  1e-12 * expected + 1e-300);
    }
}

TEST(PeakPeriod, GammaDefaultAndTpFromTz) {
  EXPECT_EQ(jonswap_gamma_default(1.0, 3.6), 5.0);
  EXPECT_EQ(jonswap_gamma_default(1.0, 5.0), 1.0);
  EXPECT_NEAR(jonswap_gamma_default(1.0, 4.0), std::exp(5.75 - 1.15 * 4.0), 1e-15);
  EXPECT_NEAR(jonswap_gamma_default(4.0, 8.0), std::exp(5.75 - 1.15 * 4.0), 1e-15);
  // Tp/sqrt(Hs) >= 5 keeps gamma = 1.
  EXPECT_NEAR(tp_from_tz(4.0, 12.0), 12.0 / (0.6673 + 0.05037 - 0.00623 + 0.0003341), 1e-13);
  // A fixed point: the returned Tp reproduces Tz through the relation at its own gamma.
  const double hs = 6.0;
  const double tz = 8.0;
  const double tp = tp_from_tz(hs, tz);
  const double gamma = jonswap_gamma_default(hs, tp);
  EXPECT_GT(gamma, 1.0);
  EXPECT_NEAR(tp * (((0.0003341 * gamma - 0.00623) * gamma + 0.05037) * gamma + 0.6673), tz, 1e-5);
  EXPECT_EQ(tp_from_tz(4.0, -10.0), -10.0);
}

TEST(GroupVelocity, DerivativeOfTheDispersionRelation) {
  for (const double h : {-1.0, 2.0, 40.0})
    for (const double k : {0.01, 0.1, 1.0}) {
      auto omega = [h](double kk) { return std::sqrt(g * kk * (h > 0 ? std::tanh(kk * h) : 1.0)); };
      const double dk = 1e-6 * k;
      const double numeric = (omega(k + dk) - omega(k - dk)) / (2 * dk);
      EXPECT_NEAR(group_velocity(k, h, g), numeric, 1e-8 * numeric) << h << " " << k;
    }
  EXPECT_EQ(group_velocity(0.0, 10.0, g), 0.0);
  const double k = 0.2, h = 5.0;
  const double w = std::sqrt(g * k * std::tanh(k * h));
  EXPECT_NEAR(jacobian_fmt3(k, h, g), std::pow(w, 5) / (2 * g * g * k * k * k), 1e-14);
  EXPECT_EQ(jacobian_fmt3(0.0, h, g), 0.0);
}

}  // namespace
}  // namespace nerix
