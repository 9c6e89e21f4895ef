#pragma once
// A one-dimensional run in miniature for the physics components: the input record, both grids,
// the FFT layer and a scratch directory for data files (removed at exit).
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "framework/listing.hpp"
#include "framework/scratch_dir.hpp"
#include "input/input_parameters.hpp"
#include "numerics/array2d.hpp"
#include "numerics/fft.hpp"
#include "numerics/grid.hpp"

namespace nerix::test {

inline constexpr double gravity = 9.81;
inline constexpr double pi = std::numbers::pi;

struct physics_setup {
  testing::scratch_dir dir;
  input_parameters in;
  grid plain;
  grid dealiased;
  std::unique_ptr<fft_layer> fft;

  // nx points over the length lx, dealiasing factor fx, depth h (<= 0 infinite).
  physics_setup(int nx, double lx, int fx = 3, double h = -1.0)
      : in(make_input(nx, fx, h)),
        plain(nx, 1, pi * nx / lx, 0.0, 1, 1, gravity, h),
        dealiased(nx, 1, pi * nx / lx, 0.0, fx, 1, gravity, h) {
    listing_capture quiet;  // the wisdom Info line of a fresh directory
    fft = std::make_unique<fft_layer>(plain, dealiased, dir.file("my_wisdom.dat"));
  }

  static input_parameters make_input(int nx, int fx, double h) {
    input_parameters in;
    in.NML.G = gravity;
    in.NML.H = h;
    in.NML.NX = nx;
    in.NML.NY = 1;
    in.NML.NDIM = 1;
    in.NML.FX = fx;
    in.NML.FY = 1;
    return in;
  }

  // Writes a data file into the scratch directory and returns its full name.
  std::string write(const std::string& name, const std::string& text) const {
    const std::string path = dir.file(name);
    testing::write_file(path, text);
    return path;
  }

  field2d dealiased_field() const { return field2d(dealiased.nx, dealiased.ny); }
};

// Field of the dealiased grid from a function of x.
template <class F>
field2d sample(const grid& g, F f) {
  field2d out(g.nx, g.ny);
  for (int i = 0; i < g.nx; ++i) out(i, 0) = f(g.x_vector[static_cast<std::size_t>(i)]);
  return out;
}

// A two-column data file: the comment line `heading`, then "x f(x)" at the given points, one
// line each, with full precision.
template <class F>
std::string two_columns(const std::string& heading, const std::vector<double>& x, F f) {
  std::string text = heading + "\n";
  char line[80];
  for (double xi : x) {
    std::snprintf(line, sizeof line, "%.17g %.17g\n", xi, f(xi));
    text += line;
  }
  return text;
}

// The bathymetry table "x depth" at the given points.
template <class F>
std::string table_at(const std::vector<double>& x, F depth) {
  return two_columns("# x [m]   depth [m]", x, depth);
}

inline double max_abs(const field2d& f) {
  double m = 0.0;
  for (double v : f) m = std::max(m, std::abs(v));
  return m;
}

inline double max_abs_difference(const field2d& a, const field2d& b) {
  double m = 0.0;
  for (std::size_t n = 0; n < a.size(); ++n) m = std::max(m, std::abs(a[n] - b[n]));
  return m;
}

}  // namespace nerix::test
