#pragma once
/// One run of the simulation for a checked input record.
#include <functional>
#include <string_view>

#include "initial_conditions/initial_condition.hpp"
#include "input/input_parameters.hpp"
#include "numerics/fft.hpp"
#include "numerics/grid.hpp"
#include "run/wave_model_factory.hpp"

namespace nerix {

/// Performs one run: builds the grids, the initial sea state, the wave model, its kinematics and
/// the output recorder chosen by the checked input `in`, steps the model through the output
/// times and closes the run. `version` is the program version written into the output files.
/// Returns the run status: 0 when the run reached its end, 1 when its time loop ended early
/// (solver failure or tolerances at their limits). A fatal condition ends the process through
/// `error_stop` instead.
int run_simulation(const input_parameters& in, std::string_view version);

/// What builds the wave model, its kinematics and the model order of a run, from the checked
/// input, the plain and the dealiased grid, the run's transforms and the initial sea state
/// (absent when ITYPE is 0). The objects it returns may keep references to all of these.
using wave_model_maker =
    std::function<run_models(const input_parameters& input, const grid& plain, const grid& dealiased,
                             fft_layer& fft, const initial_condition* ic)>;

/// `run_simulation` with the wave model made by `make_models` in place of `make_wave_model`
/// (the choice by SOLVER); everything else is the same. Lets a caller drive the time loop with a
/// model of its own, for instance one that reports a given solver status.
int run_simulation_with_models(const input_parameters& in, std::string_view version,
                               const wave_model_maker& make_models);

/// Tolerance events (solver status 3) counted so far in this process; the count is never reset
/// between runs, so the seeded runs share its limit.
int tolerance_event_count();
/// Sets that count. The program never calls it; a test uses it to start from a known count.
void set_tolerance_event_count(int count);

}  // namespace nerix
