// The run driver's time loop with a scripted wave model: the first output from the initial
// state, one advance per output time, the tolerance events and their limits, solver failures,
// progress and the end-of-run lines.
#include "run/run_simulation.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/fatal.hpp"
#include "framework/format.hpp"
#include "framework/listing.hpp"
#include "framework/platform.hpp"
#include "output/swd_reader.hpp"
#include "run/run_test_support.hpp"
#include "wave_models/kinematics_linear.hpp"
#include "wave_models/wave_model_linear.hpp"

namespace nerix {
namespace {

using testing::checked_input;
using testing::in_directory;
using testing::scratch_dir;

// After the check: SF_NOUT = 5 and TMAX = 40, so the output times are 0, 10, 20, 30 and 40.
const char* const small_sea =
    "&HOSM\n"
    "  SOLVER = 'Linear'\n"
    "  M = 1\n"
    "  ITYPE = 1\n"
    "  HS = 4.0\n"
    "  TP = 9.0\n"
    "  NX = 16\n"
    "  SF_NOUT = 4\n"
    "  TMAX = 30.0\n"
    "  OUTFILE = 'drv'\n"
    "/\n";

struct advance_call {
  double from;
  double to;
  bool operator==(const advance_call&) const = default;
};

// What the scripted model reports and what it saw.
struct script {
  std::vector<int> statuses;  // status of each advance call in turn; 2 after the list
  bool always_3 = false;      // every advance reports status 3
  double relt_after_3 = 2.0e-3;
  double abst_after_3 = 1.0e-13;
  int nfev_per_advance = 0;
  double cpu_per_advance = 0.0;  // processor seconds each advance takes on the fake clock
  double cpu_in_setup = 0.0;     // and the building of the model
  fake_platform* os = nullptr;
  std::vector<advance_call> calls;
};

// A linear sea whose advance reports the scripted status. On status 3 it behaves like an
// integrator that gave up half-way with enlarged tolerances: the model keeps the time reached.
class scripted_model final : public wave_model {
 public:
  scripted_model(const input_parameters& in, const grid& plain, const grid& dealiased, fft_layer& fft,
                 const_spectrum_view a, script& s)
      : wave_model(in, plain, dealiased, fft), sea_(in, plain, dealiased, fft, a), script_(s) {}

  void advance(double t_out) override {
    script_.calls.push_back({t, t_out});
    const std::size_t k = script_.calls.size() - 1;
    const int status = script_.always_3 ? 3 : k < script_.statuses.size() ? script_.statuses[k] : 2;
    nfev += script_.nfev_per_advance;
    if (script_.os != nullptr) script_.os->cpu_time += script_.cpu_per_advance;
    if (status == 3) {
      const double reached = 0.5 * (t + t_out);
      sea_.advance(reached);
      t = reached;
      relt = script_.relt_after_3;
      abst = script_.abst_after_3;
    } else {
      sea_.advance(t_out);
      t = t_out;
    }
    iflag = status;
  }
  void get_eta_into(field_view out) override { sea_.get_eta_into(out); }
  void get_psi_into(field_view out) override { sea_.get_psi_into(out); }
  void get_eta_t_into(field_view out) override { sea_.get_eta_t_into(out); }
  void get_psi_t_into(field_view out) override { sea_.get_psi_t_into(out); }
  void get_eta_hat_into(spectrum_view out) override { sea_.get_eta_hat_into(out); }
  void get_psi_hat_into(spectrum_view out) override { sea_.get_psi_hat_into(out); }
  void get_eta_t_hat_into(spectrum_view out) override { sea_.get_eta_t_hat_into(out); }
  void get_psi_t_hat_into(spectrum_view out) override { sea_.get_psi_t_hat_into(out); }

