#pragma once
/// The numerical wave maker of the HOSM model (`INFLUXING` 1; one-dimensional runs).
///
/// An elevation time series eta_in(t) measured at the influx point x0 (file `INFLUX_FILE`) is
/// made equally spaced, its mean removed and its ends tapered over five peak periods. A point
/// source of volume flux s(t) at x0 radiates waves of elevation eta_in in both directions when
/// every frequency component carries its group velocity:
///   s(t) = sum_omega cg(omega) eta_in_hat(omega) e^{i omega t}/dx,
/// cg at the water depth of x0. The model adds 2 s(t) to the elevation derivative at x0 (each of
/// the two outgoing waves carries the flux s), switches its nonlinear terms off near x0 with the weight
/// `nladjust`, and absorbs the waves near the periodic seam x = 0 (= Lx) with the damping field `damping`.
///
/// Positions and lengths are snapped to the plain grid; the adjusted values are reported on the
/// listing.
#include <complex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "input/input_parameters.hpp"
#include "numerics/array2d.hpp"
#include "numerics/grid.hpp"
#include "physics/data_table.hpp"
#include "physics/hosm_components.hpp"

namespace nerix {

/// The influx series as the wave maker feeds it.
struct influx_series {
  two_column_table table;         ///< the file's data lines as read
  std::vector<double> time;       ///< sample times, equally spaced
  std::vector<double> eta;        ///< elevation samples: resampled, mean removed, ends tapered
  std::vector<complex> spectrum;  ///< half spectrum of `eta` (forward transform divided by nt)
  std::vector<double> omega;      ///< angular frequencies of `spectrum`
  double dt = 0.0;                ///< sampling step
  double omegap = 0.0;            ///< peak angular frequency of the tapered series
};

/// Reads `file` (data_table.hpp) and prepares it as the wave maker feeds it: a step that is not
/// constant is resampled onto equal steps (with an information line when `report_resampling`),
/// the mean is removed and the ends are tapered over five peak periods. Ends the run with a
/// message naming the file when it has fewer than two samples, its times do not increase strictly
/// or its first time is after 0 (these two also name the line), or its last time is before `tmax`.
influx_series read_influx_series(std::string_view file, double tmax, bool report_resampling);

/// Share of the variance of the series carried by frequencies whose linear wavenumber at depth `h`
/// (<= 0: deep water) exceeds `kmax`: waves the grid cannot hold. 0 for a series without variance.
double variance_share_beyond(const influx_series& series, double kmax, double h, double g);

/// Frequency [rad/s] below which the share `fraction` of the series' variance lies.
double variance_quantile_omega(const influx_series& series, double fraction);

/// Where the wave maker and its zones lie on a grid of nx points x_i = i dx (0 <= i < nx),
/// periodic with length Lx = nx dx. The position and the lengths are snapped to the nearest x_i
/// (the first of two equally near). The damping zones lie at both ends, next to the seam
/// x = 0 = Lx: the damping falls from 1 at the seam to 4.5e-5 at a distance of `damping_length`
/// and is 0 beyond, so the zones are x < damping_length and x > Lx - damping_length. The
/// nonlinear terms are faded out over `nladjust_length` on each side of the wave maker.
struct influx_layout {
  int ix = 0;                    ///< grid index of the wave maker
  double xpos = 0.0;             ///< its position x_ix
  int n_damping = 0;             ///< points of each damping taper (its length over dx, plus 1)
  double damping_length = 0.0;   ///< snapped damping length, (n_damping - 1) dx
  int n_nladjust = 0;            ///< points of the adjustment zone on each side of the wave maker
  double nladjust_length = 0.0;  ///< snapped adjustment length, (n_nladjust - 1) dx
};

/// The layout of the keys `INFLUX_POS`, `DAMPING_LENGTH` and `NLADJUST_LENGTH` (each <= 0: 0.5 Lx,
/// 0.125 Lx, 0.125 Lx) on the grid of nx points spaced dx.
influx_layout place_influx(int nx, double dx, double influx_pos, double damping_length,
                           double nladjust_length);

/// What keeps a layout from making the waves its signal asks for.
enum class influx_layout_fault {
  none,
  damping_zones_overlap,     ///< the two damping zones together are longer than the domain
  maker_in_damping_zone,     ///< the wave maker lies inside a damping zone
  adjustment_beyond_domain,  ///< the adjustment zone, x0 +- nladjust_length, reaches past 0 or Lx
};

/// Whether the adjustment zone, x0 +- nladjust_length, lies within 0 to Lx on a grid of nx points.
bool adjustment_zone_inside(const influx_layout& layout, int nx);

/// The first fault of the layout on a grid of nx points, in the order of the enumeration.
influx_layout_fault layout_fault(const influx_layout& layout, int nx);

/// The grid indices at which the wave maker may stand with the zones of `layout` on a grid of nx
/// points: outside both damping zones and with its adjustment zone inside the domain, from m to
/// nx - m with m the longer of the two zones in grid steps. Empty (first > last) when the zones
/// leave no place.
struct influx_positions {
  int first = 0;
  int last = -1;
};
influx_positions wave_maker_positions(const influx_layout& layout, int nx);

/// The influx component of the HOSM model. Read-only after construction; owns all its arrays.
class influx : public hosm_influx {
 public:
  /// Builds the wave maker from `INFLUX_FILE` (data_table.hpp), `INFLUX_POS`, `DAMPING_LENGTH`,
  /// `NLADJUST_LENGTH` (each <= 0: 0.5 Lx, 0.125 Lx, 0.125 Lx), `TMAX`, `G` and the depth at
  /// the influx point: `local_depth` (nx values along the plain grid's x) when given, else `H`
  /// (<= 0: deep water). Ends the run with a message naming the file when it has fewer than two
  /// samples, its times do not increase strictly or its first time is after 0 (these two also
  /// name the line), or its last time is before `TMAX`; when an elevation is so large that the
  /// signal could give values beyond the 4-byte reals of the SWD file (naming the line: "the
  /// elevation <value> gives wave amplitudes beyond the range of the 4-byte reals of the SWD
  /// file."); and when the adjustment zone around the influx point reaches beyond the domain
  /// (`adjustment_zone_inside`). A
  /// series whose step is not constant is resampled onto equal steps, with an information line.
  influx(const input_parameters& input, const grid& plain,
         std::optional<std::span<const double>> local_depth);

