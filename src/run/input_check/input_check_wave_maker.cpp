#include "run/input_check/input_check_wave_maker.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "framework/format.hpp"
#include "framework/text.hpp"
#include "numerics/dispersion.hpp"
#include "physics/bathymetry.hpp"
#include "physics/influx.hpp"
#include "run/input_check/input_check_blocks.hpp"

namespace nerix {

using namespace input_check;

namespace {

constexpr double pi = std::numbers::pi;
constexpr double two_pi = 2.0 * std::numbers::pi;

// The wave maker's waves must run freely from it: outside the damping zones at the two ends of
// the domain, which must not overlap, with the zone that fades the nonlinear terms around it
// inside the domain; and the grid must hold the waves of its signal. A frequency whose linear
// wavenumber at the wave maker's depth lies beyond the grid's largest wavenumber has no grid wave
// to feed: the wave maker only rocks the water next to it, and the waves made lack that share of
// the signal's variance. Refused when it is most of the variance (the waves made then carry less
// than half of it, under 71 % of the signal's height); above a tenth (5 % of the height) a
// warning names it. A measured record or a spectral sea whose tail the grid cuts, as every
// spectral sea of the program is cut at kxmax, runs.
constexpr double influx_share_refused = 0.5;

// Depth at x of the bathymetry file, linearly interpolated as the depth component does; H where
// the table cannot give it (the depth component refuses such a table when it reads it).
double depth_at_wave_maker(const namelist_record& r, double x) {
  if (r.VARDEPTH != 1 && r.VARDEPTH != 2) return r.H;
  return bathymetry_depth_if_usable(std::string(rtrim(r.BATHYMETRY_FILE)), x).value_or(r.H);
}

std::string hz(double omega) { return free_form_rounded(omega / two_pi, 3) + " Hz"; }
std::string metres(double x) { return free_form_rounded(x, 6); }

// The wave maker and its zones on the grid of the run: nx points spaced dx = pi/kxmax.
struct wave_maker_grid {
  int nx;
  double dx;
  double lx;
  influx_layout layout;
};

wave_maker_grid place_wave_maker(const namelist_record& r) {
  const int nx = r.NX;
  const double dx = pi / r.KXMAX;  // as the grid has it
  return {nx, dx, nx * dx, place_influx(nx, dx, r.INFLUX_POS, r.DAMPING_LENGTH, r.NLADJUST_LENGTH)};
}

// The last two lines of a refused layout: where the wave maker may stand with both kinds of zone,
// or that the zones leave it no place, and what to shorten (the keys are added by the caller).
struct wave_maker_room {
  std::string place;
  std::string shorten;
};

wave_maker_room room_for_wave_maker(const wave_maker_grid& w) {
  const influx_layout& l = w.layout;
  const influx_positions may = wave_maker_positions(l, w.nx);
  if (may.first <= may.last)
    return {"The wave maker may stand from x = " + metres(may.first * w.dx) +
                " to x = " + metres(may.last * w.dx) + ", outside both damping zones and with",
            "the adjustment zone inside the domain; or shorten "};
  return {"The zones leave the wave maker no place: the longer reaches " +
              metres(std::max(l.damping_length, l.nladjust_length)) + " m (on the grid), over half",
          "the domain; shorten "};
}

// The one block that refuses a layout of the wave maker and its zones: the lines that say what is
// wrong and, when `keys` names the lengths to shorten, where the wave maker may stand; each line
// indented as a detail line.
[[noreturn]] void refuse_layout(const wave_maker_grid& w, std::vector<std::string> lines,
                                std::string_view keys = {}) {
  if (!keys.empty()) {
    const wave_maker_room room = room_for_wave_maker(w);
    lines.push_back(room.place);
    lines.push_back(room.shorten + std::string(keys));
  }
  for (std::string& line : lines) line.insert(0, "       ");
  error_block(header_inconsistent, lines, illegal_combination);
}

// Damping zones that overlap, a wave maker inside one, an adjustment zone beyond the domain.
void check_layout(const namelist_record& r, const wave_maker_grid& w) {
  const influx_layout& l = w.layout;
  const std::string zone = metres(l.damping_length);
  switch (layout_fault(l, w.nx)) {
    case influx_layout_fault::damping_zones_overlap:
      refuse_layout(
          w, {"damping_length = " + free_form(r.DAMPING_LENGTH) +
                  ": the damping zones at the two ends of the domain overlap.",
              "Each reaches " + zone + " m (on the grid) from the periodic seam x = 0 = Lx; the domain is " +
                  metres(w.lx) + " m long (Lx = nx pi/kxmax),",
              "and damping_length must be at most half of it, " + metres(0.5 * w.lx) + " m."});
    case influx_layout_fault::maker_in_damping_zone: {
      const bool start = l.ix < l.n_damping - 1;
      refuse_layout(
          w,
          {"influx_pos = " + free_form(r.INFLUX_POS) + ": the wave maker (at x = " + metres(l.xpos) +
               " on the grid) lies in the damping zone at the " + (start ? "start" : "end") +
               " of the domain,",
           "x " + (start ? "< " + zone : "> " + metres(w.lx - l.damping_length)) + " (damping_length = " +
               free_form(r.DAMPING_LENGTH) + (r.DAMPING_LENGTH > 0.0 ? "" : ": an eighth of the domain") +
               "), which damps its waves as they are made."},
          adjustment_zone_inside(l, w.nx) ? "damping_length." : "damping_length and nladjust_length.");
    }
    case influx_layout_fault::adjustment_beyond_domain:
      refuse_layout(w,
                    {"nladjust_length = " + free_form(r.NLADJUST_LENGTH) + " (" + metres(l.nladjust_length) +
                         " m on the grid): the zone in which the nonlinear terms are faded around the",
                     "wave maker, from x = " + metres(l.xpos - l.nladjust_length) +
                         " to x = " + metres(l.xpos + l.nladjust_length) +
                         ", reaches beyond the domain (0 to " + metres(w.lx) + " m)."},
                    "nladjust_length.");
    case influx_layout_fault::none:
      break;
  }
}

// The share of the signal's variance beyond the grid's largest wavenumber at the wave maker's
// depth: refused above a half, warned above a tenth.
void check_signal_on_grid(const namelist_record& r, const wave_maker_grid& w) {
  const std::string_view file = rtrim(r.INFLUX_FILE);
  const influx_series series = read_influx_series(file, r.TMAX, false);
  const double h = depth_at_wave_maker(r, w.layout.xpos);
  const double kmax = (w.nx / 2) * (2.0 * std::abs(r.KXMAX) / w.nx);  // the grid's largest wavenumber
  const double share = variance_share_beyond(series, kmax, h, r.G);
  if (!(share > variance_share_warned)) return;
  const std::string percent = free_form_rounded(100.0 * share, 3) + " %";
  const auto omega_of = [&](double k) { return std::sqrt(r.G * k * (h > 0.0 ? std::tanh(k * h) : 1.0)); };
  const std::string water = h > 0.0 ? "in the " + metres(h) + " m of water" : "in deep water";
  const std::string grid_line = "       kxmax = " + free_form_rounded(kmax, 5) +
                                " rad/m is the wavenumber of " + hz(omega_of(kmax)) + " " + water +
                                " at the wave maker.";
  if (share > influx_share_refused) {
    const std::string low = free_form_rounded(variance_quantile_omega(series, 0.05) / two_pi, 3);
    const std::string high = hz(variance_quantile_omega(series, 0.95));
    const double kp =
        h > 0.0 ? wavenumber_from_omega(series.omegap, h, r.G) : series.omegap * series.omegap / r.G;
    error_block(header_inconsistent,
                {"       The grid cannot carry the waves of the influx signal: " + percent +
                     " of its variance lies beyond kxmax.",
                 "       influx_file = " + std::string(file) + ": 90 % of the variance " +
                     (low + " Hz" == high ? "at " + high : "between " + low + " and " + high) + ", peak at " +
                     hz(series.omegap) + " (wavenumber " + free_form_rounded(kp, 3) + " rad/m);",
                 grid_line,
                 "       Raise kxmax (or nx with xdom) above the wavenumbers of the signal, or take its high "
                 "frequencies out."},
                illegal_combination);
  }
  warning_lines({"Warning:",
                 "       " + percent +
                     " of the variance of the influx signal lies beyond kxmax: the waves made lack it,",
                 "       and their significant height is " +
                     free_form_rounded(100.0 * (1.0 - std::sqrt(1.0 - share)), 2) + " % below the signal's.",
                 grid_line});
}

// The wave maker belongs to the HOSM model; the other solvers run without it, so the waves the
// input asks of it never come: from the sea at rest every amplitude written is 0.
void say_wave_maker_ignored(const namelist_record& r) {
  std::vector<std::string> lines = {"Warning:",
                                    "       influxing = 1: solver = '" + std::string(rtrim(r.SOLVER)) +
                                        "' has no wave maker and ignores influxing and its keys;",
                                    "       only solver = 'HOSM' runs a wave maker."};
  if (r.ITYPE == 6)
    lines.push_back("       From the sea at rest (itype = 6) every amplitude of the run is 0.");
  for (const std::string& line : lines) print_line(line);
}

}  // namespace

void refuse_pumping_beside_wave_maker(std::string_view asked, std::string_view advice) {
  error_block(
      header_inconsistent,
      {"       " + std::string(asked),
       std::string("       The energy pumping rescales the sea after every step to its energy at t = 0, "
                   "which the"),
       std::string("       wave maker is there to change: from a sea at rest it scales every wave made "
                   "to nothing,"),
       std::string("       over a sea it holds the waves made to that sea's energy."),
       "       " + std::string(advice)},
      illegal_combination);
}

void check_influx(const namelist_record& r) {
  switch (r.INFLUXING) {
    case 0:
      return;
    case 1:
      if (r.NDIM != 1)
        error_block(header_inconsistent, {"       Influxing can only be used with ndim = 1."},
                    illegal_combination);
      // The wave maker's signal runs forward from t = 0 and its damping zones absorb only forward
      // in time: run backward, they would feed the waves they are meant to take out.
      if (r.TMAX < 0.0)
        error_block(header_inconsistent,
                    {"       Influxing can only be used with tmax > 0 (forward in time)."},
                    illegal_combination);
      if (!same_text(r.SOLVER, "HOSM"))
        say_wave_maker_ignored(r);
      else if (r.ITYPE != 6)
        warning_lines(
            {"Warning:", "     Influxing should usually be used with itype = 6 (start from rest)."});
      if (!file_exists(r.INFLUX_FILE))
        error_block(header_inconsistent,
                    {"       File with influxing data cannot be found. Check 'influx_file' in input file."},
                    illegal_combination);
      refuse_special_data_file("The influx file", "influx_file", r.INFLUX_FILE);
      return;
    default:
      error_block(header_inconsistent, {"       'influxing' must be 0 or 1."}, illegal_combination);
  }
}

void check_wave_maker(const namelist_record& r) {
  if (r.INFLUXING != 1 || !same_text(r.SOLVER, "HOSM")) return;
  if (r.ENERGY_PUMPING)
    refuse_pumping_beside_wave_maker("energy_pumping = T cannot be used with influxing = 1 (a wave maker).",
                                     "Set energy_pumping = F to run the wave maker.");
  const wave_maker_grid w = place_wave_maker(r);
  check_layout(r, w);
  check_signal_on_grid(r, w);
}

}  // namespace nerix
