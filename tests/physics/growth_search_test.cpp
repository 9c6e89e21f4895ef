// The search for a growing wave on its own, with operators whose spectrum is known: the
// flat-bottom operator |k| tanh(h |k|) of linear waves in water of depth h, under which nothing
// grows, with some wavenumbers given omega^2 = g lambda < 0, or, for an operator that is not
// symmetric, a pair of complex eigenvalues lambda = p +- i q. A wave there grows as
// exp(Re sqrt(-g lambda) t); the search must name the fastest, and how fast it grows.
#include "physics/growth_search.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <map>
#include <string>

#include "physics_setup.hpp"

namespace nerix {
namespace {

using test::gravity;
using test::physics_setup;

// The flat-bottom operator of depth h on the plain half spectrum, with the eigenvalue of the
// wavenumbers i in `negative` replaced by the value given.
linear_wave_model flat_bottom_with(physics_setup& s, double h, double shallowest,
                                   std::map<std::size_t, double> negative) {
  fft_layer& fft = *s.fft;
  const grid& plain = s.plain;
  return {[&fft, &plain, h, negative](const_spectrum_view psi_hat, field_view out) {
            spectrum2d hat(plain.nxh, 1);
            for (std::size_t i = 0; i < hat.size(); ++i) {
              const auto at = negative.find(i);
              const double k = plain.k[i];
              hat[i] = (at == negative.end() ? k * std::tanh(h * k) : at->second) * psi_hat[i];
            }
            fft.fft_backward_into(hat, out);
          },
          gravity,
          shallowest,
          true,
          {}};
}

// The growth of an eigenvalue lambda of L: Re sqrt(-g lambda).
double growth_of(std::complex<double> lambda) { return std::sqrt(-gravity * lambda).real(); }

// Water 20 m deep, searched with the flat-bottom operator of 5 m as its preconditioner, so that
// the preconditioned spectrum spreads over 1 to 4 and the search takes steps: no wave grows over
// the flat bottom; a wavenumber with lambda < 0 grows at sqrt(-g lambda), found to 1e-6. The
// operator the search iterates on ranks the waves by lambda/p(k), p(k) = |k| tanh(5 |k|), not by
// lambda: of a long wave with lambda = -2e-4 (-0.0071 p) and a short one with -8e-4 (-0.0013 p)
// its lowest eigenvector is the long one, whose growth is half the short one's; the largest root
// of det(s^2 + g L) = 0, which the search finds, is the short one's, the fastest.
TEST(GrowthSearch, AGrowingWaveOfAKnownSpectrumAndItsRate) {
  struct spectrum_case {
    const char* name;
    std::map<std::size_t, double> negative;  // wavenumber index -> lambda [1/m]
    std::size_t k_at;                        // the fastest wave's wavenumber index (0: none grows)
  };
  const spectrum_case cases[] = {
      {"a flat bottom", {}, 0},
      {"one long wave", {{3, -1e-4}}, 3},
      {"one short wave", {{100, -0.05}}, 100},
      {"two waves", {{5, -2e-4}, {40, -8e-4}}, 40},
  };
  for (const spectrum_case& c : cases) {
    SCOPED_TRACE(c.name);
    physics_setup s(256, 2048.0);
    const growth_verdict verdict =
        search_growing_wave(flat_bottom_with(s, 20.0, 5.0, c.negative), s.plain, *s.fft);
    EXPECT_TRUE(verdict.decided);
    ASSERT_EQ(verdict.wave.has_value(), c.k_at != 0);
    if (!verdict.wave) continue;
    const double rate = growth_of(c.negative.at(c.k_at));
    EXPECT_NEAR(verdict.wave->rate, rate, 1e-6 * rate);
    EXPECT_EQ(verdict.wave->k, s.plain.k[c.k_at]);
    EXPECT_TRUE(verdict.wave->converged);
  }
}

// What the operator maps to zero is no wave: the mean always, and the Nyquist mode where the
// operator does not see it (the method-2 operator without dealiasing: the x-derivative of the
// real transform makes it zero); their eigenvalue 0 must not be taken for a growth. A Nyquist mode
// that the operator sees is searched like any other wave: one that grows is found. The flat
// bottom of 20 m on 512 points.
TEST(GrowthSearch, WhatTheOperatorMapsToZeroIsNoGrowth) {
  struct nyquist_case {
    const char* name;
    double lambda;  // the operator's eigenvalue at the Nyquist wavenumber [1/m]
    double rate;    // the growth expected [1/s] (0: none)
  };
  for (const nyquist_case c : {nyquist_case{"mapped to zero", 0.0, 0.0},
                               nyquist_case{"growing", -0.05, std::sqrt(gravity * 0.05)}}) {
    SCOPED_TRACE(c.name);
    physics_setup s(512, 2048.0);
    const std::size_t nyquist = static_cast<std::size_t>(s.plain.nxh - 1);
    const growth_verdict verdict =
        search_growing_wave(flat_bottom_with(s, 20.0, 5.0, {{nyquist, c.lambda}}), s.plain, *s.fft);
    EXPECT_TRUE(verdict.decided);
    ASSERT_EQ(verdict.wave.has_value(), c.rate > 0.0);
    if (!verdict.wave) continue;
    EXPECT_NEAR(verdict.wave->rate, c.rate, 1e-6 * c.rate);
    EXPECT_EQ(verdict.wave->k, s.plain.k[nyquist]);
  }
}

// An operator that is not symmetric: the flat bottom of 20 m, with the cosine and sine of one
// wavenumber coupled by the real 2 x 2 block [[p, b], [-b, p]] on the real and imaginary parts of
// their Fourier coefficient, whose eigenvalues are lambda = p +- i b; and a wavenumber given a
// real lambda < 0. On 256 points (a state the search forms as a matrix) it finds any growth, the
// slow growth of a pair beside its frequency included; on 1024 points (beyond) the growth of a
// pair fast beside the grid's frequencies by Arnoldi's method on the state, and a real growth,
// slow beside them, by the root of the lowest eigenvalue of S Q(s) S; a real growth slower than a
// pair's is no bar to finding the pair's.
TEST(GrowthSearch, AGrowingWaveOfANonSymmetricOperator) {
  struct pair_case {
    const char* name;
    int nx;
    std::size_t pair_at;  // the pair's wavenumber index (0: none)
    double b;             // its coupling [1/m]
    std::size_t real_at;  // the real growth's wavenumber index (0: none)
    double lambda;        // its eigenvalue [1/m]
    bool pair_fastest;
  };
  const pair_case cases[] = {
      {"a slow pair, 256 points", 256, 40, 2e-5, 0, 0.0, true},
      {"a fast pair, 1024 points", 1024, 60, 0.3, 0, 0.0, true},
      {"a slow real growth, 1024 points", 1024, 0, 0.0, 3, -1e-4, false},
      {"a fast pair beside a slow real growth, 1024 points", 1024, 60, 0.3, 3, -1e-4, true},
      {"nothing grows, 1024 points", 1024, 0, 0.0, 0, 0.0, false},
  };
  for (const pair_case& c : cases) {
    SCOPED_TRACE(c.name);
    physics_setup s(c.nx, 2048.0);
    fft_layer& fft = *s.fft;
    const grid& plain = s.plain;
    const double h = 20.0;
    linear_wave_model model{
        [&fft, &plain, &c, h](const_spectrum_view psi_hat, field_view out) {
          spectrum2d hat(plain.nxh, 1);
          for (std::size_t i = 0; i < hat.size(); ++i) {
            const double k = plain.k[i];
            const double p = k * std::tanh(h * k);
            const complex psi = psi_hat[i];
            if (i == c.pair_at)
              hat[i] = {p * psi.real() + c.b * psi.imag(), -c.b * psi.real() + p * psi.imag()};
            else if (i == c.real_at)
              hat[i] = c.lambda * psi;
            else
              hat[i] = p * psi;
          }
          fft.fft_backward_into(hat, out);
        },
        gravity,
        h,
        false,
        {}};
    const growth_verdict verdict = search_growing_wave(model, s.plain, *s.fft);
    EXPECT_TRUE(verdict.decided);
    const double k_pair = c.pair_at != 0 ? s.plain.k[c.pair_at] : 0.0;
    const double pair_rate = c.pair_at != 0 ? growth_of({k_pair * std::tanh(h * k_pair), c.b}) : 0.0;
    const double real_rate = c.real_at != 0 ? growth_of(c.lambda) : 0.0;
    const double rate = std::max(pair_rate, real_rate);
    ASSERT_EQ(verdict.wave.has_value(), rate > 0.0);
    if (!verdict.wave) continue;
    EXPECT_NEAR(verdict.wave->rate, rate, 1e-6 * rate);
    EXPECT_EQ(verdict.wave->k, s.plain.k[c.pair_fastest ? c.pair_at : c.real_at]);
  }
}

}  // namespace
}  // namespace nerix
