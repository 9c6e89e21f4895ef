#pragma once
/// Piecewise-linear interpolation on tabulated data with strictly increasing abscissae.
///
/// `interp1` and `interp2` do not extrapolate: unsorted abscissae, a table with fewer than two
/// points on an axis, or a query outside the table print a message on the listing and end the
/// run (`error_stop`). Indices are 0-based. Each query costs one bisection per axis; the
/// abscissae need not be equally spaced.
#include <span>
#include <vector>

#include "numerics/array2d.hpp"

namespace nerix {

/// Linear interpolation of the table (x_in[i], y_in[i]) at every xq[m]; returns yq (size of xq).
/// y_in must hold at least x_in.size() values.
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
