#pragma once
/// The optional physics components of the HOSM model: the breaking treatment acting in the
/// right-hand side, the variable-depth vertical velocity and the wave-maker influx.
///
/// The interfaces live with the components (physics/hosm_components.hpp); the factories below
/// are the one place where a concrete component is chosen. The model calls them from its
/// constructor in its fixed order (depth, influx, depth set-up, breaking) and owns what they
/// return.
#include <memory>
#include <optional>
#include <span>

#include "input/input_parameters.hpp"
#include "numerics/fft.hpp"
#include "numerics/grid.hpp"
#include "physics/hosm_components.hpp"

namespace nerix {

/// The breaking component for `BREAKING` 4, 5 or 6 (physics/breaking.hpp); an empty pointer for
/// 1 to 3, whose filters act in the fixed-step integrator, not in the right-hand side. Any other
/// value ends the run with one line. `fft`: the run's FFT layer (not null), which the component
/// keeps for its transforms on the dealiased grid; it must outlive the component.
std::unique_ptr<hosm_breaking> make_hosm_breaking(const input_parameters& input, const grid& dealiased,
                                                  fft_layer* fft);

/// The depth component for `VARDEPTH` 1 or 2 (physics/depth.hpp), from `BATHYMETRY_FILE`, `MB`
/// and `ALPHA_DEPTH`; any other value ends the run with one line. `fft` as for breaking.
std::unique_ptr<hosm_depth> make_hosm_depth(const input_parameters& input, const grid& plain,
                                            const grid& dealiased, fft_layer* fft);

/// The influx component for `INFLUXING` 1 (physics/influx.hpp); any other value ends the run with
/// one line. `local_depth` (nx values along x) is the depth component's bathymetry when the
/// depth varies, otherwise the input depth `H` applies.
std::unique_ptr<hosm_influx> make_hosm_influx(const input_parameters& input, const grid& plain,
                                              std::optional<std::span<const double>> local_depth);

}  // namespace nerix
