/*
 * Tests how output times, time-series sampling points and the progress line are built from input
 * counts and namelist values. make_output_schedule turns the sf and ts counts and tmax into two
 * time lists plus one merged list whose entries carry an sf and a ts flag, and merge_output_times
 * does the merging under output_time_tolerance. select_time_series_points builds sampling points
 * from a namelist_record, either a regular pattern or explicit positions, and reports bad input as
 * listing text followed by a fatal_stop. progress_line formats a percentage and the seconds
 * remaining into fixed-width fields, and puts asterisks in any field that overflows.
 */
#include "output/output_schedule.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "framework/fatal.hpp"
#include "framework/listing.hpp"
#include "input/input_parameters.hpp"

namespace nerix {
namespace {

// ---------------------------------------------------------------------------------------------
// Schedule

struct schedule_case {
  // Each row gives both counts, tmax, the expected spacing dt_sf and the expected merged list. For
  // example sf 5 and tmax 100 give dt_sf 100/(5-1) = 25, and sf 0 rows expect dt_sf = -tmax.
  std::int32_t sf, ts;
  double tmax;
  double dt_sf;
  std::vector<output_time> merged;
};

// Lets gtest print a failing row by its inputs instead of as raw bytes.
std::ostream& operator<<(std::ostream& os, const schedule_case& c) {
  return os << "sf " << c.sf << " ts " << c.ts << " tmax " << c.tmax;
}

class OutputSchedule : public ::testing::TestWithParam<schedule_case> {};

// Times are compared exactly, because schedule times are expected to be bitwise reproducible.
TEST_P(OutputSchedule, MergedTimesAndFlags) {
  const schedule_case& c = GetParam();
  const output_schedule s = make_output_schedule(c.sf, c.ts, c.tmax);
  EXPECT_EQ(s.dt_sf, c.dt_sf);
  ASSERT_EQ(s.merged.size(), c.merged.size());
  for (std::size_t k = 0; k < c.merged.size(); ++k) {
    EXPECT_EQ(s.merged[k].t, c.merged[k].t) << "entry " << k;
    EXPECT_EQ(s.merged[k].sf, c.merged[k].sf) << "entry " << k;
    EXPECT_EQ(s.merged[k].ts, c.merged[k].ts) << "entry " << k;
  }
}

// sf 5 gives 0, 25, ..., 100 and ts 9 gives 0, 12.5, ..., 100, so every entry has ts set and sf is
// set on even i (i = 2 is 25).
std::vector<output_time> every_12_5() {
  std::vector<output_time> v;
  for (int i = 0; i <= 8; ++i) v.push_back({12.5 * i, i % 2 == 0, true});
  return v;
}

// In these rows a single ts time sits at 0 while sf -1 puts its only time at tmax. sf -5 gives
// five times with spacing 1, and zero or negative counts give no entries.
INSTANTIATE_TEST_SUITE_P(
    Table, OutputSchedule,
    ::testing::Values(
        schedule_case{5, 9, 100.0, 25.0, every_12_5()},
        schedule_case{3, 1, 100.0, 50.0, {{0, true, true}, {50, true, false}, {100, true, false}}},
        schedule_case{0, 3, 10.0, -10.0, {{0, false, true}, {5, false, true}, {10, false, true}}},
        schedule_case{3, 0, 10.0, 5.0, {{0, true, false}, {5, true, false}, {10, true, false}}},
        schedule_case{
            -5,
            0,
            4.0,
            1.0,
            {{0, true, false}, {1, true, false}, {2, true, false}, {3, true, false}, {4, true, false}}},
        schedule_case{1, 0, 7.0, 0.0, {{0, true, false}}}, schedule_case{-1, 0, 7.0, 0.0, {{7, true, false}}},
        schedule_case{-1, 2, 7.0, 0.0, {{0, false, true}, {7, true, true}}},
        schedule_case{0, 0, 100.0, -100.0, {}},  // no times; the SWD header announces 0 steps
        schedule_case{0, -3, 100.0, -100.0, {}}, schedule_case{0, 0, 0.0, 0.0, {}}));

// Whatever the counts, every list time appears once with its own flag, the k-th flagged entry
// carries the k-th time of its list, and common times are merged (bitwise equal in both lists).
// The times run away from 0, forward or (TMAX < 0) backward.
TEST(OutputSchedule, InvariantsOverManyCounts) {
  // tmax -100 covers a backward schedule, and 0.3 and 1234.5678 give fractions that do not divide
  // evenly.
  for (double tmax : {0.3, 100.0, 1234.5678, -100.0}) {
    for (int sf : {3, 4, 7, 13, 21}) {
      for (int ts : {0, 1, 2, 5, 9, 31}) {
        const output_schedule s = make_output_schedule(sf, ts, tmax);
        ASSERT_EQ(s.t_sf.size(), static_cast<std::size_t>(sf));
        ASSERT_EQ(s.t_ts.size(), static_cast<std::size_t>(ts));
        EXPECT_EQ(s.t_sf.back(), tmax);
        // ts 1 is excluded because its single time is 0, not tmax, as the table row with sf 3 and
        // ts 1 shows.
        if (ts > 1) {
          EXPECT_EQ(s.t_ts.back(), tmax);
        }
        // i and j walk t_sf and t_ts in order, and each flagged entry consumes the next time of
        // its list. Ending with both counters at the list sizes shows that every time appears
        // exactly once, in list order.
        std::size_t i = 0, j = 0;
        for (std::size_t k = 0; k < s.merged.size(); ++k) {
          const auto& e = s.merged[k];
          EXPECT_TRUE(e.sf || e.ts);
          if (k > 0) {
            // Strictly increasing |t| rules out duplicates and covers both directions, since
            // negative tmax runs the times downward.
            EXPECT_LT(std::abs(s.merged[k - 1].t), std::abs(e.t));
          }
          if (e.sf) {
            EXPECT_EQ(e.t, s.t_sf[i++]);
          }
          if (e.ts) {
            // Checked with a tolerance, because an entry carrying both flags keeps the sf time
            // (see the merge test below).
            EXPECT_NEAR(e.t, s.t_ts[j], output_time_tolerance);
            ++j;
          }
        }
        EXPECT_EQ(i, s.t_sf.size());
        EXPECT_EQ(j, s.t_ts.size());
        // Equal fractions of tmax are bitwise equal in both lists, so the merge is their union.
        std::size_t common = 0;
        // Counts bitwise-equal pairs. For sf 3, ts 5 and tmax 100 the lists are {0, 50, 100} and
        // {0, 25, 50, 75, 100}, so common is 3 and the merge has 3 + 5 - 3 = 5 entries.
        for (double a : s.t_sf) common += std::count(s.t_ts.begin(), s.t_ts.end(), a);
        EXPECT_EQ(s.merged.size(), s.t_sf.size() + s.t_ts.size() - common) << sf << " " << ts << " " << tmax;
      }
    }
  }
}

TEST(OutputSchedule, TimesCloserThanTheToleranceMerge) {
  const double tol = output_time_tolerance;
  // Exactly the tolerance apart: two entries.
  {
    // A gap of exactly tol stays two entries, so merging needs a gap strictly below the tolerance.
    const std::vector<double> a = {0.0}, b = {tol};
    const auto m = merge_output_times(a, b);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_TRUE(m[0].sf && !m[0].ts);
    EXPECT_TRUE(!m[1].sf && m[1].ts);
  }
  // Closer: one entry with the spatial-output time and both flags.
  {
    // The first list's time, 1 + tol/2, survives the merge rather than the second list's 1.0.
    const std::vector<double> a = {1.0 + tol / 2}, b = {1.0};
    const auto m = merge_output_times(a, b);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].t, 1.0 + tol / 2);
    EXPECT_TRUE(m[0].sf && m[0].ts);
  }
}

