#pragma once
/// The bathymetry table of the variable-depth runs (`BATHYMETRY_FILE`) at the x of the run's
/// grids: read once (physics/data_table.hpp) and interpolated linearly at every x of the plain
/// grid and of the dealiased grid.
///
/// The table holds water depths: x strictly increasing, from at most 0 to at least the last x of
/// the dealiased grid (nxd - 1) dxd, which reaches furthest (the model forms its nonlinear terms
/// there); depths positive, and normal 4-byte reals (1.2E-38 to 3.4E+38), as the depth H must be.
#include <optional>
#include <string>
#include <vector>

#include "numerics/grid.hpp"

namespace nerix {

/// A bathymetry at the x of both grids [m].
struct bathymetry_on_grids {
  std::vector<double> plain;      ///< at the plain grid's x_vector (nx values)
  std::vector<double> dealiased;  ///< at the dealiased grid's x_vector (nxd values)
};

/// The table of `file` (trailing blanks ignored) at the x of both grids, for the depth component.
/// A table it cannot use ends the run with "Error reading file <name>, line <n>: ...": a depth
/// that is not positive or not a normal 4-byte real (on its line, as the file is read), fewer
/// than two lines (no line named), positions out of order (the line of the x that breaks the
/// order and the neighbour it is compared with) or a grid x outside the table (the first or last
/// line, and the grid x it misses, named as a point of the dealiased grid where only that grid
/// reaches it); a line that is no data line ends it as data_table.hpp says.
bathymetry_on_grids read_bathymetry(const std::string& file, const grid& plain, const grid& dealiased);

/// As `read_bathymetry` for a look ahead made before the depth component reads the table:
/// nothing, and no word, where that component will refuse the table for a depth it does not take,
/// too few lines, positions out of order or a grid x outside it (its refusal is left to it). A
/// line that is no data line ends the run here as it does there.
std::optional<bathymetry_on_grids> bathymetry_if_usable(const std::string& file, const grid& plain,
                                                        const grid& dealiased);

/// As `bathymetry_if_usable` at the one point x [m], for a look ahead made before the grids are
/// built: the table interpolated linearly at x, as the depth component interpolates it at a grid
/// x; nothing, and no word, for a table of a depth that component does not take, fewer than two
/// lines, positions out of order, or one that does not reach x.
std::optional<double> bathymetry_depth_if_usable(const std::string& file, double x);

}  // namespace nerix
