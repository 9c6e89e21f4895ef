#pragma once
// A HOSM run in miniature: the run of `model_setup` with the HOSM keys of the input record, with
// helpers to lay waves on the plain grid and to read harmonics back.
#include <cmath>
#include <complex>

#include "common/model_setup.hpp"
#include "input/input_parameters.hpp"
#include "numerics/array2d.hpp"

namespace nerix::test {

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

// Input record of the run of `o`.
inline input_parameters hosm_input(const run_options& o) {
  const int fx = o.fx > 0 ? o.fx : o.m;
  const int fy = o.ny > 1 ? (o.fy > 0 ? o.fy : o.m) : 1;
  input_parameters in = grid_input(o.nx, o.ny, o.dk, o.dk, fx, fy, o.h);
  in.NML.M = o.m;
  in.NML.RELT = o.relt;
  in.NML.ABST = o.abst;
  in.NML.ODESOLVER = o.odesolver;
  in.NML.DT = o.dt;
  in.NML.TMAX = o.tmax;
  return in;
}

// Input record, plain and dealiased grid and FFT layer of one small run.
struct hosm_setup : model_setup {
  explicit hosm_setup(const run_options& o) : model_setup(hosm_input(o)) {}

  using model_setup::add_wave;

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

}  // namespace nerix::test
