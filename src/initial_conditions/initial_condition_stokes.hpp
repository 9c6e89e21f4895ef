#pragma once
/// The Stokes-wave initial condition of ITYPE 101 (a regular wave from Stokes theory evaluated on
/// the grid). The factory reaches it only through `make_initial_condition_stokes`.
#include <memory>

#include "initial_conditions/initial_condition.hpp"

namespace nerix {

/// The initial condition of ITYPE 101, with the arguments of `make_initial_condition`.
std::unique_ptr<initial_condition> make_initial_condition_stokes(const input_parameters& input,
                                                                 const grid& plain, fft_layer& fft,
                                                                 random_stream& random);

}  // namespace nerix
