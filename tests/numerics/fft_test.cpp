#include "numerics/fft.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <type_traits>

#include "common/fatal_capture.hpp"
#include "common/transforms.hpp"
#include "framework/fatal.hpp"
#include "framework/listing.hpp"
#include "framework/platform.hpp"
#include "framework/scratch_dir.hpp"

namespace nerix {
namespace {

using test::listing_of_fatal;

constexpr double two_pi = 2.0 * std::numbers::pi;
constexpr double tol = 1e-13;

// A scratch directory per test for the wisdom file, made afresh for this process, so that tests
// never share one, nor two runs of the suite at once, and none is left behind.
class scratch_dir {
 public:
  std::string wisdom() const { return dir_.file("my_wisdom.dat"); }

 private:
  testing::scratch_dir dir_;
};

struct sizes {
  int nx, ny, nx_ext, ny_ext;
};
std::string name_of(const sizes& s) {
  return std::to_string(s.nx) + "x" + std::to_string(s.ny) + "->" + std::to_string(s.nx_ext) + "x" +
         std::to_string(s.ny_ext);
}

// Tiny odd, even and non-square grids, with a dealiased grid 3/2 as large (the FX = FY = 2 case)
// or equal to the plain grid, and one-dimensional grids.
const sizes all_sizes[] = {
    {6, 5, 9, 7}, {7, 4, 10, 6}, {8, 8, 12, 12}, {8, 8, 8, 8}, {6, 5, 6, 5}, {8, 1, 12, 1}, {7, 1, 10, 1},
};

field2d random_field(int nx, int ny, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  field2d f(nx, ny);
  for (double& v : f) v = u(gen);
  return f;
}

// A cos(2 pi (a p/nx + b q/ny) + phi) sampled on an nx by ny grid.
field2d cosine(int nx, int ny, int a, int b, double amp, double phi) {
  field2d f(nx, ny);
  for (int q = 0; q < ny; ++q)
    for (int p = 0; p < nx; ++p)
      f(p, q) =
          amp * std::cos(two_pi * (static_cast<double>(a) * p / nx + static_cast<double>(b) * q / ny) + phi);
  return f;
}

int row_of(int b, int ny) { return b >= 0 ? b : ny + b; }

void expect_fields_near(const_field_view got, const_field_view want, double eps) {
  ASSERT_EQ(got.nx(), want.nx());
  ASSERT_EQ(got.ny(), want.ny());
  for (int j = 0; j < want.ny(); ++j)
    for (int i = 0; i < want.nx(); ++i)
      EXPECT_NEAR(got(i, j), want(i, j), eps) << "(" << i << "," << j << ")";
}

void expect_spectra_near(const_spectrum_view got, const_spectrum_view want, double eps) {
  ASSERT_EQ(got.nx(), want.nx());
  ASSERT_EQ(got.ny(), want.ny());
  for (int j = 0; j < want.ny(); ++j)
    for (int i = 0; i < want.nx(); ++i)
      EXPECT_LT(std::abs(got(i, j) - want(i, j)), eps) << "(" << i << "," << j << ")";
}

// The one coefficient a spectrum should hold, zero elsewhere.
void expect_single_mode(const spectrum2d& s, int i0, int j0, complex want) {
  for (int j = 0; j < s.ny(); ++j)
    for (int i = 0; i < s.nx(); ++i) {
      const complex w = (i == i0 && j == j0) ? want : complex(0.0, 0.0);
      EXPECT_LT(std::abs(s(i, j) - w), tol) << "(" << i << "," << j << ")";
    }
}

// The layer of the sizes `s` of each case.
class FftSizes : public ::testing::TestWithParam<sizes> {
 protected:
  scratch_dir dir_;
  listing_capture quiet_;  // the wisdom Info line of each fresh scratch directory
  const sizes s = GetParam();
  fft_layer fft{s.nx, s.ny, s.nx_ext, s.ny_ext, dir_.wisdom()};
};

TEST_P(FftSizes, SizeVariables) {
  EXPECT_EQ(fft.fft_nxh, s.nx / 2 + 1);
  EXPECT_EQ(fft.fft_nyh, s.ny / 2 + 1);
  EXPECT_EQ(fft.fft_nxny, s.nx * s.ny);
  EXPECT_EQ(fft.fft_nxh_ext, s.nx_ext / 2 + 1);
  EXPECT_EQ(fft.fft_nyh_ext, s.ny_ext / 2 + 1);
  EXPECT_EQ(fft.fft_nxny_ext, s.nx_ext * s.ny_ext);
  EXPECT_EQ(fft.fft_nx_even, s.nx % 2 == 0);
  EXPECT_EQ(fft.fft_ny_even, s.ny % 2 == 0);
  EXPECT_EQ(fft.fft_ndim, s.ny > 1 ? 2 : 1);
}

// A cosine of amplitude A gives A/2 e^{i phi} at its (kx, ky) and nothing elsewhere, on both grids;
// the backward transform of that spectrum gives the cosine back.
TEST_P(FftSizes, CosineHasHalfItsAmplitude) {
  for (bool ext : {false, true}) {
    const int nx = ext ? s.nx_ext : s.nx, ny = ext ? s.ny_ext : s.ny;
    const int bmax = (ny - 1) / 2;
    for (int a = 1; 2 * a < nx; ++a)
      for (int b = -bmax; b <= bmax; ++b) {
        SCOPED_TRACE(name_of(s) + (ext ? " ext" : " plain") + " a=" + std::to_string(a) +
                     " b=" + std::to_string(b));
        const double amp = 1.7, phi = 0.3 + 0.1 * a - 0.2 * b;
        const field2d f = cosine(nx, ny, a, b, amp, phi);
        const spectrum2d sp =
            ext ? test::into(fft.make_spectrum_ext(), fft, &fft_layer::fft_forward_ext_into, f)
                : fft.fft_forward(f);
        expect_single_mode(sp, a, row_of(b, ny), std::polar(amp / 2, phi));
        expect_fields_near(ext ? test::into(fft.make_field_ext(), fft, &fft_layer::fft_backward_ext_into, sp)
                               : test::into(fft.make_field(), fft, &fft_layer::fft_backward_into, sp),
                           f, tol);
      }
  }
}

// The Nyquist cosine A cos(pi p) has the coefficient A (not A/2), in x and in y.
TEST_P(FftSizes, NyquistCosineHasItsFullAmplitude) {
  const double amp = 0.8;
  if (s.nx % 2 == 0) {
    const field2d f = cosine(s.nx, s.ny, s.nx / 2, 0, amp, 0.0);
    const spectrum2d sp = fft.fft_forward(f);
    expect_single_mode(sp, s.nx / 2, 0, amp);
    expect_fields_near(test::into(fft.make_field(), fft, &fft_layer::fft_backward_into, sp), f, tol);
  }
  if (s.ny % 2 == 0) {
    const field2d f = cosine(s.nx, s.ny, 0, s.ny / 2, amp, 0.0);
    expect_single_mode(fft.fft_forward(f), 0, s.ny / 2, amp);
  }
  // A constant c is c at the origin.
  const field2d c(s.nx, s.ny, 2.5);
  const spectrum2d sc = fft.fft_forward(c);
  expect_single_mode(sc, 0, 0, 2.5);
  expect_fields_near(test::into(fft.make_field(), fft, &fft_layer::fft_backward_into, sc), c, tol);
}

// Parseval: the mean square of a field is the sum of |F|^2 over the Hermitian-completed spectrum.
TEST_P(FftSizes, Parseval) {
  const field2d f = random_field(s.nx, s.ny, 7);
  const spectrum2d sp = fft.fft_forward(f);
  double mean_square = 0.0;
  for (double v : f) mean_square += v * v;
  mean_square /= static_cast<double>(f.size());
  double energy = 0.0;
  for (int j = 0; j < s.ny; ++j)
    for (int i = 0; i < fft.fft_nxh; ++i) {
      const bool self_conjugate_column = i == 0 || (s.nx % 2 == 0 && i == s.nx / 2);
      energy += (self_conjugate_column ? 1.0 : 2.0) * std::norm(sp(i, j));
    }
  EXPECT_NEAR(energy, mean_square, 1e-14);
}

TEST_P(FftSizes, RoundTripsAndInputsUnchanged) {
  const field2d f = random_field(s.nx, s.ny, 1);
  const field2d f_copy = f;
  const spectrum2d sp = fft.fft_forward(f);
  const spectrum2d sp_copy = sp;
  field2d back = fft.make_field();
  fft.fft_backward_into(sp, back);
  expect_fields_near(back, f, tol);
  for (std::size_t n = 0; n < f.size(); ++n) EXPECT_EQ(f[n], f_copy[n]);
  for (std::size_t n = 0; n < sp.size(); ++n) EXPECT_EQ(sp[n], sp_copy[n]);
  // The destructive form gives the same field.
  spectrum2d scratch = sp;
  field2d back2 = fft.make_field();
  fft.fft_backward_destructive(scratch, back2);
  for (std::size_t n = 0; n < f.size(); ++n) EXPECT_EQ(back2[n], back[n]);

  const field2d fe = random_field(s.nx_ext, s.ny_ext, 2);
  spectrum2d spe = fft.make_spectrum_ext();
  fft.fft_forward_ext_into(fe, spe);
  expect_fields_near(test::into(fft.make_field_ext(), fft, &fft_layer::fft_backward_ext_into, spe), fe, tol);
  field2d be = fft.make_field_ext();
  fft.fft_backward_ext_destructive(spe, be);
  expect_fields_near(be, fe, tol);
}

// Arrays that do not share the SIMD alignment of the layer's buffers (a view starting one double
// into a buffer, as the second half of an odd-sized state vector does) give the same results.
TEST_P(FftSizes, MisalignedArraysGiveTheSameResults) {
  const field2d f = random_field(s.nx, s.ny, 3);
  aligned_vector<double> state(2 * f.size() + 1);
  for (std::size_t n = 0; n < f.size(); ++n) state[n + 1] = f[n];
  const const_field_view fv(state.data() + 1, s.nx, s.ny);
  aligned_vector<complex> sbuf(fft.fft_nxh * s.ny + 1);
  const spectrum_view sv(sbuf.data() + 1, fft.fft_nxh, s.ny);  // 16 bytes off
  fft.fft_forward_into(fv, sv);
  const spectrum2d want = fft.fft_forward(f);
  for (std::size_t n = 0; n < want.size(); ++n) EXPECT_EQ(sv[n], want[n]);
  const field_view out(state.data() + 1, s.nx, s.ny);
  fft.fft_backward_into(const_spectrum_view(sv.data(), sv.nx(), sv.ny()), out);
  expect_fields_near(const_field_view(out.data(), s.nx, s.ny), f, tol);
  // Dealiasing in place on a misaligned dealiased field.
  const field2d fe = random_field(s.nx_ext, s.ny_ext, 4);
  aligned_vector<double> ebuf(fe.size() + 1);
  for (std::size_t n = 0; n < fe.size(); ++n) ebuf[n + 1] = fe[n];
  field2d want_e = fe;
  fft.fft_dealias(want_e);
  fft.fft_dealias(field_view(ebuf.data() + 1, s.nx_ext, s.ny_ext));
  for (std::size_t n = 0; n < fe.size(); ++n) EXPECT_NEAR(ebuf[n + 1], want_e[n], tol);
}

// Truncation undoes padding for the spectrum of every real field.
TEST_P(FftSizes, PadThenTruncateIsTheIdentity) {
  const spectrum2d sp = fft.fft_forward(random_field(s.nx, s.ny, 5));
  const spectrum2d padded = test::into(fft.make_spectrum_ext(), fft, &fft_layer::fft_pad_spectrum_into, sp);
  expect_spectra_near(test::into(fft.make_spectrum(), fft, &fft_layer::fft_truncate_spectrum_into, padded),
                      sp, 1e-15);
  // The combined forms agree with the steps.
  const field2d f = test::into(fft.make_field(), fft, &fft_layer::fft_backward_into, sp);
  const field2d fe = test::into(fft.make_field_ext(), fft, &fft_layer::fft_backward_pad_into, sp);
  expect_spectra_near(test::into(fft.make_spectrum_ext(), fft, &fft_layer::fft_forward_pad_into, f), padded,
                      tol);
  expect_spectra_near(test::into(fft.make_spectrum(), fft, &fft_layer::fft_forward_truncate_into, fe), sp,
                      tol);
  expect_fields_near(test::into(fft.make_field(), fft, &fft_layer::fft_truncate_backward_into, padded), f,
                     tol);
  const field2d fine = test::into(fft.make_field_ext(), fft, &fft_layer::fft_plain_to_ext_into, f);
  expect_fields_near(test::into(fft.make_field(), fft, &fft_layer::fft_ext_to_plain_into, fine), f, tol);
}

// Padding moves every resolved wave to the same wavenumber: a plain-grid cosine becomes the same
// cosine sampled on the finer grid (also for negative ky, whose rows move to the back).
TEST_P(FftSizes, PlainToExtResamplesTheSameWave) {
  const int bmax = (s.ny - 1) / 2;
  for (int a = 0; 2 * a < s.nx; ++a)
    for (int b = -bmax; b <= bmax; ++b) {
      SCOPED_TRACE(name_of(s) + " a=" + std::to_string(a) + " b=" + std::to_string(b));
      const field2d f = cosine(s.nx, s.ny, a, b, 1.3, 0.4);
      expect_fields_near(test::into(fft.make_field_ext(), fft, &fft_layer::fft_plain_to_ext_into, f),
                         cosine(s.nx_ext, s.ny_ext, a, b, 1.3, 0.4), tol);
      expect_fields_near(
          test::into(fft.make_field_ext(), fft, &fft_layer::fft_backward_pad_into, fft.fft_forward(f)),
          cosine(s.nx_ext, s.ny_ext, a, b, 1.3, 0.4), tol);
    }
  // The plain Nyquist cosine, split between +N and -N, is the real cosine of wavenumber N.
  if (s.nx % 2 == 0)
    expect_fields_near(test::into(fft.make_field_ext(), fft, &fft_layer::fft_plain_to_ext_into,
                                  cosine(s.nx, s.ny, s.nx / 2, 0, 1.0, 0.0)),
                       cosine(s.nx_ext, s.ny_ext, s.nx / 2, 0, 1.0, 0.0), tol);
  if (s.ny % 2 == 0)
    expect_fields_near(test::into(fft.make_field_ext(), fft, &fft_layer::fft_plain_to_ext_into,
                                  cosine(s.nx, s.ny, 0, s.ny / 2, 1.0, 0.0)),
                       cosine(s.nx_ext, s.ny_ext, 0, s.ny / 2, 1.0, 0.0), tol);
}

TEST_P(FftSizes, DealiasIsIdempotentAndRemovesUnresolvedModes) {
  field2d f = random_field(s.nx_ext, s.ny_ext, 6);
  fft.fft_dealias(f);
  field2d g = f;
  fft.fft_dealias(g);
  expect_fields_near(g, f, tol);
  // What is left lies in the plain grid's range: truncation keeps all of it.
  const field2d coarse = test::into(fft.make_field(), fft, &fft_layer::fft_ext_to_plain_into, f);
  expect_fields_near(test::into(fft.make_field_ext(), fft, &fft_layer::fft_plain_to_ext_into, coarse), f,
                     tol);
  // A wave beyond the plain grid's kx range disappears.
  if (s.nx_ext > s.nx + 1) {
    field2d h = cosine(s.nx_ext, s.ny_ext, s.nx / 2 + 1, 0, 1.0, 0.2);
    fft.fft_dealias(h);
    for (double v : h) EXPECT_NEAR(v, 0.0, tol);
  }
  // A resolved wave stays.
  const field2d w = cosine(s.nx_ext, s.ny_ext, 1, s.ny > 1 ? -1 : 0, 0.9, 1.1);
  field2d w2 = w;
  fft.fft_dealias(w2);
  expect_fields_near(w2, w, tol);
}

TEST_P(FftSizes, AxisTransforms) {
  // Along x of a field independent of y: the same 1-D spectrum / nx in every row.
  field2d fx(s.nx, s.ny);
  for (int j = 0; j < s.ny; ++j)
    for (int i = 0; i < s.nx; ++i) fx(i, j) = std::cos(two_pi * i / s.nx) + 0.5;
  const spectrum2d sx = test::into(fft.make_spectrum(), fft, &fft_layer::fft_forward_x_into, fx);
  ASSERT_EQ(sx.nx(), fft.fft_nxh);
  for (int j = 0; j < s.ny; ++j)
    for (int i = 0; i < fft.fft_nxh; ++i)
      EXPECT_LT(std::abs(sx(i, j) - (i == 0   ? complex(0.5)
                                     : i == 1 ? complex(s.nx == 2 ? 1.0 : 0.5)
                                              : complex(0.0))),
                tol);
  expect_fields_near(test::into(fft.make_field(), fft, &fft_layer::fft_backward_x_into, sx), fx, tol);
  // Along y of a field independent of x.
  field2d fy(s.nx, s.ny);
  for (int j = 0; j < s.ny; ++j)
    for (int i = 0; i < s.nx; ++i) fy(i, j) = 2.0 * std::sin(two_pi * j / s.ny);
  const spectrum2d sy =
      test::into(spectrum2d(fft.fft_nx, fft.fft_nyh), fft, &fft_layer::fft_forward_y_into, fy);
  ASSERT_EQ(sy.nx(), s.nx);
  ASSERT_EQ(sy.ny(), fft.fft_nyh);
  if (s.ny > 2)
    for (int i = 0; i < s.nx; ++i) {
      EXPECT_LT(std::abs(sy(i, 1) - complex(0.0, -1.0)), tol);  // 2 sin = -i e^{i..} + i e^{-i..}
      EXPECT_LT(std::abs(sy(i, 0)), tol);
    }
  expect_fields_near(test::into(fft.make_field(), fft, &fft_layer::fft_backward_y_into, sy), fy, tol);
  // The two axis transforms in turn give the whole-field spectrum.
  const field2d f = random_field(s.nx, s.ny, 8);
  const spectrum2d along_x = test::into(fft.make_spectrum(), fft, &fft_layer::fft_forward_x_into, f);
  const spectrum2d whole = fft.fft_forward(f);
  for (int i = 0; i < fft.fft_nxh; ++i) {
    // Column i of along_x transformed along y (by hand) is column i of the whole spectrum.
    for (int m = 0; m < s.ny; ++m) {
      complex sum(0.0);
      for (int q = 0; q < s.ny; ++q) sum += along_x(i, q) * std::polar(1.0, -two_pi * m * q / s.ny);
      EXPECT_LT(std::abs(sum / static_cast<double>(s.ny) - whole(i, m)), tol);
    }
  }
  // Dealiased-grid members: round trips.
  const field2d fe = random_field(s.nx_ext, s.ny_ext, 9);
  const spectrum2d sxe = test::into(fft.make_spectrum_ext(), fft, &fft_layer::fft_forward_x_ext_into, fe);
  expect_fields_near(test::into(fft.make_field_ext(), fft, &fft_layer::fft_backward_x_ext_into, sxe), fe,
                     tol);
  const spectrum2d sye =
      test::into(spectrum2d(fft.fft_nx_ext, fft.fft_nyh_ext), fft, &fft_layer::fft_forward_y_ext_into, fe);
  expect_fields_near(test::into(fft.make_field_ext(), fft, &fft_layer::fft_backward_y_ext_into, sye), fe,
                     tol);
}

// The transforms along y of the plain columns only, then along x, are the two-dimensional
// transform of a padded spectrum (and of any spectrum zero in the other columns): the same field.
TEST_P(FftSizes, PaddedSpectrumBackThroughThePlainColumns) {
  const spectrum2d padded =
      test::into(fft.make_spectrum_ext(), fft, &fft_layer::fft_forward_pad_into, random_field(s.nx, s.ny, 7));
  const field2d want = test::into(fft.make_field_ext(), fft, &fft_layer::fft_backward_ext_into, padded);
  const spectrum_view work = fft.fft_work_spectrum_ext();
  std::copy(padded.begin(), padded.end(), work.data());
  field2d got = fft.make_field_ext();
  fft.fft_backward_ext_work_padded_into(got);
  expect_fields_near(got, want, tol);
  // Through the work spectrum without the shortcut as well.
  std::copy(padded.begin(), padded.end(), work.data());
  fft.fft_backward_ext_work_into(got);
  expect_fields_near(got, want, tol);
}

// Dealiased field to plain field: the plain modes of its spectrum, whatever way the layer takes.
TEST_P(FftSizes, ExtToPlainKeepsThePlainModes) {
  const field2d fe = random_field(s.nx_ext, s.ny_ext, 8);
  const spectrum2d kept = test::into(fft.make_spectrum(), fft, &fft_layer::fft_forward_truncate_into, fe);
  expect_fields_near(test::into(fft.make_field(), fft, &fft_layer::fft_ext_to_plain_into, fe),
                     test::into(fft.make_field(), fft, &fft_layer::fft_backward_into, kept), tol);
}

// The unscaled forward transform is the scaled one times the number of points.
TEST_P(FftSizes, UnscaledForwardIsTheScaledOneTimesThePoints) {
  const field2d fe = random_field(s.nx_ext, s.ny_ext, 9);
  spectrum2d unscaled = fft.make_spectrum_ext();
  fft.fft_forward_ext_unscaled_into(fe, unscaled);
  spectrum2d scaled = test::into(fft.make_spectrum_ext(), fft, &fft_layer::fft_forward_ext_into, fe);
  for (complex& c : scaled) c *= static_cast<double>(fft.fft_nxny_ext);
  expect_spectra_near(unscaled, scaled, tol);
}

INSTANTIATE_TEST_SUITE_P(Grids, FftSizes, ::testing::ValuesIn(all_sizes), [](const auto& p) {
  const sizes& s = p.param;
  return "g" + std::to_string(s.nx) + "x" + std::to_string(s.ny) + "_" + std::to_string(s.nx_ext) + "x" +
         std::to_string(s.ny_ext);
});

// ---- Padding and truncation in detail -------------------------------------------------------

class FftPadding : public ::testing::Test {
 protected:
  scratch_dir dir_;
  listing_capture quiet_;
};

TEST_F(FftPadding, RowsAndNyquistEntriesOnEightToTwelve) {
  fft_layer fft(8, 8, 12, 12, dir_.wisdom());
  spectrum2d sp(5, 8);
  for (int j = 0; j < 8; ++j)
    for (int i = 0; i < 5; ++i) sp(i, j) = complex(10.0 * j + i + 1, 0.5 * i - j);
  const spectrum2d p = test::into(fft.make_spectrum_ext(), fft, &fft_layer::fft_pad_spectrum_into, sp);
  ASSERT_EQ(p.nx(), 7);
  ASSERT_EQ(p.ny(), 12);
  // Columns 0..3 of the ky >= 0 rows 0..3 are copied; column 4 (Nyquist kx) is halved.
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p(i, j), sp(i, j));
    EXPECT_EQ(p(4, j), 0.5 * sp(4, j));
  }
  // Negative ky rows 5, 6, 7 go to 9, 10, 11.
  for (int j = 5; j < 8; ++j)
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p(i, j + 4), sp(i, j));
  // The Nyquist row 4 goes, halved, to rows 4 and 8; the corner is quartered.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(p(i, 4), 0.5 * sp(i, 4));
    EXPECT_EQ(p(i, 8), 0.5 * sp(i, 4));
  }
  EXPECT_EQ(p(4, 4), 0.25 * sp(4, 4));
  EXPECT_EQ(p(4, 8), 0.25 * sp(4, 4));
  // Everything beyond the plain range is zero.
  for (int j = 0; j < 12; ++j)
    for (int i = 5; i < 7; ++i) EXPECT_EQ(p(i, j), complex(0.0));
  for (int j = 5; j < 8; ++j)
    for (int i = 0; i < 7; ++i) EXPECT_EQ(p(i, j), complex(0.0));
}

