// Speed of whole HOSM advances beside the transforms of their right-hand sides: what the
// integrators cost around each evaluation; and what the judgements of the output path add to an
// output.
//
// The reference seas: JONSWAP Hs 5 m, Tp 10 s, gamma 3.3, deep water, the largest wavenumber 8
// times the peak wavenumber in each direction, order M = 3 with full dealiasing (FX = FY = M);
// long-crested on 1024 points and short-crested (cos^4 spreading) on 128 x 128 points, with the
// tolerances of the examples (RELT 1e-6, ABST 1e-10) and DT = 0.1 s for "rkf45_step". Each
// iteration advances the model over one output interval of 1 s (the first interval, with the
// start of the integration, is run before the timing). Every iteration also runs, on bare FFTW
// plans, as many sets of one evaluation's transforms as the advance made evaluations, so both see
// the same load of the machine. Counters:
//   evals        right-hand-side evaluations per advance;
//   us/eval      time of the advance per evaluation, in microseconds;
//   fft_us/eval  time of one evaluation's bare transforms, in microseconds;
//   ratio        us/eval over fft_us/eval: the cost of a whole advance in units of its
//                transforms (1 would mean nothing but transforms);
//   order        "ode113" only: the mean order of the Adams steps at the ends of the advances.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "framework/listing.hpp"
#include "framework/scratch_dir.hpp"
#include "initial_conditions/initial_condition.hpp"
#include "input/input_parameters.hpp"
#include "numerics/fft.hpp"
#include "numerics/grid.hpp"
#include "numerics/random.hpp"
#include "ode/ode_solver_ode113.hpp"
#include "run/judgement/energy_judgement.hpp"
#include "run/wave_model_factory.hpp"
#include "run/judgement/written_potential.hpp"
#include "transform_floor.hpp"
#include "wave_models/wave_model_integrated.hpp"

namespace nerix {
namespace {

constexpr const char* solvers[] = {"ode113", "rkf45", "rkf45_step"};
constexpr double output_interval = 1.0;

std::string wisdom_path() { return testing::process_wisdom_file(); }

// Argument 0: the dimension; argument 1: the points along x (and y on a two-dimensional grid);
// argument 2: the integrator (index into `solvers`).
input_parameters reference_sea(const benchmark::State& state) {
  input_parameters in;
  namelist_record& r = in.NML;
  const int ndim = static_cast<int>(state.range(0));
  r.SOLVER = "HOSM";
  r.M = 3;
  r.ODESOLVER = solvers[state.range(2)];
  r.RELT = 1.0e-6;
  r.ABST = 1.0e-10;
  r.DT = 0.1;
  r.ITYPE = 1;
  r.HS = 5.0;
  r.TP = 10.0;
  r.GAMMAJ = 3.3;
  r.H = -1.0;
  r.NDIM = ndim;
  r.NX = static_cast<int>(state.range(1));
  r.NY = ndim == 2 ? r.NX : 1;
  r.KXMAX = -8.0;
  r.KYMAX = ndim == 2 ? -8.0 : 0.0;
  r.TMAX = 100.0;
  r.SF_NOUT = 101;
  r.RAND_SEED = 1;
  in.check();
  return in;
}

// The run's objects as the run driver makes them, up to the wave model.
struct run_fixture {
  listing_capture quiet;
  input_parameters in;
  grid plain, dealiased;
  random_stream random;
  fft_layer fft;
  run_models models;

