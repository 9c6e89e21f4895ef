#include "regular_waves/wave_limits.hpp"

#include <gtest/gtest.h>

#include <cmath>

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

// ---- The height of a surface along a regular wave ---------------------------------------------

// Lays A cos(mx dkx x + my dky y) on the half spectrum of `g` in its documented layout: (A/2) at
// column mx and the row of my for 0 < mx < nx/2 (a negative mx through the mirror (-mx, -my)),
// A/2 at both rows +-my of column 0 and of the Nyquist column of an even nx (A there for my = 0).
void put_cosine(spectrum2d& s, const grid& g, int mx, int my, double amplitude) {
  if (mx < 0) {
    mx = -mx;
    my = -my;
  }
  auto row = [&](int m) { return m >= 0 ? m : g.ny + m; };
  if (mx == 0) {
    s(0, row(my)) += 0.5 * amplitude;
    s(0, row(-my)) += 0.5 * amplitude;
  } else if (g.nx_even && mx == g.nx / 2) {
    s(mx, row(my)) += my == 0 ? amplitude : 0.5 * amplitude;
    if (my != 0) s(mx, row(-my)) += 0.5 * amplitude;
  } else {
    s(mx, row(my)) += 0.5 * amplitude;
  }
}

// eta = a cos(theta) + b cos(2 theta) with b > a/4 has its crest a + b at theta = 0 and its
// troughs -b - a^2/(8b) at cos(theta) = -a/(4b): for a = 1, b = 0.4 a height of 2.1125, at a
// phase (2.2459) no grid point hits; the grid samples of one wavelength on 16 points show 2.1071.
// Found to rounding along the wave vector (bx dkx, by dky), whichever way it runs, with its second
// harmonic on the Nyquist column, on short-crested grids of odd and even sizes; a cosine off the
// wave's harmonics counts with its amplitude as the rest, and a wave vector that is no grid
// wavenumber (to 1e-4 of the spacings) leaves every mode to the rest.
TEST(SurfaceHeightAlongWave, FindsTheCrestAndTroughBetweenTheSamples) {
  struct along_case {
    const char* name;
    int nx, ny;
    double bx, by;     // wave vector in units of dkx, dky
    int off_x, off_y;  // a cosine of amplitude 0.01 off the harmonics (0, 0: none)
    bool periodic;
  };
  const along_case cases[] = {
      {"one_wavelength", 16, 1, 1.0, 0.0, 0, 0, true},
      {"second_harmonic_on_nyquist", 8, 1, 2.0, 0.0, 0, 0, true},
      {"against_x", 16, 1, -3.0, 0.0, 5, 0, true},
      {"oblique_even_by_even", 8, 6, 1.0, 1.0, 3, 0, true},
      // The second harmonic (4, 2) on the Nyquist column off its row 0: its conjugate (4, -2).
      {"oblique_second_harmonic_on_nyquist", 8, 6, 2.0, 1.0, 0, 0, true},
      // The second harmonic (2, 2) on the Nyquist row of ny = 4, which holds ky = -2 dky as well.
      {"second_harmonic_on_nyquist_row", 16, 4, 1.0, 1.0, 0, 0, true},
      // The second harmonic (4, 2) at the corner of the Nyquist column and the Nyquist row.
      {"second_harmonic_on_both_nyquists", 8, 4, 2.0, 1.0, 0, 0, true},
      {"along_y_odd", 4, 7, 0.0, 1.0, 1, 1, true},
      {"no_grid_wavenumber", 16, 1, 1.5, 0.0, 0, 0, false},
      // Just inside and just outside the 1e-4 to which the wave vector is taken as a grid one.
      {"grid_wavenumber_to_5e-5", 16, 1, 1.00005, 0.0, 0, 0, true},
      {"off_by_2e-4", 8, 6, 1.0, 1.0002, 0, 0, false},
  };
  const double a = 1.0, b = 0.4;
  const double exact = (a + b) + (b + a * a / (8.0 * b));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const double dkx = 0.3, dky = 0.2;
    const grid g(c.nx, c.ny, 0.5 * c.nx * dkx, c.ny > 1 ? 0.5 * c.ny * dky : 0.0, 1, 1, 9.81, -1.0);
    spectrum2d eta_hat(g.nxh, g.ny);
    const bool has_off = c.off_x != 0 || c.off_y != 0;
    if (c.periodic) {
      const int bx = static_cast<int>(std::lround(c.bx)), by = static_cast<int>(std::lround(c.by));
      put_cosine(eta_hat, g, bx, by, a);
      put_cosine(eta_hat, g, 2 * bx, 2 * by, b);
    } else {
      put_cosine(eta_hat, g, 1, 0, a);
      put_cosine(eta_hat, g, 2, 0, b);
    }
    if (has_off) put_cosine(eta_hat, g, c.off_x, c.off_y, 0.01);
    eta_hat(0, 0) = complex(0.7, 0.0);  // the mean level is no part of the height
    const height_along_wave h = surface_height_along_wave(g, eta_hat, c.bx * dkx, c.by * dky);
    EXPECT_EQ(h.periodic, c.periodic);
    if (c.periodic) {
      EXPECT_NEAR(h.along, exact, 1e-12);
      EXPECT_NEAR(h.other, has_off ? 0.01 : 0.0, 1e-15);
    } else {
      EXPECT_EQ(h.along, 0.0);
      EXPECT_NEAR(h.other, a + b, 1e-15);
    }
  }
}

}  // namespace
}  // namespace nerix
