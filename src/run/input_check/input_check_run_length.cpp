#include "run/input_check/input_check_run_length.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "framework/format.hpp"
#include "framework/listing.hpp"
#include "framework/text.hpp"
#include "numerics/finite.hpp"
#include "run/input_check/input_check_blocks.hpp"

namespace nerix {
namespace {

using namespace input_check;

constexpr double most_steps = 2147483648.0;  // 2^31 steps or substeps in one run
constexpr double long_run_steps = 1e6;       // beyond this a run is worth a warning
constexpr int long_run_order = 20;           // beyond this an evaluation is worth a warning

// A count in digits up to 10^15, beyond in exponent form with three figures.
std::string count_text(double count) {
  return count < 1e15 ? free_form(static_cast<long long>(count)) : std::string(trim(fmt_es(count, 16, 2, 3)));
}

// Largest wavenumber along one axis of the dealiased grid: kmax (f+1)/2 for a factor of 2 or more.
double dealiased_kmax(double kmax, std::int32_t f) {
  return f > 1 ? std::abs(kmax) * ((static_cast<double>(f) + 1.0) * 0.5) : std::abs(kmax);
}

// Angular frequency of the linear wave of wavenumber k: omega^2 = g k tanh(k h), tanh = 1 at
// infinite depth (h <= 0).
double linear_omega(double k, double g, double h) {
  return std::sqrt(g * k * (h > 0.0 ? std::tanh(k * h) : 1.0));
}

const std::string two_to_31 = "2^31 (2147483648)";

// The HOSM expansion's factorials and powers in double precision.
void check_order(const namelist_record& r) {
  if (r.M > largest_double_factorial)
    refuse("m", r.M,
           "the expansion divides by j! for j up to m, and 170! is the largest factorial a double holds: m "
           "must not exceed 170.");
  const double kx = dealiased_kmax(r.KXMAX, r.FX);
  const double ky = r.NDIM == 2 ? dealiased_kmax(r.KYMAX, r.FY) : 0.0;
  const double k = std::sqrt(kx * kx + ky * ky);
  const double log_largest = std::log(std::numeric_limits<double>::max());
  if (k > 1.0 && r.M * std::log(k) > log_largest)
    refuse("m", r.M,
           free_form("the expansion forms |k|^m at the largest wavenumber of the dealiased grid, k = ") +
               free_form(k) +
               " rad/m, and its power m exceeds the largest double (1.8E+308): m must not exceed " +
               free_form(static_cast<long long>(std::floor(log_largest / std::log(k)))) + " on this grid.");
}

}  // namespace

void check_run_length(const namelist_record& r) {
  const bool hosm = same_text(r.SOLVER, "HOSM");
  const bool integrated = hosm || same_text(r.SOLVER, "SecondOrderODE");
  const double tmax = std::abs(r.TMAX);
  const double n_sf = std::abs(static_cast<double>(r.SF_NOUT));
  std::vector<std::string> long_lines;

  if (hosm) check_order(r);

  const double outputs = n_sf + std::max(static_cast<double>(r.TS_NOUT), 0.0);
  if (outputs > most_steps)
    refuse("ts_nout", r.TS_NOUT,
           "with sf_nout = " + free_form(r.SF_NOUT) + " the run has " + count_text(outputs) +
               " output times, more than " + two_to_31 + ".");
  if (outputs > long_run_steps) long_lines.push_back(count_text(outputs) + " output times.");

  if (integrated && same_text(r.ODESOLVER, "rkf45_step")) {
    // The fixed-step integrator takes about |tmax|/dt substeps, one at least per output interval.
    const double substeps = std::max(tmax / r.DT, outputs);
    if (!(substeps <= most_steps))
      refuse("dt", r.DT,
             "the fixed-step integrator would take " + count_text(substeps) +
                 " substeps to tmax = " + free_form(r.TMAX) + ", more than " + two_to_31 + " in one run.");
    if (substeps > long_run_steps)
      long_lines.push_back("about " + count_text(substeps) +
                           " substeps of the fixed-step integrator (dt = " + free_form(r.DT) + ").");
  } else if (integrated) {
    // The fastest wave of the plain grid (the integrated state lives there), at its corner in 2-D.
    const double kx = std::abs(r.KXMAX);
    const double ky = r.NDIM == 2 ? std::abs(r.KYMAX) : 0.0;
    const double omega = linear_omega(std::sqrt(kx * kx + ky * ky), r.G, r.H);
    const double steps = tmax * omega / 4.0;
    if (std::isfinite(steps) && steps > most_steps)
      refuse("kxmax", r.KXMAX,
             "the fastest wave of the grid, of angular frequency " + free_form(omega) +
                 " rad/s, makes the integrator take at least " + count_text(steps) +
                 " steps to tmax = " + free_form(r.TMAX) + ", more than " + two_to_31 + " in one run.");
    if (std::isfinite(steps) && steps > long_run_steps)
      long_lines.push_back("at least " + count_text(steps) +
                           " integrator steps: the fastest wave of the grid has an angular frequency of " +
                           free_form(omega) + " rad/s.");
  }

  if (hosm && r.NDIM == 1 && r.N_STEP_H2 > 1) {
    const double stages = 2.0 * n_sf * static_cast<double>(r.N_STEP_H2);
    if (stages > most_steps)
      refuse("n_step_h2", r.N_STEP_H2,
             "the kinematics would take " + count_text(stages) +
                 " stages, n_step_h2 for the potential and for " + "its time derivative at each of the " +
                 free_form(r.SF_NOUT) + " spatial outputs, more than " + two_to_31 + " in one run.");
    if (stages > long_run_steps)
      long_lines.push_back(count_text(stages) +
                           " stages of the kinematics (n_step_h2 = " + free_form(r.N_STEP_H2) + ").");
  }

  if (hosm && r.M > long_run_order) {
    const long long transforms = static_cast<long long>(r.M) * (r.M + 3) / 2;
    long_lines.push_back("m = " + free_form(r.M) + ": about " + free_form(transforms) +
                         " transforms of the dealiased grid at each evaluation of the right-hand side.");
  }
  // The bottom series of VARDEPTH 1 takes about MB^2 transforms for each of the M orders. An MB
  // beyond 170 is refused when the depth component is set up (171! overflows a double), so it
  // is not announced as a long run first.
  if (hosm && r.VARDEPTH == 1 && r.MB > long_run_order && r.MB <= largest_double_factorial) {
    const long long transforms = static_cast<long long>(std::max(r.M, 1)) * r.MB * r.MB;
    long_lines.push_back("mb = " + free_form(r.MB) + ": about " + free_form(transforms) +
                         " transforms of the dealiased grid at each evaluation of the right-hand side"
                         " (m mb^2 for the bottom series).");
  }

  if (long_lines.empty()) return;
  print_line("Warning: This run will take long:");
  for (const std::string& line : long_lines) print_line("         ", line);
}

}  // namespace nerix
