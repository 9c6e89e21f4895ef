/*
 * Judges the energy of a run integrated in time at each output time, and ends the run with an
 * explanation once it departs beyond its bound. `for_run` picks the rule from the namelist, starts
 * the metering of any forcing, and records the start budget, the largest size, the lowest budget
 * and, when pumped, the starting spectral peak. `judge` then reads the model's budget (or its
 * linear energy), raises the largest size and tests the rule, calling `stop`, which prints the
 * block and `print_cause` before `error_stop`. `spectrum_` is one scratch buffer shared by
 * `linear_energy` and `peak_of`, sized in `for_run` only when either is needed.
 */
#include "run/judgement/energy_judgement.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "framework/fatal.hpp"
#include "framework/format.hpp"
#include "framework/listing.hpp"
#include "framework/text.hpp"
#include "run/judgement/fixed_step_growth.hpp"
#include "wave_models/wave_model_integrated.hpp"

namespace nerix {
namespace {

// Only these two solvers are judged; for any other solver `for_run` returns no judgement.
bool integrated(const namelist_record& nml) {
  return same_text(nml.SOLVER, "HOSM") || same_text(nml.SOLVER, "SecondOrderODE");
}
bool hosm(const namelist_record& nml) { return same_text(nml.SOLVER, "HOSM"); }
// INFLUXING counts only under HOSM: a second-order run never takes the forced rule.
bool wave_maker(const namelist_record& nml) { return hosm(nml) && nml.INFLUXING != 0; }

// The treatments that take energy out: the breaking terms of the right-hand side (4, 5) and the
// wavenumber filters of the fixed-step integrator (1, 2). BREAKING 3 does nothing, and 6 has
// become 5 or 0 in the input check.
bool dissipated(const namelist_record& nml) {
  return hosm(nml) && (nml.BREAKING == 1 || nml.BREAKING == 2 || nml.BREAKING == 4 || nml.BREAKING == 5);
}

// Each mode of the half spectrum stands for itself and its conjugate partner, except in the
// columns kx = 0 and (nx even) the Nyquist column.
double mode_weight(const grid& plain, int i) {
  // Example: nx = 8 with nxh = 5 gives weights 1, 2, 2, 2, 1 for i = 0 to 4; for odd nx only
  // column 0 counts once.
  return (i == 0 || (plain.nx_even && i == plain.nxh - 1)) ? 1.0 : 2.0;
}

bool bottom_series(const namelist_record& nml) { return hosm(nml) && nml.VARDEPTH == 1; }

std::string ratio_text(double ratio) { return free_form_rounded(ratio, 3); }
std::string energy_text(double e) { return free_form_rounded(e, 4) + " m^3/s^2"; }
// Example: a bound of 1.1 prints "10 %", 1.5 prints "50 %".
std::string percent(double bound) { return free_form(std::llround(100.0 * (bound - 1.0))) + " %"; }

// The set-up warned that the nonlinear products of HOSM are not fully dealiased (FX or FY below
// M): they fold the waves beyond the grid back onto its shortest waves.
bool aliased(const namelist_record& nml) {
  // Example: M = 3 with FX = 2 is aliased. FY is looked at only in two dimensions, and M below 2
  // is never reported.
  return hosm(nml) && nml.M >= 2 && (nml.FX < nml.M || (nml.NDIM == 2 && nml.FY < nml.M));
}

// The set-up warned that the fixed step amplifies the grid's short waves over the run.
bool fixed_step_warned(const namelist_record& nml) {
  // The growth is compared in logarithms, so the factor is never exponentiated here.
  return same_text(nml.ODESOLVER, "rkf45_step") &&
         fixed_step_growth_of(nml, nml.DT).log_factor > std::log(fixed_step_growth_warned);
}

// The likely cause of a departure at time t, the one the run's own checks point at, and what to
// change: the set-up's warnings first (dealiasing, the fixed step), then the bottom series of
// VARDEPTH 1, then the integrator.
void print_cause(const namelist_record& nml, bool grown, double t) {
  // The seven spaces line the detail lines up under "Error: ".
  const std::string indent = "       ";
  // The causes are tried in order and only the first that applies is printed: each branch returns.
  if (aliased(nml)) {
    const bool two = nml.NDIM == 2;
    print_line(indent, "The nonlinear terms are not fully dealiased (", two ? "fx, fy = " : "fx = ", nml.FX,
               two ? ", " + free_form(nml.FY) : std::string(), " with m = ", nml.M,
               ", as the set-up warned): their");
    print_line(indent,
               "products fold the waves beyond the grid back onto its shortest waves, which then grow.");
    print_line(indent, "Set ", two ? "fx = fy = " : "fx = ", nml.M, ".");
    return;
  }
  if (fixed_step_warned(nml)) {
    const fixed_step_growth growth = fixed_step_growth_of(nml, nml.DT);
    print_line(indent, "The fixed-step integrator does not control its error: its steps of dt = ", nml.DT,
               " multiply the free");
    print_line(indent, "wave of k = ", free_form_rounded(growth.k, 4), " rad/m by ",
               free_form_rounded(std::exp(growth.log_factor), 3),
               " over the run, as the set-up warned, and the nonlinear terms");
    // The dt offered is the step that keeps the grid's growth within the warned factor.
    print_line(indent, "spread what they add. dt = ", free_form_rounded(largest_fixed_step(nml), 6),
               " or less keeps every wave of the grid within ",
               free_form(std::llround(100.0 * (fixed_step_growth_warned - 1.0))), " % over the run.");
    return;
  }
  if (bottom_series(nml)) {
    print_line(indent, "The bottom series of vardepth = 1 (mb = ", nml.MB,
               ") lets waves grow over the bathymetry of");
    print_line(indent, "bathymetry_file = ", std::string(rtrim(nml.BATHYMETRY_FILE)),
               ". Run it with vardepth = 2, whose set-up checks that its blend");
    print_line(indent, "carries waves, or with another mb (see MB in docs/input.md).");
    return;
  }
  // The fixed-step integrator without the set-up's warning comes here, with the grid's short waves
  // as the other cause.
  if (same_text(nml.ODESOLVER, "rkf45_step")) {
    print_line(indent, "The fixed-step integrator does not control its error: its steps of dt = ", nml.DT,
               " let the waves ", grown ? "grow" : "decay", ";");
    print_line(indent, "or the grid carries waves too short for the model (see KXMAX in docs/input.md).");
    return;
  }
  // Every other integrator is adaptive, so its tolerances are blamed. Example: relt = 1e-3
  // suggests 1e-4.
  print_line(indent, "The integrator's tolerances (odesolver = '", std::string(rtrim(nml.ODESOLVER)),
             "', relt = ", nml.RELT, ", abst = ", nml.ABST, ") are too loose");
  print_line(indent, "for a run of ", time_text(std::abs(t)), " s: its error ",
             grown ? "adds energy at" : "takes energy out at",
             " every step. relt = ", free_form_rounded(nml.RELT / 10.0, 3), ", a tenth, cuts that");
  print_line(indent, "about tenfold; or the grid carries waves too short for the model (see KXMAX in");
  print_line(indent, "docs/input.md): a coarser grid.");
}

}  // namespace

// Uses the size, so a negative kinetic part counts as growth. Example: K = -2, P = 5, work 1 gives
// size 7, budget 6, while the total less work is 2.
double energy_judgement::reading::budget() const { return size() - work; }

energy_judgement::reading energy_judgement::read(wave_model_integrated& model) {
  const wave_model_integrated::energy_budget b = model.budget();
  // Field order of `reading`: kinetic, potential, work, absorbed.
  reading r{b.held.kinetic, b.held.potential, b.work, b.absorbed};
  // The linear energy replaces only the two parts; the work and the absorbed energy still come
  // from the meter.
  if (linear_) {
    const wave_model::energy_parts lin = linear_energy(model);
    r.kinetic = lin.kinetic;
    r.potential = lin.potential;
  }
  return r;
}

// Fills `spectrum_` with psi_hat, then overwrites it with eta_hat, so each sum must be taken
// before the next fill. `spectrum_` must have been sized in `for_run`.
wave_model::energy_parts energy_judgement::linear_energy(wave_model& model) {
  const grid& plain = model.plain_grid();
  double kinetic = 0.0, potential = 0.0;
  model.get_psi_hat_into(spectrum_);
  for (int j = 0; j < plain.ny; ++j)
    for (int i = 0; i < plain.nxh; ++i)
      kinetic += mode_weight(plain, i) * plain.k(i, j) * plain.tanhkh(i, j) * std::norm(spectrum_(i, j));
  model.get_eta_hat_into(spectrum_);
  for (int j = 0; j < plain.ny; ++j)
    for (int i = 0; i < plain.nxh; ++i) potential += mode_weight(plain, i) * std::norm(spectrum_(i, j));
  // g comes from the namelist of the input held since construction.
  return {0.5 * kinetic, 0.5 * input_->NML.G * potential};
}

// Overwrites `spectrum_` with eta_hat. Starting `largest` at -1 makes even an all-zero spectrum
// pick the first mode after (0, 0), and ties keep the mode visited first.
energy_judgement::spectral_peak energy_judgement::peak_of(wave_model& model) {
  model.get_eta_hat_into(spectrum_);
  const grid& plain = model.plain_grid();
  const double kx_top = plain.kx_vector.back();
  // ky_top is the largest |ky| along column 0; with ny = 1 it stays 0 and ry is taken as 0 below.
  double ky_top = 0.0;
  for (int j = 0; j < plain.ny; ++j) ky_top = std::max(ky_top, std::abs(plain.ky(0, j)));
  spectral_peak peak;
  double largest = -1.0;
  for (int j = 0; j < plain.ny; ++j) {
    for (int i = 0; i < plain.nxh; ++i) {
      if (i == 0 && j == 0) continue;
      // The variance of the mode, its conjugate partner included.
      const double v = mode_weight(plain, i) * std::norm(spectrum_(i, j));
      if (v > largest) {
        largest = v;
        peak.i = i;
        peak.j = j;
      }
    }
  }
  // Inside the ellipse of the grid's largest wavenumbers scaled by the fraction, or beyond it.
  const double rx = plain.kx(peak.i, peak.j) / kx_top;
  const double ry = ky_top > 0.0 ? plain.ky(peak.i, peak.j) / ky_top : 0.0;
  // Signs vanish in the squares. Example: rx = 0.8, ry = 0 gives 0.64 >= 0.5625, among the
  // shortest; rx = 0.6, ry = 0.5 gives 0.61, also among them; rx = 0.7 alone gives 0.49, not.
  peak.shortest = rx * rx + ry * ry >= shortest_waves_fraction * shortest_waves_fraction;
  peak.k = plain.k(peak.i, peak.j);
  return peak;
}

std::optional<energy_judgement> energy_judgement::for_run(const input_parameters& input, wave_model& model) {
  const namelist_record& nml = input.NML;
  if (!integrated(nml)) return std::nullopt;
  // A model that is not a `wave_model_integrated` has no budget to read and is not judged.
  auto* m = dynamic_cast<wave_model_integrated*>(&model);
  if (m == nullptr) return std::nullopt;
  const bool pumped = nml.ENERGY_PUMPING;
  // A pumped second-order run takes the free rule, its work being the pumping. Under HOSM a
  // breaking treatment wins over a wave maker, whose work the meter still takes out.
  const rule r = !hosm(nml)        ? (pumped ? rule::free : rule::second_order)
                 : dissipated(nml) ? rule::dissipated
                 : wave_maker(nml) ? rule::forced
                                   : rule::free;
  // The linear energy is used only where the crest term is the one thing it leaves out: HOSM,
  // BREAKING 5, flat bed, no maker, no pumping.
  const bool linear = hosm(nml) && nml.BREAKING == 5 && !wave_maker(nml) && nml.VARDEPTH == 0 && !pumped;
  const double bound = bottom_series(nml) ? energy_departure_bound_bottom_series : energy_departure_bound;
  energy_judgement j(input, r, pumped, linear, bound);
  // The only place `spectrum_` gets its size, so `linear_energy` and `peak_of` are reached only in
  // these two cases.
  if (linear || pumped) j.spectrum_.resize(model.plain_grid().nxh, model.plain_grid().ny);
  // The work of the forcing is metered, except for a second-order model whose pumping holds its
  // quadratic energy in place of the energy of its free waves.
  if (m->has_forcing() && !(pumped && !hosm(nml))) m->meter_forcing_work();

  const reading now = j.read(*m);
  const double size = now.size();
  // A sea at rest that nothing forces stays at rest; a wave maker's is judged from the work done.
  if (!wave_maker(nml) && (!(size > 0.0) || !std::isfinite(size))) return std::nullopt;
  // Pumped runs hold the signed total less the pumping's work against the start, as `judge` does.
  j.start_ = j.pumped_ ? now.total_less_work() : now.budget();
  j.largest_ = size;
  // The lowest budget starts at the start, so a dissipated run is first judged against t = 0.
  j.lowest_ = j.start_;
  j.lowest_t_ = model.t;
  // The peak at t = 0 is kept so that `judge_peak` reports only a peak that has moved into the top
  // quarter since.
  if (pumped) j.start_peak_ = j.peak_of(model);
  return j;
}

void energy_judgement::judge(wave_model& model) {
  // Relies on `for_run` having accepted this same model as a `wave_model_integrated`.
  auto& m = static_cast<wave_model_integrated&>(model);
  const reading now = read(m);
  largest_ = std::max(largest_, now.size());
  const double budget = pumped_ ? now.total_less_work() : now.budget();

  // What the energy less the work may depart by: a part of the largest energy the sea has held,
  // and of the energy the waves carried into the damping zones.
  const double scale = std::max(largest_, std::abs(start_));
  // Example: bound 1.1, scale 10 and 50 absorbed give 0.1 * 10 + 0.01 * 50 = 1.5.
  const double allowance = (bound_ - 1.0) * scale + absorbed_drift * now.absorbed;
  switch (rule_) {
    case rule::free:
    case rule::second_order: {
      // The comparisons are negated so that a NaN also stops the run. Example: start 10 and budget
      // 11.5 give 1.15 > 1.1, grown; a total less work of 8.9 gives 0.89 < 1/1.1 ≈ 0.909, fallen.
      const double factor = budget / start_;
      if (!(factor <= bound_)) stop(model, now, factor, true);
      const double fall = now.total_less_work() / start_;
      if (!(fall >= 1.0 / bound_)) stop(model, now, fall, false);
      break;
    }
    case rule::forced: {
      if (scale == 0.0) break;  // a sea still at rest: nothing has been done to it yet
      if (!(budget - start_ <= allowance)) stop(model, now, (budget - start_) / scale, true);
      // The fall is measured on the signed total, against (1 - 1/bound) ≈ 0.091 of the scale for a
      // bound of 1.1.
      const double fall = start_ - now.total_less_work();
      const double fall_allowance = (1.0 - 1.0 / bound_) * scale + absorbed_drift * now.absorbed;
      if (!(fall <= fall_allowance)) stop(model, now, fall / scale, false);
      break;
    }
    case rule::dissipated: {
      if (scale == 0.0) break;
      // The rise is tested before the lowest is lowered, so a falling budget always passes and
      // then becomes the new reference.
      if (!(budget - lowest_ <= allowance)) stop(model, now, (budget - lowest_) / scale, true);
      if (budget < lowest_) {
        lowest_ = budget;
        lowest_t_ = model.t;
      }
      break;
    }
  }
  // The peak is checked after the energy, at every output time of a pumped run.
  if (pumped_) judge_peak(model);
}

// `factor` is a ratio to the start for the free rules, and a departure over the scale for the
// forced and dissipated ones.
void energy_judgement::stop(wave_model& model, const reading& now, double factor, bool grown) {
  const namelist_record& nml = input_->NML;
  const std::string at = time_text(model.t);
  const std::string largest = "the largest energy the sea has held (" + energy_text(largest_) + ")";
  const std::string direction = grown ? "grown" : "fallen";
  // What is judged: the sea's energy, less the work done on it.
  std::string what = rule_ == rule::second_order ? "the energy of the free waves" : "the energy of the sea";
  if (wave_maker(nml)) what += " less the work of its wave maker";
  if (pumped_) what += " less what the energy pumping put in";

  print_line("Error: At t = ", at, " ", what);
  switch (rule_) {
    case rule::free:
    case rule::second_order:
      print_line("       has ", direction, " to ", ratio_text(factor), " times its value at t = 0, ",
                 energy_text(start_), ".");
      break;
    case rule::forced:
      print_line("       has ", direction, " by ", ratio_text(factor), " times ", largest);
      print_line("       from ", energy_text(start_), " at t = 0.");
      break;
    case rule::dissipated:
      print_line("       has risen by ", ratio_text(factor), " times ", largest);
      print_line("       from ", energy_text(lowest_), " at t = ", time_text(lowest_t_),
                 ", the lowest it had been.");
      break;
  }
  const std::string within = percent(bound_);
  switch (rule_) {
    case rule::free:
      if (pumped_) {
        print_line(
            "       The energy pumping rescales the sea to its energy at t = 0 after every step; what it");
        print_line(
            "       has put in is what the run's own terms took out, and a sound run's terms hold the");
        print_line("       energy to within ", within, ".");
      } else {
        print_line(
            "       Nothing in this run forces or dissipates the waves (no wave maker, damping, breaking or");
        print_line("       energy pumping), and its model holds its energy to within ",
                   percent(energy_departure_bound), " (", percent(energy_departure_bound_bottom_series),
                   " with the bottom");
        print_line("       series of vardepth = 1).");
      }
      break;
    case rule::second_order:
      print_line(
          "       The linear part of the second-order model holds its energy exactly and the second-order");
      print_line(
          "       terms change it by the work they do: that energy less the work, the energy of the free");
      print_line("       waves, holds to within ", within, " in a sound run.");
      break;
    case rule::forced:
      print_line(
          "       The model meters the work of the wave maker's source, its damping zones and its weighting "
          "of");
      print_line(
          "       the nonlinear terms at the integrator's steps; a sound run keeps its energy less that "
          "work");
      print_line("       within ", within, " of the largest energy its sea has held and ",
                 free_form(std::llround(100.0 * absorbed_drift)), " % of the energy its damping zones");
      print_line("       have absorbed (", energy_text(now.absorbed), ").");
      break;
    case rule::dissipated:
      print_line("       The breaking ", nml.BREAKING <= 2 ? "filter" : "treatment",
                 " (breaking = ", nml.BREAKING,
                 ") only takes energy out, and in a sound run the energy rises");
      print_line("       above the lowest it has been by less than ", within, " of the largest.");
      break;
  }
  // `largest_` is at least the current size, which a negative kinetic part makes positive, so
  // these ratios are finite.
  if (now.kinetic < 0.0) {
    print_line("       Its kinetic energy is negative, ", ratio_text(now.kinetic / largest_),
               " times the largest energy the sea has held, beside a");
    print_line("       potential energy of ", ratio_text(now.potential / largest_),
               " times it: no flow moves so, and the waves grow while the total stays");
    print_line("       where it was.");
  }
  print_cause(nml, grown, model.t);
  error_stop();
}

void energy_judgement::judge_peak(wave_model& model) {
  const spectral_peak now = peak_of(model);
  // Reports only a peak that is among the shortest waves now but was not at t = 0.
  if (!now.shortest || start_peak_.shortest) return;
  const grid& plain = model.plain_grid();
  // The threshold printed is taken from the largest kx alone, 0.75 of it.
  const double k_top = plain.kx_vector.back();
  print_line("Error: At t = ", time_text(model.t),
             " the spectral peak of the sea lies among the grid's shortest waves, at");
  print_line("       k = ", free_form_rounded(now.k, 4), " rad/m (the top quarter of its wavenumbers, from ",
             free_form_rounded(shortest_waves_fraction * k_top, 4), " rad/m); at t = 0 it lay at");
  print_line("       k = ", free_form_rounded(start_peak_.k, 4), " rad/m.");
  print_line(
      "       The energy pumping holds the energy of the sea, so the energy the run's terms add from "
      "nothing");
  print_line("       takes the place of the sea's own.");
  // A peak pushed to the short waves is reported as growth.
  print_cause(input_->NML, true, model.t);
  error_stop();
}

}  // namespace nerix
