#include "physics/influx.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

#include "framework/fatal.hpp"
#include "framework/format.hpp"
#include "framework/listing.hpp"
#include "framework/text.hpp"
#include "numerics/dispersion.hpp"
#include "numerics/fft.hpp"
#include "numerics/finite.hpp"
#include "numerics/interpolation.hpp"
#include "physics/data_table.hpp"

namespace nerix {
namespace {

// Largest departure of a step from the first one that still counts as a constant step:
// 9.999999747378752e-06, the float nearest 1e-5. A series whose steps scatter by more is
// resampled, which changes the forcing signal, so the bound is kept to the bit.
constexpr double step_tolerance = 9.999999747378752e-06;
// Above this kh the group velocity takes its deep-water form (cosh^2 would overflow).
constexpr double deep_kh = 20.0;

// First index of the largest modulus of a spectrum.
std::size_t peak_index(const std::vector<complex>& s) {
  std::size_t best = 0;
  double largest = -1.0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double modulus = std::sqrt(s[i].real() * s[i].real() + s[i].imag() * s[i].imag());
    if (modulus > largest) {
      largest = modulus;
      best = i;
    }
  }
  return best;
}

}  // namespace

std::vector<double> influx::cosine_ramp(int n, int nr) {
  std::vector<double> w(static_cast<std::size_t>(n), 1.0);
  for (int m = 0; m < nr; ++m)
    w[static_cast<std::size_t>(m)] =
        0.5 * (1.0 + std::cos((static_cast<double>(m) / nr - 1.0) * std::numbers::pi));
  for (int m = 1; m < nr; ++m) w[static_cast<std::size_t>(n - m)] = w[static_cast<std::size_t>(m)];
  return w;
}

std::vector<double> influx::tanh_taper(int n, int m) {
  std::vector<double> w(static_cast<std::size_t>(n), 1.0);
  if (m == 1) {
    // A taper of one sample: the first sample of any longer taper (argument -5).
    w[0] = 0.5 * (1.0 + std::tanh(-5.0));
    return w;
  }
  for (int j = 0; j < m; ++j)
    w[static_cast<std::size_t>(j)] = 0.5 * (1.0 + std::tanh((2.0 * j - m + 1.0) * 5.0 / (m - 1.0)));
  for (int j = 1; j < m; ++j) w[static_cast<std::size_t>(n - j)] = w[static_cast<std::size_t>(j)];
  return w;
}

namespace {

// Reads the table and checks its times against each other and against the run's end time.
void read_times(influx_series& s, std::string_view file, double tmax) {
  s.table = read_two_column_table(file);
  s.time = s.table.first;
  s.eta = s.table.second;
  const std::vector<double>& time = s.time;
  if (time.size() < 2) {
    print_line("Error: The influxing file ", file, " must hold at least two samples.");
    error_stop();
  }
  // The order first: the first and the last time mean the start and the end of the series only
  // when the times increase, and a series out of order is best named where its order breaks.
  for (std::size_t i = 1; i < time.size(); ++i) {
    if (!(time[i] > time[i - 1])) {
      print_line("Error: The times in influxing file ", file, " must increase strictly. The time on line ",
                 s.table.line[i], " is not later than the time on line ", s.table.line[i - 1], ".");
      error_stop();
    }
  }
  if (time.front() > 0.0) {
    print_line("Error: The first time in influxing file ", file,
               " must be 0 or earlier (the run starts at t = 0). It stands on line ", s.table.line.front(),
               ".");
    error_stop();
  }
  if (tmax > time.back()) {
    print_line("tmax = ", tmax);
    print_line("maximum time in", file, " is", time.back());
    print_line("Simulation time 'tmax' must be equal or smaller than the maximum time in influxing file.");
    error_stop();
  }
}

// The forcing signal is built by a discrete transform, which needs equal steps: a series whose
// step varies is resampled onto nt equal steps between its first and last time.
void make_steps_equal(influx_series& s, bool report) {
  std::vector<double>& time = s.time;
  const int nt = static_cast<int>(time.size());
  s.dt = time[1] - time[0];
  for (std::size_t i = 1; i + 1 < time.size(); ++i) {
    if (std::abs(time[i + 1] - s.dt - time[i]) > step_tolerance) {
      if (report)
        print_line(
            "Influxing time series does not have constant timestep. Interpolating to obtain equally spaced "
            "series.");
      s.dt = (time.back() - time.front()) / (nt - 1);
      std::vector<double> equal(time.size());
      // The last time is held at the table's end, which rounding of (nt-1) dt could pass.
      for (int k = 0; k < nt; ++k)
        equal[static_cast<std::size_t>(k)] = std::min(k * s.dt + time.front(), time.back());
      s.eta = interp1(time, s.eta, equal);
      time = std::move(equal);
      break;
    }
  }
}

// Removes the mean, tapers the ends over five peak periods and finds the peak frequency.
void remove_mean_and_taper(influx_series& s) {
  const int nt = static_cast<int>(s.time.size());
  const double mean = std::accumulate(s.eta.begin(), s.eta.end(), 0.0) / nt;
  for (double& e : s.eta) e -= mean;

  // Peak frequency, then the ends tapered over five peak periods (never more than the series),
  // and the peak again from the tapered series.
  const std::size_t nf = static_cast<std::size_t>(nt / 2 + 1);
  s.spectrum.assign(nf, complex(0.0, 0.0));
  s.omega.resize(nf);
  fft_1d_forward(s.spectrum, nt, s.eta);
  const double domega = 2.0 * std::numbers::pi / s.dt / nt;
  for (std::size_t i = 0; i < nf; ++i) s.omega[i] = static_cast<double>(i) * domega;
  const double omegap0 = s.omega[peak_index(s.spectrum)];
  const double ramp_samples = 10.0 * std::numbers::pi / (omegap0 * s.dt);
  const int nr = ramp_samples >= nt ? nt : static_cast<int>(ramp_samples);
  const std::vector<double> ramp = influx::cosine_ramp(nt, nr);
  for (std::size_t i = 0; i < s.eta.size(); ++i) s.eta[i] *= ramp[i];
  fft_1d_forward(s.spectrum, nt, s.eta);
  s.omegap = s.omega[peak_index(s.spectrum)];
}

// Variance of each frequency of a half spectrum of nt samples: both halves of the two-sided
// spectrum, but once for the mean and for the Nyquist frequency of an even nt.
double variance_of(const influx_series& s, std::size_t i) {
  const std::size_t nt = s.time.size();
  const double once = std::norm(s.spectrum[i]);
  return i == 0 || 2 * i == nt ? once : 2.0 * once;
}

// Linear wavenumber of the angular frequency omega at depth h (<= 0: deep water).
double wavenumber_at(double omega, double h, double g) {
  return h > 0.0 ? wavenumber_from_omega(omega, h, g) : omega * omega / g;
}

}  // namespace

