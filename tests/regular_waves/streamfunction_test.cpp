#include "regular_waves/streamfunction.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "regular_setup.hpp"
#include "regular_waves/stokes.hpp"
#include "regular_waves/wave_limits.hpp"

namespace nerix {
namespace {

using test::gravity;
using test::pi;

// A solved wave; the success line of the solver kept off the test output.
streamfunction solve(double height, double k, double direction, int n, double depth) {
  listing_capture quiet;
  return streamfunction(height, k, direction, n, depth, gravity);
}

// cosh(a)/cosh(b) and sinh(a)/cosh(b) for 0 <= a <= b, written out here so the check does not use
// the solver's own helpers.
double ch_ratio(double a, double b) {
  return std::exp(a - b) * (1.0 + std::exp(-2.0 * a)) / (1.0 + std::exp(-2.0 * b));
}
double sh_ratio(double a, double b) {
  return std::exp(a - b) * (1.0 - std::exp(-2.0 * a)) / (1.0 + std::exp(-2.0 * b));
}

// The potential phi(x, z) = sum_j (alpha_j cos(jkx) + beta_j sin(jkx)) cosh(jk(z+d))/cosh(jkd)
// rebuilt from its samples at the mean level, with its velocities and the conjugate stream
// function psi_s = sum_j (beta_j cos(jkx) - alpha_j sin(jkx)) sinh(jk(z+d))/cosh(jkd).
struct potential_series {
  double k, d;
  std::vector<double> alpha, beta;  // harmonics 0..N

