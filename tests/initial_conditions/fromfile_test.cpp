// The initial state read from a file in its six layouts, and the matching of file positions and
// wavenumbers to the grid nodes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "common/transforms.hpp"
#include "framework/scratch_dir.hpp"
#include "ic_setup.hpp"
#include "initial_conditions/initial_condition_fromfile.hpp"

namespace nerix {
namespace {

using test::fixture;
using test::ic_setup;
using test::listing_of_fatal;
using test::make_input;
using test::max_difference;

constexpr double pi = 3.141592653589793;

input_parameters state_input(const std::string& file, int init_fmt) {
  input_parameters in = make_input(-1.0);
  in.NML.ITYPE = 2;
  in.NML.INITFILE = fixture(file);
  in.NML.INIT_FMT = init_fmt;
  return in;
}

// Grids of the fixtures: 4 by 2 points with dx = 0.5, dy = 2 (positions); 4 by 3 modes with
// dkx = dky = 1 (half spectra); 6 modes with dkx = 1 (variances); 4 points with dx = 0.5.
ic_setup grid_4x2(const input_parameters& in) { return ic_setup(in, 4, 2, 2.0 * pi, 0.5 * pi); }
ic_setup grid_4x3_unit_dk(const input_parameters& in) { return ic_setup(in, 4, 3, 2.0, 1.5); }
ic_setup grid_6_unit_dk(const input_parameters& in) { return ic_setup(in, 6, 1, 3.0, 0.0); }
ic_setup grid_4(const input_parameters& in) { return ic_setup(in, 4, 1, 2.0 * pi, 0.0); }

// ---- Layouts with the fields at the grid points ---------------------------------------------------

// Layout 10: every record to its own point whatever the order (comment lines, a blank line, a
// record over two lines and one with extra numbers in the file).
TEST(StateFromFile, FieldsAtThePoints) {
  ic_setup s = grid_4x2(state_input("state_fmt10_2d.dat", 10));
  const initial_condition_fromfile ic(s.in, s.plain, *s.fft, s.random);
  const surface_fields f = ic.initial_surface();
  for (int j = 0; j < 2; ++j) {
    for (int i = 0; i < 4; ++i) {
      const double x = 0.5 * i;
      const double y = 2.0 * j;
      EXPECT_EQ(f.eta(i, j), 1.0 + x + 10.0 * y) << i << "," << j;
      EXPECT_EQ(f.psi(i, j), 2.0 * x - 0.5 * y) << i << "," << j;
    }
  }
  // The amplitudes split the fields into travelling waves: the mean level is lost.
  const spectrum2d a = ic.spectral_amplitudes();
  const spectrum2d expected = ic.surface_to_amplitudes(f.eta, f.psi);
  EXPECT_EQ(max_difference(a, expected), 0.0);
  // The variance of each mode is that of its amplitude.
  const field2d v = ic.amplitude_spectrum();
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 4; ++i)
      EXPECT_NEAR(v(i, j), 2.0 * std::pow(std::abs(a(i, j)) * s.plain.sqrt_omega_2g_full(i, j), 2), 1e-15);
}

// Layout 11: the elevation alone, positions within the node tolerance (-4e-6 and 0.500004); the
// waves are taken to travel towards kx >= 0. The waves cannot carry the mean level, the surface
// keeps it: the elevation given, as layout 10 gives it, with the potential of the waves.
TEST(StateFromFile, ElevationAtThePoints) {
  ic_setup s = grid_4x2(state_input("state_fmt11_2d.dat", 11));
  const initial_condition_fromfile ic(s.in, s.plain, *s.fft, s.random);
  field2d given(4, 2);
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 4; ++i) given(i, j) = 0.3 + 0.25 * i * i - 0.4 * j;
  const spectrum2d a = ic.spectral_amplitudes();
  EXPECT_LT(max_difference(a, ic.field_to_amplitudes(given)), 1e-15);
  const surface_fields f = ic.initial_surface();
  EXPECT_LT(max_difference(f.eta, given), 1e-14);
  spectrum2d eta_hat = s.fft->make_spectrum();
  spectrum2d psi_hat = s.fft->make_spectrum();
  ic.amplitudes_to_spectral(a, eta_hat, psi_hat);
  EXPECT_LT(
      max_difference(f.psi, test::into(s.fft->make_field(), *s.fft, &fft_layer::fft_backward_into, psi_hat)),
      1e-14);
}

// ---- Layouts with half spectra ---------------------------------------------------------------------

// The half spectra of the fixtures, kx = i, ky in transform order (0, 1, -1), dk = 1.
spectrum2d fixture_spectrum(bool psi) {
  const std::map<std::pair<int, int>, complex> eta_hat = {
      {{0, 0}, {0.1, 0}},       {{1, 0}, {0.2, 0.1}},   {{2, 0}, {0.05, 0}},
      {{0, 1}, {0.3, -0.2}},    {{0, -1}, {0.3, 0.2}},  {{1, 1}, {-0.1, 0.4}},
      {{1, -1}, {0.25, -0.15}}, {{2, 1}, {0.07, 0.02}}, {{2, -1}, {0.07, -0.02}}};
  const std::map<std::pair<int, int>, complex> psi_hat = {
      {{0, 0}, {-0.2, 0}},    {{1, 0}, {0.1, -0.3}},    {{2, 0}, {-0.04, 0}},
      {{0, 1}, {0.15, 0.05}}, {{0, -1}, {0.15, -0.05}}, {{1, 1}, {0.2, 0.2}},
      {{1, -1}, {-0.3, 0.1}}, {{2, 1}, {0.01, -0.06}},  {{2, -1}, {0.01, 0.06}}};
  spectrum2d out(3, 3);
  for (const auto& [k, v] : psi ? psi_hat : eta_hat) out(k.first, k.second < 0 ? 3 + k.second : k.second) = v;
  return out;
}