TEST_F(FftPadding, CornerValueQuarteredAndRestored) {
  fft_layer fft(8, 8, 12, 12, dir_.wisdom());
  spectrum2d sp(5, 8);
  sp(4, 4) = 3.0;
  const spectrum2d p = test::into(fft.make_spectrum_ext(), fft, &fft_layer::fft_pad_spectrum_into, sp);
  EXPECT_EQ(p(4, 4), complex(0.75));
  EXPECT_EQ(p(4, 8), complex(0.75));
  const spectrum2d t = test::into(fft.make_spectrum(), fft, &fft_layer::fft_truncate_spectrum_into, p);
  EXPECT_EQ(t(4, 4), complex(3.0));
}

TEST_F(FftPadding, OneDimensionalEightToTwelve) {
  fft_layer fft(8, 1, 12, 1, dir_.wisdom());
  spectrum2d sp(5, 1);
  for (int i = 0; i < 5; ++i) sp(i, 0) = complex(i + 1.0, i == 0 || i == 4 ? 0.0 : 0.25 * i);
  const spectrum2d p = test::into(fft.make_spectrum_ext(), fft, &fft_layer::fft_pad_spectrum_into, sp);
  ASSERT_EQ(p.nx(), 7);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(p(i, 0), sp(i, 0));
  EXPECT_EQ(p(4, 0), complex(2.5));
  EXPECT_EQ(p(5, 0), complex(0.0));
  EXPECT_EQ(p(6, 0), complex(0.0));
  spectrum2d q = p;
  q(4, 0) = complex(2.5, 7.0);  // truncation keeps twice the real part only
  EXPECT_EQ(test::into(fft.make_spectrum(), fft, &fft_layer::fft_truncate_spectrum_into, q)(4, 0),
            complex(5.0, 0.0));
}