  potential_series(const std::vector<double>& samples, double k_, double d_) : k(k_), d(d_) {
    const int n2 = static_cast<int>(samples.size());
    const int n = n2 / 2;
    alpha.assign(n + 1, 0.0);
    beta.assign(n + 1, 0.0);
    for (int j = 0; j <= n; ++j) {
      const double w = (j == 0 || j == n) ? 1.0 / n2 : 2.0 / n2;
      for (int i = 0; i < n2; ++i) {
        alpha[j] += w * samples[i] * std::cos(pi * j * i / n);
        beta[j] += w * samples[i] * std::sin(pi * j * i / n);
      }
    }
  }
  struct values {
    double phi, u, w, stream;
  };
  values at(double x, double z) const {
    values v{alpha[0], 0.0, 0.0, 0.0};
    for (std::size_t j = 1; j < alpha.size(); ++j) {
      const double jk = static_cast<double>(j) * k;
      const double c = std::cos(jk * x), s = std::sin(jk * x);
      const double ch = ch_ratio(jk * (z + d), jk * d), sh = sh_ratio(jk * (z + d), jk * d);
      v.phi += (alpha[j] * c + beta[j] * s) * ch;
      v.u += jk * (-alpha[j] * s + beta[j] * c) * ch;
      v.w += jk * (alpha[j] * c + beta[j] * s) * sh;
      v.stream += (beta[j] * c - alpha[j] * s) * sh;
    }
    return v;
  }
};

struct wave_case {
  const char* name;
  double steepness;  // H/L
  double depth;      // <= 0: infinite
  int n;
};

// The stored samples are a steady wave: in the frame moving with the phase speed c = omega/k the
// surface is a streamline, psi_s - c z = const, and Bernoulli's equation holds on it,
// ((u - c)^2 + w^2)/2 + g eta = const. Both are checked from the dimensional outputs only (the
// samples and omega), with the potential continued to the surface by its own harmonics. Also the
// height, the zero mean and the symmetry about the crest, and the surface potential agreeing
// with the potential evaluated on the surface.
TEST(Streamfunction, SamplesAreASteadyWave) {
  const wave_case cases[] = {
      {"deep", 0.06, -1.0, 16}, {"intermediate", 0.05, 1.2, 16}, {"shallow", 0.02, 0.5, 20}};
  const double k = 1.1;
  for (const auto& c : cases) {
    const double height = c.steepness * 2.0 * pi / k;
    const streamfunction sf = solve(height, k, 0.0, c.n, c.depth);
    const int n = c.n;
    const std::vector<double>& eta = sf.eta();
    ASSERT_EQ(static_cast<int>(eta.size()), 2 * n);
    // Newton's tolerance is on the nondimensional heights: 1e-8 depths.
    const double length_tol = 10.0 * sf.tolerance() * sf.depth();
    EXPECT_NEAR(eta[0] - eta[n], height, length_tol) << c.name;
    double mean = 0.0;
    for (double e : eta) mean += e;
    EXPECT_NEAR(mean / (2 * n), 0.0, 1e-15 * sf.depth()) << c.name;
    for (int i = 1; i < n; ++i) EXPECT_EQ(eta[i], eta[2 * n - i]) << c.name;
    EXPECT_EQ(*std::max_element(eta.begin(), eta.end()), eta[0]) << c.name;
    EXPECT_EQ(*std::min_element(eta.begin(), eta.end()), eta[n]) << c.name;

    const double cw = sf.omega() / k;
    const potential_series phi(sf.phi_mean_level(), k, sf.depth());
    double s_min = 1e300, s_max = -1e300, b_min = 1e300, b_max = -1e300, phi_err = 0.0;
    for (int i = 0; i < 2 * n; ++i) {
      const double x = i * pi / (n * k);
      const auto v = phi.at(x, eta[i]);
      const double stream = v.stream - cw * eta[i];
      const double bernoulli = 0.5 * ((v.u - cw) * (v.u - cw) + v.w * v.w) + gravity * eta[i];
      s_min = std::min(s_min, stream);
      s_max = std::max(s_max, stream);
      b_min = std::min(b_min, bernoulli);
      b_max = std::max(b_max, bernoulli);
      phi_err = std::max(phi_err, std::abs(v.phi - sf.phi_surface()[i]));
    }
    const double phi_scale = gravity * height / (2.0 * sf.omega());
    EXPECT_LT((s_max - s_min) / (cw * height), 1e-7) << c.name;
    EXPECT_LT((b_max - b_min) / (gravity * height), 1e-7) << c.name;
    EXPECT_LT(phi_err / phi_scale, 1e-7) << c.name;
    // The potential is odd about the crest and the trough.
    EXPECT_NEAR(sf.phi_mean_level()[0], 0.0, 1e-12 * phi_scale);
    EXPECT_NEAR(sf.phi_mean_level()[n], 0.0, 1e-12 * phi_scale);
    EXPECT_NEAR(sf.phi_surface()[n / 2], -sf.phi_surface()[2 * n - n / 2], 1e-12 * phi_scale);
  }
}

// A small wave is the linear wave: omega^2 = g k tanh(k d), eta = (H/2) cos(kx), and the potential
// at the mean level (g H/(2 omega)) sin(kx).
TEST(Streamfunction, SmallWaveIsLinear) {
  for (double depth : {-1.0, 0.7, 2.0}) {
    const double k = 0.9;
    const double height = 1e-4 * 2.0 * pi / k;
    const int n = 8;
    const streamfunction sf = solve(height, k, 0.0, n, depth);
    const double omega = std::sqrt(gravity * k * (depth > 0.0 ? std::tanh(k * depth) : 1.0));
    // The first nonlinear correction, (kH/2)^2 C2/C0, is below 5e-7 for these depths.
    EXPECT_NEAR(sf.omega() / omega, 1.0, 1e-6) << depth;
    const double phi_amp = gravity * height / (2.0 * omega);
    for (int i = 0; i < 2 * n; ++i) {
      const double x = i * pi / (n * k);
      EXPECT_NEAR(sf.eta()[i], 0.5 * height * std::cos(k * x), 2e-3 * height) << depth;
      EXPECT_NEAR(sf.phi_mean_level()[i], phi_amp * std::sin(k * x), 2e-3 * phi_amp) << depth;
    }
  }
}

// A low wave is found with its height at every order that serves a steeper one, from deep to
// shallow water, down to the lowest the solution resolves (1e-9 depths, the depth 100/k at
// infinite depth): the crest-to-trough height of its samples within 1e-4 of the height asked
// (the iteration's tolerance follows the height below 1e-4 depths), and the angular frequency
// that of linear theory, omega^2 = g k tanh(k d), whose first nonlinear correction
// (k H/2)^2 C2/C0 is below 1e-9 for these waves (H/L = 1e-5 in deep water, 1e-5 and 2e-8 in 20 m).
TEST(Streamfunction, LowWaveHasItsHeightAndTheLinearSpeedAtEveryOrder) {
  struct low_case {
    double depth;     // <= 0: infinite
    double h_over_d;  // height over the depth the solution uses
  };
  const low_case cases[] = {{-1.0, 6e-7}, {-1.0, 1.001e-9}, {20.0, 5e-5},
                            {20.0, 1e-7}, {2.0, 1e-6},      {2.0, 1.001e-9}};
  const double length = 100.0;
  const double k = 2.0 * pi / length;
  for (const auto& c : cases) {
    const double d = c.depth > 0.0 ? c.depth : 100.0 / k;
    const double height = c.h_over_d * d;
    const double omega = std::sqrt(gravity * k * (c.depth > 0.0 ? std::tanh(k * c.depth) : 1.0));
    for (int n : {2, 16, 64}) {
      const streamfunction sf = solve(height, k, 0.0, n, c.depth);
      EXPECT_NEAR(sf.eta()[0] - sf.eta()[n], height, 1e-4 * height)
          << c.depth << " " << c.h_over_d << " " << n;
      EXPECT_NEAR(sf.omega() / omega, 1.0, 1e-7) << c.depth << " " << c.h_over_d << " " << n;
    }
  }
}

// Below 1e-9 depths the solution would lose the wave speed in round-off (and a little lower no
// longer converge, or meet a singular matrix): such a wave is refused before the iteration, with
// the reason and the way to it.
TEST(Streamfunction, WaveTooLowForDoublePrecisionIsRefused) {
  const double k = 2.0 * pi / 100.0;
  for (double h_over_d : {0.999e-9, 1e-15}) {
    const double d = 100.0 / k;
    const std::string listing =
        test::listing_of_error_stop([&] { streamfunction(h_over_d * d, k, 0.0, 16, -1.0, gravity); });
    EXPECT_EQ(listing.rfind(" Error: wave_height = ", 0), 0u) << listing;
    EXPECT_NE(listing.find("is too low for the stream-function solution in double precision:"),
              std::string::npos)
        << listing;
    EXPECT_NE(listing.find("solver = 'Stokes' with order = 1."), std::string::npos) << listing;
  }
}

// For a moderate wave the fifth-order Stokes wave and the stream-function wave with many terms
// must agree to terms of sixth order in the steepness.
TEST(Streamfunction, AgreesWithFifthOrderStokes) {
  struct agree_case {
    double depth;
    double steepness;
  };
  const agree_case cases[] = {{-1.0, 0.03}, {1.0, 0.02}, {3.0, 0.03}};
  const double k = 1.0;
  for (const auto& c : cases) {
    const double height = c.steepness * 2.0 * pi / k;
    const int n = 24;
    const streamfunction sf = solve(height, k, 0.0, n, c.depth);
    const stokes st(height, k, 0.0, 5, c.depth, gravity);
    EXPECT_NEAR(sf.omega() / st.omega(5), 1.0, 1e-6) << c.depth;
    const double phi_scale = gravity * height / (2.0 * st.omega(5));
    for (int i = 0; i < 2 * n; ++i) {
      const double x = i * pi / (n * k);
      double eta = 0.0, psi = 0.0, phi0 = 0.0;
      for (double v : st.eta_terms(0.0, x, 0.0, 5)) eta += v;
      for (double v : st.psi_terms(0.0, x, 0.0, 5)) psi += v;
      for (double v : st.phi_terms(0.0, x, 0.0, 0.0, 5)) phi0 += v;
      EXPECT_NEAR(sf.eta()[i], eta, 1e-4 * height) << c.depth << " " << i;
      EXPECT_NEAR(sf.phi_surface()[i], psi, 1e-4 * phi_scale) << c.depth << " " << i;
      EXPECT_NEAR(sf.phi_mean_level()[i], phi0, 1e-4 * phi_scale) << c.depth << " " << i;
    }
  }
}

// The solution keeps its accuracy in double precision while N k H <= 27.5, the orders the input
// check admits: at the highest of them the horizontal velocity at the crest, from the potential
// at the mean level continued upward as a reader of the output does, is that of order 32, where
// round-off plays no part, to 0.1 %. Waves of 60 % of the highest at k d = 2 and in deep water,
// for which order 64 gave a crest velocity 1.7 % off and no solution.
TEST(Streamfunction, HighestAdmittedOrderKeepsTheCrestVelocity) {
  struct crest_case {
    double height, depth;
  };
  const double length = 100.0;
  const double k = 2.0 * pi / length;
  for (const auto& c : {crest_case{8.2135, 31.831}, crest_case{8.52, -1.0}}) {
    const auto crest_velocity = [&](int n) {
      const streamfunction sf = solve(c.height, k, 0.0, n, c.depth);
      return potential_series(sf.phi_mean_level(), k, sf.depth()).at(0.0, sf.eta()[0]).u;
    };
    const int highest = static_cast<int>(streamfunction_order_kh_limit / (k * c.height));
    ASSERT_GT(highest, 48);
    EXPECT_NEAR(crest_velocity(highest) / crest_velocity(32), 1.0, 1e-3) << c.depth;
  }
}

// ---- Evaluation on a grid --------------------------------------------------------------------

TEST(Streamfunction, LongCrestedGridTakesTheSamples) {
  const int n = 6;
  const streamfunction sf = solve(0.3, 1.0, 180.0, n, 4.0);
  field2d x(2 * n, 1, 99.0), y(2 * n, 1), eta(2 * n, 1), psi(2 * n, 1), phi0(2 * n, 1);
  EXPECT_EQ(sf.evaluate_on_grid(x, y, eta, psi, phi0), sf.omega());
  for (int i = 0; i < 2 * n; ++i) {
    EXPECT_EQ(eta[i], sf.eta()[i]);
    EXPECT_EQ(psi[i], sf.phi_surface()[i]);
    EXPECT_EQ(phi0[i], sf.phi_mean_level()[i]);
  }
}

// On the grid of a short-crested regular-wave run (one wavelength along each axis, 2N points) the
// point (p, q) has the phase (p + q) pi/N, that of sample (p + q) mod 2N.
TEST(Streamfunction, ShortCrestedGridFollowsTheDirection) {
  for (double direction : {30.0, 135.0, -60.0}) {
    const int n = 5;
    const test::regular_setup s(false, {0.25, 5.0, direction, n, 2.0});
    const streamfunction sf = solve(0.25, s.k(), direction, n, 2.0);
    field2d eta(2 * n, 2 * n), psi(2 * n, 2 * n), phi0(2 * n, 2 * n);
    sf.evaluate_on_grid(s.plain.x, s.plain.y, eta, psi, phi0);
    for (int q = 0; q < 2 * n; ++q) {
      for (int p = 0; p < 2 * n; ++p) {
        const int i = (p + q) % (2 * n);
        EXPECT_NEAR(eta(p, q), sf.eta()[i], 1e-13) << direction;
        EXPECT_NEAR(psi(p, q), sf.phi_surface()[i], 1e-13) << direction;
        EXPECT_NEAR(phi0(p, q), sf.phi_mean_level()[i], 1e-13) << direction;
      }
    }
  }
}

// Between the samples the grid evaluation is the trigonometric interpolant of the samples, also
// on a grid of another size than 2N.
TEST(Streamfunction, EvaluationBetweenTheSamplesInterpolates) {
  const int n = 12;
  const double k = 0.8;
  const streamfunction sf = solve(0.05 * 2.0 * pi / k, k, 0.0, n, 1.5);
  const stokes st(0.05 * 2.0 * pi / k, k, 0.0, 5, 1.5, gravity);
  field2d x(7, 1), y(7, 1), eta(7, 1), psi(7, 1), phi0(7, 1);
  for (int i = 0; i < 7; ++i) x[i] = 0.3 + 1.1 * i;
  sf.evaluate_on_grid(x, y, eta, psi, phi0);
  const double height = 0.05 * 2.0 * pi / k;
  for (int i = 0; i < 7; ++i) {
    double e = 0.0;
    for (double v : st.eta_terms(0.0, x[i], 0.0, 5)) e += v;
    EXPECT_NEAR(eta[i], e, 1e-3 * height);
  }
}

// ---- Messages and failures -------------------------------------------------------------------

TEST(Streamfunction, ReportsConvergence) {
  listing_capture capture;
  const streamfunction sf(0.2, 1.0, 0.0, 8, 3.0, gravity);
  const std::string text = capture.text();
  EXPECT_EQ(text.rfind(" Fenton optimization converged: error <", 0), 0u) << text;
  const double err = std::stod(text.substr(text.find('<') + 1));
  EXPECT_LT(err, sf.tolerance());
  EXPECT_EQ(sf.tolerance(), 9.99999993922529e-09);
}

TEST(Streamfunction, NonPositiveHeightIsARunTimeErrorStop) {
  for (double height : {0.0, -1.0}) {
    listing_capture capture;
    try {
      streamfunction(height, 1.0, 0.0, 8, 3.0, gravity);
      ADD_FAILURE() << "no stop";
    } catch (const fatal_stop& stop) {
      EXPECT_FALSE(stop.end_framework());
      EXPECT_EQ(stop.stop_text(), ": Wave height must be larger than zero.");
    }
    EXPECT_EQ(capture.text(), "");
  }
}

// A wave far beyond the highest possible one cannot be found: the run ends with the message, and
// in bounded time.
TEST(Streamfunction, ImpossibleWaveEndsTheRun) {
  for (double steepness : {0.2, 0.5}) {
    const std::string listing = test::listing_of_error_stop(
        [&] { streamfunction(steepness * 2.0 * pi, 1.0, 0.0, 10, -1.0, gravity); });
    EXPECT_EQ(listing.rfind(" Error: Optimization did not converge.\n", 0), 0u) << listing;
  }
}

}  // namespace
}  // namespace nerix
