#pragma once
// A wave-model run in miniature for the model tests of every folder: the input record, the plain
// and dealiased grids made from it as the run makes them, and the FFT layer, with free linear
// waves laid on the plain grid and the linear theory they are checked against.
#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "framework/scratch_dir.hpp"
#include "input/input_parameters.hpp"
#include "numerics/array2d.hpp"
#include "numerics/fft.hpp"
#include "numerics/grid.hpp"

namespace nerix::test {

inline constexpr double gravity = 9.81;
inline constexpr double pi = std::numbers::pi;
inline constexpr double two_pi = 2.0 * std::numbers::pi;

// Scratch directory of this test process (the FFT wisdom file goes there, never into the working
// directory); removed when the program ends.
inline const std::filesystem::path& scratch_path() { return testing::process_scratch_dir().path(); }

inline std::string scratch_wisdom() { return testing::process_wisdom_file(); }

// Linear angular frequency of a wave of wavenumber k, omega^2 = g k tanh(kh) (g k at h <= 0).
inline double linear_omega(double k, double h) {
  return std::sqrt(gravity * k * (h > 0.0 ? std::tanh(k * h) : 1.0));
}

// Vertical decay of a linear mode: cosh(k(z+h))/cosh(kh), exp(kz) at infinite depth (h <= 0).
inline double depth_factor(double k, double z, double h) {
  return h > 0.0 ? std::cosh(k * (z + h)) / std::cosh(k * h) : std::exp(k * z);
}

// Input record of nx by ny points at wavenumber spacing dkx, dky (limits half the points times
// the spacing), dealiasing factors fx, fy and depth h (<= 0 infinite), G = gravity; the other
// keys at their defaults.
inline input_parameters grid_input(int nx, int ny, double dkx, double dky, int fx, int fy, double h) {
  input_parameters in;
  auto& r = in.NML;
  r.G = gravity;
  r.H = h;
  r.NX = nx;
  r.NY = ny;
  r.NDIM = ny > 1 ? 2 : 1;
  r.KXMAX = 0.5 * nx * dkx;
  r.KYMAX = 0.5 * ny * dky;
  r.FX = fx;
  r.FY = fy;
  return in;
}

// One free linear wave eta = a cos(kx x + ky y - omega t + eps) at the full-layout entry (p, q).
struct free_wave {
  int p = 0;  // full-layout x entry
  int q = 0;  // full-layout y entry
  double a = 0.0;
  double eps = 0.0;
};

// Input record, plain and dealiased grid and FFT layer of one small run.
struct model_setup {
  input_parameters in;
  grid plain;
  grid dealiased;
  std::unique_ptr<fft_layer> fft;

  // The grids from the record's NX, NY, KXMAX, KYMAX, FX, FY, G and H.
  explicit model_setup(const input_parameters& input)
      : in(input),
        plain(in.NML.NX, in.NML.NY, in.NML.KXMAX, in.NML.KYMAX, 1, 1, in.NML.G, in.NML.H),
        dealiased(in.NML.NX, in.NML.NY, in.NML.KXMAX, in.NML.KYMAX, in.NML.FX, in.NML.FY, in.NML.G, in.NML.H),
        fft(std::make_unique<fft_layer>(plain, dealiased, scratch_wisdom())) {}

  // The run of `grid_input`.
  model_setup(int nx, int ny, double dkx, double dky, int fx, int fy, double h)
      : model_setup(grid_input(nx, ny, dkx, dky, fx, fy, h)) {}

  // Wave vector of the full-layout entry (p, q).
  double kx_of(int p) const { return plain.kx_vector_full[static_cast<std::size_t>(p)]; }
  double ky_of(int q) const { return plain.ndim == 2 ? plain.ky_vector[static_cast<std::size_t>(q)] : 0.0; }
  double k_of(int p, int q) const { return std::hypot(kx_of(p), ky_of(q)); }

  // The linear dispersion relation at the record's depth, evaluated here independently of the
  // grid's caches.
  double omega(double k) const { return linear_omega(k, in.NML.H); }
  double omega_of(int p, int q) const { return omega(k_of(p, q)); }
  // Vertical decay of a mode of wavenumber k at level z, at the record's depth.
  double depth_decay(double k, double z) const { return depth_factor(k, z, in.NML.H); }

  // Adds to the full-layout amplitudes the free wave of amplitude a and phase at the entry
  // (p, q) (not its own partner).
  void add_wave(spectrum2d& amp, int p, int q, double a, double phase = 0.0) const {
    amp(p, q) += std::polar(a * plain.sqrt_g_2omega_full(p, q), phase);
  }
  // Full-layout amplitudes of one free wave.
  spectrum2d single_wave(int p, int q, double a, double phase = 0.0) const {
    spectrum2d amp(plain.nx, plain.ny);
    add_wave(amp, p, q, a, phase);
    return amp;
  }
  // Full-layout amplitudes of the waves.
  spectrum2d amplitudes(const std::vector<free_wave>& waves) const {
    spectrum2d amp(plain.nx, plain.ny);
    for (const free_wave& w : waves) add_wave(amp, w.p, w.q, w.a, w.eps);
    return amp;
  }
};

// Largest |value| of an array.
template <class A>
double max_abs(const A& a) {
  double m = 0.0;
  for (std::size_t n = 0; n < a.size(); ++n) m = std::max(m, std::abs(a[n]));
  return m;
}

// Largest |a - b| over two arrays of the same size.
template <class A, class B>
double max_abs_difference(const A& a, const B& b) {
  double m = 0.0;
  for (std::size_t n = 0; n < a.size(); ++n) m = std::max(m, std::abs(a[n] - b[n]));
  return m;
}

}  // namespace nerix::test
