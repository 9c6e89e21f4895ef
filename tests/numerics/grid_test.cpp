/*
 * Checks how the grid is built from point counts, largest wavenumbers, dealiasing factors, gravity
 * and depth, which are passed in the constructor order (nx, ny, kxmax, kymax, fx, fy, gravity,
 * depth). It covers axis sizes and spacings, wavenumber vectors in transform order, the half,
 * quarter and full layouts of kx, ky and k, the coordinate fields, the depth-dependent dispersion
 * caches and their accessors, and the two kinds of breaking filter. Each case compares members or
 * accessor results with values worked out by hand. Sizes whose products overflow, and bad filter
 * calls, go through capture helpers that return the listing text or the stop outcome.
 */
#include "numerics/grid.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "common/fatal_capture.hpp"
#include "framework/fatal.hpp"
#include "framework/listing.hpp"

namespace nerix {
namespace {

using test::listing_of_fatal;

constexpr double pi = std::numbers::pi;

// Asserts equal length first so the loop never indexes past got; a failed length check returns
// from this helper only, and the caller goes on.
void expect_vector(const std::vector<double>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_DOUBLE_EQ(got[i], want[i]) << "entry " << i;
}

// One x-axis case: the constructor inputs n, f and kmax, then the expected size, spacings, length
// and parity, and the full wavenumber vector when want_full is non-empty.
struct axis_case {
  int n, f;
  double kmax;
  int want_n;
  double want_kmax, want_dk, want_d, want_l;
  bool want_even;
  std::vector<double> want_full;  // kx_vector_full in units of dk
};

TEST(Grid, XAxisFromSizeAndDealiasingFactor) {
  // Traced from the cases: nx = floor(n (f+1)/2), kxmax = kmax (f+1)/2, dkx = kmax/(n/2) from the
  // input count, dx = pi/kxmax and lx = nx dx. For example, 5 points with f = 2 give nx 7, kxmax
  // 3, dkx 0.8, dx pi/3 and lx 7 pi/3. Factors 0 and -2 give the same axis as factor 1.
  const axis_case cases[] = {
      {8, 1, 4.0, 8, 4.0, 1.0, pi / 4, 2 * pi, true, {0, 1, 2, 3, -4, -3, -2, -1}},
      {8, 3, 4.0, 16, 8.0, 1.0, pi / 8, 2 * pi, true, {}},
      // 5*3/2 drops half a point: the dealiased domain is shorter than the plain 5 pi/kxmax.
      {5, 2, 2.0, 7, 3.0, 0.8, pi / 3, 7 * pi / 3, false, {0, 1, 2, 3, -3, -2, -1}},
      {8, 0, 4.0, 8, 4.0, 1.0, pi / 4, 2 * pi, true, {}},
      {8, -2, 4.0, 8, 4.0, 1.0, pi / 4, 2 * pi, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("nx " + std::to_string(c.n) + " fx " + std::to_string(c.f));
    const grid g(c.n, 1, c.kmax, 0.0, c.f, 1, 9.81, -1.0);
    EXPECT_EQ(g.nx, c.want_n);
    // nxh = nx/2 + 1 is the column count of the half layout: 5 for nx 8 and 4 for nx 7.
    EXPECT_EQ(g.nxh, c.want_n / 2 + 1);
    EXPECT_DOUBLE_EQ(g.kxmax, c.want_kmax);
    EXPECT_DOUBLE_EQ(g.dkx, c.want_dk);
    EXPECT_DOUBLE_EQ(g.dx, c.want_d);
    EXPECT_DOUBLE_EQ(g.lx, c.want_l);
    EXPECT_EQ(g.nx_even, c.want_even);
    // With one row, nxny is just nx and nxny2 is twice that.
    EXPECT_EQ(g.nxny, g.nx);
    EXPECT_EQ(g.nxny2, 2 * g.nx);
    if (!c.want_full.empty()) {
      std::vector<double> want;
      // want_full is stored in units of dk, so each entry is scaled before comparing.
      for (double m : c.want_full) want.push_back(m * c.want_dk);
      expect_vector(g.kx_vector_full, want);
    }
    // kx_vector holds only the non-negative half, i dkx, with nxh entries.
    ASSERT_EQ(g.kx_vector.size(), static_cast<std::size_t>(g.nxh));
    for (int i = 0; i < g.nxh; ++i) EXPECT_DOUBLE_EQ(g.kx_vector[i], i * c.want_dk);
  }
}

TEST(Grid, OneDimensionalGrid) {
  // fy 1 and fy 2 both leave one row, since floor(1 (fy+1)/2) is 1, and the grid is then 1-D
  // despite the kymax of 3.0 passed in.
  for (int fy : {1, 2}) {
    const grid g(8, 1, 4.0, 3.0, 1, fy, 9.81, 2.0);
    EXPECT_EQ(g.ny, 1);
    EXPECT_EQ(g.ndim, 1);
    EXPECT_EQ(g.nyh, 1);
    // On a one-row grid dky and dy read 1 while kymax and ly read 0.
    EXPECT_EQ(g.dky, 1.0);
    EXPECT_EQ(g.dy, 1.0);
    EXPECT_EQ(g.kymax, 0.0);
    EXPECT_EQ(g.ly, 0.0);
    EXPECT_FALSE(g.ny_even);
    expect_vector(g.ky_vector, {0.0});
    expect_vector(g.y_vector, {0.0});
    // With ky zero everywhere, the modulus equals kx at each point of the half layout.
    for (std::size_t n = 0; n < g.k.size(); ++n) {
      EXPECT_EQ(g.ky[n], 0.0);
      EXPECT_EQ(g.k[n], g.kx[n]);
    }
    for (double v : g.y) EXPECT_EQ(v, 0.0);
    expect_vector(g.get_ky_vector_quarter(), {0.0});
    // The full-layout modulus is |kx| also where kx is negative.
    const field2d kf = g.get_k_full();
    for (int i = 0; i < g.nx; ++i) EXPECT_DOUBLE_EQ(kf(i, 0), std::abs(g.kx_vector_full[i]));
  }
  // A y factor of 3 on one row gives a candidate of two points: a two-row 2-D grid.
  const grid two_rows(8, 1, 4.0, 3.0, 1, 3, 9.81, 2.0);
  EXPECT_EQ(two_rows.ny, 2);
  EXPECT_EQ(two_rows.ndim, 2);
}

TEST(Grid, TwoDimensionalYAxisInTransformOrder) {
  // ny 4 with kymax 2 gives dky = 2/(4/2) = 1 and dy = pi/kymax = pi/2, so ly = 4 dy = 2 pi.
  const grid even(8, 4, 4.0, 2.0, 1, 1, 9.81, -1.0);
  EXPECT_EQ(even.ndim, 2);
  EXPECT_EQ(even.nyh, 3);
  EXPECT_TRUE(even.ny_even);
  EXPECT_DOUBLE_EQ(even.dky, 1.0);
  EXPECT_DOUBLE_EQ(even.dy, pi / 2);
  EXPECT_DOUBLE_EQ(even.ly, 2 * pi);
  // Transform order: the non-negative values come first, then the Nyquist value -2, then the
  // negatives.
  expect_vector(even.ky_vector, {0, 1, -2, -1});
  // Half layout: ky spread over the columns, the Nyquist row negative.
  EXPECT_EQ(even.ky.nx(), 5);
  EXPECT_EQ(even.ky.ny(), 4);
  for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(even.ky(i, 2), -2.0);
  // Quarter layout: both non-negative, the Nyquist ky positive here.
  const field2d kyq = even.get_ky_quarter();
  const field2d kxq = even.get_kx_quarter();
  ASSERT_EQ(kyq.nx(), 5);
  ASSERT_EQ(kyq.ny(), 3);
  // In the quarter layout both indices count up from zero, so with dkx = dky = 1 the values are
  // simply i and j.
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 3; ++j) {
      EXPECT_DOUBLE_EQ(kyq(i, j), j * 1.0);
      EXPECT_DOUBLE_EQ(kxq(i, j), i * 1.0);
    }

  const grid odd(8, 5, 4.0, 2.0, 1, 1, 9.81, -1.0);
  // Odd ny 5 gives dky = 2/2.5 = 0.8, with two positive and two negative entries and no Nyquist
  // entry.
  expect_vector(odd.ky_vector, {0, 0.8, 1.6, -1.6, -0.8});
  EXPECT_FALSE(odd.ny_even);

  // Dealiased in y: more rows, the same dky.
  const grid ext(8, 4, 4.0, 2.0, 1, 3, 9.81, -1.0);
  // fy 3 doubles the rows to 8 and kymax to 4, while dky stays at 1.
  EXPECT_EQ(ext.ny, 8);
  EXPECT_DOUBLE_EQ(ext.dky, 1.0);
  EXPECT_DOUBLE_EQ(ext.kymax, 4.0);
  expect_vector(ext.ky_vector, {0, 1, 2, 3, -4, -3, -2, -1});
}

TEST(Grid, CoordinatesAndModulus) {
  // A 6 by 5 grid; x and y are full-size fields indexed (i, j), with i along x.
  const grid g(6, 5, 3.0, 2.5, 1, 1, 9.81, -1.0);
  ASSERT_EQ(g.x.nx(), 6);
  ASSERT_EQ(g.x.ny(), 5);
  for (int j = 0; j < 5; ++j)
    for (int i = 0; i < 6; ++i) {
      EXPECT_DOUBLE_EQ(g.x(i, j), i * g.dx);
      EXPECT_DOUBLE_EQ(g.y(i, j), j * g.dy);
    }
  for (int j = 0; j < g.ny; ++j)
    for (int i = 0; i < g.nxh; ++i) EXPECT_DOUBLE_EQ(g.k(i, j), std::hypot(i * g.dkx, g.ky_vector[j]));
  // The full-layout accessors spread the signed kx_vector_full over all nx columns.
  const field2d kxf = g.get_kx_full();
  const field2d kyf = g.get_ky_full();
  const field2d kf = g.get_k_full();
  for (int j = 0; j < g.ny; ++j)
    for (int i = 0; i < g.nx; ++i) {
      EXPECT_DOUBLE_EQ(kxf(i, j), g.kx_vector_full[i]);
      EXPECT_DOUBLE_EQ(kyf(i, j), g.ky_vector[j]);
      EXPECT_DOUBLE_EQ(kf(i, j), std::hypot(g.kx_vector_full[i], g.ky_vector[j]));
    }
}

// The dispersion caches against omega^2 = g k tanh(k h) evaluated here directly.
TEST(Grid, DispersionCachesSatisfyLinearDispersion) {
  // Depth 2 is finite; 0 and -1 both act as deep water, where tanh(kh) is taken as 1 and sech(kh)
  // as 0.
  for (double h : {2.0, 0.0, -1.0}) {
    SCOPED_TRACE(h);
    const double gr = 9.81;
    const grid g(7, 4, 1.5, 1.0, 1, 1, gr, h);
    const field2d omega = g.get_omega();
    for (int j = 0; j < g.ny; ++j)
      for (int i = 0; i < g.nxh; ++i) {
        // k is recomputed from the spacing and ky_vector rather than read from the grid, so the
        // caches are checked against independent values.
        const double k = std::hypot(i * g.dkx, g.ky_vector[j]);
        const double t = h > 0 ? std::tanh(k * h) : 1.0;
        const double w = std::sqrt(gr * k * t);
        EXPECT_NEAR(g.tanhkh(i, j), t, 1e-15);
        EXPECT_NEAR(omega(i, j), w, 1e-14);
        EXPECT_NEAR(g.sqrt_omega_2g(i, j), std::sqrt(w / (2 * gr)), 1e-15);
        if (k > 0) {
          EXPECT_NEAR(g.sqrt_g_2omega(i, j), std::sqrt(gr / (2 * w)), 1e-14);
        } else {
          EXPECT_EQ(g.sqrt_g_2omega(i, j), 0.0);  // zero wavenumber: guarded, not infinite
        }
      }
    for (int j = 0; j < g.ny; ++j)
      for (int i = 0; i < g.nx; ++i) {
        const double k = std::hypot(g.kx_vector_full[i], g.ky_vector[j]);
        const double t = h > 0 ? std::tanh(k * h) : 1.0;
        const double w = std::sqrt(gr * k * t);
        EXPECT_NEAR(g.omega_full(i, j), w, 1e-14);
        EXPECT_NEAR(g.sqrt_omega_2g_full(i, j), std::sqrt(w / (2 * gr)), 1e-15);
        if (k > 0) {
          EXPECT_NEAR(g.sqrt_g_2omega_full(i, j), std::sqrt(gr / (2 * w)), 1e-14);
        }
      }
    // The (0,0) mode has k = 0, so omega and the guarded sqrt(g/(2 omega)) are exactly zero in the
    // full layout too.
    EXPECT_EQ(g.omega_full(0, 0), 0.0);
    EXPECT_EQ(g.sqrt_g_2omega_full(0, 0), 0.0);
    const field2d sech = g.get_sechkh();
    // sech is checked over the half-layout field, one value per entry of g.k.
    for (std::size_t n = 0; n < sech.size(); ++n)
      EXPECT_NEAR(sech[n], h > 0 ? 1.0 / std::cosh(g.k[n] * h) : 0.0, 1e-15);
  }
}

TEST(Grid, FiniteDepthAtUnitWavenumber) {
  const grid g(8, 1, 4.0, 0.0, 1, 1, 9.81, 2.0);  // dkx = 1: column 1 is k = 1
  EXPECT_DOUBLE_EQ(g.tanhkh(1, 0), std::tanh(2.0));
  EXPECT_DOUBLE_EQ(g.get_omega()(1, 0), std::sqrt(9.81 * std::tanh(2.0)));
  EXPECT_DOUBLE_EQ(g.get_sechkh()(1, 0), 1.0 / std::cosh(2.0));
}

TEST(Grid, CachesEqualTheirAccessors) {
  // fx 3 and fy 2 dealias both axes, so this also covers a grid larger than its inputs: nx 14 and
  // ny 6.
  const grid g(7, 4, 1.5, 1.0, 3, 2, 9.81, 3.0);
  // An ASSERT inside the lambda returns from the lambda only, so one shape mismatch does not stop
  // the remaining comparisons.
  auto same = [](const field2d& a, const field2d& b) {
    ASSERT_EQ(a.nx(), b.nx());
    ASSERT_EQ(a.ny(), b.ny());
    // Exact equality: each cached member and its accessor must hold the same bits.
    for (std::size_t n = 0; n < a.size(); ++n) EXPECT_EQ(a[n], b[n]);
  };
  same(g.kx, g.get_kx());
  same(g.ky, g.get_ky());
  same(g.k, g.get_k());
  same(g.tanhkh, g.get_tanhkh());
  same(g.x, g.get_x());
  same(g.y, g.get_y());
  same(g.sqrt_g_2omega, g.get_sqrt_g_2omega());
  same(g.sqrt_omega_2g, g.get_sqrt_omega_2g());
  same(g.sqrt_g_2omega_full, g.get_sqrt_g_2omega_full());
  same(g.sqrt_omega_2g_full, g.get_sqrt_omega_2g_full());
  same(g.omega_full, g.get_omega_full());
  EXPECT_EQ(g.x_vector, g.get_x_vector());
  EXPECT_EQ(g.y_vector, g.get_y_vector());
}

TEST(Grid, SizesThatOverflowAreRefused) {
  // 70000 squared is 4.9e9, past the largest 32-bit signed value of about 2.1e9, so the nx*ny
  // check refuses it.
  const std::string text = listing_of_fatal([] { grid g(70000, 70000, 1.0, 1.0, 1, 1, 9.81, -1.0); });
  EXPECT_NE(text.find("nx*ny"), std::string::npos) << text;
  // 2e9 points with fx 3 would need nx*(fx+1) = 8e9 before halving.
  EXPECT_NE(listing_of_fatal([] { grid g(2000000000, 1, 1.0, 0.0, 3, 1, 9.81, -1.0); }).find("nx*(fx+1)"),
            std::string::npos);
  // 40000 squared is 1.6e9 and passes the first check, but twice that, 3.2e9, does not.
  EXPECT_NE(listing_of_fatal([] { grid g(40000, 40000, 1.0, 1.0, 1, 1, 9.81, -1.0); }).find("2*nx*ny"),
            std::string::npos);
}

// ---- Breaking filter ------------------------------------------------------------------------

TEST(GridFilter, EllipticalCutOffOneDimensional) {
  const grid g(8, 1, 4.0, 0.0, 1, 1, 9.81, -1.0);  // kx = 0..4, semi-axis 0.5*4 = 2
  // Type 1 keeps points on or inside the ellipse with semi-axes fc kxmax and fc kymax; here ky is
  // zero at every point.
  const field2d w = g.get_kxky_filter(1, 0.5);
  const double want[] = {1, 1, 1, 0, 0};  // kx = 2 lies on the cut-off and is kept
  for (int i = 0; i < 5; ++i) EXPECT_EQ(w(i, 0), want[i]) << i;
  // With fc = 1 the Nyquist column is on the ellipse at ky = 0.
  EXPECT_EQ(g.get_kxky_filter(1, 1.0)(4, 0), 1.0);
}

TEST(GridFilter, EllipticalCutOffTwoDimensionalIsSymmetricInKy) {
  // 8 by 8 points with kxmax = kymax = 4 give dkx = dky = 1, so index i is kx and j, up to 4, is
  // ky.
  const grid g(8, 8, 4.0, 4.0, 1, 1, 9.81, -1.0);
  const field2d w = g.get_kxky_filter(1, 0.75);  // semi-axes 3 and 3
  // Row j holds ky = j and row 8 - j holds -j, so the weight may depend only on |ky|.
  for (int j = 1; j < 8; ++j)
    for (int i = 0; i < 5; ++i) EXPECT_EQ(w(i, j), w(i, 8 - j)) << i << "," << j;
  // For (4,3): 16/9 + 9/9 > 1.
  EXPECT_EQ(w(4, 3), 0.0);  // a corner beyond the ellipse
  EXPECT_EQ(w(3, 0), 1.0);  // on the ellipse
  EXPECT_EQ(w(2, 2), 1.0);  // 4/9 + 4/9 < 1
  EXPECT_EQ(w(3, 1), 0.0);  // 1 + 1/9 > 1
}

TEST(GridFilter, ExponentialRollOff) {
  // 64 points with kxmax 32 give dkx 1, so column i is kx = i.
  const grid g(64, 1, 32.0, 0.0, 1, 1, 9.81, -1.0);  // dkx = 1
  const double kp = 2.0, b1 = 1.5, b2 = 4.0;         // kp*beta_1 = 3
  // Type 2 weights each point by exp(-(k/(kp beta_1))^beta_2); at k = 3 the exponent is 1.
  const field2d w = g.get_kxky_filter(2, std::nullopt, kp, b1, b2);
  EXPECT_EQ(w(0, 0), 1.0);
  EXPECT_DOUBLE_EQ(w(3, 0), std::exp(-1.0));
  for (int i = 0; i < g.nxh; ++i) {
    const double p = std::pow(i / 3.0, b2);
    // (i/3)^4 first passes 30 at i = 8: (8/3)^4 is about 50.6, while (7/3)^4 is about 29.6.
    if (p > 30.0) {
      EXPECT_EQ(w(i, 0), 0.0) << i;  // exactly zero in the far tail
    } else {
      EXPECT_DOUBLE_EQ(w(i, 0), std::exp(-p)) << i;
    }
  }
  // Type 1 ignores kp..beta_2 and type 2 ignores fc.
  EXPECT_EQ(g.get_kxky_filter(2, 0.1, kp, b1, b2)[3], w[3]);
}

TEST(GridFilter, InvalidCallsEndTheRun) {
  const grid g(8, 1, 4.0, 0.0, 1, 1, 9.81, -1.0);
  // Type 1 without fc: the message, with a leading colon, reaches the run-time's error stop, and
  // the framework is not ended.
  const test::fatal_outcome no_fc = test::run_to_fatal([&] { g.get_kxky_filter(1); });
  EXPECT_EQ(no_fc.stop_text, ": Missing input arguments in grid::get_kxky_filter.");
  EXPECT_FALSE(no_fc.end_framework);  // the run-time's error stop
  // Type 2 without beta_1: the message goes to the listing with a leading space, and the framework
  // is ended.
  const test::fatal_outcome no_kp =
      test::run_to_fatal([&] { g.get_kxky_filter(2, 1.0, 2.0, std::nullopt, 3.0); });
  EXPECT_EQ(no_kp.listing, " : Missing input arguments in grid::get_kxky_filter.\n");
  EXPECT_TRUE(no_kp.end_framework);
  // Types 0 and 3 lie just below and just above the accepted types 1 and 2.
  for (int breaking : {0, 3})
    EXPECT_EQ(listing_of_fatal([&] { g.get_kxky_filter(breaking, 1.0, 1.0, 1.0, 1.0); }),
              " :Illegal value of breaking in grid::get_kxky_filter.\n");
}

}  // namespace
}  // namespace nerix