TEST_F(FftPadding, EqualNxhMeansNoColumnRule) {
  fft_layer fft(2, 1, 3, 1, dir_.wisdom());  // nxh = 2 on both grids
  spectrum2d sp(2, 1);
  sp(1, 0) = 4.0;
  const spectrum2d p = test::into(fft.make_spectrum_ext(), fft, &fft_layer::fft_pad_spectrum_into, sp);
  EXPECT_EQ(p(1, 0), complex(4.0));
  EXPECT_EQ(test::into(fft.make_spectrum(), fft, &fft_layer::fft_truncate_spectrum_into, p)(1, 0),
            complex(4.0));
}

TEST_F(FftPadding, EqualGridsCopy) {
  fft_layer fft(8, 8, 8, 8, dir_.wisdom());
  const spectrum2d sp = fft.fft_forward(random_field(8, 8, 11));
  const spectrum2d p = test::into(fft.make_spectrum_ext(), fft, &fft_layer::fft_pad_spectrum_into, sp);
  for (std::size_t n = 0; n < sp.size(); ++n) EXPECT_EQ(p[n], sp[n]);
  const field2d f = random_field(8, 8, 12);
  field2d g = f;
  fft.fft_dealias(g);
  expect_fields_near(g, f, tol);
}

TEST_F(FftPadding, TruncatingOnlyUnresolvedModesGivesZero) {
  fft_layer fft(8, 8, 12, 12, dir_.wisdom());
  spectrum2d high(7, 12);
  for (int j = 0; j < 12; ++j)
    for (int i = 0; i < 7; ++i) {
      const int m = j < 6 ? j : j - 12;  // ky index in transform order (-6 .. 5)
      if (i > 4 || m > 4 || m < -4) high(i, j) = complex(1.0 + i, j);
    }
  for (const complex& c : test::into(fft.make_spectrum(), fft, &fft_layer::fft_truncate_spectrum_into, high))
    EXPECT_EQ(c, complex(0.0));
}