 private:
  wave_model_linear sea_;
  script& script_;
};

wave_model_maker scripted_maker(script& s) {
  return [&s](const input_parameters& in, const grid& plain, const grid& dealiased, fft_layer& fft,
              const initial_condition* ic) {
    run_models r;
    if (s.os != nullptr) s.os->cpu_time += s.cpu_in_setup;
    auto model = std::make_unique<scripted_model>(in, plain, dealiased, fft, ic->spectral_amplitudes(), s);
    r.kin = std::make_unique<kinematics_linear>(*model);
    r.model = std::move(model);
    r.order = in.NML.M;
    return r;
  };
}

struct run_result {
  int status = -1;
  std::string set_up;   // the listing before "Starting integration in time..."
  std::string listing;  // from "Starting integration in time..." on
  test::swd_file_contents swd;
};

// Runs the driver on `in` with the scripted model, in the current directory, on a fake clock,
// with no SWD file of an earlier run there.
run_result run_scripted(const input_parameters& in, script& s) {
  std::filesystem::remove("drv.swd");
  fake_platform os;
  scoped_platform use(os);
  s.os = &os;
  run_result r;
  listing_capture capture;
  r.status = run_simulation_with_models(in, "2.0-06", scripted_maker(s));
  const std::string text = capture.text();
  const std::size_t start = text.find("Starting integration in time...\n");
  r.listing = start == std::string::npos ? text : text.substr(start);
  if (start != std::string::npos) r.set_up = text.substr(0, start);
  r.swd = test::read_swd("drv.swd");
  s.os = nullptr;
  return r;
}

const std::vector<advance_call> straight_calls = {{0, 10}, {10, 20}, {20, 30}, {30, 40}};

class RunDriver : public ::testing::Test {
 protected:
  // The count of tolerance events lasts for the process; every test starts from none.
  void SetUp() override { set_tolerance_event_count(0); }
  void TearDown() override { set_tolerance_event_count(0); }
  scratch_dir dir;
  in_directory here{dir};
};

TEST_F(RunDriver, RecordsTheInitialStateThenAdvancesOncePerOutputTime) {
  input_parameters in = checked_input(small_sea);
  script s;
  s.cpu_per_advance = 1.25;
  s.cpu_in_setup = 2.5;
  const run_result r = run_scripted(in, s);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(s.calls, straight_calls);  // time 0 is never advanced to
  // The processor time of the set-up on a line of its own before the loop; progress after each
  // output time with the remaining time extrapolated from the fake clock, then the processor time
  // of the four advances.
  EXPECT_TRUE(r.set_up.ends_with("\nSet-up time:     2.5 sec.\n")) << r.set_up;
  EXPECT_EQ(r.listing,
            "Starting integration in time...\n"
            "  0% [--D --:--:--]\n"
            " 25% [ 0D  0: 0: 3]\n"
            " 50% [ 0D  0: 0: 2]\n"
            " 75% [ 0D  0: 0: 1]\n"
            "100% [ 0D  0: 0: 0]\n"
            "Time spent:     5.0 sec.\n");
  EXPECT_EQ(r.swd.nsteps, 5);
  EXPECT_EQ(r.swd.records.size(), 5u);
  EXPECT_EQ(r.swd.trailing_bytes, 0u);
  EXPECT_EQ(r.swd.order, 1);
}

TEST_F(RunDriver, ProgressIsShownOnlyForASingleSeed) {
  for (const int seeds : {1, 0, -1, 2}) {
    SCOPED_TRACE(seeds);
    input_parameters in = checked_input(small_sea);
    in.NML.N_RAND_SEEDS = seeds;
    script s;
    const run_result r = run_scripted(in, s);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.listing.find("% [") != std::string::npos, seeds == 1) << r.listing;
    EXPECT_EQ(r.swd.records.size(), 5u);
  }
}

TEST_F(RunDriver, SingleOutputTimeRecordsTheInitialStateOnly) {
  input_parameters in = checked_input(small_sea);
  in.NML.SF_NOUT = 1;  // one output time, 0; the check never lets this through, the recorder takes it
  script s;
  const run_result r = run_scripted(in, s);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(s.calls.empty());
  EXPECT_EQ(r.listing, "Starting integration in time...\n  0% [--D --:--:--]\nTime spent:     0.0 sec.\n");
  EXPECT_EQ(r.swd.nsteps, 1);
  EXPECT_EQ(r.swd.records.size(), 1u);
}

TEST_F(RunDriver, ToleranceEventAdvancesAgainToTheSameOutputTime) {
  input_parameters in = checked_input(small_sea);
  script plain_run;
  const run_result reference = run_scripted(in, plain_run);

  script s;
  s.statuses = {2, 3, 2};
  const run_result r = run_scripted(in, s);
  EXPECT_EQ(r.status, 0);
  const std::vector<advance_call> expected = {{0, 10}, {10, 20}, {15, 20}, {20, 30}, {30, 40}};
  EXPECT_EQ(s.calls, expected);
  EXPECT_EQ(tolerance_event_count(), 1);
  EXPECT_NE(r.listing.find(" 25% [ 0D  0: 0: 0]\n"
                           "Error tolerances too small. New values are:\n"
                           "relT =  0.20E-02\n"
                           "absT =  0.10E-12\n"
                           " 50% [ 0D  0: 0: 0]\n"),
            std::string::npos)
      << r.listing;
  EXPECT_EQ(r.listing.find("WARNING"), std::string::npos) << r.listing;
  // Every announced step is there, and it is the step of the run without an event.
  ASSERT_EQ(r.swd.records.size(), 5u);
  EXPECT_EQ(r.swd.records, reference.swd.records);
}

struct limit_case {
  double relt;
  double abst;
  bool ends;
};

TEST_F(RunDriver, ToleranceAboveOneTenthEndsTheRun) {
  const std::vector<limit_case> cases = {
      {0.2, 1.0e-13, true}, {1.0e-3, 0.2, true}, {0.1, 0.1, false}, {0.100000001, 1.0e-13, true}};
  for (const limit_case& c : cases) {
    SCOPED_TRACE(c.relt);
    SCOPED_TRACE(c.abst);
    set_tolerance_event_count(0);
    input_parameters in = checked_input(small_sea);
    in.NML.N_RAND_SEEDS = 0;  // no progress lines
    script s;
    s.statuses = {2, 3};
    s.relt_after_3 = c.relt;
    s.abst_after_3 = c.abst;
    const run_result r = run_scripted(in, s);
    const std::string event = "Error tolerances too small. New values are:\nrelT = " + fmt_e(c.relt, 9, 2) +
                              "\nabsT = " + fmt_e(c.abst, 9, 2) + "\n";
    if (c.ends) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(s.calls.size(), 2u);
      EXPECT_EQ(r.listing, "Starting integration in time...\n" + event +
                               "Error tolerances reached maximum values. Exiting.\n"
                               "Time spent:     0.0 sec.\n"
                               " WARNING: from swd_write_shape_1_or_2 :: close\n"
                               " Specified number of time steps = 5\n"
                               " Number of provided time steps = 2\n");
      EXPECT_EQ(r.swd.records.size(), 2u);
    } else {
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.listing, "Starting integration in time...\n" + event + "Time spent:     0.0 sec.\n");
      EXPECT_EQ(r.swd.records.size(), 5u);
    }
  }
}

TEST_F(RunDriver, TwentyOneEventsInOneProcessEndTheRunInWhichTheyFall) {
  input_parameters in = checked_input(small_sea);
  in.NML.N_RAND_SEEDS = 0;
  const std::string event = "Error tolerances too small. New values are:\n";
  const auto events_in = [&](const std::string& text) {
    int n = 0;
    for (std::size_t p = text.find(event); p != std::string::npos; p = text.find(event, p + 1)) ++n;
    return n;
  };

  // Fifteen events on the way to the second output time; the run still writes every step.
  script early;
  early.statuses = std::vector<int>(1, 2);
  early.statuses.insert(early.statuses.end(), 15, 3);
  const run_result a = run_scripted(in, early);
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(events_in(a.listing), 15);
  EXPECT_EQ(a.swd.records.size(), 5u);
  EXPECT_EQ(tolerance_event_count(), 15);

  // A later run of the same process meets its sixth event as the 21st and ends there.
  script later;
  later.always_3 = true;
  const run_result b = run_scripted(in, later);
  EXPECT_EQ(b.status, 1);
  EXPECT_EQ(events_in(b.listing), 6);
  EXPECT_NE(b.listing.find("Error tolerances reached maximum values. Exiting.\n"), std::string::npos);
  EXPECT_EQ(later.calls.size(), 6u);
  EXPECT_EQ(b.swd.records.size(), 1u);
  EXPECT_EQ(tolerance_event_count(), 21);
}

struct failure_case {
  int iflag;
  std::string solver;
  std::string lines;  // from the error line to the end of the run
};

TEST_F(RunDriver, SolverFailureEndsTheRunWithItsStatus) {
  const std::string warning =
      " WARNING: from swd_write_shape_1_or_2 :: close\n"
      " Specified number of time steps = 5\n"
      " Number of provided time steps = 2\n";
  const std::vector<failure_case> cases = {
      {6, "Linear", "Error in ode-solver, iflag = 6\nTime spent:     3.0 sec.\n"},
      {10, "Linear", "Error in ode-solver, iflag = *\nTime spent:     3.0 sec.\n"},
      {-1, "Linear", "Error in ode-solver, iflag = *\nTime spent:     3.0 sec.\n"},
      {1, "SecondOrder", "Error in ode-solver, iflag = 1\nTime spent:     3.0 sec.\n"},
      {6, "HOSM",
       "Error in ode-solver, iflag = 6\n      42 function evaluations\nTime spent:     3.0 sec.\n"},
      {4, "SecondOrderODE",
       "Error in ode-solver, iflag = 4\n      42 function evaluations\nTime spent:     3.0 sec.\n"},
  };
  for (const failure_case& c : cases) {
    SCOPED_TRACE(c.iflag);
    SCOPED_TRACE(c.solver);
    input_parameters in = checked_input(small_sea);
    in.NML.N_RAND_SEEDS = 0;
    in.NML.SOLVER = c.solver;  // the evaluation count belongs to the time-integrated solvers
    script s;
    s.statuses = {2, c.iflag};
    s.nfev_per_advance = 21;
    s.cpu_per_advance = 1.5;
    const run_result r = run_scripted(in, s);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(s.calls.size(), 2u);  // no further advance after the failure
    EXPECT_EQ(r.listing, "Starting integration in time...\n" + c.lines + warning);
    EXPECT_EQ(r.swd.records.size(), 2u);
    EXPECT_EQ(r.swd.nsteps, 2);  // the header says what the file holds
  }
}

