#include "regular_waves/wave_limits.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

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
// Found to rounding along the grid wavenumber nearest the wave vector, whichever way it runs, with
// its second harmonic on the Nyquist column or row, on short-crested grids of odd and even sizes;
// a cosine off the harmonics counts with its amplitude as the rest, also where it stands on a
// column whose wavenumber less nx would be a harmonic (the trigonometric interpolant takes it
// as its own; only the Nyquist column holds both). A wave vector off the grid wavenumbers takes
// the nearest one (its misfit reported in spacings); one nearer 0 than any has no harmonics.
TEST(SurfaceHeightAlongWave, FindsTheCrestAndTroughBetweenTheSamples) {
  struct along_case {
    const char* name;
    int nx, ny;
    double bx, by;     // wave vector in units of dkx, dky
    int off_x, off_y;  // a cosine of amplitude 0.01 off the harmonics (0, 0: none)
    bool has_harmonics;
    double misfit;
  };
  const along_case cases[] = {
      {"one_wavelength", 16, 1, 1.0, 0.0, 0, 0, true, 0.0},
      {"second_harmonic_on_nyquist", 8, 1, 2.0, 0.0, 0, 0, true, 0.0},
      {"against_x", 16, 1, -3.0, 0.0, 5, 0, true, 0.0},
      // Column 4 is kx = 4 dkx; 4 - 16 = -12 would be the fourth harmonic of -3 dkx.
      {"off_the_harmonics_on_an_alias_column", 16, 1, -3.0, 0.0, 4, 0, true, 0.0},
      {"oblique_even_by_even", 8, 6, 1.0, 1.0, 3, 0, true, 0.0},
      // The second harmonic (4, 2) on the Nyquist column off its row 0: its conjugate (4, -2).
      {"oblique_second_harmonic_on_nyquist", 8, 6, 2.0, 1.0, 0, 0, true, 0.0},
      // The second harmonic (2, 2) on the Nyquist row of ny = 4, which holds ky = -2 dky as well.
      {"second_harmonic_on_nyquist_row", 16, 4, 1.0, 1.0, 0, 0, true, 0.0},
      // The second harmonic (4, 2) at the corner of the Nyquist column and the Nyquist row.
      {"second_harmonic_on_both_nyquists", 8, 4, 2.0, 1.0, 0, 0, true, 0.0},
      {"along_y_odd", 4, 7, 0.0, 1.0, 1, 1, true, 0.0},
      {"off_the_grid_wavenumbers", 16, 1, 1.4, 0.0, 0, 0, true, 0.4},
      {"off_in_y", 8, 6, 1.0, 1.0002, 0, 0, true, 2e-4},
      {"longer_than_twice_the_domain", 16, 1, 0.3, 0.0, 0, 0, false, 0.3},
  };
  const double a = 1.0, b = 0.4;
  const double exact = (a + b) + (b + a * a / (8.0 * b));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const double dkx = 0.3, dky = 0.2;
    const grid g(c.nx, c.ny, 0.5 * c.nx * dkx, c.ny > 1 ? 0.5 * c.ny * dky : 0.0, 1, 1, 9.81, -1.0);
    spectrum2d eta_hat(g.nxh, g.ny);
    const bool has_off = c.off_x != 0 || c.off_y != 0;
    if (c.has_harmonics) {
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
    EXPECT_EQ(h.has_harmonics, c.has_harmonics);
    EXPECT_NEAR(h.misfit, c.misfit, 1e-12);
    if (c.has_harmonics) {
      EXPECT_NEAR(h.along, exact, 1e-12);
      EXPECT_NEAR(h.other, has_off ? 0.01 : 0.0, 1e-15);
    } else {
      EXPECT_EQ(h.along, 0.0);
      EXPECT_NEAR(h.other, a + b, 1e-15);
    }
  }
}

