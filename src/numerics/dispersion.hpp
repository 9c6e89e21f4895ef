#pragma once
/// Small stateless helpers shared across the program: membership of a name in a list, the
/// linear dispersion relation omega^2/g = k tanh(k h) solved for the wavenumber, ratios of
/// hyperbolic functions that neither overflow nor lose precision at large arguments, and two
/// plain-text tables of reals.
///
/// Depth convention of the whole program: h <= 0 means infinite depth.
#include <span>
#include <string>
#include <string_view>

#include "numerics/array2d.hpp"

namespace nerix {

/// True when at least one element of `list` equals `name`, trailing blanks ignored (leading
/// blanks and letter case count). An empty list gives false.
bool name_in_list(std::span<const std::string> list, std::string_view name);

/// Wavenumber k (rad/m) of angular frequency `omega` (rad/s) in water of depth `h` under gravity
/// `g`: omega^2/g = k tanh(k h), by Newton's method on a relative tolerance of 1e-6 (single
/// precision), capped at 100 steps with a warning line on the listing. h <= 0 (infinite depth)
/// gives the deep-water omega^2/g, omega = 0 gives 0.
double wavenumber_from_omega(double omega, double h, double g);

/// Wavenumber k (rad/m) of period `t` (s): (2 pi/t)^2/g = k tanh(k h). Returns the deep-water
/// value k0 = (2 pi/t)^2/g when h <= 0 or k0 h >= 40; otherwise Newton's method from k0 to an
/// absolute tolerance of 100 machine epsilons, capped at 100 steps with a warning line.
double wavenumber_from_period(double t, double g, double h);

/// cosh(k (z + h))/cosh(k h), the depth decay of a linear wave at level z (z >= -h); exp(k z)
/// for infinite depth (h <= 0). Evaluated in logarithms, so it never overflows.
double cosh_ratio_depth(double k, double z, double h);

/// cosh(a)/cosh(b), evaluated in logarithms (finite for any arguments whose ratio is finite).
double cosh_ratio(double a, double b);

/// sinh(a)/cosh(b), evaluated in logarithms; 0 for a = 0.
double sinh_cosh_ratio(double a, double b);

/// Writes `a` (m = a.nx() rows by n = a.ny() columns) to the file `path`, one line per row i,
/// each value as two blanks and ES24.16. The file is created or replaced through the one writer
/// (`write_text_file`): a table that cannot be written ends the run, naming it, with an earlier
/// one of the name whole.
void write_real_table(const std::string& path, const array2d<double>& a);

/// Reads an m by n table from `path`: row i (a(i, 0..n-1)) by one free-format read starting on a
/// new line. A missing file or an unreadable value ends the run through the fatal path with a
/// message naming the file and line.
array2d<double> read_real_table(const std::string& path, int m, int n);

}  // namespace nerix
