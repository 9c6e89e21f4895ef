#pragma once
/// Piecewise-linear interpolation on tabulated data with strictly increasing abscissae.
///
/// `interp1` and `interp2` do not extrapolate: unsorted abscissae, a table with fewer than two
/// points on an axis, or a query outside the table print a message on the listing and end the
/// run (`error_stop`). Indices are 0-based. Each query costs one bisection per axis; the
/// abscissae need not be equally spaced.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "numerics/array2d.hpp"

namespace nerix {

/// What keeps `interp1` from interpolating a table at given points, in its own words.
struct interpolation_fault {
  enum class kind {
    too_few_points,  ///< the table has fewer than two points
    not_increasing,  ///< x_in[index] is not above x_in[index - 1]
    before_table,    ///< a point lies before the first abscissa (index 0)
    after_table,     ///< a point lies after the last abscissa (index n - 1)
  };
  kind what = kind::too_few_points;
  /// The abscissa at fault (0 for a table of too few points).
  std::size_t index = 0;
  /// For a point outside the table: the point farthest before it, or farthest after it.
  double point = 0.0;
  /// The message `interp1` prints for the fault.
  std::string message;
};

/// The first reason, in this order, why `interp1` would refuse to interpolate the table of
/// abscissae `x_in` at the points `xq`: fewer than two points, abscissae that do not increase
/// strictly (the first one out of order), a point before the table, a point after it. Nothing
/// when it would not refuse. A point that is not a number is not refused.
std::optional<interpolation_fault> interp1_fault(std::span<const double> x_in, std::span<const double> xq);

/// Linear interpolation of the table (x_in[i], y_in[i]) at every xq[m]; returns yq (size of xq).
/// y_in must hold at least x_in.size() values. A table that `interp1_fault` finds at fault ends
/// the run with its message.
std::vector<double> interp1(std::span<const double> x_in, std::span<const double> y_in,
                            std::span<const double> xq);

/// Bilinear interpolation of z_in(i, j) given at (x_in[i], y_in[j]) (z_in is x_in.size() by
/// y_in.size(), i fastest) at every point (xq[m], yq[m]); returns zq (size of xq).
std::vector<double> interp2(std::span<const double> x_in, std::span<const double> y_in, const_field_view z_in,
                            std::span<const double> xq, std::span<const double> yq);

/// As `interp1` but with linear extrapolation from the first and last interval and no checks of
/// order or range; a one-point table gives its single value everywhere, an empty table ends the
/// run with a message.
std::vector<double> interp1_extrap(std::span<const double> x_in, std::span<const double> y_in,
                                   std::span<const double> xq);

/// The 0-based index i of the interval [x_in[i], x_in[i+1]] holding x (the largest i < n-1 with
/// x_in[i] <= x, so x = x_in[n-1] falls in the last interval), or -1 when x lies outside
/// [x_in[0], x_in[n-1]]. A table with fewer than two points ends the run with a message.
int find_interval(std::span<const double> x_in, double x);

}  // namespace nerix
