#include "second_order/second_order.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "common/model_setup.hpp"
#include "framework/fatal.hpp"
#include "framework/listing.hpp"
#include "framework/platform.hpp"
#include "second_order/bound_wave_size.hpp"

namespace nerix {
namespace {

using test::max_abs;
using test::model_setup;

// Random amplitudes on every entry of the full layout except k = 0 (some tiny ones below the
// participation threshold).
spectrum2d random_amplitudes(int nx, int ny, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  spectrum2d a(nx, ny);
  for (std::size_t n = 1; n < a.size(); ++n) a[n] = 0.01 * complex(u(gen), u(gen));
  a[a.size() / 2] = complex(1e-14, 0.0);
  return a;
}

// a1 = a0 exp(-i omega t), full layout.
spectrum2d rotated(const spectrum2d& a0, const grid& g, double t) {
  spectrum2d a1 = a0;
  for (std::size_t n = 0; n < a1.size(); ++n) a1[n] *= std::polar(1.0, -g.omega_full[n] * t);
  return a1;
}

struct size_case {
  int nx, ny;
};
// Odd and even sizes on both axes: the even ones carry the Nyquist column and row, and the
// corner reached through four table entries.
const size_case size_cases[] = {{8, 1}, {9, 1}, {6, 4}, {7, 5}, {6, 5}, {5, 4}, {6, 2}};

class InteractionRoads : public ::testing::TestWithParam<size_case> {
 protected:
  listing_capture quiet;
};

// Stored coefficient lists and coefficients on the fly give the same amplitudes and the same
// time derivative.
TEST_P(InteractionRoads, StoredAndOnTheFlyAgree) {
  const auto [nx, ny] = GetParam();
  model_setup s(nx, ny, 0.2, 0.3, 1, 1, 2.5);
  const spectrum2d a0 = random_amplitudes(nx, ny, 11);
  auto stored = make_second_order(s.plain, a0, true);
  stored->calc_coefficients();
  ASSERT_TRUE(stored->precalc());
  auto fly = make_second_order(s.plain, a0, false);
  const spectrum2d a1 = rotated(a0, s.plain, 0.8);
  spectrum2d a_s(nx, ny), a_t_s(nx, ny), a_f(nx, ny), a_t_f(nx, ny), a_t_lists(nx, ny);
  stored->second_order_amplitudes(a1, a_s, a_t_s);
  fly->second_order_amplitudes(a1, a_f, a_t_f);
  stored->second_order_amplitudes_t(a1, a_t_lists);
  EXPECT_EQ(max_abs(a_t_s), 0.0);  // the stored road leaves the derivative to its own call
  EXPECT_LT(test::max_abs_difference(a_s, a_f), 1e-15);
  EXPECT_LT(test::max_abs_difference(a_t_lists, a_t_f), 1e-14);
  EXPECT_EQ(stored->n_super(), fly->n_super());
  EXPECT_EQ(stored->n_sub(), fly->n_sub());
  EXPECT_GT(stored->n_super(), 0);
}

// The derivative is that of the amplitudes when every free amplitude turns as exp(-i omega t):
// compared with a central difference in time.
TEST_P(InteractionRoads, DerivativeIsTheTimeDerivative) {
  const auto [nx, ny] = GetParam();
  model_setup s(nx, ny, 0.2, 0.3, 1, 1, -1.0);
  const spectrum2d a0 = random_amplitudes(nx, ny, 5);
  auto fly = make_second_order(s.plain, a0, false);
  const double t = 1.7;
  const double dt = 1e-4;
  spectrum2d a(nx, ny), a_t(nx, ny), ap(nx, ny), am(nx, ny), unused(nx, ny);
  fly->second_order_amplitudes(rotated(a0, s.plain, t), a, a_t);
  fly->second_order_amplitudes(rotated(a0, s.plain, t + dt), ap, unused);
  fly->second_order_amplitudes(rotated(a0, s.plain, t - dt), am, unused);
  for (std::size_t n = 0; n < a.size(); ++n) {
    const complex central = (ap[n] - am[n]) / (2.0 * dt);
    EXPECT_NEAR(std::abs(a_t[n] - central), 0.0, 1e-8 * (1.0 + max_abs(a_t))) << n;
  }
}

// With independent phases uniform over [0, 2 pi) and fixed moduli, the variance of the
// second-order elevation averages over the realisations to its expected value, on both roads; the
// sizes bring the Nyquist column, row and corner, whose table twins force coherent waves.
TEST_P(InteractionRoads, ExpectedBoundVarianceIsTheMeanOverRandomPhases) {
  const auto [nx, ny] = GetParam();
  model_setup s(nx, ny, 0.2, 0.3, 1, 1, 2.5);
  const spectrum2d a0 = random_amplitudes(nx, ny, 3);
  auto stored = make_second_order(s.plain, a0, true);
  stored->calc_coefficients();
  auto fly = make_second_order(s.plain, a0, false);
  const double expected = fly->expected_bound_variance(a0);
  EXPECT_NEAR(stored->expected_bound_variance(a0), expected, 1e-13 * expected);
  std::mt19937 gen(17);
  std::uniform_real_distribution<double> phase(0.0, 2.0 * std::numbers::pi);
  const int realisations = 10000;
  spectrum2d a1(nx, ny), b(nx, ny), b_t(nx, ny), bound(nx, ny);
  double sum = 0.0;
  for (int r = 0; r < realisations; ++r) {
    for (std::size_t n = 0; n < a1.size(); ++n) a1[n] = std::polar(std::abs(a0[n]), phase(gen));
    stored->second_order_amplitudes(a1, b, b_t);
    for (std::size_t n = 0; n < b.size(); ++n) bound[n] = b[n] - a1[n];
    const double d = elevation_deviation(s.plain, bound);
    sum += d * d;
  }
  // The standard error of the mean is below 0.6 % here; taking the twins' waves as incoherent
  // would be 7 % off on 6 x 4 and 12 % on 6 x 2.
  EXPECT_NEAR(sum / realisations / expected, 1.0, 0.025);
}

INSTANTIATE_TEST_SUITE_P(Sizes, InteractionRoads, ::testing::ValuesIn(size_cases),
                         [](const auto& param_info) {
                           return std::to_string(param_info.param.nx) + "x" +
                                  std::to_string(param_info.param.ny);
                         });

// The Nyquist entry of an even axis stands for the two waves at +n/2 and -n/2, which the grid
// cannot tell apart, each with half its amplitude. The same sea laid on twice the points at the
// same wavenumber spacing, with half that amplitude at each of +n/2 and -n/2, has the same
// second-order sea: every entry agrees, the Nyquist entry of the smaller grid gathering what the
// larger one puts at +n/2 and at -n/2.
TEST(Interactions, NyquistColumnIsTwoHalfWavesOnTwiceTheGrid) {
  listing_capture quiet;
  for (const size_case c : {size_case{8, 1}, size_case{6, 5}}) {
    SCOPED_TRACE(std::to_string(c.nx) + "x" + std::to_string(c.ny));
    const int nx = c.nx, ny = c.ny, half = nx / 2;
    // Where column i of the smaller grid lies on the larger one (kx of both in transform order).
    auto large_column = [nx, half](int i) { return i < half ? i : nx + i; };
    model_setup small(nx, ny, 0.2, 0.3, 1, 1, 2.5), large(2 * nx, ny, 0.2, 0.3, 1, 1, 2.5);
    spectrum2d a_small = random_amplitudes(nx, ny, 7);
    spectrum2d a_large(2 * nx, ny);
    for (int j = 0; j < ny; ++j) {
      a_small(half, j) = complex(0.008, 0.002 * j - 0.005);  // well above the participation threshold
      for (int i = 0; i < nx; ++i) {
        if (i == half) {
          a_large(half, j) = 0.5 * a_small(i, j);
          a_large(2 * nx - half, j) = 0.5 * a_small(i, j);
        } else {
          a_large(large_column(i), j) = a_small(i, j);
        }
      }
    }
    for (const bool precalc : {false, true}) {
      SCOPED_TRACE(precalc ? "stored" : "on the fly");
      auto so_small = make_second_order(small.plain, a_small, precalc);
      auto so_large = make_second_order(large.plain, a_large, precalc);
      if (precalc) {
        so_small->calc_coefficients();
        so_large->calc_coefficients();
      }
      spectrum2d b_small(nx, ny), b_t_small(nx, ny), b_large(2 * nx, ny), b_t_large(2 * nx, ny);
      so_small->second_order_amplitudes(a_small, b_small, b_t_small);
      so_large->second_order_amplitudes(a_large, b_large, b_t_large);
      double worst = 0.0, second = 0.0;
      for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
          const complex expected =
              i == half ? b_large(half, j) + b_large(2 * nx - half, j) : b_large(large_column(i), j);
          worst = std::max(worst, std::abs(b_small(i, j) - expected));
          second = std::max(second, std::abs(b_small(i, j) - a_small(i, j)));
        }
      EXPECT_LT(worst, 1e-12 * second) << "largest second-order part " << second;
    }
  }
}

// ---- Pairs -------------------------------------------------------------------------------------

// Count of pairs for given components, with what the amplitudes then hold.
struct pair_case {
  const char* name;
  int nx, ny;
  std::vector<test::free_wave> waves;
  std::int64_t n_super, n_sub;
};

class InteractionPairs : public ::testing::TestWithParam<pair_case> {};

TEST_P(InteractionPairs, Counts) {
  const pair_case& c = GetParam();
  model_setup s(c.nx, c.ny, 0.2, 0.3, 1, 1, -1.0);
  listing_capture quiet;
  auto so = make_second_order(s.plain, s.amplitudes(c.waves), true);
  so->calc_coefficients();
  EXPECT_EQ(so->n_super(), c.n_super);
  EXPECT_EQ(so->n_sub(), c.n_sub);
}

INSTANTIATE_TEST_SUITE_P(
    Components, InteractionPairs,
    ::testing::Values(
        // One component: its diagonal sum pair when 2m lies in the table, no difference pair.
        pair_case{"single_mode_2", 12, 1, {{2, 0, 0.1, 0.0}}, 1, 0},
        pair_case{"single_mode_4_beyond_table", 12, 1, {{4, 0, 0.1, 0.0}}, 0, 0},
        pair_case{"single_mode_3_doubled_to_nyquist", 12, 1, {{3, 0, 0.1, 0.0}}, 1, 0},
        // k and -k: no sum pair between them, difference pairs at 2k and -2k.
        pair_case{"opposite_line", 12, 1, {{2, 0, 0.1, 0.0}, {10, 0, 0.1, 0.0}}, 2, 2},
        pair_case{"opposite_plane", 10, 8, {{1, 1, 0.1, 0.0}, {9, 7, 0.1, 0.0}}, 2, 2},
        // A component below the threshold forms no pair.
        pair_case{"below_threshold", 12, 1, {{2, 0, 0.1, 0.0}, {3, 0, 1e-13, 0.0}}, 1, 0},
        pair_case{"two_waves_plane", 10, 8, {{1, 1, 0.1, 0.0}, {2, 6, 0.1, 0.0}}, 3, 2},
        pair_case{"nothing", 6, 1, {}, 0, 0}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Zero amplitudes: nothing is added, the lists are empty, and the listing shows the counts.
TEST(Interactions, ZeroAmplitudesAndTheListing) {
  model_setup s(6, 1, 0.2, 1.0, 1, 1, -1.0);
  fake_platform fake;
  scoped_platform use(fake);
  const spectrum2d zero(6, 1);
  auto so = make_second_order(s.plain, zero, true);
  listing_capture capture;
  so->calc_coefficients();
  EXPECT_EQ(capture.text(),
            "Calculating coefficients for second-order theory...\n"
            "Superharmonic:              0 interactions.\n"
            "Subharmonic:              0 interactions.\n"
            "   Done in     0 seconds.\n");
  spectrum2d a(6, 1, complex(9.0, 9.0)), a_t(6, 1);
  so->second_order_amplitudes(zero, a, a_t);
  so->second_order_amplitudes_t(zero, a_t);
  EXPECT_EQ(max_abs(a), 0.0);
  EXPECT_EQ(max_abs(a_t), 0.0);
}

// On the fly the count lines appear at the first call that finds pairs, and at every call while
// there are none.
TEST(Interactions, CountLinesOnTheFly) {
  model_setup s(8, 1, 0.2, 1.0, 1, 1, -1.0);
  spectrum2d a(8, 1), a_t(8, 1);
  {
    auto so = make_second_order(s.plain, spectrum2d(8, 1), false);
    listing_capture capture;
    so->second_order_amplitudes(spectrum2d(8, 1), a, a_t);
    so->second_order_amplitudes(spectrum2d(8, 1), a, a_t);
    const std::string pair =
        "Superharmonic:              0 interactions.\nSubharmonic:              0 interactions.\n";
    EXPECT_EQ(capture.text(), pair + pair);
  }
  {
    const spectrum2d amp = s.amplitudes({{1, 0, 0.1, 0.0}, {2, 0, 0.1, 0.0}});
    auto so = make_second_order(s.plain, amp, false);
    listing_capture capture;
    so->second_order_amplitudes(amp, a, a_t);
    so->second_order_amplitudes(amp, a, a_t);
    EXPECT_EQ(capture.text(),
              "Superharmonic:              3 interactions.\nSubharmonic:              2 interactions.\n");
  }
}

// A component below the participation threshold is still carried unchanged in the result.
TEST(Interactions, ComponentsBelowTheThresholdAreCarried) {
  model_setup s(12, 1, 0.2, 1.0, 1, 1, -1.0);
  listing_capture quiet;
  spectrum2d a0(12, 1);
  a0(3, 0) = complex(1e-13, 0.0);
  auto so = make_second_order(s.plain, a0, false);
  spectrum2d a(12, 1), a_t(12, 1);
  so->second_order_amplitudes(a0, a, a_t);
  for (std::size_t n = 0; n < a.size(); ++n) EXPECT_EQ(a[n], a0[n]);
}

// Lists that cannot be stored, by the set limit or by the memory the process may still use: the
// two-line note, no timing line, and the object works on the fly from then on with the same
// results.
TEST(Interactions, RefusedStorageFallsBackToTheFly) {
  model_setup s(8, 6, 0.2, 0.3, 1, 1, 3.0);
  const spectrum2d a0 = random_amplitudes(8, 6, 2);
  auto reference = make_second_order(s.plain, a0, false);
  spectrum2d unused(8, 6), unused_t(8, 6);
  {
    listing_capture quiet;
    reference->second_order_amplitudes(a0, unused, unused_t);
  }
  // Room for the sum list (32 bytes a pair) but not for the difference list (20 bytes a pair).
  const auto super_bytes = static_cast<std::size_t>(32 * reference->n_super());
  ASSERT_GT(20 * reference->n_sub(), 32 * reference->n_super());
  struct refusal {
    std::size_t list_limit;
    std::uint64_t memory;  // the machine's, of which the process holds none yet
  };
  constexpr std::size_t no_limit = std::numeric_limits<std::size_t>::max();
  constexpr std::uint64_t plenty = std::numeric_limits<std::uint64_t>::max();
  for (const refusal r : {refusal{0, plenty}, refusal{super_bytes, plenty}, refusal{no_limit, super_bytes}}) {
    fake_platform machine;
    machine.memory_bytes = r.memory;
    const scoped_platform use(machine);
    auto so = make_second_order(s.plain, a0, true);
    so->set_list_storage_limit(r.list_limit);
    listing_capture capture;
    so->calc_coefficients();
    const std::string text = capture.text();
    EXPECT_FALSE(so->precalc());
    EXPECT_NE(text.find(" Cannot allocate storage for second-order coefficients. The number of coefficients\n"
                        " is likely too large. Using alternative, but much slower method.\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Subharmonic:"), std::string::npos);
    EXPECT_EQ(text.find("Done in"), std::string::npos);
    spectrum2d a(8, 6), a_t(8, 6), ra(8, 6), ra_t(8, 6);
    const spectrum2d a1 = rotated(a0, s.plain, 0.5);
    so->second_order_amplitudes(a1, a, a_t);
    reference->second_order_amplitudes(a1, ra, ra_t);
    EXPECT_EQ(test::max_abs_difference(a, ra), 0.0);
    EXPECT_EQ(test::max_abs_difference(a_t, ra_t), 0.0);
    EXPECT_THROW(so->second_order_amplitudes_t(a1, a_t), fatal_stop);
  }
}

TEST(Interactions, DerivativeFromListsNeedsThem) {
  model_setup s(8, 1, 0.2, 1.0, 1, 1, -1.0);
  auto so = make_second_order(s.plain, spectrum2d(8, 1), false);
  spectrum2d a_t(8, 1);
  listing_capture capture;
  EXPECT_THROW(so->second_order_amplitudes_t(spectrum2d(8, 1), a_t), fatal_stop);
  EXPECT_EQ(capture.text(), " Use second_order_amplitudes for time derivative when precalc = False.\n");
}

// ---- Kernels -----------------------------------------------------------------------------------

// The vector kernels are isotropic (a rotation of all three wave vectors changes nothing) and
// reduce to the scalar ones for wave vectors along x.
TEST(InteractionKernels, VectorKernelsAreIsotropicAndReduceToScalarOnes) {
  for (double h : {-1.0, 2.0}) {
    model_setup line(8, 1, 0.2, 1.0, 1, 1, h);
    model_setup plane(8, 4, 0.2, 0.3, 1, 1, h);
    second_order_1d so1(line.plain, spectrum2d(8, 1), false);
    second_order_2d so2(plane.plain, spectrum2d(8, 4), false);
    const double k1 = 0.7, k2 = -0.3, k3 = 0.4;
    EXPECT_EQ(so2.qk(k1, 0.0), so1.qk(k1));
    EXPECT_DOUBLE_EQ(so2.interaction_v(k1, 0, k2, 0, k3, 0), so1.interaction_v(k1, k2, k3));
    EXPECT_DOUBLE_EQ(so2.interaction_w(k1, 0, k2, 0, k3, 0), so1.interaction_w(k1, k2, k3));
    EXPECT_DOUBLE_EQ(so2.kernel_super_diff(k1, 0, k2, 0, k3, 0), so1.kernel_super_diff(k1, k2, k3));
    EXPECT_DOUBLE_EQ(so2.kernel_super_sum(k1, 0, k2, 0, k3, 0), so1.kernel_super_sum(k1, k2, k3));
    EXPECT_DOUBLE_EQ(so2.kernel_sub(k1, 0, k2, 0, k3, 0), so1.kernel_sub(k1, k2, k3));
    // Rotation by 0.6 rad of a triangle k2 + k3 = k1.
    const double ax = 0.5, ay = 0.2, bx = -0.1, by = 0.45;
    const double c = std::cos(0.6), sn = std::sin(0.6);
    auto rx = [&](double x, double y) { return c * x - sn * y; };
    auto ry = [&](double x, double y) { return sn * x + c * y; };
    const double sx = ax + bx, sy = ay + by;
    EXPECT_NEAR(so2.kernel_super_diff(sx, sy, ax, ay, bx, by),
                so2.kernel_super_diff(rx(sx, sy), ry(sx, sy), rx(ax, ay), ry(ax, ay), rx(bx, by), ry(bx, by)),
                1e-13);
    EXPECT_NEAR(so2.kernel_sub(sx, sy, ax, ay, bx, by),
                so2.kernel_sub(rx(sx, sy), ry(sx, sy), rx(ax, ay), ry(ax, ay), rx(bx, by), ry(bx, by)),
                1e-13);
    EXPECT_NEAR(
        so2.kernel_super_sum(-sx, -sy, ax, ay, bx, by),
        so2.kernel_super_sum(-rx(sx, sy), -ry(sx, sy), rx(ax, ay), ry(ax, ay), rx(bx, by), ry(bx, by)),
        1e-13);
  }
}

}  // namespace
}  // namespace nerix
