// Whole runs judged by their energy: a sea that nothing forces or dissipates keeps the energy of its
// model, 1/2 <psi eta_t> + 1/2 g <eta^2>, and a run whose energy leaves its start (beyond a tenth,
// or a half with the bottom series of vardepth 1) has grown waves from nothing. It ends at the
// first output time that shows it, with the steps before it whole; a run just inside its bound,
// and one whose filter takes its energy away, go to their end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "whole_run/whole_run.hpp"

namespace nerix::test {
namespace {

// A linear sea (M 1) of 5 cm and 8 s over the bathymetry 'bed.dat' by the bottom series of
// vardepth 1 with `mb` terms; `extra` adds or overrides keys.
std::string bottom_series_run(int mb, const std::string& extra) {
  return "  SOLVER = 'HOSM'\n  M = 1\n  ODESOLVER = 'ode113'\n  RELT = 1e-6\n  ABST = 1e-10\n"
         "  VARDEPTH = 1\n  BATHYMETRY_FILE = 'bed.dat'\n  MB = " +
         std::to_string(mb) +
         "\n  ITYPE = 1\n  HS = 0.05\n  TP = 8.0\n  GAMMAJ = 3.3\n  NDIM = 1\n  XDOM = 3000.0\n"
         "  KXMAX = 0.0\n  RAND_SEED = 1\n" +
         extra;
}

// A shelf from 50 m to 5 m, and a step from 20 m to 1 m and back.
const data_file shelf{"bed.dat", "0 50\n1200 50\n2190 5\n3100 5\n"};
const data_file step{"bed.dat", "0 20\n750 20\n751 1\n2250 1\n2251 20\n3000 20\n"};
const std::string shelf_grid = "  H = 50.0\n  NX = 256\n  TMAX = 1200.0\n  SF_NOUT = 25\n";  // 50 s apart

// The linear sea of TP 6 s of the fixed-step runs on 64 points up to 8 kp, carried by steps that
// amplify its fastest wave (see fixed_step_run_test.cpp): 100 s apart.
std::string fixed_step_sea(const std::string& dt, const std::string& extra = {}) {
  return "  SOLVER = 'HOSM'\n  M = 1\n  ODESOLVER = 'rkf45_step'\n  DT = " + dt +
         "\n  ITYPE = 1\n  HS = 1.8\n  TP = 6.0\n  RAND_SEED = 2\n  NDIM = 1\n  NX = 64\n"
         "  KXMAX = -8.0\n  H = -1.0\n  TMAX = 1200.0\n  SF_NOUT = 13\n" +
         extra;
}

struct judged_case {
  const char* name;
  std::string keys;
  std::vector<data_file> files;
  // The ending's first line (empty: the run goes to its end) and the number of steps written.
  std::string ending;
  std::size_t steps;
  std::vector<std::string> lines;  // further lines the ending must hold
};
void PrintTo(const judged_case& c, std::ostream* os) { *os << c.name; }
class EnergyJudgementRun : public ::testing::TestWithParam<judged_case> {};

TEST_P(EnergyJudgementRun, EndsAtTheFirstOutputBeyondTheBound) {
  const judged_case& c = GetParam();
  const whole_run r = run_program(c.keys, c.files);
  const std::string& listing = r.program.listing;
  if (c.ending.empty()) {
    ASSERT_NO_FATAL_FAILURE(expect_complete(r));
    EXPECT_FALSE(contains(listing, "Error: The energy of the sea")) << listing;
    return;
  }
  EXPECT_EQ(r.program.status, 1) << listing;
  EXPECT_TRUE(contains(listing, c.ending)) << listing;
  for (const std::string& line : c.lines) EXPECT_TRUE(contains(listing, line)) << line << "\n" << listing;
  EXPECT_EQ(r.swd.records.size(), c.steps) << listing;
  EXPECT_TRUE(all_finite(r.swd));
}

const std::string grown = " Error: The energy of the sea has grown from nothing at t = ";
const std::string series_advice = "The bottom series of vardepth = 1 (mb = ";

INSTANTIATE_TEST_SUITE_P(
    table, EnergyJudgementRun,
    ::testing::Values(
        // The step with mb 8 on 768 points: a pair of waves of its model grows slowly beside the
        // grid's frequencies (e-folding in 30.7 s at 0.27 rad/s, among frequencies up to 2.5
        // rad/s), which the set-up's search resolves only on states of up to 512 values, where it
        // forms the model's matrix; the run is ended here at 60 s. (The series of mb 2, which is
        // not positive over this step and whose waves grew with a negative kinetic energy, is
        // refused by the set-up on every grid now.)
        judged_case{"step_mb_8_beyond_the_matrix_search",
                    bottom_series_run(8, "  H = 20.0\n  NX = 768\n  TMAX = 600.0\n  SF_NOUT = 31\n"),
                    {step},
                    grown + "60.0: it is 1.6",
                    3,
                    {series_advice + "8) lets waves grow over the bathymetry of"}},
        // The shelf with mb 5: no mode of its model grows as fast as the set-up's search looks
        // for (e-folding in some 11000 s), yet the sea it carries grows (variance x2 in 1250 s).
        judged_case{"shelf_mb_5",
                    bottom_series_run(5, shelf_grid),
                    {shelf},
                    grown + "400.0: it is 1.65",
                    8,
                    {series_advice + "5)"}},
        // Just inside the bound of the bottom series: the same shelf to 350 s.
        judged_case{"shelf_mb_5_to_350_s",
                    bottom_series_run(5, "  H = 50.0\n  NX = 256\n  TMAX = 300.0\n  SF_NOUT = 7\n"),
                    {shelf},
                    "",
                    0,
                    {}},
        // The tenth of the flat bed: dt 0.275 raises the energy by 11 % at 1000 s, dt 0.25 by 8.7 %
        // in 1300 s.
        judged_case{"fixed_step_dt_0_275",
                    fixed_step_sea("0.275"),
                    {},
                    grown + "1000.0: it is 1.11",
                    10,
                    {"The fixed-step integrator does not control its error: its steps of dt = 0.275",
                     "dt = 0.166667 or less keeps every wave of the grid within 10 % over the run."}},
        judged_case{"fixed_step_dt_0_25", fixed_step_sea("0.25"), {}, "", 0, {}},
        // The filter of breaking 2 cut at the peak takes most of the energy away; a dissipated
        // run is not judged.
        judged_case{"filtered_run_is_not_judged",
                    fixed_step_sea("0.05",
                                   "  BREAKING = 2\n  BETA_1 = 1.0\n  BETA_2 = 2.0\n  TMAX = 100.0\n"
                                   "  SF_NOUT = 3\n"),
                    {},
                    "",
                    0,
                    {}}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace nerix::test
