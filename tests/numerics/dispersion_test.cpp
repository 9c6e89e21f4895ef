/*
 * Tests the linear-wave dispersion helpers. These are matching of blank-padded names, wavenumbers
 * from a period or an angular frequency checked against omega^2 = g k tanh(k h), and the warning
 * Newton iteration gives when it does not settle. They also check the hyperbolic ratios that must
 * stay finite where cosh overflows, and the real-table file written and read back. A depth of zero
 * or less stands for deep water throughout. The last test swaps in a fake platform whose rename
 * fails, to check the fatal stop and that the older file survives.
 */
#include "numerics/dispersion.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "framework/fatal.hpp"
#include "framework/listing.hpp"
#include "framework/platform.hpp"
#include "framework/scratch_dir.hpp"

namespace nerix {
namespace {

constexpr double g = 9.81;
constexpr double two_pi = 2.0 * std::numbers::pi;

// Residual of the linear dispersion relation omega^2 = g k tanh(k h), relative to omega^2.
double dispersion_residual(double omega, double k, double h) {
  // For h <= 0, tanh is taken as 1, the deep-water limit, which matches how the solvers treat such
  // depths.
  const double t = h > 0.0 ? std::tanh(k * h) : 1.0;
  return std::abs(omega * omega - g * k * t) / (omega * omega);
}

TEST(NameInList, TrailingBlanksOnlyAreIgnored) {
  const std::vector<std::string> list{"swd", "", "eta"};
  EXPECT_TRUE(name_in_list(list, "swd"));
  EXPECT_TRUE(name_in_list(list, "swd   "));
  EXPECT_TRUE(name_in_list(list, "eta"));
  EXPECT_FALSE(name_in_list(list, "SWD"));
  EXPECT_FALSE(name_in_list(list, " swd"));
  EXPECT_FALSE(name_in_list(list, "sw"));
  // Both sides are compared after trailing blanks are dropped, so an empty element matches an
  // empty name.
  EXPECT_TRUE(name_in_list(list, ""));  // a blank element equals a blank name
  EXPECT_FALSE(name_in_list(std::vector<std::string>{}, "swd"));
}

TEST(WavenumberFromPeriod, PublishedValues) {
  // Deep water: k = (2 pi/T)^2/g exactly.
  EXPECT_EQ(wavenumber_from_period(10.0, g, -1.0), std::pow(two_pi / 10.0, 2) / g);
  EXPECT_NEAR(wavenumber_from_period(10.0, g, -1.0), 0.040243035274574, 1e-15);
  // h = 20 m, T = 10 s.
  EXPECT_NEAR(wavenumber_from_period(10.0, g, 20.0), 0.051825681472200, 1e-14);
}

TEST(WavenumberFromPeriod, DeepWaterCutOffAtKhForty) {
  const double t = 3.0;
  const double k0 = std::pow(two_pi / t, 2) / g;
  // At exactly k0 h = 40, the function returns k0 itself without iterating.
  EXPECT_EQ(wavenumber_from_period(t, g, 40.0 / k0), k0);
  // Just below the cut-off the iteration runs; tanh(k h) < 1 makes k slightly larger than k0.
  const double k = wavenumber_from_period(t, g, 39.0 / k0);
  EXPECT_GE(k, k0);
  EXPECT_LT(k - k0, 1e-12 * k0 + 1e-30);
}

TEST(WavenumberFromPeriod, SatisfiesDispersionOverDepths) {
  for (const double h : {0.5, 2.0, 10.0, 50.0, 300.0})
    for (const double t : {2.0, 6.0, 12.0, 25.0}) {
      const double k = wavenumber_from_period(t, g, h);
      EXPECT_LT(dispersion_residual(two_pi / t, k, h), 1e-13) << "h=" << h << " t=" << t;
    }
}

TEST(WavenumberFromOmega, AgreesWithPeriodForm) {
  for (const double h : {1.0, 5.0, 30.0, 100.0})
    for (const double omega : {0.3, 0.8, 1.5, 3.0}) {
      // The omega form only has to agree to 2e-6 in ratio and 1e-5 in residual, a much looser
      // match than the period form's 1e-13.
      const double k1 = wavenumber_from_omega(omega, h, g);
      const double k2 = wavenumber_from_period(two_pi / omega, g, h);
      EXPECT_NEAR(k1 / k2, 1.0, 2e-6) << "h=" << h << " omega=" << omega;
      EXPECT_LT(dispersion_residual(omega, k1, h), 1e-5);
    }
}

TEST(WavenumberFromOmega, InfiniteDepthAndZeroFrequencyAreGuarded) {
  EXPECT_EQ(wavenumber_from_omega(1.2, -1.0, g), 1.2 * 1.2 / g);
  EXPECT_EQ(wavenumber_from_omega(1.2, 0.0, g), 1.2 * 1.2 / g);
  // Zero frequency gives zero wavenumber directly, without the 0/0 of a relative step.
  EXPECT_EQ(wavenumber_from_omega(0.0, 10.0, g), 0.0);
}

TEST(Newton, StuckIterationIsCappedWithWarning) {
  listing_capture capture;
  // A NaN period cannot converge. The solver still returns, with NaN, and writes the warning line
  // instead of looping.
  const double k1 = wavenumber_from_period(std::numeric_limits<double>::quiet_NaN(), g, 10.0);
  const double k2 = wavenumber_from_omega(1.0, 10.0, -g);  // no real root: start value is NaN
  EXPECT_TRUE(std::isnan(k1));
  EXPECT_TRUE(std::isnan(k2));
  const std::string text = capture.text();
  EXPECT_NE(text.find(" Suspicious convergence in wavenumber_from_period. Error at completion: "),
            std::string::npos);
  EXPECT_NE(text.find(" Suspicious convergence in wavenumber_from_omega. Error at completion: "),
            std::string::npos);
}

TEST(HyperbolicRatios, AgreeWithDirectFormulaWhereItIsFinite) {
  for (const double k : {0.01, 0.1, 1.0})
    for (const double h : {1.0, 10.0, 50.0})
      for (const double zh : {0.0, -0.3, -1.0}) {
        const double z = zh * h;
        // Where cosh(k h) is finite, cosh_ratio_depth(k, z, h) must equal cosh(k (z + h)) / cosh(k
        // h).
        EXPECT_NEAR(cosh_ratio_depth(k, z, h), std::cosh(k * (z + h)) / std::cosh(k * h), 1e-13);
      }
  for (const double a : {-3.0, -0.5, 0.0, 0.7, 4.0})
    for (const double b : {-2.0, 0.0, 1.5, 6.0}) {
      EXPECT_NEAR(cosh_ratio(a, b), std::cosh(a) / std::cosh(b), 1e-13 * std::cosh(a) / std::cosh(b));
      // The 1e-300 absolute floor covers a = 0, where sinh(a) / cosh(b) is exactly 0 and a
      // relative tolerance would be zero.
      EXPECT_NEAR(sinh_cosh_ratio(a, b), std::sinh(a) / std::cosh(b),
                  1e-13 * std::cosh(a) / std::cosh(b) + 1e-300);
    }
}

TEST(HyperbolicRatios, LargeArgumentsAndSpecialValues) {
  // cosh(800) overflows a double, which tops out near e^709. The ratio must still come out as
  // e^(800 - 799) = e.
  EXPECT_NEAR(cosh_ratio(800.0, 799.0), std::numbers::e, 1e-14);
  EXPECT_NEAR(sinh_cosh_ratio(800.0, 799.0), std::numbers::e, 1e-14);
  EXPECT_NEAR(sinh_cosh_ratio(-1.0, 0.0), -std::sinh(1.0), 1e-15);
  EXPECT_EQ(sinh_cosh_ratio(0.0, 3.0), 0.0);
  EXPECT_EQ(cosh_ratio_depth(0.7, 0.0, 25.0), 1.0);
  EXPECT_EQ(cosh_ratio_depth(0.0, -3.0, 25.0), 1.0);
  // With h <= 0 the depth ratio falls back to exp(k z), here exp(0.7 * -2) = exp(-1.4).
  EXPECT_EQ(cosh_ratio_depth(0.7, -2.0, 0.0), std::exp(-1.4));
  EXPECT_EQ(cosh_ratio_depth(0.7, -2.0, -1.0), std::exp(-1.4));
  // Deep in a short wave: cosh overflows, the ratio does not.
  EXPECT_NEAR(cosh_ratio_depth(100.0, -1.0, 20.0), std::exp(-100.0), 1e-15 * std::exp(-100.0));
}

TEST(RealTable, WritesAndReadsBackExactly) {
  const testing::scratch_dir dir;
  const std::string name = dir.file("table.dat");
  array2d<double> a(3, 2);
  const double values[] = {1.0, -2.5e-300, std::numbers::pi, 1e300, -0.0, 123456.789};
  // Element n goes to row n % 3, column n / 3, so each column fills in turn and row 0 holds values
  // 0 and 3.
  for (int n = 0; n < 6; ++n) a(n % 3, n / 3) = values[n];
  write_real_table(name, a);
  std::ifstream in(name);
  std::string first;
  std::getline(in, first);
  // Row 0 prints 1.0 and 1e300. The three-digit exponent of 1e300 is written without the letter E,
  // and the value carries 17 significant digits.
  EXPECT_EQ(first, "    1.0000000000000000E+00    1.0000000000000001+300");
  const array2d<double> b = read_real_table(name, 3, 2);
  for (int n = 0; n < 6; ++n) EXPECT_EQ(b(n % 3, n / 3), a(n % 3, n / 3));

  // It goes through the one writer: a table that cannot take its place (its rename fails) ends the
  // run naming it, and the earlier one stays whole.
  const std::string earlier = testing::read_file(name);
  fake_platform fake;
  fake.fail_rename = true;
  scoped_platform use(fake);
  listing_capture out;
  // With rename failing, the write ends the run with fatal_stop and one error line that names the
  // file. The earlier table is left unchanged on disk.
  EXPECT_THROW(write_real_table(name, array2d<double>(1, 1)), fatal_stop);
  EXPECT_EQ(out.text(), " Error: Could not create the table file '" + name + "': Input/output error.\n");
  EXPECT_EQ(testing::read_file(name), earlier);
}

}  // namespace
}  // namespace nerix