// fft_dealias at the plain Nyquist: the +-ny/2 rows both receive the mean of the two.
TEST_F(FftPadding, DealiasAveragesTheNyquistPair) {
  fft_layer fft(8, 8, 12, 12, dir_.wisdom());
  spectrum2d s(7, 12);
  s(1, 4) = complex(1.0, 0.5);   // ky = +4
  s(1, 8) = complex(0.2, -0.3);  // ky = -4
  field2d f = test::into(fft.make_field_ext(), fft, &fft_layer::fft_backward_ext_into, s);
  fft.fft_dealias(f);
  const spectrum2d d = test::into(fft.make_spectrum_ext(), fft, &fft_layer::fft_forward_ext_into, f);
  const complex mean = 0.5 * (s(1, 4) + s(1, 8));
  EXPECT_LT(std::abs(d(1, 4) - mean), tol);
  EXPECT_LT(std::abs(d(1, 8) - mean), tol);
}

// ---- Hilbert transforms ---------------------------------------------------------------------

TEST(FftHilbert, TurnsCosineIntoSine) {
  scratch_dir dir;
  listing_capture quiet;
  fft_layer fft(16, 1, 24, 1, dir.wisdom());
  const field2d h =
      test::into(fft.make_field(), fft, &fft_layer::fft_hilbert_into, cosine(16, 1, 3, 0, 1.0, 0.0));
  expect_fields_near(h, cosine(16, 1, 3, 0, 1.0, -std::numbers::pi / 2), tol);
  for (double v : test::into(fft.make_field(), fft, &fft_layer::fft_hilbert_into, field2d(16, 1, 4.0)))
    EXPECT_NEAR(v, 0.0, tol);
  const field2d he =
      test::into(fft.make_field_ext(), fft, &fft_layer::fft_hilbert_ext_into, cosine(24, 1, 5, 0, 2.0, 0.3));
  expect_fields_near(he, cosine(24, 1, 5, 0, 2.0, 0.3 - std::numbers::pi / 2), tol);
}

