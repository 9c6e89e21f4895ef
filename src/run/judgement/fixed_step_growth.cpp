#include "run/judgement/fixed_step_growth.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "framework/format.hpp"
#include "framework/listing.hpp"
#include "framework/text.hpp"
#include "input/input_parameters.hpp"
#include "ode/fehlberg.hpp"
#include "ode/ode_solver_rkf45step.hpp"
#include "output/output_schedule.hpp"
#include "run/input_check/input_check_blocks.hpp"

namespace nerix {
namespace {

// Wavenumbers sampled from 0 to the largest one the integrator carries. The growth per step is a
// smooth function of |k| with one hump below the damping band (omega h from 0 to 2.05, largest
// at 1.75), so a fine sampling finds its largest value over the grid's own modes, or a little
// above it (the samples need not be modes): the judgement errs towards the safe side.
constexpr int wavenumber_samples = 2048;

// ln |R(i omega h)| rises with omega h up to its hump at 1.749 (where one step multiplies a wave
// by 1.0055): while every substep of the run stays below 1.74, each one multiplies the faster
// waves more, and the fastest wave the state carries grows most (no sampling needed).
constexpr double rising_amplification = 1.74;
constexpr double hump_amplification = 1.749;

// Interval lengths that differ by no more than this, relatively, are one length: the output
// times are fractions of TMAX rounded to doubles, so equal intervals differ in their last bits.
// (Their substeps differ only where interval/dt lies within 1e-9 of a half.)
constexpr double same_length = 1e-9;

// Intervals between two output times of one length, and how many the run has.
struct interval_group {
  double length = 0.0;
  double count = 0.0;
};

// The intervals the integrator is handed: between consecutive times of the run's whole output
// schedule, spatial and time-series, longest first; each group carries its longest length.
std::vector<interval_group> output_intervals_of(const namelist_record& r) {
  const output_schedule schedule = make_output_schedule(r.SF_NOUT, r.TS_NOUT, r.TMAX);
  std::vector<double> lengths;
  lengths.reserve(schedule.merged.size());
  for (std::size_t i = 1; i < schedule.merged.size(); ++i)
    lengths.push_back(std::abs(schedule.merged[i].t - schedule.merged[i - 1].t));
  std::sort(lengths.begin(), lengths.end(), std::greater<>());
  std::vector<interval_group> groups;
  for (const double length : lengths) {
    if (!groups.empty() && length >= groups.back().length * (1.0 - same_length))
      groups.back().count += 1.0;
    else
      groups.push_back({length, 1.0});
  }
  return groups;
}

// The substeps of one length, and how many the run takes of it.
struct substep_group {
  double h = 0.0;
  double count = 0.0;
};

// The substeps the integrator takes with the step length dt: each interval in
// fixed_step_substeps(interval, dt) equal parts.
std::vector<substep_group> substeps_of(const std::vector<interval_group>& intervals, double dt) {
  std::vector<substep_group> substeps;
  substeps.reserve(intervals.size());
  for (const interval_group& iv : intervals) {
    const double n = static_cast<double>(fixed_step_substeps(iv.length, dt));
    if (n > 0.0) substeps.push_back({iv.length / n, n * iv.count});
  }
  return substeps;
}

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

// ln of the factor by which the substeps multiply a free wave of angular frequency omega.
double log_growth_of_omega(const std::vector<substep_group>& substeps, double omega) {
  double log_factor = 0.0;
  for (const substep_group& s : substeps)
    log_factor += s.count * std::log(fehlberg45_amplification(omega * s.h));
  return log_factor;
}

// ln of the factor by which the substeps (`total` of them) multiply the wave of wavenumber k over
// the run, with the filter's damping.
double log_growth_at(const wave_range& w, const std::vector<substep_group>& substeps, double total,
                     double k) {
  double log_factor = log_growth_of_omega(substeps, omega_of(w, k));
  if (w.roll_off) {
    // exp(-p) per substep, and 0 where p > 30 (the filter's own cut).
    const double p = std::pow(k / w.k_cut, w.exponent);
    if (p > 30.0) return -std::numeric_limits<double>::infinity();
    log_factor -= total * p;
  }
  return log_factor;
}

fixed_step_growth growth_with(const wave_range& w, const std::vector<substep_group>& substeps) {
  fixed_step_growth out;
  if (substeps.empty()) return out;
  out.shortest = substeps.front().h;
  for (const substep_group& s : substeps) {
    out.steps += s.count;
    out.step = std::max(out.step, s.h);
    out.shortest = std::min(out.shortest, s.h);
  }
  if (!(w.k_top > 0.0) || !std::isfinite(w.k_top)) return out;
  double best = -std::numeric_limits<double>::infinity();
  double best_k = 0.0;
  if (!w.roll_off && omega_of(w, w.k_top) * out.step <= rising_amplification) {
    best = log_growth_at(w, substeps, out.steps, w.k_top);
    best_k = w.k_top;
  } else {
    for (int i = 1; i <= wavenumber_samples; ++i) {
      const double k = w.k_top * static_cast<double>(i) / wavenumber_samples;
      const double log_factor = log_growth_at(w, substeps, out.steps, k);
      if (log_factor > best) {
        best = log_factor;
        best_k = k;
      }
    }
  }
  if (!std::isfinite(best)) return out;
  out.log_factor = best;
  out.k = best_k;
  out.omega = omega_of(w, best_k);
  return out;
}

// A factor for a message: three figures (a whole number from 100 on), or a power of ten from
// 10^15 on (beyond the digits a double holds exactly).
std::string factor_text(double log_factor) {
  if (log_factor >= std::log(1e15)) return "10^" + free_form_rounded(log_factor / std::log(10.0), 4);
  const double factor = std::exp(log_factor);
  if (factor >= 100.0) return free_form(std::llround(factor));
  return free_form_rounded(factor, 3);
}

// The growth that passes without a word, in % of the amplitude (10).
std::string percent_warned() { return free_form(std::llround(100.0 * (fixed_step_growth_warned - 1.0))); }

}  // namespace

fixed_step_growth fixed_step_growth_of(const namelist_record& r, double dt) {
  return growth_with(range_of(r), substeps_of(output_intervals_of(r), dt));
}

double largest_fixed_step(const namelist_record& r) {
  const wave_range w = range_of(r);
  const std::vector<interval_group> intervals = output_intervals_of(r);
  if (intervals.empty()) return std::abs(r.TMAX);
  const double longest = intervals.front().length;
  const double limit = std::log(fixed_step_growth_warned);
  auto holds = [&](double n) {
    const std::vector<substep_group> substeps = substeps_of(intervals, longest / n);
    // Without the filter's damping, when the fastest wave of the grid puts the longest substep
    // beyond the hump of the amplification, the wave that puts it on the hump is one the grid
    // carries, and its growth bounds the largest from below: steps far too long are known
    // without sampling every wavenumber.
    if (!w.roll_off && !substeps.empty()) {
      double longest_step = 0.0;
      for (const substep_group& s : substeps) longest_step = std::max(longest_step, s.h);
      if (omega_of(w, w.k_top) * longest_step >= hump_amplification &&
          log_growth_of_omega(substeps, hump_amplification / longest_step) > limit)
        return false;
    }
    return growth_with(w, substeps).log_factor <= limit;
  };
  // The growth falls as the substeps get more (for short steps as n^-5): the fewest substeps of
  // the longest interval that hold, by doubling and then bisection over whole numbers. The other
  // intervals take the nearest whole number of steps of that length.
  double lo = 0.0, hi = 1.0;
  while (!holds(hi)) {
    lo = hi;
    hi *= 2.0;
    if (hi > 1e15) return longest / hi;  // beyond any run that could be made
  }
  while (hi - lo > 1.0) {
    const double mid = std::floor(0.5 * (lo + hi));
    if (holds(mid))
      hi = mid;
    else
      lo = mid;
  }
  return longest / hi;
}

void check_fixed_step_growth(const namelist_record& r) {
  const bool integrated = same_text(r.SOLVER, "HOSM") || same_text(r.SOLVER, "SecondOrderODE");
  if (!integrated || !same_text(r.ODESOLVER, "rkf45_step") || !(r.DT > 0.0)) return;
  const fixed_step_growth growth = fixed_step_growth_of(r, r.DT);
  if (!(growth.log_factor > std::log(fixed_step_growth_warned))) return;

  const bool alike = growth.shortest >= growth.step * (1.0 - same_length);
  const std::string steps_line =
      "its " + free_form(static_cast<long long>(growth.steps)) + " steps of " + (alike ? "" : "up to ") +
      free_form_rounded(growth.step, 6) + " s to tmax = " + free_form(r.TMAX) +
      " multiply the free wave of k = " + free_form_rounded(growth.k, 4) + " rad/m";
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
