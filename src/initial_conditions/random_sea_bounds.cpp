#include "initial_conditions/random_sea_bounds.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>

#include "framework/fatal.hpp"
#include "framework/format.hpp"
#include "framework/listing.hpp"

namespace nerix {
namespace {

constexpr double pi = std::numbers::pi;
constexpr double degrees = 180.0 / pi;

std::string metres(double v) { return free_form_rounded(v, 6) + " m"; }
std::string per_metre(double v) { return free_form_rounded(v, 6) + " rad/m"; }
std::string angle(double radians) { return free_form_rounded(radians * degrees, 4) + " degrees"; }
std::string percent(double share) { return free_form_rounded(100.0 * share, 3) + " %"; }

// "the JONSWAP spectrum", "system 1 of the sea of two crossing JONSWAP spectra".
std::string system_name(const random_sea_description& sea, const wave_system& w) {
  return w.label.empty() ? "the " + sea.sea : w.label + " of the " + sea.sea;
}

// The words that give the height asked for, in parentheses: " (HS = 2.0)"; nothing without one.
std::string asked_height(const random_sea_description& sea) {
  if (!sea.hs) return {};
  return " (" + sea.hs_key + " = " + free_form_rounded(*sea.hs, 6) + ")";
}

// ", 1.71 times HS = 3.0" after a height carried; nothing without a height asked for.
std::string times_asked(double hs_on_grid, const random_sea_description& sea) {
  if (!sea.hs || !(*sea.hs > 0.0)) return {};
  return ", " + free_form_rounded(hs_on_grid / *sea.hs, 3) + " times " + sea.hs_key + " = " +
         free_form_rounded(*sea.hs, 6);
}

// A system is judged on its own when it holds a real share of the variance.
bool judged(const wave_system& w) { return w.weight >= system_share_lower; }

double mean_direction(const wave_system& w) { return w.mean_direction.value_or(w.direction); }

// The significant wave height [m] asked of the system: its share of the sea's.
double own_height(const random_sea_description& sea, const wave_system& w) {
  return sea.hs ? std::sqrt(std::max(w.weight, 0.0)) * *sea.hs : 0.0;
}

// ---- The grid that holds a system ------------------------------------------------------------------

// The smallest power of two that is at least `n` (and at least 2).
long long power_of_two_at_least(double n) {
  long long p = 2;
  while (static_cast<double>(p) < n && p < (1LL << 40)) p *= 2;
  return p;
}

// What a grid that holds a system needs along one axis: a spacing of at most `spacing` and a
// largest wavenumber of at least `kmax` (0: any).
struct axis_need {
  double spacing = std::numeric_limits<double>::infinity();
  double kmax = 0.0;
};

// "NX = 128 with KXMAX = 0.362 (Lx = 1110.8 m)": the points and the largest wavenumber of the axis
// that meet `need`, the largest wavenumber kept where it suffices; empty when the grid meets it.
std::string axis_that_holds(const grid& g, bool x, const axis_need& need) {
  const int n = x ? g.nx : g.ny;
  const double kmax = x ? g.kxmax : g.kymax;
  const double spacing = x ? g.dkx : g.dky;
  if (spacing <= need.spacing && kmax >= need.kmax) return {};
  const double k = std::max(kmax, need.kmax);
  // At least the domain the grid has, with the spacing asked for.
  const double points = std::max(2.0 * k / std::min(spacing, need.spacing), static_cast<double>(n));
  const long long p = power_of_two_at_least(points * (1.0 - 1e-12));
  const std::string axis = x ? "X" : "Y";
  return "N" + axis + " = " + free_form(p) + " with K" + axis + "MAX = " + free_form_rounded(k, 6) + " (L" +
         (x ? "x" : "y") + " = pi N" + axis + "/K" + axis +
         "MAX = " + metres(pi * static_cast<double>(p) / k) + ")";
}

// The sentence that names the grid that holds a system: "NX = 128 with KXMAX = 0.362 (Lx = ...)
// holds it." (both axes joined by "and"); empty when the grid meets the needs.
std::string grid_that_holds(const grid& g, const axis_need& x, const axis_need& y) {
  const std::string along_x = axis_that_holds(g, true, x);
  const std::string along_y = g.ndim == 2 ? axis_that_holds(g, false, y) : std::string();
  if (along_x.empty() && along_y.empty()) return {};
  if (along_y.empty()) return "A grid of " + along_x + " holds it.";
  if (along_x.empty()) return "A grid of " + along_y + " holds it.";
  return "A grid of " + along_x + " and " + along_y + " holds it.";
}

// The spacing across a system that resolves its spreading at the peak: about kp sigma, and at most
// kp/2 (where a spacing across of kp/2 turns a system by 1.8 degrees at most, kp by 10).
double spacing_across(const wave_system& w) {
  const double sigma = w.spread.value_or(0.5);
  return w.kp * std::min(sigma, 0.5);
}

// The spacing along each axis that holds a system on a two-dimensional grid: two peak wavelengths
// along the axis it travels along most, and its spreading resolved across it (along both axes
// when it travels obliquely).
void needs_of(const wave_system& w, axis_need& x, axis_need& y) {
  const double c = std::abs(std::cos(w.direction));
  const double s = std::abs(std::sin(w.direction));
  const double along = 0.5 * w.kp;
  const double across = spacing_across(w);
  x.spacing = c >= s ? along : across;
  y.spacing = s >= c ? along : across;
  // Obliquely (more than 15 degrees off an axis) each axis lies across it in part.
  if (std::min(c, s) > std::sin(15.0 / degrees)) {
    x.spacing = std::min(x.spacing, across);
    y.spacing = std::min(y.spacing, across);
  }
}

// ---- 1. The peak -------------------------------------------------------------------------------

void require_peak_on_grid(const grid& g, const random_sea_description& sea, const wave_system& w) {
  if (!(w.kp > 0.0) || !judged(w) || grid_carries_wave(g, w.kp, w.direction)) return;
  const double cx = w.kp * std::abs(std::cos(w.direction));
  const double cy = g.ndim == 2 ? w.kp * std::abs(std::sin(w.direction)) : 0.0;

  const double two_pi = 2.0 * pi;
  const double lx = two_pi / g.dkx;
  const double wavelength = two_pi / w.kp;
  const std::string name = system_name(sea, w);
  // Two peak wavelengths along it and, on a plane, its spreading resolved across it.
  axis_need need_x, need_y;
  if (g.ndim == 1)
    need_x.spacing = 0.5 * w.kp;
  else
    needs_of(w, need_x, need_y);
  const std::string holds = grid_that_holds(g, need_x, need_y);
  // Along an axis when the other component is only the rounding of cos or sin at 90 degrees.
  const bool along_x = g.ndim == 1 || cy <= 1e-12 * w.kp;
  const bool along_y = g.ndim == 2 && cx <= 1e-12 * w.kp;
  if (along_x || along_y) {
    const double length = along_x ? lx : two_pi / g.dky;
    const double spacing = along_x ? g.dkx : g.dky;
    const std::string l = along_x ? "Lx" : "Ly";
    print_line("Error: the domain is shorter than the peak wavelength of ", name, ": ", l, " = ",
               metres(length), ", the peak wavelength 2 pi/kp = ", metres(wavelength), ".");
    print_line("       The grid's smallest non-zero wavenumber along the sea's direction, 2 pi/", l, " = ",
               per_metre(spacing), ", lies more than ", percent(wave_wavenumber_tolerance),
               " above the peak wavenumber kp = ", per_metre(w.kp), " (",
               free_form_rounded(spacing / w.kp, 6),
               " times it): the grid cannot carry the peak wave and would write another sea.");
    print_line("       Lengthen the domain to one peak wavelength at least (several are usual): ",
               along_x ? "raise XDOM, or NX with KXMAX (Lx = pi NX/KXMAX)."
                       : "raise YDOM, or NY with KYMAX (Ly = pi NY/KYMAX).");
    if (!holds.empty()) print_line("       ", holds);
    error_stop();
  }
  const double ly = two_pi / g.dky;
  print_line("Error: the domain is shorter than the peak wavelength of ", name, " along its direction, ",
             angle(w.direction), ": Lx = ", metres(lx), " and Ly = ", metres(ly),
             ", where the peak wavelength 2 pi/kp = ", metres(wavelength), " spans ", metres(two_pi / cx),
             " along x and ", metres(two_pi / cy), " along y.");
  // The grid wave nearest the peak wave, which lies too far from it to carry it.
  const grid_wave nearest = nearest_grid_wave(g, w.kp, w.direction);
  const std::string nearest_words =
      nearest.m == 0 && nearest.n == 0
          ? "none lies within a fifth of kp of the peak wave vector"
          : "the nearest, (" + per_metre(static_cast<double>(nearest.m) * g.dkx) + ", " +
                per_metre(static_cast<double>(nearest.n) * g.dky) + "), is " +
                free_form_rounded(nearest.k / w.kp, 6) + " times kp long towards " + angle(nearest.direction);
  print_line("       The peak wave vector (", per_metre(w.kp * std::cos(w.direction)), ", ",
             per_metre(w.kp * std::sin(w.direction)),
             ") lies inside the grid's first cell about k = 0, |kx| < 2 pi/Lx = ", per_metre(g.dkx),
             " and |ky| < 2 pi/Ly = ", per_metre(g.dky), ", and no grid wave lies within ",
             percent(wave_wavenumber_tolerance), " of kp and ", angle(system_turn_upper),
             " of its direction (", nearest_words,
             "): the grid cannot carry the peak wave and would write another sea.");
  print_line(
      "       Lengthen the domain along x or y to at least the peak wavelength's span there; several peak "
      "wavelengths are usual.");
  if (!holds.empty()) print_line("       ", holds);
  error_stop();
}

// ---- 2. and 6. The height asked for --------------------------------------------------------------

void require_height_on_grid(double hs_on_grid, const random_sea_description& sea) {
  const double hs = *sea.hs;
  // A height whose variance double precision cannot carry is no sea the grid could be blamed for.
  if (hs > 0.0 && hs < height_lower) {
    const std::string variance = sea.variance_words.empty() ? sea.hs_key + "^2/16" : sea.variance_words;
    print_line("Error: ", sea.hs_key, " = ", free_form_rounded(hs, 6), " is too small for the ", sea.sea,
               ": its variance ", variance, " underflows in double precision.");
    print_line("       Below ", height_lower,
               " m the variances of its wave components fall below the smallest normal double (2.2E-308)");
    // A parametric sea of height 0 has no waves; a file's values would have to be 0 throughout.
    print_line(sea.shape.empty() ? "       or to 0." : "       or to 0. Give 0 for a sea without waves.");
    error_stop();
  }
  // Written so that a variance that is not a number fails too.
  if (hs_on_grid >= height_on_grid_lower * hs) return;
  print_line("Error: the ", sea.sea, " has a significant wave height of ", free_form_rounded(hs_on_grid, 6),
             " on the grid, less than half of ", sea.hs_key, " = ", free_form_rounded(hs, 6), ".");
  if (sea.shape.empty()) {
    print_line("       The grid cannot hold the spectrum: its wavenumbers, set by KXMAX, KYMAX, NX and NY,");
    print_line("       miss the spectral peak or resolve it too coarsely.");
  } else {
    print_line(
        "       Either the grid cannot hold the spectrum (its wavenumbers, set by KXMAX, KYMAX, NX and NY,");
    print_line("       miss the spectral peak or resolve it too coarsely), or ", sea.shape,
               " lies outside any sane range.");
  }
  error_stop();
}

void require_height_within_bound(double hs_on_grid, const grid& g, const random_sea_description& sea) {
  const double hs = *sea.hs;
  // Each mode carries the spectrum at its wavenumber times the size of its cell: a peak (or, in
  // two dimensions, a spreading) narrower than the cells is counted as if it filled them. The sum
  // over a two-dimensional grid is the product of the sums along its axes for a separable
  // spectrum, so the excess that each axis may bring multiplies; only the product is checked.
  const bool two_dimensional = g.ndim == 2;
  const double upper = two_dimensional ? height_on_grid_upper * height_on_grid_upper : height_on_grid_upper;
  if (hs_on_grid <= upper * hs) return;
  print_line("Error: the ", sea.sea, " has a significant wave height of ", free_form_rounded(hs_on_grid, 6),
             " on the grid, more than ", upper, " times ", sea.hs_key, " = ", free_form_rounded(hs, 6), ".");
  if (sea.shape.empty() && two_dimensional) {
    print_line(
        "       The grid samples the spectrum too coarsely: its wavenumber spacings, 2 KXMAX/NX and 2 "
        "KYMAX/NY,");
    print_line("       are too wide for the spectral peak or its spreading.");
  } else if (sea.shape.empty()) {
    print_line(
        "       The grid samples the spectrum too coarsely: its wavenumber spacing, 2 KXMAX/NX, is too wide");
    print_line("       for the spectral peak.");
  } else if (two_dimensional) {
    print_line(
        "       Either the grid samples the spectrum too coarsely (its wavenumber spacings, 2 KXMAX/NX and");
    print_line("       2 KYMAX/NY, are too wide for the spectral peak or its spreading), or");
    print_line("       ", sea.shape, " or ", sea.spread_keys, " lies outside any sane range.");
  } else {
    print_line(
        "       Either the grid samples the spectrum too coarsely (its wavenumber spacing, 2 KXMAX/NX, is");
    print_line("       too wide for the spectral peak), or ", sea.shape, " lies outside any sane range.");
  }
  error_stop();
}

// ---- 3. The height of each system ----------------------------------------------------------------

void require_system_carried(const grid& g, const random_sea_description& sea, const wave_system& w,
                            const sea_part& c) {
  if (!judged(w) || !sea.hs || !(w.kp > 0.0)) return;
  const double own = own_height(sea, w);
  const double carried = 4.0 * std::sqrt(c.variance);
  if (carried >= system_height_lower * own) return;
  // Where the grid misses it: beyond its largest wavenumber, or in its long waves.
  const double kx = w.kp * std::abs(std::cos(w.direction));
  const double ky = g.ndim == 2 ? w.kp * std::abs(std::sin(w.direction)) : 0.0;
  const bool beyond = kx > 0.5 * g.kxmax || (g.ndim == 2 && ky > 0.5 * g.kymax);
  axis_need need_x, need_y;
  if (g.ndim == 2) needs_of(w, need_x, need_y);
  if (beyond) {
    need_x.kmax = 3.0 * w.kp;
    if (g.ndim == 2) need_y.kmax = ky > 0.5 * g.kymax ? 3.0 * w.kp : 0.0;
    need_x.spacing = std::max(need_x.spacing, g.dkx);
    need_y.spacing = std::max(need_y.spacing, g.dky);
  } else if (g.ndim == 1) {
    need_x.spacing = 0.5 * w.kp;
  }
  const std::string name = system_name(sea, w);
  print_line("Error: the grid drops ", name, ": it carries a significant wave height of ",
             free_form_rounded(carried, 6), " of the system's ", metres(own), " (", percent(w.weight),
             " of the sea's variance, its peak wavenumber kp = ", per_metre(w.kp), ").");
  if (beyond) {
    print_line("       Its peak lies near or beyond the grid's largest wavenumber, KXMAX = ",
               per_metre(g.kxmax), g.ndim == 2 ? " and KYMAX = " + per_metre(g.kymax) : std::string(), ".");
  } else {
    print_line("       The grid's wavenumber spacing, 2 KXMAX/NX = ", per_metre(g.dkx),
               g.ndim == 2 ? " and 2 KYMAX/NY = " + per_metre(g.dky) : std::string(),
               ", is too coarse for its long waves.");
  }
  const std::string holds = grid_that_holds(g, need_x, need_y);
  if (!holds.empty()) print_line("       ", holds);
  error_stop();
}

// ---- 4. The spreading of each system --------------------------------------------------------------

void require_spread_kept(const grid& g, const random_sea_description& sea, const wave_system& w,
                         const sea_part& c) {
  if (g.ndim != 2 || !judged(w) || !w.spread || !(*w.spread > 0.0)) return;
  if (!(c.variance > 0.0)) return;
  const double kept = c.spread();
  if (kept >= spread_kept_lower * *w.spread) return;

  const bool one = w.label.empty();
  const double hs_on_grid = 4.0 * std::sqrt(c.variance);
  if (one) {
    print_line("Error: the grid collapses the directional spreading of the ", sea.sea,
               ": the sea it carries has a directional spread of ", angle(kept),
               ", less than a sixth of the ", angle(*w.spread), " of its spreading (", w.spreading, ").");
  } else {
    print_line("Error: the grid collapses the directional spreading of ", system_name(sea, w),
               ": it carries the system with a directional spread of ", angle(kept),
               ", less than a sixth of the ", angle(*w.spread), " of its spreading (", w.spreading, ").");
  }
  if (w.kp > 0.0) {
    const double width = w.kp * *w.spread;
    const bool across_y = std::abs(std::cos(w.direction)) >= std::abs(std::sin(w.direction));
    const double spacing = across_y ? g.dky : g.dkx;
    const std::string what = across_y ? "ky spacing, 2 KYMAX/NY" : "kx spacing, 2 KXMAX/NX";
    const std::string own = one ? times_asked(hs_on_grid, sea)
                                : ", " + free_form_rounded(hs_on_grid / own_height(sea, w), 3) +
                                      " times its own " + metres(own_height(sea, w));
    print_line("       Its ", what, " = ", per_metre(spacing), ", is ", free_form_rounded(spacing / width, 3),
               " times kp sigma = ", per_metre(width),
               ", the width of the spreading at the peak wavenumber kp = ", per_metre(w.kp),
               ": the grid carries ", one ? "the sea" : "the system",
               " as if long-crested, with a significant wave height of ", free_form_rounded(hs_on_grid, 6),
               own, ".");
    axis_need need_x, need_y;
    needs_of(w, need_x, need_y);
    const std::string holds = grid_that_holds(g, need_x, need_y);
    print_line("       Refine the ",
               across_y ? "ky spacing to about kp sigma or less (raise NY or lower KYMAX)."
                        : "kx spacing to about kp sigma or less (raise NX or lower KXMAX).",
               holds.empty() ? "" : " " + holds);
  }
  error_stop();
}

// ---- 5. The direction of each system ----------------------------------------------------------------

void require_direction_kept(const grid& g, const random_sea_description& sea, const wave_system& w,
                            const sea_part& c) {
  if (g.ndim != 2 || !judged(w) || !w.spread || !(c.variance > 0.0)) return;
  // A spreading so wide that its mean of exp(i theta) is small has no direction to keep (a sea
  // spread over the whole circle has none).
  if (!(*w.spread <= 1.0)) return;
  const double asked = mean_direction(w);
  const double carried = c.mean_direction();
  const double turn = std::abs(std::remainder(carried - asked, 2.0 * pi));
  if (turn <= system_turn_upper) return;
  const std::string words = w.direction_words.empty() ? angle(asked) : w.direction_words;
  // The turn is measured from the mean direction of the system's part of the sea as its spectrum
  // asks for it. Where the words give the direction of its peak and the mean lies off it (a
  // crossing system whose part leaves the waves nearer the other system to that one), both are
  // named (from a twentieth of a degree, which the printed angles show).
  const bool mean_off_peak =
      w.words_give_peak_direction && std::abs(std::remainder(asked - w.direction, 2.0 * pi)) > 0.05 / degrees;
  const std::string reference =
      mean_off_peak
          ? angle(asked) +
                ", the mean direction of its part of the sea as asked for (its peak travels towards " +
                words + ", and where the systems' spectra overlap each wave belongs to the larger)"
          : "the direction asked for (" + words + ")";
  print_line("Error: the grid turns ", system_name(sea, w), ": it carries ",
             w.label.empty() ? "the sea" : "the system", " towards ", angle(carried), ", ", angle(turn),
             " from ", reference, ", more than the ", angle(system_turn_upper),
             " that a grid resolving its spreading turns it.");
  axis_need need_x, need_y;
  needs_of(w, need_x, need_y);
  print_line("       Its wavenumber spacings, 2 KXMAX/NX = ", per_metre(g.dkx),
             " and 2 KYMAX/NY = ", per_metre(g.dky),
             ", are too wide across its direction against its peak wavenumber kp = ", per_metre(w.kp),
             " and its spreading (", w.spreading, "): the grid has no waves near its direction at its peak.");
  const std::string holds = grid_that_holds(g, need_x, need_y);
  if (!holds.empty()) print_line("       ", holds);
  error_stop();
}

// ---- 7. The depth ----------------------------------------------------------------------------------

// The bound of Thornton and Guza (1983): above it the linear sea has troughs near the bed and the
// second-order sea bound waves larger than the free ones. The initial sea has the same height
// everywhere, over a bank as over the deep water around it, so the shallowest water it starts in
// bounds it. (The model then carries it over the bank, where a real sea would break; the bound
// asks only that it start as a sea that can exist.)
void require_within_depth_limit(double hs_on_grid, const random_sea_description& sea,
                                const sea_depth& water) {
  if (!(water.h > 0.0)) return;
  // The coefficient and the limit as the message prints them, so that the printed coefficient
  // times the printed depth gives the printed limit and a height equal to it passes.
  const double limit = as_printed(depth_limited_height_ratio * water.h);
  if (as_printed(hs_on_grid) <= limit) return;
  print_line("Error: the ", sea.sea, " has a significant wave height of ", free_form_rounded(hs_on_grid, 6),
             " on the grid", asked_height(sea), ", above the depth limit of a random sea ", water.where, ", ",
             free_form_rounded(depth_limited_height_ratio, 5), " h = ", free_form_rounded(limit, 6), ".");
  print_line("       The limit is the significant wave height of the saturated surf zone, sqrt(2) times");
  print_line("       Hrms = 0.42 h (Thornton and Guza, 1983). Lower the height or deepen the water.");
  error_stop();
}

}  // namespace

void sea_part::add(double kx, double ky, double v) {
  variance += v;
  const double k = std::sqrt(kx * kx + ky * ky);
  if (!(k > 0.0)) return;
  cx += v * kx / k;
  cy += v * ky / k;
}

double sea_part::mean_direction() const { return std::atan2(cy, cx); }

// About the part's own mean direction: a system carried on the row ky = 0 alone is a long-crested
// sea towards +x with no spread left, whatever direction it was asked for.
double sea_part::spread() const {
  if (!(variance > 0.0)) return 0.0;
  return std::sqrt(std::max(2.0 * (1.0 - std::hypot(cx, cy) / variance), 0.0));
}

std::vector<sea_part> parts_of_systems(std::span<const parametric_system> systems, bool two_d) {
  std::vector<sea_part> parts(systems.size());
  double k_low = std::numeric_limits<double>::infinity();
  double k_high = 0.0;
  for (const parametric_system& p : systems) {
    if (!(p.kp > 0.0)) continue;
    k_low = std::min(k_low, p.kp);
    k_high = std::max(k_high, p.kp);
  }
  if (!(k_high > 0.0)) return parts;
  // The midpoint rule in ln k, steps of 0.5 %: a JONSWAP peak spans some 14 % of its wavenumber,
  // and a spectrum is 0 to double precision below a twentieth of its peak wavenumber, where
  // exp(-1.25 (kp/k)^2) is e^-500.
  const double u_low = std::log(0.05 * k_low);
  const double du = 0.005;
  const auto nk = static_cast<long long>(std::ceil((std::log(30.0 * k_high) - u_low) / du));
  const int n_theta = two_d ? 720 : 1;
  const double d_theta = 2.0 * pi / n_theta;
  const std::size_t n = systems.size();
  // Each system's spreading over the directions, and their cosines and sines.
  std::vector<double> spreading(n * static_cast<std::size_t>(n_theta), 1.0);
  std::vector<double> cosine(static_cast<std::size_t>(n_theta), 1.0),
      sine(static_cast<std::size_t>(n_theta), 0.0);
  for (int q = 0; q < n_theta && two_d; ++q) {
    const double theta = -pi + (q + 0.5) * d_theta;
    cosine[static_cast<std::size_t>(q)] = std::cos(theta);
    sine[static_cast<std::size_t>(q)] = std::sin(theta);
    for (std::size_t m = 0; m < n; ++m)
      spreading[m * static_cast<std::size_t>(n_theta) + static_cast<std::size_t>(q)] =
          systems[m].spreading ? systems[m].spreading(theta) * d_theta : 0.0;
  }
  std::vector<double> own(n), density(n);
  for (long long i = 0; i < nk; ++i) {
    const double k = std::exp(u_low + (static_cast<double>(i) + 0.5) * du);
    for (std::size_t m = 0; m < n; ++m)
      density[m] = systems[m].spectrum ? systems[m].spectrum(k) * k * du : 0.0;
    for (int q = 0; q < n_theta; ++q) {
      double total = 0.0;
      for (std::size_t m = 0; m < n; ++m) {
        own[m] = density[m] * spreading[m * static_cast<std::size_t>(n_theta) + static_cast<std::size_t>(q)];
        total += own[m];
      }
      if (total > 0.0)
        add_to_largest(parts, own, cosine[static_cast<std::size_t>(q)], sine[static_cast<std::size_t>(q)],
                       total);
    }
  }
  return parts;
}

void add_to_largest(std::span<sea_part> parts, std::span<const double> own, double kx, double ky, double v) {
  double largest = -std::numeric_limits<double>::infinity();
  std::size_t count = 0;
  for (const double o : own) {
    if (o > largest) {
      largest = o;
      count = 1;
    } else if (o == largest) {
      ++count;
    }
  }
  for (std::size_t m = 0; m < parts.size(); ++m)
    if (own[m] == largest) parts[m].add(kx, ky, v / static_cast<double>(count));
}

grid_wave nearest_grid_wave(const grid& g, double k, double direction) {
  grid_wave best;
  if (!(k > 0.0) || !std::isfinite(k)) return best;
  const bool two_d = g.ndim == 2;
  const double kx = k * std::cos(direction);
  const double ky = two_d ? k * std::sin(direction) : 0.0;
  // A wave within 10 % of k and 7 degrees of the direction lies within 0.17 k of the wave vector.
  const double reach = 0.2 * k;
  const double half_x = static_cast<double>(g.nx / 2);
  const double half_y = two_d ? static_cast<double>(g.ny / 2) : 0.0;
  const auto m_low = static_cast<long long>(std::max(std::ceil((kx - reach) / g.dkx), -half_x));
  const auto m_high = static_cast<long long>(std::min(std::floor((kx + reach) / g.dkx), half_x));
  const auto n_low = two_d ? static_cast<long long>(std::max(std::ceil((ky - reach) / g.dky), -half_y)) : 0LL;
  const auto n_high =
      two_d ? static_cast<long long>(std::min(std::floor((ky + reach) / g.dky), half_y)) : 0LL;
  double best_distance = std::numeric_limits<double>::infinity();
  for (long long m = m_low; m <= m_high; ++m) {
    for (long long n = n_low; n <= n_high; ++n) {
      if (m == 0 && n == 0) continue;
      grid_wave w;
      w.m = m;
      w.n = n;
      const double gx = static_cast<double>(m) * g.dkx;
      const double gy = two_d ? static_cast<double>(n) * g.dky : 0.0;
      w.k = std::hypot(gx, gy);
      w.direction = std::atan2(gy, gx);
      w.carries = std::abs(std::log(w.k / k)) <= std::log1p(wave_wavenumber_tolerance) &&
                  std::abs(std::remainder(w.direction - direction, 2.0 * pi)) <= system_turn_upper;
      // The nearest of those that carry the wave, or the nearest of all when none does.
      const double distance = std::hypot(gx - kx, gy - ky);
      if (best.carries && !w.carries) continue;
      if (w.carries == best.carries && !(distance < best_distance)) continue;
      best = w;
      best_distance = distance;
    }
  }
  return best;
}

bool grid_carries_wave(const grid& g, double k, double direction) {
  return !inside_first_cell(g, k, direction) || nearest_grid_wave(g, k, direction).carries;
}

// Inside only when below the spacing by more than rounding: a domain of exactly one wavelength
// holds the wave.
bool inside_first_cell(const grid& g, double k, double direction) {
  const bool inside_x = k * std::abs(std::cos(direction)) < g.dkx * (1.0 - grid_wavenumber_rounding);
  const bool inside_y =
      g.ndim == 1 || k * std::abs(std::sin(direction)) < g.dky * (1.0 - grid_wavenumber_rounding);
  return inside_x && inside_y;
}

double as_printed(double value) { return std::strtod(free_form_rounded(value, 6).c_str(), nullptr); }

std::optional<double> cos_power_spread(int n) {
  if (n < 0) return std::nullopt;
  const double a = 0.5 * n;
  const double m1 = std::exp(2.0 * std::lgamma(a + 1.0) - std::lgamma(a + 0.5) - std::lgamma(a + 1.5));
  return std::sqrt(std::max(2.0 * (1.0 - m1), 0.0));
}

sea_depth constant_depth(double h) { return {h, "in depth h = " + free_form(h)}; }

void judge_random_sea(const_field_view s, const grid& g, const random_sea_description& sea,
                      const sea_depth& water, std::span<const sea_part> carried) {
  double variance = 0.0;
  for (const double v : s.span()) variance += v;
  const double hs_on_grid = 4.0 * std::sqrt(variance);

  // What the grid carries of each system: given, or for a sea of one system the sea itself.
  std::vector<sea_part> whole;
  if (carried.empty() && sea.systems.size() == 1) {
    whole.resize(1);
    for (int j = 0; j < g.ny; ++j) {
      const double ky = g.ndim == 2 ? g.ky_vector[static_cast<std::size_t>(j)] : 0.0;
      for (int i = 0; i < g.nx; ++i) {
        const double v = s(i, j);
        if (v != 0.0) whole[0].add(g.kx_vector_full[static_cast<std::size_t>(i)], ky, v);
      }
    }
    carried = whole;
  }
  const bool by_system = carried.size() == sea.systems.size();

  for (const wave_system& w : sea.systems) require_peak_on_grid(g, sea, w);
  if (sea.hs) require_height_on_grid(hs_on_grid, sea);
  if (by_system) {
    if (sea.systems.size() > 1) {
      for (std::size_t m = 0; m < sea.systems.size(); ++m)
        require_system_carried(g, sea, sea.systems[m], carried[m]);
    }
    for (std::size_t m = 0; m < sea.systems.size(); ++m)
      require_spread_kept(g, sea, sea.systems[m], carried[m]);
    for (std::size_t m = 0; m < sea.systems.size(); ++m)
      require_direction_kept(g, sea, sea.systems[m], carried[m]);
  }
  if (sea.hs) require_height_within_bound(hs_on_grid, g, sea);
  require_within_depth_limit(hs_on_grid, sea, water);
}

}  // namespace nerix
