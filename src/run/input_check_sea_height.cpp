#include "run/input_check_sea_height.hpp"

#include "run/input_check_blocks.hpp"

namespace nerix {

using namespace input_check;

// A significant wave height scales the variance of a spectrum, hs^2/16: a negative one would pass
// as its magnitude. 0 is a sea without waves.
void refuse_negative_height(const char* key, double hs) {
  if (!(hs >= 0.0)) refuse(key, hs, "the significant wave height must not be negative.");
}

}  // namespace nerix
