#pragma once
/// The output recorder's schedule, time-series points and progress line, as plain functions of
/// the input so they can be built and checked without a run.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace nerix {

struct namelist_record;

/// Two output times closer than this are the same time (the recorder compares with it too).
inline constexpr double output_time_tolerance = 2.220446049250313e-13;

/// One entry of the merged list of output times.
struct output_time {
  double t = 0.0;   ///< time [s]
  bool sf = false;  ///< a spatial output (SWD step) is due
  bool ts = false;  ///< a time-series sample is due
};

/// Spatial-output times, time-series times and their merge.
struct output_schedule {
  std::vector<double> t_sf;  ///< spatial-output times, |SF_NOUT| entries
  std::vector<double> t_ts;  ///< time-series times, max(TS_NOUT, 0) entries
  double dt_sf = 0.0;        ///< spatial-output interval (written into the SWD header)
  double dt_ts = 0.0;        ///< time-series interval
  /// Both lists merged in order; an entry due in both lists takes the spatial-output time.
  std::vector<output_time> merged;
};

/// The schedule for `sf_nout` spatial outputs and `ts_nout` time-series samples over [0, tmax].
/// Time i of a list of n is ((i-1)/(n-1)) * tmax with the ratio rounded first, so a time common
/// to both lists is bitwise equal in both and the last time is exactly tmax. `sf_nout` = 1 gives
/// the single time 0, -1 the single time tmax (both with dt_sf = 0), 0 no time and
/// dt_sf = -tmax; other negative values act as their absolute value. `ts_nout` = 1 gives the
/// single time 0, `ts_nout` <= 0 no time. All three zero give an empty schedule.
output_schedule make_output_schedule(std::int32_t sf_nout, std::int32_t ts_nout, double tmax);

/// The spatial-output interval `dt_sf` of that schedule, without making the schedule.
double spatial_output_interval(std::int32_t sf_nout, std::int32_t ts_nout, double tmax);

/// Merges two ascending lists: times closer than `output_time_tolerance` become one entry with
/// both flags, carrying the spatial-output time.
std::vector<output_time> merge_output_times(std::span<const double> t_sf, std::span<const double> t_ts);

/// What the point selection needs of the plain grid.
struct point_grid {
  std::int32_t nx = 0;
  std::int32_t ny = 0;
  std::int32_t ndim = 1;
  double lx = 0.0;                  ///< domain length in x [m]
  double ly = 0.0;                  ///< domain length in y [m]; 0 on a one-dimensional grid
  std::span<const double> x_nodes;  ///< (i) * dx, i = 0 .. nx-1
  std::span<const double> y_nodes;  ///< (j) * dy, j = 0 .. ny-1 (a single 0 in 1-D)
};

/// One time-series point.
struct time_series_point {
  double x = 0.0;  ///< position [m]; for a moving point, its position at t = 0
  double y = 0.0;
  /// 0-based indices of the node that carries the point, or -1 when the point is evaluated at
  /// its own position.
  std::int32_t ix = -1;
  std::int32_t iy = -1;
  bool on_node() const { return ix >= 0; }
};

/// The time-series points: explicit positions (TIME_SERIES_LOCATIONS_X/Y up to the first unset
/// entry, wrapped into the domain by fmod) or a regular TIME_SERIES_NX by TIME_SERIES_NY pattern,
/// then placed on the nearest node when they lie on one (and do not move) or when exact
/// positions are not asked for. Bad combinations print their error block on the listing and end
/// the run (`ts_nout` > 0 without any point through the run-time's error stop).
std::vector<time_series_point> select_time_series_points(const namelist_record& nml, std::int32_t ts_nout,
                                                         const point_grid& grid);

/// The starting progress line.
inline constexpr const char* progress_start_line = "  0% [--D --:--:--]";

/// The progress line "ppp% [ddD hh:mm:ss]" for `percent` done and `remaining_seconds` of
/// estimated processor time left. Each figure is right-aligned in its field; a figure too wide
/// for its field, or outside the 32-bit integer range, or not a number, prints as asterisks.
std::string progress_line(double percent, double remaining_seconds);

}  // namespace nerix
