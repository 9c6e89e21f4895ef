// The search for a growing wave on its own, with operators whose spectrum is known: the
// flat-bottom operator |k| tanh(h |k|) of linear waves in water of depth h, under which nothing
// grows, with some wavenumbers given omega^2 = g lambda < 0. A wave there grows as
// exp(sqrt(-g lambda) t); the search must name one, and how fast it grows.
#include "physics/growth_search.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// Water 20 m deep, searched with the flat-bottom operator of 5 m as its preconditioner, so that
// the preconditioned spectrum spreads over 1 to 4 and the search takes steps: no wave grows over
// the flat bottom; a wavenumber with lambda < 0 grows at sqrt(-g lambda), found to 1e-3. The
// operator the search iterates on ranks the waves by lambda/p(k), p(k) = |k| tanh(5 |k|), not by
// lambda: of a long wave with lambda = -2e-4 (-0.0071 p) and a short one with -8e-4 (-0.0013 p)
// it finds the long one first, whose growth is half the short one's. The rate is taken from the
// best Rayleigh quotient of the operator itself over the space the search has spanned, which
// names the short one, the fastest. The rate named is a bound: the fastest wave grows at least as
// fast.
TEST(GrowthSearch, AGrowingWaveOfAKnownSpectrumAndItsRate) {
  struct spectrum_case {
    const char* name;
    std::map<std::size_t, double> negative;  // wavenumber index -> lambda [1/m]
    double rate;                             // the growth expected [1/s] (0: none)
    std::size_t k_at;                        // its wavenumber index
  };
  const spectrum_case cases[] = {
      {"a flat bottom", {}, 0.0, 0},
      {"one long wave", {{3, -1e-4}}, std::sqrt(gravity * 1e-4), 3},
      {"one short wave", {{100, -0.05}}, std::sqrt(gravity * 0.05), 100},
      {"two waves", {{5, -2e-4}, {40, -8e-4}}, std::sqrt(gravity * 8e-4), 40},
  };
  for (const spectrum_case& c : cases) {
    SCOPED_TRACE(c.name);
    physics_setup s(256, 2048.0);
    const growth_verdict verdict =
        search_growing_wave(flat_bottom_with(s, 20.0, 5.0, c.negative), s.plain, *s.fft);
    EXPECT_TRUE(verdict.decided);
    ASSERT_EQ(verdict.wave.has_value(), c.rate > 0.0);
    if (!verdict.wave) continue;
    EXPECT_NEAR(verdict.wave->rate, c.rate, 1e-3 * c.rate);
    EXPECT_EQ(verdict.wave->k, s.plain.k[c.k_at]);
    double fastest = 0.0;
    for (const auto& [i, lambda] : c.negative) fastest = std::max(fastest, std::sqrt(-gravity * lambda));
    EXPECT_LE(verdict.wave->rate, fastest * (1.0 + 1e-9));
  }
}

// What the operator maps to zero is no wave, and the search keeps it out: the mean always, and
// the Nyquist mode where the operator does not see it (the method-2 operator without dealiasing:
// the x-derivative of the real transform makes it zero). Left in, its eigenvalue 0 would be the
// smallest of a positive operator, and the search would settle on it or not at all (a shelf of
// 10 m to 1 m on 64 points, fx 1, ended undecided so). A Nyquist mode that the operator sees is
// searched like any other wave: one that grows is found. The flat bottom of 20 m on 512 points.
TEST(GrowthSearch, WhatTheOperatorMapsToZeroIsKeptOut) {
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
    EXPECT_NEAR(verdict.wave->rate, c.rate, 1e-3 * c.rate);
    EXPECT_EQ(verdict.wave->k, s.plain.k[nyquist]);
  }
}

}  // namespace
}  // namespace nerix
