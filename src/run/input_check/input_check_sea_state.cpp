#include "run/input_check/input_check_sea_state.hpp"

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>

#include "framework/format.hpp"
#include "framework/text.hpp"
#include "initial_conditions/spectrum.hpp"
#include "numerics/dispersion.hpp"
#include "run/input_check/input_check_blocks.hpp"
#include "run/input_check/input_check_regular.hpp"
#include "run/input_check/input_check_spectrum.hpp"
#include "run/input_check/plausibility.hpp"

namespace nerix {

using namespace input_check;

namespace {

constexpr double two_pi = 2.0 * std::numbers::pi;

// Wavenumber of period t at the input's gravity and depth.
double k_of_period(const namelist_record& r, double t) { return wavenumber_from_period(t, r.G, r.H); }

// Period of the linear wave of wavenumber kp at the input's gravity and depth.
double period_of_wavenumber(const namelist_record& r, double kp) {
  if (r.H > 0.0) return two_pi / std::sqrt(r.G * kp * std::tanh(kp * r.H));
  return two_pi / std::sqrt(r.G * kp);
}

// A peak period and the peak wavenumber derived from it must be a wave: both positive finite
// numbers that satisfy the dispersion relation. Where the wave is long beyond what doubles carry
// at the depth, they do not. g kp tanh(kp h) underflows to 0 for kp below about 1e-162 in 30 m
// of water, and the period is infinite (KPJ 1e-300: NaN from then on); the Newton solution for
// the wavenumber of a period ends at its absolute step of 2.2e-14 rad/m, so a wavenumber below
// about 1e-13 comes back as another (KPJ 1e-20 in 30 m gave a sea and a grid for 1.4e-14).
// Refused unless the wavenumber's own period is the period to 1e-6; the waves of any sea come
// back to rounding. `key` = `value` is the input the period comes from (the wavenumber itself
// when it was given). Returns the wavenumber, as `k_of_period` gives it.
double peak_wavenumber(const namelist_record& r, double tp, std::string_view key, double value) {
  const double omega = two_pi / tp;
  const double k0 = omega * omega / r.G;  // the deep-water wavenumber, where the solution starts
  double k = std::numeric_limits<double>::quiet_NaN();
  if (tp > 0.0 && std::isfinite(tp) && k0 > 0.0 && std::isfinite(k0)) k = k_of_period(r, tp);
  const double back = k > 0.0 && std::isfinite(k) ? period_of_wavenumber(r, k) : k;
  if (std::abs(back - tp) <= 1e-6 * tp) return k;
  const std::string depth = r.H > 0.0 ? "in h = " + free_form(r.H) : "in deep water";
  if (!(tp > 0.0 && std::isfinite(tp)))
    refuse(key, value,
           "the peak period it gives " + depth + " is " +
               (std::isinf(tp) ? std::string("infinite") : free_form_rounded(tp, 6) + " s") +
               ", no positive finite number.");
  refuse(key, value,
         "no wave of the peak period " + free_form_rounded(tp, 6) + " s " + depth +
             " satisfies the dispersion relation in double precision" +
             (std::isfinite(back) ? " (the wavenumber found, " + free_form_rounded(k, 6) +
                                        ", has the period " + free_form_rounded(back, 6) + " s)"
                                  : "") +
             ": the wave is beyond what the doubles carry at this depth.");
}

// Which of tz, tp and kp (exactly one is positive) gives a sea's peak, as a key and its value.
struct peak_given {
  std::string key;
  double value;
};
peak_given peak_key(double tz, double tp, double kp, std::string_view tz_key, std::string_view tp_key,
                    std::string_view kp_key) {
  if (tz > 0.0) return {std::string(tz_key), tz};
  if (kp > 0.0) return {std::string(kp_key), kp};
  return {std::string(tp_key), tp};
}

void error_one_of_kp_tp_tz() {
  error_block(header_inconsistent,
              {"       One and only one of kpJ, Tp and Tz of JONSWAP spectrum should be specified."},
              illegal_combination);
}

int count_positive(double a, double b, double c) { return (a > 0.0) + (b > 0.0) + (c > 0.0); }

// Peak period of a JONSWAP sea given by exactly one of tz, tp, kp. From tz through the
// relation Tz/Tp = 0.6673 + 0.05037 gamma - 0.00623 gamma^2 + 0.0003341 gamma^3 (DNV
// recommended practice, report KVL-RP-J417) when gamma > 0, else through the default gamma.
double peak_period(const namelist_record& r, double tz, double tp, double kp, double gamma, double hs) {
  if (tz > 0.0) {
    const double t = gamma > 0.0 ? tz / (((3.341e-4 * gamma - 0.00623) * gamma + 0.05037) * gamma + 0.6673)
                                 : tp_from_tz(hs, tz);
    if (gamma > 7.0)
      warning_lines({"Warning:", "       JONSWAP gamma is larger than 7. Approximate relationship between",
                     "       Tz and Tp from KVL-RP-J417 may be inaccurate."});
    return t;
  }
  if (kp > 0.0) return period_of_wavenumber(r, kp);
  return tp;
}

// Finite-depth form of the JONSWAP spectrum (JONSWAP and crossing seas).
void check_jonswap_form(namelist_record& r) {
  static constexpr std::string_view tma_depth =
      "       TMA wave spectrum or jonswap_fmt=3 can only be used for finite water deppth.";
  if (r.TMA) {
    if (r.H <= 0.0) error_block(header_inconsistent, {tma_depth}, illegal_combination);
    r.JONSWAP_FMT = 3;
  } else if (r.JONSWAP_FMT == 3 && r.H <= 0.0) {
    error_block(header_inconsistent, {tma_depth}, illegal_combination);
  } else if (r.JONSWAP_FMT == 2 && r.H > 0.0) {
    print_line("WARNING: jonswap_fmt=1 should be used for finite water depth.");
  }
}

// A formulation other than 1, 2 and 3 gives a spectrum that is 0 everywhere at finite depth, and
// its level alpha (variance hs^2/16 over a zero integral) is infinite.
void refuse_unknown_jonswap_fmt(const namelist_record& r) {
  if (r.JONSWAP_FMT < 1 || r.JONSWAP_FMT > 3)
    refuse("jonswap_fmt", r.JONSWAP_FMT, "the JONSWAP formulation must be 1, 2 or 3.");
}

// A significant wave height scales the variance of a spectrum, hs^2/16: a negative one would pass
// as its magnitude. 0 is a sea without waves.
void refuse_negative_height(const char* key, double hs) {
  if (!(hs >= 0.0)) refuse(key, hs, "the significant wave height must not be negative.");
}

// gamma = 0 makes the peak-enhancement term the logarithm of 0.
void refuse_zero_gamma(const char* key, double gamma) {
  if (gamma == 0.0) refuse(key, gamma, "the peak enhancement factor must not be zero.");
}

void initial_jonswap(namelist_record& r) {
  if (count_positive(r.TZ, r.TP, r.KPJ) != 1) error_one_of_kp_tp_tz();
  const peak_given given = peak_key(r.TZ, r.TP, r.KPJ, "tz", "tp", "kpj");
  // A peak wavenumber given as such is judged before the warnings that take its period.
  if (r.KPJ > 0.0) peak_wavenumber(r, period_of_wavenumber(r, r.KPJ), "kpj", r.KPJ);
  refuse_negative_height("hs", r.HS);
  check_wave_steepness(r.HS, r.TZ, r.TP, r.KPJ, r.G, r.H);
  r.TP = peak_period(r, r.TZ, r.TP, r.KPJ, r.GAMMAJ, r.HS);
  if (r.GAMMAJ < 0.0) r.GAMMAJ = jonswap_gamma_default(r.HS, r.TP);
  refuse_zero_gamma("gammaj", r.GAMMAJ);
  check_jonswap_form(r);
  refuse_unknown_jonswap_fmt(r);
  r.KPJ = peak_wavenumber(r, r.TP, given.key, given.value);
  check_jonswap_validity(r.HS, r.KPJ, r.G, r.H);
}

// The sea of a spectrum file is built from its spectrum in wavenumber, which rises in a straight
// line from 0 at k = 0 to the file's lowest frequency: a file that starts high gets variance there
// that its own 4 sqrt(m0) leaves out. Where that ramp holds more than a tenth of the variance, the
// listing says so, with both heights.
void report_spectrum_ramp(const namelist_record& r, const spectrum_file_sea& sea) {
  if (!(sea.ramp_share() > variance_share_warned)) return;
  const std::string f1 = free_form_rounded(sea.lowest_frequency, 6) + " Hz";
  warning_lines(
      {"Warning:",
       "       The spectrum of initfile = " + std::string(rtrim(r.INITFILE)) +
           " does not fall to near 0 at its lowest frequency, " + f1 + ". The sea is built from",
       "       the spectrum in wavenumber, which rises in a straight line from 0 at k = 0 to the value at " +
           f1 + ",",
       "       and this ramp below " + f1 + " holds " + free_form_rounded(100.0 * sea.ramp_share(), 3) +
           " % of the variance: the sea's significant wave height is",
       "       " + free_form_rounded(sea.height(), 6) +
           " m, where the file's own 4 sqrt(m0) over its frequencies is " +
           free_form_rounded(sea.file_height, 6) + " m.",
       "       Give the spectrum's low-frequency flank down to values near 0 to keep the file's height."});
}

// A frequency-direction spectrum is interpolated around the whole circle, across every stretch
// between its neighbouring directions. A file that gives a sector of directions (or two close
// ones) whose values are not 0 at its edges fills the stretch beyond them with waves travelling
// every way: where that stretch is a quarter of the circle or more, twice as wide as any other,
// and holds more than a tenth of the variance, the listing says so. (A file of one direction has
// a warning of its own.)
void report_direction_gap(const namelist_record& r, const spectrum_file_sea& sea) {
  const direction_gap& gap = sea.gap;
  if (!(gap.next_width > 0.0) || gap.width < 90.0 || !(gap.width > 2.0 * gap.next_width)) return;
  if (!(sea.gap_share() > variance_share_warned)) return;
  const std::string from = free_form(gap.from) + " degrees";
  const std::string to = free_form(gap.to) + " degrees";
  warning_lines(
      {"Warning:",
       "       The spectrum of initfile = " + std::string(rtrim(r.INITFILE)) + " gives no direction from " +
           from + " to " + to + ",",
       "       a stretch of " + free_form_rounded(gap.width, 4) +
           " degrees, where its other directions lie at most " + free_form_rounded(gap.next_width, 4) +
           " degrees apart. The",
       "       directions are interpolated around the circle, across this stretch from the values at",
       "       " + from + " to those at " + to + ", which puts " +
           free_form_rounded(100.0 * sea.gap_share(), 3) + " % of the variance of the sea there,",
       "       travelling every way. For a sea without waves there, give the directions at its edges the",
       "       values 0."});
}

// Group 5 for a spectrum file: the peak period and the wavenumber limit of the grid (for group 7).
std::optional<double> initial_spectrum_file(namelist_record& r) {
  if (r.TZ > 0.0 || r.TP > 0.0 || r.KPJ > 0.0)
    warning_lines(
        {"Warning:", "       For itype=3 (read spectrum from file), Tp is calculated from spectrum.",
         "       Tz, Tp and kpJ in inputfile are therefore ignored."});
  refuse_special_data_file("The spectrum file", "initfile", r.INITFILE);
  spectrum_periods periods;
  const spectrum_sea_scales scales{r.G, r.H, r.RAND_AMP};
  if (r.NDIM == 1) {
    periods = read_spectrum_1d(r.INITFILE, scales);
  } else if (r.NDIM == 2) {
    periods = read_spectrum_2d(r.INITFILE, scales);
  } else {
    return {};  // group 10 rejects the dimension
  }
  report_spectrum_ramp(r, periods.sea);
  if (r.NDIM == 2) report_direction_gap(r, periods.sea);
  r.TP = periods.peak;
  r.KPJ = k_of_period(r, r.TP);
  return k_of_period(r, periods.shortest);
}

void initial_torsethaugen(namelist_record& r) {
  if (r.TP <= 0.0)
    error_block(header_inconsistent, {"       Tp must be positive for Torsethaugen spectrum (itype = 4)."},
                illegal_combination);
  // The wind-sea and swell parameters follow from Hs^(1/3) and sqrt(Hs).
  if (!(r.HS > 0.0)) refuse("hs", r.HS, "the Torsethaugen sea needs a positive significant wave height.");
  if (r.KPJ > 0.0 || r.TZ > 0.0)
    error_block(header_inconsistent,
                {"       Only Tp should be specified for Torsethaugen spectrum (itype = 4).",
                 "       Make sure Tz < 0 and kpJ < 0 in inputfile."},
                illegal_combination);
  if (r.NDIM == 2)
    warning_lines({"Warning:", "       Torsethaugen spectrum is usually only used for unidirectional waves.",
                   "       A cos^N directional distribution is applied to the Torsethaugen spectrum."});
  if (r.TMA || r.JONSWAP_FMT == 3)
    error_block(header_inconsistent,
                {"       TMA = True or jonswap_fmt==3 is only allowed for itype = 1 (JONSWAP spectrum)."},
                illegal_combination);
  if (r.JONSWAP_FMT == 2 && r.H > 0.0)
    print_line("WARNING: jonswap_fmt=1 should be used for finite water depth.");
  refuse_unknown_jonswap_fmt(r);
  r.KPJ = peak_wavenumber(r, r.TP, "tp", r.TP);
}

void initial_crossing_seas(namelist_record& r) {
  if (count_positive(r.TZ1, r.TP1, r.KP1) != 1) error_one_of_kp_tp_tz();
  if (count_positive(r.TZ2, r.TP2, r.KP2) != 1) error_one_of_kp_tp_tz();
  const peak_given given1 = peak_key(r.TZ1, r.TP1, r.KP1, "tz1", "tp1", "kp1");
  const peak_given given2 = peak_key(r.TZ2, r.TP2, r.KP2, "tz2", "tp2", "kp2");
  if (r.KP1 > 0.0) peak_wavenumber(r, period_of_wavenumber(r, r.KP1), "kp1", r.KP1);
  if (r.KP2 > 0.0) peak_wavenumber(r, period_of_wavenumber(r, r.KP2), "kp2", r.KP2);
  refuse_negative_height("hs1", r.HS1);
  refuse_negative_height("hs2", r.HS2);
  check_wave_steepness(r.HS1, r.TZ1, r.TP1, r.KP1, r.G, r.H);
  check_wave_steepness(r.HS2, r.TZ2, r.TP2, r.KP2, r.G, r.H);
  r.TP1 = peak_period(r, r.TZ1, r.TP1, r.KP1, r.GAMMA1, r.HS1);
  r.TP2 = peak_period(r, r.TZ2, r.TP2, r.KP2, r.GAMMA2, r.HS2);
  if (r.GAMMA1 < 0.0) r.GAMMA1 = jonswap_gamma_default(r.HS1, r.TP1);
  if (r.GAMMA2 < 0.0) r.GAMMA2 = jonswap_gamma_default(r.HS2, r.TP2);
  refuse_zero_gamma("gamma1", r.GAMMA1);
  refuse_zero_gamma("gamma2", r.GAMMA2);
  check_jonswap_form(r);
  refuse_unknown_jonswap_fmt(r);
  r.KP1 = peak_wavenumber(r, r.TP1, given1.key, given1.value);
  r.KP2 = peak_wavenumber(r, r.TP2, given2.key, given2.value);
  r.KPJ = r.KP1 > r.KP2 ? r.KP1 : r.KP2;
  r.HS = std::hypot(r.HS1, r.HS2);  // sqrt(HS1^2 + HS2^2) without underflow or overflow
  check_jonswap_validity(r.HS1, r.KP1, r.G, r.H);
  check_jonswap_validity(r.HS2, r.KP2, r.G, r.H);
}

}  // namespace

// Group 5: initial condition. Hands on the wavenumber limit of a spectrum file (ITYPE 3), for
// group 7. A random sea's height is judged against the depth and its grid when the sea is built
// (initial_conditions/random_sea_bounds.hpp).
std::optional<double> check_initial_condition(namelist_record& r) {
  switch (r.ITYPE) {
    case 0:
      if (!same_text(r.SOLVER, "Stokes") && !same_text(r.SOLVER, "Fenton"))
        error_block(header_inconsistent, {"       Initial condition not chosen. Set itype > 0."},
                    illegal_combination);
      break;
    case 1:
      initial_jonswap(r);
      break;
    case 2:
      if (r.TP > 0.0) r.KPJ = peak_wavenumber(r, r.TP, "tp", r.TP);
      break;
    case 3:
      return initial_spectrum_file(r);
    case 4:
      initial_torsethaugen(r);
      break;
    case 5:
      initial_crossing_seas(r);
      break;
    case 6:
      break;
    case 101:
      warning_lines(
          {"Warning:", "       itype = 101 (Stokes wave initial condition) is experimental and not supported",
           "       and should only be used for special testing purposes.",
           "       Use solver = 'Stokes' or solver = 'Fenton' instead."});
      if (r.WAVE_LENGTH <= 0.0) refuse("wave_length", r.WAVE_LENGTH, "the wave length must be positive.");
      // The same wave as the solver "Stokes" builds, with the same limit.
      check_regular_wave_height(r);
      r.KPJ = two_pi / r.WAVE_LENGTH;
      break;
    default:
      error_block(header_inconsistent,
                  {"       Only itype = 1, 2, 3, 4, 5 and 6 are valid initial conditions."},
                  illegal_combination);
  }
  return {};
}

}  // namespace nerix
