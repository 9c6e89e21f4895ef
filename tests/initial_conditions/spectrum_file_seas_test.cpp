// The seas from a spectrum file: frequency spectrum (long-crested) and frequency-direction
// spectrum (short-crested), and the frequency-to-wavenumber conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ic_setup.hpp"
#include "initial_conditions/initial_condition_wamspectrum.hpp"

namespace nerix {
namespace {

using test::fixture;
using test::gravity;
using test::ic_setup;
using test::listing_of_fatal;
using test::make_input;
using test::two_pi;

// Linear interpolation in a table with increasing abscissae.
double lerp_table(const std::vector<double>& x, const std::vector<double>& y, double v) {
  for (std::size_t m = 0; m + 1 < x.size(); ++m)
    if (v >= x[m] && v <= x[m + 1]) return y[m] + (y[m + 1] - y[m]) * (v - x[m]) / (x[m + 1] - x[m]);
  ADD_FAILURE() << v << " outside the table";
  return 0.0;
}

double deep_k(double f) { return std::pow(two_pi * f, 2) / gravity; }

input_parameters file_input(const std::string& file, double h = -1.0) {
  input_parameters in = make_input(h);
  in.NML.INITFILE = fixture(file);
  return in;
}

// ---- omega_to_k ----------------------------------------------------------------------------------

TEST(OmegaToK, SolvesTheDispersionRelation) {
  EXPECT_EQ(omega_to_k(2.0, gravity, -1.0), 4.0 / gravity);
  EXPECT_EQ(omega_to_k(0.0, gravity, 10.0), 0.0);
  listing_capture capture;
  struct wave {
    double f, h;
  };
  for (const wave w : {wave{0.03, 30.0}, wave{0.1, 5.0}, wave{1.0, 0.5}, wave{2.0, 200.0}}) {
    const double omega = two_pi * w.f;
    const double k = omega_to_k(omega, gravity, w.h);
    EXPECT_NEAR(gravity * k * std::tanh(k * w.h), omega * omega, 1e-12 * omega * omega) << w.f << " " << w.h;
  }
  EXPECT_EQ(capture.text(), "");  // converged well within the step limit
}

// ---- Frequency spectrum --------------------------------------------------------------------------

// Deep water: the table (0, 0), (k_j, f_j S_j/(2 k_j)) interpolated at every kx > 0, 0 elsewhere,
// times dkx. The file's second value line holds a second number, which is not read.
TEST(FrequencySpectrumSea, ModesFromTheTable) {
  ic_setup s(file_input("freq_1d.dat"), 16, 1, 8.0, 0.0);
  const initial_condition_wamspectrum_1d ic(s.in, s.plain, *s.fft, s.random);
  const field2d v = ic.amplitude_spectrum();
  const std::vector<double> f = {0.2, 0.5, 1.0, 1.5};
  const std::vector<double> spec = {0.5, 2.0, 1.0, 0.25};
  std::vector<double> k = {0.0};
  std::vector<double> e = {0.0};
  for (std::size_t j = 0; j < f.size(); ++j) {
    k.push_back(deep_k(f[j]));
    e.push_back(f[j] * spec[j] / (2.0 * k.back()));
  }
  for (int i = 0; i < 16; ++i) {
    const double kx = s.plain.kx_vector_full[i];
    const double expected = kx > 0.0 ? lerp_table(k, e, kx) * s.plain.dkx : 0.0;
    EXPECT_NEAR(v(i, 0), expected, 1e-14 * expected) << i;
  }
  // Read afresh at every call, with the same result.
  const field2d again = ic.amplitude_spectrum();
  for (std::size_t m = 0; m < v.size(); ++m) EXPECT_EQ(again[m], v[m]);
}

// Finite depth: f S/k carried by the ratio n of group to phase velocity, the wavenumber from
// omega_to_k; the first mode lies between (0, 0) and the first table point.
TEST(FrequencySpectrumSea, FiniteDepthUsesTheGroupVelocityRatio) {
  const double h = 2.0;
  ic_setup s(file_input("freq_1d.dat", h), 16, 1, 1.6, 0.0);
  const initial_condition_wamspectrum_1d ic(s.in, s.plain, *s.fft, s.random);
  const field2d v = ic.amplitude_spectrum();
  const double k1 = omega_to_k(two_pi * 0.2, gravity, h);
  const double t = std::tanh(k1 * h);
  const double n = 0.5 * (1.0 + k1 * h * (1.0 - t * t) / t);
  const double e1 = n * 0.2 * 0.5 / k1;
  ASSERT_LT(s.plain.kx_vector_full[1], k1);
  EXPECT_NEAR(v(1, 0), e1 * s.plain.kx_vector_full[1] / k1 * s.plain.dkx, 1e-14);
}

// The file is read once, when the sea is built: a file that cannot describe one ends the run there.
TEST(FrequencySpectrumSea, FilesThatCannotDescribeASeaEndTheRun) {
  ic_setup s(file_input("freq_1d_negative.dat"), 16, 1, 8.0, 0.0);
  std::string text =
      listing_of_fatal([&] { initial_condition_wamspectrum_1d(s.in, s.plain, *s.fft, s.random); });
  EXPECT_NE(text.find("Error in the spectrum file " + fixture("freq_1d_negative.dat") + ", line 7:"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("not negative"), std::string::npos) << text;

  ic_setup b(file_input("freq_1d_bad_label.dat"), 16, 1, 8.0, 0.0);
  text = listing_of_fatal([&] { initial_condition_wamspectrum_1d(b.in, b.plain, *b.fft, b.random); });
  EXPECT_EQ(text,
            " Inputfile with frequency/directional spectrum has invalid format.\n In the spectrum file " +
                fixture("freq_1d_bad_label.dat") + ", line 3: the label 'freqs' is expected, not 'FREQS'.\n");
}

// ---- Frequency-direction spectrum --------------------------------------------------------------

// Density over the wavenumber plane S(f, theta) f/(2 k^2) (deep water), bilinear in (|k|, theta),
// the direction axis wrapped: 45 degrees lies halfway between 0 and 90, 315 halfway between 270 and
// 360 (the 0 column), 90 and 180 on their columns. The file's second row runs over two lines.
TEST(FrequencyDirectionSea, ModesFromTheTable) {
  ic_setup s(file_input("freq_dir_2d.dat"), 6, 6, 3.0, 3.0);
  const initial_condition_wamspectrum ic(s.in, s.plain, *s.fft, s.random);
  listing_capture capture;
  const field2d v = ic.amplitude_spectrum();
  EXPECT_EQ(capture.text(), "");

  const std::vector<double> f = {0.3, 0.8, 1.5};
  const double spec[3][4] = {{1.0, 2.0, 3.0, 4.0}, {0.5, 0.6, 0.7, 0.8}, {0.1, 0.2, 0.3, 0.4}};
  std::vector<double> k = {0.0};
  for (const double fj : f) k.push_back(deep_k(fj));
  // The table column of direction index d, as a function of |k|.
  auto column = [&](int d, double kk) {
    std::vector<double> e = {0.0};
    for (int j = 0; j < 3; ++j) e.push_back(spec[j][d] * f[j] / (2.0 * k[j + 1] * k[j + 1]));
    return lerp_table(k, e, kk);
  };
  const double area = s.plain.dkx * s.plain.dky;
  struct mode_case {
    int i, j;        // full-layout indices: kx = i (or i - 6), ky likewise, dk = 1
    int d0, d1;      // neighbouring direction columns
    double weight1;  // share of column d1
  };
  const mode_case modes[] = {
      {1, 1, 0, 1, 0.5},  // 45 degrees
      {1, 5, 3, 0, 0.5},  // 315 degrees: between 270 and 360
      {0, 2, 1, 1, 0.0},  // 90 degrees
      {4, 0, 2, 2, 0.0},  // kx = -2: 180 degrees
      {2, 0, 0, 0, 0.0},  // 0 degrees
  };
  for (const mode_case& m : modes) {
    const double kk = std::hypot(s.plain.kx_vector_full[m.i], s.plain.ky_vector[m.j]);
    const double expected = ((1.0 - m.weight1) * column(m.d0, kk) + m.weight1 * column(m.d1, kk)) * area;
    EXPECT_NEAR(v(m.i, m.j), expected, 1e-13 * expected) << m.i << "," << m.j;
  }
  EXPECT_EQ(v(0, 0), 0.0);
}

// Directions in another order (with their columns) give the same sea after one message per call.
TEST(FrequencyDirectionSea, UnsortedDirectionsAreSorted) {
  ic_setup s(file_input("freq_dir_2d.dat"), 6, 6, 3.0, 3.0);
  ic_setup u(file_input("freq_dir_2d_unsorted.dat"), 6, 6, 3.0, 3.0);
  const field2d sorted = initial_condition_wamspectrum(s.in, s.plain, *s.fft, s.random).amplitude_spectrum();
  const initial_condition_wamspectrum unsorted(u.in, u.plain, *u.fft, u.random);
  for (int call = 0; call < 2; ++call) {
    listing_capture capture;
    const field2d v = unsorted.amplitude_spectrum();
    EXPECT_EQ(capture.text(), " Directions in input are not sorted.\n");
    for (std::size_t m = 0; m < v.size(); ++m) EXPECT_EQ(v[m], sorted[m]);
  }
}

// Every grid direction is taken into the 360 degrees from the lowest direction given, which the
// wrapped axis covers: directions from -180 to 90 degrees give the sea of the same spectrum given
// from 0 to 270 (-180 is 180, -90 is 270), to rounding.
TEST(FrequencyDirectionSea, DirectionsFromAnyStartGiveTheSameSea) {
  ic_setup h(file_input("freq_dir_2d_half_turn.dat"), 6, 6, 3.0, 3.0);
  ic_setup z(file_input("freq_dir_2d_half_turn_from_0.dat"), 6, 6, 3.0, 3.0);
  const field2d half_turn =
      initial_condition_wamspectrum(h.in, h.plain, *h.fft, h.random).amplitude_spectrum();
  const field2d from_0 = initial_condition_wamspectrum(z.in, z.plain, *z.fft, z.random).amplitude_spectrum();
  double largest = 0.0;
  for (const double v : from_0) largest = std::max(largest, v);
  ASSERT_GT(largest, 0.0);
  EXPECT_LE(test::max_difference(half_turn, from_0), 1e-13 * largest);
  // Directions above 180 degrees carry the -90 column's density, as 270 does in the other file:
  // ky < 0 with kx = 0 is 270 degrees.
  EXPECT_GT(half_turn(0, 5), 0.0);
}

// One direction: both wrapped columns repeat it, so every direction gets the same density.
TEST(FrequencyDirectionSea, OneDirectionSpreadsEvenly) {
  ic_setup s(file_input("freq_dir_2d_one_direction.dat"), 6, 6, 3.0, 3.0);
  const field2d v = initial_condition_wamspectrum(s.in, s.plain, *s.fft, s.random).amplitude_spectrum();
  EXPECT_GT(v(1, 0), 0.0);
  for (const auto& [i, j] : {std::pair{5, 0}, std::pair{0, 1}, std::pair{0, 5}}) EXPECT_EQ(v(i, j), v(1, 0));
  EXPECT_EQ(v(1, 1), v(5, 5));
  EXPECT_EQ(v(1, 5), v(5, 1));
}

}  // namespace
}  // namespace nerix