// The Stokes start is judged on every height the surface carried can have: between along - 2 other
// and along + 2 other (the waves off the harmonics add up to `other` at a crest and take as much
// at a trough), each within 1 % of wave_height. A wave of harmonics 0.995 H high with other waves
// of 0.004 H can be 0.987 H high: refused, although along - other, 0.991 H, and along + 2 other,
// 1.003 H, are within the bound; with other waves of 0.002 H it runs (0.991 H to 0.999 H).
TEST(StokesStartHeight, EveryHeightTheSurfaceCanHaveMustBeWithinOnePercent) {
  struct bound_case {
    const char* name;
    double other;  // amplitude of a cosine off the harmonics, in units of H
    const char* refusal;
  };
  const bound_case cases[] = {
      {"just_inside", 0.002, nullptr},
      {"trough_outside", 0.004, "is 1.974 to 2.006 m high"},
  };
  const double dkx = 0.3, height = 2.0;
  const grid g(16, 1, 8 * dkx, 0.0, 1, 1, 9.81, -1.0);
  input_parameters in;
  in.NML.SOLVER = "Linear";
  in.NML.ORDER = 1;
  in.NML.WAVE_HEIGHT = height;
  in.NML.WAVE_LENGTH = 2.0 * pi / (3.0 * dkx);
  in.NML.WAVE_DIR = 0.0;
  for (const bound_case& c : cases) {
    SCOPED_TRACE(c.name);
    spectrum2d eta_hat(g.nxh, g.ny);
    put_cosine(eta_hat, g, 3, 0, 0.5 * 0.995 * height);
    put_cosine(eta_hat, g, 5, 0, c.other * height);
    if (c.refusal == nullptr) {
      EXPECT_NO_THROW(check_stokes_start_height(in, g, eta_hat));
    } else {
      const std::string listing =
          test::listing_of_error_stop([&] { check_stokes_start_height(in, g, eta_hat); });
      EXPECT_NE(listing.find(c.refusal), std::string::npos) << listing;
    }
  }
}

// A Stokes start a little off the grid's wavenumbers runs on the grid wavenumber nearest its own,
// which is not quite the wave asked: the listing names the wave the model carries (3 dkx = 0.9 on
// dkx = 0.3, 2 pi/0.9 = 6.981317008 m long; in two dimensions (0.9, 0.2) on dky = 0.2, 6.815071326 m
// in the direction atan(0.2/0.9) = 12.52880771 degrees) and the waves the jump leaves. A wave on
// the grid wavenumber is carried as asked, and nothing is said.
TEST(StokesStartHeight, AWaveOffTheGridThatRunsNamesTheWaveCarried) {
  struct carried_case {
    const char* name;
    int ny;
    double misfit;  // of kx/dkx and ky/dky from 3 and 1
    std::vector<const char*> lines;
  };
  const carried_case cases[] = {
      {"on_the_grid", 1, 0.0, {}},
      {"off_along_x",
       1,
       0.003,
       {"Info:\n       The Stokes start (itype = 101) is not quite periodic on the grid: the model carries "
        "it\n"
        "       on the grid's wavenumber nearest its own, as a wave 6.981317008 m long (wave_length = ",
        "with the jump at the edge of the domain as other waves of up to 0.002 m."}},
      {"off_in_two_dimensions",
       6,
       0.003,
       {"as a wave 6.815071326 m long (wave_length = ",
        "       in the direction 12.52880771 degrees (wave_dir = "}},
  };
  const double dkx = 0.3, dky = 0.2, height = 2.0;
  for (const carried_case& c : cases) {
    SCOPED_TRACE(c.name);
    const grid g(16, c.ny, 8 * dkx, c.ny > 1 ? 0.5 * c.ny * dky : 0.0, 1, 1, 9.81, -1.0);
    const double kx = (3.0 + c.misfit) * dkx;
    const double ky = c.ny > 1 ? (1.0 + c.misfit) * dky : 0.0;
    input_parameters in;
    in.NML.SOLVER = "Linear";
    in.NML.ORDER = 1;
    in.NML.WAVE_HEIGHT = height;
    in.NML.WAVE_LENGTH = 2.0 * pi / std::hypot(kx, ky);
    in.NML.WAVE_DIR = std::atan2(ky, kx) * 180.0 / pi;
    spectrum2d eta_hat(g.nxh, g.ny);
    put_cosine(eta_hat, g, 3, c.ny > 1 ? 1 : 0, 0.5 * height);
    put_cosine(eta_hat, g, 5, 0, c.misfit > 0.0 ? 0.002 : 0.0);
    listing_capture capture;
    EXPECT_NO_THROW(check_stokes_start_height(in, g, eta_hat));
    const std::string listing = capture.text();
    if (c.lines.empty()) {
      EXPECT_EQ(listing, "");
    }
    for (const char* line : c.lines)
      EXPECT_NE(listing.find(line), std::string::npos) << line << "\n" << listing;
  }
}

