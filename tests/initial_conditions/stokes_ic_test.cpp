// The Stokes-wave initial condition (ITYPE 101).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/transforms.hpp"
#include "ic_setup.hpp"
#include "initial_conditions/initial_condition_stokes.hpp"
#include "numerics/wave_amplitudes.hpp"

namespace nerix {
namespace {

using test::gravity;
using test::ic_setup;
using test::listing_of_fatal;
using test::make_input;
using test::max_difference;
using test::two_pi;

input_parameters stokes_input(double height, double length, double direction, int order, double depth) {
  input_parameters in = make_input(depth);
  in.NML.ITYPE = 101;
  in.NML.WAVE_HEIGHT = height;
  in.NML.WAVE_LENGTH = length;
  in.NML.WAVE_DIR = direction;
  in.NML.ORDER = order;
  return in;
}

// A long-crested grid of nx points spanning one wavelength (dkx = k).
ic_setup one_wavelength(const input_parameters& in, int nx) {
  const double k = two_pi / in.NML.WAVE_LENGTH;
  return ic_setup(in, nx, 1, 0.5 * nx * k, 0.0);
}

// Order 1 is the linear wave eta = (H/2) cos(kx), psi = (g H/(2 omega)) sin(kx) at any depth: a
// single wave travelling towards +x, whose amplitude is (H/2) sqrt(g/(2 omega)) with phase 0 and
// whose variance is (H/2)^2/2. Its mirror and every other mode are exactly 0 after the round-off
// is cleared.
TEST(InitialConditionStokes, OrderOneIsTheLinearWave) {
  for (double depth : {-1.0, 2.0, 0.4}) {
    const double height = 0.3;
    const double length = 7.0;
    ic_setup s = one_wavelength(stokes_input(height, length, 0.0, 1, depth), 8);
    const initial_condition_stokes ic(s.in, s.plain, *s.fft, s.random);
    const double k = two_pi / length;
    const double omega = std::sqrt(gravity * k * (depth > 0.0 ? std::tanh(k * depth) : 1.0));
    const surface_fields f = ic.initial_surface();
    for (int i = 0; i < 8; ++i) {
      const double x = s.plain.x[i];
      EXPECT_NEAR(f.eta[i], height / 2.0 * std::cos(k * x), 1e-15) << depth;
      EXPECT_NEAR(f.psi[i], gravity * height / (2.0 * omega) * std::sin(k * x), 1e-14) << depth;
    }
    const spectrum2d a = ic.spectral_amplitudes();
    const field2d variance = ic.amplitude_spectrum();
    for (int i = 0; i < 8; ++i) {
      if (i == 1) {
        EXPECT_NEAR(a[i].real(), height / 2.0 * std::sqrt(gravity / (2.0 * omega)), 1e-14) << depth;
        EXPECT_NEAR(a[i].imag(), 0.0, 1e-15) << depth;
        EXPECT_NEAR(variance[i], height * height / 8.0, 1e-15) << depth;
      } else {
        EXPECT_EQ(a[i], complex(0.0, 0.0)) << depth << " mode " << i;
        EXPECT_EQ(variance[i], 0.0) << depth << " mode " << i;
      }
    }
  }
}

// A wave travelling along y on a short-crested grid is the same wave as along x: constant along
// x, and along y the long-crested wave of the same input.
TEST(InitialConditionStokes, DirectionTurnsTheWave) {
  const double k = two_pi / 6.0;
  const int n = 9;
  ic_setup along_x = one_wavelength(stokes_input(0.5, 6.0, 0.0, 5, 3.0), n);
  ic_setup along_y(stokes_input(0.5, 6.0, 90.0, 5, 3.0), 4, n, 2.0 * k, 0.5 * n * k);
  const initial_condition_stokes ic_x(along_x.in, along_x.plain, *along_x.fft, along_x.random);
  const initial_condition_stokes ic_y(along_y.in, along_y.plain, *along_y.fft, along_y.random);
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(ic_y.eta()(i, j), ic_x.eta()[j], 1e-14);
      EXPECT_NEAR(ic_y.psi()(i, j), ic_x.psi()[j], 1e-13);
    }
  }
}

// The amplitudes carry the whole wave (a Stokes wave has a zero mean level): turned back into
// half spectra and transformed they give the stored elevation and surface potential.
TEST(InitialConditionStokes, AmplitudesRebuildTheSurface) {
  for (double direction : {0.0, 90.0}) {
    const double k = two_pi / 5.0;
    const bool along_x = direction == 0.0;
    ic_setup s(stokes_input(0.6, 5.0, direction, 4, 1.5), along_x ? 9 : 3, along_x ? 1 : 9,
               along_x ? 4.5 * k : 1.5 * k, along_x ? 0.0 : 4.5 * k);
    const initial_condition_stokes ic(s.in, s.plain, *s.fft, s.random);
    spectrum2d eta_hat(s.plain.nxh, s.plain.ny), psi_hat(s.plain.nxh, s.plain.ny);
    amplitudes_to_spectral(s.plain, ic.spectral_amplitudes(), eta_hat, psi_hat);
    EXPECT_LT(max_difference(test::into(s.fft->make_field(), *s.fft, &fft_layer::fft_backward_into, eta_hat),
                             ic.eta()),
              1e-12)
        << direction;
    EXPECT_LT(max_difference(test::into(s.fft->make_field(), *s.fft, &fft_layer::fft_backward_into, psi_hat),
                             ic.psi()),
              1e-12)
        << direction;
  }
}

