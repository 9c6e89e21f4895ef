#pragma once
// A run's plain and dealiased grids with their FFT layer, and single free waves on them.
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "numerics/array2d.hpp"
#include "numerics/fft.hpp"
#include "numerics/grid.hpp"
#include "run/input/input_parameters.hpp"

namespace nerix::test {

inline constexpr double gravity = 9.81;

// A scratch directory of this process for the wisdom file and other files the tests write; it is
// removed when the test program ends.
class scratch_directory {
 public:
  scratch_directory()
      : path_(std::filesystem::temp_directory_path() / ("nerix_wave_models_" + std::to_string(::getpid()))) {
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

inline const std::filesystem::path& scratch_path() {
  static const scratch_directory dir;
  return dir.path();
}

inline std::string scratch_wisdom() { return (scratch_path() / "my_wisdom.dat").string(); }

// nx by ny points, wavenumber spacing dk on both axes, dealiasing factors fx, fy, depth h.
struct wave_setup {
  input_parameters in;
  grid plain;
  grid dealiased;
  std::unique_ptr<fft_layer> fft;

  wave_setup(int nx, int ny, double dk, int fx, int fy, double h)
      : in(make_input(h)),
        plain(nx, ny, 0.5 * nx * dk, 0.5 * ny * dk, 1, 1, gravity, h),
        dealiased(nx, ny, 0.5 * nx * dk, 0.5 * ny * dk, fx, fy, gravity, h),
        fft(std::make_unique<fft_layer>(plain, dealiased, scratch_wisdom())) {}

  static input_parameters make_input(double h) {
    input_parameters in;
    in.NML.G = gravity;
    in.NML.H = h;
    return in;
  }

  // Full-layout amplitudes of one free wave eta = a cos(k.x + phase - omega t) at the full-layout
  // entry (p, q) (not its own partner).
  spectrum2d single_wave(int p, int q, double a, double phase = 0.0) const {
    spectrum2d amp(plain.nx, plain.ny);
    add_wave(amp, p, q, a, phase);
    return amp;
  }
  void add_wave(spectrum2d& amp, int p, int q, double a, double phase = 0.0) const {
    amp(p, q) += std::polar(a * plain.sqrt_g_2omega_full(p, q), phase);
  }

  // Wave vector of full-layout entry (p, q).
  double kx_of(int p) const { return plain.kx_vector_full[p]; }
  double ky_of(int q) const { return plain.ky_vector[q]; }
  double k_of(int p, int q) const { return std::hypot(kx_of(p), ky_of(q)); }
  // The linear dispersion relation, evaluated here independently of the grid's caches.
  double omega_of(int p, int q) const {
    const double k = k_of(p, q);
    return std::sqrt(gravity * k * (in.NML.H > 0.0 ? std::tanh(k * in.NML.H) : 1.0));
  }
  // cosh(k(z+h))/cosh(kh), exp(kz) at infinite depth.
  double depth_decay(double k, double z) const {
    const double h = in.NML.H;
    return h > 0.0 ? std::cosh(k * (z + h)) / std::cosh(k * h) : std::exp(k * z);
  }
};

}  // namespace nerix::test
