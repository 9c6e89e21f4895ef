#pragma once
// A HOSM run in miniature: the input record, both grids and the FFT layer, with helpers to lay
// waves on the plain grid and to read harmonics back.
#include <unistd.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <system_error>

#include "numerics/array2d.hpp"
#include "numerics/fft.hpp"
#include "numerics/grid.hpp"
#include "run/input/input_parameters.hpp"

namespace nerix::test {

inline constexpr double gravity = 9.81;
inline constexpr double two_pi = 2.0 * std::numbers::pi;

// Scratch directory of this test process (the FFT wisdom file goes there, never into the working
// directory); removed at exit.
class scratch_directory {
 public:
  scratch_directory()
      : path_(std::filesystem::temp_directory_path() / ("nerix_hosm_" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(path_);
  }
  ~scratch_directory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  scratch_directory(const scratch_directory&) = delete;
  scratch_directory& operator=(const scratch_directory&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string scratch_wisdom() {
  static const scratch_directory dir;
  return (dir.path() / "my_wisdom.dat").string();
}

struct run_options {
  int nx = 64;
  int ny = 1;
  double dk = 1.0;  // wavenumber spacing on both axes (domain 2 pi/dk)
  int m = 3;        // nonlinear order; the dealiasing factors follow it unless given
  int fx = -1;
  int fy = -1;
  double h = -1.0;  // depth; <= 0 infinite
  double relt = 1e-8;
  double abst = 1e-14;
  const char* odesolver = "ode113";
  double dt = 0.0;  // substep of "rkf45_step"
  double tmax = 100.0;
};

// Input record, plain and dealiased grid and FFT layer of one small run.
struct hosm_setup {
  input_parameters in;
  grid plain;
  grid dealiased;
  std::unique_ptr<fft_layer> fft;

  explicit hosm_setup(const run_options& o)
      : in(make_input(o)),
        plain(o.nx, o.ny, 0.5 * o.nx * o.dk, 0.5 * o.ny * o.dk, 1, 1, gravity, o.h),
        dealiased(o.nx, o.ny, 0.5 * o.nx * o.dk, 0.5 * o.ny * o.dk, in.NML.FX, in.NML.FY, gravity, o.h),
        fft(std::make_unique<fft_layer>(plain, dealiased, scratch_wisdom())) {}

  static input_parameters make_input(const run_options& o) {
    input_parameters in;
    in.NML.G = gravity;
    in.NML.H = o.h;
    in.NML.NX = o.nx;
    in.NML.NY = o.ny;
    in.NML.NDIM = o.ny > 1 ? 2 : 1;
    in.NML.M = o.m;
    in.NML.FX = o.fx > 0 ? o.fx : o.m;
    in.NML.FY = o.ny > 1 ? (o.fy > 0 ? o.fy : o.m) : 1;
    in.NML.RELT = o.relt;
    in.NML.ABST = o.abst;
    in.NML.ODESOLVER = o.odesolver;
    in.NML.DT = o.dt;
    in.NML.TMAX = o.tmax;
    return in;
  }

  // Linear angular frequency of |k|.
  double omega(double k) const {
    const double h = in.NML.H;
    return std::sqrt(gravity * k * (h > 0.0 ? std::tanh(k * h) : 1.0));
  }

  // Adds a linear free wave eta = a cos(kx x + ky y + phase) travelling along (kx, ky), with its
  // linear surface potential psi = (g/omega) a sin(...).
  void add_wave(field2d& eta, field2d& psi, double kx, double ky, double a, double phase = 0.0) const {
    const double w = omega(std::hypot(kx, ky));
    for (int j = 0; j < plain.ny; ++j)
      for (int i = 0; i < plain.nx; ++i) {
        const double theta = kx * plain.x(i, j) + ky * plain.y(i, j) + phase;
        eta(i, j) += a * std::cos(theta);
        psi(i, j) += gravity / w * a * std::sin(theta);
      }
  }

  field2d field() const { return field2d(plain.nx, plain.ny); }

  // Complex amplitude c of the harmonic e^{i(p dkx x + q dky y)} of a real field on the plain
  // grid, the field holding 2 |c| cos(... + arg c) for it (p > 0 or q > 0).
  std::complex<double> harmonic(const field2d& f, int p, int q = 0) const {
    std::complex<double> sum = 0.0;
    for (int j = 0; j < plain.ny; ++j)
      for (int i = 0; i < plain.nx; ++i)
        sum += f(i, j) * std::polar(1.0, -(p * plain.dkx * plain.x(i, j) + q * plain.dky * plain.y(i, j)));
    return sum / static_cast<double>(plain.nx * plain.ny);
  }
};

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
