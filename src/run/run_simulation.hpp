#pragma once
/// One run of the simulation for a checked input record.
#include <string_view>

#include "run/input/input_parameters.hpp"

namespace nerix {

/// Performs one run: builds the grids, the initial sea state, the wave model, its kinematics and
/// the output recorder chosen by the checked input `in`, steps the model through the output
/// times and closes the run. `version` is the program version written into the output files.
/// Returns the run status: 0 when the run reached its end, 1 when its time loop ended early
/// (solver failure or tolerances at their limits). A fatal condition ends the process through
/// `error_stop` instead.
int run_simulation(const input_parameters& in, std::string_view version);

}  // namespace nerix
