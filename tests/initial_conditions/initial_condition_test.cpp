// The base operations of every sea state: the random draws, the conversions between amplitudes,
// fields and spectra, and the factory.
#include "initial_conditions/initial_condition.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/transforms.hpp"
#include "ic_setup.hpp"
#include "initial_conditions/initial_condition_crossingjonswap.hpp"
#include "initial_conditions/initial_condition_fromfile.hpp"
#include "initial_conditions/initial_condition_jonswap.hpp"
#include "initial_conditions/initial_condition_rest.hpp"
#include "initial_conditions/initial_condition_torsethaugen.hpp"
#include "initial_conditions/initial_condition_wamspectrum.hpp"

namespace nerix {
namespace {

using test::fixture;
using test::gravity;
using test::ic_setup;
using test::listing_of_fatal;
using test::make_input;
using test::max_difference;
using test::two_pi;

struct grid_case {
  int nx, ny;
};
// Odd and even sizes on both axes, one- and two-dimensional.
const grid_case grids[] = {{8, 1}, {7, 1}, {6, 5}, {7, 4}, {6, 4}, {5, 3}};

// A smooth field with every kind of mode: mean, kx = 0 and ky = 0 lines, Nyquist entries.
field2d test_field(const grid& g, double shift) {
  field2d f(g.nx, g.ny);
  for (int j = 0; j < g.ny; ++j)
    for (int i = 0; i < g.nx; ++i)
      f(i, j) = 0.3 + std::sin(1.7 * i + 0.4 * j + shift) + 0.5 * std::cos(2.3 * j - 0.9 * i * j + shift) +
                0.2 * ((i + j) % 2 == 0 ? 1.0 : -1.0) + 0.1 * (j % 2 == 0 ? 1.0 : -1.0);
  return f;
}

double mode_omega(const grid& g, int i, int j) {
  const double k = std::hypot(g.kx_vector[i], g.ky_vector[j]);
  return std::sqrt(g.g * k * (g.h > 0.0 ? std::tanh(k * g.h) : 1.0));
}

// ---- Random draws ---------------------------------------------------------------------------

// All phases first (the y index fastest), then all factors: an independent stream of the same seed
// gives every entry.
TEST(InitialCondition, DrawsPhasesThenFactorsInTheStreamOrder) {
  for (const grid_case c : {grid_case{5, 1}, grid_case{4, 3}}) {
    ic_setup s(make_input(), c.nx, c.ny, 1.0, c.ny > 1 ? 1.0 : 0.0);
    const initial_condition_rest ic(s.in, s.plain, *s.fft, s.random);
    random_stream reference(s.in.NML.RAND_SEED);
    for (int i = 0; i < c.nx; ++i)
      for (int j = 0; j < c.ny; ++j)
        EXPECT_EQ(ic.phase()(i, j), reference.random_uniform() * 6.283185307179586);
    for (int i = 0; i < c.nx; ++i)
      for (int j = 0; j < c.ny; ++j)
        EXPECT_EQ(ic.amp_factor()(i, j), std::sqrt(-std::log(1.0 - reference.random_uniform())));
    // Both streams have now given 2 nx ny deviates.
    EXPECT_EQ(s.random.random_uniform(), reference.random_uniform());
  }
}

// The sea at rest gives zeros everywhere but still draws its deviates: the next deviate is the
// one that follows a JONSWAP set-up of the same seed.
TEST(InitialCondition, SeaAtRestIsZeroAndStillDraws) {
  for (const grid_case c : {grid_case{8, 1}, grid_case{6, 5}}) {
    input_parameters in = make_input();
    in.NML.KPJ = 0.5;
    in.NML.HS = 0.1;
    ic_setup rest_setup(in, c.nx, c.ny, 2.0, c.ny > 1 ? 2.0 : 0.0);
    ic_setup jonswap_setup(in, c.nx, c.ny, 2.0, c.ny > 1 ? 2.0 : 0.0);
    const initial_condition_rest rest(in, rest_setup.plain, *rest_setup.fft, rest_setup.random);
    const initial_condition_jonswap jonswap(in, jonswap_setup.plain, *jonswap_setup.fft,
                                            jonswap_setup.random);
    EXPECT_EQ(rest_setup.random.random_uniform(), jonswap_setup.random.random_uniform());

    for (const double v : rest.amplitude_spectrum()) EXPECT_EQ(v, 0.0);
    for (const complex v : rest.spectral_amplitudes()) EXPECT_EQ(v, complex(0.0, 0.0));
    field2d eta(c.nx, c.ny, 9.0);
    field2d psi(c.nx, c.ny, 9.0);
    rest.initial_surface_into(eta, psi);
    for (const double v : eta) EXPECT_EQ(v, 0.0);
    for (const double v : psi) EXPECT_EQ(v, 0.0);
    EXPECT_EQ(rest.peak_omega(), 0.0);
  }
}

// ---- Amplitudes from a variance array ---------------------------------------------------------

TEST(InitialCondition, RandomComplexAmplitudesCarryTheVariance) {
  ic_setup s(make_input(), 6, 5, 1.5, 1.2);
  const initial_condition_rest ic(s.in, s.plain, *s.fft, s.random);
  field2d variance(6, 5);
  for (std::size_t m = 0; m < variance.size(); ++m) variance[m] = 0.01 * static_cast<double>(m % 7);
  for (const bool rand_amp : {false, true}) {
    const spectrum2d a = ic.random_complex_amplitudes(variance, rand_amp);
    for (int j = 0; j < 5; ++j) {
      for (int i = 0; i < 6; ++i) {
        const double r = rand_amp ? ic.amp_factor()(i, j) : 1.0;
        const double modulus = std::sqrt(2.0 * variance(i, j)) * s.plain.sqrt_g_2omega_full(i, j) * r;
        EXPECT_NEAR(std::abs(a(i, j)), modulus, 1e-15);
        if (modulus > 0.0) {
          EXPECT_NEAR(std::remainder(std::arg(a(i, j)) - ic.phase()(i, j), two_pi), 0.0, 1e-12);
        }
      }
    }
    EXPECT_EQ(a(0, 0), complex(0.0, 0.0));  // k = 0 carries no wave
    // Without random factors the variance comes back from the amplitudes, k = 0 excepted.
    if (!rand_amp) {
      const field2d back = ic.variance_of_amplitudes(a);
      for (std::size_t m = 1; m < variance.size(); ++m) EXPECT_NEAR(back[m], variance[m], 1e-16) << m;
      EXPECT_EQ(back[0], 0.0);
    }
  }
}

// ---- Amplitudes and fields --------------------------------------------------------------------

// A single amplitude c sqrt(g/2omega) exp(i phi) at k is the free wave eta = c cos(k.x + phi),
// psi = (g/omega) c sin(k.x + phi); also for negative kx and ky.
TEST(InitialCondition, SingleAmplitudeIsAFreeWave) {
  ic_setup s(make_input(3.0), 7, 4, 1.4, 0.9);
  const initial_condition_rest ic(s.in, s.plain, *s.fft, s.random);
  const grid& g = s.plain;
  for (const auto& [p, q] : {std::pair{1, 0}, std::pair{5, 1}, std::pair{0, 3}, std::pair{2, 2}}) {
    spectrum2d a(g.nx, g.ny);
    const double c = 0.7;
    const double phi = 0.4;
    a(p, q) = std::polar(c * g.sqrt_g_2omega_full(p, q), phi);
    spectrum2d eta_hat = s.fft->make_spectrum();
    spectrum2d psi_hat = s.fft->make_spectrum();
    ic.amplitudes_to_spectral(a, eta_hat, psi_hat);
    const field2d eta = test::into(s.fft->make_field(), *s.fft, &fft_layer::fft_backward_into, eta_hat);
    const field2d psi = test::into(s.fft->make_field(), *s.fft, &fft_layer::fft_backward_into, psi_hat);
    const double kx = g.kx_vector_full[p];
    const double ky = g.ky_vector[q];
    const double omega = std::sqrt(g.g * std::hypot(kx, ky) * std::tanh(std::hypot(kx, ky) * g.h));
    for (int j = 0; j < g.ny; ++j) {
      for (int i = 0; i < g.nx; ++i) {
        const double theta = kx * g.x(i, j) + ky * g.y(i, j) + phi;
        EXPECT_NEAR(eta(i, j), c * std::cos(theta), 1e-13);
        EXPECT_NEAR(psi(i, j), gravity / omega * c * std::sin(theta), 1e-12);
      }
    }
  }
}

// surface_to_amplitudes followed by amplitudes_to_spectral gives back the spectra of eta and psi
// at every mode but k = 0 (the mean level, which no wave carries), Nyquist entries included.
TEST(InitialCondition, SurfaceToAmplitudesRoundTrip) {
  for (const grid_case c : grids) {
    ic_setup s(make_input(2.0), c.nx, c.ny, 1.3, c.ny > 1 ? 0.8 : 0.0);
    const initial_condition_rest ic(s.in, s.plain, *s.fft, s.random);
    const field2d eta = test_field(s.plain, 0.0);
    const field2d psi = test_field(s.plain, 1.1);
    const spectrum2d a = ic.surface_to_amplitudes(eta, psi);
    spectrum2d eta_hat = s.fft->make_spectrum();
    spectrum2d psi_hat = s.fft->make_spectrum();
    ic.amplitudes_to_spectral(a, eta_hat, psi_hat);
    spectrum2d eta_ref = s.fft->fft_forward(eta);
    spectrum2d psi_ref = s.fft->fft_forward(psi);
    eta_ref(0, 0) = 0.0;
    psi_ref(0, 0) = 0.0;
    EXPECT_LT(max_difference(eta_hat, eta_ref), 1e-14) << c.nx << "x" << c.ny;
    EXPECT_LT(max_difference(psi_hat, psi_ref), 1e-14) << c.nx << "x" << c.ny;
  }
}

// field_to_amplitudes keeps the elevation at every mode but k = 0, the kx = 0 line and the
// Nyquist column included, and makes the waves with kx > 0 travel towards +x
// (psi_hat = -i (g/omega) eta_hat); the paired rule keeps the elevation as well.
TEST(InitialCondition, FieldToAmplitudesKeepsTheElevation) {
  for (const grid_case c : grids) {
    ic_setup s(make_input(), c.nx, c.ny, 1.3, c.ny > 1 ? 0.8 : 0.0);
    const initial_condition_rest ic(s.in, s.plain, *s.fft, s.random);
    const grid& g = s.plain;
    const field2d f = test_field(g, 0.3);
    spectrum2d f_hat = s.fft->fft_forward(f);
    f_hat(0, 0) = 0.0;
    for (const bool paired : {false, true}) {
      const spectrum2d a = paired ? ic.field_to_amplitudes_paired(f) : ic.field_to_amplitudes(f);
      spectrum2d eta_hat = s.fft->make_spectrum();
      spectrum2d psi_hat = s.fft->make_spectrum();
      ic.amplitudes_to_spectral(a, eta_hat, psi_hat);
      EXPECT_LT(max_difference(eta_hat, f_hat), 1e-14) << c.nx << "x" << c.ny << " paired " << paired;
      if (paired) continue;
      const int last_travelling = g.nx_even ? g.nxh - 2 : g.nxh - 1;
      for (int j = 0; j < g.ny; ++j) {
        for (int i = 1; i <= last_travelling; ++i) {
          const complex expected = complex(0.0, -gravity / mode_omega(g, i, j)) * f_hat(i, j);
          EXPECT_NEAR(std::abs(psi_hat(i, j) - expected), 0.0, 1e-13) << i << "," << j;
        }
        // The kx = 0 line (waves along y, both ways) has no potential.
        EXPECT_NEAR(std::abs(psi_hat(0, j)), 0.0, 1e-15);
      }
    }
  }
}

// ---- Peak frequency ------------------------------------------------------------------------------

TEST(InitialCondition, PeakOmegaIsTheFrequencyOfTheLargestVariance) {
  input_parameters in = make_input(4.0);
  in.NML.KPJ = 0.3;
  in.NML.HS = 0.2;
  in.NML.GAMMAJ = 7.0;
  ic_setup s(in, 64, 1, 3.2, 0.0);
  const initial_condition_jonswap ic(s.in, s.plain, *s.fft, s.random);
  const field2d v = ic.amplitude_spectrum();
  int best = 0;
  for (int i = 1; i < 64; ++i)
    if (v(i, 0) > v(best, 0)) best = i;
  const double k = s.plain.kx_vector_full[best];
  EXPECT_EQ(ic.peak_omega(), std::sqrt(gravity * k * std::tanh(k * 4.0)));
  EXPECT_NEAR(k, 0.3, s.plain.dkx);
}

// ---- Factory ---------------------------------------------------------------------------------------

// Every ITYPE but 101 builds its type, gives amplitudes and a surface consistent with them, and
// draws exactly 2 nx ny deviates.
TEST(InitialConditionFactory, EveryTypeBuildsItsState) {
  struct type_case {
    int itype;
    int ny;
    const char* file;
    bool (*is_expected)(const initial_condition*);
    double kxmax = 0.0;  // > 0: the grid's kxmax and kymax, for a file's sea whose peak the grid must hold
    double kymax = 0.0;
  };
  const type_case cases[] = {
      {1, 1, "",
       [](const initial_condition* p) {
         return dynamic_cast<const initial_condition_jonswap*>(p) != nullptr;
       }},
      {1, 4, "",
       [](const initial_condition* p) {
         return dynamic_cast<const initial_condition_jonswap*>(p) != nullptr;
       }},
      {2, 1, "state_fmt10_1d.dat",
       [](const initial_condition* p) {
         return dynamic_cast<const initial_condition_fromfile*>(p) != nullptr;
       }},
      // The frequency file peaks at 0.5 Hz (k = 1.0): the domain must be one peak wavelength long
      // at least. The frequency-direction file peaks at 0.96 Hz (k = 3.7) towards +x, beyond dkx = pi.
      {3, 1, "freq_1d.dat",
       [](const initial_condition* p) {
         return dynamic_cast<const initial_condition_wamspectrum_1d*>(p) != nullptr;
       },
       2.0},
      {3, 4, "freq_dir_2d_short_waves.dat",
       [](const initial_condition* p) {
         return dynamic_cast<const initial_condition_wamspectrum*>(p) != nullptr;
       }},
      {4, 1, "",
       [](const initial_condition* p) {
         return dynamic_cast<const initial_condition_torsethaugen*>(p) != nullptr;
       }},
      {4, 4, "",
       [](const initial_condition* p) {
         return dynamic_cast<const initial_condition_torsethaugen*>(p) != nullptr;
       },
       2.0 * std::acos(-1.0), 3.0},
      {5, 1, "",
       [](const initial_condition* p) {
         return dynamic_cast<const initial_condition_crossingjonswap*>(p) != nullptr;
       }},
      {5, 4, "",
       [](const initial_condition* p) {
         return dynamic_cast<const initial_condition_crossingjonswap*>(p) != nullptr;
       }},
      {6, 1, "",
       [](const initial_condition* p) { return dynamic_cast<const initial_condition_rest*>(p) != nullptr; }},
  };
  for (const type_case& c : cases) {
    input_parameters in = make_input();
    in.NML.ITYPE = c.itype;
    in.NML.INITFILE = fixture(c.file);
    in.NML.INIT_FMT = 10;
    // The grid's one mode with kx > 0 lies at dkx = pi; the parametric seas peak there, so that
    // the grid holds most of their height. The Torsethaugen sea has HS = 5.5 mm, for which TP lies
    // just below 6.6 HS^(1/3): a wind sea with a swell of 0.2 % of the variance, which would be
    // longer than the domain (its peak enhancement, 1.0, asks for KYMAX = 3 on a plane).
    const double dkx = std::acos(-1.0);
    in.NML.KPJ = dkx;
    in.NML.KP1 = dkx;
    in.NML.KP2 = dkx;
    in.NML.HS = 0.5;
    in.NML.TP = two_pi / std::sqrt(gravity * dkx);
    in.NML.NJ = 2;
    if (c.itype == 4) in.NML.HS = 0.0055;
    // Four modes along y hold no sea oblique to them: the crossing systems travel towards +x.
    if (c.itype == 5 && c.ny > 1) in.NML.THP1 = in.NML.THP2 = 0.0;
    const int nx = 4;
    ic_setup s(in, nx, c.ny, c.kxmax > 0.0 ? c.kxmax : 2.0 * dkx,
               c.kxmax > 0.0 ? c.kymax : (c.ny > 1 ? 1.0 : 0.0));
    std::unique_ptr<initial_condition> ic;
    {
      listing_capture quiet;  // the crossing seas' warning on a one-dimensional grid (THP1 = -22.5)
      ic = make_initial_condition(s.in, s.plain, *s.fft, s.random);
    }
    SCOPED_TRACE("itype " + std::to_string(c.itype) + ", ny " + std::to_string(c.ny));
    ASSERT_TRUE(c.is_expected(ic.get()));
    random_stream reference(s.in.NML.RAND_SEED);
    for (int m = 0; m < 2 * nx * c.ny; ++m) reference.random_uniform();
    EXPECT_EQ(s.random.random_uniform(), reference.random_uniform());

    // The surface of the amplitudes is the initial surface (up to the mean level, which only a
    // state given as fields can hold).
    const spectrum2d a = ic->spectral_amplitudes();
    const surface_fields surface = ic->initial_surface();
    spectrum2d eta_hat = s.fft->make_spectrum();
    spectrum2d psi_hat = s.fft->make_spectrum();
    ic->amplitudes_to_spectral(a, eta_hat, psi_hat);
    spectrum2d eta_ref = s.fft->fft_forward(surface.eta);
    spectrum2d psi_ref = s.fft->fft_forward(surface.psi);
    eta_ref(0, 0) = 0.0;
    psi_ref(0, 0) = 0.0;
    EXPECT_LT(max_difference(eta_hat, eta_ref), 1e-13);
    EXPECT_LT(max_difference(psi_hat, psi_ref), 1e-12);
    const field2d variance = ic->amplitude_spectrum();
    if (c.itype != 6) {
      double total = 0.0;
      for (const double v : variance) total += v;
      EXPECT_GT(total, 0.0);
    }
  }
}

TEST(InitialConditionFactory, UnknownItypeEndsTheRun) {
  for (const int itype : {0, 7, 100}) {
    input_parameters in = make_input();
    in.NML.ITYPE = itype;
    ic_setup s(in, 4, 1, 1.0, 0.0);
    const std::string text =
        listing_of_fatal([&] { make_initial_condition(s.in, s.plain, *s.fft, s.random); });
    EXPECT_EQ(text, " Unknown choice of initial condition itype.\n");
  }
}

}  // namespace
}  // namespace nerix