TEST(FftHilbert, RefusesTwoDimensionalGrids) {
  scratch_dir dir;
  std::optional<fft_layer> fft;
  {
    listing_capture quiet;
    fft.emplace(8, 4, 12, 6, dir.wisdom());
  }
  EXPECT_EQ(listing_of_fatal(
                [&] { test::into(fft->make_field(), *fft, &fft_layer::fft_hilbert_into, field2d(8, 4)); }),
            " Hilbert only works for 1D array (ny = 1, ndim = 1).\n");
  EXPECT_EQ(listing_of_fatal([&] {
              test::into(fft->make_field_ext(), *fft, &fft_layer::fft_hilbert_ext_into, field2d(12, 6));
            }),
            " Hilbert only works for 1D array (ny = 1, ndim = 1).\n");
}

// ---- One-off transforms ---------------------------------------------------------------------

TEST(FftOneOff, ForwardFillsHalfAndLeavesTheRest) {
  const std::vector<double> x = {1.0, 2.0, -1.0, 0.5, 3.0};
  const std::vector<double> x_copy = x;
  std::vector<complex> xhat(6, complex(-9.0, -9.0));
  fft_1d_forward(xhat, 5, x);
  EXPECT_EQ(x, x_copy);
  for (int k = 0; k < 3; ++k) {
    complex want(0.0);
    for (int p = 0; p < 5; ++p) want += x[p] * std::polar(1.0, -two_pi * k * p / 5);
    EXPECT_LT(std::abs(xhat[k] - want / 5.0), tol) << k;
  }
  EXPECT_EQ(xhat[3], complex(-9.0, -9.0));
  EXPECT_EQ(xhat[5], complex(-9.0, -9.0));
  std::vector<double> back(5);
  fft_1d_backward(back, 5, xhat);
  for (int p = 0; p < 5; ++p) EXPECT_NEAR(back[p], x[p], tol);
}

