#include "regular_waves/wave_limits.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "framework/fatal.hpp"
#include "framework/format.hpp"
#include "framework/listing.hpp"
#include "framework/text.hpp"
#include "numerics/fft.hpp"

namespace nerix {

double highest_steady_wave(double length, double depth) {
  const double deep_water = 0.141063 * length;
  if (depth <= 0.0) return deep_water;
  const double lambda = length / depth;
  double ratio = 0.0;  // H_max/d
  if (lambda <= 1.0) {
    ratio = lambda * (0.141063 + lambda * (0.0095721 + lambda * 0.0077829)) /
            (1.0 + lambda * (0.0788340 + lambda * (0.0317567 + lambda * 0.0093407)));
  } else {
    // The same fraction in mu = 1/lambda, so that the cube of a huge lambda (a depth far below
    // the length) cannot overflow to inf/inf.
    const double mu = 1.0 / lambda;
    ratio = (0.0077829 + mu * (0.0095721 + mu * 0.141063)) /
            (0.0093407 + mu * (0.0317567 + mu * (0.0788340 + mu)));
  }
  // The fit overshoots the deep-water wave by up to 0.4 % near kd = 4.6; no wave in finite
  // depth is higher than the deep-water one.
  return std::min(depth * ratio, deep_water);
}

namespace {

bool within_tolerance(double height, double asked) {
  return std::abs(height - asked) <= computed_height_tolerance * asked;
}

constexpr double pi = 3.141592653589793;
constexpr double two_pi = 2.0 * pi;

// The whole number nearest `ratio`; nothing for a ratio no 64-bit count holds.
std::optional<long long> nearest_whole(double ratio) {
  if (!std::isfinite(ratio) || std::abs(ratio) > 1e15) return std::nullopt;
  return static_cast<long long>(std::round(ratio));
}

// The n (nonzero) with (p, row) = n (bx, by), or 0 when the mode is no harmonic of (bx, by) (not
// both 0).
long long harmonic_number(long long p, long long row, long long bx, long long by) {
  if (bx != 0) {
    if (p % bx != 0) return 0;
    const long long n = p / bx;
    return row == n * by ? n : 0;
  }
  if (p != 0 || row % by != 0) return 0;
  return row / by;
}

// f(phi) = sum_{n=1..N} 2 Re(c_n exp(i n phi)), c_0 not used.
double harmonic_sum(const std::vector<complex>& c, double phi) {
  double f = 0.0;
  for (std::size_t n = 1; n < c.size(); ++n) {
    const double a = static_cast<double>(n) * phi;
    f += 2.0 * (c[n].real() * std::cos(a) - c[n].imag() * std::sin(a));
  }
  return f;
}

// The largest of `sign` f on [a, b] around a sampled extreme, by golden-section search: the
// bracket spans two sample intervals, a small part of the shortest harmonic's period, where f has
// one extreme.
double refined_extreme(const std::vector<complex>& c, double a, double b, double sign) {
  const double r = 0.6180339887498949;
  double x1 = b - r * (b - a), x2 = a + r * (b - a);
  double f1 = sign * harmonic_sum(c, x1), f2 = sign * harmonic_sum(c, x2);
  for (int i = 0; i < 80 && b - a > 1e-14; ++i) {
    if (f1 < f2) {
      a = x1;
      x1 = x2;
      f1 = f2;
      x2 = a + r * (b - a);
      f2 = sign * harmonic_sum(c, x2);
    } else {
      b = x2;
      x2 = x1;
      f2 = f1;
      x1 = b - r * (b - a);
      f1 = sign * harmonic_sum(c, x1);
    }
  }
  return std::max(f1, f2);
}

// Crest-to-trough height of f(phi) = sum_{n=1..N} 2 Re(c_n exp(i n phi)) over one period. f is
// sampled at 16 points per period of its highest harmonic or more (a power of two, by one
// backward transform); a sample lies within pi/S of every extreme, so it falls short of the
// extreme by at most (pi/S)^2/2 sum 2|c_n| n^2. Every sampled local extreme within that bound of
// the best is refined on the continuous f, which finds the extremes to rounding.
double periodic_height(const std::vector<complex>& c) {
  const std::size_t n_max = c.size() - 1;
  if (n_max == 0) return 0.0;
  std::size_t samples = 64;
  while (samples < 16 * (n_max + 1)) samples *= 2;
  std::vector<complex> spectrum(samples / 2 + 1, complex(0.0, 0.0));
  std::copy(c.begin() + 1, c.end(), spectrum.begin() + 1);
  std::vector<double> f(samples);
  fft_1d_backward(f, static_cast<int>(samples), spectrum);
  const double step = two_pi / static_cast<double>(samples);
  double curvature = 0.0;
  for (std::size_t n = 1; n <= n_max; ++n) curvature += 2.0 * std::abs(c[n]) * static_cast<double>(n * n);
  const double shortfall = 0.5 * (0.5 * step) * (0.5 * step) * curvature;
  auto extreme = [&](double sign) {
    double best_sample = -std::numeric_limits<double>::infinity();
    for (double v : f) best_sample = std::max(best_sample, sign * v);
    double best = best_sample;
    for (std::size_t i = 0; i < samples; ++i) {
      const double here = sign * f[i];
      const double before = sign * f[(i + samples - 1) % samples];
      const double after = sign * f[(i + 1) % samples];
      if (here < before || here < after || here < best_sample - shortfall) continue;
      const double phi = static_cast<double>(i) * step;
      best = std::max(best, refined_extreme(c, phi - step, phi + step, sign));
    }
    return sign * best;
  };
  return extreme(1.0) - extreme(-1.0);
}

bool carried_second_order(const namelist_record& r) {
  return same_text(r.SOLVER, "SecondOrder") || same_text(r.SOLVER, "SecondOrderODE") ||
         (same_text(r.SOLVER, "HOSM") && r.INIT_SECONDORDER);
}

}  // namespace

void check_computed_height(const stokes& wave, double asked) {
  const double height = wave.crest_to_trough_height();
  if (within_tolerance(height, asked)) return;
  print_line("Error: The computed regular wave does not have the height asked:");
  if (std::isfinite(height))
    print_line("       wave_height = ", asked, ", but the Stokes wave of order ", wave.order(), " is ",
               free_form_rounded(height, 4), " m high from crest to trough (more than 1 % off).");
  else
    print_line("       wave_height = ", asked, ", but the Stokes wave of order ", wave.order(),
               " does not sum to a finite surface.");
  print_line("       The Stokes expansion does not hold for a wave this steep or in water this shallow;");
  print_line("       solver = 'Fenton' (a stream-function wave) serves steep or shallow waves.");
  error_stop();
}

void check_computed_height(const streamfunction& wave, double asked) {
  const auto [lowest, highest] = wave.crest_to_trough_heights();
  if (within_tolerance(lowest, asked) && within_tolerance(highest, asked)) return;
  print_line("Error: The computed regular wave does not have the height asked:");
  print_line("       wave_height = ", asked, ", but the stream-function wave of order ", wave.n_terms(),
             " is ", free_form_rounded(lowest, 4), " to ", free_form_rounded(highest, 4),
             " m high from crest to trough as the model carries it (more than 1 % off).");
  print_line("       The Fourier series of this order does not represent the wave; a higher order may.");
  error_stop();
}

height_along_wave surface_height_along_wave(const grid& g, const_spectrum_view eta_hat, double kx,
                                            double ky) {
  assert(eta_hat.nx() == g.nxh && eta_hat.ny() == g.ny);
  const double rx = kx / g.dkx;
  const double ry = g.ndim == 1 ? 0.0 : ky / g.dky;
  const std::optional<long long> bx = nearest_whole(rx);
  const std::optional<long long> by = nearest_whole(ry);
  const bool periodic = bx && by && (*bx != 0 || *by != 0);
  const double misfit =
      bx && by ? std::max(std::abs(rx - static_cast<double>(*bx)), std::abs(ry - static_cast<double>(*by)))
               : std::numeric_limits<double>::infinity();
  const int nyquist_column = g.nx_even ? g.nx / 2 : -1;
  const int last_positive_row = (g.ny - 1) / 2;
  const long long nyquist_row = g.ny_even ? -static_cast<long long>(g.ny / 2) : g.ny;  // g.ny: none
  std::vector<complex> harmonics(1, complex(0.0, 0.0));
  double other = 0.0;
  for (int q = 0; q < g.ny; ++q) {
    // Rows of ky >= 0 first, then the negative ky (the Nyquist row of an even ny is -ny/2).
    const long long row = q <= last_positive_row ? q : q - g.ny;
    for (int p = 0; p < g.nxh; ++p) {
      if (p == 0 && row == 0) continue;  // the mean level
      const complex c = eta_hat(p, q);
      // The column kx = 0 and the Nyquist column stand for themselves, every other column also
      // for its conjugate: the mode adds 2 Re(w c exp(i k.x)).
      const double w = (p == 0 || p == nyquist_column) ? 0.5 : 1.0;
      // The Nyquist column holds kx = -nx/2 as well as +nx/2, and the Nyquist row ky = +ny/2 as
      // well as -ny/2: a harmonic there may stand under either of its wavenumbers (a harmonic on
      // the Nyquist column has its conjugate in the row of -ky, harmonic -n at kx = -nx/2).
      long long n = 0;
      if (periodic) {
        for (const long long kx_index : {static_cast<long long>(p), static_cast<long long>(p) - g.nx}) {
          for (const long long ky_index : {row, row + g.ny}) {
            if (n != 0) break;
            if (kx_index != p && p != nyquist_column) continue;
            if (ky_index != row && row != nyquist_row) continue;
            n = harmonic_number(kx_index, ky_index, *bx, *by);
          }
        }
      }
      if (n == 0) {
        other += 2.0 * w * std::abs(c);
        continue;
      }
      const auto m = static_cast<std::size_t>(n > 0 ? n : -n);
      if (harmonics.size() <= m) harmonics.resize(m + 1, complex(0.0, 0.0));
      harmonics[m] += n > 0 ? w * c : w * std::conj(c);
    }
  }
  return {periodic, misfit, periodic_height(harmonics), other};
}

namespace {

// The largest wavenumber that puts n wavelengths of a wave whose wavenumber along the axis is
// `k_along` into a domain of `n_points` points: the domain pi n_points/kmax long.
double kmax_holding(int n_points, double k_along, long long n) {
  return std::abs(static_cast<double>(n_points) * k_along / (2.0 * static_cast<double>(n)));
}

// The whole number of wavelengths along an axis nearest `ratio`, at least one in magnitude when
// the wave has a component along it beyond rounding.
long long wavelengths_to_fit(double ratio) {
  const long long n = std::llround(ratio);
  if (n != 0 || std::abs(ratio) <= grid_wavenumber_rounding) return n;
  return ratio < 0.0 ? -1 : 1;
}

// The refusal of a Stokes start whose wave vector misses the grid's wavenumbers: the ratios, the
// height of the sea carried (`carried`: how the model carries it, `lowest` to `highest`; not
// shown when `carried` is empty), and the domain that holds a whole number of wavelengths.
[[noreturn]] void refuse_not_periodic(const grid& g, double kx, double ky, const std::string& carried,
                                      double lowest, double highest, double asked) {
  const double rx = kx / g.dkx;
  const double ry = ky / g.dky;
  const long long nx_fit = wavelengths_to_fit(rx);
  const long long ny_fit = g.ndim == 1 ? 0 : wavelengths_to_fit(ry);
  print_line("Error: The Stokes start (itype = 101) is not periodic on the grid:");
  if (g.ndim == 1) {
    print_line("       k cos(wave_dir) = ", free_form_rounded(kx, 6), " (k = 2 pi/wave_length) is ",
               free_form_rounded(rx, 8), " times the grid's dkx,");
    print_line(
        "       which must be a whole number, not 0, or the sea the model carries jumps at the edge of");
    print_line("       the domain.");
  } else {
    print_line("       k cos(wave_dir) = ", free_form_rounded(kx, 6),
               " and k sin(wave_dir) = ", free_form_rounded(ky, 6), " (k = 2 pi/wave_length) are");
    print_line("       ", free_form_rounded(rx, 8), " and ", free_form_rounded(ry, 8),
               " times the grid's dkx and dky, which must be whole numbers, not both 0,");
    print_line("       or the sea the model carries jumps at the edges of the domain.");
  }
  if (!carried.empty()) {
    // The waves off the harmonics can cancel the wave where they meet it out of phase: the
    // lowest crest-to-trough height is then 0, not the negative bound.
    print_line("       As ", carried, " carries it, it is ", free_form_rounded(std::max(lowest, 0.0), 4),
               " to ", free_form_rounded(highest, 4), " m high from crest to trough,");
    print_line("       more than 1 % off wave_height = ", asked, ".");
  }
  if (g.ndim == 1 && nx_fit == 0) {
    print_line("       The wave runs across x, and a one-dimensional grid holds waves along x only.");
  } else if (g.ndim == 1) {
    print_line("       Choose kxmax so that the domain holds a whole number of wavelengths along the wave:");
    print_line("       kxmax = ", free_form_rounded(kmax_holding(g.nx, kx, nx_fit), 10), " holds ",
               std::llabs(nx_fit), ".");
  } else {
    const std::string x_fit = nx_fit != 0 ? free_form_rounded(kmax_holding(g.nx, kx, nx_fit), 10)
                                          : free_form_rounded(g.dkx * (g.nx / 2), 10);
    const std::string y_fit = ny_fit != 0 ? free_form_rounded(kmax_holding(g.ny, ky, ny_fit), 10)
                                          : free_form_rounded(g.dky * (g.ny / 2), 10);
    print_line("       Choose kxmax and kymax so that the domain holds a whole number of wavelengths along");
    print_line("       the wave in x and y: kxmax = ", x_fit, " and kymax = ", y_fit, " hold ",
               std::llabs(nx_fit), " and ", std::llabs(ny_fit), ".");
  }
  error_stop();
}

// The refusal of a Stokes start shorter than the grid carries: its wave vector beyond the grid's
// largest wavenumbers, where the grid holds no wave of it.
[[noreturn]] void refuse_too_short(const grid& g, double kx, double ky) {
  print_line("Error: The Stokes start (itype = 101) is shorter than the grid carries:");
  if (g.ndim == 1) {
    print_line("       k cos(wave_dir) = ", free_form_rounded(kx, 6),
               " (k = 2 pi/wave_length) lies beyond kxmax = ", free_form_rounded(g.dkx * (g.nx / 2), 6), ",");
    print_line(
        "       the grid's largest wavenumber. Raise kxmax (a negative value counts in multiples of k),");
  } else {
    print_line("       k cos(wave_dir) = ", free_form_rounded(kx, 6),
               " and k sin(wave_dir) = ", free_form_rounded(ky, 6), " (k = 2 pi/wave_length) lie beyond");
    print_line("       kxmax = ", free_form_rounded(g.dkx * (g.nx / 2), 6),
               " or kymax = ", free_form_rounded(g.dky * (g.ny / 2), 6),
               ", the grid's largest wavenumbers. Raise them (a negative value counts in multiples of k),");
  }
  print_line("       and the number of points with it to keep the domain.");
  error_stop();
}

// A wave off the grid's wavenumbers that keeps its height runs as the grid carries it: on the
// grid wavenumber B nearest its own, so the model's wave is 2 pi/|B| long, in the direction of B,
// and its period is that of B; the jump at the edge of the domain stays as the waves off the
// harmonics (`other`). The listing says so, since it is not quite the wave asked.
void report_wave_on_the_grid(const grid& g, const namelist_record& r, double kx, double ky, double other) {
  const double bx = std::round(kx / g.dkx) * g.dkx;
  const double by = g.ndim == 1 ? 0.0 : std::round(ky / g.dky) * g.dky;
  const std::string length = free_form_rounded(two_pi / std::hypot(bx, by), 10);
  print_line("Info:");
  print_line("      The Stokes start (itype = 101) is not quite periodic on the grid: the model carries it");
  print_line("      on the grid's wavenumber nearest its own, as a wave ", length,
             " m long (wave_length = ", r.WAVE_LENGTH, ")", g.ndim == 1 ? "," : "");
  if (g.ndim == 2)
    print_line("      in the direction ", free_form_rounded(std::atan2(by, bx) * 180.0 / pi, 10),
               " degrees (wave_dir = ", r.WAVE_DIR, "),");
  print_line("      with the jump at the edge of the domain as other waves of up to ",
             free_form_rounded(other, 3), " m.");
}

}  // namespace

void check_stokes_start_height(const input_parameters& input, const grid& g, const_spectrum_view eta_hat) {
  const namelist_record& r = input.NML;
  const double asked = r.WAVE_HEIGHT;
  const double k = two_pi / r.WAVE_LENGTH;
  const double theta = pi * r.WAVE_DIR / 180.0;
  const double kx = k * std::cos(theta);
  const double ky = k * std::sin(theta);
  // The wave itself must be a wave of the grid: at most its largest wavenumbers (the Nyquist
  // column or row included) along each axis.
  const double beyond_x = std::abs(kx / g.dkx) - static_cast<double>(g.nx / 2);
  const double beyond_y = g.ndim == 1 ? 0.0 : std::abs(ky / g.dky) - static_cast<double>(g.ny / 2);
  if (!(beyond_x < 0.5 && beyond_y < 0.5)) refuse_too_short(g, kx, ky);
  const height_along_wave h = surface_height_along_wave(g, eta_hat, kx, ky);
  const double lowest = h.along - 2.0 * h.other;
  const double highest = h.along + 2.0 * h.other;
  if (h.has_harmonics && within_tolerance(lowest, asked) && within_tolerance(highest, asked)) {
    if (h.misfit > grid_wavenumber_rounding) report_wave_on_the_grid(g, r, kx, ky, h.other);
    return;
  }

  const bool second_order = carried_second_order(r);
  const std::string solver =
      "solver '" + std::string(rtrim(r.SOLVER)) + "'" +
      (same_text(r.SOLVER, "HOSM") && r.INIT_SECONDORDER ? " (init_secondorder = T)" : "");
  const bool finite = std::isfinite(lowest) && std::isfinite(highest);
  // A wave that misses the grid's wavenumbers repeats with a jump at the edges of the domain,
  // which the grid carries as waves off its harmonics. They are the fault when they alone take
  // the height out of the tolerance; a wave that fits the grid to rounding has none.
  if (!h.has_harmonics ||
      (h.misfit > grid_wavenumber_rounding && !(2.0 * h.other <= computed_height_tolerance * asked)))
    refuse_not_periodic(g, kx, ky, h.has_harmonics && finite ? solver : std::string(), lowest, highest,
                        asked);
  const bool other_waves = 2.0 * h.other > 1e-3 * asked;
  print_line("Error: The sea the model carries at t = 0 does not have the height asked:");
  if (!finite)
    print_line("       wave_height = ", asked, ", but the Stokes start of order ", r.ORDER,
               " (itype = 101) is no finite surface");
  else
    print_line(
        "       wave_height = ", asked, ", but the Stokes start of order ", r.ORDER, " (itype = 101) is ",
        other_waves ? free_form_rounded(std::max(lowest, 0.0), 4) + " to " + free_form_rounded(highest, 4)
                    : free_form_rounded(h.along, 4),
        " m high");
  print_line("       from crest to trough as ", solver, " carries it (more than 1 % off).");
  if (other_waves)
    print_line("       Besides the harmonics of the wave it carries other waves of up to ",
               free_form_rounded(h.other, 4), " m",
               h.misfit > grid_wavenumber_rounding ? ": the wave is not quite periodic on the grid." : ".");
  if (second_order && r.ORDER > 1) {
    print_line("       The model adds second-order bound waves to every harmonic of the series as to a free");
    print_line("       wave: start it from order = 1 (it forms the second harmonic itself), or from a lower");
    print_line("       wave or in deeper water.");
  } else {
    print_line(second_order ? "       Second-order theory" : "       The Stokes expansion",
               " does not hold for a wave this steep or in water this shallow:");
    print_line("       the start needs a lower wave or deeper water.");
  }
  error_stop();
}

}  // namespace nerix
