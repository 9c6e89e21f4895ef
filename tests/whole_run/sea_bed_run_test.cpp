// Whole runs of seas whose surface reaches below the sea bed: none of the models has a dry bed,
// so the first output time at which a grid point has no water ends the run through the fatal
// path, naming the time, the point, its elevation and the depth there; the steps before it stay
// in the SWD file, whole. The times and points are those of linear theory for seas of linear
// waves given as state files, and over a bathymetry every step kept stands above the bed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "whole_run/whole_run.hpp"

namespace nerix::test {
namespace {

// The first line of the ending and the line after it.
const std::string below_bed_line = " Error: The surface is below the sea bed at t = ";

// What the listing says of the point below the bed.
struct named_point {
  double t = 0.0, x = 0.0, y = 0.0, eta = 0.0, depth = 0.0;
};

// The number after `label` in `text` from `from` on.
double number_after(const std::string& text, const std::string& label, std::size_t from) {
  const std::size_t at = text.find(label, from);
  if (at == std::string::npos) {
    ADD_FAILURE() << "no \"" << label << "\" in " << text.substr(from);
    return NAN;
  }
  return std::stod(text.substr(at + label.size()));
}

std::optional<named_point> point_below_bed(const std::string& listing) {
  const std::size_t at = listing.find(below_bed_line);
  if (at == std::string::npos) return std::nullopt;
  named_point p;
  p.t = std::stod(listing.substr(at + below_bed_line.size()));
  const std::size_t next = listing.find('\n', at) + 1;
  const std::string line = listing.substr(next, listing.find('\n', next) - next);
  p.x = number_after(line, "x = ", 0);
  p.y = line.find("y = ") == std::string::npos ? 0.0 : number_after(line, "y = ", 0);
  p.eta = number_after(line, "the elevation ", 0);
  p.depth = number_after(line, "at depth ", 0);
  return p;
}

// A sea of linear waves on a periodic grid of nx by ny points over lx by ly, in depth h.
struct linear_sea {
  int nx, ny;
  double lx, ly, h;
  std::vector<linear_wave> waves;
  double dkx() const { return 2.0 * pi / lx; }
  double dky() const { return ny > 1 ? 2.0 * pi / ly : 1.0; }
  // Linear theory at grid point (i, j) and time t: each wave a cos(k.x - omega t - phase).
  double eta(int i, int j, double t) const {
    double sum = 0.0;
    for (const linear_wave& w : waves) {
      const double kx = w.jx * dkx(), ky = w.jy * dky();
      const double x = i * lx / nx, y = ny > 1 ? j * ly / ny : 0.0;
      sum += w.a * std::cos(kx * x + ky * y - omega_of(std::hypot(kx, ky), h) * t - w.phase);
    }
    return sum;
  }
};

// The first of the output times t_n = n dt (n = 0 .. steps-1) at which linear theory puts a grid
// point below the bed, with that point (the lowest); none in infinite depth or when the sea
// stays above the bed.
struct theory_ending {
  int step;
  named_point point;
};
std::optional<theory_ending> first_below_bed(const linear_sea& sea, double dt, int steps) {
  if (!(sea.h > 0.0)) return std::nullopt;
  for (int n = 0; n < steps; ++n) {
    named_point lowest{n * dt, 0.0, 0.0, 0.0, sea.h};
    for (int j = 0; j < sea.ny; ++j)
      for (int i = 0; i < sea.nx; ++i) {
        const double e = sea.eta(i, j, n * dt);
        if (e < lowest.eta)
          lowest = {n * dt, i * sea.lx / sea.nx, sea.ny > 1 ? j * sea.ly / sea.ny : 0.0, e, sea.h};
      }
    if (lowest.eta < -sea.h) return theory_ending{n, lowest};
  }
  return std::nullopt;
}

// A group of 181 deep-water waves (81 down to 13 m long, 31 m together) that linear dispersion
// focuses into one trough of -31 m at x = 1280 m and t = 60 s in 30 m of water; before that its
// troughs stay above -25.3 m (at the output times every 2 s).
linear_sea focusing_group() {
  linear_sea sea{512, 1, 2560.0, 0.0, 30.0, {}};
  const double x0 = 1280.0, t_focus = 60.0, a = 31.0 / 181.0;
  for (int j = 20; j <= 200; ++j) {
    const double k = j * sea.dkx();
    sea.waves.push_back({j, 0, a, k * x0 - omega_of(k, sea.h) * t_focus - pi});
  }
  return sea;
}

// A single wave of length 400 m and amplitude a in 10 m of water, its trough at x = 200 m
// (along y on a two-dimensional grid, its trough at y = 200 m).
linear_sea long_wave(double a, double h, bool along_y = false) {
  if (along_y) return {4, 8, 40.0, 400.0, h, {{0, 1, a, 0.0}}};
  return {8, 1, 400.0, 0.0, h, {{1, 0, a, 0.0}}};
}

struct sea_row {
  const char* name;
  std::string solver;
  linear_sea sea;
  double tmax;
  int sf_nout;           // the check adds one step after TMAX
  double eta_tolerance;  // of the elevation named against linear theory [m]
};

TEST(SurfaceBelowTheBed, EndsTheRunAtTheFirstOutputTimeOfLinearTheory) {
  const std::string linear = "  SOLVER = 'Linear'\n  M = 1\n";
  const std::string hosm = "  SOLVER = 'HOSM'\n  M = 1\n  RELT = 1.0e-8\n  ABST = 1.0e-10\n";
  const sea_row rows[] = {
      {"a trough of 12 m in 10 m of water from the start", linear, long_wave(12.0, 10.0), 20.0, 3, 1e-4},
      {"the same wave just above the bed", linear, long_wave(9.99, 10.0), 20.0, 3, 0.0},
      {"the same wave in infinite depth", linear, long_wave(12.0, -1.0), 20.0, 3, 0.0},
      {"the wave along y of a short-crested grid", linear, long_wave(12.0, 10.0, true), 20.0, 3, 1e-4},
      {"a group focused below the bed at 60 s", linear, focusing_group(), 80.0, 41, 1e-4},
      {"the same group under HOSM", hosm, focusing_group(), 80.0, 41, 1e-2},
  };
  for (const sea_row& row : rows) {
    SCOPED_TRACE(row.name);
    const linear_sea& sea = row.sea;
    std::string keys =
        row.solver + "  ITYPE = 2\n  INIT_FMT = 10\n  INITFILE = 'sea.dat'\n  H = " + std::to_string(sea.h) +
        "\n  NX = " + std::to_string(sea.nx) + "\n  XDOM = " + std::to_string(sea.lx) +
        "\n  KXMAX = 0.0\n  TMAX = " + std::to_string(row.tmax) +
        "\n  SF_NOUT = " + std::to_string(row.sf_nout) + "\n";
    if (sea.ny > 1)
      keys += "  NDIM = 2\n  NY = " + std::to_string(sea.ny) + "\n  YDOM = " + std::to_string(sea.ly) +
              "\n  KYMAX = 0.0\n";
    const whole_run r = run_program(
        keys, {{"sea.dat", linear_waves_file(sea.nx, sea.ny, sea.dkx(), sea.dky(), sea.h, sea.waves)}});

    const double dt = row.tmax / (row.sf_nout - 1);
    const std::optional<theory_ending> expected = first_below_bed(sea, dt, row.sf_nout + 1);
    const std::optional<named_point> named = point_below_bed(r.program.listing);
    if (!expected) {
      EXPECT_FALSE(named) << r.program.listing;
      expect_complete(r);
      continue;
    }
    EXPECT_NE(r.program.status, 0);
    ASSERT_TRUE(named) << r.program.listing;
    EXPECT_EQ(r.program.listing.find("Time spent:"), std::string::npos);
    EXPECT_DOUBLE_EQ(named->t, expected->point.t);
    EXPECT_DOUBLE_EQ(named->x, expected->point.x);
    EXPECT_DOUBLE_EQ(named->y, expected->point.y);
    EXPECT_NEAR(named->eta, expected->point.eta, row.eta_tolerance);
    EXPECT_DOUBLE_EQ(named->depth, sea.h);
    // The steps before that time are in the file, whole; nothing of it.
    EXPECT_EQ(r.swd.records.size(), static_cast<std::size_t>(expected->step));
    EXPECT_EQ(r.swd.trailing_bytes, 0u);
  }
}

// The time is named as the output times are given: TMAX 100 with SF_NOUT 11 gives a step every
// 10 s, and the seventh output time, (6/11) 110 s, is 59.99999999999999 in its last bit.
TEST(SurfaceBelowTheBed, NamesTheOutputTimeAsTheIntervalGivesIt) {
  const linear_sea sea = focusing_group();
  const whole_run r = run_program(
      "  SOLVER = 'Linear'\n  M = 1\n  ITYPE = 2\n  INIT_FMT = 10\n  INITFILE = 'sea.dat'\n  H = 30.0\n"
      "  NX = 512\n  XDOM = 2560.0\n  KXMAX = 0.0\n  TMAX = 100.0\n  SF_NOUT = 11\n",
      {{"sea.dat", linear_waves_file(sea.nx, sea.ny, sea.dkx(), sea.dky(), sea.h, sea.waves)}});
  EXPECT_NE(r.program.status, 0);
  EXPECT_NE(r.program.listing.find(below_bed_line + "60.0\n"), std::string::npos) << r.program.listing;
  EXPECT_EQ(r.swd.records.size(), 6u);
}

// The bathymetry of a shoal rising from 30 m to `top` m at x = 1024 m, in straight lines from
// 768 m to 1280 m, over a domain of 2048 m.
std::string shoal(double top) {
  return testing::data_table(0.0, 2048.0, 8.0, [top](double x) {
    const double d = std::abs(x - 1024.0);
    return d >= 256.0 ? 30.0 : top + (30.0 - top) * d / 256.0;
  });
}
double shoal_depth(double top, double x) {
  const double d = std::abs(x - 1024.0);
  return d >= 256.0 ? 30.0 : top + (30.0 - top) * d / 256.0;
}

// Over a bathymetry the bed lies at the local depth: a wave of 1 m with its crest over a shoal of
// 0.5 m runs until its trough arrives there, while a usual sea runs over a bank of 12 m.
TEST(SurfaceBelowTheBed, FollowsTheBathymetry) {
  const std::string hosm_over_bathymetry =
      "  SOLVER = 'HOSM'\n  M = 3\n  MB = 3\n  VARDEPTH = 1\n  BATHYMETRY_FILE = 'bed.dat'\n  H = 30.0\n"
      "  NX = 256\n  XDOM = 2048.0\n  KXMAX = 0.0\n  TMAX = 20.0\n  SF_NOUT = 11\n";
  std::vector<linear_wave> crest_over_shoal = {{8, 0, 1.0, 8 * 2.0 * pi / 2048.0 * 1024.0}};
  {
    SCOPED_TRACE("a wave of 1 m over a shoal of 0.5 m");
    const whole_run r =
        run_program(hosm_over_bathymetry + "  ITYPE = 2\n  INIT_FMT = 10\n  INITFILE = 'sea.dat'\n",
                    {{"bed.dat", shoal(0.5)},
                     {"sea.dat", linear_waves_file(256, 1, 2.0 * pi / 2048.0, 1.0, 30.0, crest_over_shoal)}});
    EXPECT_NE(r.program.status, 0);
    const std::optional<named_point> named = point_below_bed(r.program.listing);
    ASSERT_TRUE(named) << r.program.listing;
    EXPECT_GT(named->t, 0.0);
    EXPECT_NEAR(named->depth, shoal_depth(0.5, named->x), 1e-5);
    EXPECT_LT(named->depth, 1.0);  // over the shoal's top
    EXPECT_LT(named->eta, -named->depth);
    // Every step before stands above the bed at every grid point.
    ASSERT_EQ(r.swd.records.size(), static_cast<std::size_t>(std::lround(named->t / 2.0)));
    for (const auto& step : r.swd.records)
      for (int i = 0; i < 256; ++i) {
        const double x = i * 8.0;
        EXPECT_GT(testing::swd_value_1d(step[0], r.swd.dkx, x), -shoal_depth(0.5, x)) << "x = " << x;
      }
  }
  {
    SCOPED_TRACE("a usual sea over a bank of 12 m");
    const whole_run r =
        run_program(hosm_over_bathymetry + "  ITYPE = 1\n  HS = 4.0\n  TP = 9.0\n  RAND_SEED = 1\n",
                    {{"bed.dat", shoal(12.0)}});
    expect_complete(r);
  }
}

}  // namespace
}  // namespace nerix::test
