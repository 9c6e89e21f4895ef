#pragma once
/// The input check's bounds on the significant wave height of a random sea.
///
/// A random sea in finite depth cannot be higher than the depth lets it be: its waves break and
/// the surf zone keeps the height in proportion to the depth. The bound is the saturated height of
/// the inner surf zone, Hrms = 0.42 h (Thornton and Guza, 1983), as a significant wave height
/// Hs = sqrt(2) Hrms: Hs <= sqrt(2) 0.42 h = 0.59397 h. It applies to every sea given by its
/// spectrum (JONSWAP, Torsethaugen, crossing seas, a spectrum file) at the depth H and, as such a
/// sea starts with the same height over the whole domain, at the shallowest depth of a bathymetry
/// over the domain.
#include <numbers>
#include <string>
#include <string_view>

#include "input/input_parameters.hpp"

namespace nerix {

/// sqrt(2) 0.42: the depth-limited significant wave height in units of the depth.
inline constexpr double depth_limited_height_ratio = std::numbers::sqrt2 * 0.42;

/// Refuses (`key` = `hs`, "Illegal value in input file.") a significant wave height that is
/// negative or not a number; 0 is a sea without waves.
void refuse_negative_height(const char* key, double hs);

/// `value` as the refusals of the sea heights print it, to six significant digits: a height is
/// judged against the limit as printed, so that one equal to the printed limit passes and every
/// height refused is above it as shown.
double as_printed(double value);

/// A random sea's significant wave height [m] and how the input gives it, for the messages:
/// `subject` names the height with its value ("hs = 6.0").
struct random_sea_height {
  double hs = 0.0;
  std::string subject;
};

/// Refuses (error block, `error_stop`) a sea higher than the depth limit in the depth `h` [m]
/// (nothing when h <= 0, deep water): "<subject> is above the depth limit of a random sea in depth
/// h = <h>, 0.59397 h = <limit>.". The limit applied is the one printed, to six significant
/// digits, so that a height equal to it passes.
void check_depth_limited_height(const random_sea_height& sea, double h);

/// With a bathymetry (VARDEPTH 1 or 2 under "HOSM", the one model that reads it), the same bound
/// at the shallowest depth of BATHYMETRY_FILE over the domain, x from 0 to pi NX/KXMAX, the table
/// interpolated linearly. Needs the keys as groups 7 and 12 leave them (the grid, a one-dimensional
/// run and an existing file). A table that the variable-depth model itself refuses when it reads it
/// (fewer than two lines, x not increasing, depths that are not positive) is left to its messages;
/// a line that is no data line ends the run as there.
void check_depth_limited_height_over_bathymetry(const namelist_record& r, const random_sea_height& sea);

}  // namespace nerix
