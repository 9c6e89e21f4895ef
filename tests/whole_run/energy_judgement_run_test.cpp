// Whole runs judged by what their physics conserves or their forcing explains: a free sea keeps
// the energy of its model, 1/2 <psi eta_t> + 1/2 g <eta^2>; a forced or pumped sea that energy less
// the work done on it; a breaking sea never gains; a second-order sea keeps the energy of its free
// waves. A run that leaves its bound ends at the first output time that shows it, with the steps
// before it whole, naming the cause its own checks point at; a run just inside its bound, a sea
// at rest and a sound run that its old judgement stopped go to their end.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/program_run.hpp"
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
    EXPECT_FALSE(contains(listing, "Error:")) << listing;
    return;
  }
  EXPECT_EQ(r.program.status, 1) << listing;
  EXPECT_TRUE(contains(listing, c.ending)) << listing;
  for (const std::string& line : c.lines) EXPECT_TRUE(contains(listing, line)) << line << "\n" << listing;
  EXPECT_EQ(r.swd.records.size(), c.steps) << listing;
  EXPECT_TRUE(all_finite(r.swd));
}

const std::string free_sea = " Error: At t = ";
const std::string series_advice = "The bottom series of vardepth = 1 (mb = ";
const std::string fixed_step_advice =
    "dt = 0.166667 or less keeps every wave of the grid within 10 % over the run.";

// A JONSWAP sea of HS 2 m and TP 9 s in deep water on 256 points to 8 kp, M 3, its products not
// dealiased (FX 1): the folded products feed the grid's shortest waves, which grow.
std::string aliased_sea(const std::string& extra) {
  return "  SOLVER = 'HOSM'\n  M = 3\n  FX = 1\n  ITYPE = 1\n  HS = 2.0\n  TP = 9.0\n  H = -1.0\n"
         "  NDIM = 1\n  NX = 256\n  KXMAX = -8.0\n  RAND_SEED = 1\n" +
         extra;
}

// A second-order sea of HS 2 m and TP 8 s in 6 m of water (kp h = 0.65).
std::string shallow_second_order(const std::string& extra) {
  return "  SOLVER = 'SecondOrderODE'\n  M = 2\n  ITYPE = 1\n  HS = 2.0\n  TP = 8.0\n  H = 6.0\n"
         "  NDIM = 1\n  KXMAX = -8.0\n  RAND_SEED = 1\n" +
         extra;
}

// A 2 cm sine of 8 s made at x = 500 m in front of the step, by the bottom series of mb 6.
std::string maker_at_the_step(const std::string& tmax) {
  return "  SOLVER = 'HOSM'\n  M = 1\n  ODESOLVER = 'ode113'\n  RELT = 1e-6\n  ABST = 1e-10\n"
         "  VARDEPTH = 1\n  BATHYMETRY_FILE = 'bed.dat'\n  MB = 6\n  INFLUXING = 1\n"
         "  INFLUX_POS = 500.0\n  DAMPING_LENGTH = 200.0\n  NLADJUST_LENGTH = 100.0\n  ITYPE = 6\n"
         "  TP = 8.0\n  H = 20.0\n  NDIM = 1\n  NX = 512\n  XDOM = 3000.0\n  KXMAX = 0.0\n"
         "  SF_NOUT = 31\n  TMAX = " +
         tmax + "\n";
}
const data_file sine_2cm{"influx.dat", testing::data_table(0.0, 400.0, 0.1, [](double t) {
                           return 0.02 * std::sin(2.0 * 3.141592653589793 * t / 8.0);
                         })};

