#include "regular_waves/wave_limits.hpp"

#include <gtest/gtest.h>

#include "regular_setup.hpp"

namespace nerix {
namespace {

using test::pi;

// The highest steady wave joins the computed highest deep-water wave, H/L = 0.141063 (J. M.
// Williams, "Limiting gravity waves in water of finite depth", Phil. Trans. R. Soc. Lond. A 302
// (1981)), to the highest solitary wave, H/d = 0.8332 (Williams 1981; Hunter and Vanden-Broeck
// 1983), published values the fit takes on at its ends. No wave in finite depth is higher than the
// deep-water one. The fit's values in between are its own and are not restated here.
TEST(HighestSteadyWave, FromDeepWaterToTheSolitaryWave) {
  struct limit_case {
    double length, depth, height, tolerance;
  };
  const limit_case cases[] = {
      {150.0, -1.0, 0.141063 * 150.0, 5e-7 * 150.0},   // infinite depth, to the digits published
      {150.0, 0.0, 0.141063 * 150.0, 5e-7 * 150.0},    // a depth of 0 means infinite too
      {100.0, 1000.0, 0.141063 * 100.0, 1e-3 * 14.1},  // finite but deep: the same wave
      {1e5, 1.0, 0.8332, 1e-3},                        // L/d = 1e5: the solitary wave
      {100.0, 1e-110, 0.8332e-110, 1e-113},            // a cube of L/d that a double cannot hold
      // Near k d = 4.6 the fit lies 0.4 % above the deep-water wave, which caps it.
      {100.0, 4.6 * 100.0 / (2.0 * pi), 0.141063 * 100.0, 1e-12},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(highest_steady_wave(c.length, c.depth), c.height, c.tolerance) << c.length << " " << c.depth;
  }
}

}  // namespace
}  // namespace nerix