influx_series read_influx_series(std::string_view file, double tmax, bool report_resampling) {
  influx_series s;
  read_times(s, file, tmax);
  make_steps_equal(s, report_resampling);
  remove_mean_and_taper(s);
  return s;
}

double variance_share_beyond(const influx_series& series, double kmax, double h, double g) {
  double total = 0.0, beyond = 0.0;
  for (std::size_t i = 1; i < series.spectrum.size(); ++i) {
    const double v = variance_of(series, i);
    total += v;
    if (wavenumber_at(series.omega[i], h, g) > kmax) beyond += v;
  }
  return total > 0.0 ? beyond / total : 0.0;
}

double variance_quantile_omega(const influx_series& series, double fraction) {
  double total = 0.0;
  for (std::size_t i = 1; i < series.spectrum.size(); ++i) total += variance_of(series, i);
  double below = 0.0;
  for (std::size_t i = 1; i < series.spectrum.size(); ++i) {
    below += variance_of(series, i);
    if (below >= fraction * total) return series.omega[i];
  }
  return series.omega.back();
}

influx_layout place_influx(int nx, double dx, double influx_pos, double damping_length,
                           double nladjust_length) {
  // The first index of the grid x (i dx, as the grid has them) nearest to `value`. Only the
  // points around value/dx can be nearest, so a few are compared, lowest first.
  const auto nearest = [nx, dx](double value) {
    if (!std::isfinite(value)) return 0;  // no point is nearer than another
    const double below = std::floor(value / dx) - 1.0;
    const int lo = !(below > 0.0) ? 0 : below >= nx - 1 ? nx - 1 : static_cast<int>(below);
    const int hi = std::min(lo + 3, nx - 1);
    int best = lo;
    for (int i = lo + 1; i <= hi; ++i)
      if (std::abs(value - i * dx) < std::abs(value - best * dx)) best = i;
    return best;
  };
  const double lx = nx * dx;
  influx_layout l;
  l.ix = nearest(influx_pos > 0.0 ? influx_pos : 0.5 * lx);
  l.xpos = l.ix * dx;
  const int id = nearest(damping_length > 0.0 ? damping_length : 0.125 * lx);
  l.n_damping = id + 1;
  l.damping_length = id * dx;
  const int ia = nearest(nladjust_length > 0.0 ? nladjust_length : 0.125 * lx);
  l.n_nladjust = ia + 1;
  l.nladjust_length = ia * dx;
  return l;
}