// ---- Set-up, wisdom and failures ------------------------------------------------------------

TEST(FftLayer, WisdomImportedAndExported) {
  scratch_dir dir;
  {
    // Exported when the caller says: the line that new wisdom is calculated comes with the export,
    // and a layer given up before it (a run refused on its sea) neither writes nor says anything.
    listing_capture capture;
    {
      fft_layer refused(8, 4, 12, 6, dir.wisdom(), wisdom_export::by_caller);
      EXPECT_EQ(capture.text(), "");
    }
    EXPECT_EQ(capture.text(), "");
    EXPECT_FALSE(std::filesystem::exists(dir.wisdom()));
    fft_layer fft(8, 4, 12, 6, dir.wisdom(), wisdom_export::by_caller);
    fft.export_wisdom();
    EXPECT_EQ(capture.text(), " Info: FFTW wisdom file not found. Calculating new FFTW wisdom.\n");
    std::filesystem::remove(dir.wisdom());
  }
  {
    listing_capture capture;
    fft_layer fft(8, 4, 12, 6, dir.wisdom());
    EXPECT_EQ(capture.text(), " Info: FFTW wisdom file not found. Calculating new FFTW wisdom.\n");
  }
  EXPECT_TRUE(std::filesystem::exists(dir.wisdom()));
  {
    listing_capture capture;  // a second run in the same process finds the file
    fft_layer fft(8, 4, 12, 6, dir.wisdom());
    EXPECT_EQ(capture.text(), "");
    const field2d f = random_field(8, 4, 13);
    expect_fields_near(test::into(fft.make_field(), fft, &fft_layer::fft_backward_into, fft.fft_forward(f)),
                       f, tol);
  }
}

