#include "output/output_schedule.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "framework/fatal.hpp"
#include "framework/format.hpp"
#include "framework/listing.hpp"
#include "input/input_parameters.hpp"

namespace nerix {
namespace {

// n equally spaced times over [0, tmax]; the ratio is rounded before the product so that equal
// fractions give bitwise equal times in both lists, and the last time is tmax exactly.
std::vector<double> equal_times(std::int64_t n, double tmax) {
  std::vector<double> t(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) {
    const double ratio = static_cast<double>(i) / static_cast<double>(n - 1);
    t[static_cast<std::size_t>(i)] = ratio * tmax;
  }
  return t;
}

// An entry of the location lists counts as set when it differs from the marker by more than
// 9.99999993922529e-9, the float nearest 1e-8, so that a marker that went through a rounding
// still reads as unset; which entries become time-series points depends on this bound.
constexpr double unset_tolerance = 9.99999993922529e-9;

bool is_unset(double value) { return std::abs(value - unset_location) <= unset_tolerance; }

// Number of entries before the first unset one.
std::size_t set_count(std::span<const double> list) {
  std::size_t n = 0;
  while (n < list.size() && !is_unset(list[n])) ++n;
  return n;
}

// Index of the node nearest to `value`, the lowest on ties; no wrap-around.
std::int32_t nearest_node(std::span<const double> nodes, double value) {
  std::int32_t best = 0;
  for (std::size_t i = 1; i < nodes.size(); ++i)
    if (std::abs(nodes[i] - value) < std::abs(nodes[static_cast<std::size_t>(best)] - value))
      best = static_cast<std::int32_t>(i);
  return best;
}

// A progress figure right-aligned in `width` columns; asterisks when it does not fit or is not
// a 32-bit integer (the figures are whole numbers already).
std::string progress_figure(double value, int width) {
  constexpr double lo = std::numeric_limits<std::int32_t>::min();
  constexpr double hi = std::numeric_limits<std::int32_t>::max();
  if (!(value >= lo && value <= hi)) return std::string(static_cast<std::size_t>(width), '*');
  return fmt_i(static_cast<long long>(value), width);
}

}  // namespace

std::vector<output_time> merge_output_times(std::span<const double> t_sf, std::span<const double> t_ts) {
  std::vector<output_time> merged;
  merged.reserve(t_sf.size() + t_ts.size());
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < t_sf.size() && j < t_ts.size()) {
    if (std::abs(t_sf[i] - t_ts[j]) < output_time_tolerance) {
      merged.push_back({t_sf[i++], true, true});
      ++j;
    } else if (std::abs(t_sf[i]) < std::abs(t_ts[j])) {  // both lists run away from 0, either way
      merged.push_back({t_sf[i++], true, false});
    } else {
      merged.push_back({t_ts[j++], false, true});
    }
  }
  for (; i < t_sf.size(); ++i) merged.push_back({t_sf[i], true, false});
  for (; j < t_ts.size(); ++j) merged.push_back({t_ts[j], false, true});
  return merged;
}

double spatial_output_interval(std::int32_t sf_nout, std::int32_t ts_nout, double tmax) {
  if ((sf_nout == 0 && ts_nout == 0 && tmax == 0.0) || sf_nout == 1 || sf_nout == -1) return 0.0;
  return tmax / static_cast<double>(std::llabs(static_cast<long long>(sf_nout)) - 1);
}

output_schedule make_output_schedule(std::int32_t sf_nout, std::int32_t ts_nout, double tmax) {
  output_schedule s;
  if (sf_nout == 0 && ts_nout == 0 && tmax == 0.0) return s;

  const std::int64_t n_sf = std::llabs(static_cast<long long>(sf_nout));
  s.dt_sf = spatial_output_interval(sf_nout, ts_nout, tmax);
  if (sf_nout == 1) {
    s.t_sf = {0.0};
  } else if (sf_nout == -1) {
    s.t_sf = {tmax};
  } else {
    s.t_sf = equal_times(n_sf, tmax);
  }

  if (ts_nout > 1) {
    s.dt_ts = tmax / static_cast<double>(ts_nout - 1);
    s.t_ts = equal_times(ts_nout, tmax);
  } else if (ts_nout == 1) {
    s.t_ts = {0.0};
  }

  s.merged = merge_output_times(s.t_sf, s.t_ts);
  return s;
}

