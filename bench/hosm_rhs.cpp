// Speed of the HOSM right-hand side beside the transforms it cannot avoid (see
// transform_floor.hpp for their count). The right-hand side is timed beside:
// - the same number of bare FFTW executions of the same sizes and plans (FFTW_ESTIMATE), with no
//   scaling; only the executions are timed, every complex-to-real one on a restored spectrum;
// - the same number of transforms through the run's FFT layer (forward transforms with their
//   division by the number of points, destructive backward transforms), timed the same way.
// Cases: M = 3 and 5 with FX = FY = M; long-crested 1024 points, short-crested 256 x 256. The
// growth with the grid (N log N expected) is measured at M = 3 on 1024, 4096 and 16384 points
// (long-crested) and 128^2, 256^2 and 512^2 points (short-crested); the counter "per_NlogN" is the
// time of one evaluation over N log2 N, N the points of the dealiased grid, in nanoseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <string>

#include "framework/listing.hpp"
#include "framework/scratch_dir.hpp"
#include "hosm/wave_model_hosm.hpp"
#include "input/input_parameters.hpp"
#include "numerics/array2d.hpp"
#include "numerics/fft.hpp"
#include "numerics/grid.hpp"
#include "transform_floor.hpp"

namespace nerix {
namespace {

std::string wisdom_path() { return testing::process_wisdom_file(); }

// Argument 0: the order M; argument 1: the dimension; argument 2: the points along x (and y on a
// two-dimensional grid).
struct rhs_case {
  int m, ndim, nx, ny;
  explicit rhs_case(const benchmark::State& state)
      : m(static_cast<int>(state.range(0))),
        ndim(static_cast<int>(state.range(1))),
        nx(static_cast<int>(state.range(2))),
        ny(ndim == 1 ? 1 : nx) {}
  bench::rhs_transforms transforms() const { return {m, ndim}; }
};

// A run's grids and FFT layer with a random sea of moderate steepness (peak at 1/16 of the
// wavenumber range, components falling off as k^-3).
struct fixture {
  listing_capture quiet;
  input_parameters in;
  grid plain;
  grid dealiased;
  fft_layer fft;
  field2d eta, psi, eta_t, psi_t;

  explicit fixture(const rhs_case& c)
      : in(make_input(c)),
        plain(c.nx, c.ny, 0.5 * c.nx, 0.5 * c.ny, 1, 1, 9.81, -1.0),
        dealiased(c.nx, c.ny, 0.5 * c.nx, 0.5 * c.ny, c.m, c.ndim == 2 ? c.m : 1, 9.81, -1.0),
        fft(plain, dealiased, wisdom_path()),
        eta(c.nx, c.ny),
        psi(c.nx, c.ny),
        eta_t(c.nx, c.ny),
        psi_t(c.nx, c.ny) {
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> phase(0.0, 6.283185307179586);
    spectrum2d eta_hat = fft.make_spectrum(), psi_hat = fft.make_spectrum();
    const double kp = c.nx / 16.0;
    for (int j = 0; j < plain.ny; ++j)
      for (int i = 0; i < plain.nxh; ++i) {
        const double k = plain.k(i, j);
        if (k < 0.5 * kp || k > 0.25 * c.nx) continue;
        const double a = 0.02 / kp * std::pow(kp / k, 3.0);
        const complex e = std::polar(a, phase(random));
        eta_hat(i, j) = e;
        psi_hat(i, j) = complex(0.0, -1.0) * e * std::sqrt(9.81 / k);
      }
    fft.fft_backward_into(eta_hat, eta);
    fft.fft_backward_into(psi_hat, psi);
  }