// ---------------------------------------------------------------------------------------------
// Time-series points

struct grid_nodes {
  std::vector<double> x, y;
  point_grid g;
  // Nodes sit at multiples of lx/nx, and a single row (ny 1) gets y 0 and extent 0.
  grid_nodes(int nx, int ny, double lx, double ly) {
    for (int i = 0; i < nx; ++i) x.push_back(i * (lx / nx));
    for (int j = 0; j < ny; ++j) y.push_back(ny == 1 ? 0.0 : j * (ly / ny));
    g = {nx, ny, ny == 1 ? 1 : 2, lx, ny == 1 ? 0.0 : ly, x, y};
  }
};

TEST(TimeSeriesPoints, DefaultIsTheOriginOnANode) {
  namelist_record nml;
  grid_nodes g(8, 4, 80.0, 40.0);
  // With no pattern and no positions set, one point is placed at the origin.
  const auto p = select_time_series_points(nml, 5, g.g);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].x, 0.0);
  EXPECT_EQ(p[0].y, 0.0);
  EXPECT_EQ(p[0].ix, 0);
  EXPECT_EQ(p[0].iy, 0);
}

TEST(TimeSeriesPoints, RegularPatternIsXMajorAndOffNodePointsFollowTheExactFlag) {
  namelist_record nml;
  // 80/3 = 26.67 is no multiple of dx 10, while the y spacing 40/2 = 20 lands on every second row.
  // Points are x-major, at index i*2 + j.
  nml.TIME_SERIES_NX = 3;  // does not divide nx = 8: points between nodes
  nml.TIME_SERIES_NY = 2;
  grid_nodes g(8, 4, 80.0, 40.0);
  auto p = select_time_series_points(nml, 5, g.g);
  ASSERT_EQ(p.size(), 6u);
  const double sx = 80.0 / 3;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 2; ++j) {
      const auto& q = p[static_cast<std::size_t>(i * 2 + j)];
      EXPECT_EQ(q.x, i * sx);
      EXPECT_EQ(q.y, j * 20.0);
      // Only i 0 is on a node, because every y value already falls on a node.
      EXPECT_EQ(q.on_node(), i == 0);
    }
  nml.TIME_SERIES_LOCATIONS_EXACT = false;
  p = select_time_series_points(nml, 5, g.g);
  // 26.67 lies nearest node 3 (30), 53.33 nearest node 5 (50).
  EXPECT_EQ(p[2].x, 30.0);
  EXPECT_EQ(p[2].ix, 3);
  EXPECT_EQ(p[4].x, 50.0);
  EXPECT_EQ(p[4].ix, 5);
  EXPECT_EQ(p[5].iy, 2);
}