// The wave maker of the examples in 20 m of water with the crest treatment (breaking 5): `alpha`
// its strength, ucratio 0.1 so that nearly every crest breaks.
std::string crest_treatment_beside_a_maker(const std::string& alpha) {
  return "  SOLVER = 'HOSM'\n  M = 3\n  INFLUXING = 1\n  INFLUX_FILE = 'wavemaker.dat'\n  INFLUX_POS = 800.0\n"
         "  DAMPING_LENGTH = 200.0\n  NLADJUST_LENGTH = 100.0\n  ODESOLVER = 'ode113'\n  RELT = 1e-6\n"
         "  ABST = 1e-10\n  ITYPE = 6\n  H = 20.0\n  NDIM = 1\n  NX = 256\n  XDOM = 1600.0\n  KXMAX = 0.0\n"
         "  BREAKING = 5\n  UCRATIO = 0.1\n  TMAX = 150.0\n  SF_NOUT = 31\n  ALPHA_BR5 = " +
         alpha + "\n";
}
const data_file example_wave_maker{"wavemaker.dat", testing::read_file(std::string(NERIX_EXAMPLES) + "/wavemaker.dat")};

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
                    free_sea + "60.0 the energy of the sea",
                    3,
                    {series_advice + "8) lets waves grow over the bathymetry of"}},
        // The shelf with mb 5: no mode of its model grows as fast as the set-up's search looks
        // for (e-folding in some 11000 s), yet the sea it carries grows (variance x2 in 1250 s).
        judged_case{"shelf_mb_5",
                    bottom_series_run(5, shelf_grid),
                    {shelf},
                    free_sea + "400.0 the energy of the sea",
                    8,
                    {"has grown to 1.65 times its value at t = 0, 0.001149 m^3/s^2.", series_advice + "5)"}},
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
                    free_sea + "1000.0 the energy of the sea",
                    10,
                    {"has grown to 1.11 times its value at t = 0",
                     "its steps of dt = 0.275 multiply the free", fixed_step_advice}},
        judged_case{"fixed_step_dt_0_25", fixed_step_sea("0.25"), {}, "", 0, {}},
        // Steps in the band where the fixed step damps (omega dt of 2.05 to 3.61 at the peak and
        // above) take the energy out: a fall ends a free run as a rise does.
        judged_case{"fixed_step_dt_2_2_falls",
                    "  SOLVER = 'HOSM'\n  M = 1\n  ODESOLVER = 'rkf45_step'\n  DT = 2.2\n  ITYPE = 1\n"
                    "  HS = 1.8\n  TP = 6.0\n  RAND_SEED = 1\n  NDIM = 1\n  NX = 64\n  KXMAX = -1.5\n"
                    "  H = -1.0\n  TMAX = 100.0\n  SF_NOUT = 11\n",
                    {},
                    free_sea + "20.0 the energy of the sea",
                    2,
                    {"has fallen to 0.862 times its value at t = 0"}},
        // A sea at rest that nothing forces stays at rest; its energy (0) is not judged.
        judged_case{"sea_at_rest",
                    "  SOLVER = 'HOSM'\n  M = 3\n  ITYPE = 6\n  H = 8.0\n  NDIM = 1\n  NX = 64\n"
                    "  KXMAX = 0.5\n  TMAX = 100.0\n  SF_NOUT = 11\n",
                    {},
                    "",
                    0,
                    {}},
        // Adaptive steps whose error adds energy at every step: rkf45 at relt 1e-2 (at 1e-3 the
        // same sea keeps its energy to 2500 s).
        judged_case{
            "loose_tolerances",
            "  SOLVER = 'HOSM'\n  M = 3\n  ODESOLVER = 'rkf45'\n  RELT = 1e-2\n  ABST = 1e-8\n"
            "  ITYPE = 1\n  HS = 5.0\n  TP = 10.0\n  H = -1.0\n  NDIM = 1\n  NX = 64\n"
            "  KXMAX = -8.0\n  RAND_SEED = 1\n  TMAX = 2400.0\n  SF_NOUT = 25\n",
            {},
            free_sea + "700.0 the energy of the sea",
            7,
            {"has grown to 1.12 times its value at t = 0",
             "The integrator's tolerances (odesolver = 'rkf45', relt = 0.01, abst = 1E-08) are too loose",
             "relt = 0.001, a tenth, cuts that"}},
        // The crest treatment never explains a rise: the aliased sea grows as it would without it
        // (no crest breaks), and ends at 270 s, where its twin without breaking ends; to 260 s it
        // is inside the bound.
        judged_case{"breaking_never_explains_a_rise",
                    aliased_sea("  BREAKING = 5\n  TMAX = 300.0\n  SF_NOUT = 31\n"),
                    {},
                    free_sea + "270.0 the energy of the sea",
                    27,
                    {"has risen by 0.1 times the largest energy the sea has held",
                     "The breaking treatment (breaking = 5) only takes energy out",
                     "The nonlinear terms are not fully dealiased (fx = 1 with m = 3, as the set-up warned)",
                     "Set fx = 3."}},
        judged_case{"breaking_rise_to_260_s",
                    aliased_sea("  BREAKING = 5\n  TMAX = 250.0\n  SF_NOUT = 26\n"),
                    {},
                    "",
                    0,
                    {}},
        // The energy pumping holds the energy of the aliased sea, and what it takes out is what
        // its terms added: the energy less the pumping's work ends the run at 280 s (its peak
        // would move to the grid's last mode by 430 s); to 270 s it is inside the bound.
        judged_case{"pumping_takes_out_the_growth",
                    aliased_sea("  ENERGY_PUMPING = .true.\n  ODESOLVER = 'rkf45_step'\n  DT = 0.05\n"
                                "  TMAX = 600.0\n  SF_NOUT = 61\n"),
                    {},
                    free_sea + "280.0 the energy of the sea less what the energy pumping put in",
                    28,
                    {"has grown to 1.11 times its value at t = 0", "Set fx = 3."}},
        // A sound pumped sea on a coarse grid (to 2 kp): its most energetic mode wanders among
        // the grid's shortest waves at 1230 s, as the steep groups of a long-crested sea pass (the
        // same with dt 0.02), while its energy, less the pumping's small work, holds to 0.2 %.
        judged_case{"pumped_peak_wanders_among_the_shortest_waves",
                    "  SOLVER = 'HOSM'\n  M = 3\n  ODESOLVER = 'rkf45_step'\n  DT = 0.08\n"
                    "  ENERGY_PUMPING = .true.\n  ITYPE = 1\n  HS = 4.0\n  TP = 8.0\n  H = -1.0\n"
                    "  NDIM = 1\n  NX = 64\n  KXMAX = -2.0\n  RAND_SEED = 7\n  RAND_AMP = .true.\n"
                    "  TMAX = 1300.0\n  SF_NOUT = 131\n",
                    {},
                    "",
                    0,
                    {}},
        judged_case{"pumping_to_270_s",
                    aliased_sea("  ENERGY_PUMPING = .true.\n  ODESOLVER = 'rkf45_step'\n  DT = 0.05\n"
                                "  TMAX = 260.0\n  SF_NOUT = 27\n"),
                    {},
                    "",
                    0,
                    {}},
        // A wave maker forces the sea: its energy less the maker's work grows over the step, where
        // the series of mb 6 on 512 points has a pair of waves that its damping zones do not absorb
        // (e-folding in 27.9 s at 0.18 rad/s), beyond what the set-up's search resolves on a state of
        // 1024 values; inside the bound to 230 s. (The series of mb 2 over this step, which the
        // judgement once ended here at 50 s on 1024 points, is refused by the set-up on every grid.)
        judged_case{"wave_maker_beyond_the_search",
                    maker_at_the_step("300.0"),
                    {step, sine_2cm},
                    free_sea + "240.0 the energy of the sea less the work of its wave maker",
                    24,
                    {"has grown by 0.621 times the largest energy the sea has held",
                     "from 0.0 m^3/s^2 at t = 0.", series_advice + "6) lets waves grow over the bathymetry of"}},
        judged_case{"wave_maker_to_230_s",
                    maker_at_the_step("220.0\n  SF_NOUT = 23"),
                    {step, sine_2cm},
                    "",
                    0,
                    {}},
        // A crest treatment four thousand times its default strength: where its eddy viscosity
        // changes along a crest its term adds energy, more than the treatment takes out, and the
        // cause named is the treatment, not the integrator; at the default strength the run holds.
        judged_case{"crest_treatment_of_great_strength_beside_a_maker",
                    crest_treatment_beside_a_maker("100.0"),
                    {example_wave_maker},
                    free_sea + "125.0 the energy of the sea less the work of its wave maker",
                    25,
                    {"The crest treatment's eddy viscosity (alpha_br5 = 100.0, ucratio = 0.1) changes along"}},
        judged_case{"crest_treatment_of_default_strength_beside_a_maker",
                    crest_treatment_beside_a_maker("0.025"),
                    {example_wave_maker},
                    "",
                    0,
                    {}},
        // The fixed step the set-up warned of makes the waves grow over the dip of a bed that the
        // bottom series of mb 1 carries (dt 0.1 runs to its end): the step is named, not the series.
        judged_case{"fixed_step_over_a_bathymetry",
                    "  SOLVER = 'HOSM'\n  M = 3\n  VARDEPTH = 1\n  BATHYMETRY_FILE = 'bed.dat'\n  MB = 1\n"
                    "  ODESOLVER = 'rkf45_step'\n  DT = 0.35\n  ITYPE = 1\n  HS = 1.8\n  TP = 6.0\n"
                    "  NDIM = 1\n  NX = 64\n  KXMAX = -8.0\n  H = 100.0\n  TMAX = 1200.0\n  SF_NOUT = 13\n"
                    "  RAND_SEED = 2\n",
                    {{"bed.dat", "0 100\n100 95\n200 100\n300 100\n"}},
                    free_sea + "800.0 the energy of the sea",
                    8,
                    {"its steps of dt = 0.35 multiply the free", fixed_step_advice}},
        // A sound second-order sea in shallow water: its quadratic energy wanders with the bound
        // waves (the judgement of that energy ended it at 550 s), the energy of its free waves holds.
        judged_case{"second_order_shallow_water",
                    shallow_second_order("  NX = 256\n  TMAX = 600.0\n  SF_NOUT = 61\n"),
                    {},
                    "",
                    0,
                    {}},
        // Pumped, its quadratic energy is held, and what the pumping takes out is the bound
        // waves' rise as the groups pass, no growth: the energy of its free waves less what the
        // pumping put in holds (judged as the quadratic energy less that work it ended at 230 s).
        judged_case{"second_order_pumped_shallow_water",
                    shallow_second_order("  NX = 64\n  ODESOLVER = 'rkf45_step'\n  DT = 0.08\n"
                                         "  ENERGY_PUMPING = .true.\n  TMAX = 300.0\n  SF_NOUT = 31\n"),
                    {},
                    "",
                    0,
                    {}},
        // ... and grows when the integrator's error adds to them.
        judged_case{"second_order_loose_tolerances",
                    shallow_second_order("  NX = 64\n  ODESOLVER = 'rkf45'\n  RELT = 1e-2\n  TMAX = 1200.0\n"
                                         "  SF_NOUT = 121\n"),
                    {},
                    free_sea + "530.0 the energy of the free waves",
                    53,
                    {"has grown to 1.1 times its value at t = 0", "relt = 0.001, a tenth, cuts that"}},
        // A crest treatment of great strength (alpha_br5 100, ucratio 0.1) over a bank by the depth
        // method 2: its eddy viscosity term in d(eta)/dt is no velocity of the flow, and counted in
        // the kinetic energy it faked a rise that ended the run at 12 s.
        judged_case{
            "crest_breaking_over_a_bank",
            "  SOLVER = 'HOSM'\n  M = 3\n  VARDEPTH = 2\n  BATHYMETRY_FILE = 'bed.dat'\n  ITYPE = 1\n"
            "  HS = 4.0\n  TP = 9.0\n  H = 30.0\n  NDIM = 1\n  NX = 128\n  XDOM = 2048.0\n  KXMAX = 0.0\n"
            "  BREAKING = 5\n  ALPHA_BR5 = 100.0\n  UCRATIO = 0.1\n  TMAX = 40.0\n  SF_NOUT = 41\n"
            "  RAND_SEED = 1\n",
            {{"bed.dat", "0 30\n1024 15\n2048 30\n"}},
            "",
            0,
            {}},
        // The filter of breaking 2 cut at the peak takes most of the energy away: a dissipated run
        // may fall as far as its treatment takes it.
        judged_case{"filtered_run_falls_freely",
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
