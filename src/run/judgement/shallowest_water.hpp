#pragma once
/// The shallowest water a run's model puts its initial sea in, for the depth bound of a random sea
/// (initial_conditions/random_sea_bounds.hpp).
#include "initial_conditions/random_sea_bounds.hpp"
#include "input/input_parameters.hpp"
#include "numerics/grid.hpp"

namespace nerix {

/// The depth H; with a bathymetry (VARDEPTH 1 or 2 under "HOSM", the one model that reads it) the
/// shallowest of H (when finite) and the depths the model uses: the bathymetry interpolated
/// linearly at the x of its plain grid and of its dealiased grid, as the variable-depth component
/// interpolates it. Points of the table between grid points, before x = 0 or beyond the last point
/// of the dealiased grid are no depths the model sees. The depth's place names the grid it lies
/// on: "of its grid", or, for a point of the dealiased grid alone, "of its dealiased grid, the
/// finer grid on which it forms the nonlinear terms of order M = <M>". A table that component
/// refuses (fewer than two lines, x not increasing, grid points outside it, depths that are not
/// positive or no normal 4-byte reals) is left to its messages and judged by H alone; a line that
/// is no data line ends the run as it does there.
sea_depth shallowest_water(const input_parameters& input, const grid& plain, const grid& dealiased);

}  // namespace nerix
