/*
 * Tests the wave-steepness and JONSWAP-validity input checks by capturing the text each one writes
 * to the listing and comparing it with the expected warnings. Steepness is 2π/g·Hs/T² for the
 * zero-crossing period, the peak period or a period derived from the peak wavenumber, and its
 * limit depends on that period. An empty capture means the check passed silently. Wavenumbers are
 * built with k_deep, so a period T given as kp converts back to T in deep water.
 */
#include "run/input_check/plausibility.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "framework/format.hpp"
#include "framework/listing.hpp"

namespace nerix {
namespace {

constexpr double g = 9.81;
constexpr double two_pi = 2.0 * std::numbers::pi;

// A negative value for tz, tp or kp leaves that input unset, and h = -1 means deep water. Only the
// text written while the capture is alive is returned.
std::string steepness(double hs, double tz, double tp, double kp, double h = -1.0) {
  listing_capture capture;
  check_wave_steepness(hs, tz, tp, kp, g, h);
  return capture.text();
}

std::string validity(double hs, double kp, double h = -1.0) {
  listing_capture capture;
  check_jonswap_validity(hs, kp, g, h);
  return capture.text();
}

// Gives the deep-water wavenumber of period t from ω² = g k. For example, t = 10 s gives about
// 0.0402 rad/m.
double k_deep(double t) { return (two_pi / t) * (two_pi / t) / g; }

// The seven lines of a steepness warning, written out as the listing shows them.
std::string warning(const std::string& v, const std::string& period_line, const char* s, double hs,
                    double period, double value, double limit, const std::string& closing) {
  return " Warning: Breaking Wave steepness criteria, \n"
         "          requiring Hs in meter and Tz/Tp as seconds : \n" +
         free_line(v, "User input Hs = ", hs) + "\n" + free_line(v, period_line, period) + "\n" +
         free_line(v, "Calculated ", s, " = ", value) + "\n" + free_line(v, "Criteria   ", s, " = ", limit) +
         "\n" + free_line(closing, "Program might fail due to breaking the wave steepness criteria.") + "\n";
}

// These are the indents of the warning lines: nine blanks for the lower period bands and eight for
// the upper band.
const std::string nine(9, ' ');
const std::string eight(8, ' ');

TEST(WaveSteepness, ZeroCrossingPeriodBands) {
  EXPECT_EQ(steepness(5.5, 6.0, -1, -1), "");  // Ss just below 1/10
  // At Tz = 5.9 s, Ss = 0.6405·5.5/34.81 ≈ 0.101, which is just above 1/10. At Tz = 6 s it is
  // 0.0979.
  const double ss = two_pi / g * 5.5 / (5.9 * 5.9);
  EXPECT_EQ(steepness(5.5, 5.9, -1, -1), warning(nine, "User input Tz = ", "Ss", 5.5, 5.9, ss, 0.1, nine));
  // Between 6 and 12 s the limit falls linearly: 1/12 at 9 s.
  const std::string mid = steepness(11.0, 9.0, -1, -1);
  // The limit is 0.1 − 0.005556·(Tz − 6), and Ss = 0.6405·11/81 ≈ 0.087 exceeds 1/12.
  EXPECT_NE(mid.find(free_line(nine, "Criteria   Ss = ", 0.1 - 0.005555555555555557 * 3.0)),
            std::string::npos)
      << mid;
  EXPECT_NEAR(0.1 - 0.005555555555555557 * 3.0, 1.0 / 12.0, 1e-15);
  // From 12 s on: the upper band, indented by 8 blanks, closing line too.
  const double ss12 = two_pi / g * 16.0 / 144.0;
  EXPECT_EQ(steepness(16.0, 12.0, -1, -1),
            warning(eight, "User input Tz = ", "Ss", 16.0, 12.0, ss12, 0.06666666666666667, eight));
}

TEST(WaveSteepness, PeakPeriodBands) {
  // At Tp = 8 s the limit is 1/15. Hs = 7 gives Sp ≈ 0.070 and warns, while Hs = 6.5 gives 0.065
  // and stays silent.
  const double sp8 = two_pi / g * 7.0 / 64.0;
  EXPECT_EQ(steepness(7.0, -1, 8.0, -1),
            warning(nine, "User input Tp = ", "Sp", 7.0, 8.0, sp8, 0.06666666666666667, nine));
  EXPECT_EQ(steepness(6.5, -1, 8.0, -1), "");
  // 15 s: upper band values (8 blanks) but the closing line keeps 9.
  const double sp15 = two_pi / g * 15.0 / 225.0;
  EXPECT_EQ(steepness(15.0, -1, 15.0, -1),
            warning(eight, "User input Tp = ", "Sp", 15.0, 15.0, sp15, 0.04, nine));
  EXPECT_EQ(steepness(14.0, -1, 15.0, -1), "");
}

TEST(WaveSteepness, PeakWavenumber) {
  EXPECT_EQ(steepness(5.5, -1, -1, k_deep(10.0)), "");
  const std::string lower = steepness(10.0, -1, -1, k_deep(10.0));
  EXPECT_NE(lower.find(free_line(nine, "User input Tp (calculated through Kp) = ")), std::string::npos)
      << lower;
  EXPECT_NE(lower.find(free_line(nine, "Program might fail")), std::string::npos);
  const std::string upper = steepness(17.0, -1, -1, k_deep(16.0));
  EXPECT_NE(upper.find(free_line(eight, "User input Tp (calculated through Kp) = ")), std::string::npos)
      << upper;
  EXPECT_NE(upper.find(free_line(eight, "Criteria   Sp = ", 0.04)), std::string::npos);
  EXPECT_NE(upper.find(free_line(nine, "Program might fail")), std::string::npos);
  // Finite depth: the period of kp comes from omega^2 = g k tanh(k h), which is longer.
  EXPECT_EQ(steepness(9.0, -1, -1, 0.05, 5.0), "");
  EXPECT_NE(steepness(9.0, -1, -1, 0.05, -1.0), "");
}

TEST(WaveSteepness, OnlyPositiveInputsAreTested) {
  // A zero period or wavenumber is skipped even for a very high Hs.
  EXPECT_EQ(steepness(50.0, -1, 0.0, -1), "");
  EXPECT_EQ(steepness(50.0, 0.0, -1, 0.0), "");
}

TEST(JonswapValidity, RatioOfPeakPeriodToRootHs) {
  EXPECT_EQ(validity(5.5, k_deep(10.0)), "");  // 4.26
  const std::string text = validity(9.0, k_deep(10.0));
  // The expected value is Tp/√Hs, with Tp recovered from kp in deep water as 2π/√(g kp). Here that
  // is 10/3, which is below 3.6.
  const double v = two_pi / std::sqrt(g * k_deep(10.0)) / 3.0;
  EXPECT_EQ(text,
            " Warning: Jonswap validity for Hs/Tp,\n"
            "          requiring Hs in meter and Tp as seconds: \n"
            "      The JONSWAP spectrum is expected to be a reasonable model for\n"
            "      3.6 < Tp/SQRT(HS) < 5, where Tp is in seconds and Hs is in meters\n"
            "      and should be used with caution outside this interval.\n" +
                free_line("     Calculated Jonswap validity value is :", v) +
                "\n      Program might fail due to invalid wave spectrum input.\n");
  EXPECT_NEAR(v, 10.0 / 3.0, 1e-12);
  EXPECT_NE(validity(4.0, k_deep(12.0)), "");  // 6
  // A non-positive kp or a NaN Hs produces no validity warning.
  EXPECT_EQ(validity(100.0, 0.0), "");
  EXPECT_EQ(validity(100.0, -1.0), "");
  EXPECT_EQ(validity(std::nan(""), 0.05), "");
  // A system of no height (the second of crossing seas with HS2 0) is not judged; a low one is.
  EXPECT_EQ(validity(0.0, k_deep(10.0)), "");
  EXPECT_NE(validity(1e-6, k_deep(10.0)), "");
}

}  // namespace
}  // namespace nerix
