/*
 * Checks the table interpolation routines: piecewise-linear interp1 and its fault checker
 * interp1_fault, bilinear interp2, the extrapolating interp1_extrap and the interval search
 * find_interval. Results are compared with values that are exact for linear or bilinear data. Each
 * refusal is checked by the exact text it writes to the listing before ending the run, captured by
 * listing_of_fatal. The fault cases also tie interp1 to interp1_fault by requiring interp1 to
 * print the checker's message word for word.
 */
#include "numerics/interpolation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "common/fatal_capture.hpp"
#include "framework/fatal.hpp"
#include "framework/listing.hpp"

namespace nerix {
namespace {

using test::listing_of_fatal;

// A shared three-node table whose values are not linear in x, so midpoints show the interpolation
// is piecewise: 0.5 gives 5 and 1.5 gives 25.
const std::vector<double> x3 = {0.0, 1.0, 2.0};
const std::vector<double> y3 = {0.0, 10.0, 40.0};

TEST(Interp1, LinearBetweenNodesAndExactAtThem) {
  const std::vector<double> xq = {0.0, 0.5, 1.0, 1.5, 2.0};
  const std::vector<double> got = interp1(x3, y3, xq);
  const std::vector<double> want = {0.0, 5.0, 10.0, 25.0, 40.0};
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t m = 0; m < want.size(); ++m) EXPECT_DOUBLE_EQ(got[m], want[m]) << m;
  // An empty query list gives an empty result.
  EXPECT_TRUE(interp1(x3, y3, {}).empty());
  // Unequal spacing: bisection over many nodes.
  std::vector<double> x, y;
  // Nodes x = 0.01 i^2 run from 0 to 24.01 with y linear in x, so every query, both ends included,
  // must return 3 q - 1 up to rounding.
  for (int i = 0; i < 50; ++i) {
    x.push_back(i * i * 0.01);
    y.push_back(3.0 * x.back() - 1.0);
  }
  const std::vector<double> q = {0.0, 0.005, 1.3, 17.0, 24.01};
  const std::vector<double> r = interp1(x, y, q);
  for (std::size_t m = 0; m < q.size(); ++m) EXPECT_NEAR(r[m], 3.0 * q[m] - 1.0, 1e-13);
}

TEST(Interp1, RefusesWhatItCannotInterpolate) {
  // The range check has no tolerance: 2.5 past the last node is refused, and so is -1e-12 just
  // before the first.
  EXPECT_EQ(listing_of_fatal([] { interp1(x3, y3, std::vector<double>{2.5}); }),
            " Interpolation value is outside valid range. Extrapolation not supported.\n");
  EXPECT_EQ(listing_of_fatal([] { interp1(x3, y3, std::vector<double>{-1e-12}); }),
            " Interpolation value is outside valid range. Extrapolation not supported.\n");
  // Equal neighbours are refused even without queries.
  const std::vector<double> dup = {0.0, 1.0, 1.0};
  EXPECT_EQ(listing_of_fatal([&] { interp1(dup, y3, {}); }),
            " Input to interpolation routine x_in is not sorted (should be strictly increasing).\n");
  const std::vector<double> one = {1.0};
  EXPECT_EQ(listing_of_fatal([&] { interp1(one, one, one); }),
            " Input to interpolation routine x_in has fewer than two points.\n");
}

// The checker tells what interp1 would refuse and where: the abscissa out of order, and for points
// outside the table the end they miss and the farthest of them, the first end coming first. A
// point that is no number is passed over, as interp1 passes over it.
TEST(Interp1Fault, NamesTheFaultAndWhereItLies) {
  using kind = interpolation_fault::kind;
  const double nan = std::nan("");
  // what is empty when no fault is expected; index is compared only when what is set, and point
  // only for the two out-of-table kinds.
  struct fault_case {
    const char* name;
    std::vector<double> x;
    std::vector<double> xq;
    std::optional<kind> what;
    std::size_t index;
    double point;
  };
  // index names a table node: the offending node for not_increasing, otherwise the end that is
  // missed, 0 for the first node and 2 for the last of a three-node table. The values -2.0 and 4.0
  // are the farthest points past each end.
  const fault_case cases[] = {
      {"fits, ends included", {0.0, 1.0, 2.0}, {2.0, 0.0, 1.5}, std::nullopt, 0, 0.0},
      {"no number among the points", {0.0, 1.0}, {nan, 0.5}, std::nullopt, 0, 0.0},
      {"one point", {1.0}, {}, kind::too_few_points, 0, 0.0},
      {"the third equal to the second", {0.0, 1.0, 1.0, 0.5}, {}, kind::not_increasing, 2, 0.0},
      {"after the table", {0.0, 1.0, 2.0}, {2.5, nan, 4.0, 3.0}, kind::after_table, 2, 4.0},
      {"before and after", {0.0, 1.0}, {3.0, -0.5, -2.0, 0.5}, kind::before_table, 0, -2.0},
  };
  for (const fault_case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<interpolation_fault> fault = interp1_fault(c.x, c.xq);
    ASSERT_EQ(fault.has_value(), c.what.has_value());
    if (!fault) continue;
    EXPECT_EQ(fault->what, *c.what);
    EXPECT_EQ(fault->index, c.index);
    if (*c.what == kind::before_table || *c.what == kind::after_table) {
      EXPECT_EQ(fault->point, c.point);
    }
    // interp1 refuses with the same words.
    EXPECT_EQ(listing_of_fatal([&] { interp1(c.x, c.x, c.xq); }), " " + fault->message + "\n");
  }
}

TEST(Interp2, BilinearReproducesAPlane) {
  const std::vector<double> xs = {0.0, 0.5, 2.0, 3.0};
  const std::vector<double> ys = {-1.0, 1.0, 1.5};
  // z(i, j) pairs xs[i] with ys[j]; the uneven spacing on both axes tests the cell search.
  field2d z(4, 3);
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 4; ++i) z(i, j) = xs[i] + 10.0 * ys[j];
  // The queries include the table corners (0,-1), (3,1.5) and (3,-1) and inner points of irregular
  // cells.
  const std::vector<double> xq = {0.0, 0.25, 2.0, 3.0, 1.7, 3.0};
  const std::vector<double> yq = {-1.0, 0.0, 1.0, 1.5, 1.2, -1.0};
  const std::vector<double> zq = interp2(xs, ys, z, xq, yq);
  for (std::size_t m = 0; m < xq.size(); ++m) EXPECT_NEAR(zq[m], xq[m] + 10.0 * yq[m], 1e-13) << m;
  // Bilinear, not just planar: the product x*y is exact on every cell too.
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 4; ++i) z(i, j) = xs[i] * ys[j];
  const std::vector<double> p = interp2(xs, ys, z, xq, yq);
  for (std::size_t m = 0; m < xq.size(); ++m) EXPECT_NEAR(p[m], xq[m] * yq[m], 1e-13) << m;
}

