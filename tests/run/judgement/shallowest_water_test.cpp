// The shallowest water a run's model puts its random sea in: the depth H, or with a bathymetry under
// HOSM the table at the x of the model's grids, under either variable-depth method. The rows pin
// the depths the model never sees (a spike between grid points, a shoal before x = 0, past the
// last grid point or beyond the domain) and the one at the domain's end, on the slope at the last
// grid point.
#include "run/judgement/shallowest_water.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "framework/format.hpp"
#include "framework/scratch_dir.hpp"
#include "input/input_parameters.hpp"
#include "numerics/grid.hpp"

namespace nerix {
namespace {

using testing::scratch_dir;
using testing::write_file;

TEST(ShallowestWater, TheDepthsTheModelUses) {
  struct water_case {
    const char* name;
    const char* table;
    int nx;        // points over 2048 m; the dealiased grid of M = 3 has twice as many
    double h;      // H
    double depth;  // the shallowest water expected
    double x;      // where it lies (< 0: anywhere on a bed that is flat there)
    const char* solver = "HOSM";
    int vardepth = 1;
    bool dealiased_point = false;  // the shallowest point is one of the dealiased grid alone
  };
  const water_case cases[] = {
      // 512 points, 4 m apart (2 m on the dealiased grid): the grid points at 1000 and 1002 m
      // stand in 20 m of water.
      {"a spike between grid points", "0 20\n1000 20\n1001 3\n1002 20\n2048 20\n", 512, -1.0, 20.0, -1.0},
      // 256 points, 8 m apart: the spike at 1004 m is a point of the dealiased grid alone.
      {"a spike on the dealiased grid", "0 20\n1003 20\n1004 3\n1005 20\n2048 20\n", 256, -1.0, 3.0, 1004.0,
       "HOSM", 1, true},
      {"a bank", "0 30\n512 30\n1024 12\n1536 30\n2048 30\n", 128, -1.0, 12.0, 1024.0},
      // The last points of the grids lie at 2032 m and 2040 m: on the slope to 5 m at 2048 m, the
      // dealiased grid's last point is the shallowest, 5.09766 m.
      {"the slope at the domain's end", "0 30\n2048 5\n", 128, -1.0, 30.0 - 25.0 * 2040.0 / 2048.0, 2040.0,
       "HOSM", 1, true},
      {"a shoal before x = 0", "-500 2\n0 30\n2048 30\n", 128, -1.0, 30.0, -1.0},
      {"a shoal past the last grid point", "0 30\n2040 30\n2044 2\n2048 30\n", 128, -1.0, 30.0, -1.0},
      {"a shoal beyond the domain", "0 30\n2048 30\n3000 2\n4096 30\n", 128, -1.0, 30.0, -1.0},
      // H is a depth the run uses too (the sea is built for it), and the other solvers read no
      // bathymetry.
      {"H shallower than the bank", "0 30\n512 30\n1024 12\n1536 30\n2048 30\n", 128, 10.0, 10.0, 0.0},
      {"a bank under another solver", "0 30\n512 30\n1024 12\n1536 30\n2048 30\n", 128, 30.0, 30.0, 0.0,
       "Linear"},
      // Both variable-depth methods read the bathymetry; a constant depth reads none.
      {"a bank under method 2", "0 30\n512 30\n1024 12\n1536 30\n2048 30\n", 128, 30.0, 12.0, 1024.0, "HOSM",
       2},
      {"a bank at constant depth", "0 30\n512 30\n1024 12\n1536 30\n2048 30\n", 128, 30.0, 30.0, 0.0, "HOSM",
       0},
      // A table the variable-depth component refuses is left to its messages.
      {"a table that ends before the grid", "0 30\n1000 2\n", 128, 30.0, 30.0, 0.0},
      {"a dry point", "0 30\n1000 0\n2048 30\n", 128, 30.0, 30.0, 0.0},
      {"a depth below the smallest normal 4-byte real", "0 30\n1000 5e-324\n2048 30\n", 128, 30.0, 30.0, 0.0},
      {"x out of order", "0 30\n1000 12\n900 12\n2048 30\n", 128, 30.0, 30.0, 0.0},
  };
  for (const water_case& c : cases) {
    SCOPED_TRACE(c.name);
    const scratch_dir dir;
    write_file(dir.file("bank.dat"), c.table);
    input_parameters in;
    in.NML.SOLVER = c.solver;
    in.NML.VARDEPTH = c.vardepth;
    in.NML.BATHYMETRY_FILE = dir.file("bank.dat");
    in.NML.H = c.h;
    const double kxmax = std::numbers::pi * c.nx / 2048.0;
    const grid plain(c.nx, 1, kxmax, 0.0, 1, 1, 9.81, c.h);
    const grid dealiased(c.nx, 1, kxmax, 0.0, 3, 1, 9.81, c.h);
    const sea_depth water = shallowest_water(in, plain, dealiased);
    EXPECT_NEAR(water.h, c.depth, 1e-12 * c.depth);
    if (c.x >= 0.0 && (c.depth < c.h || c.h <= 0.0)) {
      // The user's grid has no point there: the message names the grid that has.
      const std::string grid = c.dealiased_point
                                   ? "of its dealiased grid, the finer grid on which it forms the "
                                     "nonlinear terms of order M = 3 "
                                   : "of its grid ";
      EXPECT_NE(water.where.find("at x = " + free_form_rounded(c.x, 6) + " " + grid + "(bathymetry_file = "),
                std::string::npos)
          << water.where;
    } else if (c.h > 0.0) {
      EXPECT_EQ(water.where, "in depth h = " + free_form(c.h));
    }
  }
}

}  // namespace
}  // namespace nerix
