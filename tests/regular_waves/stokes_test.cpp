#include "regular_waves/stokes.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <utility>

#include "regular_setup.hpp"

namespace nerix {
namespace {

using test::gravity;
using test::pi;

double total(const stokes_terms& terms) {
  double s = 0.0;
  for (double v : terms) s += v;
  return s;
}

double linear_omega(double k, double depth) {
  return std::sqrt(gravity * k * (depth > 0.0 ? std::tanh(k * depth) : 1.0));
}

// Points scattered over two wavelengths in both directions.
struct point_set {
  field2d x{5, 4}, y{5, 4};
  explicit point_set(double length) {
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 5; ++i) {
        x(i, j) = (0.37 * i - 0.81) * length;
        y(i, j) = (0.29 * j - 0.45) * length;
      }
  }
};

// ---- Linear theory -------------------------------------------------------------------------

struct linear_case {
  double depth;
  double direction;
};

// Order 1 is the linear wave: eta = (H/2) cos(theta), omega^2 = g k tanh(k d), and the potential
// on the surface and at z = 0 are both (g H/(2 omega)) sin(theta) (and at level z that times
// cosh(k(z + d))/cosh(k d), exp(k z) in deep water).
TEST(Stokes, OrderOneIsLinearTheory) {
  const linear_case cases[] = {{-1.0, 0.0}, {0.8, 30.0}, {3.0, -120.0}, {25.0, 90.0}};
  const double height = 0.3;
  const double k = 1.3;
  for (const auto& c : cases) {
    const stokes wave(height, k, c.direction, 1, c.depth, gravity);
    const double omega = linear_omega(k, c.depth);
    const point_set pts(2.0 * pi / k);
    field2d eta(5, 4), psi(5, 4), phi0(5, 4);
    EXPECT_NEAR(wave.evaluate_on_grid(pts.x, pts.y, eta, psi, phi0), omega, 1e-14) << c.depth;
    const double kx = k * std::cos(pi * c.direction / 180.0);
    const double ky = k * std::sin(pi * c.direction / 180.0);
    for (std::size_t n = 0; n < eta.size(); ++n) {
      const double theta = kx * pts.x[n] + ky * pts.y[n];
      EXPECT_NEAR(eta[n], height / 2.0 * std::cos(theta), 1e-14);
      EXPECT_NEAR(psi[n], gravity * height / (2.0 * omega) * std::sin(theta), 1e-13);
      EXPECT_NEAR(phi0[n], gravity * height / (2.0 * omega) * std::sin(theta), 1e-13);
    }
    // Below the surface and in time: theta = k.x - omega t.
    const double t = 0.77;
    const double z = -0.4;
    const double decay =
        c.depth > 0.0 ? std::cosh(k * (z + c.depth)) / std::cosh(k * c.depth) : std::exp(k * z);
    const double theta = kx * 1.1 + ky * 0.3 - omega * t;
    EXPECT_NEAR(total(wave.phi_terms(t, 1.1, 0.3, z, 1)),
                gravity * height / (2.0 * omega) * decay * std::sin(theta), 1e-13);
    EXPECT_NEAR(total(wave.eta_terms(t, 1.1, 0.3, 1)), height / 2.0 * std::cos(theta), 1e-14);
  }
}

// ---- Deep-water third order against the textbook --------------------------------------------

// Third-order Stokes wave in deep water in terms of its first-harmonic amplitude a:
//   eta = a cos(theta) + (1/2) k a^2 cos(2 theta) + (3/8) k^2 a^3 cos(3 theta),
//   omega = sqrt(g k) (1 + (k a)^2/2),
// whose crest-to-trough height is H = 2a + (3/4) k^2 a^3. The theory here expands in eps = kH/2
// instead, so the two agree up to terms of order eps^4: the difference must shrink as eps^4.
TEST(Stokes, DeepWaterThirdOrderMatchesTextbook) {
  const double k = 0.7;
  double previous_eta = 0.0;
  double previous_omega = 0.0;
  for (double eps : {0.1, 0.05}) {
    const double height = 2.0 * eps / k;
    // k a from eps = ka + (3/8)(ka)^3 by Newton's method.
    double ka = eps;
    for (int it = 0; it < 50; ++it) ka -= (ka + 0.375 * ka * ka * ka - eps) / (1.0 + 1.125 * ka * ka);
    const double a = ka / k;
    const stokes wave(height, k, 0.0, 3, -1.0, gravity);
    double eta_error = 0.0;
    for (int i = 0; i < 24; ++i) {
      const double x = i * (2.0 * pi / k) / 24.0;
      const double th = k * x;
      const double textbook = a * std::cos(th) + 0.5 * k * a * a * std::cos(2 * th) +
                              0.375 * k * k * a * a * a * std::cos(3 * th);
      eta_error = std::max(eta_error, std::abs(total(wave.eta_terms(0.0, x, 0.0, 3)) - textbook));
    }
    const double omega_textbook = std::sqrt(gravity * k) * (1.0 + 0.5 * ka * ka);
    const double omega_error = std::abs(wave.omega(3) - omega_textbook) / std::sqrt(gravity * k);
    // The first neglected terms are (3/8) eps^4/k cos(2 theta) and (3/8) eps^4 sqrt(gk).
    EXPECT_LT(k * eta_error, 0.5 * std::pow(eps, 4)) << eps;
    EXPECT_LT(omega_error, 0.5 * std::pow(eps, 4)) << eps;
    if (previous_eta > 0.0) {
      EXPECT_NEAR(previous_eta / eta_error, 16.0, 2.0);
      EXPECT_NEAR(previous_omega / omega_error, 16.0, 2.0);
    }
    previous_eta = eta_error;
    previous_omega = omega_error;
  }
}

// ---- The free-surface conditions ------------------------------------------------------------

// Residuals of the exact free-surface conditions for the wave of order N, with derivatives by
// fourth-order central differences of the object's own eta and phi:
//   kinematic  eta_t + phi_x eta_x - phi_z = 0        on z = eta,
//   dynamic    phi_t + (phi_x^2 + phi_z^2)/2 + g eta = const on z = eta.
// Returns the largest kinematic residual over sqrt(g/k) and the spread of the dynamic one over
// g/k, along one wavelength.
std::pair<double, double> surface_residuals(const stokes& wave, int order) {
  const double k = wave.k();
  const double omega = wave.omega(order);
  const double hx = 1e-3 / k;
  const double ht = hx * k / omega;
  auto d4 = [](auto f, double h) { return (-f(2) + 8.0 * f(1) - 8.0 * f(-1) + f(-2)) / (12.0 * h); };
  auto eta = [&](double x, double t) { return total(wave.eta_terms(t, x, 0.0, order)); };
  auto phi = [&](double x, double z, double t) { return total(wave.phi_terms(t, x, 0.0, z, order)); };
  double kinematic = 0.0;
  double dyn_min = 1e300, dyn_max = -1e300;
  for (int i = 0; i < 32; ++i) {
    const double x = i * (2.0 * pi / k) / 32.0;
    const double e = eta(x, 0.0);
    const double eta_x = d4([&](int m) { return eta(x + m * hx, 0.0); }, hx);
    const double eta_t = d4([&](int m) { return eta(x, m * ht); }, ht);
    const double phi_x = d4([&](int m) { return phi(x + m * hx, e, 0.0); }, hx);
    const double phi_z = d4([&](int m) { return phi(x, e + m * hx, 0.0); }, hx);
    const double phi_t = d4([&](int m) { return phi(x, e, m * ht); }, ht);
    kinematic = std::max(kinematic, std::abs(eta_t + phi_x * eta_x - phi_z));
    const double dynamic = phi_t + 0.5 * (phi_x * phi_x + phi_z * phi_z) + gravity * e;
    dyn_min = std::min(dyn_min, dynamic);
    dyn_max = std::max(dyn_max, dynamic);
  }
  return {kinematic / std::sqrt(gravity / k), (dyn_max - dyn_min) / (gravity / k)};
}

// A Stokes wave of order N leaves residuals of order eps^(N+1) in the exact surface conditions:
// halving eps divides them by 2^(N+1). This checks every coefficient of the tables (elevation,
// potential, frequency; finite depth and deep water): a wrong one leaves a residual of lower order.
TEST(Stokes, SurfaceConditionsHoldToTheOrder) {
  struct depth_case {
    double depth;
    double eps;  // the larger steepness; shallow water needs a smaller one for the expansion to hold
  };
  const depth_case cases[] = {{-1.0, 0.08}, {0.5, 0.02}, {0.9, 0.08}, {2.5, 0.08}};
  const double k = 1.0;
  for (const auto& c : cases) {
    for (int order = 1; order <= 5; ++order) {
      const auto [kin_a, dyn_a] =
          surface_residuals(stokes(2 * c.eps / k, k, 0.0, order, c.depth, gravity), order);
      const auto [kin_b, dyn_b] =
          surface_residuals(stokes(c.eps / k, k, 0.0, order, c.depth, gravity), order);  // eps/2
      const double expected = std::pow(2.0, order + 1);
      EXPECT_GT(kin_a / kin_b, 0.75 * expected) << "depth " << c.depth << " order " << order;
      EXPECT_LT(kin_a / kin_b, 1.3 * expected) << "depth " << c.depth << " order " << order;
      EXPECT_GT(dyn_a / dyn_b, 0.75 * expected) << "depth " << c.depth << " order " << order;
      EXPECT_LT(dyn_a / dyn_b, 1.3 * expected) << "depth " << c.depth << " order " << order;
    }
  }
}

// ---- The free-surface conditions, power by power of the steepness ---------------------------

// A power series in eps cut after eps^5: c[n] multiplies eps^n.
struct eps_series {
  std::array<double, 6> c{};
};

eps_series operator+(eps_series a, const eps_series& b) {
  for (int n = 0; n < 6; ++n) a.c[n] += b.c[n];
  return a;
}

eps_series operator-(eps_series a, const eps_series& b) {
  for (int n = 0; n < 6; ++n) a.c[n] -= b.c[n];
  return a;
}

eps_series operator*(double s, eps_series a) {
  for (double& v : a.c) v *= s;
  return a;
}

eps_series operator*(const eps_series& a, const eps_series& b) {
  eps_series p;
  for (int n = 0; n < 6; ++n)
    for (int m = 0; m <= n; ++m) p.c[n] += a.c[m] * b.c[n - m];
  return p;
}

// cosh and sinh of a series without an eps^0 term; its sixth power is already beyond eps^5.
std::pair<eps_series, eps_series> cosh_sinh(const eps_series& x) {
  eps_series ch, sh, power;
  power.c[0] = 1.0;
  double factorial = 1.0;
  for (int n = 0; n <= 5; ++n) {
    if (n > 0) factorial *= n;
    eps_series& part = n % 2 == 0 ? ch : sh;
    part = part + (1.0 / factorial) * power;
    power = power * x;
  }
  return {ch, sh};
}

// Residuals of the two exact conditions on the surface z = eta at the phase theta, each a series
// in eps, with the sizes of their separate terms at each power (the scale of the rounding).
struct surface_balance {
  eps_series kinematic, kinematic_size;
  eps_series dynamic, dynamic_size;
};

void add_size(eps_series& size, const eps_series& term) {
  for (int n = 0; n < 6; ++n) size.c[n] += std::abs(term.c[n]);
}

// With k = g = 1 (every term of the theory is then a pure number) and the wave frozen in the
// phase theta = x - omega t, d/dx = d/dtheta and d/dt = -omega d/dtheta. On the surface the depth
// factors of harmonic j are cosh(j(d + eta)) = cosh(jd) cosh(j eta) + sinh(jd) sinh(j eta) in phi
// and phi_x, sinh(j(d + eta)) = sinh(jd) cosh(j eta) + cosh(jd) sinh(j eta) in phi_z (exp(j eta) for
// both in deep water); eta starts at eps^1, so these expansions end, and every quantity on the
// surface is a polynomial in eps built from the wave's own coefficients.
surface_balance balance_at(const stokes& wave, double depth, double theta) {
  eps_series eta, eta_theta, omega;
  for (int i = 1; i <= 5; ++i)
    for (int j = 1; j <= i; ++j) {
      eta.c[i] += wave.b(i, j) * std::cos(j * theta);
      eta_theta.c[i] -= j * wave.b(i, j) * std::sin(j * theta);
    }
  for (int n = 0; n < 5; ++n) omega.c[n] = wave.c()[n];
  const double c0 = wave.c()[0];  // phi = C0 sum_i eps^i sum_j A(i,j) cosh(j(d + z)) sin(j theta)
  eps_series phi_x, phi_z;
  for (int j = 1; j <= 5; ++j) {
    const auto [ch, sh] = cosh_sinh(static_cast<double>(j) * eta);  // of j eta
    eps_series cosh_factor = ch + sh, sinh_factor = ch + sh;        // exp(j eta)
    if (!wave.deep_water()) {
      cosh_factor = std::cosh(j * depth) * ch + std::sinh(j * depth) * sh;
      sinh_factor = std::sinh(j * depth) * ch + std::cosh(j * depth) * sh;
    }
    eps_series amplitude;  // sum_i eps^i A(i,j)
    for (int i = j; i <= 5; ++i) amplitude.c[i] = c0 * wave.a(i, j);
    phi_x = phi_x + (j * std::cos(j * theta)) * (amplitude * cosh_factor);
    phi_z = phi_z + (j * std::sin(j * theta)) * (amplitude * sinh_factor);
  }
  surface_balance r;
  // Kinematic: eta_t + phi_x eta_x - phi_z = 0.
  const eps_series eta_t = -1.0 * (omega * eta_theta);
  const eps_series advection = phi_x * eta_theta;
  r.kinematic = eta_t + advection - phi_z;
  for (const eps_series& term : {eta_t, advection, phi_z}) add_size(r.kinematic_size, term);
  // Dynamic (Bernoulli): phi_t + (phi_x^2 + phi_z^2)/2 + g eta = R.
  const eps_series phi_t = -1.0 * (omega * phi_x);
  const eps_series kinetic_x = 0.5 * (phi_x * phi_x);
  const eps_series kinetic_z = 0.5 * (phi_z * phi_z);
  r.dynamic = phi_t + kinetic_x + kinetic_z + eta;
  for (const eps_series& term : {phi_t, kinetic_x, kinetic_z, eta}) add_size(r.dynamic_size, term);
  return r;
}

// The coefficients are the solution, expanded in eps = kH/2, of the exact free-surface problem of
// potential flow with no mean current: on the moving surface the kinematic condition (the surface
// moves with the water) and Bernoulli's equation (constant pressure) hold, with a Bernoulli
// constant R(eps) that is the same at every phase. Collected power by power, at every phase the
// kinematic residual has no eps^1..eps^5 terms and the dynamic residual has the same eps^1..eps^5
// terms, exactly. Each power balances the new coefficients of its order (at eps^5: A(5,j), B(5,j)
// and C4) against all the lower ones, so a single wrong digit anywhere leaves a residual far above
// rounding, also where it changes the wave by a few parts in 10^4 only. Shallow water, where
// S = sech(2kd) is near 1 and the high powers of S weigh most, is the demanding case.
TEST(Stokes, CoefficientsSolveTheSurfaceConditionsPowerByPower) {
  const double depths[] = {0.5, 1.0, 2.0, -1.0};  // k d with k = 1; -1: deep water
  const double thetas[] = {0.3, 0.9, 1.7, 2.6, 3.7, 4.6, 5.9};
  // Relative to the sizes of the separate terms of each power; rounding leaves some 1e-15.
  const double tolerance = 1e-12;
  for (const double depth : depths) {
    const stokes wave(0.1, 1.0, 0.0, 5, depth, 1.0);
    const surface_balance first = balance_at(wave, depth, thetas[0]);
    for (const double theta : thetas) {
      const surface_balance r = balance_at(wave, depth, theta);
      for (int n = 1; n <= 5; ++n) {
        EXPECT_LT(std::abs(r.kinematic.c[n]) / r.kinematic_size.c[n], tolerance)
            << "kinematic, kd " << depth << ", eps^" << n << ", theta " << theta;
        EXPECT_LT(
            std::abs(r.dynamic.c[n] - first.dynamic.c[n]) / (r.dynamic_size.c[n] + first.dynamic_size.c[n]),
            tolerance)
            << "dynamic, kd " << depth << ", eps^" << n << ", theta " << theta;
      }
    }
  }
}

// ---- Structure of the expansion ---------------------------------------------------------------

TEST(Stokes, OrdersShareTheirFrequencyInPairs) {
  const stokes wave(0.4, 1.1, 0.0, 5, 2.0, gravity);
  EXPECT_EQ(wave.omega(1), wave.omega(2));
  EXPECT_EQ(wave.omega(3), wave.omega(4));
  EXPECT_GT(wave.omega(3), wave.omega(1));
  EXPECT_GT(wave.omega(5), wave.omega(3));
}

// The crest-to-trough height is exactly H at every order, in any depth.
TEST(Stokes, HeightIsExactAtEveryOrder) {
  for (double depth : {-1.0, 0.6, 4.0}) {
    for (int order = 1; order <= 5; ++order) {
      const double height = 0.25;
      const double k = 1.4;
      const stokes wave(height, k, 0.0, order, depth, gravity);
      const double crest = total(wave.eta_terms(0.0, 0.0, 0.0, order));
      const double trough = total(wave.eta_terms(0.0, pi / k, 0.0, order));
      EXPECT_NEAR(crest - trough, height, 1e-14) << depth << " " << order;
    }
  }
}

// From order 2 on, the potential on the surface differs from the one at z = 0 (it is phi(z = eta)
// expanded about z = 0); it approaches the exact phi(z = eta) as eps^(N+1).
TEST(Stokes, SurfacePotentialIsThePotentialOnTheSurface) {
  const double k = 1.0;
  const double depth = 1.5;
  for (int order = 2; order <= 5; ++order) {
    double errors[2];
    int e = 0;
    for (double eps : {0.08, 0.04}) {
      const stokes wave(2.0 * eps / k, k, 0.0, order, depth, gravity);
      double err = 0.0;
      double differs = 0.0;
      for (int i = 0; i < 16; ++i) {
        const double x = 0.1 + i * 2.0 * pi / 16.0;
        const double eta = total(wave.eta_terms(0.0, x, 0.0, order));
        const double psi = total(wave.psi_terms(0.0, x, 0.0, order));
        err = std::max(err, std::abs(psi - total(wave.phi_terms(0.0, x, 0.0, eta, order))));
        differs = std::max(differs, std::abs(psi - total(wave.phi_terms(0.0, x, 0.0, 0.0, order))));
      }
      EXPECT_GT(differs, 5.0 * err) << order;  // O(eps^2) against O(eps^(N+1))
      errors[e++] = err;
    }
    EXPECT_GT(errors[0] / errors[1], 0.75 * std::pow(2.0, order + 1)) << order;
  }
}

// The deep-water constants are the limits of the finite-depth coefficients.
TEST(Stokes, FiniteDepthTendsToDeepWater) {
  const stokes deep(0.3, 1.0, 0.0, 5, -1.0, gravity);
  const stokes zero_depth(0.3, 1.0, 0.0, 5, 0.0, gravity);
  const stokes finite(0.3, 1.0, 0.0, 5, 19.0, gravity);
  const stokes very_deep(0.3, 1.0, 0.0, 5, 1000.0, gravity);  // cosh(5 k d) is not a double
  EXPECT_TRUE(zero_depth.deep_water());
  EXPECT_FALSE(finite.deep_water());
  for (double x : {0.0, 0.4, 2.0}) {
    for (const stokes* other : {&zero_depth, &finite, &very_deep}) {
      EXPECT_NEAR(total(other->eta_terms(0.3, x, 0.0, 5)), total(deep.eta_terms(0.3, x, 0.0, 5)), 1e-14);
      EXPECT_NEAR(total(other->psi_terms(0.3, x, 0.0, 5)), total(deep.psi_terms(0.3, x, 0.0, 5)), 1e-13);
      EXPECT_NEAR(total(other->phi_terms(0.3, x, 0.0, -0.5, 5)), total(deep.phi_terms(0.3, x, 0.0, -0.5, 5)),
                  1e-13);
    }
  }
  EXPECT_NEAR(finite.omega(5), deep.omega(5), 1e-14);
}

TEST(Stokes, DirectionRotatesTheWaveVector) {
  const stokes east(0.2, 2.0, 0.0, 3, -1.0, gravity);
  EXPECT_EQ(east.ky(), 0.0);
  EXPECT_EQ(east.kx(), 2.0);
  const stokes north(0.2, 2.0, 90.0, 3, -1.0, gravity);
  EXPECT_NEAR(north.kx(), 0.0, 1e-15);
  EXPECT_EQ(north.ky(), 2.0);
  // The same wave along y as along x.
  EXPECT_NEAR(total(north.psi_terms(0.1, 0.0, 0.6, 3)), total(east.psi_terms(0.1, 0.6, 0.0, 3)), 1e-14);
}

// ---- Errors -----------------------------------------------------------------------------------

TEST(Stokes, NonPositiveHeightStopsTheRun) {
  for (double height : {0.0, -0.1}) {
    const std::string listing =
        test::listing_of_error_stop([&] { stokes(height, 1.0, 0.0, 3, -1.0, gravity); });
    EXPECT_EQ(listing, " : Wave height must be larger than zero.\n");
  }
}

// In water so shallow for the wave's length that S = sech(2kh) rounds to 1 (k h below about
// 7e-9) the coefficients of order 2 and more are not finite: such a wave is refused when built,
// naming k h, whatever its height, instead of summing to infinities. Order 1 needs none of them
// and is the linear wave; at k h = 1e-8 the coefficients are finite (and the height check judges
// the series).
TEST(Stokes, CoefficientsBeyondDoublePrecisionStopTheRun) {
  struct shallow_case {
    double kh;
    int order;
    bool refused;
  };
  const shallow_case cases[] = {
      {1e-10, 2, true}, {1e-10, 5, true}, {5e-9, 3, true}, {1e-10, 1, false}, {1e-8, 5, false}};
  const double depth = 20.0;
  for (const auto& c : cases) {
    const double k = c.kh / depth;
    const double height = 1e-300;
    if (c.refused) {
      const std::string listing =
          test::listing_of_error_stop([&] { stokes(height, k, 0.0, c.order, depth, gravity); });
      EXPECT_EQ(listing.rfind(" Error: The Stokes wave of order " + std::to_string(c.order) +
                                  " cannot be formed in depth 20.0 m for wavelength ",
                              0),
                0u)
          << listing;
      EXPECT_NE(listing.find("exceed the range of double precision."), std::string::npos) << listing;
    } else {
      const stokes wave(height, k, 0.0, c.order, depth, gravity);
      EXPECT_NEAR(total(wave.eta_terms(0.0, 0.0, 0.0, c.order)), 0.5 * height, 1e-9 * height)
          << c.kh << " " << c.order;
      EXPECT_NEAR(wave.omega(c.order) / linear_omega(k, depth), 1.0, 1e-12) << c.kh << " " << c.order;
    }
  }
}

TEST(Stokes, OrderOutsideOneToFiveStopsAtEvaluation) {
  for (int order : {0, 6, -1}) {
    const stokes wave(0.2, 1.0, 0.0, order, -1.0, gravity);  // accepted when built
    EXPECT_EQ(wave.order(), order);
    field2d x(3, 1), y(3, 1), eta(3, 1, 7.0), psi(3, 1), phi0(3, 1);
    const std::string listing =
        test::listing_of_error_stop([&] { wave.evaluate_on_grid(x, y, eta, psi, phi0); });
    EXPECT_EQ(listing, " : Stokes wave order must be between 1 and 5.\n");
    EXPECT_EQ(eta(0, 0), 7.0);  // nothing written
    test::listing_of_error_stop([&] { wave.eta_terms(0.0, 0.0, 0.0, order); });
    test::listing_of_error_stop([&] { wave.psi_terms(0.0, 0.0, 0.0, order); });
  }
}

}  // namespace
}  // namespace nerix
