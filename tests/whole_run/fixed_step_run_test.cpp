// Whole runs of the fixed-step integrator "rkf45_step": each interval between two output times
// (spatial or time-series) is cut into the nearest whole number of steps to the interval over DT,
// never rounded up; and the step is judged by what those steps do to the grid's fastest waves
// over the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "whole_run/whole_run.hpp"

namespace nerix::test {
namespace {

// A nonlinear (M = 3) long-crested JONSWAP sea written every second: 1 s output intervals.
std::string one_second_outputs(const std::string& dt) {
  return "  SOLVER = 'HOSM'\n  M = 3\n  ODESOLVER = 'rkf45_step'\n  DT = " + dt +
         "\n  ITYPE = 1\n  HS = 2.0\n  TP = 8.0\n  RAND_SEED = 5\n  NDIM = 1\n  NX = 64\n"
         "  KXMAX = -3.0\n  H = -1.0\n  TMAX = 6.0\n  SF_NOUT = 7\n";
}

// DT 0.3 on 1 s intervals: 1/0.3 = 3.33, so 3 steps of 1/3 s, the very steps that DT = 1/3 takes;
// rounding up would give the 4 steps of DT = 0.25 instead. The step length is all that DT sets, so
// equal step counts give the same file bit for bit, and one more step a different sea.
TEST(FixedStepRun, StepsPerOutputIntervalAreTheNearestWholeNumber) {
  const whole_run dt_03 = run_program(one_second_outputs("0.3"));
  const whole_run third = run_program(one_second_outputs("0.33333333333333331"));
  const whole_run quarter = run_program(one_second_outputs("0.25"));
  for (const whole_run* r : {&dt_03, &third, &quarter}) ASSERT_NO_FATAL_FAILURE(expect_complete(*r));
  ASSERT_FLOAT_EQ(dt_03.swd.dt, 1.0f);

  EXPECT_TRUE(dt_03.swd.records == third.swd.records) << "DT 0.3 did not take 3 steps a second";
  double quarter_difference = 0.0;
  for (std::size_t s = 1; s < dt_03.swd.records.size(); ++s)
    quarter_difference =
        std::max(quarter_difference, largest_difference(dt_03.swd.records[s][0], quarter.swd.records[s][0]));
  EXPECT_GT(quarter_difference, 0.0) << "4 steps a second give the same sea as 3: nothing is tested";
}

// What the grid asks of the step: a linear sea (M 1) of TP 6 s in deep water on 32 points up to 8 kp,
// whose fastest wave (omega = 2.96 rad/s) the fifth-order step multiplies by |R(i omega dt)| > 1
// at every step, 1300 s (13 intervals of 100 s). The factor over the run is 1.008 at dt 0.1,
// 1.099 at 100/601 s (just inside the warning) and 1.1004 at 100/599 s, 86 at dt 0.39 (just inside
// the refusal) and 132 at 0.4; the largest step that holds is 100/600 s. With `ts_nout` samples
// of a time series the steps are those of the intervals between all output times.
std::string fastest_wave_run(const std::string& dt, int ts_nout = 0) {
  return "  SOLVER = 'HOSM'\n  M = 1\n  ODESOLVER = 'rkf45_step'\n  DT = " + dt +
         "\n  ITYPE = 1\n  HS = 1.8\n  TP = 6.0\n  RAND_SEED = 2\n  NDIM = 1\n  NX = 32\n"
         "  KXMAX = -8.0\n  H = -1.0\n  TMAX = 1200.0\n  SF_NOUT = 13\n  TS_NOUT = " +
         std::to_string(ts_nout) + "\n";
}

// A sample every 0.1 s cuts each interval of 100 s into 1000: dt 0.4 then takes the 13000 steps of
// 0.1 s that dt 0.1 takes, not the 3250 of 0.4 s that would multiply the fastest wave by 132. The
// check counts the steps the integrator takes: the run passes without a word and its sea is that
// of dt 0.1, bit for bit.
TEST(FixedStepRun, SamplesOfATimeSeriesCutTheSteps) {
  const whole_run dt_04 = run_program(fastest_wave_run("0.4", 13001));
  const whole_run dt_01 = run_program(fastest_wave_run("0.1", 13001));
  for (const whole_run* r : {&dt_04, &dt_01}) ASSERT_NO_FATAL_FAILURE(expect_complete(*r));
  EXPECT_FALSE(contains(dt_04.program.listing, "fixed-step integrator")) << dt_04.program.listing;
  EXPECT_TRUE(dt_04.swd.records == dt_01.swd.records) << "dt 0.4 did not take the steps of 0.1 s";
}

enum class step_verdict { quiet, warned, refused };
struct step_case {
  const char* name;
  const char* dt;
  step_verdict verdict;
  int ts_nout = 0;
  const char* holds = "dt = 0.166667";
  const char* factor = "132";  // of a refused step
};
void PrintTo(const step_case& c, std::ostream* os) { *os << c.name; }
class FixedStepGrowthRun : public ::testing::TestWithParam<step_case> {};

TEST_P(FixedStepGrowthRun, WarnsOrRefusesByTheGrowthOfTheFastestWave) {
  const step_case& c = GetParam();
  const whole_run r = run_program(fastest_wave_run(c.dt, c.ts_nout));
  const std::string& listing = r.program.listing;
  const std::string warning = "Warning: The fixed-step integrator (dt = ";
  const std::string holds =
      std::string(c.holds) + " or less keeps every wave of the grid within 10 % over the run.";
  switch (c.verdict) {
    case step_verdict::quiet:
      ASSERT_NO_FATAL_FAILURE(expect_complete(r));
      EXPECT_FALSE(contains(listing, warning)) << listing;
      break;
    case step_verdict::warned:
      EXPECT_TRUE(contains(listing, warning + c.dt + ") amplifies the grid's short waves:")) << listing;
      EXPECT_TRUE(contains(listing, holds)) << listing;
      EXPECT_TRUE(contains(listing, "Starting integration in time...")) << listing;
      break;
    case step_verdict::refused:
      EXPECT_NE(r.program.status, 0);
      EXPECT_TRUE(
          contains(listing, std::string("dt = ") + c.dt +
                                ": the fixed-step integrator would swamp the sea with the grid's short "
                                "waves:"))
          << listing;
      EXPECT_TRUE(contains(listing, std::string("by ") + c.factor + " over the run")) << listing;
      EXPECT_TRUE(contains(listing, holds)) << listing;
      EXPECT_TRUE(r.swd.records.empty());
      break;
  }
}
INSTANTIATE_TEST_SUITE_P(
    table, FixedStepGrowthRun,
    ::testing::Values(step_case{"dt_0_1", "0.1", step_verdict::quiet},
                      step_case{"just_inside_the_warning", "0.1663", step_verdict::quiet},
                      step_case{"just_beyond_the_warning", "0.167", step_verdict::warned},
                      step_case{"dt_0_3", "0.3", step_verdict::warned},
                      step_case{"just_inside_the_refusal", "0.39", step_verdict::warned},
                      step_case{"dt_0_4", "0.4", step_verdict::refused},
                      // omega*step = 3.7, beyond the damping band: 1040 steps multiply the fastest
                      // wave by e^253, a figure beyond any whole number.
                      step_case{"dt_1_25", "1.25", step_verdict::refused, 0, "dt = 0.166667", "10^110.0"},
                      // Samples every 1300/6000 s between the outputs every 100 s: most intervals
                      // are one step of 0.217 s (factor 1.39), where dt 0.15 alone gives 1.06.
                      step_case{"samples_between_the_outputs", "0.15", step_verdict::warned, 6001,
                                "dt = 0.108333"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace nerix::test
