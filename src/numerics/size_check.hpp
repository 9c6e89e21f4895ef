#pragma once
/// Guard for the 32-bit point counts of the grids and the FFT layer.
///
/// The sizes are 32-bit integers throughout (they are also FFTW's `int` dimensions); a product
/// such as nx*ny that does not fit would wrap and make every array too short, so it is refused.
#include <climits>

#include "framework/fatal.hpp"
#include "framework/listing.hpp"

namespace nerix {

/// Returns `value` as an int, or prints a line naming `what` and ends the run when it does not
/// fit a 32-bit signed integer.
inline int checked_size(long long value, const char* what) {
  if (value > INT_MAX || value < INT_MIN) {
    print_line("Grid too large: ", what, " = ", value, " does not fit a 32-bit integer.");
    error_stop();
  }
  return static_cast<int>(value);
}

}  // namespace nerix