  explicit run_fixture(const benchmark::State& state)
      : in(reference_sea(state)),
        plain(in.NML.NX, in.NML.NY, in.NML.KXMAX, in.NML.KYMAX, 1, 1, in.NML.G, in.NML.H),
        dealiased(in.NML.NX, in.NML.NY, in.NML.KXMAX, in.NML.KYMAX, in.NML.FX, in.NML.FY, in.NML.G, in.NML.H),
        random(in.NML.RAND_SEED),
        fft(plain, dealiased, wisdom_path()) {
    const auto ic = make_initial_condition(in, plain, fft, random);
    models = make_wave_model(in, plain, dealiased, fft, ic.get());
  }
};

void BM_hosm_advance(benchmark::State& state) {
  run_fixture run(state);
  wave_model& model = *run.models.model;
  bench::transform_floor floor({run.in.NML.M, run.plain.ndim}, run.plain.nx, run.plain.ny, run.dealiased.nx,
                               run.dealiased.ny);
  double t = output_interval;
  model.advance(t);
  using clock = std::chrono::steady_clock;
  clock::duration advance_time{}, fft_time{};
  long evaluations = 0;
  const auto* adams =
      dynamic_cast<const ode_solver_ode113*>(&dynamic_cast<wave_model_integrated&>(model).solver());
  double orders = 0.0;
  for (auto _ : state) {
    const long before = model.nfev;
    const auto start = clock::now();
    t += output_interval;
    model.advance(t);
    const auto spent = clock::now() - start;
    const long made = model.nfev - before;
    for (long e = 0; e < made; ++e) fft_time += floor.one_evaluation();
    advance_time += spent;
    evaluations += made;
    state.SetIterationTime(std::chrono::duration<double>(spent).count());
    if (adams) orders += adams->last_order();
    if (model.iflag != 2) state.SkipWithError("the integrator did not reach the output time");
  }
  const double evals = static_cast<double>(evaluations);
  const double advance_us = std::chrono::duration<double, std::micro>(advance_time).count() / evals;
  const double fft_us = std::chrono::duration<double, std::micro>(fft_time).count() / evals;
  state.counters["evals"] = evals / static_cast<double>(state.iterations());
  state.counters["us/eval"] = advance_us;
  state.counters["fft_us/eval"] = fft_us;
  state.counters["ratio"] = advance_us / fft_us;
  if (adams) state.counters["order"] = orders / static_cast<double>(state.iterations());
  state.SetLabel(solvers[state.range(2)]);
}
BENCHMARK(BM_hosm_advance)
    ->ArgsProduct({{1}, {1024}, {0, 1, 2}})
    ->ArgsProduct({{2}, {128}, {0, 1, 2}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The judgements made at an output time of the reference seas ("ode113"), against what a spatial
// output computes anyway: the kinematics brought to the model's time and the potential at z = 0
// formed. Each iteration advances the model by 0.1 s untimed (so that no cache of the model or the
// kinematics answers for the next time) and then times, in turn: the output's own potential, the
// energy judgement (every output time), and the judgement of the written potential (every spatial
// output; its potential then comes from the kinematics' cache, as when the recorder asks for it).
// Counters, in microseconds per output: output_us, energy_us, potential_us.
void BM_output_judgements(benchmark::State& state) {
  run_fixture run(state);
  wave_model& model = *run.models.model;
  kinematics& kin = *run.models.kin;
  auto energy = energy_judgement::for_run(run.in, model);
  auto potential = written_potential_judgement::for_run(run.in, run.plain);
  if (!energy || !potential) {
    state.SkipWithError("the reference sea is not judged");
    return;
  }
  spectrum2d phi(run.plain.nxh, run.plain.ny);
  using clock = std::chrono::steady_clock;
  clock::duration output_time{}, energy_time{}, potential_time{};
  double t = 0.0;
  for (auto _ : state) {
    t += 0.1;
    model.advance(t);
    const auto start = clock::now();
    kin.update(t);
    kin.get_phi_hat_into(0.0, phi);
    const auto output_done = clock::now();
    energy->judge(model);
    const auto energy_done = clock::now();
    potential->judge(model, kin);
    const auto potential_done = clock::now();
    output_time += output_done - start;
    energy_time += energy_done - output_done;
    potential_time += potential_done - energy_done;
    state.SetIterationTime(std::chrono::duration<double>(potential_done - output_done).count());
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["output_us"] = std::chrono::duration<double, std::micro>(output_time).count() / n;
  state.counters["energy_us"] = std::chrono::duration<double, std::micro>(energy_time).count() / n;
  state.counters["potential_us"] = std::chrono::duration<double, std::micro>(potential_time).count() / n;
}
BENCHMARK(BM_output_judgements)
    ->ArgsProduct({{1}, {1024, 8192}, {0}})
    ->ArgsProduct({{2}, {128}, {0}})
    ->Iterations(40)  // the untimed advances are most of the time: a fixed count bounds it
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace nerix
