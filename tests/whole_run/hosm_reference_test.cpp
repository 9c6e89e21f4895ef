// Whole HOSM runs against stored numbers: small long- and short-crested JONSWAP seas at the
// nonlinear orders 3 and 5 with each integrator. Their inputs and the last SWD step of each run
// lie in tests/data/hosm_reference with the script that made them (make_reference, which says
// when to make them again). A change that only rearranges or speeds up the computation (the
// right-hand side above all) changes the numbers by rounding alone and passes; a change of the
// equations does not.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "whole_run/whole_run.hpp"

namespace nerix::test {
namespace {

// Rounding reaches the stored 4-byte reals as a unit in their last place (6e-8) and moves the
// adaptive integrators' steps within their tolerances (RELT 1e-8 and 1e-10): far below this. A
// change of a nonlinear term moves the waves by parts in a hundred.
constexpr double tolerance = 1e-6;

class HosmReference : public ::testing::TestWithParam<const char*> {};

TEST_P(HosmReference, LastStepMatchesTheStoredOne) {
  const std::filesystem::path data = std::filesystem::path(NERIX_TEST_DATA) / "hosm_reference";
  const std::string name = GetParam();
  const testing::scratch_dir dir;
  whole_run run;
  run.program = testing::run_nerix(dir, "'" + (data / (name + ".inp")).string() + "'");
  ASSERT_TRUE(std::filesystem::exists(dir.file("reference.swd"))) << run.program.listing;
  run.swd = read_swd(dir.file("reference.swd"));
  ASSERT_NO_FATAL_FAILURE(expect_complete(run));

  // The stored step: four arrays of complex values, little-endian 4-byte reals.
  const std::vector<unsigned char> bytes = read_bytes((data / (name + ".ref")).string());
  const std::vector<swd_array>& last = run.swd.records.back();
  ASSERT_EQ(bytes.size(), last.size() * last[0].size() * 8);
  byte_cursor stored(bytes);
  for (std::size_t a = 0; a < last.size(); ++a) {
    swd_array reference(last[a].size());
    for (auto& v : reference) {
      const float re = stored.f32();
      const float im = stored.f32();
      v = {re, im};
    }
    EXPECT_LE(largest_difference(reference, last[a]), tolerance * largest(reference)) << "array " << a;
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, HosmReference,
                         ::testing::Values("1d_m3_ode113", "1d_m3_rkf45", "1d_m3_rkf45_step", "1d_m5_ode113",
                                           "1d_m5_rkf45", "1d_m5_rkf45_step", "2d_m3_ode113", "2d_m3_rkf45",
                                           "2d_m3_rkf45_step", "2d_m5_ode113", "2d_m5_rkf45",
                                           "2d_m5_rkf45_step"),
                         [](const ::testing::TestParamInfo<const char*>& p) { return std::string(p.param); });

}  // namespace
}  // namespace nerix::test
