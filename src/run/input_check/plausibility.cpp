#include "run/input_check/plausibility.hpp"

#include <cmath>
#include <numbers>
#include <string>

#include "framework/listing.hpp"

namespace nerix {
namespace {

constexpr double two_pi = 2.0 * std::numbers::pi;

// Period of the linear wave of wavenumber kp.
double period_of_wavenumber(double kp, double g, double h) {
  if (h > 0.0) return two_pi / std::sqrt(g * kp * std::tanh(kp * h));
  return two_pi / std::sqrt(g * kp);
}

// The seven lines of a steepness warning. `period_label` is the text of the period line without
// its indentation, `steepness` "Ss" or "Sp"; the value lines of the upper band of a test are
// indented by 8 blanks, the others by 9, and the closing line by `closing_indent` blanks.
void steepness_warning(bool upper_band, const char* period_label, const char* steepness, double hs,
                       double period, double value, double limit, int closing_indent) {
  const std::string indent(upper_band ? 8 : 9, ' ');
  print_line("Warning: Breaking Wave steepness criteria, ");
  print_line("         requiring Hs in meter and Tz/Tp as seconds : ");
  print_line(indent, "User input Hs = ", hs);
  print_line(indent, period_label, period);
  print_line(indent, "Calculated ", steepness, " = ", value);
  print_line(indent, "Criteria   ", steepness, " = ", limit);
  print_line(std::string(static_cast<std::size_t>(closing_indent), ' '),
             "Program might fail due to breaking the wave steepness criteria.");
}

// Breaking limit of Sp for a peak period: 1/15 up to 8 s, 1/25 from 15 s, linear between.
double peak_limit(double t) {
  if (t <= 8.0) return 0.06666666666666667;
  if (t >= 15.0) return 0.04;
  return 0.06666666666666667 - 0.003809523809523809 * (t - 8.0);
}

}  // namespace

void check_wave_steepness(double hs, double tz, double tp, double kp, double g, double h) {
  const double factor = two_pi / g;
  if (tz > 0.0) {
    const double ss = factor * hs / (tz * tz);
    const bool upper = tz >= 12.0;
    const double limit =
        tz <= 6.0 ? 0.1 : (upper ? 0.06666666666666667 : 0.1 - 0.005555555555555557 * (tz - 6.0));
    if (ss > limit) steepness_warning(upper, "User input Tz = ", "Ss", hs, tz, ss, limit, upper ? 8 : 9);
  }
  if (tp > 0.0) {
    const double sp = factor * hs / (tp * tp);
    const double limit = peak_limit(tp);
    if (sp > limit) steepness_warning(tp >= 15.0, "User input Tp = ", "Sp", hs, tp, sp, limit, 9);
  }
  if (kp > 0.0) {
    const double t = period_of_wavenumber(kp, g, h);
    const double sp = factor * hs / (t * t);
    const double limit = peak_limit(t);
    if (sp > limit)
      steepness_warning(t >= 15.0, "User input Tp (calculated through Kp) = ", "Sp", hs, t, sp, limit, 9);
  }
}

void check_jonswap_validity(double hs, double kp, double g, double h) {
  // A system of no height (HS2 = 0 of crossing seas, for one alone) has no ratio to judge.
  if (!(kp > 0.0) || !(hs > 0.0)) return;
  const double v = period_of_wavenumber(kp, g, h) / std::sqrt(hs);
  if (v <= 3.6 || v >= 5.0) {
    print_line("Warning: Jonswap validity for Hs/Tp,");
    print_line("         requiring Hs in meter and Tp as seconds: ");
    print_line("     The JONSWAP spectrum is expected to be a reasonable model for");
    print_line("     3.6 < Tp/SQRT(HS) < 5, where Tp is in seconds and Hs is in meters");
    print_line("     and should be used with caution outside this interval.");
    print_line("     Calculated Jonswap validity value is :", v);
    print_line("     Program might fail due to invalid wave spectrum input.");
  }
}

}  // namespace nerix