  /// The forcing signal s(t): linear interpolation between the samples, linear extension from
  /// the first or last interval outside them. Allocates nothing.
  double value_at(double t) const override;
  double omegap() const override { return omegap_; }
  int ix() const override { return ix_; }
  const_field_view nladjust() const override { return nladjust_; }
  const_field_view damping() const override { return damping_; }

  /// Number of samples and (equal) sampling step of the series.
  int nt() const { return static_cast<int>(time_.size()); }
  double dt() const { return dt_; }
  /// Sample times, elevation samples (resampled, mean removed, tapered) and forcing signal.
  std::span<const double> time() const { return time_; }
  std::span<const double> eta() const { return eta_; }
  std::span<const double> source() const { return source_; }
  /// Half spectrum of `eta` (forward transform divided by nt) and its angular frequencies.
  std::span<const complex> spectrum() const { return spectrum_; }
  std::span<const double> omega() const { return omega_; }
  /// Influx position, damping length and adjustment length, snapped to the grid.
  double xpos() const { return xpos_; }
  double damping_length() const { return damping_length_; }
  double nladjust_length() const { return nladjust_length_; }
  /// Points of the damping taper and of the adjustment zone on each side of the influx point.
  int n_damping() const { return n_damping_; }
  int n_nladjust() const { return n_nladjust_; }
  /// Water depth at the influx point (<= 0: deep water).
  double water_depth() const { return h_; }

  /// Raised-cosine taper of n samples rising from 0 over the first nr (0 <= nr <= n), mirrored
  /// periodically at the end: w[n-m] = w[m] for m = 1..nr-1.
  static std::vector<double> cosine_ramp(int n, int nr);
  /// Hyperbolic-tangent taper of n samples, 0.5 (1 + tanh) rising from argument -5 to +5 over
  /// the first m samples (1 <= m <= n), mirrored periodically at the end.
  static std::vector<double> tanh_taper(int n, int m);

 private:
  // Refuses a sample of the table whose signal could give values of the SWD file beyond its
  // 4-byte reals: the elevation and its rate, and with `swd_amp` 1 the potential and its rate
  // (needs the spectrum's frequencies and the depth).
  void require_storable_signal(std::string_view file, const two_column_table& table, const grid& plain,
                               int swd_amp) const;
  // The nonlinear-adjustment weight and the damping field on the plain grid.
  void make_weights(const grid& plain);
  // Group velocity at the influx depth of the spectrum's frequency i.
  double group_velocity(std::size_t i) const;
  // The forcing signal from the spectrum and the group velocities at the influx depth.
  void make_source(double dx);

  double g_;
  double dt_ = 0.0;
  double xpos_ = 0.0;
  double h_ = 0.0;
  double damping_length_ = 0.0;
  double nladjust_length_ = 0.0;
  int n_damping_ = 0;
  int n_nladjust_ = 0;
  int ix_ = 0;
  double omegap_ = 0.0;
  std::vector<double> time_, eta_, omega_, source_;
  std::vector<complex> spectrum_;
  field2d nladjust_;
  field2d damping_;
};

}  // namespace nerix