// Layout 0: the fields are the unscaled backward transforms of the two half spectra, the records
// placed by their wavenumbers (ky = -1 in the last row).
TEST(StateFromFile, HalfSpectraOfBothFields) {
  ic_setup s = grid_4x3_unit_dk(state_input("state_fmt0_2d.dat", 0));
  const initial_condition_fromfile ic(s.in, s.plain, *s.fft, s.random);
  const surface_fields f = ic.initial_surface();
  EXPECT_LT(max_difference(f.eta, test::into(s.fft->make_field(), *s.fft, &fft_layer::fft_backward_into,
                                             fixture_spectrum(false))),
            1e-15);
  EXPECT_LT(max_difference(f.psi, test::into(s.fft->make_field(), *s.fft, &fft_layer::fft_backward_into,
                                             fixture_spectrum(true))),
            1e-15);
  EXPECT_LT(max_difference(ic.spectral_amplitudes(), ic.surface_to_amplitudes(f.eta, f.psi)), 1e-15);
}

// Layout 1: the elevation's half spectrum; its field goes through field_to_amplitudes.
TEST(StateFromFile, HalfSpectrumOfTheElevation) {
  ic_setup s = grid_4x3_unit_dk(state_input("state_fmt1_2d.dat", 1));
  const initial_condition_fromfile ic(s.in, s.plain, *s.fft, s.random);
  const field2d eta =
      test::into(s.fft->make_field(), *s.fft, &fft_layer::fft_backward_into, fixture_spectrum(false));
  EXPECT_LT(max_difference(ic.spectral_amplitudes(), ic.field_to_amplitudes(eta)), 1e-15);
  // The file fixes the phases: there are no amplitudes of random phases to average over.
  const sea_amplitudes sea = ic.amplitudes_and_rms();
  EXPECT_FALSE(sea.rms.has_value());
  EXPECT_EQ(max_difference(sea.a, ic.spectral_amplitudes()), 0.0);
  // Back to the elevation: the file's spectrum at every mode, the mean too (the waves carry all
  // but the mean, the surface keeps it).
  const surface_fields f = ic.initial_surface();
  EXPECT_LT(max_difference(s.fft->fft_forward(f.eta), fixture_spectrum(false)), 1e-15);
}

// The half spectra of a real field hold both modes of each mirrored pair in the column kx = 0 and
// the Nyquist column of an even nx, whose coefficients are conjugates; a mode of its own mirror has a
// real one. A pair that is not is refused naming both records (its backward transform would take
// half of each); pairs conjugate to six digits run, and c at ky = 1 with conj(c) at ky = -1 give
// the wave 2 |c| cos(y + arg c). Grid of 4 by 4 modes, dkx = dky = 1 (ky = 0, 1, -2, -1).
TEST(StateFromFile, MirroredModesOfAHalfSpectrumAreConjugates) {
  struct pair_case {
    const char* name;
    int init_fmt;
    std::map<std::pair<int, int>, complex> eta_hat, psi_hat;  // the modes that are not 0
    std::string refusal;                                      // empty: accepted
  };
  const complex c(0.123457, 0.654321);
  const pair_case cases[] = {
      {"conjugate to six digits", 1, {{{0, 1}, c}, {{0, -1}, {0.123456, -0.654322}}}, {}, ""},
      {"conjugate to 1e-4 of the largest coefficient",
       1,
       {{{0, 1}, {0.5, 0}}, {{0, -1}, {0.49996, 0}}},
       {},
       ""},
      {"beyond 1e-4 of the largest coefficient",
       1,
       {{{0, 1}, {0.5, 0}}, {{0, -1}, {0.49994, 0}}},
       {},
       "lines 3 and 5: the elevation spectrum is 0.5 + 0.0i at kx = 0.0, ky = 1.0 (line 3) and 0.49994 + "
       "0.0i at kx = 0.0, ky = -1.0 (line 5), which are not each other's conjugates."},
      {"a coefficient at ky = 1 alone",
       1,
       {{{0, 1}, {0.5, 0}}},
       {},
       "lines 3 and 5: the elevation spectrum is 0.5 + 0.0i at kx = 0.0, ky = 1.0 (line 3) and 0.0 + 0.0i "
       "at kx = 0.0, ky = -1.0 (line 5)"},
      {"the Nyquist column",
       1,
       {{{2, 1}, {0.3, 0.1}}, {{2, -1}, {0.3, 0.1}}},
       {},
       "lines 11 and 13: the elevation spectrum is 0.3 + 0.1i at kx = 2.0, ky = 1.0 (line 11) and 0.3 + 0.1i "
       "at kx = 2.0, ky "
       "= -1.0 (line 13), which are not each other's conjugates."},
      {"an imaginary mean",
       1,
       {{{0, 0}, {0.1, 0.2}}},
       {},
       "line 2: the elevation spectrum is 0.1 + 0.2i at kx = 0.0, ky = 0.0, which is not real."},
      {"an imaginary Nyquist corner",
       1,
       {{{2, -2}, {0.1, -0.2}}},
       {},
       "line 12: the elevation spectrum is 0.1 - 0.2i at kx = 2.0, ky = -2.0, which is not real."},
      {"the surface potential of layout 0",
       0,
       {{{0, 1}, c}, {{0, -1}, std::conj(c)}},
       {{{0, 1}, {0.2, 0}}},
       "lines 3 and 5: the surface-potential spectrum is 0.2 + 0.0i at kx = 0.0, ky = 1.0 (line 3)"},
  };
  for (const pair_case& p : cases) {
    SCOPED_TRACE(p.name);
    std::string records = "! kx ky eta_hat [psi_hat]\n";
    for (int i = 0; i <= 2; ++i)
      for (const int j : {0, 1, -2, -1}) {
        const auto value = [&](const std::map<std::pair<int, int>, complex>& m) {
          const auto it = m.find({i, j});
          return it == m.end() ? complex(0.0, 0.0) : it->second;
        };
        const complex e = value(p.eta_hat);
        const complex f = value(p.psi_hat);
        records += std::to_string(i) + " " + std::to_string(j) + " " + std::to_string(e.real()) + " " +
                   std::to_string(e.imag()) +
                   (p.init_fmt == 0 ? " " + std::to_string(f.real()) + " " + std::to_string(f.imag()) : "") +
                   "\n";
      }
    const testing::scratch_dir dir;
    const std::string path = dir.file("state.dat");
    testing::write_file(path, records);
    input_parameters in = state_input("state_fmt1_2d.dat", p.init_fmt);
    in.NML.INITFILE = path;
    ic_setup s(in, 4, 4, 2.0, 2.0);
    const initial_condition_fromfile ic(s.in, s.plain, *s.fft, s.random);
    if (!p.refusal.empty()) {
      const std::string text = listing_of_fatal([&] { ic.initial_surface(); });
      EXPECT_NE(text.find(" Error in the initial-condition file " + path + ", " + p.refusal),
                std::string::npos)
          << text;
      continue;
    }
    const surface_fields f = ic.initial_surface();
    if (const auto it = p.eta_hat.find({0, 1}); it == p.eta_hat.end() || it->second != c) continue;
    // c at ky = 1 and (nearly) conj(c) at ky = -1: the wave 2 |c| cos(y + arg c), dy = pi/2.
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(f.eta(i, j), 2.0 * std::abs(c) * std::cos(0.5 * pi * j + std::arg(c)), 2e-6)
            << i << "," << j;
  }
}