TEST(TimeSeriesPoints, ExplicitPositionsWrapAndMoveToTheNearestNode) {
  namelist_record nml;
  const double dx = 10.0;
  // -3 stays -3 rather than wrapping to 77, and with the exact flag on it stays off node.
  nml.TIME_SERIES_LOCATIONS_X[0] = -0.3 * dx;        // keeps its sign under fmod
  nml.TIME_SERIES_LOCATIONS_X[1] = 80.0 - 0.1 * dx;  // nearest node is 70, not 0 (no wrap-around)
  // 165 wraps to 5, exactly half a cell, which tests tie handling.
  nml.TIME_SERIES_LOCATIONS_X[2] = 85.0 + 80.0;      // wraps to 5: tie between nodes 0 and 10
  nml.TIME_SERIES_LOCATIONS_X[3] = 20.0;             // a node
  // Entry 4 is unset, so the scan stops there and yields four points.
  nml.TIME_SERIES_LOCATIONS_X[5] = 99.0;             // after the first unset entry: ignored
  nml.TIME_SERIES_NX = 0;                            // ignored with explicit positions
  grid_nodes g(8, 1, 80.0, 0.0);
  auto p = select_time_series_points(nml, 3, g.g);
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[0].x, -0.3 * dx);
  EXPECT_FALSE(p[0].on_node());
  EXPECT_EQ(p[2].x, 5.0);
  EXPECT_TRUE(p[3].on_node());
  EXPECT_EQ(p[3].ix, 2);

  nml.TIME_SERIES_LOCATIONS_EXACT = false;
  p = select_time_series_points(nml, 3, g.g);
  // 79 snaps to node 70 (index 7), because no node exists at 80 and x does not wrap around to 0.
  EXPECT_EQ(p[0].x, 0.0);
  EXPECT_EQ(p[0].ix, 0);
  EXPECT_EQ(p[1].x, 70.0);
  EXPECT_EQ(p[1].ix, 7);
  EXPECT_EQ(p[2].ix, 0);  // the lower index on a tie
}

