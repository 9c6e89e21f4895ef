// The depth component: the bathymetry table on both grids, the checks that end the run, the
// weights of method 2, and both vertical velocities against linear theory over a flat and a
// rippled bottom (the check of method 2's blend: blend_check_test.cpp).
#include "physics/depth.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "common/fatal_capture.hpp"
#include "common/transforms.hpp"
#include "framework/fatal.hpp"
#include "framework/listing.hpp"
#include "framework/platform.hpp"
#include "framework/stop_request.hpp"
#include "numerics/dispersion.hpp"
#include "physics_setup.hpp"

namespace nerix {
namespace {

using test::gravity;
using test::physics_setup;
using test::pi;
using test::table_at;

// The dealiased grid's x with one more point, x = Lx.
std::vector<double> dealiased_x_and_end(const physics_setup& s) {
  std::vector<double> x = s.dealiased.x_vector;
  x.push_back(s.dealiased.lx);
  return x;
}

TEST(DepthTable, BathymetryIsInterpolatedToBothGrids) {
  physics_setup s(16, 80.0);  // plain dx = 5, dealiased dx = 2.5
  s.in.NML.BATHYMETRY_FILE = s.write("bathymetry.dat",
                                     "! a sloping beach\n"
                                     "\n"
                                     "0.0 2.0   # at the seam\n"
                                     "80.0, 10.0\n");
  const depth d(s.in, s.plain, s.dealiased, *s.fft);
  ASSERT_EQ(d.depth_x().size(), 16u);
  for (std::size_t i = 0; i < 16; ++i) EXPECT_NEAR(d.depth_x()[i], 2.0 + 0.1 * s.plain.x_vector[i], 1e-13);
  for (int i = 0; i < 32; ++i) EXPECT_NEAR(d.depth_dealiased()(i, 0), 2.0 + 0.1 * 2.5 * i, 1e-13);
  // The mean depth is midway between the extremes at the dealiased points (the last is 77.5).
  EXPECT_NEAR(d.h0(), 0.5 * (2.0 + (2.0 + 0.1 * 77.5)), 1e-13);
}

TEST(DepthTable, TablesThatDoNotFitTheGridEndTheRun) {
  struct table_case {
    const char* name;
    std::string text;
    const char* message;  // after "Error reading file <name>"; nullptr: accepted
    int fx = 3;
  };
  // Plain grid to x = 75, dealiased grid (FX 3) to x = 77.5. A table that ends between the two
  // misses a point the user's grid does not have: the refusal names the dealiased grid.
  const table_case cases[] = {
      {"x not increasing", "0 2\n50 3\n# a comment\n40 4\n100 5\n",
       ", line 4: Input to interpolation routine x_in is not sorted (should be strictly increasing). x = "
       "40.0 on line 4 is not above x = 50.0 on line 2.\n"},
      // A stray x far above the rest breaks the order on its own line, not on the next one.
      {"a stray x, followed by lines in order", "0 2\n20 2\n1e300 3\n60 4\n100 5\n",
       ", line 3: Input to interpolation routine x_in is not sorted (should be strictly increasing). x = "
       "1E+300 on line 3 is not below x = 60.0 on line 4.\n"},
      {"a stray x before the last line", "0 2\n20 2\n1e30 3\n100 5\n",
       ", line 3: Input to interpolation routine x_in is not sorted (should be strictly increasing). x = "
       "1E+30 on line 3 is not below x = 100.0 on line 4.\n"},
      {"a first x far above the rest", "1000 2\n0 2\n100 5\n",
       ", line 1: Input to interpolation routine x_in is not sorted (should be strictly increasing). x = "
       "1000.0 on line 1 is not below x = 0.0 on line 2.\n"},
      {"ends between the two grids' last x", "0 2\n76 5\n",
       ", line 2: Interpolation value is outside valid range. Extrapolation not supported. The table ends "
       "at x = 76.0, before x = 77.5, the last point of the dealiased grid (32 points, where the grid has "
       "16), on which the nonlinear terms of order M are formed; a table that reaches the end of the "
       "domain, x = 80.0, covers both grids.\n"},
      {"ends before the last x of a grid without dealiasing", "0 2\n74 5\n",
       ", line 2: Interpolation value is outside valid range. Extrapolation not supported. The table ends "
       "at x = 74.0, before the last grid x = 75.0.\n",
       1},
      {"starts after 0", "\n1 2\n100 5\n",
       ", line 2: Interpolation value is outside valid range. Extrapolation not supported. The table "
       "begins at x = 1.0, after the first grid x = 0.0.\n"},
      {"one line", "0 2\n", ": Input to interpolation routine x_in has fewer than two points.\n"},
      {"a depth that is no number", "0 2\n40 NaN\n80 5\n",
       ", line 2: the value 'NaN' is not a finite number.\n"},
      {"ends exactly at the dealiased grid's last x", "0 2\n77.5 5\n", nullptr},
  };
  for (const table_case& c : cases) {
    SCOPED_TRACE(c.name);
    physics_setup s(16, 80.0, c.fx);
    const std::string path = s.write("bathymetry.dat", c.text);
    s.in.NML.BATHYMETRY_FILE = path;
    listing_capture listing;
    if (c.message == nullptr) {
      EXPECT_NO_THROW(depth(s.in, s.plain, s.dealiased, *s.fft));
      EXPECT_EQ(listing.text(), "");
    } else {
      EXPECT_THROW(depth(s.in, s.plain, s.dealiased, *s.fft), fatal_stop);
      EXPECT_EQ(listing.text(), " Error reading file " + path + c.message);
    }
  }
}

// A bathymetry holds water: a depth that is not positive, or not a normal 4-byte real (the bounds
// of the depth H), is refused as the file is read, naming its line. A table flat up to the rounding of the
// interpolation is flat for method 2; depths whose responses to the peak wave (Tp = 8 s) cannot be told
// apart, by a depth that varies too little or by water deep at every depth, are refused naming the file.
TEST(DepthTable, DepthsThatAreNotWaterOrTooAlikeForMethod2) {
  struct bathymetry_case {
    const char* name;
    std::string text;
    bool at_read;      // refused while reading the file (else by the set-up of method 2)
    std::string what;  // the refusal after the file name; empty: accepted
  };
  const bathymetry_case cases[] = {
      {"a dry point", "0 2\n40 0\n80 10\n", true,
       ", line 2: the depth 0.0 is not positive; the table must hold water depths."},
      {"a negative depth below a comment", "# beach\n0 2\n40 -1.5\n80 10\n", true,
       ", line 3: the depth -1.5 is not positive; the table must hold water depths."},
      {"a depth beyond the 4-byte reals", "0 2\n40 1e300\n80 10\n", true,
       ", line 2: the depth 1E+300 is beyond the range of the 4-byte reals, as the depth H may not be."},
      // Without the bound 5E-324 reached method 2, whose dispersion relation came out as NaN.
      {"a depth of the smallest double", "0 2\n40 5e-324\n80 10\n", true,
       ", line 2: the depth 5E-324 is below 1.2E-38, the smallest normal 4-byte real, as the depth H may not "
       "be."},
      {"a depth just below the bound", "0 2\n40 1.1e-38\n80 10\n", true,
       ", line 2: the depth 1.1E-38 is below 1.2E-38, the smallest normal 4-byte real, as the depth H may "
       "not "
       "be."},
      {"a depth just inside the bound", "0 2\n40 1.2e-38\n80 10\n", false,
       " cannot be weighted for vardepth = 2: at x = "},
      {"flat, but not after interpolation", "-100 20\n100000 20\n", false, ""},
      {"varying by a millionth", "0 20\n80 20.00002\n", false,
       " cannot be weighted for vardepth = 2: at x = "},
      {"deep water at every depth", "0 150\n80 200\n", false,
       " cannot be weighted for vardepth = 2: at x = "},
  };
  for (const bathymetry_case& c : cases) {
    SCOPED_TRACE(c.name);
    physics_setup s(16, 80.0);
    const std::string path = s.write("bathymetry.dat", c.text);
    s.in.NML.BATHYMETRY_FILE = path;
    listing_capture listing;
    try {
      depth d(s.in, s.plain, s.dealiased, *s.fft);
      d.setup(2.0 * pi / 8.0);
      EXPECT_TRUE(c.what.empty()) << "accepted";
      for (std::size_t p = 0; p < d.coef_href().size(); ++p) EXPECT_EQ(d.coef_href()[p], 1.0);
    } catch (const fatal_stop&) {
      ASSERT_FALSE(c.what.empty()) << listing.text();
      const std::string expected = c.at_read ? " Error reading file " + path + c.what + "\n"
                                             : " Error: The depth in the bathymetry file " + path + c.what;
      EXPECT_EQ(listing.text().substr(0, expected.size()), expected);
    }
  }
}

// ---- Method 2: set-up ---------------------------------------------------------------------------

TEST(DepthSetup, APeakFrequencyThatIsNotPositiveEndsTheRun) {
  for (const double omegap : {0.0, -0.7, std::nan("")}) {
    SCOPED_TRACE(omegap);
    physics_setup s(16, 80.0);
    s.in.NML.BATHYMETRY_FILE = s.write("bathymetry.dat", "0 2\n80 10\n");
    depth d(s.in, s.plain, s.dealiased, *s.fft);
    listing_capture listing;
    EXPECT_THROW(d.setup(omegap), fatal_stop);
    EXPECT_EQ(listing.text(),
              " Invalid peak frequency omegap, check initial condition or influxing signal.\n");
  }
}

// The weights blend the deepest, reference and shallowest depth so that tanh(kp h), the
// frequency and the group velocity at the local peak wavenumber are those of the local depth.
TEST(DepthSetup, WeightsReproduceTheLocalDispersionAtThePeakWavenumber) {
  physics_setup s(32, 200.0);
  s.in.NML.BATHYMETRY_FILE = s.write("bathymetry.dat", "0 4\n100 20\n200 6\n");
  s.in.NML.ALPHA_DEPTH = 0.3;
  depth d(s.in, s.plain, s.dealiased, *s.fft);
  const double omegap = 2.0 * pi / 8.0;
  d.setup(omegap);
  const const_field_view h = d.depth_dealiased();
  double hmax = h[0], hmin = h[0];
  for (std::size_t p = 0; p < h.size(); ++p) {
    hmax = std::max(hmax, h[p]);
    hmin = std::min(hmin, h[p]);
  }
  const double depths[3] = {hmax, (hmin - hmax) * 0.3 + hmax, hmin};
  auto cg = [](double k, double depth) {  // group velocity of linear waves
    const double w = std::sqrt(gravity * k * std::tanh(k * depth));
    return 0.5 * w / k * (1.0 + 2.0 * k * depth / std::sinh(2.0 * k * depth));
  };
  for (int i = 0; i < s.dealiased.nx; ++i) {
    SCOPED_TRACE(i);
    const double kp = wavenumber_from_omega(omegap, h(i, 0), gravity);
    const double a[3] = {d.coef_hmax()(i, 0), d.coef_href()(i, 0), d.coef_hmin()(i, 0)};
    double t = 0.0, w = 0.0, c = 0.0;
    for (int j = 0; j < 3; ++j) {
      t += a[j] * std::tanh(kp * depths[j]);
      w += a[j] * std::sqrt(gravity * kp * std::tanh(kp * depths[j]));
      c += a[j] * cg(kp, depths[j]);
    }
    EXPECT_NEAR(t, std::tanh(kp * h(i, 0)), 1e-9);
    EXPECT_NEAR(w, omegap, 1e-9);
    EXPECT_NEAR(c, cg(kp, h(i, 0)), 1e-6 * c);  // kp solves the dispersion relation to 1e-6
  }
  EXPECT_EQ(d.tanhkh_k_max()(0, 0), 1.0);
  EXPECT_EQ(d.tanhkh_k_ref()(0, 0), 1.0);
  EXPECT_EQ(d.tanhkh_k_min()(0, 0), 1.0);
}

TEST(DepthSetup, AFlatTableWeighsTheReferenceDepthAlone) {
  physics_setup s(16, 80.0);
  s.in.NML.BATHYMETRY_FILE = s.write("bathymetry.dat", "0 7\n80 7\n");
  depth d(s.in, s.plain, s.dealiased, *s.fft);
  d.setup(1.0);
  for (std::size_t p = 0; p < d.coef_href().size(); ++p) {
    EXPECT_EQ(d.coef_hmax()[p], 0.0);
    EXPECT_EQ(d.coef_href()[p], 1.0);
    EXPECT_EQ(d.coef_hmin()[p], 0.0);
  }
}

TEST(DepthSetup, AReferenceDepthAtAnEndOfAVaryingTableEndsTheRun) {
  for (const double alpha : {0.0, 1.0}) {
    SCOPED_TRACE(alpha);
    physics_setup s(16, 80.0);
    s.in.NML.BATHYMETRY_FILE = s.write("bathymetry.dat", "0 2\n80 10\n");
    s.in.NML.ALPHA_DEPTH = alpha;
    depth d(s.in, s.plain, s.dealiased, *s.fft);
    listing_capture listing;
    EXPECT_THROW(d.setup(1.0), fatal_stop);
    EXPECT_NE(listing.text().find("alpha_depth must not be 0 or 1"), std::string::npos) << listing.text();
  }
}

// ---- Method 2: operator -------------------------------------------------------------------------

// Over a flat bottom the blended operator is the flat-bottom one, |k| tanh(|k| h).
TEST(DepthMethod2, FlatBottomOperatorIsKTanhKh) {
  physics_setup s(32, 2.0 * pi, 3, 0.4);
  s.in.NML.BATHYMETRY_FILE = s.write("bathymetry.dat", "0 0.4\n7 0.4\n");
  depth d(s.in, s.plain, s.dealiased, *s.fft);
  d.setup(3.0);
  const grid& g = s.dealiased;
  spectrum2d c(g.nxh, 1);
  for (int i = 0; i < g.nxh - 1; ++i)
    c[static_cast<std::size_t>(i)] = complex(std::cos(0.7 * i), std::sin(1.3 * i)) / (1.0 + i);
  spectrum2d expected_hat(g.nxh, 1);
  for (std::size_t p = 0; p < c.size(); ++p) expected_hat[p] = g.k[p] * std::tanh(g.k[p] * 0.4) * c[p];
  const field2d expected =
      test::into(s.fft->make_field_ext(), *s.fft, &fft_layer::fft_backward_ext_into, expected_hat);
  field2d out = s.dealiased_field();
  d.vardepth2_term(c, out);
  EXPECT_LT(test::max_abs_difference(out, expected), 1e-13 * test::max_abs(expected));
}

// The blended operator is symmetric, <u, D v> = <D u, v>, as a Dirichlet-to-Neumann operator
// must be (it conserves the energy of the linear waves), also over a varying bottom; and it
// ignores the mean of the potential.
TEST(DepthMethod2, OperatorIsSymmetricAndIgnoresTheMean) {
  physics_setup s(32, 200.0);
  s.in.NML.BATHYMETRY_FILE = s.write("bathymetry.dat", "0 4\n100 20\n200 6\n");
  depth d(s.in, s.plain, s.dealiased, *s.fft);
  d.setup(2.0 * pi / 8.0);
  const grid& g = s.dealiased;
  spectrum2d cu(g.nxh, 1), cv(g.nxh, 1);
  for (int i = 1; i < g.nxh - 1; ++i) {
    cu[static_cast<std::size_t>(i)] = complex(std::cos(0.9 * i), std::sin(0.4 * i)) / (1.0 + i);
    cv[static_cast<std::size_t>(i)] = complex(std::sin(1.7 * i), std::cos(0.2 * i)) / (1.0 + i * i);
  }
  const field2d u = test::into(s.fft->make_field_ext(), *s.fft, &fft_layer::fft_backward_ext_into, cu);
  const field2d v = test::into(s.fft->make_field_ext(), *s.fft, &fft_layer::fft_backward_ext_into, cv);
  field2d du = s.dealiased_field(), dv = s.dealiased_field();
  d.vardepth2_term(cu, du);
  d.vardepth2_term(cv, dv);
  double u_dv = 0.0, du_v = 0.0, size = 0.0;
  for (std::size_t p = 0; p < u.size(); ++p) {
    u_dv += u[p] * dv[p];
    du_v += du[p] * v[p];
    size += std::abs(u[p] * dv[p]);
  }
  EXPECT_NEAR(u_dv, du_v, 1e-12 * size);

  cu[0] = 5.0;
  field2d du_mean = s.dealiased_field();
  d.vardepth2_term(cu, du_mean);
  EXPECT_LT(test::max_abs_difference(du_mean, du), 1e-13 * test::max_abs(du));
  double mean = 0.0;
  for (double x : du) mean += x;
  EXPECT_NEAR(mean, 0.0, 1e-12 * test::max_abs(du) * static_cast<double>(du.size()));
}

// ---- Method 1 -----------------------------------------------------------------------------------

// Linear waves psi = cos(k x) over a rippled bottom h = h0 - eps cos(K x). To first order in eps
// the bottom adds the potential sum_q A_q sinh(|q| z)/cosh(|q| h0) cos(q x), q = k +- K, with
// |q| A_q = -eps k q/(2 cosh(k h0)) from the bottom condition d/dx(beta dphi0/dx) at z = -h0;
// its vertical velocity at the surface is |q| A_q/cosh(|q| h0). The first bottom order (MB = 1)
// is exactly that first-order theory; MB = 0 leaves the flat bottom at h0.
struct ripple_case {
  double eps;
  int mb;
};

// The vertical velocity of order 1 on the dealiased grid of psi = cos(k x) over the bottom
// h0 + bottom(x), with MB bottom orders.
template <class F>
field2d w1_over(physics_setup& s, double k, double h0, F bottom, int mb) {
  s.in.NML.BATHYMETRY_FILE =
      s.write("bathymetry.dat", table_at(dealiased_x_and_end(s), [&](double x) { return h0 + bottom(x); }));
  s.in.NML.MB = mb;
  s.in.NML.M = 1;
  depth d(s.in, s.plain, s.dealiased, *s.fft);
  EXPECT_NEAR(d.h0(), h0, 1e-14);
  const field2d psi = test::sample(s.dealiased, [&](double x) { return std::cos(k * x); });
  const spectrum2d psi_hat =
      test::into(s.fft->make_spectrum_ext(), *s.fft, &fft_layer::fft_forward_ext_into, psi);
  field2d w = s.dealiased_field();
  d.vertical_velocity_vardepth1(w.span(), s.dealiased_field(), psi_hat, 1);
  return w;
}

field2d ripple_w1(const ripple_case& c, physics_setup& s) {
  const double k = 4.0, ripple = 8.0, h0 = 0.5;
  auto bottom = [&](double x) { return -c.eps * std::cos(ripple * x); };
  return w1_over(s, k, h0, bottom, c.mb);
}

TEST(DepthMethod1, FirstBottomOrderIsTheFirstOrderRippleTheory) {
  const double k = 4.0, ripple = 8.0, h0 = 0.5, eps = 0.02;
  for (const int mb : {0, 1}) {
    SCOPED_TRACE(mb);
    physics_setup s(32, 2.0 * pi, 3, h0);
    const field2d w = ripple_w1({eps, mb}, s);
    const field2d expected = test::sample(s.dealiased, [&](double x) {
      double v = k * std::tanh(k * h0) * std::cos(k * x);
      if (mb == 1)
        for (const double q : {k + ripple, k - ripple})
          v += -eps * k * q / (2.0 * std::cosh(k * h0)) / std::cosh(std::abs(q) * h0) * std::cos(q * x);
      return v;
    });
    EXPECT_LT(test::max_abs_difference(w, expected), 1e-13);
  }
}

// The higher bottom orders add terms of order eps^2: halving the ripple quarters them.
TEST(DepthMethod1, HigherBottomOrdersAreOfSecondOrderInTheRipple) {
  double change[2];
  for (int n = 0; n < 2; ++n) {
    const double eps = n == 0 ? 0.02 : 0.01;
    physics_setup s1(32, 2.0 * pi, 3, 0.5), s3(32, 2.0 * pi, 3, 0.5);
    change[n] = test::max_abs_difference(ripple_w1({eps, 3}, s3), ripple_w1({eps, 1}, s1));
  }
  ASSERT_GT(change[1], 1e-8);
  EXPECT_NEAR(change[0] / change[1], 4.0, 0.2);
}

// Over a bottom that varies slowly compared with the wave, the vertical velocity is locally that
// of a flat bottom at the local depth, k tanh(k h(x)) times the potential; the bottom orders are
// the Taylor series of it about the mean depth h0, so with MB = 2 what is left is its cubic term,
// and halving the height of the bottom's features divides the difference by 8. The bottom here
// is two long shelves, at h0 + eps and h0 - eps, joined by short slopes; only over the shelves,
// many depths and wavelengths away from the slopes, is the bottom locally flat (where the bottom
// slopes, the velocity departs from the local one at first order in eps).
TEST(DepthMethod1, TwoBottomOrdersFollowTheLocalDepthToSecondOrder) {
  const double k = 16.0, h0 = 1.0 / 16.0;  // k h0 = 1
  double difference[2];
  for (int n = 0; n < 2; ++n) {
    const double eps = (n == 0 ? 0.1 : 0.05) / k;
    auto bottom = [&](double x) { return eps * std::tanh(5.0 * std::cos(x)) / std::tanh(5.0); };
    physics_setup s(64, 2.0 * pi, 3, h0);
    const field2d w = w1_over(s, k, h0, bottom, 2);
    difference[n] = 0.0;
    for (int i = 0; i < s.dealiased.nx; ++i) {
      const double x = s.dealiased.x_vector[static_cast<std::size_t>(i)];
      if (std::abs(std::cos(x)) < 0.9) continue;  // not in the middle of a shelf
      const double local = k * std::tanh(k * (h0 + bottom(x))) * std::cos(k * x);
      difference[n] = std::max(difference[n], std::abs(w(i, 0) - local));
    }
  }
  EXPECT_NEAR(difference[0] / difference[1], 8.0, 0.5) << difference[0] << " " << difference[1];
}

// The bottom series divides beta^n by n! and multiplies by |k|^n, each formed on its own; MB is
// bounded where the first of them would leave the doubles: 170! (the largest factorial a double
// holds), or the power of the largest depth deviation |beta| or of the largest wavenumber of the
// dealiased grid that reaches 1.8E+308. At the bound the vertical velocity is finite; one more
// order is refused when the object is built, naming the bound and what sets it.
TEST(DepthMethod1, BottomSeriesOrderIsBoundedWhereItStaysFinite) {
  // The largest n <= 170 with base^n below the largest double, from logarithms.
  auto power_bound = [](double base) {
    const double n = std::floor(std::log(std::numeric_limits<double>::max()) / std::log(base));
    return base > 1.0 ? std::min(170, static_cast<int>(n)) : 170;
  };
  struct order_case {
    const char* name;
    int nx;
    double lx;
    std::string table;
    int bound;
    std::string limit;  // the refusal's first line after "Error: mb = <bound + 1> is too large: "
    std::string why;    // a part of the lines that follow it
  };
  const order_case cases[] = {
      // beta up to 2 m, k up to 1.3 rad/m: the factorials set the bound.
      {"factorials", 16, 80.0, "0 20\n40 24\n80 20\n", 170, "mb must not exceed 170.",
       "divides by n! for n up to mb, and 170! is the largest factorial a double holds."},
      // The depths 10 to 200 m about h0 = 105 m: |beta| up to 95 m, and 95^156 overflows.
      {"depth deviation", 16, 80.0, "0 10\n40 200\n80 10\n", power_bound(95.0),
       "mb must not exceed 155 for the bathymetry of bathymetry_file = ",
       "h0 = 105.0 m; the depths 10.0 to 200.0 m that the file gives the grid make |beta| up to 95.0 m,\n"
       "        and its power 156 exceeds the largest double (1.8E+308)."},
      // A flume of 1 m on 64 points: the dealiased grid reaches k = 128 pi rad/m.
      {"wavenumber", 64, 1.0, "0 0.5\n1 0.5\n", power_bound(128.0 * pi),
       "mb must not exceed 118 on this grid.",
       "dealiased grid, k = 402.124 rad/m, its power 119 exceeds the largest double (1.8E+308)."},
  };
  for (const order_case& c : cases) {
    SCOPED_TRACE(c.name);
    physics_setup s(c.nx, c.lx);
    s.in.NML.BATHYMETRY_FILE = s.write("bathymetry.dat", c.table);
    s.in.NML.M = 1;
    s.in.NML.MB = c.bound;
    depth d(s.in, s.plain, s.dealiased, *s.fft);
    EXPECT_EQ(d.bottom_series_bound().mb, c.bound);
    // psi = cos(x) of the grid's longest wave.
    const double k = 2.0 * pi / c.lx;
    const field2d psi = test::sample(s.dealiased, [&](double x) { return std::cos(k * x); });
    const spectrum2d psi_hat =
        test::into(s.fft->make_spectrum_ext(), *s.fft, &fft_layer::fft_forward_ext_into, psi);
    field2d w = s.dealiased_field();
    d.vertical_velocity_vardepth1(w.span(), s.dealiased_field(), psi_hat, 1);
    EXPECT_TRUE(std::all_of(w.begin(), w.end(), [](double v) { return std::isfinite(v); }));

    s.in.NML.MB = c.bound + 1;
    const std::string listing =
        test::listing_of_error_stop([&] { depth(s.in, s.plain, s.dealiased, *s.fft); });
    const std::string first = " Error: mb = " + std::to_string(c.bound + 1) + " is too large: " + c.limit;
    EXPECT_EQ(listing.substr(0, first.size()), first) << listing;
    EXPECT_NE(listing.find(c.why), std::string::npos) << listing;
  }
}

// MB of 0 or less leaves the bottom out whatever its size, and method 2 has no bottom series:
// neither reads MB.
TEST(DepthMethod1, AnOrderThatFormsNoSeriesIsNotBounded) {
  struct unread_case {
    int vardepth, mb;
  };
  for (const unread_case c : {unread_case{1, -1000000}, unread_case{2, 1000000}}) {
    SCOPED_TRACE(c.mb);
    physics_setup s(16, 80.0);
    s.in.NML.BATHYMETRY_FILE = s.write("bathymetry.dat", "0 10\n40 200\n80 10\n");
    s.in.NML.VARDEPTH = c.vardepth;
    s.in.NML.MB = c.mb;
    listing_capture listing;
    EXPECT_NO_THROW(depth(s.in, s.plain, s.dealiased, *s.fft));
    EXPECT_EQ(listing.text(), "");
  }
}

// The series is searched over every bed that is not flat to the rounding of its interpolation
// (depths that agree to 12 digits): a gentle bed is no flat one. Whether the search is made shows
// in a stop request, which it hears at its first product of the operator.
TEST(DepthMethod1, EveryBedThatIsNotFlatIsSearched) {
  struct bed_case {
    const char* name;
    double low;  // the depth of the middle of the bed, 30 m elsewhere
    bool searched;
  };
  for (const bed_case c : {bed_case{"flat", 30.0, false}, bed_case{"1e-9 lower", 30.0 * (1.0 - 1e-9), true},
                           bed_case{"0.1 % lower", 29.97, true}}) {
    SCOPED_TRACE(c.name);
    physics_setup s(64, 640.0);
    char table[128];
    std::snprintf(table, sizeof table, "0 30\n200 30\n320 %.17g\n440 30\n640 30\n", c.low);
    s.in.NML.BATHYMETRY_FILE = s.write("bathymetry.dat", table);
    s.in.NML.VARDEPTH = 1;
    s.in.NML.MB = 2;
    depth d(s.in, s.plain, s.dealiased, *s.fft);
    set_stop_signal(SIGTERM);
    bool stopped = false;
    try {
      d.setup(0.0);
    } catch (const stop_requested&) {
      stopped = true;
    }
    set_stop_signal(0);
    EXPECT_EQ(stopped, c.searched);
  }
}

// A refusal advises only the choices whose own checks pass on the same bed and grid. Over a step
// of 20 m to 1 m (512 points over 3000 m, a peak period of 8 s) the series of two terms turns the
// operator negative (e-folding in 4.675 s). One term lets no wave grow there, but gives the 8 s
// waves over 1 m of water a length of 52.9 m where linear theory gives 24.8 m: it is not advised,
// and taken, it warns. Method 2 is advised, and runs without a word.
TEST(DepthMethod1, ARefusalAdvisesOnlyChoicesThatHold) {
  physics_setup s(512, 3000.0, 1);
  s.in.NML.BATHYMETRY_FILE = s.write("bathymetry.dat", "0 20\n750 20\n751 1\n2250 1\n2251 20\n3000 20\n");
  s.in.NML.VARDEPTH = 1;
  s.in.NML.MB = 2;
  s.in.NML.TMAX = 600.0;
  const double omegap = 2.0 * pi / 8.0;
  depth d(s.in, s.plain, s.dealiased, *s.fft);
  const std::string listing = test::listing_of_error_stop([&] { d.setup(omegap); });
  EXPECT_NE(listing.find("        it e-folds every 4.675 s"), std::string::npos) << listing;
  EXPECT_NE(
      listing.find("\n        vardepth = 2 (alpha_depth = 0.5) carries this bathymetry on this grid.\n"),
      std::string::npos)
      << listing;
  EXPECT_EQ(listing.find("mb = 1"), std::string::npos) << listing;
  struct choice {
    int vardepth, mb;
    std::string warning;  // the start of what its set-up says ("": nothing)
  };
  for (const choice& c :
       {choice{2, 1, ""}, choice{1, 1, " Warning: vardepth = 1 with mb = 1 does not keep the length"}}) {
    SCOPED_TRACE(c.vardepth);
    input_parameters in = s.in;
    in.NML.VARDEPTH = c.vardepth;
    in.NML.MB = c.mb;
    depth other(in, s.plain, s.dealiased, *s.fft);
    listing_capture said;
    EXPECT_NO_THROW(other.setup(omegap));
    if (c.warning.empty()) {
      EXPECT_EQ(said.text(), "");
    } else {
      EXPECT_EQ(said.text().substr(0, c.warning.size()), c.warning) << said.text();
    }
  }
}

// A stop request is heard between the orders of the bottom series, which take about MB^2
// transforms (the model's first evaluation is made in its set-up).
TEST(DepthMethod1, AStopRequestIsHeardInTheBottomSeries) {
  physics_setup s(16, 80.0);
  s.in.NML.BATHYMETRY_FILE = s.write("bathymetry.dat", "0 20\n40 24\n80 20\n");
  s.in.NML.MB = 50;
  depth d(s.in, s.plain, s.dealiased, *s.fft);
  const spectrum2d f(s.dealiased.nxh, 1, complex(1.0, 0.0));
  spectrum2d out(s.dealiased.nxh, 1);
  set_stop_signal(SIGTERM);
  EXPECT_THROW(d.vardepth1_term(f, out), stop_requested);
  set_stop_signal(0);
  EXPECT_NO_THROW(d.vardepth1_term(f, out));
}

}  // namespace
}  // namespace nerix
