#include "run/judgement/written_potential.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <string>
#include <utility>

#include "framework/fatal.hpp"
#include "framework/format.hpp"
#include "framework/listing.hpp"
#include "framework/text.hpp"
#include "initial_conditions/initial_condition.hpp"
#include "numerics/dispersion.hpp"
#include "numerics/fft.hpp"
#include "physics/influx.hpp"
#include "wave_models/kinematics.hpp"
#include "wave_models/wave_model.hpp"

namespace nerix {

namespace {

// kmax Hs above which a run is told, above which it is refused, and the smaller one for which a
// message names a grid. Long-crested seas, over long runs (the velocity that the written potential
// gives at the surface, continued up to it with exp(|k| z) as a reader of the file does, against
// the model's surface velocity, rms over the points, at the median output and at one in ten):
// 11 and 17 % from 4.0 to 4.5, 16 and 34 to 43 % from 4.5 to 5.5, where one run in 13 crossed a
// bound at some output (an M 2 run), 39 % and 1.9 times from 5.5 to 6, where one in 6 crossed, and
// from 6 on 22 runs in 23 crossed. So runs start up to 5.5 and are told from 4.5 on; a named grid
// keeps kmax Hs a ninth or more inside 4.5. Wave makers held up to 3.4 and departed by 1.1 to 5.9
// from 4 to 10, short-crested seas held up to 7.2: both are refused where they are told.
struct kh_limits {
  double warned;
  double refused;
  double named;
};
constexpr kh_limits long_crested{4.5, 5.5, 4.0};
constexpr kh_limits wave_maker{3.5, 3.5, 3.0};
constexpr kh_limits short_crested{8.0, 8.0, 7.0};

kh_limits limits_of(const written_grid& g, const written_sea& sea) {
  if (g.ndim == 2) return short_crested;
  return sea.wave_maker ? wave_maker : long_crested;
}

// A run that crosses a bound although its sea passed the set-up (a crest near breaking, a sea that
// grew) is advised a grid this much coarser at least: the measures fall by half or more over it.
constexpr double run_time_grid_factor = 0.8;

// The short waves judged against the elevation's rate: the top quarter of the grid's wavenumbers,
// |k| >= 3/4 of kxmax (of the larger of kxmax and kymax on a two-dimensional grid). The series runs
// away first for the largest |k|: a ring that started at 3/4 of the smaller extent would, on a grid
// that reaches 32 kp along x and 4 kp along y, take in every wave from 3 kp on, and the ratio of the
// short waves would be that of the waves around the peak (it halved over a run of such a grid).
constexpr double short_band_start = 0.75;

double short_band_start_of(const grid& g) {
  return short_band_start * (g.ndim == 2 ? std::max(g.kxmax, g.kymax) : g.kxmax);
}

// Each mode of a half spectrum stands for itself and its conjugate, except kx = 0 and the Nyquist
// column of an even nx.
double mode_weight(const grid& g, int i) { return (i == 0 || (g.nx % 2 == 0 && i == g.nx / 2)) ? 1.0 : 2.0; }

// The share of a field's spectrum (rms over the modes but k = 0) that the top quarter of the
// wavenumbers carries; 0 for a field without waves.
double short_band_share(const grid& g, const_spectrum_view field_hat) {
  const double k_band = short_band_start_of(g);
  double band = 0.0, all = 0.0;
  for (int j = 0; j < g.ny; ++j) {
    for (int i = 0; i < g.nxh; ++i) {
      if (i == 0 && j == 0) continue;
      const double r = mode_weight(g, i) * std::norm(field_hat(i, j));
      all += r;
      if (g.k(i, j) >= k_band) band += r;
    }
  }
  return all > 0.0 ? std::sqrt(band / all) : 0.0;
}

// The smallest part of the peak wavenumber's multiple that a grid must reach to carry a sea
// around its peak: a grid ending at 3 kp carries all but the tail of a JONSWAP spectrum (kxmax at
// the peak itself carries some 0.55 of its height).
constexpr double carrying_kx_over_kp = 3.0;
constexpr double carrying_ky_over_kp = 2.0;

// A measure in 3 significant digits, as far as it stays readable.
std::string measure_text(double x) {
  if (!std::isfinite(x)) return "beyond the range of double precision";
  if (x >= 1e6) return "over a million";
  return free_form_rounded(x, 3);
}

// x rounded down to 4 significant digits, so that the advised value read back still holds.
double rounded_down(double x) {
  if (!(x > 0.0) || !std::isfinite(x)) return x;
  const double unit = std::pow(10.0, std::floor(std::log10(x)) - 3.0);
  return std::floor(x / unit + 1e-9) * unit;
}

// A grid of the same domain whose largest wavenumbers are at most `factor` (< 1) times the run's:
// point counts that the transforms handle well, each below the run's own.
struct held_grid {
  bool exists = false;
  long long nx = 0, ny = 1;
  double kxmax = 0.0, kymax = 0.0;
};

long long coarser_size(int n, double factor) {
  const double limit = std::min(std::floor(factor * n), static_cast<double>(n) - 1.0);
  return limit < 1.0 ? 0 : largest_fast_fft_size_at_most(static_cast<long long>(limit));
}

// The axis of `n` points up to `k` shrunk to at most `factor` (< 1) of its extent: whether it keeps
// 3 points and carries the sea up to `carried`.
bool shrink_axis(int n, double k, double factor, double carried, long long& n_held, double& k_held) {
  n_held = coarser_size(n, factor);
  k_held = k * static_cast<double>(n_held) / n;
  return n_held >= 3 && k_held >= carried;
}

held_grid grid_that_holds(const written_grid& g, double factor, double kp) {
  held_grid h;
  if (!(factor > 0.0)) return h;  // a height beyond double precision leaves no grid
  const double kx_carried = kp > 0.0 ? carrying_kx_over_kp * kp : 0.0;
  if (g.ndim == 1) {
    h.exists = shrink_axis(g.nx, g.kxmax, factor, kx_carried, h.nx, h.kxmax);
    return h;
  }
  // |k|max of the corner shrinks by `factor` with both axes; or, where one axis cannot lose points
  // (a narrow grid), with the other alone.
  const double ky_carried = kp > 0.0 ? carrying_ky_over_kp * kp : 0.0;
  const double target = factor * g.k_top();
  if (shrink_axis(g.nx, g.kxmax, factor, kx_carried, h.nx, h.kxmax) &&
      shrink_axis(g.ny, g.kymax, factor, ky_carried, h.ny, h.kymax)) {
    h.exists = true;
    return h;
  }
  struct axis {
    int n;
    double k, carried;
    long long* n_held;
    double* k_held;
  };
  const axis x{g.nx, g.kxmax, kx_carried, &h.nx, &h.kxmax};
  const axis y{g.ny, g.kymax, ky_carried, &h.ny, &h.kymax};
  for (const auto& [shrunk, kept] : {std::pair{x, y}, std::pair{y, x}}) {
    if (target > kept.k && shrink_axis(shrunk.n, shrunk.k, std::sqrt(target * target - kept.k * kept.k) / shrunk.k,
                                       shrunk.carried, *shrunk.n_held, *shrunk.k_held)) {
      *kept.n_held = kept.n;
      *kept.k_held = kept.k;
      h.exists = true;
      return h;
    }
  }
  return h;
}

std::string kh_name(const written_grid& g) { return g.ndim == 2 ? "|k|max*Hs" : "kxmax*Hs"; }

// "kxmax = 1.28806 rad/m" or "|k|max = 0.562414 rad/m".
std::string top_wavenumber_text(const written_grid& g) {
  return (g.ndim == 2 ? "|k|max = " : "kxmax = ") + free_form_rounded(g.k_top(), 6) + " rad/m";
}

// The indents of the lines that follow the first line of an error and of a warning.
constexpr const char* error_indent = "       ";
constexpr const char* warning_indent = "         ";

// What the long runs gave beyond the limit that refuses, by the kind of sea, to follow "beyond the
// <limit>".
void print_measured(const written_grid& g, const written_sea& sea) {
  if (g.ndim == 2) {
    print_line("       up to which runs of short-crested seas start: they were measured sound up to 7.2");
    print_line("       over long runs.");
  } else if (sea.wave_maker) {
    print_line("       up to which runs of wave makers start: from 4 to 10, the velocity written near the");
    print_line("       wave maker departed from the surface velocity by 1.1 to 5.9 times it.");
  } else {
    print_line("       up to which runs of long-crested seas start: from 5.5 on, the velocity the written");
    print_line("       potential gave at the surface departed from the sea's by 40 % (rms) at the median");
    print_line("       output of long runs, and from 6 on 22 of 23 runs wrote, at some output, their");
    print_line("       shortest waves moving 7 to 43 times as fast as the elevation.");
  }
}

// The lines of a message that explain the series, after its first line.
void print_series_lines(const char* in, const char* where_troughs) {
  print_line(in, "The model carries the potential from the surface to z = 0 in a series in |k| eta, which");
  print_line(in, "runs away for the short waves of the grid under the ", where_troughs, ".");
}

// The line that names a grid that holds, and swd_amp = 3.
void print_held_grid(const char* in, const written_grid& g, const held_grid& h) {
  const double lx = std::numbers::pi * g.nx / g.kxmax;
  if (g.ndim == 2) {
    const double ly = std::numbers::pi * g.ny / g.kymax;
    print_line(in, "A grid that holds: nx = ", h.nx, " and ny = ", h.ny,
               " on this domain (kxmax = ", free_form_rounded(rounded_down(h.kxmax), 4),
               " and kymax = ", free_form_rounded(rounded_down(h.kymax), 4), " rad/m,");
    print_line(in, "Lx = ", free_form_rounded(lx, 6), " m, Ly = ", free_form_rounded(ly, 6),
               " m), or swd_amp = 3, which writes no potential.");
  } else {
    print_line(in, "A grid that holds: nx = ", h.nx,
               " on this domain (kxmax = ", free_form_rounded(rounded_down(h.kxmax), 4),
               " rad/m, Lx = ", free_form_rounded(lx, 6), " m),");
    print_line(in, "or swd_amp = 3, which writes no potential.");
  }
}

// The lines of a sea that no grid carrying it holds: its height against its wavelength, or,
// without a peak, the coarsest grid of the domain.
void print_no_grid(const written_grid& g, const written_sea& sea) {
  const std::string limit = free_form_rounded(limits_of(g, sea).refused, 2);
  if (sea.kp > 0.0) {
    const double carried = carrying_kx_over_kp * sea.kp * sea.height_about_z0();
    print_line("       Its significant wave height of ", free_form_rounded(sea.hs, 4),
               " m with its peak wavenumber kp = ", free_form_rounded(sea.kp, 4), " rad/m");
    print_line("       gives kp*Hs/2 of ", measure_text(0.5 * sea.kp * sea.hs),
               ", far steeper than any sea that stays unbroken, and a grid");
    print_line("       that carries it (up to ", free_form(std::llround(carrying_kx_over_kp)),
               " kp at least) gives ", kh_name(g), " of ",
               carried < 1e6 ? measure_text(carried) + " or more" : measure_text(carried), ", beyond ", limit,
               ".");
  } else {
    // The coarsest grid of the domain, 3 points along each axis.
    const double k3 = written_grid{g.ndim, 3, 3, 3.0 * g.kxmax / g.nx, 3.0 * g.kymax / g.ny}.k_top();
    print_line("       Its height of ", free_form_rounded(sea.height_about_z0(), 4),
               " m about z = 0 (4 times the root mean square of the elevation)");
    print_line("       gives ", kh_name(g), " = ", measure_text(k3 * sea.height_about_z0()),
               " even on 3 points of this domain, and a grid that holds keeps it within ",
               free_form_rounded(limits_of(g, sea).named, 2), ".");
  }
  print_line("       No grid writes its potential at z = 0; swd_amp = 3 writes none.");
}

// The mean level of a surface that lies far from z = 0 is the cause when its waves alone stay
// within the limit that warns and the height about z = 0 does not. Such a level lifts or sinks every
// short wave, not only the highest crests and deepest troughs of the moment: it is refused where a
// sea of that height would be told.
bool mean_level_is_the_cause(const written_grid& g, const written_sea& sea) {
  const double warned = limits_of(g, sea).warned;
  return sea.mean_level != 0.0 && g.k_top() * sea.hs <= warned && g.k_top() * sea.height_about_z0() > warned;
}

void print_mean_level(const written_grid& g, const written_sea& sea, double kh) {
  print_line("       Its surface lies ", free_form_rounded(std::abs(sea.mean_level), 4), " m ",
             sea.mean_level < 0.0 ? "below" : "above", " z = 0 on average (its mean elevation is ",
             free_form_rounded(sea.mean_level, 4), " m):");
  print_line("       ", top_wavenumber_text(g), " with 4 times the root mean square of the elevation about");
  print_line("       z = 0, ", free_form_rounded(sea.height_about_z0(), 4), " m, gives ", kh_name(g), " = ",
             measure_text(kh), ", where its waves alone (", free_form_rounded(sea.hs, 4), " m) give ",
             free_form_rounded(g.k_top() * sea.hs, 3), ",");
  print_line("       within ", free_form_rounded(limits_of(g, sea).warned, 2),
             ". z = 0 is the mean water level: give the elevation about it (take its");
  print_line("       mean out), or swd_amp = 3, which writes no potential.");
}

}  // namespace

double written_sea::height_about_z0() const { return std::hypot(hs, 4.0 * mean_level); }

double written_sea::drawn_height_about_z0() const { return std::hypot(std::max(hs, drawn_hs), 4.0 * mean_level); }

written_sea written_sea_of_run(const namelist_record& nml, const grid& plain, const initial_condition* ic,
                               wave_model& model) {
  written_sea sea;
  const std::optional<double> expected = ic ? ic->expected_variance() : std::nullopt;
  sea.drawn_hs = 4.0 * std::sqrt(model.variance());
  sea.hs = expected ? 4.0 * std::sqrt(*expected) : sea.drawn_hs;
  const spectrum2d eta_hat = model.get_eta_hat();
  sea.mean_level = eta_hat(0, 0).real();
  sea.kp = nml.KPJ > 0.0 ? nml.KPJ : 0.0;
  // The short waves' share of the sea's motion; of its elevation for a sea that starts at rest.
  sea.short_share = short_band_share(plain, model.get_eta_t_hat());
  if (sea.short_share == 0.0) sea.short_share = short_band_share(plain, eta_hat);
  return sea;
}

std::optional<written_sea> written_sea_of_wave_maker(const namelist_record& nml) {
  if (nml.INFLUXING != 1) return std::nullopt;
  const influx_series series = read_influx_series(rtrim(nml.INFLUX_FILE), nml.TMAX, false);
  const double taper = series.omegap > 0.0 ? 5.0 * 2.0 * std::numbers::pi / series.omegap : 0.0;
  const double first = series.time.front() + taper, last = series.time.back() - taper;
  double sum = 0.0, sum2 = 0.0;
  std::size_t n = 0;
  for (std::size_t i = 0; i < series.time.size(); ++i) {
    if (first < last && (series.time[i] < first || series.time[i] > last)) continue;
    sum += series.eta[i];
    sum2 += series.eta[i] * series.eta[i];
    ++n;
  }
  written_sea sea;
  sea.wave_maker = true;
  if (n > 0) {
    const double mean = sum / static_cast<double>(n);
    sea.hs = 4.0 * std::sqrt(std::max(0.0, sum2 / static_cast<double>(n) - mean * mean));
  }
  if (series.omegap > 0.0)
    sea.kp = nml.H > 0.0 ? wavenumber_from_omega(series.omegap, nml.H, nml.G)
                         : series.omegap * series.omegap / nml.G;
  return sea;
}

written_grid written_grid::of(const grid& g) { return {g.ndim, g.nx, g.ny, g.kxmax, g.kymax}; }

double written_grid::k_top() const { return ndim == 2 ? std::hypot(kxmax, kymax) : kxmax; }

double written_potential_kh_limit(const written_grid& g, const written_sea& sea) {
  return limits_of(g, sea).refused;
}

bool writes_series_potential(const namelist_record& nml) {
  return same_text(nml.SOLVER, "HOSM") && nml.M >= 2 && nml.SWD_AMP == 1 && name_in_list(nml.OUTPUT, "swd");
}

void judge_written_potential_at_setup(const namelist_record& nml, const written_grid& g,
                                      const written_sea& sea, const std::string& where) {
  if (!writes_series_potential(nml)) return;
  const kh_limits limits = limits_of(g, sea);
  // The sea every seed of an ensemble shares decides whether the run starts, so that an ensemble
  // runs whole or not at all, and no seed is refused for the waves it happened to draw (which
  // would take the highest seas out of its statistics); the waves this seed drew are told.
  const double kh = g.k_top() * sea.height_about_z0();
  const double kh_drawn = g.k_top() * sea.drawn_height_about_z0();
  if (std::max(kh, kh_drawn) <= limits.warned) return;
  const bool mean_level = mean_level_is_the_cause(g, sea);
  // Short waves that carry next to nothing of the sea (the harmonics of a regular wave) are not
  // judged here; a wave maker makes its own at its point, whatever its signal.
  if (!mean_level && !sea.wave_maker && sea.short_share < written_potential_short_wave_share) return;
  const bool refused = mean_level || kh > limits.refused;
  const char* in = refused ? error_indent : warning_indent;

  if (refused) {
    print_line("Error: The potential this run would write at z = 0 (swd_amp = 1) would not be that of");
    print_line(in, where, ".");
  } else {
    print_line("Warning: The potential this run writes at z = 0 (swd_amp = 1) may not be that of");
    print_line(in, where, " at its highest crests and deepest troughs.");
  }
  print_series_lines(in, "crests and over the troughs");
  if (mean_level) {
    print_mean_level(g, sea, kh);
    error_stop();
  }
  const held_grid h = grid_that_holds(g, limits.named / std::max(kh, kh_drawn), sea.kp);
  if (refused && !h.exists) {
    print_no_grid(g, sea);
    error_stop();
  }
  print_line(in, top_wavenumber_text(g), " with a significant wave height of ",
             free_form_rounded(sea.height_about_z0(), 4), " m (4 standard");
  if (refused) {
    print_line(in, "deviations of the elevation about z = 0) gives ", kh_name(g), " = ", measure_text(kh),
               ", beyond the ", free_form_rounded(limits.refused, 2));
    print_measured(g, sea);
    print_held_grid(in, g, h);
    error_stop();
  }
  print_line(in, "deviations of the elevation about z = 0) gives ", kh_name(g), " = ", measure_text(kh),
             kh_drawn > kh * 1.005 ? "," : ".");
  if (kh_drawn > kh * 1.005)
    print_line(in, "and the waves this seed drew (", free_form_rounded(sea.drawn_height_about_z0(), 4),
               " m) give ", measure_text(kh_drawn), ".");
  if (g.ndim == 1 && !sea.wave_maker) {
    print_line(in, "Over long runs from 4.5 to 5.5 the velocity that the written potential gives at the");
    print_line(in, "surface departed from the sea's by 16 % (rms) at the median output and by 34 to 43 % at");
    print_line(in, "one output in ten (11 and 17 % from 4.0 to 4.5), and one run in 13 ended at an output");
    print_line(in, "whose potential ran away. Every output is judged.");
  } else {
    print_line(in, "The run starts on the height its seeds share, up to ", free_form_rounded(limits.refused, 2),
               "; every output is judged.");
  }
  if (h.exists) print_held_grid(in, g, h);
}

std::optional<written_potential_judgement> written_potential_judgement::for_run(const input_parameters& input,
                                                                                const grid& plain,
                                                                                const written_sea& sea) {
  if (!writes_series_potential(input.NML)) return std::nullopt;
  return written_potential_judgement(plain, sea, input.NML);
}

written_potential_judgement::written_potential_judgement(const grid& plain, const written_sea& sea,
                                                         const namelist_record& nml)
    : grid_(&plain),
      sea_(sea),
      phi_hat_(plain.nxh, plain.ny),
      psi_hat_(plain.nxh, plain.ny),
      eta_t_hat_(plain.nxh, plain.ny) {
  if (nml.INFLUXING != 1 || plain.ndim != 1) return;
  const influx_layout layout =
      place_influx(plain.nx, plain.dx, nml.INFLUX_POS, nml.DAMPING_LENGTH, nml.NLADJUST_LENGTH);
  zone_first_ = std::max(0, layout.ix - (layout.n_nladjust - 1));
  zone_last_ = std::min(plain.nx - 1, layout.ix + (layout.n_nladjust - 1));
  // A zone of half the domain on each side of a maker in its middle leaves no point outside it,
  // and no waves made to judge: such a run is judged on the whole grid, as one without a maker,
  // rather than on sums of nothing, which would pass any potential.
  if (zone_last_ - zone_first_ + 1 >= plain.nx) {
    zone_first_ = 0;
    zone_last_ = -1;
    return;
  }
  slope_hat_.resize(plain.nxh, plain.ny);
  departure_x_.resize(plain.nx, plain.ny);
  surface_x_.resize(plain.nx, plain.ny);
}

written_potential_judgement::sums written_potential_judgement::away_from_wave_maker(fft_layer& fft) {
  const grid& g = *grid_;
  // d/dx of a half spectrum: i kx times each mode; the Nyquist mode, a cosine at the points, has
  // no slope there.
  const auto slope_into = [&](auto mode, field2d& out) {
    for (int i = 0; i < g.nxh; ++i) {
      const bool nyquist = g.nx_even && i == g.nx / 2;
      const double kx = g.kx_vector[static_cast<std::size_t>(i)];
      slope_hat_(i, 0) = nyquist ? complex(0.0, 0.0) : complex(0.0, kx) * mode(i);
    }
    fft.fft_backward_destructive(slope_hat_, out);
  };
  slope_into([&](int i) { return phi_hat_(i, 0) - psi_hat_(i, 0); }, departure_x_);
  slope_into([&](int i) { return psi_hat_(i, 0); }, surface_x_);
  sums s;
  for (int i = 0; i < g.nx; ++i) {
    if (i >= zone_first_ && i <= zone_last_) continue;
    s.departure += departure_x_(i, 0) * departure_x_(i, 0);
    s.surface += surface_x_(i, 0) * surface_x_(i, 0);
  }
  return s;
}

void written_potential_judgement::judge(wave_model& model, kinematics& kin) {
  const grid& g = *grid_;
  kin.get_phi_hat_into(0.0, phi_hat_);
  model.get_psi_hat_into(psi_hat_);
  model.get_eta_t_hat_into(eta_t_hat_);
  // The short waves are judged against the elevation's rate only where it is the rate of the flow
  // the potential describes: a wave maker feeds the elevation at its point, a breaking treatment
  // diffuses it, and neither moves a potential.
  const namelist_record& nml = model.input().NML;
  const bool rate_is_kinematic = nml.INFLUXING == 0 && (nml.BREAKING < 4 || nml.BREAKING > 6);
  const double k_band = short_band_start_of(g);

  // Norms over the half spectrum (`mode_weight`). A sea whose squares overflow (velocities beyond
  // 1E+150) is summed again with its terms scaled by the largest of them.
  double departure = 0.0, surface = 0.0, band_written = 0.0, band_rate = 0.0, rate = 0.0;
  const auto sum_with_scale = [&](double s) {
    departure = surface = band_written = band_rate = rate = 0.0;
    for (int j = 0; j < g.ny; ++j) {
      for (int i = 0; i < g.nxh; ++i) {
        const double weight = mode_weight(g, i);
        const double k = g.k(i, j) * s;
        departure += weight * k * k * std::norm(phi_hat_(i, j) - psi_hat_(i, j));
        surface += weight * k * k * std::norm(psi_hat_(i, j));
        const double r = weight * std::norm(eta_t_hat_(i, j) * s);
        rate += r;
        if (g.k(i, j) >= k_band) {
          const double w = k * g.tanhkh(i, j);
          band_written += weight * w * w * std::norm(phi_hat_(i, j));
          band_rate += r;
        }
      }
    }
    return std::isfinite(departure + surface + band_written + rate);
  };
  if (!sum_with_scale(1.0)) {
    double largest = 0.0;
    for (int j = 0; j < g.ny; ++j) {
      for (int i = 0; i < g.nxh; ++i) {
        const double k = g.k(i, j);
        largest = std::max({largest, k * std::abs(phi_hat_(i, j)), k * std::abs(psi_hat_(i, j)),
                            std::abs(eta_t_hat_(i, j))});
      }
    }
    if (!(std::isfinite(largest) && sum_with_scale(1.0 / largest)))
      departure = std::numeric_limits<double>::infinity();  // a potential beyond double precision
  }
  // Near a wave maker the sea is no free flow: the source feeds the elevation at its point, and
  // the nonlinear terms fade out over its adjustment zone. There the surface takes a kink twice per
  // wave, which the series carries to z = 0 as short waves: in sound runs of irregular signals
  // (1800 s, kmax Hs 3.4) the departure of the whole grid stood at 0.15 but rose for a second or
  // less at a time to 1.5 to 4.4, 97 % of it within 50 m of the maker; outside the zone the same
  // runs departed 0.15 at the median output and 0.58 at most. So the whole velocity is judged over
  // the waves the maker has made, outside that zone.
  if (zone_first_ <= zone_last_ && std::isfinite(departure) && std::isfinite(surface)) {
    const sums away = away_from_wave_maker(model.fft());
    if (std::isfinite(away.departure) && std::isfinite(away.surface)) {
      departure = away.departure;
      surface = away.surface;
    }
  }
  // A sea without velocity writes what it has: nothing to compare with.
  if (!(surface > 0.0) && std::isfinite(departure)) return;

  const double whole = surface > 0.0 ? std::sqrt(departure / surface) : departure;
  const bool whole_fails = !(whole <= written_potential_departure_bound);
  const bool band_counts =
      rate_is_kinematic && band_rate > 0.0 &&
      band_rate >= written_potential_short_wave_share * written_potential_short_wave_share * rate;
  const double short_ratio = band_counts ? std::sqrt(band_written / band_rate) : 0.0;
  const bool short_fails = band_counts && short_ratio > written_potential_short_wave_bound;
  if (!whole_fails && !short_fails) return;

  const written_grid wg = written_grid::of(g);
  written_sea now = sea_;
  now.hs = 4.0 * std::sqrt(model.variance());
  now.mean_level = model.get_eta_hat()(0, 0).real();
  const double height = std::max(sea_.height_about_z0(), now.height_about_z0());
  const double kh = wg.k_top() * height;

  const std::string at =
      "Error: The potential written at z = 0 is not the sea's at t = " + time_text(model.t) + ":";
  if (short_fails) {
    print_line(at, " over the top quarter of");
    print_line("       its wavenumbers (|k| from ", free_form_rounded(k_band, 4),
               " rad/m) its vertical velocity is ", measure_text(short_ratio), " times the rate");
    print_line("       at which the elevation moves (at most ",
               free_form(std::llround(written_potential_short_wave_bound)), " passes).");
  } else {
    print_line(at, " its velocity departs");
    print_line("       from the sea's surface velocity by ", measure_text(whole),
               " times that velocity (at most ", free_form(std::llround(written_potential_departure_bound)),
               " passes).");
  }
  print_series_lines(error_indent, "highest crests and deepest troughs");
  print_line("       ", top_wavenumber_text(wg), " with a significant wave height of ",
             free_form_rounded(height, 4), " m (4 standard");
  print_line("       deviations of the elevation about z = 0",
             sea_.height_about_z0() >= now.height_about_z0() ? " at the start" : " now", ") gives ",
             kh_name(wg), " = ", measure_text(kh), ".");
  if (mean_level_is_the_cause(wg, now)) {
    print_mean_level(wg, now, kh);
    error_stop();
  }
  const held_grid h =
      grid_that_holds(wg, std::min(limits_of(wg, sea_).named / kh, run_time_grid_factor), sea_.kp);
  if (!h.exists) {
    print_no_grid(wg, now);
    error_stop();
  }
  print_held_grid(error_indent, wg, h);
  error_stop();
}

}  // namespace nerix
