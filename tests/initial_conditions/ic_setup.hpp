#pragma once
// A run's plain grid, FFT layer and random stream for the initial-condition tests.
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "common/fatal_capture.hpp"
#include "framework/fatal.hpp"
#include "framework/listing.hpp"
#include "framework/scratch_dir.hpp"
#include "input/input_parameters.hpp"
#include "numerics/array2d.hpp"
#include "numerics/fft.hpp"
#include "numerics/grid.hpp"
#include "numerics/random.hpp"

namespace nerix::test {

inline constexpr double gravity = 9.81;
inline constexpr double two_pi = 6.283185307179586;

// The wisdom file goes to the scratch directory of this process, never the working directory.
inline std::string scratch_wisdom() { return testing::process_wisdom_file(); }

inline std::string fixture(const std::string& name) {
  return std::string(NERIX_TEST_DATA) + "/initial_conditions/" + name;
}

// An input record with the run's G, H and a fixed seed; the rest at its defaults.
inline input_parameters make_input(double h = -1.0) {
  input_parameters in;
  in.NML.G = gravity;
  in.NML.H = h;
  in.NML.RAND_SEED = 7;
  return in;
}

// The plain grid (nx by ny points, limits kxmax, kymax), its FFT layer (planned on the plain grid
// for both grids) and a random stream seeded with the input's RAND_SEED.
struct ic_setup {
  input_parameters in;
  grid plain;
  std::unique_ptr<fft_layer> fft;
  random_stream random;

  ic_setup(const input_parameters& input, int nx, int ny, double kxmax, double kymax)
      : in(input),
        plain(nx, ny, kxmax, kymax, 1, 1, input.NML.G, input.NML.H),
        fft(make_layer(plain)),
        random(input.NML.RAND_SEED) {}

  static std::unique_ptr<fft_layer> make_layer(const grid& g) {
    listing_capture quiet;  // the wisdom Info line of a fresh scratch directory
    return std::make_unique<fft_layer>(g, g, scratch_wisdom());
  }
};

// Largest |a - b| over two arrays of the same shape.
template <class A, class B>
double max_difference(const A& a, const B& b) {
  double d = 0.0;
  for (std::size_t m = 0; m < a.size(); ++m) d = std::max(d, std::abs(a[m] - b[m]));
  return d;
}

}  // namespace nerix::test
