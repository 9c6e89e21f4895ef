#include "run/input_check/input_check_regular.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>

#include "framework/format.hpp"
#include "framework/listing.hpp"
#include "regular_waves/wave_limits.hpp"
#include "run/input_check/input_check_blocks.hpp"

namespace nerix {

using namespace input_check;

namespace {
constexpr double pi = std::numbers::pi;
constexpr double two_pi = 2.0 * std::numbers::pi;
}  // namespace

// Group 4, regular waves: a steady wave of length WAVE_LENGTH in direction WAVE_DIR on a grid of
// 2*ORDER+1 ("Stokes") or 2*ORDER ("Fenton") points per axis spanning one wavelength along the
// direction of travel; no initial condition is built.
void normalise_regular_wave(namelist_record& r, bool stokes) {
  r.ITYPE = 0;
  r.FX = 1;
  r.FY = 1;
  r.M = 1;
  r.NDIM = 2;
  // Formed in 64 bits and wrapped to the key's 32 bits, so an absurd order gives a size that
  // group 10 rejects instead of an overflow.
  r.NX = static_cast<std::int32_t>(stokes ? 2LL * r.ORDER + 1 : 2LL * r.ORDER);
  r.NY = r.NX;
  const double theta = pi * r.WAVE_DIR / 180.0;
  r.KXMAX = std::cos(theta) * pi * r.NX / r.WAVE_LENGTH;
  if (r.WAVE_DIR == 0.0 || std::abs(r.WAVE_DIR) == 180.0) {
    r.NDIM = 1;
    r.NY = 1;
    r.KYMAX = 0.0;
  } else {
    r.KYMAX = std::sin(theta) * pi * r.NY / r.WAVE_LENGTH;
  }
}

// Group 4, regular waves (and the Stokes start of ITYPE 101): a wave of permanent form breaks
// at a limiting height for its length and depth. Given a height far beyond it, the Stokes series
// still sums to a surface (with secondary crests hundreds of metres high in shallow water) and
// the stream-function iteration may settle on a surface that is no wave at all, so such a height
// is refused here. The limit is the highest steady wave, from Fenton's fit of the computed
// highest waves (0.141063 L in deep water; Miche's 0.142 tanh(kd) L, the older engineering
// bound, lies up to 13 % above it in intermediate and shallow water and would pass waves that
// cannot exist). In finite depth McCowan's 0.78 h is kept as a second bound: below it in very
// shallow water (L/h above about 27), where the highest waves approach the solitary wave of
// 0.833 h, which neither a Stokes series nor a stream-function series of a usual order
// represents. A height equal to the bound up to rounding passes.
void check_regular_wave_height(const namelist_record& r) {
  const bool finite_depth = r.H > 0.0;
  const double highest = highest_steady_wave(r.WAVE_LENGTH, r.H);
  const double depth_limit = finite_depth ? 0.78 * r.H : std::numeric_limits<double>::infinity();
  if (r.WAVE_HEIGHT <= std::min(highest, depth_limit) * (1.0 + 1e-9)) return;
  print_line(header_inconsistent);
  print_line("       wave_height = ", r.WAVE_HEIGHT,
             " is above the breaking limit of a regular wave of wave_length = ", r.WAVE_LENGTH,
             finite_depth ? " in depth h = " : " in deep water (h <= 0)",
             finite_depth ? free_form(r.H) : std::string(), ".");
  if (finite_depth) {
    print_line("       The limit is the lower of the highest steady wave, ", free_form_rounded(highest, 6),
               " (Fenton's 1990 fit of computed highest waves),");
    print_line("       and the depth limit, 0.78 h = ", free_form_rounded(depth_limit, 6), ".");
  } else {
    print_line("       The limit is the highest steady wave in deep water, 0.141063 wave_length = ",
               free_form_rounded(highest, 6), ".");
  }
  print_line(illegal_combination);
  error_stop();
}

// Group 4, "Fenton": the stream-function solution holds its accuracy in double precision only up
// to an order that falls with the wave's steepness (`streamfunction_order_kh_limit`); above it
// the round-off of the highest harmonics, continued up to the crest, spoils the wave that the
// run writes, and a little higher the iteration no longer converges. Shallow waves, being less
// steep, allow the higher orders they need.
void check_stream_function_order(const namelist_record& r) {
  const double kh = two_pi / r.WAVE_LENGTH * r.WAVE_HEIGHT;
  if (static_cast<double>(r.ORDER) * kh <= streamfunction_order_kh_limit) return;
  // The highest order that the test above admits, found with the same product so that the
  // order named is never itself refused by a rounding of the quotient.
  auto highest_order = static_cast<long long>(std::floor(streamfunction_order_kh_limit / kh));
  while (highest_order > 0 && static_cast<double>(highest_order) * kh > streamfunction_order_kh_limit)
    --highest_order;
  while (static_cast<double>(highest_order + 1) * kh <= streamfunction_order_kh_limit) ++highest_order;
  print_line(header_inconsistent);
  print_line("       order = ", r.ORDER,
             " is above the orders at which the stream-function wave of wave_height = ", r.WAVE_HEIGHT);
  print_line("       and wave_length = ", r.WAVE_LENGTH, " keeps its accuracy in double precision: at most ",
             highest_order, " for this wave");
  print_line("       (order k wave_height <= ", free_form(streamfunction_order_kh_limit),
             ", k = 2 pi/wave_length); a higher order adds round-off or does not converge.");
  print_line(illegal_combination);
  error_stop();
}

}  // namespace nerix
