#include "run/input_check_sea_height.hpp"

#include <numbers>
#include <string_view>

#include "framework/format.hpp"
#include "framework/listing.hpp"
#include "run/input_check_blocks.hpp"

namespace nerix {

using namespace input_check;

// A significant wave height scales the variance of a spectrum, hs^2/16: a negative one would pass
// as its magnitude. 0 is a sea without waves.
void refuse_negative_height(const char* key, double hs) {
  if (!(hs >= 0.0)) refuse(key, hs, "the significant wave height must not be negative.");
}

// A random sea in finite depth cannot be higher than the depth lets it be: its waves break and
// the surf zone keeps the height in proportion to the depth. The bound is the saturated height of
// the inner surf zone, Hrms = 0.42 h (Thornton and Guza, 1983, J. Geophys. Res. 88(C10),
// 5925-5938), as a significant wave height Hs = sqrt(2) Hrms (Rayleigh distributed heights):
// Hs <= 0.594 h. Above it the linear sea has troughs near the bed and the second-order sea bound
// waves larger than the free ones. `what` names the height: the key and, for crossing seas, how
// it is formed.
constexpr double depth_limited_rms_ratio = 0.42;

void check_depth_limited_height(const namelist_record& r, std::string_view what) {
  if (!(r.H > 0.0)) return;
  const double limit = std::numbers::sqrt2 * depth_limited_rms_ratio * r.H;
  if (r.HS <= limit) return;
  print_line(header_inconsistent);
  print_line("       ", what, " = ", r.HS, " is above the depth limit of a random sea in depth h = ", r.H,
             ", 0.594 h = ", free_form_rounded(limit, 6), ".");
  print_line("       The limit is the significant wave height of the saturated surf zone, sqrt(2) times");
  print_line("       Hrms = 0.42 h (Thornton and Guza, 1983). Lower the height or deepen the water.");
  print_line(illegal_combination);
  error_stop();
}

}  // namespace nerix
