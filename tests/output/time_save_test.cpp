/*
 * Checks that time_save schedules surface-field outputs over TMAX, pulls spectra from a
 * spatial_output_source at each scheduled time, and stores them in an SWD file that read_swd
 * parses back. fixed_source supplies known spectra and logs which of its four requests were made,
 * so tests can compare both the call order and the stored numbers. recorder_setup builds a small
 * input deck inside a scratch directory under a fake platform, and each test then varies the
 * dimension, depth, amplitude selector or output counts. Captured listing text carries the
 * expected warnings and fatal messages. Every test that reads the file closes the recorder first.
 */
#include "output/time_save.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "framework/fatal.hpp"
#include "framework/listing.hpp"
#include "framework/platform.hpp"
#include "framework/scratch_dir.hpp"
#include "swd_reader.hpp"

namespace nerix {
namespace {

using test::read_swd;
using testing::scratch_dir;

// A sea state that hands out fixed spectra and records what was asked of it.
class fixed_source : public spatial_output_source {
 public:
  // Entries encode their position: real part 1 + i + 10 j + 100 k and imaginary part 0.5 + k. For
  // example, spectrum 0 at (1,0) is 2 + 0.5i.
  fixed_source(int nxh, int ny) {
    for (int k = 0; k < 4; ++k) {
      spectra[k].resize(nxh, ny);
      for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nxh; ++i) spectra[k](i, j) = {1.0 + i + 10.0 * j + 100.0 * k, 0.5 + k};
    }
  }
  double time() const override { return t; }
  void eta_hat(spectrum_view out) override { give(0, out); }
  void eta_t_hat(spectrum_view out) override { give(1, out); }
  void phi_hat_surface(spectrum_view out) override { give(2, out); }
  void phi_t_hat_surface(spectrum_view out) override { give(3, out); }

  double t = 0.0;
  spectrum2d spectra[4];
  std::string calls;  // one digit per request, in order

 private:
  // The ASSERTs return from this void helper on a shape mismatch, so the copy is skipped. The
  // digit is still logged.
  void give(int k, spectrum_view out) {
    calls += static_cast<char>('0' + k);
    ASSERT_EQ(out.nx(), spectra[k].nx());
    ASSERT_EQ(out.ny(), spectra[k].ny());
    std::copy(spectra[k].begin(), spectra[k].end(), out.data());
  }
};

struct recorder_setup {
  fake_platform fake;
  scoped_platform use{fake};
  scratch_dir dir;
  input_parameters in;
  // This namelist text is expected back as the file's case identifier, followed by a nul.
  std::string nml = "&HOSM\n nx = 8\n/\n";