bool adjustment_zone_inside(const influx_layout& l, int nx) {
  // The zone reaches a = n_nladjust - 1 grid steps (nladjust_length) on each side of the wave
  // maker, and may touch the seam x = 0 = Lx from either side. (Its weight is also set one step
  // further out, where it is within 4.6e-5 of 1; that point wraps around the seam.)
  const int a = l.n_nladjust - 1;
  return l.ix - a >= 0 && l.ix + a <= nx;
}

influx_layout_fault layout_fault(const influx_layout& l, int nx) {
  // In grid steps: the zones reach d = n_damping - 1 steps from the seam, x < d and x > nx - d.
  // Zones that meet at one point (2 d = nx) leave that point to the wave maker.
  const int d = l.n_damping - 1;
  if (2 * d > nx) return influx_layout_fault::damping_zones_overlap;
  if (l.ix < d || l.ix > nx - d) return influx_layout_fault::maker_in_damping_zone;
  if (!adjustment_zone_inside(l, nx)) return influx_layout_fault::adjustment_beyond_domain;
  return influx_layout_fault::none;
}

influx_positions wave_maker_positions(const influx_layout& l, int nx) {
  const int m = std::max(l.n_damping, l.n_nladjust) - 1;
  return {m, nx - m};
}

influx::influx(const input_parameters& input, const grid& plain,
               std::optional<std::span<const double>> local_depth)
    : g_(input.NML.G), nladjust_(plain.nx, plain.ny, 1.0), damping_(plain.nx, plain.ny) {
  const namelist_record& nml = input.NML;
  const std::string_view file = rtrim(nml.INFLUX_FILE);
  influx_series series = read_influx_series(file, nml.TMAX, true);
  time_ = std::move(series.time);
  eta_ = std::move(series.eta);
  spectrum_ = std::move(series.spectrum);
  omega_ = std::move(series.omega);
  dt_ = series.dt;
  omegap_ = series.omegap;

  const influx_layout layout =
      place_influx(plain.nx, plain.dx, nml.INFLUX_POS, nml.DAMPING_LENGTH, nml.NLADJUST_LENGTH);
  ix_ = layout.ix;
  xpos_ = layout.xpos;
  n_damping_ = layout.n_damping;
  damping_length_ = layout.damping_length;
  n_nladjust_ = layout.n_nladjust;
  nladjust_length_ = layout.nladjust_length;
  print_line("Influx position is adjusted to x = ", " ", xpos_, "based on original grid.");
  print_line("Damping length is adjusted to ", " ", damping_length_, "based on original grid.");
  print_line("Nonlinear adjustment length is adjusted to ", " ", nladjust_length_, "based on original grid.");

  h_ = local_depth ? (*local_depth)[static_cast<std::size_t>(ix_)] : nml.H;
  require_storable_signal(file, series.table, plain, nml.SWD_AMP);
  // The input check refuses this layout with the places the wave maker may stand; a model built
  // otherwise meets the same rule here.
  if (!adjustment_zone_inside(layout, plain.nx)) {
    print_line("Error: The nonlinear adjustment zone around the influx point reaches beyond the domain;");
    print_line("reduce nladjust_length or move influx_pos.");
    error_stop();
  }
  make_weights(plain);
  make_source(plain.dx);
}

void influx::make_weights(const grid& plain) {
  // Nonlinear adjustment: 0 at the influx point, rising as a tanh over the zone on each side.
  const int nx = plain.nx;
  const std::vector<double>& x = plain.x_vector;
  const int m = n_nladjust_;
  std::vector<double> w(static_cast<std::size_t>(nx), 1.0);
  const double l = nladjust_length_;
  const double x0 = xpos_;
  // The zone reaches m - 1 steps (its length) from the wave maker and may touch the seam; its
  // last point, m steps out, then lies across it, at x = i dx with i = -1 or nx + 1: it is
  // stored at the point the periodic grid has there.
  const auto at = [&](int i) -> double& { return w[static_cast<std::size_t>((i + nx) % nx)]; };
  const auto x_of = [&](int i) { return i >= 0 && i < nx ? x[static_cast<std::size_t>(i)] : i * plain.dx; };
  w[static_cast<std::size_t>(ix_)] = 0.0;
  for (int i = ix_ - m; i < ix_; ++i)
    at(i) = 1.0 - 0.5 * (1.0 + std::tanh((0.5 * l + x_of(i) - x0) * 10.0 / l));
  for (int i = ix_ + 1; i <= ix_ + m; ++i)
    at(i) = 0.5 * (1.0 + std::tanh((x_of(i) - 0.5 * l - x0) * 10.0 / l));
  // Damping: 1 at the seam x = 0 (= Lx), falling to 0 over the damping length on each side.
  const std::vector<double> taper = tanh_taper(nx, n_damping_);
  for (int j = 0; j < plain.ny; ++j)
    for (int i = 0; i < nx; ++i) {
      nladjust_(i, j) = w[static_cast<std::size_t>(i)];
      damping_(i, j) = 1.0 - taper[static_cast<std::size_t>(i)];
    }
}