  static input_parameters make_input(const rhs_case& c) {
    input_parameters in;
    in.NML.NX = c.nx;
    in.NML.NY = c.ny;
    in.NML.NDIM = c.ndim;
    in.NML.M = c.m;
    in.NML.FX = c.m;
    in.NML.FY = c.ndim == 2 ? c.m : 1;
    return in;
  }
};

void BM_hosm_rhs(benchmark::State& state) {
  const rhs_case c(state);
  fixture f(c);
  wave_model_hosm model(f.in, f.plain, f.dealiased, f.fft, f.eta, f.psi);
  double t = 0.0;
  for (auto _ : state) {
    model.rhs(t, f.eta, f.psi, f.eta_t, f.psi_t);
    benchmark::DoNotOptimize(f.eta_t.data());
    benchmark::DoNotOptimize(f.psi_t.data());
    t += 1e-3;
  }
  state.counters["transforms"] = c.transforms().total();
  const double n = static_cast<double>(f.dealiased.nx) * static_cast<double>(f.dealiased.ny);
  state.counters["per_NlogN"] = benchmark::Counter(
      n * std::log2(n) / 1e9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

int dealiased_nx(const rhs_case& c) { return c.nx * (c.m + 1) / 2; }
int dealiased_ny(const rhs_case& c) { return c.ndim == 2 ? c.ny * (c.m + 1) / 2 : 1; }

void BM_bare_fftw_transforms(benchmark::State& state) {
  const rhs_case c(state);
  listing_capture quiet;
  bench::transform_floor floor(c.transforms(), c.nx, c.ny, dealiased_nx(c), dealiased_ny(c));
  for (auto _ : state) state.SetIterationTime(std::chrono::duration<double>(floor.one_evaluation()).count());
  state.counters["transforms"] = c.transforms().total();
}

// The right-hand side and the bare transforms in turn, iteration by iteration, so that both see
// the same load of the machine; the counter "ratio" is the right-hand side's time over the
// transforms' time.
void BM_hosm_rhs_over_transforms(benchmark::State& state) {
  const rhs_case c(state);
  fixture f(c);
  wave_model_hosm model(f.in, f.plain, f.dealiased, f.fft, f.eta, f.psi);
  bench::transform_floor floor(c.transforms(), c.nx, c.ny, dealiased_nx(c), dealiased_ny(c));
  using clock = std::chrono::steady_clock;
  clock::duration rhs_time{}, fft_time{};
  for (auto _ : state) {
    const auto start = clock::now();
    model.rhs(0.0, f.eta, f.psi, f.eta_t, f.psi_t);
    benchmark::DoNotOptimize(f.eta_t.data());
    const auto rhs = clock::now() - start;
    rhs_time += rhs;
    fft_time += floor.one_evaluation();
    state.SetIterationTime(std::chrono::duration<double>(rhs).count());
  }
  state.counters["ratio"] = std::chrono::duration<double>(rhs_time) / std::chrono::duration<double>(fft_time);
}

// The same transforms through the run's FFT layer (forward ones with their division by the number
// of points, backward ones destructive on a restored spectrum); only the layer calls are timed.
void BM_layer_transforms(benchmark::State& state) {
  const rhs_case c(state);
  fixture f(c);
  field2d field_ext = f.fft.make_field_ext();
  spectrum2d spectrum_ext = f.fft.make_spectrum_ext(), pristine_ext = f.fft.make_spectrum_ext();
  spectrum2d spectrum = f.fft.make_spectrum(), pristine = f.fft.make_spectrum();
  f.fft.fft_forward_pad_into(f.eta, pristine_ext);
  f.fft.fft_backward_ext_into(pristine_ext, field_ext);
  f.fft.fft_forward_into(f.eta, pristine);
  using clock = std::chrono::steady_clock;
  for (auto _ : state) {
    clock::duration spent{};
    auto timed = [&spent](auto&& transform) {
      const auto start = clock::now();
      transform();
      spent += clock::now() - start;
    };
    for (int n = 0; n < 2; ++n) timed([&] { f.fft.fft_forward_into(f.eta, spectrum); });
    for (int n = 0; n < c.transforms().backward_ext(); ++n) {
      std::copy(pristine_ext.begin(), pristine_ext.end(), spectrum_ext.begin());
      timed([&] { f.fft.fft_backward_ext_destructive(spectrum_ext, field_ext); });
    }
    for (int n = 0; n < c.transforms().forward_ext(); ++n)
      timed([&] { f.fft.fft_forward_ext_into(field_ext, spectrum_ext); });
    for (int n = 0; n < 2; ++n) {
      std::copy(pristine.begin(), pristine.end(), spectrum.begin());
      timed([&] { f.fft.fft_backward_destructive(spectrum, f.eta_t); });
    }
    benchmark::DoNotOptimize(field_ext.data());
    benchmark::DoNotOptimize(f.eta_t.data());
    state.SetIterationTime(std::chrono::duration<double>(spent).count());
  }
  state.counters["transforms"] = c.transforms().total();
}

#define NERIX_HOSM_CASES   \
  ->Args({3, 1, 1024})     \
      ->Args({5, 1, 1024}) \
      ->Args({3, 2, 256})  \
      ->Args({5, 2, 256})  \
      ->Unit(benchmark::kMicrosecond)
#define NERIX_HOSM_SIZES    \
  ->Args({3, 1, 4096})      \
      ->Args({3, 1, 16384}) \
      ->Args({3, 2, 128})   \
      ->Args({3, 2, 512})   \
      ->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_hosm_rhs) NERIX_HOSM_CASES NERIX_HOSM_SIZES;
BENCHMARK(BM_bare_fftw_transforms) NERIX_HOSM_CASES->UseManualTime();
BENCHMARK(BM_layer_transforms) NERIX_HOSM_CASES->UseManualTime();
BENCHMARK(BM_hosm_rhs_over_transforms) NERIX_HOSM_CASES->UseManualTime();
BENCHMARK(BM_hosm_rhs_over_transforms) NERIX_HOSM_SIZES->UseManualTime();

}  // namespace
}  // namespace nerix
