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

// ---- 1. The peak -------------------------------------------------------------------------------

void require_peak_on_grid(const grid& g, const random_sea_description& sea, const wave_system& w) {
  if (!(w.kp > 0.0) || !(w.weight > 0.0)) return;
  const double cx = w.kp * std::abs(std::cos(w.direction));
  const double cy = g.ndim == 2 ? w.kp * std::abs(std::sin(w.direction)) : 0.0;
  // Inside the grid's first cell only when below the spacing by more than rounding
  // (`grid_wavenumber_rounding`): a domain of exactly one peak wavelength holds the peak wave.
  const bool inside_x = cx < g.dkx * (1.0 - grid_wavenumber_rounding);
  const bool inside_y = g.ndim == 1 || cy < g.dky * (1.0 - grid_wavenumber_rounding);
  if (!inside_x || !inside_y) return;

  const double two_pi = 2.0 * pi;
  const double lx = two_pi / g.dkx;
  const double wavelength = two_pi / w.kp;
  const std::string name = system_name(sea, w);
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
               per_metre(spacing), ", lies above the peak wavenumber kp = ", per_metre(w.kp),
               ": the grid cannot carry the peak wave and would write another sea.");
    print_line("       Lengthen the domain to one peak wavelength at least (several are usual): ",
               along_x ? "raise XDOM, or NX with KXMAX (Lx = pi NX/KXMAX)."
                       : "raise YDOM, or NY with KYMAX (Ly = pi NY/KYMAX).");
    error_stop();
  }
  const double ly = two_pi / g.dky;
  print_line("Error: the domain is shorter than the peak wavelength of ", name, " along its direction, ",
             angle(w.direction), ": Lx = ", metres(lx), " and Ly = ", metres(ly),
             ", where the peak wavelength 2 pi/kp = ", metres(wavelength), " spans ", metres(two_pi / cx),
             " along x and ", metres(two_pi / cy), " along y.");
  print_line("       The peak wave vector (", per_metre(w.kp * std::cos(w.direction)), ", ",
             per_metre(w.kp * std::sin(w.direction)),
             ") lies inside the grid's first cell about k = 0, |kx| < 2 pi/Lx = ", per_metre(g.dkx),
             " and |ky| < 2 pi/Ly = ", per_metre(g.dky),
             ": the grid cannot carry the peak wave and would write another sea.");
  print_line(
      "       Lengthen the domain along x or y to at least the peak wavelength's span there; several peak "
      "wavelengths are usual.");
  error_stop();
}

// ---- 2. The spreading ----------------------------------------------------------------------------

// The spread [rad] of the variances s: each mode counts towards the nearest of the systems'
// directions (by (kx cos theta_i + ky sin theta_i)/|k|), and the modes of each system are measured
// about their own mean direction, sqrt(2 (1 - sum_i |sum over its modes of s exp(i theta)| / sum(s))).
// About the mean the grid carries, not the direction asked for: a sea asked for at 30 degrees that
// the grid carries on the row ky = 0 alone is a long-crested sea towards +x, with no spread left,
// although its modes lie 30 degrees from the direction asked for.
double spread_on_grid(const_field_view s, const grid& g, const std::vector<wave_system>& systems,
                      double& variance) {
  std::vector<double> cx, cy;
  for (const wave_system& w : systems) {
    if (!(w.weight > 0.0)) continue;
    cx.push_back(std::cos(w.direction));
    cy.push_back(std::sin(w.direction));
  }
  std::vector<double> mx(cx.size(), 0.0), my(cx.size(), 0.0);
  double sum = 0.0;
  for (int j = 0; j < g.ny; ++j) {
    const double ky = g.ky_vector[static_cast<std::size_t>(j)];
    for (int i = 0; i < g.nx; ++i) {
      const double v = s(i, j);
      if (v == 0.0) continue;
      const double kx = g.kx_vector_full[static_cast<std::size_t>(i)];
      const double k = std::sqrt(kx * kx + ky * ky);
      if (!(k > 0.0)) continue;
      std::size_t nearest = 0;
      double best = -2.0;
      for (std::size_t m = 0; m < cx.size(); ++m) {
        const double c = (kx * cx[m] + ky * cy[m]) / k;
        if (c > best) {
          best = c;
          nearest = m;
        }
      }
      sum += v;
      mx[nearest] += v * kx / k;
      my[nearest] += v * ky / k;
    }
  }
  variance = sum;
  if (!(sum > 0.0) || cx.empty()) return 0.0;
  double resultant = 0.0;
  for (std::size_t m = 0; m < cx.size(); ++m) resultant += std::hypot(mx[m], my[m]);
  return std::sqrt(std::max(2.0 * (1.0 - resultant / sum), 0.0));
}