TEST(TimeSeriesPoints, AMovingPointIsNeverOnANode) {
  namelist_record nml;
  nml.TIME_SERIES_LOCATIONS_X[0] = 20.0;
  // A nonzero ship speed moves the point, so it is never on a node, even when it starts on node
  // 20.
  nml.TIME_SERIES_SHIP_SPEED = {1.5, 0.0};
  grid_nodes g(8, 1, 80.0, 0.0);
  const auto p = select_time_series_points(nml, 3, g.g);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_FALSE(p[0].on_node());
  EXPECT_EQ(p[0].x, 20.0);
}

// Filling all 256 entries leaves no unset entry to end the list, and the count still comes out at
// 256.
TEST(TimeSeriesPoints, AllEntriesSetGive256Points) {
  namelist_record nml;
  for (int k = 0; k < 256; ++k) {
    nml.TIME_SERIES_LOCATIONS_X[static_cast<std::size_t>(k)] = k;
    nml.TIME_SERIES_LOCATIONS_Y[static_cast<std::size_t>(k)] = k;
  }
  grid_nodes g(8, 4, 80.0, 40.0);
  EXPECT_EQ(select_time_series_points(nml, 3, g.g).size(), 256u);

  // Making y one entry shorter than x fails with a length mismatch.
  nml.TIME_SERIES_LOCATIONS_Y[255] = unset_location;
  listing_capture out;
  EXPECT_THROW(select_time_series_points(nml, 3, g.g), fatal_stop);
  EXPECT_EQ(out.text(),
            " Error in input file:\n"
            "      'time_series_locations_x' and 'time_series_locations_y' must have same length.\n"
            " Illegal value in input file.\n");
}

struct bad_points_case {
  // ts_nout is the sample count, and runtime_stop selects the kind of stop that is expected.
  std::int32_t nx, ny, ts_nout;
  std::string lines;
  bool runtime_stop;
};

std::ostream& operator<<(std::ostream& os, const bad_points_case& c) {
  return os << "nx " << c.nx << " ny " << c.ny << " ts_nout " << c.ts_nout;
}

class TimeSeriesPointErrors : public ::testing::TestWithParam<bad_points_case> {};

TEST_P(TimeSeriesPointErrors, PrintTheirBlockAndStop) {
  const auto& c = GetParam();
  namelist_record nml;
  nml.TIME_SERIES_NX = c.nx;
  nml.TIME_SERIES_NY = c.ny;
  grid_nodes g(8, 4, 80.0, 40.0);
  listing_capture out;
  try {
    select_time_series_points(nml, c.ts_nout, g.g);
    FAIL() << "no stop";
  } catch (const fatal_stop& e) {
    // For the no_pattern rows, "Illegal value in input file." comes only in the stop text and is
    // not printed. The other rows print it and end through the framework.
    EXPECT_EQ(e.end_framework(), !c.runtime_stop);
    if (c.runtime_stop) {
      EXPECT_EQ(e.stop_text(), "Illegal value in input file.");
    }
  }
  EXPECT_EQ(out.text(), c.lines);
}