// Wisdom that cannot be written (its folder does not exist, a folder stands at its name where the
// rename fails; a full disk, a file-size limit) is told in a line with the reason, and the
// transforms work. No temporary file is left.
TEST(FftLayer, WisdomThatCannotBeWrittenIsTold) {
  struct row {
    const char* name;
    const char* reason;
  };
  for (const row r : {row{"gone/w.dat", "No such file or directory"}, row{"w.dat", "Is a directory"}}) {
    SCOPED_TRACE(r.name);
    scratch_dir dir;
    const std::filesystem::path folder = std::filesystem::path(dir.wisdom()).parent_path();
    std::filesystem::create_directory(folder / "w.dat");
    const std::string path = (folder / r.name).string();
    listing_capture capture;
    fft_layer fft(8, 4, 12, 6, path);
    EXPECT_TRUE(capture.text().ends_with(". Calculating new FFTW wisdom.\n Info: FFTW wisdom file " + path +
                                         " not written (" + r.reason + ").\n"))
        << capture.text();
    const field2d f = random_field(8, 4, 13);
    expect_fields_near(test::into(fft.make_field(), fft, &fft_layer::fft_backward_into, fft.fft_forward(f)),
                       f, tol);
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
  }
}

// A folder that keeps every name it gains (chattr +a) or changes none (+i) would keep the wisdom's
// temporary file too, as neither a rename nor a removal is allowed in it: no temporary file is made
// there, the line says why, and the transforms work. The flags come from the platform here, as the
// system would give them.
TEST(FftLayer, WisdomInALockedFolderIsNotWritten) {
  for (const file_lock lock : {file_lock::append_only, file_lock::immutable}) {
    SCOPED_TRACE(lock == file_lock::append_only ? "append-only" : "immutable");
    scratch_dir dir;
    const std::filesystem::path folder = std::filesystem::path(dir.wisdom()).parent_path();
    fake_platform fake;
    fake.locks[folder.string()] = lock;
    scoped_platform use(fake);
    listing_capture capture;
    fft_layer fft(8, 4, 12, 6, dir.wisdom());
    EXPECT_TRUE(capture.text().ends_with(" Info: FFTW wisdom file " + dir.wisdom() +
                                         " not written (Operation not permitted).\n"))
        << capture.text();
    EXPECT_TRUE(std::filesystem::is_empty(folder));
  }
}

