// Whole runs of HOSM on grids finer than their sea: the potential written at z = 0 comes from a
// series in |k| eta that stops converging once kxmax times the significant wave height is well above
// 6, and a potential whose velocity departs from the surface velocity by more than twice that
// velocity ends the run before it is written. A sea of HS 2 m and TP 9 s in 30 m of water over
// 2048 m, M 3: its velocity departs by 0.44 at nx 2048 (kxmax Hs = 6.3), 0.98 at 2896 (8.9),
// 4.6 at 3448 (10.6) and 9.5 at 4096 (12.6).
#include <gtest/gtest.h>

#include <string>

#include "whole_run/whole_run.hpp"

namespace nerix::test {
namespace {

std::string fine_grid_run(int nx, int m, int swd_amp = 1) {
  return "  SOLVER = 'HOSM'\n  M = " + std::to_string(m) +
         "\n  ODESOLVER = 'ode113'\n  RELT = 1e-6\n  ABST = 1e-10\n  ITYPE = 1\n  HS = 2.0\n  TP = 9.0\n"
         "  GAMMAJ = 3.3\n  H = 30.0\n  NDIM = 1\n  NX = " +
         std::to_string(nx) +
         "\n  XDOM = 2048.0\n  KXMAX = 0.0\n  TMAX = 1.0\n  SF_NOUT = 2\n  RAND_SEED = 1\n" +
         "  SWD_AMP = " + std::to_string(swd_amp) + "\n";
}

const std::string not_the_sea =
    " Error: The potential written at z = 0 is not the sea's at t = 0.0: its velocity departs";

struct grid_case {
  const char* name;
  int nx, m, swd_amp;
  bool refused;
  const char* departure;  // as the message gives it
  const char* holds;      // the grid it names
};
void PrintTo(const grid_case& c, std::ostream* os) { *os << c.name; }
class WrittenPotentialRun : public ::testing::TestWithParam<grid_case> {};

TEST_P(WrittenPotentialRun, EndsBeforeWritingAPotentialThatIsNotTheSeas) {
  const grid_case& c = GetParam();
  const whole_run r = run_program(fine_grid_run(c.nx, c.m, c.swd_amp));
  const std::string& listing = r.program.listing;
  if (!c.refused) {
    ASSERT_NO_FATAL_FAILURE(expect_complete(r));
    EXPECT_FALSE(contains(listing, "Error: The potential written")) << listing;
    EXPECT_TRUE(all_finite(r.swd));
    return;
  }
  EXPECT_EQ(r.program.status, 1) << listing;
  EXPECT_TRUE(contains(listing, not_the_sea)) << listing;
  EXPECT_TRUE(contains(listing, std::string("from the sea's surface velocity by ") + c.departure)) << listing;
  EXPECT_TRUE(contains(listing, c.holds)) << listing;
  EXPECT_TRUE(r.swd.records.empty());
}
INSTANTIATE_TEST_SUITE_P(
    table, WrittenPotentialRun,
    ::testing::Values(
        grid_case{"nx_2048", 2048, 3, 1, false, "", ""},
        grid_case{"just_inside_nx_2896", 2896, 3, 1, false, "", ""},
        grid_case{"nx_3448", 3448, 3, 1, true, "4.64 times", "kxmax <= 3.124 rad/m (nx <= 2036"},
        grid_case{"nx_4096", 4096, 3, 1, true, "9.48 times", "kxmax <= 3.024 rad/m (nx <= 1971"},
        // Far finer still, the departure is beyond a whole number of 64 bits.
        grid_case{"nx_65536", 65536, 3, 1, true, "1.3E+27 times", "kxmax <= 3.03 rad/m (nx <= 1975"},
        // M 1 writes the surface potential itself; swd_amp 3 writes no potential.
        grid_case{"order_1_writes_psi", 4096, 1, 1, false, "", ""},
        grid_case{"no_potential_written", 4096, 3, 3, false, "", ""}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace nerix::test