// A run that fails after its first step keeps the result of an earlier run of its name beside its
// own, byte for byte, and names it; its own file says the steps it holds. The earlier file here has
// five steps; the run has another seed, and fails as the folder sync after its first step fails
// (an I/O error, or a full disk or quota that the storage reports only then), or as its solver
// fails after two steps. A run that ends as it should leaves its own file alone.
TEST_F(RunDriver, RunThatFailsKeepsTheEarlierResult) {
  struct row {
    const char* what;
    int sync_error;      // of every folder sync of the run
    int solver_failure;  // status of the second advance (2: none)
    int steps;           // in the run's own file
    const char* error;   // the listing's first line about it
  };
  const row rows[] = {
      {"folder sync: I/O error", EIO, 2, 1,
       " Error: Could not sync the folder of the SWD file 'drv.swd': Input/output error.\n"},
      {"folder sync: full disk", ENOSPC, 2, 1,
       " Error: Could not sync the folder of the SWD file 'drv.swd': No space left on device.\n"},
      {"folder sync: quota", EDQUOT, 2, 1,
       " Error: Could not sync the folder of the SWD file 'drv.swd': Disk quota exceeded.\n"},
      {"solver fails", 0, 6, 2, "Error in ode-solver, iflag = 6\n"},
      {"completes", 0, 2, 5, nullptr},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    for (const auto& entry : std::filesystem::directory_iterator("."))
      if (entry.path().extension() == ".tmp") std::filesystem::remove(entry.path());
    input_parameters in = checked_input(small_sea);
    in.NML.N_RAND_SEEDS = 0;
    script first;
    ASSERT_EQ(run_scripted(in, first).status, 0);
    const std::vector<unsigned char> earlier = test::read_bytes("drv.swd");

    in.NML.RAND_SEED += 1;
    fake_platform os;
    os.fail_folder_sync = r.sync_error;
    scoped_platform use(os);
    script s;
    s.statuses = {2, r.solver_failure};
    listing_capture capture;
    int status = -1;
    try {
      status = run_simulation_with_models(in, "2.0-06", scripted_maker(s));
    } catch (const fatal_stop&) {
    }
    EXPECT_EQ(status, r.sync_error != 0 ? -1 : r.solver_failure != 2 ? 1 : 0);
    const test::swd_file_contents swd = test::read_swd("drv.swd");
    EXPECT_EQ(swd.records.size(), static_cast<std::size_t>(r.steps));
    EXPECT_EQ(swd.nsteps, r.steps);
    EXPECT_NE(test::read_bytes("drv.swd"), earlier);
    std::vector<std::string> kept;
    for (const auto& entry : std::filesystem::directory_iterator("."))
      if (entry.path().extension() == ".tmp") kept.push_back(entry.path().filename().string());
    if (r.error == nullptr) {
      EXPECT_TRUE(kept.empty());
      continue;
    }
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(test::read_bytes(kept[0]), earlier);
    const std::string text = capture.text();
    EXPECT_NE(text.find(r.error), std::string::npos) << text;
    EXPECT_NE(text.find("        The SWD file 'drv.swd' holds the " + std::to_string(r.steps) +
                        (r.steps == 1 ? " step" : " steps") +
                        " this run wrote; the earlier file of that name is kept as '" + kept[0] + "'.\n"),
              std::string::npos)
        << text;
  }
}

TEST_F(RunDriver, EvaluationCountOverflowingItsFieldPrintsAsterisks) {
  input_parameters in = checked_input(small_sea);
  in.NML.N_RAND_SEEDS = 0;
  in.NML.SOLVER = "HOSM";
  script s;
  s.nfev_per_advance = 25'000'000;  // 100 million after four advances: nine digits
  const run_result r = run_scripted(in, s);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.listing,
            "Starting integration in time...\n******** function evaluations\nTime spent:     0.0 sec.\n");
}

}  // namespace
}  // namespace nerix