// Amplitudes of modulus below 2.220446049250313e-13 become exactly 0, all others are kept as the
// surface gives them. A very low wave puts its second harmonic just above that level and its
// third far below it.
TEST(InitialConditionStokes, ClearsOnlyRoundOff) {
  constexpr double limit = 2.220446049250313e-13;
  ic_setup s = one_wavelength(stokes_input(1.6e-6, two_pi, 0.0, 3, -1.0), 8);
  const initial_condition_stokes ic(s.in, s.plain, *s.fft, s.random);
  const spectrum2d raw = ic.surface_to_amplitudes(ic.eta(), ic.psi());
  const spectrum2d a = ic.spectral_amplitudes();
  int kept_small = 0;
  int cleared = 0;
  for (std::size_t n = 0; n < a.size(); ++n) {
    if (std::abs(raw[n]) < limit) {
      EXPECT_EQ(a[n], complex(0.0, 0.0)) << n;
      if (raw[n] != complex(0.0, 0.0)) ++cleared;
    } else {
      EXPECT_EQ(a[n], raw[n]) << n;
      if (std::abs(raw[n]) < 10.0 * limit) ++kept_small;
    }
  }
  EXPECT_GT(kept_small, 0);
  EXPECT_GT(cleared, 0);
}

// The threshold applies to the modulus sqrt(Re^2 + Im^2) as written. At this entry that value
// lies just below the limit while the more accurate hypot rounds to the limit itself, so a
// clean-up by hypot would keep it.
TEST(InitialConditionStokes, RoundOffThresholdOnTheWrittenModulus) {
  const complex edge(2.1087366547576489e-13, -6.9542100810433058e-14);
  ASSERT_LT(std::sqrt(edge.real() * edge.real() + edge.imag() * edge.imag()), amplitude_round_off);
  ASSERT_EQ(std::hypot(edge.real(), edge.imag()), amplitude_round_off);
  spectrum2d a(5, 1);
  a(0, 0) = edge;
  a(1, 0) = complex(1e-13, 0.0);
  a(2, 0) = complex(0.0, 3e-13);
  a(3, 0) = complex(std::nan(""), 0.0);
  a(4, 0) = complex(-amplitude_round_off, 0.0);
  clear_amplitude_round_off(a);
  EXPECT_EQ(a(0, 0), complex(0.0, 0.0));
  EXPECT_EQ(a(1, 0), complex(0.0, 0.0));
  EXPECT_EQ(a(2, 0), complex(0.0, 3e-13));
  EXPECT_TRUE(std::isnan(a(3, 0).real()));
  EXPECT_EQ(a(4, 0), complex(-amplitude_round_off, 0.0));
}

TEST(InitialConditionStokes, RepeatedCallsGiveTheSameState) {
  ic_setup s = one_wavelength(stokes_input(0.4, 6.0, 0.0, 3, -1.0), 7);
  const initial_condition_stokes ic(s.in, s.plain, *s.fft, s.random);
  const surface_fields first = ic.initial_surface();
  const surface_fields second = ic.initial_surface();
  EXPECT_EQ(max_difference(first.eta, second.eta), 0.0);
  EXPECT_EQ(max_difference(first.psi, second.psi), 0.0);
  EXPECT_EQ(max_difference(ic.spectral_amplitudes(), ic.spectral_amplitudes()), 0.0);
  // Its harmonics are locked in phase: no amplitudes of random phases go with them.
  const sea_amplitudes sea = ic.amplitudes_and_rms();
  EXPECT_FALSE(sea.rms.has_value());
  EXPECT_EQ(max_difference(sea.a, ic.spectral_amplitudes()), 0.0);
}

// ---- The factory and the errors -----------------------------------------------------------

// ITYPE 101 builds the Stokes wave, which like every sea state draws 2 nx ny deviates.
TEST(InitialConditionStokes, FactoryBuildsItForItype101) {
  ic_setup s = one_wavelength(stokes_input(0.4, 6.0, 0.0, 2, -1.0), 5);
  const auto ic = make_initial_condition(s.in, s.plain, *s.fft, s.random);
  ASSERT_NE(dynamic_cast<const initial_condition_stokes*>(ic.get()), nullptr);
  random_stream reference(s.in.NML.RAND_SEED);
  for (int n = 0; n < 2 * 5; ++n) reference.random_uniform();
  EXPECT_EQ(s.random.random_uniform(), reference.random_uniform());
}

// A height or order the series cannot take ends the run. A wave the series does not represent
// (in water this shallow its even harmonics outgrow the first) is built as the series sums it:
// its height is judged on the sea the model carries, where the model is built.
TEST(InitialConditionStokes, BadWaveEndsTheRun) {
  struct bad_case {
    double height;
    int order;
    const char* line;
    double length = 6.0;
    double depth = -1.0;
  };
  const bad_case cases[] = {
      {0.0, 3, " : Wave height must be larger than zero.\n"},
      {-0.2, 3, " : Wave height must be larger than zero.\n"},
      {0.2, 0, " : Stokes wave order must be between 1 and 5.\n"},  // the input default
      {0.2, 6, " : Stokes wave order must be between 1 and 5.\n"},
      {3.0, 5, "", 120.0, 5.0}};  // built; the sea carried is judged where the model is built
  for (const auto& c : cases) {
    ic_setup s = one_wavelength(stokes_input(c.height, c.length, 0.0, c.order, c.depth), 5);
    if (*c.line == '\0') {
      EXPECT_NO_THROW(make_initial_condition(s.in, s.plain, *s.fft, s.random));
      continue;
    }
    const std::string text =
        listing_of_fatal([&] { make_initial_condition(s.in, s.plain, *s.fft, s.random); });
    EXPECT_EQ(text, c.line);
  }
}

}  // namespace
}  // namespace nerix
