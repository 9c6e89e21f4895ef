#include "run/judgement/energy_judgement.hpp"

#include <cmath>
#include <string>

#include "framework/fatal.hpp"
#include "framework/format.hpp"
#include "framework/listing.hpp"
#include "framework/text.hpp"
#include "run/judgement/fixed_step_growth.hpp"
#include "wave_models/wave_model.hpp"

namespace nerix {
namespace {

// Whether anything in the run forces or dissipates the waves: the wave maker of HOSM (with its
// damping and adjustment zones; the other models ignore INFLUXING), the breaking treatments of
// the right-hand side (4, 5) and the wavenumber filters of the fixed-step integrator (1, 2), and
// the energy pumping (which holds the energy by rescaling, so that there is nothing left to
// judge). BREAKING 3 does nothing, and 6 has become 5
// or 0 in the input check. The ramp TA changes the model's energy by its nonlinear part only as
// it switches the nonlinear terms on (1.5 % for HS 6 m, TP 8 s and TA 100 s): it is judged.
bool forced_or_dissipated(const namelist_record& nml) {
  const bool wave_maker = nml.INFLUXING != 0 && same_text(nml.SOLVER, "HOSM");
  return wave_maker || (nml.BREAKING != 0 && nml.BREAKING != 3) || nml.ENERGY_PUMPING;
}

bool integrated(const namelist_record& nml) {
  return same_text(nml.SOLVER, "HOSM") || same_text(nml.SOLVER, "SecondOrderODE");
}

std::string ratio_text(double ratio) { return free_form_rounded(ratio, 3); }

// The likely cause of a departure, and what to change.
void print_cause(const namelist_record& nml, bool grown) {
  const std::string indent = "       ";
  if (same_text(nml.SOLVER, "HOSM") && nml.VARDEPTH == 1) {
    print_line(indent, "The bottom series of vardepth = 1 (mb = ", nml.MB,
               ") lets waves grow over the bathymetry of");
    print_line(indent, "bathymetry_file = ", std::string(rtrim(nml.BATHYMETRY_FILE)),
               ". Run it with vardepth = 2, whose set-up checks that its blend");
    print_line(indent, "carries waves, or with another mb (see MB in docs/input.md).");
    return;
  }
  if (same_text(nml.ODESOLVER, "rkf45_step")) {
    const fixed_step_growth growth = fixed_step_growth_of(nml, nml.DT);
    print_line(indent, "The fixed-step integrator does not control its error: its steps of dt = ", nml.DT,
               " multiply the");
    print_line(indent, "free wave of k = ", free_form_rounded(growth.k, 4), " rad/m by ",
               free_form_rounded(std::exp(growth.log_factor), 3),
               " over the run, and the nonlinear terms spread what");
    print_line(indent, "they add. dt = ", free_form_rounded(largest_fixed_step(nml), 6),
               " or less keeps every wave of the grid within ",
               free_form(std::llround(100.0 * (fixed_step_growth_warned - 1.0))), " % over the run.");
    return;
  }
  print_line(indent, "The integrator's tolerances (relt = ", nml.RELT, ", abst = ", nml.ABST,
             ") let the waves ", grown ? "grow" : "decay", ", or the grid");
  print_line(indent,
             "carries waves too short for the model (see KXMAX in docs/input.md): tighter tolerances,");
  print_line(indent, "or a coarser grid.");
}

}  // namespace

std::optional<energy_judgement> energy_judgement::for_run(const input_parameters& input, wave_model& model) {
  const namelist_record& nml = input.NML;
  if (!integrated(nml) || forced_or_dissipated(nml)) return std::nullopt;
  const wave_model::energy_parts parts = model.energy_split();
  const double start = parts.kinetic + parts.potential;
  if (!(start > 0.0) || !std::isfinite(start)) return std::nullopt;  // a sea at rest stays at rest
  const bool bottom_series = same_text(nml.SOLVER, "HOSM") && nml.VARDEPTH == 1;
  return energy_judgement(input, start,
                          bottom_series ? energy_departure_bound_bottom_series : energy_departure_bound);
}

void energy_judgement::judge(wave_model& model) const {
  const wave_model::energy_parts parts = model.energy_split();
  const double size = (parts.potential + std::abs(parts.kinetic)) / start_;
  const double total = (parts.potential + parts.kinetic) / start_;
  const bool grown = !(size <= bound_);
  const bool fallen = !(total >= 1.0 / bound_);
  if (!grown && !fallen) return;

  const namelist_record& nml = input_->NML;
  auto percent = [](double bound) { return free_form(std::llround(100.0 * (bound - 1.0))) + " %"; };
  if (grown) {
    print_line("Error: The energy of the sea has grown from nothing at t = ", time_text(model.t), ": it is ",
               ratio_text(size), " times its value at t = 0.");
  } else {
    print_line("Error: The energy of the sea has fallen at t = ", time_text(model.t), ": it is ",
               ratio_text(total), " times its value at t = 0.");
  }
  print_line(
      "       Nothing in this run forces or dissipates the waves (no wave maker, damping, breaking or");
  print_line("       energy pumping), and its model holds its energy to within ",
             percent(energy_departure_bound), " (", percent(energy_departure_bound_bottom_series),
             " with the bottom");
  print_line("       series of vardepth = 1).");
  if (parts.kinetic < 0.0) {
    print_line("       Its kinetic energy is negative, ", ratio_text(parts.kinetic / start_),
               " times the energy at t = 0, beside a potential energy");
    print_line("       of ", ratio_text(parts.potential / start_),
               " times it: no flow moves so, and the waves grow while the total stays where it was.");
  }
  print_cause(nml, grown);
  error_stop();
}

}  // namespace nerix
