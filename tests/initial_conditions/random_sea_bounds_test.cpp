// The judgement of a random sea on the variance its grid carries (random_sea_bounds.hpp): the
// spread of the cos^n spreadings against quadrature, the peak against the grid's first cell, the
// spreading kept, the depth limit as printed; and the sea that a spectrum file gives, as the model
// builds it, against the ramp's closed form and against what a fine grid carries of it.
#include "initial_conditions/random_sea_bounds.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/scratch_dir.hpp"
#include "ic_setup.hpp"
#include "initial_conditions/initial_condition_wamspectrum.hpp"
#include "initial_conditions/spectrum.hpp"
#include "initial_conditions/spectrum_file.hpp"
#include "numerics/dispersion.hpp"

namespace nerix {
namespace {

using test::fixture;
using test::gravity;
using test::ic_setup;
using test::listing_of_fatal;
using test::make_input;
using testing::scratch_dir;
using testing::write_file;

constexpr double pi = std::numbers::pi;
constexpr double degree = pi / 180.0;

// ---- Spreads --------------------------------------------------------------------------------------

// sqrt(2 (1 - mean of cos)) of cos^n on |theta| < pi/2, by the midpoint rule.
double spread_by_quadrature(int n) {
  constexpr int points = 200000;
  double weight = 0.0;
  double mean_cos = 0.0;
  for (int q = 0; q < points; ++q) {
    const double t = -0.5 * pi + (q + 0.5) * pi / points;
    const double d = std::pow(std::cos(t), n);
    weight += d;
    mean_cos += d * std::cos(t);
  }
  return std::sqrt(2.0 * (1.0 - mean_cos / weight));
}

TEST(RandomSeaBounds, SpreadOfTheCosPowerSpreading) {
  for (const int n : {0, 1, 2, 4, 8, 20, 80}) {
    SCOPED_TRACE(n);
    EXPECT_NEAR(*cos_power_spread(n), spread_by_quadrature(n), 1e-8);
  }
  // cos^4: 24.92 degrees; the uniform spreading of cos^0 over the half circle: 48.84 degrees.
  EXPECT_NEAR(*cos_power_spread(4) / degree, 24.92, 0.005);
  EXPECT_NEAR(*cos_power_spread(0) / degree, 48.84, 0.005);
  EXPECT_FALSE(cos_power_spread(-1));
}

// A JONSWAP system of height `hs` and peak wavenumber `kp` in deep water, spread as cos^n about
// `direction` (n < 0: along +x, one-dimensional).
struct jonswap_system {
  double hs, kp, direction;
  int n;
  double alpha = jonswap_alpha(2, hs, kp, 3.3, gravity, -1.0);
  parametric_system parametric() const {
    const jonswap_system s = *this;
    parametric_system p;
    p.spectrum = [s](double k) { return jonswap_k(2, k, s.kp, s.alpha, 3.3, gravity, -1.0); };
    if (n >= 0) p.spreading = [s](double theta) { return spreading_function(theta, s.direction, s.n); };
    p.kp = kp;
    return p;
  }
};
std::vector<sea_part> parts_of(const std::vector<jonswap_system>& systems) {
  std::vector<parametric_system> p;
  for (const jonswap_system& s : systems) p.push_back(s.parametric());
  return parts_of_systems(p, systems.front().n >= 0);
}

// Each point of the wavenumber plane belongs to the system whose spectrum is the largest there,
// and each part is measured about its own mean direction: two equal systems share every point,
// systems in opposite directions (whose half circles do not overlap) each keep their own spreading,
// and a system without variance has no part. The parts hold the variance of the sea, hs^2/16 of
// each system, whatever the rule parts it by.
TEST(RandomSeaBounds, ThePartsOfASeaOfSeveralSystems) {
  const double one = *cos_power_spread(4);
  const double kp = 0.05;
  auto variance = [](const std::vector<sea_part>& parts) {
    double v = 0.0;
    for (const sea_part& p : parts) v += p.variance;
    return v;
  };
  {
    const std::vector<sea_part> equal = parts_of({{2.0, kp, 0.0, 4}, {2.0, kp, 0.0, 4}});
    EXPECT_NEAR(equal[0].variance, 0.25, 1e-3);  // each half of (2^2 + 2^2)/16
    EXPECT_NEAR(equal[1].variance, 0.25, 1e-3);
    EXPECT_NEAR(equal[0].spread(), one, 1e-3);
  }
  {
    const std::vector<sea_part> opposite = parts_of({{2.0, kp, 0.3, 4}, {1.0, kp, 0.3 + pi, 4}});
    EXPECT_NEAR(opposite[0].variance, 0.25, 1e-3);
    EXPECT_NEAR(opposite[1].variance, 0.0625, 1e-4);
    EXPECT_NEAR(opposite[0].spread(), one, 1e-3);
    EXPECT_NEAR(opposite[1].spread(), one, 1e-3);
    EXPECT_NEAR(opposite[0].mean_direction(), 0.3, 1e-6);
    EXPECT_NEAR(opposite[1].mean_direction(), 0.3 - pi, 1e-6);
  }
  {
    const std::vector<sea_part> alone = parts_of({{2.0, kp, 1.0, 4}, {0.0, 0.5 * kp, 2.5, 9}});
    EXPECT_EQ(alone[1].variance, 0.0);
    EXPECT_NEAR(alone[0].variance, 0.25, 1e-3);
    EXPECT_NEAR(alone[0].spread(), one, 1e-3);
    EXPECT_NEAR(alone[0].mean_direction(), 1.0, 1e-6);
  }
  {
    // At right angles the systems part the quadrant between them at 45 degrees: each part is
    // narrower than its spreading, the one the mirror of the other.
    const std::vector<sea_part> crossing = parts_of({{2.0, kp, 0.0, 4}, {2.0, kp, 0.5 * pi, 4}});
    EXPECT_NEAR(variance(crossing), 0.5, 1e-3);
    EXPECT_LT(crossing[0].spread(), one);
    EXPECT_NEAR(crossing[1].spread(), crossing[0].spread(), 1e-9);
    EXPECT_NEAR(crossing[1].mean_direction() - 0.5 * pi, -crossing[0].mean_direction(), 1e-9);
  }
  {
    // Along a line, a swell and a wind sea of three times its peak wavenumber part at the
    // wavenumber k* between their peaks where their spectra are equal: the swell's part is the
    // sea below k*, by Simpson's rule on 20000 intervals.
    const jonswap_system swell{2.0, kp, 0.0, -1};
    const jonswap_system wind{3.0, 3.0 * kp, 0.0, -1};
    const std::vector<sea_part> line = parts_of({swell, wind});
    auto spectrum = [](const jonswap_system& s, double k) {
      return jonswap_k(2, k, s.kp, s.alpha, 3.3, gravity, -1.0);
    };
    double low = kp, high = 3.0 * kp;
    for (int i = 0; i < 100; ++i) {
      const double mid = 0.5 * (low + high);
      (spectrum(swell, mid) > spectrum(wind, mid) ? low : high) = mid;
    }
    const int n = 20000;
    const double h = low / n;
    double sum = 0.0;
    for (int i = 1; i < n; ++i)
      sum += (i % 2 == 1 ? 4.0 : 2.0) * (spectrum(swell, i * h) + spectrum(wind, i * h));
    sum += spectrum(swell, low) + spectrum(wind, low);
    EXPECT_NEAR(line[0].variance, sum * h / 3.0, 1e-3 * line[0].variance);
    EXPECT_NEAR(variance(line), (4.0 + 9.0) / 16.0, 1e-3);
    EXPECT_NEAR(line[0].spread(), 0.0, 1e-7);
  }
}

// ---- The judgement ------------------------------------------------------------------------------

// A wave system of peak wavenumber kp travelling towards `direction`, with the share `weight` of
// the variance.
wave_system system_of(double kp, double direction, double weight = 1.0, std::string label = "") {
  wave_system w;
  w.kp = kp;
  w.direction = direction;
  w.weight = weight;
  w.label = std::move(label);
  return w;
}

// A sea of one system of peak wavenumber kp travelling towards `direction`.
random_sea_description one_system(double kp, double direction, std::optional<double> hs = std::nullopt) {
  random_sea_description sea;
  sea.sea = "test sea";
  sea.hs = hs;
  sea.hs_key = "HS";
  sea.systems.push_back(system_of(kp, direction));
  return sea;
}

// The variance `v` on the mode (i, j) of the grid and nothing elsewhere.
field2d one_mode(const grid& g, int i, int j, double v) {
  field2d s(g.nx, g.ny);
  s(i, j) = v;
  return s;
}

// The peak wave vector inside the grid's first cell about k = 0 is refused unless a grid wave lies
// within 10 % of kp and 7 degrees of its direction; on the cell's edge (one peak wavelength over
// the domain) or beyond it, it is carried. dkx = 0.1 rad/m (Lx = 62.8 m), dky = 0.2 rad/m: the
// grid wave (1, 1) has |k| = 0.2236 rad/m towards 63.43 degrees.
TEST(RandomSeaBounds, ThePeakMustLieOutsideTheGridsFirstCellOrNearAGridWave) {
  const grid line(16, 1, 0.8, 0.0, 1, 1, gravity, -1.0);
  const grid plane(16, 8, 0.8, 0.8, 1, 1, gravity, -1.0);
  const double k11 = std::hypot(0.1, 0.2);
  const double theta11 = std::atan2(0.2, 0.1);
  struct peak_case {
    const char* name;
    const grid* g;
    double kp;
    double direction;
    const char* refusal;  // nullptr: carried
    bool inside = false;  // the peak inside the grid's first cell, though carried or refused
  };
  const peak_case cases[] = {
      {"one peak wavelength", &line, 0.1, 0.0, nullptr},
      {"a domain just longer than 1/1.1 of it", &line, 0.1 / 1.0999, 0.0, nullptr},
      {"a domain just shorter than 1/1.1 of it", &line, 0.1 / 1.1001, 0.0,
       "Error: the domain is shorter than the peak wavelength of the test sea: Lx = 62.8319 m, the peak "
       "wavelength 2 pi/kp = 69.1213 m."},
      {"towards +x on a plane", &plane, 0.1 / 1.1001, 0.0,
       "2 pi/Lx = 0.1 rad/m, lies more than 10.0 % above the peak wavenumber kp = 0.0909008 rad/m (1.1001 "
       "times "
       "it)"},
      {"towards +y", &plane, 0.15, 0.5 * pi,
       "Error: the domain is shorter than the peak wavelength of the test sea: Ly = 31.4159 m"},
      {"towards +y, one peak wavelength", &plane, 0.2, 0.5 * pi, nullptr},
      {"oblique, inside the cell", &plane, 0.15, 60.0 * degree,
       "along its direction, 60.0 degrees: Lx = 62.8319 m and Ly = 31.4159 m"},
      {"oblique, beyond the cell along x", &plane, 0.15, 30.0 * degree, nullptr},
      // Inside the cell, about the grid wave (1, 1): in its direction up to 1.1 times kp, and up
      // to 7 degrees off it.
      {"inside the cell, (1, 1) at 1.0999 kp", &plane, k11 / 1.0999, theta11, nullptr, true},
      {"inside the cell, (1, 1) at 1.1001 kp", &plane, k11 / 1.1001, theta11,
       "and no grid wave lies within 10.0 % of kp and 7.0 degrees of its direction (the nearest, (0.1 rad/m, "
       "0.2 rad/m), is 1.1001 times kp long towards 63.43 degrees)",
       true},
      {"inside the cell, (1, 1) 6.9 degrees off", &plane, k11 / 1.09, theta11 + 6.9 * degree, nullptr, true},
      {"inside the cell, (1, 1) 7.1 degrees off", &plane, k11 / 1.09, theta11 + 7.1 * degree,
       "is 1.09 times kp long towards 63.43 degrees", true},
  };
  for (const peak_case& c : cases) {
    SCOPED_TRACE(c.name);
    const grid& g = *c.g;
    if (c.inside) {
      EXPECT_TRUE(inside_first_cell(g, c.kp, c.direction));
    }
    const field2d s = one_mode(g, 1, 0, 1.0);
    const random_sea_description sea = one_system(c.kp, c.direction);
    if (c.refusal == nullptr) {
      judge_random_sea(s, g, sea, constant_depth(-1.0));
      continue;
    }
    const std::string text = listing_of_fatal([&] { judge_random_sea(s, g, sea, constant_depth(-1.0)); });
    EXPECT_NE(text.find(c.refusal), std::string::npos) << text;
  }
}

// A sea on the row ky = 0 alone has no spread left; one with two fifths of its variance 26.6
// degrees off its direction keeps 0.29 rad of it.
TEST(RandomSeaBounds, TheGridMustKeepASixthOfTheSpread) {
  const double dk = 0.05;
  const grid plane(16, 16, 8 * dk, 8 * dk, 1, 1, gravity, -1.0);  // dkx = dky = 0.05
  random_sea_description sea = one_system(0.1, 0.0);
  sea.systems[0].spread = 0.4;
  sea.systems[0].spreading = "test spreading";

  field2d spread_sea(plane.nx, plane.ny);
  spread_sea(2, 0) = 0.6;  // kx = 0.1, ky = 0
  spread_sea(2, 1) = 0.2;  // atan(0.05/0.1) = 26.6 degrees
  spread_sea(2, 15) = 0.2;
  judge_random_sea(spread_sea, plane, sea, constant_depth(-1.0));

  const std::string text = listing_of_fatal(
      [&] { judge_random_sea(one_mode(plane, 2, 0, 1.0), plane, sea, constant_depth(-1.0)); });
  EXPECT_NE(
      text.find("Error: the grid collapses the directional spreading of the test sea: the sea it carries "
                "has a directional spread of 0.0 degrees, less than a sixth of the 22.92 degrees of its "
                "spreading (test spreading)."),
      std::string::npos)
      << text;
  EXPECT_NE(text.find("Its ky spacing, 2 KYMAX/NY = 0.05 rad/m, is 1.25 times kp sigma = 0.04 rad/m"),
            std::string::npos)
      << text;
}

// A sea asked for towards 30 degrees that the grid carries on the row ky = 0 alone is a
// long-crested sea towards +x: it has no spread left, however far its direction lies from the one
// asked for. The spread is measured about the direction the grid carries, so a sea spread about
// 30 degrees keeps it (the same modes as above, turned by 26.6 degrees: 0.29 rad).
TEST(RandomSeaBounds, AnObliqueSeaOnOneRowHasNoSpreadLeft) {
  const double dk = 0.05;
  const grid plane(16, 16, 8 * dk, 8 * dk, 1, 1, gravity, -1.0);  // dkx = dky = 0.05
  random_sea_description sea = one_system(0.1, 30.0 * degree);
  sea.systems[0].spread = 0.4;
  sea.systems[0].spreading = "test spreading";

  field2d spread_sea(plane.nx, plane.ny);
  spread_sea(2, 1) = 0.6;  // atan(0.05/0.1) = 26.6 degrees
  spread_sea(2, 0) = 0.2;  // 0 degrees
  spread_sea(1, 2) = 0.2;  // atan(0.1/0.05) = 63.4 degrees
  judge_random_sea(spread_sea, plane, sea, constant_depth(-1.0));

  const std::string text = listing_of_fatal(
      [&] { judge_random_sea(one_mode(plane, 2, 0, 1.0), plane, sea, constant_depth(-1.0)); });
  EXPECT_NE(text.find("the sea it carries has a directional spread of 0.0 degrees, less than a sixth of the "
                      "22.92 degrees of its spreading (test spreading)."),
            std::string::npos)
      << text;
}

// The depth limit 0.59397 h applies to the height the grid carries as printed: 5.9397 m passes in
// 10 m of water (sqrt(2) 0.42 h is 5.9396970 m), 5.94 m does not; deep water bounds nothing.
TEST(RandomSeaBounds, TheDepthLimitAppliesToTheHeightCarried) {
  const grid line(16, 1, 0.8, 0.0, 1, 1, gravity, 10.0);
  const random_sea_description sea = one_system(0.1, 0.0, 5.9);
  auto of_height = [&](double hs) { return one_mode(line, 1, 0, hs * hs / 16.0); };
  judge_random_sea(of_height(5.9397), line, sea, constant_depth(10.0));
  judge_random_sea(of_height(40.0), line, one_system(0.1, 0.0), constant_depth(-1.0));
  const std::string text =
      listing_of_fatal([&] { judge_random_sea(of_height(5.94), line, sea, constant_depth(10.0)); });
  EXPECT_NE(
      text.find("Error: the test sea has a significant wave height of 5.94 on the grid (HS = 5.9), above "
                "the depth limit of a random sea in depth h = 10.0, 0.59397 h = 5.9397."),
      std::string::npos)
      << text;
  EXPECT_NE(text.find("Hrms = 0.42 h (Thornton and Guza, 1983)"), std::string::npos) << text;
}

// ---- Seas of several systems ---------------------------------------------------------------------

// A part of a sea of the variances `v` at the directions `theta` [degrees].
sea_part part_of(std::initializer_list<std::pair<double, double>> modes) {
  sea_part p;
  for (const auto& [theta, v] : modes) p.add(std::cos(theta * degree), std::sin(theta * degree), v);
  return p;
}

// Two systems at right angles that both carry variance: each is measured about its own mean on its
// own part, so two long-crested systems have no spread left though together they span 90 degrees.
TEST(RandomSeaBounds, EachSystemKeepsItsOwnSpread) {
  const grid plane(16, 16, 0.4, 0.4, 1, 1, gravity, -1.0);  // dkx = dky = 0.05
  random_sea_description sea;
  sea.sea = "test sea";
  for (int m = 0; m < 2; ++m) {
    wave_system w = system_of(0.1, m * 0.5 * pi, 0.5, m == 0 ? "system 1" : "system 2");
    w.spread = 0.4;
    w.spreading = "test spreading";
    sea.systems.push_back(w);
  }
  const field2d s = one_mode(plane, 2, 0, 1.0);
  // Each part spread by 26.6 degrees to either side of its system: 0.29 rad kept of 0.4.
  const sea_part spread[] = {part_of({{0.0, 0.3}, {26.57, 0.1}, {-26.57, 0.1}}),
                             part_of({{90.0, 0.3}, {63.43, 0.1}, {116.57, 0.1}})};
  judge_random_sea(s, plane, sea, constant_depth(-1.0), spread);
  const sea_part collapsed[] = {part_of({{0.0, 0.5}}), part_of({{90.0, 0.5}})};
  const std::string text =
      listing_of_fatal([&] { judge_random_sea(s, plane, sea, constant_depth(-1.0), collapsed); });
  EXPECT_NE(
      text.find("Error: the grid collapses the directional spreading of system 1 of the test sea: it carries "
                "the system with a directional spread of 0.0 degrees, less than a sixth of the 22.92 "
                "degrees of its spreading (test spreading)."),
      std::string::npos)
      << text;
}

// A system below a tenth of the variance is not judged on its own: a peak inside the grid's first
// cell, a part the grid carries on one mode. At a tenth it is.
TEST(RandomSeaBounds, ASystemOfLittleOrNoWeightIsNotJudged) {
  const grid plane(16, 16, 0.8, 0.8, 1, 1, gravity, -1.0);  // dkx = 0.1, dky = 0.1
  const sea_part parts[] = {part_of({{0.0, 0.6}, {26.57, 0.2}, {-26.57, 0.2}}), part_of({{90.0, 0.1}})};
  const field2d s = one_mode(plane, 2, 0, 1.0);
  for (const double weight : {0.0, 0.0999, 0.1}) {
    SCOPED_TRACE(weight);
    random_sea_description sea;
    sea.sea = "test sea";
    sea.systems = {system_of(0.2, 0.0, 1.0 - weight, "system 1"),
                   system_of(0.05, 0.5 * pi, weight, "system 2")};
    for (wave_system& w : sea.systems) w.spread = 0.4;
    if (weight < system_share_lower) {
      judge_random_sea(s, plane, sea, constant_depth(-1.0), parts);
      continue;
    }
    const std::string text =
        listing_of_fatal([&] { judge_random_sea(s, plane, sea, constant_depth(-1.0), parts); });
    EXPECT_NE(
        text.find("Error: the domain is shorter than the peak wavelength of system 2 of the test sea: Ly = "
                  "62.8319 m"),
        std::string::npos)
        << text;
  }
}

// A system whose part the grid carries at less than half its own height is dropped; at half it is
// kept. Its own height is its share of the height asked for: sqrt(0.5) 4.0 m.
TEST(RandomSeaBounds, ASystemCarriedAtLessThanHalfItsHeightIsDropped) {
  const grid line(16, 1, 0.8, 0.0, 1, 1, gravity, -1.0);
  random_sea_description sea = one_system(0.2, 0.0, 4.0);
  sea.systems = {system_of(0.2, 0.0, 0.5, "the wind sea"), system_of(0.15, 0.0, 0.5, "the swell")};
  const field2d s = one_mode(line, 2, 0, 1.0);
  auto parts = [](double swell) {
    return std::vector<sea_part>{part_of({{0.0, 0.5}}), part_of({{0.0, swell}})};
  };
  judge_random_sea(s, line, sea, constant_depth(-1.0), parts(0.125));
  const std::string text =
      listing_of_fatal([&] { judge_random_sea(s, line, sea, constant_depth(-1.0), parts(0.1249)); });
  EXPECT_NE(
      text.find("Error: the grid drops the swell of the test sea: it carries a significant wave height of "
                "1.41365 of the system's 2.82843 m (50.0 % of the sea's variance, its peak wavenumber kp = "
                "0.15 rad/m)."),
      std::string::npos)
      << text;
}

// The mean direction of what the grid carries of a system within 7 degrees of the one asked for.
TEST(RandomSeaBounds, ASystemTurnedBeyondSevenDegreesIsRefused) {
  const grid plane(16, 16, 0.8, 0.8, 1, 1, gravity, -1.0);
  random_sea_description sea = one_system(0.2, 30.0 * degree);
  sea.systems[0].spread = 0.4;
  sea.systems[0].spreading = "test spreading";
  sea.systems[0].direction_words = "THP1 = 30.0";
  const field2d s = one_mode(plane, 2, 1, 1.0);
  // Two modes 10 degrees to either side of the direction carried: a spread of 0.17 rad.
  auto turned = [](double turn) {
    const double c = 30.0 - turn;
    return std::vector<sea_part>{part_of({{c - 10.0, 0.5}, {c + 10.0, 0.5}})};
  };
  judge_random_sea(s, plane, sea, constant_depth(-1.0), turned(6.99));
  judge_random_sea(s, plane, sea, constant_depth(-1.0), turned(-6.99));
  const std::string text =
      listing_of_fatal([&] { judge_random_sea(s, plane, sea, constant_depth(-1.0), turned(7.01)); });
  EXPECT_NE(
      text.find("Error: the grid turns the test sea: it carries the sea towards 22.99 degrees, 7.01 degrees "
                "from the direction asked for (THP1 = 30.0), more than the 7.0 degrees"),
      std::string::npos)
      << text;
}

// ---- The sea of a spectrum file ----------------------------------------------------------------

spectrum_file_data frequency_data(std::vector<double> f, std::vector<double> s) {
  spectrum_file_data d;
  d.kind = spectrum_kind::frequency;
  d.n_freq = static_cast<int>(f.size());
  d.freqs = std::move(f);
  d.values = std::move(s);
  return d;
}

// Below the lowest frequency f1 the model's spectrum rises in a straight line in k from 0: along a
// line it adds (n1/2) f1 S1 (a quarter of f1 S1 in deep water), over the plane (n1/3) f1 times the
// direction integral of S(f1, theta) (a sixth in deep water).
TEST(SpectrumFileSea, TheRampBelowTheLowestFrequency) {
  const spectrum_file_data line = frequency_data({0.08, 0.09, 0.10}, {10.0, 5.0, 1.0});
  const spectrum_file_sea deep = sea_of_spectrum_file(line, gravity, -1.0);
  EXPECT_NEAR(deep.ramp_variance, 0.08 * 10.0 / 4.0, 1e-15);
  EXPECT_NEAR(deep.ramp_share(), 0.650, 0.001);  // 2.22 m where the file's own height is 1.30 m
  EXPECT_NEAR(deep.height(), 2.21946, 1e-5);
  EXPECT_NEAR(deep.file_height, 4.0 * std::sqrt(0.105), 1e-12);
  // In 1.75 m of water, with n1 the ratio of group to phase velocity at 0.08 Hz.
  const double h = 1.75;
  const double k1 = wavenumber_from_omega(2.0 * pi * 0.08, h, gravity);
  const double n1 = 0.5 * (1.0 + 2.0 * k1 * h / std::sinh(2.0 * k1 * h));
  const spectrum_file_sea shallow =
      sea_of_spectrum_file(frequency_data({0.08, 0.09, 0.10}, {2, 5, 1}), gravity, h);
  EXPECT_NEAR(shallow.ramp_variance, 0.5 * n1 * 0.08 * 2.0, 1e-7 * shallow.ramp_variance);
  EXPECT_NEAR(shallow.height(), 1.51697, 1e-5);

  // Over the plane: a row of 3 m^2/(Hz rad) in every direction at 0.08 Hz.
  spectrum_file_data plane;
  plane.kind = spectrum_kind::frequency_direction;
  plane.n_freq = 2;
  plane.n_dir = 4;
  plane.freqs = {0.08, 0.10};
  plane.dirs = {0.0, 90.0, 180.0, 270.0};
  plane.values = {3.0, 3.0, 3.0, 3.0, 1.0, 1.0, 1.0, 1.0};
  EXPECT_NEAR(sea_of_spectrum_file(plane, gravity, -1.0).ramp_variance, 0.08 * 2.0 * pi * 3.0 / 6.0, 1e-12);
}

// The variance of the model's spectrum is what a fine grid carries of it: the sum over the modes
// of the sea built from the file converges to it (a hindcast file of 75 frequencies here).
TEST(SpectrumFileSea, ItsVarianceIsWhatAFineGridCarries) {
  const std::string file = std::string(NERIX_TEST_DATA) + "/../../examples/bimodal.spc";
  const spectrum_file_data data = *read_spectrum_file(file, spectrum_kind::frequency).data;
  for (const double h : {-1.0, 30.0}) {
    SCOPED_TRACE(h);
    const spectrum_file_sea sea = sea_of_spectrum_file(data, gravity, h);
    input_parameters in = make_input(h);
    in.NML.INITFILE = file;
    in.NML.RAND_AMP = false;
    const double k_top = wavenumber_from_omega(2.0 * pi * data.freqs.back(), h, gravity);
    ic_setup s(in, 8192, 1, 0.9999 * k_top, 0.0);
    const initial_condition_wamspectrum_1d ic(s.in, s.plain, *s.fft, s.random);
    const field2d v = ic.amplitude_spectrum();
    double carried = 0.0;
    for (const double x : v) carried += x;
    EXPECT_NEAR(carried, sea.variance, 1e-4 * sea.variance);
    EXPECT_NEAR(sea.height(), sea.file_height, 2e-4 * sea.file_height);  // its ramp holds nothing
    // Its swell below 0.09 Hz and its wind sea above, each what the fine grid carries of it.
    ASSERT_EQ(sea.bands.size(), 2u);
    EXPECT_DOUBLE_EQ(sea.bands[0].f_high, 0.09);
    for (const spectrum_band& b : sea.bands) {
      double in_band = 0.0;
      for (int i = 0; i < s.plain.nx; ++i) {
        const double kx = s.plain.kx_vector_full[i];
        if (kx >= b.k_low && (b.k_high == 0.0 || kx < b.k_high)) in_band += v(i, 0);
      }
      EXPECT_NEAR(in_band, b.variance, 1e-3 * b.variance);
    }
  }
}

// The bands of a file part its peaks at the lowest value between them when it lies below half of
// the lower peak; a shallower trough joins them, the deepest parting first.
TEST(SpectrumFileSea, ItsBandsPartItsPeaksAtDeepTroughs) {
  struct band_case {
    std::vector<double> values;  // at 0.05, 0.06, ... Hz
    std::vector<double> edges;   // the frequencies that part the bands
  };
  const band_case cases[] = {
      {{1, 4, 9, 4, 3, 3.2, 2, 1}, {}},   // a wiggle on the flank
      {{1, 8, 2, 6, 1}, {0.07}},          // 2 < 6/2
      {{1, 8, 3.2, 6, 1}, {}},            // 3.2 > 6/2
      {{1, 8, 1, 6, 2.5, 5, 1}, {0.07}},  // 2.5 of 5 joins the last two; 1 of 6 parts them
      {{5, 1, 2, 0, 4, 4, 1, 0.5, 3}, {0.08, 0.12}},
  };
  for (const band_case& c : cases) {
    std::vector<double> f;
    for (std::size_t j = 0; j < c.values.size(); ++j) f.push_back(0.05 + 0.01 * static_cast<double>(j));
    const spectrum_file_sea sea = sea_of_spectrum_file(frequency_data(f, c.values), gravity, -1.0);
    ASSERT_EQ(sea.bands.size(), c.edges.size() + 1);
    double variance = 0.0;
    for (std::size_t b = 0; b < sea.bands.size(); ++b) {
      variance += sea.bands[b].variance;
      if (b < c.edges.size()) {
        EXPECT_NEAR(sea.bands[b].f_high, c.edges[b], 1e-12);
      }
    }
    EXPECT_NEAR(variance, sea.variance, 1e-12 * sea.variance);
  }
}

// Over the plane the same holds for the variance, the mean direction and the spread: a file of
// directions from 10 to 50 degrees (its last two frequencies without waves, so that a square grid
// holds all of its sea) against a grid of 512 by 512 modes. The value 0.3 at 50 degrees is
// interpolated around the circle to 0 at 370 degrees, as the directions wrap: it draws the mean
// direction to 41 degrees and widens the spread.
TEST(SpectrumFileSea, OverThePlaneItIsWhatAFineGridCarries) {
  const scratch_dir dir;
  const std::string file = dir.file("sea.spc");
  write_file(file,
             "n_freq\n4\nn_dir\n5\nfreqs\n0.08 0.10 0.12 0.20\ndirs\n10 20 30 40 50\nspectrum\n"
             "0.0 0.5 2.0 0.5 0.0\n0.0 1.0 4.0 1.0 0.3\n0 0 0 0 0\n0 0 0 0 0\n");
  const spectrum_file_data data = *read_spectrum_file(file, spectrum_kind::frequency_direction).data;
  const spectrum_file_sea sea = sea_of_spectrum_file(data, gravity, -1.0);
  input_parameters in = make_input(-1.0);
  in.NML.INITFILE = file;
  in.NML.RAND_AMP = false;
  ic_setup s(in, 512, 512, 0.1, 0.1);
  const initial_condition_wamspectrum ic(s.in, s.plain, *s.fft, s.random);
  const field2d v = ic.amplitude_spectrum();
  double sum = 0.0, c = 0.0, n = 0.0;
  for (int j = 0; j < s.plain.ny; ++j) {
    for (int i = 0; i < s.plain.nx; ++i) {
      const double theta = std::atan2(s.plain.ky_vector[j], s.plain.kx_vector_full[i]);
      sum += v(i, j);
      c += v(i, j) * std::cos(theta);
      n += v(i, j) * std::sin(theta);
    }
  }
  EXPECT_NEAR(sum, sea.variance, 2e-3 * sea.variance);
  EXPECT_NEAR(std::atan2(n, c), sea.mean_direction, 1e-3);
  EXPECT_NEAR(std::sqrt(2.0 * (1.0 - std::hypot(c, n) / sum)), sea.spread, 1e-3 * sea.spread);
  // The stretch from 50 to 370 degrees, where the file gives no direction, holds what the grid
  // carries outside 10 to 50 degrees.
  double outside = 0.0;
  for (int j = 0; j < s.plain.ny; ++j) {
    for (int i = 0; i < s.plain.nx; ++i) {
      const double theta = std::atan2(s.plain.ky_vector[j], s.plain.kx_vector_full[i]) / degree;
      if (theta < 10.0 || theta > 50.0) outside += v(i, j);
    }
  }
  EXPECT_NEAR(sea.gap.width, 320.0, 1e-9);
  EXPECT_NEAR(sea.gap.next_width, 10.0, 1e-9);
  EXPECT_EQ(sea.gap.from, 50.0);
  EXPECT_EQ(sea.gap.to, 10.0);
  EXPECT_NEAR(sea.gap.variance, outside, 2e-3 * outside);
}

// The widest stretch between the directions of a file: its ends as the file gives them, its
// width and the widest of the others, and its share of the variance, which for values the same
// in every direction is its share of the circle.
TEST(SpectrumFileSea, TheWidestStretchBetweenItsDirections) {
  struct gap_case {
    std::vector<double> dirs;
    double from, to, width, next_width;
  };
  const gap_case cases[] = {
      {{30.0}, 30.0, 30.0, 360.0, 0.0},
      {{40.0, 20.0}, 40.0, 20.0, 340.0, 20.0},
      {{-90.0, 90.0, 0.0, 180.0}, -90.0, 0.0, 90.0, 90.0},  // the first of equal ones
      {{350.0, 10.0, 100.0}, 100.0, 350.0, 250.0, 90.0},
      {{0.0, 10.0, 20.0, 200.0}, 20.0, 200.0, 180.0, 160.0},
  };
  for (const gap_case& c : cases) {
    SCOPED_TRACE(c.dirs.size());
    spectrum_file_data data;
    data.kind = spectrum_kind::frequency_direction;
    data.n_freq = 2;
    data.n_dir = static_cast<int>(c.dirs.size());
    data.freqs = {0.08, 0.10};
    data.dirs = c.dirs;
    data.values.assign(2 * c.dirs.size(), 2.0);
    const spectrum_file_sea sea = sea_of_spectrum_file(data, gravity, -1.0);
    EXPECT_EQ(sea.gap.from, c.from);
    EXPECT_EQ(sea.gap.to, c.to);
    EXPECT_NEAR(sea.gap.width, c.width, 1e-9);
    EXPECT_NEAR(sea.gap.next_width, c.next_width, 1e-9);
    EXPECT_NEAR(sea.gap_share(), c.width / 360.0, 1e-12);
  }
}

// The peak of a file is judged in the direction of its peak frequency, not in the mean direction of
// the whole sea: a swell of 0.07 Hz towards +y (318 m long), the file's largest row, beside a wind
// sea of more variance towards +x, the two parted by a frequency without waves. A domain 1600 m
// long and 250 m wide cannot carry the swell's peak wave, though along the sea's mean direction it
// is long enough.
TEST(SpectrumFileSea, ItsPeakIsJudgedInThePeakFrequencysDirection) {
  const scratch_dir dir;
  const std::string file = dir.file("sea.spc");
  write_file(file,
             "n_freq\n8\nn_dir\n4\nfreqs\n0.065 0.07 0.075 0.09 0.11 0.12 0.13 0.3\ndirs\n0 90 180 270\n"
             "spectrum\n0 6 0 0\n0 12 0 0\n0 6 0 0\n0 0 0 0\n4 0 0 0\n6 0 0 0\n4 0 0 0\n0 0 0 0\n");
  const spectrum_file_data data = *read_spectrum_file(file, spectrum_kind::frequency_direction).data;
  const spectrum_file_sea sea = sea_of_spectrum_file(data, gravity, -1.0);
  EXPECT_NEAR(sea.peak_direction, 0.5 * pi, 1e-12);
  EXPECT_LT(std::abs(sea.mean_direction), 0.25 * pi);  // the wind sea holds most of the variance
  ASSERT_EQ(sea.bands.size(), 2u);
  EXPECT_NEAR(sea.bands[0].peak_direction, 0.5 * pi, 1e-12);
  EXPECT_GT(sea.bands[0].variance, system_share_lower * sea.variance);

  input_parameters in = make_input(-1.0);
  in.NML.INITFILE = file;
  in.NML.RAND_AMP = false;
  ic_setup s(in, 64, 16, 64 * pi / 1600.0, 16 * pi / 250.0);
  const initial_condition_wamspectrum ic(s.in, s.plain, *s.fft, s.random);
  const std::string text = listing_of_fatal([&] { ic.spectral_amplitudes(); });
  EXPECT_NE(
      text.find(
          "Error: the domain is shorter than the peak wavelength of the band below 0.09 Hz (peak 0.07 Hz) of "
          "the sea of the spectrum file " +
          file + ": Ly = 250.0 m, the peak wavelength 2 pi/kp = 318.635 m."),
      std::string::npos)
      << text;
}

}  // namespace
}  // namespace nerix