// A wisdom file that cannot serve is passed over with a line that says why, and the run's own
// wisdom replaces it: a damaged flag field (on which FFTW's importer ends the process), a link to
// a device that never ends (/dev/full), a text that is not wisdom, a file whose read fails.
TEST(FftLayer, UnusableWisdomIsPassedOverAndReplaced) {
  struct row {
    const char* name;
    std::function<void(const std::string& path)> make;
    const char* reason;
  };
  const auto damaged = [](const std::string& path) {
    {
      listing_capture quiet;
      fft_layer fft(8, 4, 12, 6, path);
    }
    std::ifstream in(path);
    std::string header, entry, rest, line;
    std::getline(in, header);
    std::getline(in, entry);
    while (std::getline(in, line)) rest += line + "\n";
    // "  (name 0 #xL #xU ...)": the first flag field beyond what FFTW keeps of it.
    const std::size_t flag = entry.find(" #x");
    ASSERT_NE(flag, std::string::npos) << entry;
    entry = entry.substr(0, flag) + " #x7fffffff" + entry.substr(entry.find(' ', flag + 1));
    std::ofstream(path) << header << "\n" << entry << "\n" << rest;
  };
  const row rows[] = {
      {"damaged flag", damaged, "damaged, or from another FFTW"},
      {"link to /dev/full",
       [](const std::string& path) { std::filesystem::create_symlink("/dev/full", path); },
       "not a regular file"},
      {"not wisdom", [](const std::string& path) { std::ofstream(path) << "my notes\n"; }, "not FFTW wisdom"},
      // A regular file whose read fails: /proc/self/mem at address 0, which is never mapped.
      {"link to /proc/self/mem",
       [](const std::string& path) { std::filesystem::create_symlink("/proc/self/mem", path); },
       "its read failed: Input/output error"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    if (std::string(r.name) == "link to /dev/full" && !std::filesystem::exists("/dev/full")) continue;
    scratch_dir dir;
    r.make(dir.wisdom());
    {
      listing_capture capture;
      fft_layer fft(8, 4, 12, 6, dir.wisdom());
      EXPECT_EQ(capture.text(), " Info: FFTW wisdom file " + dir.wisdom() + " not used (" + r.reason +
                                    "). Calculating new FFTW wisdom.\n");
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(dir.wisdom())));
    listing_capture capture;  // the next run reads the new file
    fft_layer fft(8, 4, 12, 6, dir.wisdom());
    EXPECT_EQ(capture.text(), "");
  }
}

TEST(FftLayer, FromGrids) {
  scratch_dir dir;
  listing_capture quiet;
  const grid plain(8, 4, 4.0, 2.0, 1, 1, 9.81, -1.0);
  const grid ext(8, 4, 4.0, 2.0, 2, 2, 9.81, -1.0);
  fft_layer fft(plain, ext, dir.wisdom());
  EXPECT_EQ(fft.fft_nx, 8);
  EXPECT_EQ(fft.fft_ny, 4);
  EXPECT_EQ(fft.fft_nx_ext, 12);
  EXPECT_EQ(fft.fft_ny_ext, 6);
}

TEST(FftLayer, UnusableSizesAreRefused) {
  scratch_dir dir;
  EXPECT_NE(
      listing_of_fatal([&] { fft_layer f(70000, 70000, 70000, 70000, dir.wisdom()); }).find("does not fit"),
      std::string::npos);
  EXPECT_NE(listing_of_fatal([&] { fft_layer f(0, 1, 4, 1, dir.wisdom()); }).find("not usable"),
            std::string::npos);
  EXPECT_NE(listing_of_fatal([&] { fft_layer f(8, 4, 6, 4, dir.wisdom()); }).find("not usable"),
            std::string::npos);
  EXPECT_NE(listing_of_fatal([&] { fft_layer f(8, 1, 12, 2, dir.wisdom()); }).find("not usable"),
            std::string::npos);
  // The process is still fine for a layer after the refusals.
  listing_capture quiet;
  fft_layer ok(6, 5, 9, 7, dir.wisdom());
  const field2d f = random_field(6, 5, 14);
  expect_fields_near(test::into(ok.make_field(), ok, &fft_layer::fft_backward_into, ok.fft_forward(f)), f,
                     tol);
}

TEST(FftLayer, PlanHandleIsMoveOnly) {
  static_assert(!std::is_copy_constructible_v<fftw_plan_handle>);
  static_assert(std::is_nothrow_move_constructible_v<fftw_plan_handle>);
  static_assert(!std::is_copy_constructible_v<fft_layer> && !std::is_move_constructible_v<fft_layer>);
  std::vector<double> x(4);
  std::vector<complex> c(3);
  fftw_plan_handle a(
      fftw_plan_dft_r2c_1d(4, x.data(), reinterpret_cast<fftw_complex*>(c.data()), FFTW_ESTIMATE));
  ASSERT_TRUE(a);
  fftw_plan_handle b(std::move(a));
  EXPECT_FALSE(a);
  EXPECT_TRUE(b);
}

// The sizes a message advises: the largest n of at most the limit with no prime factor above 5,
// checked against a search by trial division.
TEST(FastFftSize, LargestProductOfTwoThreeAndFiveAtMost) {
  const auto smooth = [](long long n) {
    for (long long p : {2, 3, 5})
      while (n % p == 0) n /= p;
    return n == 1;
  };
  for (long long limit = 1; limit <= 5000; ++limit) {
    long long expected = limit;
    while (!smooth(expected)) --expected;
    ASSERT_EQ(largest_fast_fft_size_at_most(limit), expected) << limit;
  }
  EXPECT_EQ(largest_fast_fft_size_at_most(0), 0);
  EXPECT_EQ(largest_fast_fft_size_at_most(2147483647), 2125764000);  // 2^5 3^12 5^3
}

}  // namespace
}  // namespace nerix