std::vector<time_series_point> select_time_series_points(const namelist_record& nml, std::int32_t ts_nout,
                                                         const point_grid& grid) {
  std::vector<time_series_point> points;
  const auto& loc_x = nml.TIME_SERIES_LOCATIONS_X;
  const auto& loc_y = nml.TIME_SERIES_LOCATIONS_Y;
  const std::int64_t pattern_nx = nml.TIME_SERIES_NX;
  const std::int64_t pattern_ny = nml.TIME_SERIES_NY;

  if (!is_unset(loc_x[0])) {
    // Explicit positions, up to the first unset entry.
    const std::size_t n = set_count(loc_x);
    if (grid.ndim == 2 && set_count(loc_y) != n) {
      print_line("Error in input file:");
      print_line("     'time_series_locations_x' and 'time_series_locations_y' must have same length.");
      print_line("Illegal value in input file.");
      error_stop();
    }
    points.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
      points[k].x = std::fmod(loc_x[k], grid.lx);
      if (grid.ndim == 2) points[k].y = std::fmod(loc_y[k], grid.ly);
    }
  } else if (pattern_nx * pattern_ny > 0) {
    // A regular pattern of points over the domain.
    if (pattern_nx < 1 || pattern_ny < 1) {
      print_line("Error in input file:");
      print_line("     'time_series_nx' and 'time_series_ny' must be positive.");
      print_line("Illegal value in input file.");
      error_stop();
    }
    if (pattern_nx > grid.nx || pattern_ny > grid.ny) {
      print_line("Error in input file:");
      print_line("     'time_series_nx'/'time_series_ny' must be smaller or equal to 'nx'/'ny'.");
      print_line("Illegal value in input file.");
      error_stop();
    }
    const double spacing_x = grid.lx / static_cast<double>(pattern_nx);
    const double spacing_y = grid.ly / static_cast<double>(pattern_ny);
    points.resize(static_cast<std::size_t>(pattern_nx * pattern_ny));
    for (std::int64_t i = 0; i < pattern_nx; ++i) {
      for (std::int64_t j = 0; j < pattern_ny; ++j) {
        auto& p = points[static_cast<std::size_t>(i * pattern_ny + j)];
        p.x = static_cast<double>(i) * spacing_x;
        p.y = static_cast<double>(j) * spacing_y;
      }
    }
  } else if (ts_nout > 0) {
    print_line("Error in input file:");
    print_line("     Incompatible input for selection of timeseries output.");
    print_line("     Check 'time_series_nx/ny' and 'time_series_locations_x/y'.");
    runtime_error_stop("Illegal value in input file.");
  }

  // A point that sits on a node (and stays there) reads the grid field; any other point is
  // either evaluated at its own position or moved to the nearest node.
  const bool moving = nml.TIME_SERIES_SHIP_SPEED[0] != 0.0 || nml.TIME_SERIES_SHIP_SPEED[1] != 0.0;
  for (auto& p : points) {
    const std::int32_t ix = nearest_node(grid.x_nodes, p.x);
    const std::int32_t iy = nearest_node(grid.y_nodes, p.y);
    const double node_x = grid.x_nodes[static_cast<std::size_t>(ix)];
    const double node_y = grid.y_nodes[static_cast<std::size_t>(iy)];
    const bool on_node = std::abs(node_x - p.x) <= output_time_tolerance &&
                         std::abs(node_y - p.y) <= output_time_tolerance && !moving;
    if (on_node) {
      p.ix = ix;
      p.iy = iy;
    } else if (nml.TIME_SERIES_LOCATIONS_EXACT) {
      p.ix = -1;
      p.iy = -1;
    } else {
      p.x = node_x;
      p.y = node_y;
      p.ix = ix;
      p.iy = iy;
    }
  }
  return points;
}

std::string progress_line(double percent, double remaining_seconds) {
  const double days = std::floor(remaining_seconds / 86400.0);
  const double r1 = remaining_seconds - days * 3600.0 * 24.0;
  const double hours = std::floor(r1 / 3600.0);
  const double r2 = r1 - hours * 3600.0;
  const double minutes = std::floor(r2 / 60.0);
  const double r3 = r2 - minutes * 60.0;
  const double seconds = std::floor(r3);
  return progress_figure(percent, 3) + "% [" + progress_figure(days, 2) + "D " + progress_figure(hours, 2) +
         ":" + progress_figure(minutes, 2) + ":" + progress_figure(seconds, 2) + "]";
}

}  // namespace nerix
