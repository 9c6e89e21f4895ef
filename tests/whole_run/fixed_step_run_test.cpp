// Whole runs of the fixed-step integrator "rkf45_step": each interval between two output times is
// cut into the nearest whole number of steps to the interval over DT, never rounded up.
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

}  // namespace
}  // namespace nerix::test