const std::string no_pattern =
    " Error in input file:\n"
    "      Incompatible input for selection of timeseries output.\n"
    "      Check 'time_series_nx/ny' and 'time_series_locations_x/y'.\n";
const std::string not_positive =
    " Error in input file:\n"
    "      'time_series_nx' and 'time_series_ny' must be positive.\n"
    " Illegal value in input file.\n";
const std::string too_many =
    " Error in input file:\n"
    "      'time_series_nx'/'time_series_ny' must be smaller or equal to 'nx'/'ny'.\n"
    " Illegal value in input file.\n";

INSTANTIATE_TEST_SUITE_P(Table, TimeSeriesPointErrors,
                         ::testing::Values(bad_points_case{0, 1, 1, no_pattern, true},
                                           bad_points_case{2, -1, 5, no_pattern, true},
                                           bad_points_case{-1, -2, 0, not_positive, false},
                                           bad_points_case{9, 1, 0, too_many, false},
                                           bad_points_case{1, 5, 0, too_many, false}));

TEST(TimeSeriesPoints, NoPointsWithoutSamplesIsFine) {
  namelist_record nml;
  nml.TIME_SERIES_NX = 0;
  grid_nodes g(8, 4, 80.0, 40.0);
  // A zero count with zero samples gives no points and no stop, whereas negative counts with zero
  // samples stop in the error table.
  EXPECT_TRUE(select_time_series_points(nml, 0, g.g).empty());
}

// ---------------------------------------------------------------------------------------------
// Progress line

struct progress_case {
  double percent, remaining;
  std::string line;
};

std::ostream& operator<<(std::ostream& os, const progress_case& c) {
  return os << c.percent << "% " << c.remaining << " s";
}

class ProgressLine : public ::testing::TestWithParam<progress_case> {};

TEST_P(ProgressLine, Layout) {
  EXPECT_EQ(progress_line(GetParam().percent, GetParam().remaining), GetParam().line);
}

// Seconds are truncated: 3787.2 s is 1 h 3 min 7 s, and 59.9 shows as 59. Days from 100 upward
// print as asterisks, while the hours still show the remainder: 1e13 s leaves 64000 s, which is
// 17:46:40. A percentage of 1000 or more prints as asterisks, NaN blanks every field with
// asterisks, and an infinite remaining time blanks only the time fields.
INSTANTIATE_TEST_SUITE_P(
    Table, ProgressLine,
    ::testing::Values(progress_case{45, 3787.2, " 45% [ 0D  1: 3: 7]"},
                      progress_case{5, 390.0, "  5% [ 0D  0: 6:30]"},
                      progress_case{100, 0.0, "100% [ 0D  0: 0: 0]"},
                      progress_case{50, 99 * 86400.0 + 23 * 3600.0 + 59 * 60.0 + 59.9, " 50% [99D 23:59:59]"},
                      progress_case{50, 100 * 86400.0, " 50% [**D  0: 0: 0]"},
                      progress_case{5, 1e13, "  5% [**D 17:46:40]"},
                      // beyond the 32-bit range: asterisks, nothing converted out of range
                      progress_case{5, 1e15, "  5% [**D  1:46:40]"},
                      progress_case{1000, 1.0, "***% [ 0D  0: 0: 1]"},
                      progress_case{1e12, 1.0, "***% [ 0D  0: 0: 1]"},
                      progress_case{std::nan(""), std::nan(""), "***% [**D **:**:**]"},
                      progress_case{5, HUGE_VAL, "  5% [**D **:**:**]"}));

// The starting line shows dashes, before any estimate of the remaining time exists.
TEST(ProgressLine, StartingLine) { EXPECT_EQ(std::string(progress_start_line), "  0% [--D --:--:--]"); }

}  // namespace
}  // namespace nerix
