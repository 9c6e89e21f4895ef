// The hot paths of the second-order models: the right-hand side of "SecondOrderODE" on a 2-D
// grid (new time: the quadratic terms formed on the dealiased grid; same time: the linear terms
// only), the pair sums of the bound waves with stored coefficients and on the fly (2-D and
// long-crested), and the set-up: the coefficient lists and the expected size of the bound waves.
#include "second_order/second_order.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

#include "framework/listing.hpp"
#include "framework/scratch_dir.hpp"
#include "input/input_parameters.hpp"
#include "numerics/fft.hpp"
#include "numerics/grid.hpp"
#include "second_order/wave_model_secondorderode.hpp"

namespace {

using namespace nerix;

constexpr double g = 9.81;

// A run's grids and transforms with random first-order amplitudes on every mode (a steep-ish
// broad sea: the pair sums then have every pair there is).
struct sea {
  input_parameters in;
  grid plain, dealiased;
  std::unique_ptr<fft_layer> fft;
  spectrum2d a;
  sea(int nx, int ny, int f)
      : plain(nx, ny, 0.05 * nx, 0.05 * ny, 1, 1, g, 30.0),
        dealiased(nx, ny, 0.05 * nx, 0.05 * ny, f, f, g, 30.0),
        fft(std::make_unique<fft_layer>(plain, dealiased, testing::process_wisdom_file())),
        a(nx, ny) {
    in.NML.G = g;
    in.NML.H = 30.0;
    in.NML.M = 2;
    std::mt19937 gen(1);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (std::size_t n = 1; n < a.size(); ++n) a[n] = 0.001 * complex(u(gen), u(gen));
  }
};

// Right-hand side at a new time for every call: the companion advanced and all the products.
void bm_rhs_new_time(benchmark::State& st) {
  listing_capture quiet;
  const int n = static_cast<int>(st.range(0));
  sea s(n, n, 3);
  wave_model_secondorderode model(s.in, s.plain, s.dealiased, *s.fft, s.a);
  field2d eta = model.get_eta(), psi = model.get_psi(), eta_t(n, n), psi_t(n, n);
  double t = 0.0;
  for (auto _ : st) {
    t += 0.01;
    model.rhs(t, eta, psi, eta_t, psi_t);
    benchmark::DoNotOptimize(eta_t.data());
  }
}
BENCHMARK(bm_rhs_new_time)->Arg(64)->Arg(128)->Unit(benchmark::kMicrosecond);

// Right-hand side at one time for another state, as the integrators evaluate it.
void bm_rhs_same_time(benchmark::State& st) {
  listing_capture quiet;
  const int n = static_cast<int>(st.range(0));
  sea s(n, n, 3);
  wave_model_secondorderode model(s.in, s.plain, s.dealiased, *s.fft, s.a);
  field2d eta = model.get_eta(), psi = model.get_psi(), eta_t(n, n), psi_t(n, n);
  for (auto _ : st) {
    model.rhs(0.5, eta, psi, eta_t, psi_t);
    benchmark::DoNotOptimize(eta_t.data());
  }
}
BENCHMARK(bm_rhs_same_time)->Arg(64)->Arg(128)->Unit(benchmark::kMicrosecond);

// The interactions of a 2-D sea of n x n points (st.range(0) = n), with stored coefficients
// (st.range(1) = 1) or computed on the fly (st.range(1) = 0).
std::unique_ptr<second_order> prepared_interactions(const sea& s, const benchmark::State& st) {
  const bool stored = st.range(1) != 0;
  auto so = make_second_order(s.plain, s.a, stored);
  if (stored) so->calc_coefficients();
  return so;
}

// Bound-wave amplitudes of a 2-D sea, stored coefficients or on the fly.
void bm_pair_sums(benchmark::State& st) {
  listing_capture quiet;
  const int n = static_cast<int>(st.range(0));
  sea s(n, n, 1);
  const auto so = prepared_interactions(s, st);
  spectrum2d a(n, n), a_t(n, n);
  for (auto _ : st) {
    so->second_order_amplitudes(s.a, a, a_t);
    benchmark::DoNotOptimize(a.data());
  }
  st.counters["pairs"] = static_cast<double>(so->n_super() + so->n_sub());
}
BENCHMARK(bm_pair_sums)
    ->Args({24, 1})
    ->Args({24, 0})
    ->Args({48, 1})
    ->Args({48, 0})
    ->Unit(benchmark::kMillisecond);

// Bound-wave amplitudes of a long-crested sea of n points (st.range(0)), stored coefficients
// (st.range(1) = 1) or on the fly (0): few pairs per component, where a per-component cost of
// the enumeration would show most.
void bm_pair_sums_1d(benchmark::State& st) {
  listing_capture quiet;
  const int n = static_cast<int>(st.range(0));
  sea s(n, 1, 1);
  const auto so = prepared_interactions(s, st);
  spectrum2d a(n, 1), a_t(n, 1);
  for (auto _ : st) {
    so->second_order_amplitudes(s.a, a, a_t);
    benchmark::DoNotOptimize(a.data());
  }
  st.counters["pairs"] = static_cast<double>(so->n_super() + so->n_sub());
}
BENCHMARK(bm_pair_sums_1d)
    ->Args({256, 1})
    ->Args({256, 0})
    ->Args({2048, 1})
    ->Args({2048, 0})
    ->Unit(benchmark::kMicrosecond);

// The coefficient lists worked out as "SecondOrder" builds its model: the count of the pairs and
// the lists filled, for a 2-D sea of n x n points (st.range(1) = 2) or a long-crested sea of n
// points (1).
void bm_coefficient_lists(benchmark::State& st) {
  listing_capture quiet;
  const int n = static_cast<int>(st.range(0));
  sea s(n, st.range(1) == 2 ? n : 1, 1);
  for (auto _ : st) {
    auto so = make_second_order(s.plain, s.a, true);
    so->calc_coefficients();
    benchmark::DoNotOptimize(so.get());
  }
}
BENCHMARK(bm_coefficient_lists)->Args({24, 2})->Args({48, 2})->Args({2048, 1})->Unit(benchmark::kMillisecond);

// The expected variance of the bound waves that the models check once as they are built, on the
// same seas and roads as the pair sums above.
void bm_expected_bound_variance(benchmark::State& st) {
  listing_capture quiet;
  const int n = static_cast<int>(st.range(0));
  sea s(n, n, 1);
  const auto so = prepared_interactions(s, st);
  for (auto _ : st) benchmark::DoNotOptimize(so->expected_bound_variance(s.a));
}
BENCHMARK(bm_expected_bound_variance)
    ->Args({24, 1})
    ->Args({24, 0})
    ->Args({48, 1})
    ->Args({48, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace
