#include "output/screening.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "common/file_size_limit.hpp"
#include "framework/fatal.hpp"
#include "framework/listing.hpp"
#include "framework/platform.hpp"
#include "framework/scratch_dir.hpp"

namespace nerix {
namespace {

using testing::scratch_dir;

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A grid of nx by ny points with unit spacing (ny = 1: long-crested), a scratch directory for
// the log and the structures file, and the screening keys.
struct screening_setup {
  scratch_dir dir;
  input_parameters in;
  grid plain;

  screening_setup(int nx, int ny)
      : plain(nx, ny, std::numbers::pi, ny > 1 ? std::numbers::pi : 0.0, 1, 1, 9.81, -1.0) {
    in.NML.NDIM = ny > 1 ? 2 : 1;
    in.NML.NX = nx;
    in.NML.NY = ny;
    in.NML.SCREENING = 1;
    in.NML.OUTFILE = dir.file("run");
  }
  // Writes the structures file and names it in the input.
  void structures(const std::string& text) {
    const std::string path = dir.file("structures.dat");
    std::ofstream(path) << text;
    in.NML.SCREENING_LOCATIONS = path;
  }
  std::string log() const { return dir.file("screening_run.log"); }
  std::string log_text() const { return read_text(log()); }
  field2d calm() const { return field2d(plain.nx, plain.ny, 0.0); }
  // Elevation `height` on the columns from x0 to x1 (inclusive), over every row.
  field2d crest(int x0, int x1, double height = 1.0) const {
    field2d eta = calm();
    for (int j = 0; j < plain.ny; ++j)
      for (int i = x0; i <= x1; ++i) eta(i, j) = height;
    return eta;
  }
};

TEST(ScreeningLogName, PrefixGoesOnTheFileName) {
  EXPECT_EQ(screening_log_name("runs/a"), "runs/screening_a");
  EXPECT_EQ(screening_log_name("/tmp/x/y  "), "/tmp/x/screening_y");
  EXPECT_EQ(screening_log_name("output"), "screening_output");
}

TEST(Screening, WholeDomainIsOneStructure) {
  screening_setup s(8, 4);
  const screening sc(s.in, s.plain, 1.0);
  EXPECT_EQ(sc.n_structures(), 1);
  for (std::size_t p = 0; p < sc.mask().size(); ++p) {
    EXPECT_EQ(sc.mask()[p], 1.0);
    EXPECT_EQ(sc.structure_map()[p], 1);
  }
}

// Two structures, a crest that travels over them, a lag of 2 at unit output interval. Events:
// the first at t = 3 over structure 1, extended at 4 and at 5 (over structure 2) because no calm
// step came in between; after the calm step 6 a second event starts at 7, and the exceedance at
// 9 only extends it since 9 - 7 is not beyond the lag. The log of the first event is written
// when the second starts, that of the second at TMAX = 10.
TEST(Screening, TwoStructuresEventsAndTheirLog) {
  screening_setup s(16, 8);
  s.structures(
      "# x  y  half-width\n"
      "4.0 3.0 1.5\n"
      "\n"
      "10.5, 4.5, 1.0   ! harbour entrance\n");
  s.in.NML.SCREENING_TLAG = 2.0;
  s.in.NML.SCREENING_ETAC = 0.5;
  s.in.NML.TMAX = 10.0;
  screening sc(s.in, s.plain, 1.0);
  ASSERT_EQ(sc.n_structures(), 2);
  EXPECT_EQ(sc.history_len(), 2);

  // Structure 1 covers x 3..5, y 2..4; structure 2 x 10..11, y 4..5.
  int owned[3] = {0, 0, 0};
  for (int j = 0; j < 8; ++j)
    for (int i = 0; i < 16; ++i) {
      const int k = sc.structure_map()(i, j);
      ++owned[k];
      EXPECT_EQ(sc.mask()(i, j), k > 0 ? 1.0 : 0.0);
      if (k == 1) {
        EXPECT_TRUE(i >= 3 && i <= 5 && j >= 2 && j <= 4) << i << "," << j;
      } else if (k == 2) {
        EXPECT_TRUE(i >= 10 && i <= 11 && j >= 4 && j <= 5) << i << "," << j;
      }
    }
  EXPECT_EQ(owned[1], 9);
  EXPECT_EQ(owned[2], 4);

  const field2d calm = s.calm();
  const field2d over_1 = s.crest(4, 4);
  const field2d over_2 = s.crest(10, 10);
  const field2d between = s.crest(7, 8, 5.0);  // high sea outside every structure
  const field2d* steps[] = {&calm,    &calm,   &over_1, &over_1, &over_2,
                            &between, &over_2, &calm,   &over_2, &calm};
  const field2d psi = s.calm();
  for (int n = 0; n < 10; ++n) {
    const double t = n + 1.0;
    sc.step(t, *steps[n], psi);
    if (t == 3.0) {
      EXPECT_EQ(sc.n_events(), 1);
      EXPECT_EQ(sc.t_snapshot(), 1.0);  // nearest to 3 - 2 among the times screened before
      EXPECT_FALSE(std::filesystem::exists(s.log()));
    }
    if (t == 7.0) {
      EXPECT_EQ(s.log_text(), "Snapshot " + s.dir.file("screening_run") +
                                  "\n"
                                  "Event triggered at t =      3.00\n"
                                  "Snapshot written at t =      1.00\n"
                                  "structure     tmin     tmax\n"
                                  "        1     3.00     4.00\n"
                                  "        2     5.00     5.00\n");
    }
  }
  EXPECT_EQ(sc.n_events(), 2);
  EXPECT_EQ(s.log_text(), "Snapshot " + s.dir.file("screening_run") +
                              "\n"
                              "Event triggered at t =      7.00\n"
                              "Snapshot written at t =      5.00\n"
                              "structure     tmin     tmax\n"
                              "        1    -        -    \n"
                              "        2     7.00     9.00\n");
}

// Steps only at 10, 11 and 30 with a lag of 5, each exceeding: no calm step re-arms, so 30 only
// extends the event of 10.
TEST(Screening, NoNewEventWithoutACalmStepInBetween) {
  screening_setup s(8, 4);
  s.in.NML.SCREENING_TLAG = 5.0;
  s.in.NML.SCREENING_ETAC = 0.5;
  s.in.NML.TMAX = 100.0;
  screening sc(s.in, s.plain, 1.0);
  const field2d high = s.crest(3, 3);
  for (double t : {10.0, 11.0, 30.0}) sc.step(t, high, high);
  EXPECT_EQ(sc.n_events(), 1);
  EXPECT_EQ(sc.t_event(), 10.0);
  EXPECT_EQ(sc.tmin()[0], 10.0);
  EXPECT_EQ(sc.tmax()[0], 30.0);
  EXPECT_FALSE(std::filesystem::exists(s.log()));
}

// Before the lag has passed the steps only fill the ring; an exceedance then is not an event.
TEST(Screening, StepsWithinTheLagOnlyRecordTheirTime) {
  screening_setup s(8, 4);
  s.in.NML.SCREENING_TLAG = 3.0;
  s.in.NML.SCREENING_ETAC = 0.5;
  s.in.NML.TMAX = 10.0;
  screening sc(s.in, s.plain, 1.0);
  const field2d high = s.crest(3, 3);
  sc.step(1.0, high, high);
  sc.step(2.0, high, high);
  EXPECT_EQ(sc.n_events(), 0);
  EXPECT_TRUE(sc.armed());
  // At 3 the lag is reached, but 3 - 0 is not beyond it; at 4 the event starts, and its
  // snapshot is the time nearest 4 - 3 = 1.
  sc.step(3.0, high, high);
  EXPECT_EQ(sc.n_events(), 0);
  sc.step(4.0, high, high);
  EXPECT_EQ(sc.n_events(), 1);
  EXPECT_EQ(sc.t_snapshot(), 1.0);
}

// The ring looks back ceil(lag/|interval|) steps, at least one, and never further than the run;
// a run backward in time has a negative interval.
TEST(Screening, RingLength) {
  struct row {
    double tlag, interval, tmax;
    int slots;
  };
  const row rows[] = {{0.0, 1.0, 10.0, 1},   {2.0, 1.0, 10.0, 2},     {2.5, 1.0, 10.0, 3},
                      {0.3, 1.0, 10.0, 1},   {5.0, 0.0, 10.0, 1},     {5.0, -2.0, -10.0, 3},
                      {1e12, 1.0, 10.0, 12}, {1e12, -1.0, -10.0, 12}, {-1.0, 1.0, 10.0, 1}};
  for (const row& r : rows) {
    screening_setup s(8, 1);
    s.in.NML.SCREENING_TLAG = r.tlag;
    s.in.NML.TMAX = r.tmax;
    const screening sc(s.in, s.plain, r.interval);
    EXPECT_EQ(sc.history_len(), r.slots) << r.tlag << " / " << r.interval;
  }
}

// The log of the event that the end of the run completes holds the exceedances of the step at
// TMAX; a run backward in time is screened on the time elapsed since its start, |t|, its first
// lag left out as in a forward run. Unit output interval, one structure over the whole domain.
TEST(Screening, LastStepAndBackwardRunReachTheLog) {
  struct row {
    const char* name;
    double tlag, tmax;
    std::vector<double> exceeding;             // the times that exceed, of the steps 1 .. |TMAX| apart
    const char *event, *snapshot, *structure;  // the log's fields
  };
  const row rows[] = {
      {"every step exceeds",
       0.0,
       3.0,
       {1.0, 2.0, 3.0},
       "     1.00",
       "     0.00",
       "        1     1.00     3.00"},
      {"only the last step exceeds",
       0.0,
       3.0,
       {3.0},
       "     3.00",
       "     2.00",
       "        1     3.00     3.00"},
      {"backward, every step",
       0.0,
       -3.0,
       {-1.0, -2.0, -3.0},
       "    -1.00",
       "     0.00",
       "        1    -1.00    -3.00"},
      // -1 lies within the lag; the event at -3 takes the snapshot nearest -3 + 1.2.
      {"backward, with a lag",
       1.2,
       -4.0,
       {-1.0, -3.0, -4.0},
       "    -3.00",
       "    -2.00",
       "        1    -3.00    -4.00"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    screening_setup s(8, 4);
    s.in.NML.SCREENING_TLAG = r.tlag;
    s.in.NML.SCREENING_ETAC = 0.5;
    s.in.NML.TMAX = r.tmax;
    screening sc(s.in, s.plain, r.tmax < 0.0 ? -1.0 : 1.0);
    const field2d calm = s.calm();
    const field2d high = s.crest(3, 3);
    for (int n = 1; n <= static_cast<int>(std::abs(r.tmax)); ++n) {
      const double t = r.tmax < 0.0 ? -n : n;
      const bool exceeds = std::find(r.exceeding.begin(), r.exceeding.end(), t) != r.exceeding.end();
      sc.step(t, exceeds ? high : calm, calm);
    }
    EXPECT_EQ(s.log_text(), "Snapshot " + s.dir.file("screening_run") + "\nEvent triggered at t = " +
                                r.event + "\nSnapshot written at t = " + r.snapshot +
                                "\nstructure     tmin     tmax\n" + r.structure + "\n");
  }
}

// Slots never written take no part in the choice of the snapshot time, and with nothing
// recorded at all the snapshot stays at the start of the run.
TEST(Screening, SnapshotIgnoresUnwrittenSlots) {
  {
    screening_setup s(8, 4);
    s.in.NML.SCREENING_TLAG = 3.0;  // three slots, one written before the event
    s.in.NML.SCREENING_ETAC = 0.5;
    s.in.NML.TMAX = 10.0;
    screening sc(s.in, s.plain, 1.0);
    const field2d calm = s.calm();
    const field2d high = s.crest(3, 3);
    sc.step(2.0, calm, calm);
    sc.step(3.5, high, high);  // target 0.5: an unwritten slot holding 0 would be nearer
    EXPECT_EQ(sc.n_events(), 1);
    EXPECT_EQ(sc.t_snapshot(), 2.0);
  }
  {
    screening_setup s(8, 4);
    s.in.NML.SCREENING_ETAC = 0.5;  // lag 0: a single slot
    s.in.NML.TMAX = 10.0;
    screening sc(s.in, s.plain, 1.0);
    const field2d calm = s.calm();
    const field2d high = s.crest(3, 3);
    sc.step(1.0, high, high);
    EXPECT_EQ(sc.n_events(), 1);
    EXPECT_EQ(sc.t_snapshot(), 0.0);
    sc.step(2.0, calm, calm);
    sc.step(3.0, high, high);
    EXPECT_EQ(sc.n_events(), 2);
    EXPECT_EQ(sc.t_snapshot(), 2.0);  // never the step's own time
  }
}

// A negative threshold looks only at points inside structures: a calm sea outside them does
// not exceed it.
TEST(Screening, NegativeThresholdLooksOnlyInsideStructures) {
  screening_setup s(16, 8);
  s.structures("4 3 1.5\n");
  s.in.NML.SCREENING_ETAC = -1.0;
  s.in.NML.TMAX = 10.0;
  screening sc(s.in, s.plain, 1.0);
  field2d trough = s.calm();
  for (int j = 2; j <= 4; ++j)
    for (int i = 3; i <= 5; ++i) trough(i, j) = -2.0;
  sc.step(1.0, trough, trough);
  EXPECT_EQ(sc.n_events(), 0);
  trough(4, 3) = -0.5;
  sc.step(2.0, trough, trough);
  EXPECT_EQ(sc.n_events(), 1);
  EXPECT_EQ(sc.tmin()[0], 2.0);
}

// Shared points belong to the later structure, so only it records times there.
TEST(Screening, OverlappingSquaresGiveSharedPointsToTheLaterOne) {
  screening_setup s(16, 8);
  s.structures("5 3.5 2.5\n7 3.5 1.5\n");  // x 3..7 and 6..8, y 2..5 and 3..4
  s.in.NML.SCREENING_ETAC = 0.5;
  s.in.NML.TMAX = 10.0;
  screening sc(s.in, s.plain, 1.0);
  EXPECT_EQ(sc.structure_map()(6, 3), 2);
  EXPECT_EQ(sc.structure_map()(6, 2), 1);  // row 2 lies outside the second square
  EXPECT_EQ(sc.structure_map()(5, 3), 1);
  field2d eta = s.calm();
  eta(6, 3) = 1.0;
  sc.step(1.0, eta, eta);
  EXPECT_EQ(sc.tmin()[0], 0.0);
  EXPECT_EQ(sc.tmin()[1], 1.0);
}

// On a long-crested grid a structure is an interval in x; its y extent is not looked at.
TEST(Screening, LongCrestedGridUsesOnlyX) {
  screening_setup s(16, 1);
  s.structures("4 0 1.5\n10 25 1\n");
  screening sc(s.in, s.plain, 1.0);
  for (int i = 0; i < 16; ++i) {
    const int want = (i >= 3 && i <= 5) ? 1 : (i > 9 && i < 11) ? 2 : 0;
    EXPECT_EQ(sc.structure_map()(i, 0), want) << i;
  }
}

TEST(Screening, StructureWithoutPointsIsReportedAndKept) {
  screening_setup s(16, 8);
  s.structures("4 3 1.5\n4.5 3.5 0.25\n10 40 1\n");
  ::testing::internal::CaptureStdout();
  screening sc(s.in, s.plain, 1.0);
  const std::string console = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(
      console,
      "Error: Structure number 2 contains no grid points (structure is too small or completely outside the "
      "computational domain).\n"
      "Error: Structure number 3 contains no grid points (structure is too small or completely outside the "
      "computational domain).\n");
  EXPECT_EQ(sc.n_structures(), 3);
  for (std::size_t p = 0; p < sc.structure_map().size(); ++p) EXPECT_LE(sc.structure_map()[p], 1);
}

TEST(Screening, StructurePartlyOutsideTheDomainEndsTheRun) {
  struct row {
    int ny;
    const char* file;
    const char* message;
  };
  const row rows[] = {
      {8, "4 3 1.5\n0.5 3 1\n", "Error: Structure number 2 is partly outside the computational domain."},
      {8, "15 3 0.5\n", "Error: Structure number 1 is partly outside the computational domain."},
      {8, "4 3 1\n5 3 1\n6 7 0.7\n", "Error: Structure number 3 is partly outside the computational domain."},
      {8, "4 0 0.5\n", "Error: Structure number 1 is partly outside the computational domain."},
      {1, "15.5 0 1\n", "Error: Structure number 1 is partly outside the computational domain."},
  };
  for (const row& r : rows) {
    screening_setup s(16, r.ny);
    s.structures(r.file);
    listing_capture out;
    ::testing::internal::CaptureStdout();
    try {
      screening sc(s.in, s.plain, 1.0);
      ADD_FAILURE() << "no stop for " << r.file;
    } catch (const fatal_stop& stop) {
      EXPECT_TRUE(stop.end_framework());  // the listing and the run's files are closed
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), std::string(r.message) + "\n");
    EXPECT_EQ(out.text(), std::string(r.message) + "\n");
  }
}

TEST(Screening, BadStructuresFilesEndTheRunWithTheLineNumber) {
  struct row {
    const char* file;
    int line;
  };
  const row rows[] = {
      {"# centre x, centre y, half-width\n\n4 3\n", 3},  // two numbers
      {"4 3 1\n5 3 one\n", 2},                           // not a number
      {"4 3 1\n\n  \n4,,3,1\n", 4},                      // empty value
      {"4 # 3 1\n", 1},                                  // comment before the third number
      {"nan 3 1\n", 1},                                  // not finite
      {"4 3 inf\n", 1},
      {"4 3 1 /\n7 / 3 1\n", 2},  // a slash ends the values early
  };
  for (const row& r : rows) {
    screening_setup s(16, 8);
    s.structures(r.file);
    listing_capture out;
    EXPECT_THROW(screening(s.in, s.plain, 1.0), fatal_stop) << r.file;
    EXPECT_EQ(out.text(), " Error reading file " + s.dir.file("structures.dat") + ", line " +
                              std::to_string(r.line) +
                              ": a structure needs three numbers: centre x, centre y and half-width.\n")
        << r.file;
  }
}

// A structures file that holds no structure would screen nothing and leave an earlier log beside
// the new SWD file without a word: a file that is empty (or reads empty, as one cut short or not
// yet written on a network file system), or holds only comments and blank lines, ends the run
// naming it.
TEST(Screening, StructuresFileWithoutAStructureEndsTheRun) {
  for (const char* file : {"", "# centre x, centre y, half-width\n", "\n  \n! none yet\n"}) {
    screening_setup s(16, 8);
    s.structures(file);
    listing_capture out;
    EXPECT_THROW(screening(s.in, s.plain, 1.0), fatal_stop) << file;
    EXPECT_EQ(out.text(), " Error reading file " + s.dir.file("structures.dat") +
                              ": it holds no structure (a line of centre x, centre y and half-width); "
                              "leave screening_locations blank to watch the whole domain.\n")
        << file;
  }
}

TEST(Screening, MissingStructuresFileEndsTheRun) {
  screening_setup s(16, 8);
  s.in.NML.SCREENING_LOCATIONS = s.dir.file("none.dat");
  listing_capture out;
  EXPECT_THROW(screening(s.in, s.plain, 1.0), fatal_stop);
  EXPECT_NE(out.text().find(s.dir.file("none.dat")), std::string::npos);
}

// The log's name is tried when the screening is built, with the run's other outputs and before
// anything is written: a folder that is not there, a name that leads to a named pipe (whose open
// would hold the run until a reader comes) or to a log that no run may replace ends the run then,
// naming the log. A name that leads to the null device is written there, as any output may be.
TEST(Screening, LogNameIsTriedWhenBuilt) {
  struct row {
    const char* what;
    const char* reason;  // nullptr: runs
  };
  const row rows[] = {
      {"missing folder", "No such file or directory"},
      {"named pipe", "Not a regular file (a named pipe)"},
      {"append-only log", "The file is append-only (chattr +a), so no run can replace it"},
      {"null device", nullptr},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    screening_setup s(8, 4);
    s.in.NML.SCREENING_ETAC = 0.5;
    s.in.NML.TMAX = 2.0;
    fake_platform fake;
    scoped_platform use(fake);
    std::string log = s.log();
    const std::string what = r.what;
    if (what == "missing folder") {
      s.in.NML.OUTFILE = s.dir.file("missing/run");
      log = s.dir.file("missing/screening_run.log");
    } else if (what == "named pipe") {
      ASSERT_EQ(::mkfifo(s.dir.file("pipe").c_str(), 0644), 0);
      std::filesystem::create_symlink("pipe", log);
    } else if (what == "append-only log") {
      testing::write_file(log, "earlier log\n");
      fake.locks[log] = file_lock::append_only;
    } else {
      std::filesystem::create_symlink("/dev/null", log);
    }
    listing_capture out;
    if (r.reason == nullptr) {
      screening sc(s.in, s.plain, 1.0);
      const field2d high = s.crest(3, 3);
      sc.step(1.0, high, high);
      sc.step(2.0, high, high);  // the log of the event, at TMAX
      EXPECT_EQ(out.text(), "");
      EXPECT_TRUE(std::filesystem::is_symlink(log));
      continue;
    }
    EXPECT_THROW(screening(s.in, s.plain, 1.0), fatal_stop);
    EXPECT_EQ(out.text(), " Error: Could not create the screening log '" + log + "': " + r.reason + ".\n");
    if (what == "append-only log") {
      EXPECT_EQ(read_text(log), "earlier log\n");
    }
  }
}

// Each log replaces the earlier one whole (a new file, renamed over it); one that cannot be
// written (no space for it, a file-size limit reached inside it) ends the run naming the log, and
// the earlier log stays whole, with no temporary file beside it.
TEST(Screening, LogThatCannotBeWrittenKeepsTheEarlierOne) {
  // 300 structures along the domain, a log of some 8 kB; events at t = 2 and 4, written at 4 and
  // at TMAX = 6.
  std::string structures;
  for (int k = 0; k < 300; ++k) structures += std::to_string(100 + 2 * k) + " 4 0.5\n";
  const auto run = [](screening_setup& s, const std::function<void()>& before_second_log) {
    screening sc(s.in, s.plain, 1.0);
    const field2d calm = s.calm();
    const field2d high = s.crest(0, s.plain.nx - 1);
    const field2d* steps[] = {&calm, &high, &calm, &high, &calm, &high};
    for (int n = 0; n < 6; ++n) {
      if (n == 5) before_second_log();
      sc.step(n + 1.0, *steps[n], calm);
    }
  };
  for (const bool size_limit : {false, true}) {
    SCOPED_TRACE(size_limit ? "file-size limit" : "no space");
    screening_setup s(1024, 8);
    s.structures(structures);
    s.in.NML.SCREENING_ETAC = 0.5;
    s.in.NML.SCREENING_TLAG = 1.0;
    s.in.NML.TMAX = 6.0;
    std::string first_log;
    ino_t first_inode = 0;
    const auto keep_first = [&] {
      first_log = s.log_text();
      struct stat info {};
      ::stat(s.log().c_str(), &info);
      first_inode = info.st_ino;
    };
    if (!size_limit) {
      fake_platform fake;
      scoped_platform use(fake);
      listing_capture out;
      EXPECT_THROW(run(s,
                       [&] {
                         keep_first();
                         fake.fail_create = ENOSPC;
                       }),
                   fatal_stop);
      EXPECT_EQ(out.text(),
                " Error: Could not create the screening log '" + s.log() + "': No space left on device.\n");
    } else {
      // The limit lies inside the second log, beyond the first: in a copy of this process.
      const std::string report = s.dir.file("report.txt");
      EXPECT_TRUE(succeeds_in_separate_process([&] {
        listing_capture out;
        try {
          run(s, [&] {
            keep_first();
            test::lower_file_size_limit(first_log.size() - 100);
          });
        } catch (const fatal_stop&) {
          testing::write_file(report, out.text());
          return true;
        }
        return false;
      }));
      EXPECT_EQ(read_text(report),
                " Error: Could not write the screening log '" + s.log() + "': File too large.\n");
      keep_first();  // what the copy found there is what is there now
    }
    EXPECT_GT(first_log.size(), 8000u);
    EXPECT_NE(first_log.find("Event triggered at t =      2.00\n"), std::string::npos);
    EXPECT_EQ(s.log_text(), first_log);
    for (const auto& entry : std::filesystem::directory_iterator(s.dir.path()))
      EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
  }
}

// A log replaces the earlier one by a rename: a new file each time, never the earlier one emptied
// and rewritten. A reader that holds the earlier log open still reads it whole.
TEST(Screening, EachLogIsANewFile) {
  screening_setup s(16, 8);
  s.in.NML.SCREENING_ETAC = 0.5;
  s.in.NML.SCREENING_TLAG = 1.0;
  s.in.NML.TMAX = 6.0;
  testing::write_file(s.log(), "a log of an earlier run\n");
  screening sc(s.in, s.plain, 1.0);
  const field2d calm = s.calm();
  const field2d high = s.crest(3, 3);
  std::vector<std::ifstream> readers;
  std::vector<std::string> logs;
  const auto hold = [&] {
    readers.emplace_back(s.log());
    logs.push_back(s.log_text());
  };
  hold();
  const field2d* steps[] = {&calm, &high, &calm, &high, &calm, &high};
  for (int n = 0; n < 6; ++n) {
    sc.step(n + 1.0, *steps[n], calm);
    if (n == 3) hold();  // the log of the event at t = 2
  }
  EXPECT_NE(s.log_text().find("Event triggered at t =      6.00\n"), std::string::npos);
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_EQ(logs[0], "a log of an earlier run\n");
  EXPECT_NE(logs[1].find("Event triggered at t =      2.00\n"), std::string::npos);
  for (std::size_t k = 0; k < readers.size(); ++k) {
    std::ostringstream held;
    held << readers[k].rdbuf();
    EXPECT_EQ(held.str(), logs[k]) << k;
  }
}

}  // namespace
}  // namespace nerix