// Every value of the SWD file that the signal gives must fit its 4-byte reals. With samples of
// at most M, the elevation the wave maker makes, the signal less its mean and tapered, is at most
// 2 M, and its coefficients (h) at most twice that, 4 M. The waves it makes are free waves of the
// grid, whose stored arrays are ht = i omega h, c = i (g/omega) h and ct = -g h, omega their
// linear frequency at the influx depth: ht is largest at the grid's highest wavenumber, c at its
// lowest non-zero one. At the wave maker ht also holds the forcing 2 s(t), whose coefficients (the
// forward transform over the nx points, doubled for kx > 0) are at most 4 |s|/nx. With C the
// spectrum of the tapered signal over all nt frequencies, |s| dx <= cg_max sum |C| <= cg_max
// sqrt(nt) (sum |C|^2)^(1/2) <= 2 sqrt(nt) cg_max M (Parseval). With `SWD_AMP` 3 the file holds h
// and ht only. A sample M whose largest bound is beyond the 4-byte reals is refused at its line:
// no sea comes near it (an elevation of 1e30 m is still far below).
void influx::require_storable_signal(std::string_view file, const two_column_table& table, const grid& plain,
                                     int swd_amp) const {
  const auto omega_of = [&](double k) { return std::sqrt(g_ * k * (h_ > 0.0 ? std::tanh(k * h_) : 1.0)); };
  const double k_min = 2.0 * std::numbers::pi / std::abs(plain.lx);
  // The frequencies are those at the wave maker's depth. With a bathymetry the water elsewhere
  // may be shallower, where the same wavenumber turns more slowly and g/omega is larger; the
  // bound guards against absurd samples, many orders beyond any sea, not against that margin.
  const double omega_min = omega_of(k_min);
  const double omega_max = omega_of(k_min * (plain.nx / 2));
  double cg_max = 0.0;
  for (std::size_t i = 0; i < spectrum_.size(); ++i) cg_max = std::max(cg_max, group_velocity(i));
  const double nt = static_cast<double>(time_.size());
  const double elevation = 4.0;
  const double forcing = 8.0 * std::sqrt(nt) * cg_max / std::abs(plain.nx * plain.dx);
  double gain = std::max(elevation, elevation * omega_max + forcing);                     // h, ht
  if (swd_amp != 3) gain = std::max({gain, elevation * g_, elevation * g_ / omega_min});  // ct, c
  for (std::size_t j = 0; j < table.second.size(); ++j)
    if (!fits_binary32(gain * table.second[j]))
      refuse_table(file, table.line[j],
                   "the elevation " + free_form(table.second[j]) +
                       " gives wave amplitudes beyond the range of the 4-byte reals of the SWD file.");
}

double influx::group_velocity(std::size_t i) const {
  const double omega = omega_[i];
  const double h = h_;
  // Deep water: cg = g/(2 omega); the mean carries nothing.
  if (!(h > 0.0)) return i > 0 ? omega * 0.5 / (omega * omega / g_) : 0.0;
  if (i == 0) return std::sqrt(h * g_);
  const double kh = wavenumber_from_omega(omega, h, g_) * h;
  const double t = std::tanh(kh);
  return kh < deep_kh ? (t + kh / (std::cosh(kh) * std::cosh(kh))) * (0.5 * g_) / omega
                      : t * (0.5 * g_) / omega;
}

void influx::make_source(double dx) {
  // Each frequency component of the elevation carried at its group velocity at the influx depth.
  const int nt = static_cast<int>(time_.size());
  const std::size_t nf = spectrum_.size();
  std::vector<complex> flux(nf);
  for (std::size_t i = 0; i < nf; ++i) flux[i] = group_velocity(i) * spectrum_[i];
  source_.resize(time_.size());
  fft_1d_backward(source_, nt, flux);
  for (double& s : source_) s /= dx;
}

double influx::value_at(double t) const {
  // The interval around t: the first sample later than t closes it (the first and the last
  // interval extend beyond the series).
  const auto later = std::upper_bound(time_.begin(), time_.end(), t);
  std::size_t j = static_cast<std::size_t>(later - time_.begin());
  j = std::clamp<std::size_t>(j, 1, time_.size() - 1);
  return source_[j] + (t - time_[j]) * (source_[j] - source_[j - 1]) / (time_[j] - time_[j - 1]);
}

}  // namespace nerix