// ---- Variances and wave components ------------------------------------------------------------------

// Layout 20: each variance at its full-layout mode (kx = -2 in column nx - 2, the Nyquist kx = 3
// in column 3); amplitudes with the random phases, of modulus sqrt(2 S) sqrt(g/2omega) without
// random factors.
TEST(StateFromFile, VariancesPerMode) {
  input_parameters in = state_input("state_fmt20_1d.dat", 20);
  in.NML.RAND_AMP = false;
  ic_setup s = grid_6_unit_dk(in);
  const initial_condition_fromfile ic(s.in, s.plain, *s.fft, s.random);
  const field2d v = ic.amplitude_spectrum();
  const double expected[6] = {0.0, 0.1, 0.2, 0.3, 0.45, 0.0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(v(i, 0), expected[i]) << i;
  const spectrum2d a = ic.spectral_amplitudes();
  for (int i = 0; i < 6; ++i) {
    EXPECT_NEAR(std::abs(a(i, 0)), std::sqrt(2.0 * expected[i]) * s.plain.sqrt_g_2omega_full(i, 0), 1e-15);
    if (expected[i] > 0.0) {
      EXPECT_NEAR(std::cos(std::arg(a(i, 0)) - ic.phase()(i, 0)), 1.0, 1e-14);
    }
  }
  // With random amplitude factors the amplitudes without them are still these.
  input_parameters random_factors = in;
  random_factors.NML.RAND_AMP = true;
  ic_setup r = grid_6_unit_dk(random_factors);
  const initial_condition_fromfile ic_r(r.in, r.plain, *r.fft, r.random);
  const sea_amplitudes sea = ic_r.amplitudes_and_rms();
  ASSERT_TRUE(sea.rms.has_value());
  for (int i = 0; i < 6; ++i) EXPECT_EQ((*sea.rms)(i, 0), a(i, 0)) << i;
  const spectrum2d a_r = ic_r.spectral_amplitudes();
  for (int i = 0; i < 6; ++i) EXPECT_EQ(sea.a(i, 0), a_r(i, 0)) << i;
}

// The mode k = 0 is no wave: a variance the file gives there is left out of the sea, with a
// warning that names its share, and out of the judgement of its height against the depth (10 m:
// 4 sqrt(sum) at most 5.93970 m, a sum of 2.20496). 2.2 on a wave with 0.8 at k = 0 runs, where
// the file's sum of 3.0 would be far beyond; 2.21 on the wave alone is beyond.
TEST(StateFromFile, VarianceAtKZeroIsLeftOut) {
  struct mean_case {
    const char* name;
    double wave, mean;
    bool refused;
    std::string listing;  // the warning, or the start of the refusal
  };
  const mean_case cases[] = {
      {"no variance at k = 0", 0.5, 0.0, false, ""},
      {"variance at k = 0, the wave just inside the depth limit", 2.2, 0.8, false,
       " Warning:\n        The state file VARIANCES (init_fmt = 20) gives the variance 0.8 to the mode "
       "kx = 0, ky = 0 (line 2),\n        26.7 % of its variance: a mode of wavenumber 0 is no wave, and the "
       "sea "
       "leaves it out.\n"},
      {"the wave just beyond the depth limit", 2.21, 0.0, true,
       " Error: the sea of the variances of the state file"},
  };
  for (const mean_case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::scratch_dir dir;
    const std::string path = dir.file("variances.dat");
    testing::write_file(path, "! kx ky variance\n0 0 " + std::to_string(c.mean) + "\n1 0 " +
                                  std::to_string(c.wave) + "\n2 0 0\n3 0 0\n-2 0 0\n-1 0 0\n");
    input_parameters in = state_input("state_fmt20_1d.dat", 20);
    in.NML.INITFILE = path;
    in.NML.H = 10.0;
    in.NML.RAND_AMP = false;
    ic_setup s = grid_6_unit_dk(in);
    const initial_condition_fromfile ic(s.in, s.plain, *s.fft, s.random);
    std::string expected = c.listing;
    if (const std::size_t at = expected.find("VARIANCES"); at != std::string::npos)
      expected.replace(at, 9, path);
    if (c.refused) {
      EXPECT_EQ(listing_of_fatal([&] { ic.spectral_amplitudes(); }).rfind(expected, 0), 0u);
      continue;
    }
    listing_capture capture;
    const field2d v = ic.amplitude_spectrum();
    EXPECT_EQ(capture.text(), expected);
    EXPECT_EQ(v(0, 0), 0.0);
    EXPECT_EQ(v(1, 0), c.wave);
    // The elevation is the wave's alone: no level at k = 0, its variance over the grid points the
    // wave's (a mode of 0 < kx < Nyquist of amplitude sqrt(2 S)).
    const surface_fields f = ic.initial_surface();
    double sum = 0.0, square = 0.0;
    for (const double e : f.eta) {
      sum += e;
      square += e * e;
    }
    EXPECT_NEAR(sum / 6.0, 0.0, 1e-15);
    EXPECT_NEAR(square / 6.0, c.wave, 1e-14);
  }
}

TEST(StateFromFile, NegativeVarianceEndsTheRun) {
  ic_setup s = grid_6_unit_dk(state_input("state_fmt20_negative.dat", 20));
  const initial_condition_fromfile ic(s.in, s.plain, *s.fft, s.random);
  const std::string text = listing_of_fatal([&] { ic.spectral_amplitudes(); });
  EXPECT_EQ(text, " Error in the initial-condition file " + fixture("state_fmt20_negative.dat") +
                      ", line 4: the variance -0.2 at kx = 2.0, ky = 0.0 is negative or not a number.\n");
}

// Layout 31: the elevation sum of a cos(theta) - b sin(theta), theta = k.x - omega t, at the
// file's coordinates; then field_to_amplitudes of it. Coordinates from another origin (x0, y0)
// give the same sea translated: grid point (i, j) receives the sum at (x0 + i dx, y0 + j dy).
TEST(StateFromFile, WaveComponents) {
  struct component {
    double a, b, omega, kx, ky;
  };
  const double t = 0.3;
  // On the grid's wavenumbers (dkx = pi, dky = pi/2), short of the Nyquist ones (see
  // `WaveComponentsTheGridDoesNotCarry`).
  const component one_d[] = {{0.5, 0.0, 0.0, pi, 0.0}, {0.2, 0.1, 2.0, -pi, 0.0}};
  const component two_d[] = {{0.5, 0.0, 0.0, pi, 0.0}, {0.2, 0.1, 2.0, -pi, 0.5 * pi}};
  struct table_case {
    const char* file;
    bool two;
    double x0, y0;  // the file's first coordinates
  };
  const table_case cases[] = {{"state_fmt31_1d.dat", false, 0.0, 0.0},
                              {"state_fmt31_2d.dat", true, 0.0, 0.0},
                              {"state_fmt31_2d_shifted.dat", true, -1.0, -1.0}};
  for (const table_case& f : cases) {
    SCOPED_TRACE(f.file);
    const bool two = f.two;
    const input_parameters in = state_input(f.file, 31);
    ic_setup s = two ? ic_setup(in, 4, 4, 2.0 * pi, pi) : grid_4(in);  // dx = 0.5, dy = 1
    const initial_condition_fromfile ic(s.in, s.plain, *s.fft, s.random);
    field2d eta(s.plain.nx, s.plain.ny);
    for (int j = 0; j < s.plain.ny; ++j) {
      for (int i = 0; i < 4; ++i) {
        for (const component& c : two ? two_d : one_d) {
          const double theta = c.kx * (f.x0 + 0.5 * i) + c.ky * (f.y0 + 1.0 * j) - c.omega * t;
          eta(i, j) += c.a * std::cos(theta) - c.b * std::sin(theta);
        }
      }
    }
    EXPECT_LT(max_difference(ic.spectral_amplitudes(), ic.field_to_amplitudes(eta)), 1e-15);
  }
  // No components: the sea is flat.
  ic_setup s = grid_4(state_input("state_fmt31_none.dat", 31));
  const initial_condition_fromfile ic(s.in, s.plain, *s.fft, s.random);
  for (const double v : ic.initial_surface().eta) EXPECT_EQ(v, 0.0);
}

// Layout 31 whose values are each fine but do not make a sea together: amplitudes adding up beyond
// the 4-byte reals (refused at the amplitude that passes the bound), a phase that overflows at the
// file's time (at the frequency) or at its coordinates (at the wavenumber); and coordinates that
// do not step by the grid's spacing (dx = 0.5, or -0.5 for a negative KXMAX) within 0.01 |dx|, as
// those of a file written for another grid, whatever the first.
TEST(StateFromFile, WaveComponentsThatCannotBeSummedEndTheRun) {
  struct sum_case {
    const char* name;
    std::string records;  // the file after its comment line: count, time, x, a, b, omega, kx
    std::string refusal;  // empty: accepted
    double kxmax = 2.0 * pi;
  };
  const auto off_spacing = [](const std::string& x, int column, const std::string& dx,
                              const std::string& first, const std::string& place) {
    return "the x coordinate " + x + " of grid column " + std::to_string(column) +
           " breaks the grid's spacing: the coordinates must step by dx = " + dx + " from the first, " +
           first + ", which puts that grid column at x = " + place +
           "; a coordinate may differ from that by at most 0.01 |dx|.";
  };
  const std::string x = "0 0.5 1.0 1.5\n";
  const std::string k = "3.141592653589793";  // the grid's dkx, which the grid carries
  const sum_case cases[] = {
      {"amplitudes", "2\n0.0\n" + x + "2e38\n3e38\n0 0\n0 0\n1 1\n",
       "line 6: the amplitudes |a + i b| of wave components 1 to 2 add up beyond the range of the 4-byte "
       "reals of the SWD file."},
      {"phase at the time", "2\n1e10\n" + x + "1 1\n0 0\n2\n1e300\n1 1\n",
       "line 8: the phase of wave component 2 is not finite at the file's coordinates and time."},
      {"phase at the coordinates", "1\n0.0\n" + x + "1\n0\n2\n1.5e308\n",
       "line 8: the phase of wave component 1 is not finite at the file's coordinates and time."},
      {"coordinates of another grid", "1\n0.0\n0 1 2 3\n1\n0\n0\n1\n",
       "line 4: " + off_spacing("1.0", 2, "0.5", "0.0", "0.5")},
      {"coordinates of another grid from another origin", "1\n0.0\n-1 0 1 2\n1\n0\n0\n1\n",
       "line 4: " + off_spacing("0.0", 2, "0.5", "-1.0", "-0.5")},
      {"a coordinate just beyond 0.01 dx", "1\n0.0\n0\n0.5 1.0\n1.50501\n1\n0\n0\n1\n",
       "line 6: " + off_spacing("1.50501", 4, "0.5", "0.0", "1.5")},
      {"coordinates within 0.01 dx", "1\n0.0\n0 0.50499 0.99501 1.5\n1\n0\n0\n" + k + "\n", ""},
      {"a negative spacing, coordinates of the other sign", "1\n0.0\n0 0.5 1.0 1.5\n1\n0\n0\n1\n",
       "line 4: " + off_spacing("0.5", 2, "-0.5", "0.0", "-0.5"), -2.0 * pi},
      {"a negative spacing, its own coordinates", "1\n0.0\n0 -0.5 -1.0 -1.5\n1\n0\n0\n" + k + "\n", "",
       -2.0 * pi},
  };
  for (const sum_case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::scratch_dir dir;
    const std::string path = dir.file("components.dat");
    testing::write_file(path, "! components\n" + c.records);
    input_parameters in = state_input("state_fmt31_1d.dat", 31);
    in.NML.INITFILE = path;
    ic_setup s(in, 4, 1, c.kxmax, 0.0);
    const initial_condition_fromfile ic(s.in, s.plain, *s.fft, s.random);
    if (c.refusal.empty())
      EXPECT_NO_THROW(ic.spectral_amplitudes());
    else
      EXPECT_EQ(listing_of_fatal([&] { ic.spectral_amplitudes(); }),
                " Error in the initial-condition file " + path + ", " + c.refusal + "\n");
  }
}

// The grid carries the components' sea as its trigonometric interpolant of the sums at its points:
// a component that makes no whole number of waves over the domain repeats with a jump at the
// domain's edges, and one beyond the largest wavenumber folds onto a longer wave. Such a sea is
// refused, naming the component and a domain that holds it, whose points the file's coordinates
// must then be (the same file on that domain is refused for its coordinates); the components on the
// grid's wavenumbers, and a focused group off them but quiet at the domain's edges, run. Of a
// component on the Nyquist wavenumber the points see the cosine alone: a sine there is a sea they
// cannot see at all. 16 points (64 for the group) over 160 m (dkx = 2 pi/160) along a line; 8 by 8
// over 160 by 80 m on a plane.
TEST(StateFromFile, WaveComponentsTheGridDoesNotCarry) {
  struct component {
    double a, b, kx, ky;  // kx, ky in units of the grid's spacings
  };
  struct carried_case {
    const char* name;
    bool two_d;
    std::vector<component> waves;
    std::vector<std::string> refusal;  // lines of the listing; empty: accepted
    int nx = 16;                       // 8 on the plane
  };
  // A group of 33 components 0.5 dkx apart about 12 dkx, of a Gaussian spectrum of width 2 dkx,
  // in phase at x = 80 m: quiet (1e-20 of its crest) at the domain's edges.
  std::vector<component> group;
  for (int n = 0; n <= 32; ++n) {
    const double m = 4.0 + 0.5 * n;
    const double phase = -m * (2.0 * pi / 160.0) * 80.0;
    const double amplitude = 0.1 * std::exp(-0.5 * std::pow((m - 12.0) / 2.0, 2));
    group.push_back({amplitude * std::cos(phase), amplitude * std::sin(phase), m, 0.0});
  }
  const carried_case cases[] = {
      {"4 waves over the domain", false, {{1.0, 0.0, 4.0, 0.0}}, {}},
      {"2.5 waves over the domain",
       false,
       {{1.0, 0.0, 2.5, 0.0}},
       {": the grid does not carry the sea of its wave components (init_fmt = 31).",
        "       Halfway between its points the sea it carries lies up to ",
        "       Wave component 1 (line 8), of amplitude |a + i b| = 1.0 m, has the wavenumber 0.0981748 "
        "rad/m, 2.5 "
        "times the grid's spacing dkx = 0.0392699 rad/m: its waves do not repeat over the domain, and the "
        "grid "
        "carries them with a jump at its edges.",
        "       A domain of Lx = 128.0 m or 192.0 m (2 or 3 of its wavelengths of 64.0 m along x) holds "
        "it.",
        "       The file's coordinates are the grid's points: for another grid, write its NX values of x at "
        "its spacing dx."}},
      {"beyond the largest wavenumber",
       false,
       {{0.1, 0.0, 4.0, 0.0}, {0.5, 0.2, 9.0, 0.0}},
       {"       Wave component 2 (line 8), of amplitude |a + i b| = 0.538516 m, has the wavenumber 0.353429 "
        "rad/m, "
        "beyond the grid's largest, KXMAX = 0.314159: the grid's points see it as a longer wave."}},
      {"a cosine on the Nyquist wavenumber", false, {{0.1, 0.0, 4.0, 0.0}, {0.5, 0.0, 8.0, 0.0}}, {}},
      {"a sine on the Nyquist wavenumber",
       false,
       {{0.1, 0.0, 4.0, 0.0}, {0.0, 0.5, 8.0, 0.0}},
       {"       Wave component 2 (line 8), of amplitude |a + i b| = 0.5 m, has the wavenumber 0.314159 "
        "rad/m, "
        "the grid's largest: its points see only a standing wave of it, the part in phase with them.",
        "       The file's coordinates are the grid's points: for another grid, write its NX values of x at "
        "its spacing dx."}},
      {"a focused group off the grid's wavenumbers", false, group, {}, 64},
      {"off the grid's wavenumbers along y",
       true,
       {{0.3, 0.8, 2.0, 1.3}},
       {"has the wavenumbers kx = 0.0785398 and ky = 0.102102 rad/m, 2.0 and 1.3 times the grid's spacings "
        "dkx "
        "= 0.0392699 and dky = 0.0785398 rad/m",
        "       A domain of Ly = 61.5385 m or 123.077 m (1 or 2 of its wavelengths of 61.5385 m along y) "
        "holds "
        "it.",
        "       The file's coordinates are the grid's points: for another grid, write its NX values of x and "
        "NY of y at its spacings dx and dy."},
       8},
  };
  for (const carried_case& c : cases) {
    SCOPED_TRACE(c.name);
    const int nx = c.nx;
    const double dkx = 2.0 * pi / 160.0;
    const double dky = 2.0 * pi / 80.0;
    std::string text = "! components\n" + std::to_string(c.waves.size()) + "\n0.0\n";
    for (int i = 0; i < nx; ++i) text += std::to_string(i * 160.0 / nx) + " ";
    text += "\n";
    if (c.two_d) text += "0 10 20 30 40 50 60 70\n";
    const auto item = [&](auto value) {
      char number[32];
      for (const component& w : c.waves) {
        std::snprintf(number, sizeof number, "%.17g ", value(w));
        text += number;
      }
      text += "\n";
    };
    item([](const component& w) { return w.a; });
    item([](const component& w) { return w.b; });
    item([](const component&) { return 0.0; });
    item([&](const component& w) { return w.kx * dkx; });
    if (c.two_d) item([&](const component& w) { return w.ky * dky; });
    const testing::scratch_dir dir;
    const std::string path = dir.file("components.dat");
    testing::write_file(path, text);
    input_parameters in = state_input("state_fmt31_1d.dat", 31);
    in.NML.INITFILE = path;
    ic_setup s(in, nx, c.two_d ? 8 : 1, nx * pi / 160.0, c.two_d ? 8 * pi / 80.0 : 0.0);
    const initial_condition_fromfile ic(s.in, s.plain, *s.fft, s.random);
    if (c.refusal.empty()) {
      EXPECT_NO_THROW(ic.spectral_amplitudes());
      continue;
    }
    const std::string listing = listing_of_fatal([&] { ic.spectral_amplitudes(); });
    EXPECT_NE(listing.find(" Error in the initial-condition file " + path), std::string::npos) << listing;
    for (const std::string& line : c.refusal) EXPECT_NE(listing.find(line), std::string::npos) << listing;
  }
}

// ---- A point or mode named twice ------------------------------------------------------------------

// The grid layouts take one record per point or mode, so a record that names a node already named
// leaves another named by none, which would start as 0: refused at its line, naming the line of
// the first. Nodes are told apart as the grid does: positions and wavenumbers within the node
// tolerance of one node are that node, and for an even count of points +-(n/2) d are one mode, the
// Nyquist wavenumber (named in the message). Each of these runs when every node is named once.
TEST(StateFromFile, RecordsNamingANodeTwiceEndTheRun) {
  struct twice_case {
    const char* name;
    int init_fmt;
    int nx, ny;           // dx = 0.5, dy = 2 (positions); dkx = dky = 1 (wavenumbers)
    std::string file;     // a fixture, or the records after a comment line
    std::string refusal;  // empty: accepted
  };
  const std::string point_twice = " names the same grid point as the record on line ";
  const auto mode_twice = [](const std::string& at, int first, const std::string& alias,
                             const std::string& units) {
    return ": the record at " + at + " names the same mode as the record on line " + std::to_string(first) +
           alias + ": the grid's " + units +
           " take one record each, and a mode named twice leaves another named by none.";
  };
  const twice_case cases[] = {
      {"layout 10, a point listed twice and one missing", 10, 4, 2, "state_fmt10_2d_duplicate.dat",
       "line 7: the record at x = 0.5, y = 2.0" + point_twice +
           "4: the grid's 8 points (nx = 4, ny = 2) take one record each, and a grid point named twice "
           "leaves "
           "another named by none."},
      {"layout 11, one record four times", 11, 4, 1, "0 0 -2.0\n0 0 -2.0\n0 0 -2.0\n0 0 -2.0\n",
       "line 3: the record at x = 0.0, y = 0.0" + point_twice +
           "2: the grid's 4 points (nx = 4, ny = 1) take one record each, and a grid point named twice "
           "leaves "
           "another named by none."},
      {"layout 11, a point within the node tolerance of another", 11, 4, 1,
       "0 0 1\n0.5 0 2\n0.500009 0 3\n1.5 0 4\n",
       "line 4: the record at x = 0.500009, y = 0.0" + point_twice +
           "3: the grid's 4 points (nx = 4, ny = 1) take one record each, and a grid point named twice "
           "leaves "
           "another named by none."},
      {"layout 11, each point once", 11, 4, 1, "1.5 0 4\n0 0 1\n1.0 0 3\n0.5 0 2\n", ""},
      {"layout 0, a mode within the node tolerance of another", 0, 4, 3,
       "0 0 0 0 0 0\n1 0 0 0 0 0\n2 0 0 0 0 0\n0 1 0 0 0 0\n1 1 0.1 0 0 0\n2 1 0 0 0 0\n"
       "0 -1 0 0 0 0\n1.000004 0.999996 0.2 0 0 0\n2 -1 0 0 0 0\n",
       "line 9" + mode_twice("kx = 1.000004, ky = 0.999996", 6, "",
                             "9 modes of the half spectrum (nx/2 + 1 = 3 by ny = 3)")},
      {"layout 1, ky = +2 and -2 on ny = 4", 1, 4, 4,
       "0 0 0 0\n1 0 0 0\n2 0 0 0\n0 1 0 0\n1 1 0 0\n2 1 0 0\n0 2 0 0\n1 2 0 0\n2 2 0 0\n"
       "0 -1 0 0\n1 -1 0 0\n2 -2 0 0\n",
       "line 13" + mode_twice("kx = 2.0, ky = -2.0", 10,
                              " (kx = 2.0 and -2.0, ky = 2.0 and -2.0 are one mode, the grid's Nyquist "
                              "wavenumber)",
                              "12 modes of the half spectrum (nx/2 + 1 = 3 by ny = 4)")},
      {"layout 1, the Nyquist row named once as ky = -2", 1, 4, 4,
       "0 0 0 0\n1 0 0 0\n2 0 0 0\n0 1 0 0\n1 1 0 0\n2 1 0 0\n0 -2 0 0\n1 -2 0 0\n2 -2 0 0\n"
       "0 -1 0 0\n1 -1 0 0\n2 -1 0 0\n",
       ""},
      // The Nyquist column of the half spectrum written with kx = -(nx/2) dkx, as numpy's fftfreq
      // writes it: the same mode as +(nx/2) dkx, named once or twice.
      {"layout 1, the Nyquist column named once as kx = -2", 1, 4, 1, "0 0 0 0\n1 0 0.5 0\n-2 0 0.1 0\n", ""},
      {"layout 1, kx = +2 and -2 on nx = 4", 1, 4, 1, "0 0 0 0\n2 0 0.5 0\n-2 0 0.1 0\n",
       "line 4" + mode_twice("kx = -2.0, ky = 0.0", 3,
                             " (kx = 2.0 and -2.0 are one mode, the grid's Nyquist wavenumber)",
                             "3 modes of the half spectrum (nx/2 + 1 = 3 by ny = 1)")},
      {"layout 20, kx = +3 and -3 on nx = 6", 20, 6, 1,
       "0 0 0\n1 0 0.1\n2 0 0.2\n3 0 0.3\n-3 0 0.4\n-1 0 0\n",
       "line 6" + mode_twice("kx = -3.0, ky = 0.0", 5,
                             " (kx = 3.0 and -3.0 are one mode, the grid's Nyquist wavenumber)",
                             "6 modes (nx = 6, ny = 1)")},
  };
  for (const twice_case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::scratch_dir dir;
    std::string path = dir.file("state.dat");
    if (c.file.ends_with(".dat"))
      path = fixture(c.file);
    else
      testing::write_file(path, "! a state\n" + c.file);
    input_parameters in = state_input("state_fmt11_2d.dat", c.init_fmt);
    in.NML.INITFILE = path;
    const bool positions = c.init_fmt == 10 || c.init_fmt == 11;
    // dx = 0.5 and dy = 2 for the positions (kxmax = pi/dx), dkx = dky = 1 for the wavenumbers.
    const double kymax = c.ny == 1 ? 0.0 : positions ? 0.5 * pi : 0.5 * c.ny;
    ic_setup s(in, c.nx, c.ny, positions ? 2.0 * pi : 0.5 * c.nx, kymax);
    const initial_condition_fromfile ic(s.in, s.plain, *s.fft, s.random);
    if (c.refusal.empty())
      EXPECT_NO_THROW(ic.initial_surface());
    else
      EXPECT_EQ(listing_of_fatal([&] { ic.initial_surface(); }),
                " Error in the initial-condition file " + path + ", " + c.refusal + "\n");
  }
}

// ---- A file for another grid -----------------------------------------------------------------------

// A file holds one record per point or mode of the grid and, in layout 31, the grid's coordinates
// and the values of its count: a file written for another grid (a restart with nx halved, say)
// holds more, of which the run would take a piece, with a seam where it is cut. Refused at the
// first line beyond that begins with a number, naming the count the grid takes; blank lines,
// comments and closing text may follow, and comments may stand after the values of a line. A
// negative count of components is refused.
TEST(StateFromFile, FileForAnotherGridEndsTheRun) {
  struct extra_case {
    const char* name;
    int init_fmt;
    std::string records;  // the file after its comment line
    std::string refusal;  // empty: accepted
  };
  const std::string points = "0 0 0.1\n0.5 0 0.2\n1.0 0 0.3\n1.5 0 0.4\n";  // dx = 0.5
  const std::string more_points =
      "the file holds more records than the grid's 4 points (nx = 4, ny = 1), one "
      "for each: a file written for another grid does not give this one's state.";
  const std::string x = "0 0.5 1.0 1.5\n";
  const extra_case cases[] = {
      {"a point more", 11, points + "2.0 0 0.5\n", "line 6: " + more_points},
      {"the points of a grid twice as long", 10,
       "0 0 0.1 1\n0.5 0 0.2 1\n1.0 0 0.3 1\n1.5 0 0.4 1\n2.0 0 0.5 1\n2.5 0 0.6 1\n",
       "line 6: " + more_points},
      {"blank and comment lines after the records", 11, points + "\n   ! the end\n\n", ""},
      // Text that closes a file is no record; a record after it still is one.
      {"text after the records", 10, "0 0 0.1 1\n0.5 0 0.2 1\n1.0 0 0.3 1\n1.5 0 0.4 1\nEND\n/\n\f\n", ""},
      {"a point more after text", 11, points + "END\n2.0 0 0.5\n", "line 7: " + more_points},
      {"a point too large for a double", 11, points + "1e999 0 0.5\n", "line 6: " + more_points},
      {"a mode more", 20, "0 0 0\n0.5 0 1\n1.0 0 0\n-0.5 0 0\n0.5 0 1\n",
       "line 6: the file holds more records than the grid's 4 modes (nx = 4, ny = 1), one for each: a file "
       "written for another grid does not give this one's state."},
      {"a mode of the half spectrum more", 1, "0 0 0 0\n0.5 0 1 0\n1.0 0 0 0\n1.5 0 1 0\n",
       "line 5: the file holds more records than the grid's 3 modes of the half spectrum (nx/2 + 1 = 3 by ny "
       "= 1), one for each: a file written for another grid does not give this one's state."},
      {"the coordinates of more columns", 31, "1\n0.0\n0 0.5 1.0 1.5 2.0 2.5\n1\n0\n0\n1\n",
       "line 4: the line holds more x coordinates than the grid's 4 columns (nx = 4)."},
      {"more components than the count", 31, "1\n0.0\n" + x + "1 0.5\n0\n0\n1\n",
       "line 5: the line holds more real parts than the 1 wave components of the count."},
      // A value too large for a double is still a value given beyond the count.
      {"a component more too large for a double", 31, "1\n0.0\n" + x + "1\n0\n0 1e999\n1\n",
       "line 7: the line holds more angular frequencies than the 1 wave components of the count."},
      {"a time more too large for a double", 31, "1\n0.0 -1e999\n" + x + "1\n0\n0\n1\n",
       "line 3: the line holds more than the time."},
      {"values after the table", 31, "1\n0.0\n" + x + "1\n0\n0\n1\n0.5\n",
       "line 9: the file holds more than the table of its 1 wave components: a number stands after its last "
       "item."},
      {"a negative count", 31, "-1\n0.0\n" + x,
       "line 2: the count of wave components, -1, is negative: 0 or more are expected."},
      {"comments after the values and the table", 31,
       "1 ! one\n0.0 ! at t = 0\n0 0.5 1.0 1.5 ! x\n1 ! a\n0\n0\n3.141592653589793 ! k = dkx\n! the "
       "end\nEND\n",
       ""},
  };
  for (const extra_case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::scratch_dir dir;
    const std::string path = dir.file("state.dat");
    testing::write_file(path, "! a state\n" + c.records);
    input_parameters in = state_input("state_fmt11_2d.dat", c.init_fmt);
    in.NML.INITFILE = path;
    // dx = 0.5 and dkx = 0.5 (four points or modes; three of the half spectrum).
    ic_setup s(in, 4, 1, c.init_fmt == 10 || c.init_fmt == 11 || c.init_fmt == 31 ? 2.0 * pi : 1.0, 0.0);
    const initial_condition_fromfile ic(s.in, s.plain, *s.fft, s.random);
    if (c.refusal.empty())
      EXPECT_NO_THROW(ic.initial_surface());
    else
      EXPECT_EQ(listing_of_fatal([&] { ic.initial_surface(); }),
                " Error in the initial-condition file " + path + ", " + c.refusal + "\n");
  }
}

// ---- Matching the grid ------------------------------------------------------------------------------

TEST(StateFromFile, UnknownLayoutEndsTheRunAtTheFirstOperation) {
  ic_setup s = grid_4(state_input("state_fmt10_1d.dat", 2));
  const initial_condition_fromfile ic(s.in, s.plain, *s.fft, s.random);  // builds
  EXPECT_EQ(listing_of_fatal([&] { ic.initial_surface(); }), " Unknown init_fmt.\n");
  EXPECT_EQ(listing_of_fatal([&] { ic.spectral_amplitudes(); }), " Unknown init_fmt.\n");
  EXPECT_EQ(listing_of_fatal([&] { ic.amplitude_spectrum(); }), " Unknown init_fmt.\n");
}

const std::string xy_line =
    " The grid (x,y) in the initial-condition file does not correspond to HOSM grid for the given namelist "
    "input.\n";
const std::string kxky_line =
    " The grid (kx,ky) in the initial-condition file does not correspond to HOSM grid for the given namelist "
    "input.\n";

// The line after a report about a record read from a file: the file and the record's line.
std::string place_line(const std::string& file, int line) {
  return " In the initial-condition file " + fixture(file) + ", line " + std::to_string(line) + ".\n";
}

// A record off its node: the four-line report, read from a file, then its file and line.
TEST(StateFromFile, MismatchReportFromAFile) {
  ic_setup s = grid_4(state_input("state_fmt11_mismatch.dat", 11));
  const initial_condition_fromfile ic(s.in, s.plain, *s.fft, s.random);
  EXPECT_EQ(listing_of_fatal([&] { ic.initial_surface(); }),
            " Inconsistent grid and inputfile:\n 1.3 VS 1.5\n 0.0 VS 0.0\n" + xy_line +
                place_line("state_fmt11_mismatch.dat", 4));
}

TEST(StateFromFile, NegativeKxInAHalfLayoutEndsTheRun) {
  ic_setup s = grid_4x3_unit_dk(state_input("state_fmt1_negative_kx.dat", 1));
  const initial_condition_fromfile ic(s.in, s.plain, *s.fft, s.random);
  EXPECT_EQ(listing_of_fatal([&] { ic.spectral_amplitudes(); }),
            kxky_line + place_line("state_fmt1_negative_kx.dat", 6));
}

// Positions: on the node within 1e-5, else the report; below the first node or beyond the last
// the one line. On a one-dimensional grid y must be 0.
TEST(StateFromFile, GridIndexOfPositions) {
  ic_setup s = grid_4(state_input("state_fmt10_1d.dat", 10));
  const initial_condition_fromfile ic(s.in, s.plain, *s.fft, s.random);
  EXPECT_EQ(ic.grid_index_xy(0.500004, 0.0), (std::pair{1, 0}));
  EXPECT_EQ(ic.grid_index_xy(-4e-6, 0.0), (std::pair{0, 0}));
  EXPECT_EQ(ic.grid_index_xy(1.5, 5e-6), (std::pair{3, 0}));
  EXPECT_EQ(listing_of_fatal([&] { ic.grid_index_xy(0.26, 0.0); }),
            " Inconsistent grid and inputfile:\n 0.26 VS 0.5\n 0.0 VS 0.0\n" + xy_line);
  EXPECT_EQ(listing_of_fatal([&] { ic.grid_index_xy(0.5, 1e-4); }),
            " Inconsistent grid and inputfile:\n 0.5 VS 0.5\n 1E-04 VS 0.0\n" + xy_line);
  for (const auto& [x, y] : {std::pair{2.0, 0.0}, std::pair{-0.5, 0.0}, std::pair{0.0, 1.0},
                             std::pair{0.0, -1.0}, std::pair{std::nan(""), 0.0}, std::pair{1e300, 0.0}})
    EXPECT_EQ(listing_of_fatal([&] { ic.grid_index_xy(x, y); }), xy_line) << x << " " << y;
}

// Wavenumbers: transform order from -(n/2) dk to +(n/2) dk; the half layout has no negative kx.
TEST(StateFromFile, GridIndexOfWavenumbers) {
  ic_setup even = grid_4x3_unit_dk(state_input("state_fmt0_2d.dat", 0));  // nx = 4, ny = 3
  const initial_condition_fromfile ic(even.in, even.plain, *even.fft, even.random);
  struct index_case {
    double kx, ky;
    bool half;
    int ix, iy;
  };
  const index_case accepted[] = {
      {0.0, 0.0, true, 0, 0},
      {2.0, 1.0, true, 2, 1},
      {1.0, -1.0, true, 1, 2},
      {2.0, -1.0, false, 2, 2},
      {-2.0, 0.0, false, 2, 0},
      {-1.0, 1.0, false, 3, 1},
      {1.000004, -0.999996, true, 1, 2},
  };
  for (const index_case& c : accepted)
    EXPECT_EQ(ic.grid_index_kxky(c.kx, c.ky, c.half), (std::pair{c.ix, c.iy})) << c.kx << " " << c.ky;
  const index_case refused[] = {
      {3.0, 0.0, false, 0, 0},   // beyond the Nyquist kx
      {-3.0, 0.0, false, 0, 0},  // below the lowest kx: would alias onto +1
      {0.0, 2.0, true, 0, 0},   {0.0, -2.0, true, 0, 0}, {-1.0, 0.0, true, 0, 0},
  };
  for (const index_case& c : refused)
    EXPECT_EQ(listing_of_fatal([&] { ic.grid_index_kxky(c.kx, c.ky, c.half); }), kxky_line)
        << c.kx << " " << c.ky;
  EXPECT_EQ(listing_of_fatal([&] { ic.grid_index_kxky(1.1, 0.0, true); }),
            " Inconsistent grid and inputfile:\n 1.1 VS 1.0\n 0.0 VS 0.0\n" + kxky_line);
}

}  // namespace
}  // namespace nerix