// A Stokes start off the grid's wavenumbers is named as such when the waves off its harmonics
// alone break the 1 %, with the KXMAX and KYMAX that hold whole numbers of wavelengths (the wave
// (0.72, 0.2) on dkx = 0.3, dky = 0.2 is 2.4 and 1 spacings: 2 and 1 wavelengths fit with
// kxmax = 8 0.72/(2 2) = 1.44 and kymax = 0.6); a wave beyond the grid's largest wavenumber is
// named as one the grid cannot carry. Waves off the harmonics of more than half the wave's
// height can cancel it: its lowest height is then 0, never a negative bound.
TEST(StokesStartHeight, AWaveOffTheGridIsNamedWithTheDomainThatFits) {
  struct off_case {
    const char* name;
    int nx, ny;
    double kx, ky;
    std::vector<const char*> lines;
    double other_share = 0.3;  // the waves off the harmonics, in wave heights
  };
  const off_case cases[] = {
      {"not_periodic",
       8,
       6,
       0.72,
       0.2,
       {"Error: The Stokes start (itype = 101) is not periodic on the grid:",
        "2.4 and 1.0 times the grid's dkx and dky, which must be whole numbers, not both 0,",
        "As solver 'Linear' carries it, it is 0.8 to 3.2 m high from crest to trough,",
        "the wave in x and y: kxmax = 1.44 and kymax = 0.6 hold 2 and 1."}},
      {"cancelled_where_out_of_phase",
       8,
       6,
       0.72,
       0.2,
       {"As solver 'Linear' carries it, it is 0.0 to 4.4 m high from crest to trough,"},
       0.6},
      {"beyond_the_grid",
       16,
       1,
       3.0,
       0.0,
       {"Error: The Stokes start (itype = 101) is shorter than the grid carries:",
        "k cos(wave_dir) = 3.0 (k = 2 pi/wave_length) lies beyond kxmax = 2.4,"}},
  };
  for (const off_case& c : cases) {
    SCOPED_TRACE(c.name);
    const double dkx = 0.3, dky = 0.2, height = 2.0;
    const grid g(c.nx, c.ny, 0.5 * c.nx * dkx, c.ny > 1 ? 0.5 * c.ny * dky : 0.0, 1, 1, 9.81, -1.0);
    input_parameters in;
    in.NML.SOLVER = "Linear";
    in.NML.ORDER = 1;
    in.NML.WAVE_HEIGHT = height;
    in.NML.WAVE_LENGTH = 2.0 * pi / std::hypot(c.kx, c.ky);
    in.NML.WAVE_DIR = std::atan2(c.ky, c.kx) * 180.0 / pi;
    // The jump at the edges as the grid carries it: waves off the harmonics.
    spectrum2d eta_hat(g.nxh, g.ny);
    put_cosine(eta_hat, g, 2, c.ny > 1 ? 1 : 0, 0.5 * height);
    put_cosine(eta_hat, g, 3, 0, c.other_share * height);
    const std::string listing =
        test::listing_of_error_stop([&] { check_stokes_start_height(in, g, eta_hat); });
    for (const char* line : c.lines)
      EXPECT_NE(listing.find(line), std::string::npos) << line << "\n" << listing;
  }
}

}  // namespace
}  // namespace nerix
