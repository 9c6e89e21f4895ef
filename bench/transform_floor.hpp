#pragma once
// The transforms one HOSM right-hand side cannot avoid, run on bare FFTW plans: the floor against
// which the benchmarks of the right-hand side and of whole advances measure the rest of the work.
//
// One evaluation of order M on a grid of dimension d needs, on the dealiased grid,
// M(M+1)/2 + 2 + 2d backward transforms (eta, the vertical velocity, the gradients) and M - 1 + 2
// forward transforms (the potential orders, the two results), and on the plain grid 2 forward
// (eta, psi) and 2 backward (the results). The bare plans are made as the run makes its own
// (FFTW_ESTIMATE) on arrays of their own, with no scaling; only the executions are timed, every
// complex-to-real one on a restored spectrum, as FFTW destroys its input.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>

#include "numerics/array2d.hpp"
#include "numerics/fft.hpp"

namespace nerix::bench {

// The transforms of one evaluation of order m on a grid of dimension ndim.
struct rhs_transforms {
  int m = 3, ndim = 1;
  int backward_ext() const { return m * (m + 1) / 2 + 2 + 2 * ndim; }
  int forward_ext() const { return m - 1 + 2; }
  int total() const { return backward_ext() + forward_ext() + 4; }
};

// Bare FFTW plans of one grid on their own arrays, with a pristine spectrum to restore the input
// of the complex-to-real transform.
struct bare_plans {
  aligned_vector<double> real_in, real_out;
  aligned_vector<complex> half_in, half_out, half_pristine;
  fftw_plan_handle forward, backward;
  bare_plans(int nx, int ny)
      : real_in(static_cast<std::size_t>(nx) * ny),
        real_out(real_in.size()),
        half_in(static_cast<std::size_t>(nx / 2 + 1) * ny),
        half_out(half_in.size()),
        half_pristine(half_in.size()) {
    auto* ci = reinterpret_cast<fftw_complex*>(half_in.data());
    auto* co = reinterpret_cast<fftw_complex*>(half_out.data());
    if (ny == 1) {
      forward = fftw_plan_handle(fftw_plan_dft_r2c_1d(nx, real_in.data(), co, FFTW_ESTIMATE));
      backward = fftw_plan_handle(fftw_plan_dft_c2r_1d(nx, ci, real_out.data(), FFTW_ESTIMATE));
    } else {
      forward = fftw_plan_handle(fftw_plan_dft_r2c_2d(ny, nx, real_in.data(), co, FFTW_ESTIMATE));
      backward = fftw_plan_handle(fftw_plan_dft_c2r_2d(ny, nx, ci, real_out.data(), FFTW_ESTIMATE));
    }
    for (std::size_t n = 0; n < real_in.size(); ++n)
      real_in[n] = std::sin(0.001 * static_cast<double>(n * n % 977));
    fftw_execute(forward.get());
    for (std::size_t n = 0; n < half_out.size(); ++n)
      half_pristine[n] = half_out[n] / static_cast<double>(nx * ny);
  }
  void restore() { std::copy(half_pristine.begin(), half_pristine.end(), half_in.begin()); }
};

// The bare plans of a run's two grids.
struct transform_floor {
  rhs_transforms count;
  bare_plans ext, plain;
  transform_floor(const rhs_transforms& c, int nx, int ny, int nx_ext, int ny_ext)
      : count(c), ext(nx_ext, ny_ext), plain(nx, ny) {}

  // Runs the transforms of one evaluation and returns the time of the executions alone.
  std::chrono::steady_clock::duration one_evaluation() {
    using clock = std::chrono::steady_clock;
    clock::duration spent{};
    auto timed = [&spent](fftw_plan plan) {
      const auto start = clock::now();
      fftw_execute(plan);
      spent += clock::now() - start;
    };
    for (int n = 0; n < 2; ++n) timed(plain.forward.get());
    for (int n = 0; n < count.backward_ext(); ++n) {
      ext.restore();
      timed(ext.backward.get());
    }
    for (int n = 0; n < count.forward_ext(); ++n) timed(ext.forward.get());
    for (int n = 0; n < 2; ++n) {
      plain.restore();
      timed(plain.backward.get());
    }
    benchmark::DoNotOptimize(ext.real_out.data());
    benchmark::DoNotOptimize(plain.real_out.data());
    return spent;
  }
};

}  // namespace nerix::bench
