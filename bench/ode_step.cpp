// One integrator step on the state of a 2-D run (2 x 384 x 384 reals) with a trivial right-hand
// side, for each ODE solver: the cost of the solvers' own vector work beside that of the
// evaluations. The right-hand side is eta_t = psi, psi_t = -eta (one pass over the state), timed
// alone as the baseline.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "framework/listing.hpp"
#include "framework/scratch_dir.hpp"
#include "numerics/fft.hpp"
#include "numerics/grid.hpp"
#include "ode/ode_solver.hpp"
#include "ode/ode_solver_ode113.hpp"
#include "ode/ode_solver_rkf45.hpp"
#include "ode/ode_solver_rkf45step.hpp"
#include "ode/plain_transform.hpp"

namespace {

using namespace nerix;

constexpr int nx = 384;
constexpr int ny = 384;
constexpr int neqn = 2 * nx * ny;

struct swap_rhs : ode_rhs {
  long evaluations = 0;
  void rhs(double, std::span<const double> y, std::span<double> yp) override {
    ++evaluations;
    const std::size_t h = y.size() / 2;
    for (std::size_t i = 0; i < h; ++i) {
      yp[i] = y[h + i];
      yp[h + i] = -y[i];
    }
  }
};

struct state {
  std::vector<double> y, yp;
  state() : y(neqn), yp(neqn) {
    for (int i = 0; i < neqn; ++i) y[i] = 0.01 * std::sin(0.001 * i);
    swap_rhs f;
    f.rhs(0.0, y, yp);
  }
};

// Evaluations per step and time per step as counters.
void report(benchmark::State& st, long steps, long evaluations) {
  st.counters["evals/step"] = static_cast<double>(evaluations) / static_cast<double>(steps);
  st.counters["time/step"] = benchmark::Counter(static_cast<double>(steps),
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void bm_rhs(benchmark::State& st) {
  state s;
  swap_rhs f;
  for (auto _ : st) {
    f.rhs(0.0, s.y, s.yp);
    benchmark::DoNotOptimize(s.yp.data());
  }
}
BENCHMARK(bm_rhs)->Unit(benchmark::kMillisecond);

// Adams: each iteration integrates over a quarter period; the steps come from the solver.
void bm_ode113(benchmark::State& st) {
  state s;
  swap_rhs f;
  ode_solver_ode113 solver(1e-8, 1e-8, neqn);
  double t = 0.0;
  t = solver.integrate(f, s.y, s.yp, t, 0.1).t;  // start-up
  long steps = 0;
  const long evals0 = f.evaluations;
  for (auto _ : st) {
    t = solver.integrate(f, s.y, s.yp, t, t + 1.5).t;
    steps += solver.steps_last_call();
  }
  report(st, steps, f.evaluations - evals0);
  st.counters["order"] = solver.last_order();
}
BENCHMARK(bm_ode113)->Unit(benchmark::kMillisecond);

// Adaptive Fehlberg in one-step mode: one accepted step per iteration.
void bm_rkf45(benchmark::State& st) {
  state s;
  swap_rhs f;
  ode_solver_rkf45 solver(1e-8, 1e-8, neqn);
  double t = 0.0;
  int flag = -1;
  solver.drive(f, s.y, s.yp, t, 1e9, flag);
  long steps = 0;
  const long evals0 = f.evaluations;
  for (auto _ : st) {
    solver.drive(f, s.y, s.yp, t, 1e9, flag);
    ++steps;
  }
  report(st, steps, f.evaluations - evals0);
}
BENCHMARK(bm_rkf45)->Unit(benchmark::kMillisecond);

// Fixed-step Fehlberg: one substep per iteration; argument 0 plain, 1 with the breaking-2 filter
// (two forward and two backward 384 x 384 transforms), 2 with the filter and energy pumping.
void bm_rkf45_step(benchmark::State& st) {
  const grid g(nx, ny, nx / 2 * 0.01, ny / 2 * 0.01, 1, 1, 9.81, -1.0);
  std::unique_ptr<fft_layer> fft;
  {
    listing_capture quiet;
    fft = std::make_unique<fft_layer>(g, g, testing::process_wisdom_file());
  }
  fft_layer_transform transform(*fft);
  const field2d weights = g.get_kxky_filter(2, std::nullopt, 0.3, 3.0, 8.0);
  rkf45_step_setup setup;
  setup.nx = nx;
  setup.ny = ny;
  setup.dt = 0.05;
  if (st.range(0) >= 1) {
    setup.breaking = 2;
    setup.filter_weights = weights.span();
    setup.transform = &transform;
  }
  state s;
  setup.energy_pumping = st.range(0) >= 2;
  ode_solver_rkf45step solver(neqn, setup);
  setup.energy0 = solver.state_energy(s.y, s.yp);
  ode_solver_rkf45step pumped(neqn, setup);
  swap_rhs f;
  double t = 0.0;
  long steps = 0;
  for (auto _ : st) {
    t = pumped.integrate(f, s.y, s.yp, t, t + setup.dt).t;
    ++steps;
  }
  report(st, steps, f.evaluations);
}
BENCHMARK(bm_rkf45_step)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