  // With ndim 1 the grid has a single row (NY = 1). Depth goes straight into H. These tests pair
  // -1 with shape 1 and the shape-4-or-5 writer, and 20 with shape 5.
  recorder_setup(int ndim, double depth) {
    in.NML.NDIM = ndim;
    in.NML.NX = 8;
    in.NML.NY = ndim == 1 ? 1 : 8;
    in.NML.H = depth;
    in.NML.KXMAX = 4.0;
    in.NML.KYMAX = 2.0;
    // Three outputs over TMAX 10 come out 5 apart, as dt_sf shows in the first test.
    in.NML.SF_NOUT = 3;
    in.NML.TMAX = 10.0;
    in.NML.LSCALE = 2.0;
    // OUTFILE is a base name; the SWD file appears beside it as run.swd.
    in.NML.OUTFILE = dir.file("run");
    in.NML.OUTPUT.fill("swd");
  }
  grid make_grid() const {
    return grid(in.NML.NX, in.NML.NY, in.NML.KXMAX, in.NML.KYMAX, 1, 1, in.NML.G, in.NML.H);
  }
  std::string swd() const { return dir.file("run.swd"); }
};

TEST(TimeSave, LongCrestedRunWritesEveryScheduledStep) {
  recorder_setup s(1, -1.0);
  const grid g = s.make_grid();
  listing_capture out;
  {
    time_save rec(s.in, g, s.nml, 3, "2.0-06");
    ASSERT_EQ(rec.n_out(), 3);
    EXPECT_EQ(rec.dt_sf(), 5.0);
    fixed_source src(g.nxh, g.ny);
    for (const output_time& e : rec.output_times()) {
      ASSERT_TRUE(e.sf);
      src.t = e.t;
      rec.write_output_sf(src);
    }
    // Each scheduled write asks for eta, eta_t, phi and phi_t in that order, once per output time.
    EXPECT_EQ(src.calls, "012301230123");
    rec.output().write_run_info(s.in, g, g, 1.0, 0);
    rec.close();
  }
  EXPECT_EQ(out.text(), "");
  const auto f = read_swd(s.swd());
  EXPECT_EQ(f.shp, 1);
  EXPECT_EQ(f.amp, 1);
  // The program field is 12 characters, a nul and 17 spaces, which makes 30 bytes.
  EXPECT_EQ(f.prog, std::string("Nerix 2.0-06") + '\0' + std::string(17, ' '));
  EXPECT_EQ(f.cid, s.nml + '\0');
  EXPECT_EQ(f.grav, 9.81f);
  EXPECT_EQ(f.lscale, 2.0f);
  EXPECT_EQ(f.nsteps, 3);
  EXPECT_EQ(f.dt, 5.0f);
  EXPECT_EQ(f.order, 3);
  // n is 4 here with NX = 8.
  EXPECT_EQ(f.n, 4);
  EXPECT_EQ(f.dkx, static_cast<float>(g.dkx));
  ASSERT_EQ(f.records.size(), 3u);
  fixed_source src(g.nxh, g.ny);
  for (const auto& record : f.records) {
    ASSERT_EQ(record.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) {
      const complex x = src.spectra[k](1, 0);
      // Stored values are twice the conjugate of the source entry. For k = 0, x = 2 + 0.5i is
      // stored as 4 - 1i. For k = 3, 302 + 3.5i is stored as 604 - 7i.
      EXPECT_EQ(record[k][1],
                std::complex<float>(static_cast<float>(2 * x.real()), static_cast<float>(-2 * x.imag())));
    }
  }
}

TEST(TimeSave, ShortCrestedFiniteDepthWithTwoArraysNeverAsksTheKinematics) {
  recorder_setup s(2, 20.0);
  s.in.NML.SWD_AMP = 3;
  const grid g = s.make_grid();
  {
    time_save rec(s.in, g, s.nml, -1, "2.0-06");
    fixed_source src(g.nxh, g.ny);
    for (const output_time& e : rec.output_times()) {
      src.t = e.t;
      rec.write_output_sf(src);
    }
    // Amplitude selector 3 requests only eta and eta_t, so each record holds two arrays.
    EXPECT_EQ(src.calls, "010101");
    rec.close();
  }
  const auto f = read_swd(s.swd());
  EXPECT_EQ(f.shp, 5);
  EXPECT_EQ(f.amp, 3);
  EXPECT_EQ(f.order, -1);
  // nx and ny are both 4 with NX = NY = 8.
  EXPECT_EQ(f.nx, 4);
  EXPECT_EQ(f.ny, 4);
  EXPECT_EQ(f.dky, static_cast<float>(g.dky));
  EXPECT_EQ(f.depth, 20.0f);
  ASSERT_EQ(f.records.size(), 3u);
  EXPECT_EQ(f.records[0].size(), 2u);
  // No bytes may follow the last record.
  EXPECT_EQ(f.trailing_bytes, 0u);
}

TEST(TimeSave, TimeCheckAllowsExactlyTheTolerance) {
  recorder_setup s(1, -1.0);
  const grid g = s.make_grid();
  time_save rec(s.in, g, s.nml, 3, "2.0-06");
  fixed_source src(g.nxh, g.ny);
  // A time exactly one tolerance away from the scheduled 0 is accepted.
  src.t = output_time_tolerance;  // first scheduled time is 0
  EXPECT_NO_THROW(rec.write_output_sf(src));
  // The second scheduled time is 5, so four tolerances off is rejected.
  src.t = 5.0 + 4 * output_time_tolerance;
  listing_capture out;
  EXPECT_THROW(rec.write_output_sf(src), fatal_stop);
  EXPECT_EQ(out.text(), " Mismatch in time for output in write_output_sf.\n");
  // The rejected call has still advanced the counter to 2.
  EXPECT_EQ(rec.count_sf(), 2);
}

TEST(TimeSave, CallBeyondTheScheduleIsAMismatch) {
  recorder_setup s(1, -1.0);
  s.in.NML.SF_NOUT = 1;  // the single time 0
  const grid g = s.make_grid();
  time_save rec(s.in, g, s.nml, 3, "2.0-06");
  fixed_source src(g.nxh, g.ny);
  // The only scheduled time is 0, and src.t is still 0.
  rec.write_output_sf(src);
  listing_capture out;
  EXPECT_THROW(rec.write_output_sf(src), fatal_stop);
  EXPECT_EQ(out.text(), " Mismatch in time for output in write_output_sf.\n");
}

TEST(TimeSave, AmplitudeSelectorTwoEndsTheRun) {
  recorder_setup s(2, -1.0);
  s.in.NML.SWD_AMP = 2;
  const grid g = s.make_grid();
  time_save rec(s.in, g, s.nml, 3, "2.0-06");
  fixed_source src(g.nxh, g.ny);
  listing_capture out;
  EXPECT_THROW(rec.write_output_sf(src), fatal_stop);
  EXPECT_EQ(out.text(),
            " For using swd_amp = 2, get_psih and get_psih_t must be implemented in kinematics class.\n");
  // The run stops before any spectrum is requested.
  EXPECT_EQ(src.calls, "");
}

TEST(TimeSave, OtherAmplitudeSelectorsCountButWriteNothing) {
  recorder_setup s(1, -1.0);
  s.in.NML.SWD_AMP = 4;
  const grid g = s.make_grid();
  listing_capture out;
  {
    time_save rec(s.in, g, s.nml, 3, "2.0-06");
    fixed_source src(g.nxh, g.ny);
    for (const output_time& e : rec.output_times()) {
      src.t = e.t;
      rec.write_output_sf(src);
    }
    // All three steps are counted even though no spectrum was fetched.
    EXPECT_EQ(rec.count_sf(), 3);
    EXPECT_EQ(src.calls, "");
    rec.close();
  }
  // The 1-D writer reports at close that it announced three steps but received none.
  EXPECT_EQ(out.text(),
            " WARNING: from swd_write_shape_1_or_2 :: close\n"
            " Specified number of time steps = 3\n"
            " Number of provided time steps = 0\n");
  const auto f = read_swd(s.swd());
  EXPECT_TRUE(f.records.empty());
}

TEST(TimeSave, EarlyEndOfTheRunLeavesFewerStepsThanAnnounced) {
  recorder_setup s(2, -1.0);
  const grid g = s.make_grid();
  listing_capture out;
  {
    time_save rec(s.in, g, s.nml, 3, "2.0-06");
    fixed_source src(g.nxh, g.ny);
    rec.write_output_sf(src);
    rec.close();
  }
  EXPECT_EQ(out.text(),
            " WARNING: from swd_write_shape_4_or_5 :: close\n"
            " Specified number of time steps = 3\n"
            " Number of provided time steps = 1\n");
  const auto f = read_swd(s.swd());
  // After one write and an early close, the header's step count reads 1 rather than 3.
  EXPECT_EQ(f.nsteps, 1);
  EXPECT_EQ(f.records.size(), 1u);
}

TEST(TimeSave, OldSwdSelectionWritesNoFile) {
  recorder_setup s(1, -1.0);
  s.in.NML.OUTPUT.fill("swd_old");
  const grid g = s.make_grid();
  listing_capture out;
  {
    time_save rec(s.in, g, s.nml, 3, "2.0-06");
    fixed_source src(g.nxh, g.ny);
    for (const output_time& e : rec.output_times()) {
      src.t = e.t;
      rec.write_output_sf(src);
    }
    EXPECT_EQ(src.calls, "");
    rec.close();
  }
  EXPECT_EQ(out.text(), "");
  // The old SWD selection leaves the scratch directory untouched.
  EXPECT_TRUE(std::filesystem::is_empty(s.dir.path()));
}

TEST(TimeSave, NothingToRecordStillHasItsSink) {
  recorder_setup s(1, -1.0);
  s.in.NML.SF_NOUT = 0;
  s.in.NML.TS_NOUT = 0;
  s.in.NML.TMAX = 0.0;
  const grid g = s.make_grid();
  time_save rec(s.in, g, s.nml, 3, "2.0-06");
  EXPECT_EQ(rec.n_out(), 0);
  EXPECT_TRUE(rec.points().empty());
  // Run information can still be written when no file is open.
  rec.output().write_run_info(s.in, g, g, 0.5, 0);
  rec.close();
  EXPECT_TRUE(std::filesystem::is_empty(s.dir.path()));  // neither SWD nor ".h5" file
}

TEST(TimeSave, NoSpatialOutputsAnnouncesZeroSteps) {
  recorder_setup s(1, -1.0);
  s.in.NML.SF_NOUT = 0;
  s.in.NML.TS_NOUT = 3;
  s.in.NML.OUTPUT_TIMESERIES = {"stat", "eta", "invariants", ""};
  s.in.NML.OUTPUT_GRID = {"xy", "kxky"};
  const grid g = s.make_grid();
  listing_capture out;
  {
    time_save rec(s.in, g, s.nml, 3, "2.0-06");
    EXPECT_EQ(rec.n_out(), 3);
    // With no surface outputs, n_out follows TS_NOUT and dt_sf is -10.
    EXPECT_EQ(rec.dt_sf(), -10.0);
    EXPECT_TRUE(rec.point_series());
    rec.close();
  }
  EXPECT_EQ(out.text(), "");
  const auto f = read_swd(s.swd());
  EXPECT_EQ(f.nsteps, 0);
  EXPECT_EQ(f.dt, -10.0f);
  // The file holds the header and nothing else.
  EXPECT_EQ(std::filesystem::file_size(s.swd()), f.header_bytes);
}

TEST(TimeSave, BadTimeSeriesInputOpensNoFile) {
  recorder_setup s(1, -1.0);
  s.in.NML.TS_NOUT = 5;
  s.in.NML.TIME_SERIES_NX = 0;
  const grid g = s.make_grid();
  listing_capture out;
  // The bad time-series input fails in the constructor, before any SWD file exists.
  EXPECT_THROW(time_save(s.in, g, s.nml, 3, "2.0-06"), fatal_stop);
  EXPECT_FALSE(std::filesystem::exists(s.swd()));
}

// The share of |TMAX| done, in 5 % steps, and the processor time still to go; a run backward in
// time (TMAX < 0) shows the same line at the same share.
TEST(TimeSave, ProgressLineIn5PercentSteps) {
  for (const double direction : {1.0, -1.0}) {
    SCOPED_TRACE(direction);
    recorder_setup s(1, -1.0);
    s.in.NML.TMAX = direction * 100.0;
    // No output files are selected, so only the progress lines are exercised.
    s.in.NML.OUTPUT.fill("");
    const grid g = s.make_grid();
    time_save rec(s.in, g, s.nml, 3, "2.0-06");
    struct step {
      double t, elapsed;
    };
    // The expected lines fit this rule: a line appears when the share, taken to the nearest 5 %,
    // reaches a new step, and the time left is elapsed × (100 − t) / t. t = 1 rounds to 0 % and
    // prints nothing. t = 2.5 at 10 s shows 5 % and 10 × 97.5 / 2.5 = 390 s, or 6:30. t = 7.5 at
    // 30 s shows 10 % and 370 s. At 0 % there is no rate yet, so dashes are shown.
    const step steps[] = {{0, 0}, {1, 1}, {2.5, 10}, {5, 20}, {7.5, 30}, {50, 3600}, {100, 8000}};
    listing_capture out;
    ::testing::internal::CaptureStdout();
    for (const step& st : steps) rec.show_progress(direction * st.t, st.elapsed);
    const std::string console = ::testing::internal::GetCapturedStdout();
    const std::string want =
        "  0% [--D --:--:--]\n"
        "  5% [ 0D  0: 6:30]\n"
        " 10% [ 0D  0: 6:10]\n"
        " 50% [ 0D  1: 0: 0]\n"
        "100% [ 0D  0: 0: 0]\n";
    EXPECT_EQ(out.text(), want);
    // The same text goes both to the listing and to standard output.
    EXPECT_EQ(console, want);
  }
}

}  // namespace
}  // namespace nerix
