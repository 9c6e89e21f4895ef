#pragma once
/// The choice of wave model and kinematics by SOLVER.
#include <cstdint>
#include <memory>

#include "initial_conditions/initial_condition.hpp"
#include "input/input_parameters.hpp"
#include "numerics/array2d.hpp"
#include "numerics/fft.hpp"
#include "numerics/grid.hpp"
#include "wave_models/kinematics.hpp"
#include "wave_models/wave_model.hpp"
#include "wave_models/wave_model_linear.hpp"

namespace nerix {

/// The model objects of one run. The kinematics is bound to `model`; `companion` is the linear
/// model that the second-order kinematics read (absent for the other solvers). `order` is the
/// model order written into the SWD header.
struct run_models {
  std::unique_ptr<wave_model> model;
  std::unique_ptr<kinematics> kin;
  std::unique_ptr<wave_model_linear> companion;
  std::int32_t order = 0;
};

/// Builds the wave model and its kinematics chosen by SOLVER (compared exactly, trailing blanks
/// ignored) from the initial sea state `ic` (absent only for the regular-wave solvers, which need
/// none). The input check admits only the six solver names; any other ends the run.
run_models make_wave_model(const input_parameters& input, const grid& plain, const grid& dealiased,
                           fft_layer& fft, const initial_condition* ic);

}  // namespace nerix
