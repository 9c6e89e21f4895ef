#include "run/judgement/fixed_step_growth.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "framework/format.hpp"
#include "framework/listing.hpp"
#include "framework/text.hpp"
#include "input/input_parameters.hpp"
#include "ode/fehlberg.hpp"
#include "run/input_check/input_check_blocks.hpp"

namespace nerix {
namespace {

// Wavenumbers sampled from 0 to the largest one the integrator carries. The growth per step is a
// smooth function of |k| with one hump below the damping band (omega h from 0 to 2.05, largest
// at 1.75), so a fine sampling finds its largest value over the grid's own modes, or a little
// above it (the samples need not be modes): the judgement errs towards the safe side.
constexpr int wavenumber_samples = 2048;

// The output interval the substeps divide, and how many there are.
struct output_intervals {
  double length = 0.0;
  double count = 0.0;
};
output_intervals intervals_of(const namelist_record& r) {
  const double tmax = std::abs(r.TMAX);
  if (r.SF_NOUT >= 2) return {tmax / static_cast<double>(r.SF_NOUT - 1), static_cast<double>(r.SF_NOUT - 1)};
  return {tmax, 1.0};
}

// Substeps of one output interval for the step length dt, as the integrator forms them: the
// nearest whole number, at least 1.
double substeps_of(double interval, double dt) { return std::max(1.0, std::round(interval / dt)); }

// What the growth of one substep depends on besides its length: the wavenumbers carried, their
// frequencies and the damping of the filter of BREAKING 2.
struct wave_range {
  double k_top = 0.0;         // largest |k| the integrator carries
  bool deep = true;           // frequencies of deep water
  double g = 9.81, h = -1.0;  // gravity and the depth H
  bool roll_off = false;      // BREAKING 2
  double k_cut = 0.0, exponent = 0.0;
};
wave_range range_of(const namelist_record& r) {
  wave_range w;
  const double kx = std::abs(r.KXMAX);
  const double ky = r.NDIM == 2 ? std::abs(r.KYMAX) : 0.0;
  w.k_top = std::hypot(kx, ky);
  // BREAKING 1 keeps the modes inside the ellipse of half-axes FC kx, FC ky after every substep.
  if (r.BREAKING == 1 && r.FC > 0.0) w.k_top = std::min(w.k_top, r.FC * std::max(kx, ky));
  w.g = r.G;
  w.h = r.H;
  w.deep = !(r.H > 0.0) || r.VARDEPTH != 0;
  if (r.BREAKING == 2) {
    w.roll_off = true;
    w.k_cut = r.BETA_1 * r.KPJ;
    w.exponent = r.BETA_2;
  }
  return w;
}

double omega_of(const wave_range& w, double k) {
  return std::sqrt(w.g * k * (w.deep ? 1.0 : std::tanh(k * w.h)));
}

// The largest ln(growth) of one substep of length h over the carried wavenumbers, and where.
struct step_growth {
  double log_factor = -std::numeric_limits<double>::infinity();
  double k = 0.0;
};
step_growth largest_step_growth(const wave_range& w, double h) {
  step_growth best;
  for (int i = 1; i <= wavenumber_samples; ++i) {
    const double k = w.k_top * static_cast<double>(i) / wavenumber_samples;
    double log_factor = std::log(fehlberg45_amplification(omega_of(w, k) * h));
    if (w.roll_off) {
      // exp(-p) per substep, and 0 where p > 30 (the filter's own cut).
      const double p = std::pow(k / w.k_cut, w.exponent);
      if (p > 30.0) continue;
      log_factor -= p;
    }
    if (log_factor > best.log_factor) best = {log_factor, k};
  }
  return best;
}

fixed_step_growth growth_with(const namelist_record& r, const wave_range& w, double substeps) {
  const output_intervals iv = intervals_of(r);
  fixed_step_growth out;
  out.step = iv.length / substeps;
  out.steps = iv.count * substeps;
  if (!(w.k_top > 0.0) || !std::isfinite(w.k_top)) return out;
  const step_growth s = largest_step_growth(w, out.step);
  if (!std::isfinite(s.log_factor)) return out;
  out.log_factor = out.steps * s.log_factor;
  out.k = s.k;
  out.omega = omega_of(w, s.k);
  return out;
}

// A factor for a message: three figures (a whole number from 100 on), or a power of ten beyond
// what a double holds.
std::string factor_text(double log_factor) {
  if (log_factor >= 700.0) return "10^" + free_form_rounded(log_factor / std::log(10.0), 4);
  const double factor = std::exp(log_factor);
  if (factor >= 100.0) return free_form(std::llround(factor));
  return free_form_rounded(factor, 3);
}

// The growth that passes without a word, in % of the amplitude (10).
std::string percent_warned() { return free_form(std::llround(100.0 * (fixed_step_growth_warned - 1.0))); }

}  // namespace

fixed_step_growth fixed_step_growth_of(const namelist_record& r, double dt) {
  return growth_with(r, range_of(r), substeps_of(intervals_of(r).length, dt));
}

double largest_fixed_step(const namelist_record& r) {
  const wave_range w = range_of(r);
  const output_intervals iv = intervals_of(r);
  const double limit = std::log(fixed_step_growth_warned);
  auto holds = [&](double n) { return growth_with(r, w, n).log_factor <= limit; };
  // The growth falls as the substeps get more (for short steps as n^-5): the fewest substeps per
  // interval that hold, by doubling and then bisection over whole numbers.
  double lo = 0.0, hi = 1.0;
  while (!holds(hi)) {
    lo = hi;
    hi *= 2.0;
    if (hi > 1e15) return iv.length / hi;  // beyond any run that could be made
  }
  while (hi - lo > 1.0) {
    const double mid = std::floor(0.5 * (lo + hi));
    if (holds(mid))
      hi = mid;
    else
      lo = mid;
  }
  return iv.length / hi;
}

void check_fixed_step_growth(const namelist_record& r) {
  const bool integrated = same_text(r.SOLVER, "HOSM") || same_text(r.SOLVER, "SecondOrderODE");
  if (!integrated || !same_text(r.ODESOLVER, "rkf45_step") || !(r.DT > 0.0)) return;
  const fixed_step_growth growth = fixed_step_growth_of(r, r.DT);
  if (!(growth.log_factor > std::log(fixed_step_growth_warned))) return;

  const std::string steps_line = "its " + free_form(static_cast<long long>(growth.steps)) + " steps of " +
                                 free_form_rounded(growth.step, 6) + " s to tmax = " + free_form(r.TMAX) +
                                 " multiply the free wave of k = " + free_form_rounded(growth.k, 4) +
                                 " rad/m";
  const std::string factor_line = "(omega = " + free_form_rounded(growth.omega, 4) +
                                  " rad/s, omega*step = " + free_form_rounded(growth.omega * growth.step, 3) +
                                  ") by " + factor_text(growth.log_factor) + " over the run (the fifth-order";
  const std::string why_line = "Runge-Kutta-Fehlberg step amplifies every wave with omega*step below 2.05)";
  const std::string holds = "dt = " + free_form_rounded(largest_fixed_step(r), 6) +
                            " or less keeps every wave of the grid within " + percent_warned() +
                            " % over the run.";
  if (growth.log_factor >= std::log(fixed_step_growth_refused)) {
    print_line(input_check::header_in_input);
    print_line("       dt = ", r.DT,
               ": the fixed-step integrator would swamp the sea with the grid's short waves:");
    print_line("       ", steps_line);
    print_line("       ", factor_line);
    print_line("       ", why_line, ", and the");
    print_line("       shortest waves of a sea start at a few % of its height.");
    print_line("       ", holds);
    print_line(input_check::illegal_value);
    error_stop();
  }
  print_line("Warning: The fixed-step integrator (dt = ", r.DT, ") amplifies the grid's short waves:");
  print_line("         ", steps_line);
  print_line("         ", factor_line);
  print_line("         ", why_line, ".");
  print_line("         ", holds);
}

}  // namespace nerix