void require_spread_kept(const_field_view s, const grid& g, const random_sea_description& sea) {
  if (g.ndim != 2 || !sea.spread || !(*sea.spread > 0.0) || sea.systems.empty()) return;
  double variance = 0.0;
  const double kept = spread_on_grid(s, g, sea.systems, variance);
  if (!(variance > 0.0) || kept >= spread_kept_lower * *sea.spread) return;

  // The system whose spreading is narrowest at its peak names the spacing across it.
  const wave_system* narrowest = nullptr;
  double width = std::numeric_limits<double>::infinity();
  for (const wave_system& w : sea.systems) {
    if (!(w.weight > 0.0) || !(w.kp > 0.0)) continue;
    const std::optional<double> sigma = w.spread_n ? cos_power_spread(*w.spread_n) : sea.spread;
    if (sigma && w.kp * *sigma < width) {
      width = w.kp * *sigma;
      narrowest = &w;
    }
  }
  const double hs_on_grid = 4.0 * std::sqrt(variance);
  print_line("Error: the grid collapses the directional spreading of the ", sea.sea,
             ": the sea it carries has a directional spread of ", angle(kept), ", less than a sixth of the ",
             angle(*sea.spread), " of its spreading (", sea.spreading, ").");
  if (narrowest != nullptr) {
    const bool across_y =
        std::abs(std::cos(narrowest->direction)) >= std::abs(std::sin(narrowest->direction));
    const double spacing = across_y ? g.dky : g.dkx;
    const std::string what = across_y ? "ky spacing, 2 KYMAX/NY" : "kx spacing, 2 KXMAX/NX";
    const std::string of = narrowest->label.empty() ? "" : " of " + narrowest->label;
    print_line("       Its ", what, " = ", per_metre(spacing), ", is ", free_form_rounded(spacing / width, 3),
               " times kp sigma = ", per_metre(width), ", the width of the spreading", of,
               " at the peak wavenumber kp = ", per_metre(narrowest->kp),
               ": the grid carries the sea as if long-crested, with a significant wave height of ",
               free_form_rounded(hs_on_grid, 6), times_asked(hs_on_grid, sea), ".");
    print_line("       Refine the ", across_y
                                         ? "ky spacing to about kp sigma or less (raise NY or lower KYMAX)."
                                         : "kx spacing to about kp sigma or less (raise NX or lower KXMAX).");
  }
  error_stop();
}

// ---- 3. The height asked for ---------------------------------------------------------------------

void require_height_on_grid(double hs_on_grid, const random_sea_description& sea) {
  const double hs = *sea.hs;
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

// ---- 4. The depth ----------------------------------------------------------------------------------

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

double as_printed(double value) { return std::strtod(free_form_rounded(value, 6).c_str(), nullptr); }

std::optional<double> cos_power_spread(int n) {
  if (n < 0) return std::nullopt;
  const double a = 0.5 * n;
  const double m1 = std::exp(2.0 * std::lgamma(a + 1.0) - std::lgamma(a + 0.5) - std::lgamma(a + 1.5));
  return std::sqrt(std::max(2.0 * (1.0 - m1), 0.0));
}

std::optional<double> spread_about_systems(const std::vector<wave_system>& systems) {
  std::vector<const wave_system*> present;
  double total = 0.0;
  for (const wave_system& w : systems) {
    if (!(w.weight > 0.0)) continue;
    if (!w.spread_n || *w.spread_n < 0) return std::nullopt;
    present.push_back(&w);
    total += w.weight;
  }
  if (present.empty()) return std::nullopt;
  if (present.size() == 1) return cos_power_spread(*present.front()->spread_n);
  // Midpoint rule over each spreading's half circle: cos^n is smooth there, and 20000 points give
  // the spread to far better than the bound needs. Each direction counts towards the nearest
  // system, and each system's share is measured about its own mean direction, as on the grid.
  constexpr int points = 20000;
  std::vector<double> mx(present.size(), 0.0), my(present.size(), 0.0);
  for (const wave_system* w : present) {
    const int n = *w->spread_n;
    double weight_sum = 0.0;
    for (int q = 0; q < points; ++q) weight_sum += std::pow(std::cos(-0.5 * pi + (q + 0.5) * pi / points), n);
    for (int q = 0; q < points; ++q) {
      const double d = -0.5 * pi + (q + 0.5) * pi / points;
      const double theta = w->direction + d;
      const double share = w->weight * std::pow(std::cos(d), n) / weight_sum;
      std::size_t nearest = 0;
      double best = -2.0;
      for (std::size_t m = 0; m < present.size(); ++m) {
        const double c = std::cos(theta - present[m]->direction);
        if (c > best) {
          best = c;
          nearest = m;
        }
      }
      mx[nearest] += share * std::cos(theta);
      my[nearest] += share * std::sin(theta);
    }
  }
  double resultant = 0.0;
  for (std::size_t m = 0; m < present.size(); ++m) resultant += std::hypot(mx[m], my[m]);
  return std::sqrt(std::max(2.0 * (1.0 - resultant / total), 0.0));
}

sea_depth constant_depth(double h) { return {h, "in depth h = " + free_form(h)}; }

void judge_random_sea(const_field_view s, const grid& g, const random_sea_description& sea,
                      const sea_depth& water) {
  for (const wave_system& w : sea.systems) require_peak_on_grid(g, sea, w);
  require_spread_kept(s, g, sea);
  double variance = 0.0;
  for (const double v : s.span()) variance += v;
  const double hs_on_grid = 4.0 * std::sqrt(variance);
  if (sea.hs) {
    require_height_on_grid(hs_on_grid, sea);
    require_height_within_bound(hs_on_grid, g, sea);
  }
  require_within_depth_limit(hs_on_grid, sea, water);
}

}  // namespace nerix
