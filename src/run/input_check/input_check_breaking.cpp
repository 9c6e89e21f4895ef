#include "run/input_check/input_check_breaking.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "framework/format.hpp"
#include "framework/text.hpp"
#include "run/input_check/input_check_blocks.hpp"
#include "run/input_check/input_check_wave_maker.hpp"

namespace nerix {

using namespace input_check;

namespace {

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

// The ratio u/c of the breaking test that BREAKING 6 sets from HS.
double breaking_6_ucratio(double hs) {
  if (hs <= 12.0) return 0.85;
  if (hs < 14.0) return 1.45 - 0.05 * hs;
  return 0.75;
}

// Group 11, BREAKING 6: 5 with energy pumping, the fixed-step integrator and a ratio u/c from HS,
// or 0 (with the adaptive integrator) for a gentle sea in deep water. The energy pumping would
// undo a wave maker's work: refused beside one.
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
  if (r.INFLUXING == 1)
    refuse_pumping_beside_wave_maker(
        "breaking = 6 cannot be used with influxing = 1 (a wave maker): it sets energy_pumping = T.",
        "Use breaking = 5 with alpha_br5 = 0.025 and ucratio = " +
            free_form_rounded(breaking_6_ucratio(r.HS), 6) + ": breaking = 6 without the pumping.");
  r.BREAKING = 5;
  r.ENERGY_PUMPING = true;
  r.ODESOLVER = "rkf45_step";
  r.ALPHA_BR5 = 0.025;
  r.UCRATIO = breaking_6_ucratio(r.HS);
  warning_lines({"      breaking = 6 is the same as breaking = 5 but with:", "      energy_pumping = T",
                 "      alpha_br5 = 0.025", "      odesolver = rkf45_step ",
                 "      This odesolver requires the input value of dt >0.",
                 "      A typical recommended value is dt ~ Tp/100."});
  print_line("      Based on Hs, UCratio is automatically set as: ", r.UCRATIO);
}

}  // namespace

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

}  // namespace nerix