TEST(Interp2, RefusesWhatItCannotInterpolate) {
  const std::vector<double> xs = {0.0, 1.0};
  const std::vector<double> ys = {0.0, 2.0};
  const field2d z(2, 2, 1.0);
  // Each out-of-range refusal first prints the axis range and the value with one decimal, then the
  // message naming the axis.
  EXPECT_EQ(listing_of_fatal([&] { interp2(xs, ys, z, std::vector<double>{1.5}, std::vector<double>{1.0}); }),
            " range = [0.0 1.0], value = 1.5\n"
            " Interpolation value is outside valid range of x_in. Extrapolation not supported.\n");
  EXPECT_EQ(
      listing_of_fatal([&] { interp2(xs, ys, z, std::vector<double>{0.5}, std::vector<double>{-3.0}); }),
      " range = [0.0 2.0], value = -3.0\n"
      " Interpolation value is outside valid range of y_in. Extrapolation not supported.\n");
  const std::vector<double> bad_y = {0.0, -1.0};
  // The y axis is checked for order even when there are no queries.
  EXPECT_EQ(listing_of_fatal([&] { interp2(xs, bad_y, z, {}, {}); }),
            " Input to interpolation routine y_in is not sorted (should be strictly increasing).\n");
  const std::vector<double> one = {0.0};
  // z1 has one row, matching the one-node y axis.
  const field2d z1(2, 1, 1.0);
  EXPECT_EQ(listing_of_fatal([&] { interp2(xs, one, z1, {}, {}); }),
            " Input to interpolation routine y_in has fewer than two points.\n");
}

TEST(Interp1Extrap, ExtendsTheEndIntervals) {
  const std::vector<double> x = {0.0, 1.0};
  const std::vector<double> y = {0.0, 2.0};
  const std::vector<double> q = {2.0, -1.0, 0.25};
  // Points past the ends follow the slope of the end interval, here 2, so 2 gives 4 and -1 gives
  // -2; 0.25 inside gives 0.5.
  const std::vector<double> r = interp1_extrap(x, y, q);
  EXPECT_DOUBLE_EQ(r[0], 4.0);
  EXPECT_DOUBLE_EQ(r[1], -2.0);
  EXPECT_DOUBLE_EQ(r[2], 0.5);
  const std::vector<double> one_x = {3.0}, one_y = {7.0};
  // A single node returns its value for every query.
  EXPECT_EQ(interp1_extrap(one_x, one_y, q), std::vector<double>(3, 7.0));
  EXPECT_EQ(listing_of_fatal([&] { interp1_extrap({}, {}, q); }),
            " Input to interpolation routine x_in has no points.\n");
}

TEST(FindInterval, LocatesNodesAndRefusesShortTables) {
  const std::vector<double> x = {0.0, 1.0, 2.0, 4.0};
  // Queries outside the table give -1.
  EXPECT_EQ(find_interval(x, -0.1), -1);
  EXPECT_EQ(find_interval(x, 4.1), -1);
  EXPECT_EQ(find_interval(x, 0.0), 0);
  EXPECT_EQ(find_interval(x, 1.0), 1);  // an inner node starts its interval
  EXPECT_EQ(find_interval(x, 3.0), 2);
  EXPECT_EQ(find_interval(x, 4.0), 2);  // the last node falls in the last interval
  const std::vector<double> one = {1.0};
  // A one-node table is refused even when the query equals its node.
  EXPECT_EQ(listing_of_fatal([&] { find_interval(one, 1.0); }),
            " Input to interpolation routine x_in has fewer than two points.\n");
}

}  // namespace
}  // namespace nerix
