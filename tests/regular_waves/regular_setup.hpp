#pragma once
// Input record, grid and FFT layer of a regular-wave run, made as the input check makes them for
// the solvers "Stokes" and "Fenton": one wavelength along each axis, 2*ORDER+1 ("Stokes") or
// 2*ORDER ("Fenton") points per axis, a long-crested grid for a direction of 0 or 180 degrees.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "framework/fatal.hpp"
#include "framework/listing.hpp"
#include "numerics/array2d.hpp"
#include "numerics/fft.hpp"
#include "numerics/grid.hpp"
#include "run/input/input_parameters.hpp"

namespace nerix::test {

inline constexpr double gravity = 9.81;
inline constexpr double pi = 3.141592653589793;

// The wisdom file goes to a scratch directory of this process, removed when the program ends.
class scratch_directory {
 public:
  scratch_directory()
      : path_(std::filesystem::temp_directory_path() /
              ("nerix_regular_waves_" + std::to_string(::getpid()))) {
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

struct wave_case {
  double height;
  double length;
  double direction;  // degrees
  int order;
  double depth;  // <= 0: infinite
};

inline input_parameters regular_input(bool stokes, const wave_case& w) {
  input_parameters in;
  auto& r = in.NML;
  r.SOLVER = stokes ? "Stokes" : "Fenton";
  r.G = gravity;
  r.H = w.depth;
  r.WAVE_HEIGHT = w.height;
  r.WAVE_LENGTH = w.length;
  r.WAVE_DIR = w.direction;
  r.ORDER = w.order;
  r.ITYPE = 0;
  r.FX = r.FY = r.M = 1;
  r.NX = stokes ? 2 * w.order + 1 : 2 * w.order;
  r.NY = r.NX;
  const double theta = pi * w.direction / 180.0;
  r.KXMAX = std::cos(theta) * pi * r.NX / w.length;
  r.NDIM = 2;
  if (w.direction == 0.0 || std::abs(w.direction) == 180.0) {
    r.NDIM = 1;
    r.NY = 1;
    r.KYMAX = 0.0;
  } else {
    r.KYMAX = std::sin(theta) * pi * r.NY / w.length;
  }
  return in;
}

struct regular_setup {
  input_parameters in;
  grid plain;
  std::unique_ptr<fft_layer> fft;

  regular_setup(bool stokes, const wave_case& w)
      : in(regular_input(stokes, w)),
        plain(in.NML.NX, in.NML.NY, in.NML.KXMAX, in.NML.KYMAX, 1, 1, in.NML.G, in.NML.H),
        fft(make_layer(plain)) {}

  static std::unique_ptr<fft_layer> make_layer(const grid& g) {
    listing_capture quiet;  // the wisdom Info line of a fresh scratch directory
    return std::make_unique<fft_layer>(g, g, scratch_wisdom());
  }
  double k() const { return 2.0 * pi / in.NML.WAVE_LENGTH; }
};

// Largest |a - b| over two arrays of the same size.
template <class A, class B>
double max_difference(const A& a, const B& b) {
  double d = 0.0;
  for (std::size_t m = 0; m < a.size(); ++m) d = std::max(d, std::abs(a[m] - b[m]));
  return d;
}

template <class A>
double max_abs(const A& a) {
  double d = 0.0;
  for (std::size_t m = 0; m < a.size(); ++m) d = std::max(d, std::abs(a[m]));
  return d;
}

// The listing printed while `f` runs, which must end the run through `error_stop`.
template <class F>
std::string listing_of_error_stop(F&& f) {
  listing_capture capture;
  try {
    f();
    ADD_FAILURE() << "the run did not stop";
  } catch (const fatal_stop& stop) {
    EXPECT_TRUE(stop.end_framework()) << "expected error_stop, got the run-time error stop";
  }
  return capture.text();
}

}  // namespace nerix::test
