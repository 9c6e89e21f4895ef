// The memory estimate of a run: an upper bound, and a close one, of the arrays the run holds, in
// short runs of each kind of model; and with variable depth, the bottom series of method 1, which
// keeps arrays for each of its MB terms, so a large MB needs gigabytes however small the grid.
#include "run/memory_estimate.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <new>
#include <string>

#include "common/fatal_capture.hpp"
#include "common/allocation_counter.hpp"
#include "framework/entry.hpp"
#include "framework/listing.hpp"
#include "framework/platform.hpp"
#include "framework/run_services.hpp"
#include "numerics/grid.hpp"
#include "run/run_simulation.hpp"
#include "run/run_test_support.hpp"

namespace nerix {
namespace {

using testing::checked_input;
using testing::in_directory;
using testing::scratch_dir;

// A long-crested HOSM sea of 256 points over a bank (FX becomes M = 3: 512 dealiased points).
std::string sea_over_bank(int vardepth, int mb) {
  return "&HOSM\n  SOLVER = 'HOSM'\n  M = 3\n  VARDEPTH = " + std::to_string(vardepth) +
         "\n  BATHYMETRY_FILE = 'bank.dat'\n  MB = " + std::to_string(mb) +
         "\n  ITYPE = 1\n  HS = 4.0\n  TP = 9.0\n  H = 30.0\n  NDIM = 1\n  NX = 256\n  XDOM = 2048.0\n"
         "  KXMAX = 0.0\n  TMAX = 20.0\n  SF_NOUT = 5\n  OUTFILE = 'bank'\n/\n";
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The line of an allocation that fails in the run of `input` once its grids, transforms and sea
// are made, as the program entry writes it.
std::string out_of_memory_line(const input_parameters& input) {
  fake_platform fake;
  fake.memory_bytes = 0;  // no limit known: nothing is refused before the allocation fails
  scoped_platform use(fake);
  const char* argv[] = {"nerix", "bank.inp"};
  listing_capture quiet;
  ::testing::internal::CaptureStderr();
  run_process(2, argv, [&](const std::vector<std::string>&) {
    run_simulation_with_models(input, "test",
                               [](const input_parameters&, const grid&, const grid&, fft_layer&,
                                  const initial_condition*) -> run_models { throw std::bad_alloc(); });
  });
  framework_services().set_program_end(nullptr);
  return ::testing::internal::GetCapturedStderr();
}

// Short runs of each kind of model, each holding some megabytes: the most the run holds at once
// through the program's allocations stays within its estimate, and the estimate within a few per
// cent of it (beside the estimate's allowance of 1 MiB for the libraries' own memory and the
// transform library's tables, which this count does not see). Each run passes its memory check
// under a limit equal to its estimate, the limit the second-order model's lists of interaction
// coefficients also meet: too long for it, they are not kept and the model works without them.
TEST(MemoryEstimate, BoundsWhatTheRunHolds) {
  struct row {
    const char* name;
    std::string keys;
  };
  const std::string sea =
      "  ITYPE = 1\n  HS = 3.0\n  TP = 8.0\n  H = 50.0\n  TMAX = 0.4\n  SF_NOUT = 2\n  N_RAND_SEEDS = 0\n";
  const row rows[] = {
      {"HOSM, 2-D, ode113",
       "  SOLVER = 'HOSM'\n  M = 3\n  ODESOLVER = 'ode113'\n  NDIM = 2\n  NX = 128\n  NY = 64\n"
       "  KXMAX = -8.0\n  KYMAX = -8.0\n"},
      {"HOSM, 1-D, fixed steps, kinematics in stages",
       "  SOLVER = 'HOSM'\n  M = 4\n  ODESOLVER = 'rkf45_step'\n  DT = 0.05\n  NDIM = 1\n  NX = 8192\n"
       "  KXMAX = -8.0\n  N_STEP_H2 = 3\n"},
      {"HOSM, 1-D, fixed steps with the breaking filter",
       "  SOLVER = 'HOSM'\n  M = 3\n  ODESOLVER = 'rkf45_step'\n  DT = 0.05\n  BREAKING = 2\n  NDIM = 1\n"
       "  NX = 32768\n  KXMAX = -8.0\n"},
      {"Linear, 2-D",
       "  SOLVER = 'Linear'\n  M = 1\n  NDIM = 2\n  NX = 256\n  NY = 128\n  KXMAX = -8.0\n  KYMAX = -8.0\n"},
      {"SecondOrderODE, 1-D, rkf45",
       "  SOLVER = 'SecondOrderODE'\n  M = 2\n  ODESOLVER = 'rkf45'\n  NDIM = 1\n  NX = 8192\n  KXMAX = "
       "-4.0\n"},
      {"SecondOrder, 1-D", "  SOLVER = 'SecondOrder'\n  M = 2\n  NDIM = 1\n  NX = 4096\n  KXMAX = -4.0\n"},
      // The search for a growing wave holds its work while the depth component is set up, and has
      // released it before the time loop holds its own.
      {"HOSM, 1-D, variable depth by a series of two terms",
       "  SOLVER = 'HOSM'\n  M = 3\n  ODESOLVER = 'ode113'\n  VARDEPTH = 1\n  MB = 2\n"
       "  BATHYMETRY_FILE = 'bank.dat'\n  NDIM = 1\n  NX = 4096\n  XDOM = 8192.0\n  KXMAX = 0.0\n"},
      {"HOSM, 1-D, variable depth by the blend",
       "  SOLVER = 'HOSM'\n  M = 3\n  ODESOLVER = 'ode113'\n  VARDEPTH = 2\n"
       "  BATHYMETRY_FILE = 'bank.dat'\n  NDIM = 1\n  NX = 4096\n  XDOM = 8192.0\n  KXMAX = 0.0\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    scratch_dir dir;
    in_directory here(dir);
    testing::write_file("bank.dat", "0 50\n2048 50\n4096 30\n6144 50\n8192 50\n");
    const input_parameters input = checked_input("&HOSM\n" + r.keys + sea + "  OUTFILE = 'run'\n/\n");
    const double estimate = estimate_run_memory(input.NML).total();
    fake_platform fake;
    fake.memory_bytes = static_cast<std::uint64_t>(std::ceil(estimate));
    scoped_platform use(fake);
    int status = -1;
    listing_capture quiet;
    const long long held = test::peak_bytes_of([&] { status = run_simulation(input, "test"); });
    ASSERT_EQ(status, 0) << quiet.text();
    const double mib = 1048576.0;
    const double held_bytes = static_cast<double>(held);
    EXPECT_GE(estimate, held_bytes) << estimate / mib << " MiB for " << held_bytes / mib << " MiB";
    EXPECT_LE(estimate, 1.05 * held_bytes + 1.5 * mib) << estimate / mib << " MiB for " << held_bytes / mib << " MiB";
    EXPECT_GT(held, 3 * 1048576LL);  // the allowance is not the most of it
  }
}

// A file of the memory limits that could not be read is named on the listing before the run is
// checked against the limits that were read: its limit is not known, which is not the same as none.
TEST(MemoryEstimate, LimitThatCouldNotBeReadIsNamed) {
  scratch_dir dir;
  in_directory here(dir);
  testing::write_file("bank.dat", "0 30\n1024 12\n2048 30\n");
  const namelist_record nml = checked_input(sea_over_bank(1, 5)).NML;
  const memory_limit_reading reading{std::uint64_t{1} << 30,
                                     {{"/sys/fs/cgroup/job/memory.max", "Input/output error"}}};
  listing_capture out;
  check_run_memory(nml, reading);
  EXPECT_EQ(out.text(),
            " Warning: Could not read /sys/fs/cgroup/job/memory.max (Input/output error); the "
            "memory this run may use is told without it.\n");
}

TEST(MemoryEstimate, BottomSeriesIsCountedAndNamedWhenItIsTheCause) {
  scratch_dir dir;
  in_directory here(dir);
  testing::write_file("bank.dat", "0 30\n1024 12\n2048 30\n");
  const std::uint64_t gib = std::uint64_t{1} << 30;

  // Each term of the series: a power of the depth deviation (one real per dealiased point), the
  // term's half spectrum (complex) and a power of |k| (real, half layout).
  const grid dealiased(256, 1, 3.14159265358979 * 256 / 2048.0, 0.0, 3, 1, 9.81, 30.0);
  const double bytes_per_term = 8.0 * (dealiased.nx * dealiased.ny + 3.0 * dealiased.nxh * dealiased.ny);

  struct row {
    int vardepth;
    int mb;
    int terms;  // the terms of the series counted, and then named by the refusal and the advice
  };
  const row rows[] = {
      {1, 170, 170},      // the largest series: most of the run's memory on a small grid
      {1, 1000000, 170},  // refused when the depth component is built, before it allocates
      {2, 1000000, 0},    // method 2 has no bottom series
      {0, 1000000, 0},    // no variable depth: MB sizes nothing
  };
  for (const row& r : rows) {
    SCOPED_TRACE("VARDEPTH " + std::to_string(r.vardepth) + ", MB " + std::to_string(r.mb));
    const input_parameters input = checked_input(sea_over_bank(r.vardepth, r.mb));
    const namelist_record& nml = input.NML;
    double series = 0.0;
    for (const memory_term& t : estimate_run_memory(nml).terms)
      if (contains(t.keys, "mb = ")) series += t.bytes;
    if (r.terms > 0) {
      // A lower bound, and close: the arrays' values plus a little bookkeeping per array.
      EXPECT_GE(series, r.terms * bytes_per_term);
      EXPECT_LE(series, 1.05 * r.terms * bytes_per_term);
      const double total = estimate_run_memory(nml).total();
      const std::uint64_t half = static_cast<std::uint64_t>(total / 2.0);
      const std::string refusal = test::listing_of_error_stop([&] { check_run_memory(nml, half); });
      EXPECT_TRUE(contains(refusal, "Error: Not enough memory for this run:")) << refusal;
      EXPECT_TRUE(contains(
          refusal, "bottom series of the variable depth (mb = " + std::to_string(r.mb) + ", nx = 256"))
          << refusal;
    } else {
      EXPECT_EQ(series, 0.0);
      check_run_memory(nml, gib);  // passes
    }
    const std::string line = out_of_memory_line(input);
    EXPECT_EQ(contains(line,
                       "Reduce the grid (nx, ny, fx, fy), the order m, the bottom series (mb) or the number "
                       "of outputs, or run where"),
              r.terms > 0)
        << line;
  }

  // The example's five terms on this grid pass a modest limit.
  check_run_memory(checked_input(sea_over_bank(1, 5)).NML, gib / 16);
}

}  // namespace
}  // namespace nerix
