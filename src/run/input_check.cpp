// The input check: validates and normalises the keys of the input record in place, in seventeen
// rule groups applied in a fixed order (each group sees what the groups before it changed), with
// a few checks of their own between them (values that the SWD file could not hold, results that
// no file receives). Later components rely on the normalised values and test none of them again.
// The checks of the regular waves, of a random sea's height, of a spectrum file, of the wave maker
// and of the run's length have files of their own (input_check_*.cpp).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <string>

#include "framework/format.hpp"
#include "framework/line_reader.hpp"
#include "framework/listing.hpp"
#include "framework/text.hpp"
#include "initial_conditions/spectrum.hpp"
#include "input/input_parameters.hpp"
#include "numerics/dispersion.hpp"
#include "numerics/finite.hpp"
#include "run/input_check_blocks.hpp"
#include "run/input_check_regular.hpp"
#include "run/input_check_run_length.hpp"
#include "run/input_check_sea_height.hpp"
#include "run/input_check_spectrum.hpp"
#include "run/input_check_wave_maker.hpp"
#include "run/plausibility.hpp"
#include "run/run_simulation.hpp"

namespace nerix {
namespace {

using namespace input_check;

constexpr double pi = std::numbers::pi;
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

// ---------------------------------------------------------------------------------------------
// Group 1: output selection. Only SWD output exists; every element of OUTPUT is rewritten.
void check_output(namelist_record& r) {
  auto line_of_elements = [&r] {
    std::string joined;
    for (const std::string& element : r.OUTPUT) joined += blank_filled(element, 8);
    return joined;
  };
  if (name_in_list(r.OUTPUT, "swd")) {
    r.OUTPUT.fill("swd");
    print_line("Info: output = ", line_of_elements());
  } else if (name_in_list(r.OUTPUT, "swd_old")) {
    r.OUTPUT.fill("swd_old");
    print_line("Info: output = ", line_of_elements());
  } else {
    r.OUTPUT.fill("swd");
    print_line("Info: Only SWD output format is supported.");
    print_line("      output = ", line_of_elements());
  }
  // The SWD writer knows two amplitude sets per step: 1 (four arrays) and 3 (the first two).
  if (r.SWD_AMP != 1 && r.SWD_AMP != 3) refuse("swd_amp", r.SWD_AMP, "the SWD amplitude set must be 1 or 3.");
}

// Group 2: nonlinear order.
void check_order(const namelist_record& r) {
  if (r.M < 1)
    error_block(header_inconsistent, {"       Nonlinear order M must be a positive integer."}, illegal_value);
}

// Group 3: kinematics sub-steps in two dimensions (tests NDIM as given, before group 4).
void check_kinematics_steps(namelist_record& r) {
  if (r.NDIM == 2) {
    print_line("Info: Reset n_step_H2 = 1 for 2D simulations to improve performance.");
    r.N_STEP_H2 = 1;
  }
}

// Group 4: solver, with its order and the regular-wave normalisation.
void check_solver(namelist_record& r) {
  const std::string& solver = r.SOLVER;
  if (same_text(solver, "Linear")) {
    if (r.M != 1)
      error_block(header_inconsistent, {"       Only M = 1 is valid for solver = 'Linear'."},
                  illegal_combination);
    if (r.INIT_SECONDORDER)
      error_block(header_inconsistent, {"       init_secondorder must be false for solver = Linear."},
                  illegal_combinations);
  } else if (same_text(solver, "SecondOrder")) {
    if (r.M != 2)
      error_block(header_inconsistent, {"       Only M = 2 is valid for solver = 'SecondOrder'."},
                  illegal_combinations);
  } else if (same_text(solver, "SecondOrderODE")) {
    if (r.M != 2)
      error_block(header_inconsistent, {"       Only M = 2 is valid for solver = 'SecondOrderODE'."},
                  illegal_combinations);
  } else if (same_text(solver, "HOSM")) {
    if (r.M == 1) {
      warning_lines({"Warning: Suspicious input file:",
                     "         Usually 'solver = Linear' should be used with M = 1."});
      if (r.INIT_SECONDORDER)
        error_block(header_inconsistent, {"       init_secondorder must be false for M = 1."},
                    illegal_combinations);
    }
    if (r.M == 2)
      warning_lines({"Warning: Suspicious input file:",
                     "         Usually 'solver = SecondOrder' or 'solver = SecondOrderODE' should be used "
                     "with M = 2."});
  } else if (same_text(solver, "Stokes") || same_text(solver, "Fenton")) {
    const bool stokes = same_text(solver, "Stokes");
    if (r.WAVE_LENGTH <= 0.0)
      error_block(header_inconsistent, {"       wave_length must be positive."}, illegal_combination);
    if (r.WAVE_HEIGHT <= 0.0)
      error_block(header_inconsistent, {"       wave_height must be positive."}, illegal_combination);
    // The Stokes expansion is known to fifth order; the stream-function solution needs at least
    // one Fourier mode.
    if (stokes && (r.ORDER < 1 || r.ORDER > 5))
      refuse("order", r.ORDER, "the Stokes wave is available for orders 1 to 5.");
    if (!stokes && r.ORDER < 1)
      refuse("order", r.ORDER, "the stream-function wave needs an order of at least 1.");
    check_regular_wave_height(r);
    if (!stokes) check_stream_function_order(r);
    normalise_regular_wave(r, stokes);
  } else {
    error_block(header_inconsistent,
                {"       Solver must be one of the following:",
                 "      'Linear' | 'SecondOrder' | 'SecondOrderODE' | 'HOSM' | 'Stokes' | 'Fenton'"},
                illegal_value);
  }
}

// ---------------------------------------------------------------------------------------------
// Reals of the SWD header. The file stores them as 4-byte reals: a value beyond their range would
// reach it as an infinity, and a spacing, interval or depth below the smallest normal 4-byte real
// would lose its digits or become 0 (a zero spacing makes every wavenumber of the file 0).
constexpr std::string_view smallest_normal_text = "1.2E-38, the smallest normal 4-byte real of the SWD file";

// Refuses `value` (of the input key `key`) when the header quantity `quantity` (its value as the
// file receives it) is no normal 4-byte real. `what` names the quantity in the message and
// `note` closes it (empty or a parenthesis of its own, with a leading blank).
void require_header_real(std::string_view key, double value, double quantity, std::string_view what,
                         std::string_view note = {}) {
  if (!fits_binary32(quantity))
    refuse(key, value,
           std::string(what) + " must lie within the range of the 4-byte reals of the SWD file" +
               std::string(note) + ".");
  if (!normal_binary32(quantity))
    refuse(key, value,
           std::string(what) + " must not be smaller in magnitude than " + std::string(smallest_normal_text) +
               std::string(note) + ".");
}

// Physical scales, before group 5 derives periods and wavenumbers from them. Gravity, the length
// scale and a finite depth are written into the SWD header as 4-byte reals.
void check_physical_scales(const namelist_record& r) {
  if (!(r.G > 0.0 && fits_binary32(r.G)))
    refuse("g", r.G,
           "the acceleration of gravity must be positive and within the range of the 4-byte reals "
           "of the SWD file.");
  require_header_real("g", r.G, r.G, "the acceleration of gravity");
  if (!fits_binary32(r.LSCALE))
    refuse("lscale", r.LSCALE,
           "the length scale must lie within the range of the 4-byte reals of the SWD file.");
  // Infinite depth (h <= 0) writes no depth at all.
  if (std::isnan(r.H))
    refuse("h", r.H,
           "a finite depth must lie within the range of the 4-byte reals of the SWD file "
           "(h <= 0 means infinite depth).");
  if (r.H > 0.0) require_header_real("h", r.H, r.H, "a finite depth", " (h <= 0 means infinite depth)");
}

// ---------------------------------------------------------------------------------------------
// Group 5 helpers.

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
  r.HS = std::sqrt(r.HS1 * r.HS1 + r.HS2 * r.HS2);
  check_jonswap_validity(r.HS1, r.KP1, r.G, r.H);
  check_jonswap_validity(r.HS2, r.KP2, r.G, r.H);
}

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

// A negative largest wavenumber is a multiple of the peak wavenumber.
void scale_by_peak(namelist_record& r) {
  if (r.KXMAX < 0.0) r.KXMAX = -r.KXMAX * r.KPJ;
  if (r.KYMAX < 0.0) r.KYMAX = -r.KYMAX * r.KPJ;
}

// The smallest power of two at least q, as a 32-bit grid size: 2^e for e = 0..30, the
// wrapped-around -2^31 for e = 31, 0 otherwise (group 10 rejects every size below 3).
std::int32_t power_of_two_at_least(double q) {
  const double e = std::ceil(std::log(q) / 0.6931471805599453);
  if (!(e >= 0.0 && e <= 31.0)) return 0;
  if (e == 31.0) return std::numeric_limits<std::int32_t>::min();
  return std::int32_t{1} << static_cast<int>(e);
}

// The grid must stay inside the wavenumber range of a spectrum file: both largest wavenumbers are
// shrunk together by the factor 0.9990000128746033 (the float nearest 0.999) until the largest
// wavenumber of the grid lies below the limit. The grid and so every result depend on the
// exact factor.
void shrink_to_spectrum(namelist_record& r, double limit) {
  warning_lines(
      {"Warning:", "       Grid is outside the domain of the input spectrum. Adjusting kxmax and kymax."});
  print_line("Original values: kxmax = ", r.KXMAX, ", kymax = ", r.KYMAX);
  // A factor of 0.999 per pass: 100000 passes shrink by about 4e43, far beyond any real
  // spectrum; the cap only stops values that the loop could never bring below the limit.
  constexpr int max_passes = 100000;
  constexpr double factor = 0.9990000128746033;
  const bool can_shrink =
      limit > 0.0 && std::isfinite(limit) && std::isfinite(r.KXMAX) && std::isfinite(r.KYMAX);
  int passes = 0;
  while (can_shrink && passes < max_passes && std::sqrt(r.KXMAX * r.KXMAX + r.KYMAX * r.KYMAX) >= limit) {
    r.KXMAX *= factor;
    r.KYMAX *= factor;
    ++passes;
  }
  if (!(std::sqrt(r.KXMAX * r.KXMAX + r.KYMAX * r.KYMAX) < limit)) {
    print_line(header_in_input);
    print_line("       kxmax = ", r.KXMAX, ", kymax = ", r.KYMAX,
               ": the grid cannot be brought inside the wavenumber range of the input spectrum (limit ",
               limit, ").");
    print_line(illegal_value);
    error_stop();
  }
  print_line("New values: kxmax = ", r.KXMAX, ", kymax = ", r.KYMAX);
}

// Group 7: wavenumber range and grid size.
void check_wavenumber_range(namelist_record& r, std::optional<double> spectrum_limit) {
  scale_by_peak(r);
  if (r.ITYPE != 0 && r.ITYPE != 101) {
    scale_by_peak(r);  // changes nothing once KPJ > 0
    if (r.KXMAX > 0.0 && r.XDOM > 0.0) r.NX = power_of_two_at_least(r.XDOM * r.KXMAX / pi);
    if (r.KYMAX > 0.0 && r.YDOM > 0.0) r.NY = power_of_two_at_least(r.YDOM * r.KYMAX / pi);
    if (r.KXMAX == 0.0 && r.XDOM > 0.0) r.KXMAX = r.NX * pi / r.XDOM;
    if (r.KYMAX == 0.0 && r.YDOM > 0.0) r.KYMAX = r.NY * pi / r.YDOM;
    if (r.ITYPE == 3 && spectrum_limit && *spectrum_limit <= std::sqrt(r.KXMAX * r.KXMAX + r.KYMAX * r.KYMAX))
      shrink_to_spectrum(r, *spectrum_limit);
  }
  // The grid's wavenumber spacing is 2 kmax/n and its domain length pi n/kmax: a zero largest
  // wavenumber leaves no grid. (A negative one is kept: the regular waves use it to run against x.)
  if (r.KXMAX == 0.0) refuse("kxmax", r.KXMAX, "the largest wavenumber along x must not be zero.");
  if (r.NDIM == 2 && r.KYMAX == 0.0)
    refuse("kymax", r.KYMAX, "the largest wavenumber along y must not be zero.");
}

// Group 8: number of spatial outputs and end time. The output times are evenly spaced from 0 to
// TMAX; one more is added after TMAX for the post-analysis tools.
void check_output_count(namelist_record& r) {
  const std::int32_t n = r.SF_NOUT;
  if (n == 0)
    error_block(header_inconsistent,
                {"       sf_nout must be positive when spatial output is selected.",
                 "       The output time step is calculated as tmax/(sf_nout-1)."},
                illegal_value);
  if (n == 1)
    error_block(header_inconsistent,
                {"       sf_nout must be an integeter larger than 1 when spatial output is selected.",
                 "       The output time step is calculated as tmax/(sf_nout-1)."},
                illegal_value);
  if (n < 0) refuse("sf_nout", n, "the number of spatial outputs must not be negative.");
  if (n == std::numeric_limits<std::int32_t>::max())
    refuse("sf_nout", n, "the number of spatial outputs is too large.");
  // With TMAX = 0 every output time step is 0. (A negative TMAX integrates backward in time.)
  if (r.TMAX == 0.0) refuse("tmax", r.TMAX, "the end time must not be zero when outputs are requested.");
  // The output interval is written into the SWD header as a 4-byte real: the interval of the
  // output times after the change below, formed as the recorder forms it.
  const double extended_tmax = r.TMAX + r.TMAX / (n - 1);
  require_header_real("tmax", r.TMAX, extended_tmax / static_cast<double>(n),
                      "the output interval tmax/(sf_nout-1)");
  warning_lines({"Info:", "      One more time step has been added on tmax to avoid numerical errors",
                 "      in post analysis tools."});
  r.TMAX = extended_tmax;
  r.SF_NOUT = n + 1;
  print_line("      The tmax value after modification is:", r.TMAX);
  print_line("      The sf_out value after modification is:", n + 1);
  print_line("      The output time step is calculated as tmax/(sf_nout-1): ", r.TMAX / n);
  print_line("      Please check whether this time step is suitable for your applications.");
  print_line("      It is worthy to do some quality convergence tests on the wave generated.");
}

// Group 9: nothing to write at all.
void check_no_output(const namelist_record& r) {
  if (r.SF_NOUT == 0 && r.TS_NOUT == 0) print_line("Warning: No output selected.");
}

// After group 9: the time series, statistics, invariants and grid datasets go to the grouped
// dataset sink, which keeps nothing; only the SWD file is written. Say so once when the input
// asks for any of them, so that no one waits for a file that never comes.
void check_unwritten_outputs(const namelist_record& r) {
  const bool series = name_in_list(r.OUTPUT_TIMESERIES, "eta") || name_in_list(r.OUTPUT_TIMESERIES, "psi") ||
                      name_in_list(r.OUTPUT_TIMESERIES, "invariants") ||
                      name_in_list(r.OUTPUT_TIMESERIES, "stat");
  const bool grids = name_in_list(r.OUTPUT_GRID, "xy") || name_in_list(r.OUTPUT_GRID, "kxky");
  if (series || grids)
    warning_lines(
        {"Warning:", "       The results selected by output_timeseries and output_grid are computed",
         "       but not written to any file; only the SWD file is written."});
}

// Group 10: dealiasing factors and grid dimensions.
void check_dealiasing(namelist_record& r) {
  if (r.FX < 0) r.FX = r.M;
  if (r.FY < 0) {
    if (r.NDIM == 1) r.FY = 1;
    if (r.NDIM == 2) r.FY = r.M;
  }
  if (r.NX < 3) error_block(header_inconsistent, {"       nx is too small."}, illegal_combination);
  if (r.NDIM == 2 && r.NY < 3)
    error_block(header_inconsistent, {"       ny is too small."}, illegal_combination);
  if (r.NDIM == 1) {
    if (r.NY > 1 || r.FY > 1) {
      warning_lines(
          {"Warning: Inconsistent input file:", "         In 1D (ndim = 1) ny and Fy must be equal to one.",
           "         Continuing with corrected values (ny = Fy = 1)."});
      r.NY = 1;
      r.FY = 1;
    }
    if (r.M < r.FX)
      warning_lines({"Warning: Suspicious input file:",
                     "         Unnecessary dealiasing. Set Fx = M for full dealiasing."});
    else if (r.FX < r.M)
      warning_lines({"Warning: Suspicious input file:",
                     "         Not using full dealiasing. Set Fx = M for full dealiasing."});
  } else if (r.NDIM == 2) {
    if (r.M < r.FY || r.M < r.FX)
      warning_lines({"Warning: Suspicious input file:",
                     "         Unnecessary dealiasing. Set Fx = Fy = M for full dealiasing."});
    if (r.FY < r.M || r.FX < r.M)
      warning_lines({"Warning: Suspicious input file:",
                     "         Not using full dealiasing. Set Fx = Fy = M for full dealiasing."});
  } else {
    error_block(header_inconsistent, {"       ndim must be 1 or 2."}, illegal_combination);
  }
}

// After group 10: the wavenumber spacings 2 kxmax/nx and 2 kymax/ny of the grid are written into
// the SWD header as 4-byte reals (a tiny period or domain can give a largest wavenumber whose
// spacing is beyond their range, a huge one a spacing that vanishes in them). A long-crested
// file holds the spacing along x only. The regular waves take both largest wavenumbers from the
// wave's length and direction, so the message says so there.
void check_wavenumber_spacing(const namelist_record& r) {
  const bool regular = same_text(r.SOLVER, "Stokes") || same_text(r.SOLVER, "Fenton");
  const std::string_view note = regular ? " (kxmax and kymax follow from wave_length and wave_dir)" : "";
  require_header_real("kxmax", r.KXMAX, 2.0 * r.KXMAX / r.NX, "the wavenumber spacing 2 kxmax/nx", note);
  if (r.NDIM == 2)
    require_header_real("kymax", r.KYMAX, 2.0 * r.KYMAX / r.NY, "the wavenumber spacing 2 kymax/ny", note);
}

// The filter of BREAKING 2 multiplies every mode of the grid by exp(-(|k|/kc)^BETA_2) after
// each step, with the cut-off kc = BETA_1 KPJ. Below the grid's smallest wavenumber dk (dkx, and
// dky in two dimensions) it damps every wave of the grid by at least exp(-1) at each step, so the
// sea is gone within a few steps; a cut-off that is not a positive number at all (BETA_1 KPJ below
// the smallest double, a positive subnormal BETA_1 among them) makes the weight of the mean 0/0
// and the run no longer finite. Either is no filter of this grid: the cut-off must be at least dk.
// A cut-off above the grid's largest wavenumber keeps every wave, as no filter would.
void check_filter_cut_off(const namelist_record& r) {
  double dk = 2.0 * std::abs(r.KXMAX) / r.NX;
  if (r.NDIM == 2) dk = std::min(dk, 2.0 * std::abs(r.KYMAX) / r.NY);
  const double cut_off = r.BETA_1 * r.KPJ;
  if (cut_off >= dk) return;
  // The smallest beta_1 that passes, so that the value named is not itself refused by rounding.
  double least = dk / r.KPJ;
  while (least * r.KPJ < dk) least = std::nextafter(least, std::numeric_limits<double>::infinity());
  print_line(header_in_input);
  print_line("       beta_1 = ", r.BETA_1,
             ": the cut-off of the filter of breaking = 2, beta_1 kpj = ", free_form_rounded(cut_off, 6),
             ",");
  print_line("       lies below the grid's smallest wavenumber, ", r.NDIM == 2 ? "min(dkx, dky)" : "dkx",
             " = ", free_form_rounded(dk, 6), ": the filter would damp every wave of the grid");
  print_line("       by at least exp(-1) at each step. beta_1 must be at least ", least,
             " (kpj = ", free_form_rounded(r.KPJ, 6), ").");
  print_line(illegal_value);
  error_stop();
}

// Group 11, BREAKING 1 and 2: the spectral filters of the fixed-step integrator of HOSM.
void check_breaking_filter(const namelist_record& r) {
  if (!same_text(r.SOLVER, "HOSM"))
    error_block(header_inconsistent, {"       breaking = 1 or 2 can only be used with the HOSM solver."},
                illegal_combination);
  if (!same_text(r.ODESOLVER, "rkf45_step"))
    error_block(header_inconsistent, {"       When breaking = 1 or 2, odesolver must be 'rkf45_step'."},
                illegal_combination);
  // The filters cut at FC times the largest wavenumber (1) or at BETA_1 times the peak
  // wavenumber (2); without a positive cut-off they remove everything or divide by zero.
  if (r.BREAKING == 1 && !(r.FC > 0.0)) refuse("fc", r.FC, "breaking = 1 needs a positive filter fraction.");
  if (r.BREAKING == 2 && !(r.KPJ > 0.0))
    refuse("kpj", r.KPJ, "breaking = 2 needs a positive peak wavenumber.");
  if (r.BREAKING == 2 && !(r.BETA_1 > 0.0))
    refuse("beta_1", r.BETA_1, "breaking = 2 needs a positive filter cut-off.");
  // The filter exp(-(|k|/(BETA_1 kp))^BETA_2) is a cut-off only for a positive exponent: 0
  // damps every wave by exp(-1) at each step, a negative one the long waves most.
  if (r.BREAKING == 2 && !(r.BETA_2 > 0.0))
    refuse("beta_2", r.BETA_2, "breaking = 2 needs a positive filter exponent.");
  if (r.BREAKING == 2) check_filter_cut_off(r);
}

// The sea-state steepness kp Hs/2 that the breaking models of HOSM report.
void steepness_lines(const namelist_record& r) {
  print_line("Info: ");
  print_line("      Seastate wave steepness: kp*Hs/2= ", r.KPJ * r.HS / 2.0);
}

// Group 11, BREAKING 6: 5 with energy pumping, the fixed-step integrator and a ratio u/c from HS,
// or 0 (with the adaptive integrator) for a gentle sea in deep water.
void resolve_breaking_6(namelist_record& r) {
  if (!same_text(r.SOLVER, "HOSM"))
    error_block(header_inconsistent, {"       breaking = 4, 5 and 6 can only be used with the HOSM solver."},
                illegal_combination);
  if (r.ITYPE != 1 && r.ITYPE != 2 && r.ITYPE != 4)
    error_block(header_in_input,
                {"     breaking = 6 can only be used with JONSWAP or",
                 "     Torsethaugen spectrum (itype = 1 or 4)."},
                illegal_combination);
  steepness_lines(r);
  if (r.KPJ * r.HS / 2.0 < 0.10 && r.H < 0.0) {
    warning_lines({"      A breaking model is usually not necessary if kp*Hs/2 < 0.10 and deep water.",
                   "      breaking is set as 0 and energy_pumping = F"});
    r.BREAKING = 0;
    r.ODESOLVER = "ode113";
    r.ENERGY_PUMPING = false;
    return;
  }
  r.BREAKING = 5;
  r.ENERGY_PUMPING = true;
  r.ODESOLVER = "rkf45_step";
  r.ALPHA_BR5 = 0.025;
  if (r.HS <= 12.0)
    r.UCRATIO = 0.85;
  else if (r.HS < 14.0)
    r.UCRATIO = 1.45 - 0.05 * r.HS;
  else
    r.UCRATIO = 0.75;
  warning_lines({"      breaking = 6 is the same as breaking = 5 but with:", "      energy_pumping = T",
                 "      alpha_br5 = 0.025", "      odesolver = rkf45_step ",
                 "      This odesolver requires the input value of dt >0.",
                 "      A typical recommended value is dt ~ Tp/100."});
  print_line("      Based on Hs, UCratio is automatically set as: ", r.UCRATIO);
}

// Group 11: breaking. BREAKING 6 is a shorthand that becomes 5 (with energy pumping and the
// fixed-step integrator) or 0; no component ever sees 6.
void check_breaking(namelist_record& r) {
  switch (r.BREAKING) {
    case 0:
    case 3:
      break;
    case 1:
    case 2:
      check_breaking_filter(r);
      break;
    case 4:
    case 5:
      if (!same_text(r.SOLVER, "HOSM"))
        error_block(header_in_input, {"      breaking = 4, 5 and 6 can only be used with the HOSM solver."},
                    illegal_combination);
      steepness_lines(r);
      break;
    case 6:
      resolve_breaking_6(r);
      break;
    default:
      error_block(header_inconsistent, {"       Valid values for breaking are 0, 1, 2, 3, 4, 5 or 6."},
                  illegal_combination);
  }
  if (r.BREAKING == 4 && r.NDIM == 2)
    error_block(header_inconsistent,
                {"       breaking = 4 can only be used for long crested waves (ndim = 1)."},
                illegal_combination);
}

// Group 12, method 2: the blend of the flat-bottom responses of the deepest and the shallowest
// depth of the bathymetry and of a reference depth between them, href = hmax + ALPHA_DEPTH
// (hmin - hmax). Outside 0 to 1 the reference lies outside the bathymetry's depths (ALPHA_DEPTH
// -1 put it at 48 m over a bed of 12 to 30 m, 1.5 at 3 m, and the blend drifted from method 1),
// or the fit fails for a cause that is not the user's. 0 and 1 are kept: a flat bed runs with
// them, and over a bed that varies the fit refuses them as singular in words of its own.
void check_blend_reference(const namelist_record& r) {
  if (!(r.ALPHA_DEPTH >= 0.0 && r.ALPHA_DEPTH <= 1.0))
    refuse("alpha_depth", r.ALPHA_DEPTH,
           "the reference depth of vardepth = 2 lies between the deepest (alpha_depth = 0) and the "
           "shallowest (1) depth of the bathymetry; alpha_depth must lie in 0 to 1.");
}

// Group 12, method 2 under HOSM: the blend is fitted to one peak wave, of the influx signal's
// peak frequency when there is a wave maker, else of the period TP, which JONSWAP, spectrum-file
// and Torsethaugen seas give. The other seas give none (the sea at rest, a state file), or two:
// crossing seas have a peak period per system, and a blend exact at one of them is only
// approximate at the other, so the choice is the user's (see docs/input.md, TP).
void check_blend_period(const namelist_record& r) {
  if (!same_text(r.SOLVER, "HOSM") || r.INFLUXING == 1 || (r.TP > 0.0 && std::isfinite(r.TP))) return;
  if (r.ITYPE == 5)
    error_block(
        header_inconsistent,
        {"       vardepth = 2 fits its blend of depths to one peak period, tp, and crossing seas "
         "(itype = 5) have two,",
         "       tp1 = " + free_form_rounded(r.TP1, 6) + " s and tp2 = " + free_form_rounded(r.TP2, 6) +
             " s: give tp, the period of the system the bathymetry must carry best."},
        illegal_combination);
  error_block(
      header_inconsistent,
      {"       vardepth = 2 fits its blend of depths to the peak period tp, which itype = " +
           free_form(r.ITYPE) + " does not give:",
       "       give a positive tp, or a wave maker (influxing = 1), whose signal's peak is then taken."},
      illegal_combination);
}

// Group 12: variable depth.
void check_variable_depth(const namelist_record& r) {
  switch (r.VARDEPTH) {
    case 0:
      return;
    case 1:
    case 2:
      if (r.NDIM != 1)
        error_block(header_inconsistent,
                    {"       Varible depth (vardepth = 1 or 2) can only be used with ndim = 1."},
                    illegal_combination);
      if (!file_exists(r.BATHYMETRY_FILE)) {
        print_line("Error: File with bathymetry cannot be found. Check 'bathymetry_file' in input file.");
        error_stop();
      }
      refuse_special_data_file("The bathymetry file", "bathymetry_file", r.BATHYMETRY_FILE);
      if (r.VARDEPTH == 2) {
        check_blend_reference(r);
        check_blend_period(r);
      }
      return;
    default:
      error_block(header_inconsistent, {"       Valid values for vardepth are 0, 1 or 2."},
                  illegal_combination);
  }
}

// Group 13: file names. Output names are formed from OUTFILE, so an ending the user gave for
// the output format is removed; a blank INITFILE is named after OUTFILE.
void cut_at_last(std::string& text, std::string_view ending) {
  const auto pos = text.rfind(ending);
  if (pos != std::string::npos) text.erase(pos);
}

void normalise_file_names(namelist_record& r) {
  const std::string given = r.OUTFILE;
  cut_at_last(r.OUTFILE, ".h5");
  cut_at_last(r.OUTFILE, ".swd");
  r.OUTFILE = std::string(rtrim(r.OUTFILE));
  // A blank base name, alone or after a folder ('sub/'), would give the hidden files ".swd" and
  // ".log_nml".
  const std::string_view folder_and_name = rtrim(r.OUTFILE);
  const std::size_t last_slash = folder_and_name.find_last_of('/');
  const std::string_view base_name =
      last_slash == std::string_view::npos ? folder_and_name : folder_and_name.substr(last_slash + 1);
  if (trim(base_name).empty())
    refuse("outfile", "'" + std::string(rtrim(given)) + "'",
           "the base name of the output files must not be blank once an ending .h5 or .swd is removed.");
  // '.' and '..' name folders, not files: the outputs would be the hidden "..swd" or "...swd".
  if (base_name == "." || base_name == "..")
    refuse("outfile", "'" + std::string(rtrim(given)) + "'",
           "the base name of the output files must not be '.' or '..', which would name the hidden files " +
               r.OUTFILE + ".swd and " + r.OUTFILE + ".log_nml.");
  if (trim(r.INITFILE).empty()) {
    constexpr std::size_t initfile_length = 200;
    r.INITFILE = std::string(rtrim(r.OUTFILE)) + ".dat";
    if (r.INITFILE.size() > initfile_length) r.INITFILE.resize(initfile_length);
  }
}

// Group 13, continued: the data files of the initial state and of the structures must be there to
// be read. The run reads them before it writes anything, but a run that is refused here leaves
// even the input echo of an earlier run of the same name as it was.
bool readable_file(const std::string& name) { return line_reader(std::string(rtrim(name))).is_open(); }

// A data file the run reads must be a file it can open: not a pipe (see above) and readable.
void require_readable_data_file(std::string_view what, std::string_view key, const std::string& name) {
  refuse_special_data_file(what, key, name);
  if (!readable_file(name))
    error_block(header_inconsistent,
                {"       " + std::string(what) + " " + std::string(rtrim(name)) +
                 " cannot be opened for reading. Check '" + std::string(key) + "' in input file."},
                illegal_combination);
}

void check_data_files(const namelist_record& r) {
  if (r.ITYPE == 2) require_readable_data_file("The initial-state file", "initfile", r.INITFILE);
  if (r.SCREENING != 0 && !trim(r.SCREENING_LOCATIONS).empty())
    require_readable_data_file("The structures file", "screening_locations", r.SCREENING_LOCATIONS);
}

// Group 14: time-series points in one dimension.
void check_time_series_1d(const namelist_record& r) {
  if (r.NDIM != 1) return;
  if (r.TIME_SERIES_NY > 1)
    error_block(header_inconsistent, {"       When ndim = 1, 'time_series_ny' must not be larger than 1."},
                illegal_combination);
  if (r.TIME_SERIES_SHIP_SPEED[1] != 0.0)
    error_block(header_inconsistent, {"       When ndim = 1, 'time_series_ship_speed(2) should be zero."},
                illegal_combination);
}

// Group 15: moving time-series points and energy pumping.
void check_moving_points_and_pumping(const namelist_record& r) {
  if ((r.TIME_SERIES_SHIP_SPEED[0] != 0.0 || r.TIME_SERIES_SHIP_SPEED[1] != 0.0) &&
      !r.TIME_SERIES_LOCATIONS_EXACT)
    error_block(
        header_inconsistent,
        {"       If 'time_series_ship_speed' is nonzero, 'time_series_locations_exact' must be True."},
        illegal_combination);
  if (r.ENERGY_PUMPING && !same_text(r.ODESOLVER, "rkf45_step"))
    error_block(header_inconsistent, {"       When energy_pumping = T, odesolver must be 'rkf45_step'."},
                illegal_combination);
}

// Group 16: time step of the fixed-step integrator.
void check_fixed_time_step(const namelist_record& r) {
  if (!same_text(r.ODESOLVER, "rkf45_step")) return;
  if (r.DT <= 0.0)
    error_block(header_inconsistent,
                {"       Missing or invalid value for odesolver time step dt.",
                 "       Typical recommended value is dt ~ Tp/100."},
                illegal_combination);
  if (r.DT < 0.01 || r.DT > 0.5)
    warning_lines({"Warning: Suspicios value found for odesolver time step dt.",
                   "         Make sure dt is set in inputfile.",
                   "         Typical recommended value is dt ~ Tp/100."});
}

// After group 16: the error tolerances of the adaptive integrators ("ode113", "rkf45") of the
// time-integrated models. A tolerance event enlarges them and ends the run once either exceeds
// max_tolerance, so a larger tolerance on input gives a run whose step control accepts errors
// as large as the waves (the sea grows without bound and the run still ends as a success);
// a negative tolerance is no accuracy an integrator can aim at. Only the runs that
// read them are checked: the closed-form models and the fixed-step integrator never do, and an
// unknown integrator name is refused when the model is built.
void check_integrator_tolerances(const namelist_record& r) {
  const bool integrated = same_text(r.SOLVER, "HOSM") || same_text(r.SOLVER, "SecondOrderODE");
  const bool adaptive = same_text(r.ODESOLVER, "ode113") || same_text(r.ODESOLVER, "rkf45");
  if (!integrated || !adaptive) return;
  // A tolerance of 0 leaves the control to the other one: "ode113" then tests the error purely
  // absolutely (relt = 0) or relatively (abst = 0); "rkf45" raises a relative tolerance below
  // its floor (about 1e-12) to that floor with a tolerance event, as for any tiny one. Both 0 ask
  // for no error at all.
  auto require = [](std::string_view key, double value, std::string_view what) {
    if (!(value >= 0.0 && value <= max_tolerance))
      refuse(key, value,
             std::string(what) + " must be 0 or more and at most " + free_form(max_tolerance) +
                 ", the largest tolerance a run may reach.");
  };
  require("relt", r.RELT, "the relative error tolerance of the integrator");
  require("abst", r.ABST, "the absolute error tolerance of the integrator");
  if (r.RELT == 0.0 && r.ABST == 0.0)
    refuse("abst", r.ABST,
           "with relt = 0.0 as well, the integrator has no error tolerance: one of them must be positive.");
}

}  // namespace

void input_parameters::check() {
  namelist_record& r = NML;
  check_output(r);            // 1
  check_order(r);             // 2
  check_kinematics_steps(r);  // 3
  check_solver(r);            // 4
  check_physical_scales(r);
  const std::optional<double> spectrum_limit = check_initial_condition(r);  // 5
  check_influx(r);                                                          // 6
  check_wavenumber_range(r, spectrum_limit);                                // 7
  check_output_count(r);                                                    // 8
  check_no_output(r);                                                       // 9
  check_unwritten_outputs(r);
  check_dealiasing(r);  // 10
  check_wavenumber_spacing(r);
  check_breaking(r);        // 11
  check_variable_depth(r);  // 12
  check_wave_maker(r);
  normalise_file_names(r);  // 13
  check_data_files(r);
  check_time_series_1d(r);             // 14
  check_moving_points_and_pumping(r);  // 15
  check_fixed_time_step(r);            // 16
  check_integrator_tolerances(r);
  check_run_length(r);  // 17
}

}  // namespace nerix
