// Speed of the FFT layer on the dealiased grids of typical runs, beside bare FFTW plans of the same
// sizes: a long-crested run of 1024 points (dealiased 1536) and a short-crested run of 256 x 256
// (dealiased 384 x 384), both with FX = FY = 2.
//
// The layer's forward transform adds the division by the number of points; its backward transform
// adds one copy of the input spectrum (FFTW's complex-to-real transform destroys its input); the
// destructive backward transform adds nothing. Bare plans run on their own arrays with no scaling.
#include "numerics/fft.hpp"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "framework/listing.hpp"
#include "framework/scratch_dir.hpp"
#include "numerics/array2d.hpp"

namespace nerix {
namespace {

struct case_sizes {
  int nx, ny, nx_ext, ny_ext;
};
constexpr case_sizes one_d{1024, 1, 1536, 1};
constexpr case_sizes two_d{256, 256, 384, 384};

const case_sizes& sizes_of(const benchmark::State& state) { return state.range(0) == 1 ? one_d : two_d; }

std::string wisdom_path() { return testing::process_wisdom_file(); }

// Plans quietly (the wisdom Info line) and fills a smooth dealiased test field.
struct fixture {
  listing_capture quiet;
  fft_layer fft;
  field2d field_ext;
  spectrum2d spectrum_ext;
  field2d field;
  spectrum2d spectrum;

  explicit fixture(const case_sizes& s)
      : fft(s.nx, s.ny, s.nx_ext, s.ny_ext, wisdom_path()),
        field_ext(s.nx_ext, s.ny_ext),
        spectrum_ext(fft.make_spectrum_ext()),
        field(s.nx, s.ny),
        spectrum(fft.make_spectrum()) {
    for (int j = 0; j < s.ny_ext; ++j)
      for (int i = 0; i < s.nx_ext; ++i)
        field_ext(i, j) = std::sin(0.37 * i + 0.11 * j) + std::cos(0.05 * i * j);
    fft.fft_forward_ext_into(field_ext, spectrum_ext);
    fft.fft_forward_truncate_into(field_ext, spectrum);
    fft.fft_truncate_backward_into(spectrum_ext, field);
  }
};

void BM_layer_forward_ext(benchmark::State& state) {
  fixture f(sizes_of(state));
  for (auto _ : state) {
    f.fft.fft_forward_ext_into(f.field_ext, f.spectrum_ext);
    benchmark::DoNotOptimize(f.spectrum_ext.data());
  }
}

// The plain grid (1024 and 256 x 256 points): a power-of-two divisor, applied as an exact multiply.
void BM_layer_forward_plain(benchmark::State& state) {
  fixture f(sizes_of(state));
  for (auto _ : state) {
    f.fft.fft_forward_into(f.field, f.spectrum);
    benchmark::DoNotOptimize(f.spectrum.data());
  }
}

void BM_layer_backward_ext(benchmark::State& state) {
  fixture f(sizes_of(state));
  for (auto _ : state) {
    f.fft.fft_backward_ext_into(f.spectrum_ext, f.field_ext);
    benchmark::DoNotOptimize(f.field_ext.data());
  }
}

void BM_layer_backward_ext_destructive(benchmark::State& state) {
  fixture f(sizes_of(state));
  spectrum2d scratch = f.spectrum_ext;
  for (auto _ : state) {
    f.fft.fft_backward_ext_destructive(scratch, f.field_ext);  // scratch is garbage after the first call
    benchmark::DoNotOptimize(f.field_ext.data());
  }
}

// The spectral pad/truncate pair alone (plain -> dealiased -> plain).
void BM_layer_pad_truncate_spectrum(benchmark::State& state) {
  fixture f(sizes_of(state));
  for (auto _ : state) {
    f.fft.fft_pad_spectrum_into(f.spectrum, f.spectrum_ext);
    f.fft.fft_truncate_spectrum_into(f.spectrum_ext, f.spectrum);
    benchmark::DoNotOptimize(f.spectrum.data());
  }
}

// The pair as a nonlinear term uses it: a plain spectrum padded and transformed to the dealiased
// grid, then the dealiased field transformed and truncated back.
void BM_layer_backward_pad_forward_truncate(benchmark::State& state) {
  fixture f(sizes_of(state));
  for (auto _ : state) {
    f.fft.fft_backward_pad_into(f.spectrum, f.field_ext);
    f.fft.fft_forward_truncate_into(f.field_ext, f.spectrum);
    benchmark::DoNotOptimize(f.spectrum.data());
  }
}

void BM_layer_dealias(benchmark::State& state) {
  fixture f(sizes_of(state));
  for (auto _ : state) {
    f.fft.fft_dealias(f.field_ext);
    benchmark::DoNotOptimize(f.field_ext.data());
  }
}

// Bare FFTW plans of the dealiased size on their own arrays.
struct bare {
  aligned_vector<double> real;
  aligned_vector<complex> half;
  fftw_plan_handle forward, backward;
  explicit bare(const case_sizes& s)
      : real(static_cast<std::size_t>(s.nx_ext) * s.ny_ext),
        half(static_cast<std::size_t>(s.nx_ext / 2 + 1) * s.ny_ext) {
    auto* c = reinterpret_cast<fftw_complex*>(half.data());
    if (s.ny_ext == 1) {
      forward = fftw_plan_handle(fftw_plan_dft_r2c_1d(s.nx_ext, real.data(), c, FFTW_ESTIMATE));
      backward = fftw_plan_handle(fftw_plan_dft_c2r_1d(s.nx_ext, c, real.data(), FFTW_ESTIMATE));
    } else {
      forward = fftw_plan_handle(fftw_plan_dft_r2c_2d(s.ny_ext, s.nx_ext, real.data(), c, FFTW_ESTIMATE));
      backward = fftw_plan_handle(fftw_plan_dft_c2r_2d(s.ny_ext, s.nx_ext, c, real.data(), FFTW_ESTIMATE));
    }
    for (std::size_t n = 0; n < real.size(); ++n)
      real[n] = std::sin(0.001 * static_cast<double>(n * n % 977));
    fftw_execute(forward.get());
  }
};

void BM_bare_fftw_forward(benchmark::State& state) {
  bare b(sizes_of(state));
  for (auto _ : state) {
    fftw_execute(b.forward.get());
    benchmark::DoNotOptimize(b.half.data());
  }
}

void BM_bare_fftw_backward(benchmark::State& state) {
  bare b(sizes_of(state));
  for (auto _ : state) {
    fftw_execute(b.backward.get());  // destroys its input, like the destructive layer transform
    benchmark::DoNotOptimize(b.real.data());
  }
}

// Argument 1: 1-D 1536 points; argument 2: 2-D 384 x 384.
BENCHMARK(BM_layer_forward_ext)->Arg(1)->Arg(2);
BENCHMARK(BM_bare_fftw_forward)->Arg(1)->Arg(2);
BENCHMARK(BM_layer_forward_plain)->Arg(1)->Arg(2);
BENCHMARK(BM_layer_backward_ext)->Arg(1)->Arg(2);
BENCHMARK(BM_layer_backward_ext_destructive)->Arg(1)->Arg(2);
BENCHMARK(BM_bare_fftw_backward)->Arg(1)->Arg(2);
BENCHMARK(BM_layer_pad_truncate_spectrum)->Arg(1)->Arg(2);
BENCHMARK(BM_layer_backward_pad_forward_truncate)->Arg(1)->Arg(2);
BENCHMARK(BM_layer_dealias)->Arg(1)->Arg(2);

}  // namespace
}  // namespace nerix
