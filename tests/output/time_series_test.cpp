// Time-series sampling of the output recorder against a linear sea whose every value is known:
// single free waves eta = a cos(k.x + phase - omega t), psi = (g/omega) a sin(k.x + phase - omega t).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "framework/fatal.hpp"
#include "framework/listing.hpp"
#include "numerics/fft.hpp"
#include "output/time_save.hpp"
#include "framework/scratch_dir.hpp"
#include "wave_models/wave_model_linear.hpp"

namespace nerix {
namespace {

using testing::scratch_dir;

constexpr double gravity = 9.81;

// A run's input, grids and transforms: nx by ny points (ny = 1 long-crested), wavenumber
// spacing dk, depth h; time series at ts_nout times over [0, tmax], no spatial output.
struct sea_setup {
  scratch_dir dir;
  input_parameters in;
  std::unique_ptr<grid> plain;
  std::unique_ptr<grid> dealiased;
  std::unique_ptr<fft_layer> fft;

  sea_setup(int nx, int ny, double dk, double h, int ts_nout, double tmax) {
    in.NML.NDIM = ny > 1 ? 2 : 1;
    in.NML.NX = nx;
    in.NML.NY = ny;
    in.NML.G = gravity;
    in.NML.H = h;
    in.NML.KXMAX = 0.5 * nx * dk;
    in.NML.KYMAX = ny > 1 ? 0.5 * ny * dk : 0.0;
    in.NML.SF_NOUT = 0;
    in.NML.TS_NOUT = ts_nout;
    in.NML.TMAX = tmax;
    in.NML.OUTFILE = dir.file("run");
    in.NML.OUTPUT.fill("swd_old");
    plain = std::make_unique<grid>(nx, ny, in.NML.KXMAX, in.NML.KYMAX, 1, 1, gravity, h);
    dealiased = std::make_unique<grid>(nx, ny, in.NML.KXMAX, in.NML.KYMAX, 1, 1, gravity, h);
    listing_capture quiet;  // the transform layer's note about its wisdom file
    fft = std::make_unique<fft_layer>(*plain, *dealiased, dir.file("my_wisdom.dat"));
  }
  // Adds the free wave of full-layout entry (p, q) with amplitude a and phase to `amp`.
  void add_wave(spectrum2d& amp, int p, int q, double a, double phase) const {
    amp(p, q) += std::polar(a * plain->sqrt_g_2omega_full(p, q), phase);
  }
  spectrum2d no_waves() const { return spectrum2d(plain->nx, plain->ny); }
  double kx(int p) const { return plain->kx_vector_full[static_cast<std::size_t>(p)]; }
  double ky(int q) const { return plain->ky_vector[static_cast<std::size_t>(q)]; }
  // Linear dispersion, independently of the grid's caches.
  double omega(int p, int q) const {
    const double k = std::hypot(kx(p), ky(q));
    return std::sqrt(gravity * k * (in.NML.H > 0.0 ? std::tanh(k * in.NML.H) : 1.0));
  }
  std::unique_ptr<wave_model_linear> model(const spectrum2d& amp) const {
    return std::make_unique<wave_model_linear>(in, *plain, *dealiased, *fft, amp);
  }
  std::unique_ptr<time_save> recorder() const {
    return std::make_unique<time_save>(in, *plain, "&HOSM\n/\n", 3, "2.0-06");
  }
};

// Samples every scheduled time-series time with the model advanced to it.
void sample_all(time_save& rec, wave_model& model) {
  for (const output_time& e : rec.output_times()) {
    if (!e.ts) continue;
    model.advance(e.t);
    rec.write_output_ts(model);
  }
}

// A point towed at (ux, uy) is sampled where it is at each time: the elevation and potential of
// the wave there, and bitwise the model's own point value at the wrapped position. One point
// starts on a node but, moving, is still evaluated at its position.
TEST(TimeSeries, MovingPointsSeeTheWaveWhereTheyAre) {
  sea_setup s(8, 5, 0.3, 4.0, 6, 5.0);
  const double ux = 1.7;
  const double uy = -0.9;
  const double x0[] = {0.37 * s.plain->lx, 1.3, 2 * s.plain->dx};
  const double y0[] = {0.6 * s.plain->ly, 0.2, 3 * s.plain->dy};
  for (int k = 0; k < 3; ++k) {
    s.in.NML.TIME_SERIES_LOCATIONS_X[k] = x0[k];
    s.in.NML.TIME_SERIES_LOCATIONS_Y[k] = y0[k];
  }
  s.in.NML.TIME_SERIES_SHIP_SPEED = {ux, uy};
  s.in.NML.OUTPUT_TIMESERIES = {"eta", "psi", "", ""};
  const int p = 2, q = 1;
  const double a = 0.8, phase = 0.3;
  spectrum2d amp = s.no_waves();
  s.add_wave(amp, p, q, a, phase);
  auto model = s.model(amp);
  auto rec = s.recorder();
  ASSERT_EQ(rec->points().size(), 3u);
  for (const auto& point : rec->points()) EXPECT_FALSE(point.on_node());

  const double omega = s.omega(p, q);
  const double lx = s.plain->lx;
  const double ly = s.plain->ly;
  int row = 0;
  for (const output_time& e : rec->output_times()) {
    ASSERT_TRUE(e.ts);
    model->advance(e.t);
    rec->write_output_ts(*model);
    const double t = e.t;
    for (int k = 0; k < 3; ++k) {
      const double x = x0[k] + ux * t;
      const double y = y0[k] + uy * t;
      const double theta = s.kx(p) * x + s.ky(q) * y + phase - omega * t;
      EXPECT_NEAR(rec->eta_series()(row, k), a * std::cos(theta), 1e-13) << "t = " << t << ", point " << k;
      EXPECT_NEAR(rec->psi_series()(row, k), gravity / omega * a * std::sin(theta), 1e-12)
          << "t = " << t << ", point " << k;
      const double xw = std::fmod(t * ux + x0[k], lx);
      const double yw = std::fmod(y0[k] + t * uy, ly);
      EXPECT_EQ(rec->eta_series()(row, k), model->eta_at_point(xw, yw));
      EXPECT_EQ(rec->psi_series()(row, k), model->psi_at_point(xw, yw));
    }
    ++row;
  }
  EXPECT_EQ(rec->count_ts(), 6);
}

// Towed at the phase speed along a long-crested wave, a point rides on the same phase: its
// elevation does not change, also after it has been carried across the periodic domain (to
// positive x or, through fmod, into (-lx, 0]).
TEST(TimeSeries, PointTowedAtThePhaseSpeedRidesOnOnePhase) {
  struct row {
    int p;        // full-layout entry: 3 travels to +x, nx-3 to -x
    double sign;  // direction of the tow
  };
  for (const row& r : {row{3, 1.0}, row{13, -1.0}}) {
    sea_setup s(16, 1, 0.1, -1.0, 11, 20.0);
    const double omega = s.omega(r.p, 0);
    const double speed = r.sign * omega / std::abs(s.kx(r.p));
    ASSERT_GT(std::abs(speed) * 20.0, s.plain->lx);  // the point crosses the domain
    s.in.NML.TIME_SERIES_LOCATIONS_X[0] = 7.0;
    s.in.NML.TIME_SERIES_SHIP_SPEED = {speed, 0.0};
    s.in.NML.OUTPUT_TIMESERIES = {"eta", "", "", ""};
    spectrum2d amp = s.no_waves();
    s.add_wave(amp, r.p, 0, 0.5, 0.2);
    auto model = s.model(amp);
    auto rec = s.recorder();
    sample_all(*rec, *model);
    const double riding = 0.5 * std::cos(s.kx(r.p) * 7.0 + 0.2);
    for (int n = 0; n < 11; ++n) EXPECT_NEAR(rec->eta_series()(n, 0), riding, 1e-12) << "sample " << n;
  }
}

// Points of a regular pattern that fall on nodes read the model's grid fields.
TEST(TimeSeries, NodePointsReadTheGridFields) {
  sea_setup s(8, 6, 0.25, -1.0, 3, 2.0);
  s.in.NML.TIME_SERIES_NX = 4;
  s.in.NML.TIME_SERIES_NY = 3;
  s.in.NML.OUTPUT_TIMESERIES = {"psi", "eta", "", ""};
  spectrum2d amp = s.no_waves();
  s.add_wave(amp, 1, 2, 0.4, 0.1);
  s.add_wave(amp, 6, 5, 0.3, -1.2);
  auto model = s.model(amp);
  auto rec = s.recorder();
  ASSERT_EQ(rec->points().size(), 12u);
  int row = 0;
  for (const output_time& e : rec->output_times()) {
    model->advance(e.t);
    rec->write_output_ts(*model);
    const field2d eta = model->get_eta();
    const field2d psi = model->get_psi();
    for (std::size_t k = 0; k < 12; ++k) {
      const time_series_point& point = rec->points()[k];
      ASSERT_TRUE(point.on_node());
      EXPECT_EQ(point.ix, 2 * static_cast<int>(k / 3));
      EXPECT_EQ(point.iy, 2 * static_cast<int>(k % 3));
      EXPECT_EQ(rec->eta_series()(row, static_cast<int>(k)), eta(point.ix, point.iy));
      EXPECT_EQ(rec->psi_series()(row, static_cast<int>(k)), psi(point.ix, point.iy));
    }
    ++row;
  }
}

// One free wave: energy 1/2 g a^2 at every time, mean level 0, variance a^2/2, skewness 0 and
// kurtosis 3/2 of a sinusoid; each sample is the model's own value at that time.
TEST(TimeSeries, InvariantsAndStatisticsOfOneFreeWave) {
  sea_setup s(16, 1, 0.2, 10.0, 5, 8.0);
  s.in.NML.OUTPUT_TIMESERIES = {"invariants", "stat", "", ""};
  const double a = 0.6;
  spectrum2d amp = s.no_waves();
  s.add_wave(amp, 3, 0, a, 0.0);
  auto model = s.model(amp);
  auto rec = s.recorder();
  EXPECT_FALSE(rec->point_series());
  int n = 0;
  for (const output_time& e : rec->output_times()) {
    model->advance(e.t);
    rec->write_output_ts(*model);
    EXPECT_NEAR(rec->energy()[n], 0.5 * gravity * a * a, 1e-12);
    EXPECT_NEAR(rec->mass()[n], 0.0, 1e-15);
    EXPECT_NEAR(rec->variance()[n], 0.5 * a * a, 1e-14);
    EXPECT_NEAR(rec->skewness()[n], 0.0, 1e-12);
    EXPECT_NEAR(rec->kurtosis()[n], 1.5, 1e-12);
    EXPECT_LE(rec->eta_max()[n], a + 1e-14);
    EXPECT_EQ(rec->energy()[n], model->energy());
    EXPECT_EQ(rec->kurtosis()[n], model->kurtosis());
    EXPECT_EQ(rec->eta_max()[n], model->eta_max());
    ++n;
  }
  EXPECT_NEAR(rec->eta_max()[0], a, 1e-14);  // the crest sits on the node x = 0 at t = 0
  EXPECT_TRUE(rec->eta_series().empty());
}

TEST(TimeSeries, SampleAtAnUnscheduledTimeEndsTheRun) {
  sea_setup s(8, 1, 0.3, -1.0, 3, 2.0);
  s.in.NML.OUTPUT_TIMESERIES = {"eta", "", "", ""};
  spectrum2d amp = s.no_waves();
  s.add_wave(amp, 1, 0, 0.5, 0.0);
  auto model = s.model(amp);
  auto rec = s.recorder();
  rec->write_output_ts(*model);  // t = 0
  model->advance(1.0 + 2e-13);   // within the matching tolerance of 1
  rec->write_output_ts(*model);
  {
    listing_capture out;  // the time 2 is skipped
    EXPECT_THROW(rec->write_output_ts(*model), fatal_stop);
    EXPECT_EQ(out.text(), " Mismatch in time for output in write_output_ts.\n");
  }
  EXPECT_EQ(rec->count_ts(), 3);
  EXPECT_EQ(rec->eta_series()(2, 0), 0.0);  // the sample was not taken
  model->advance(2.0);
  listing_capture out;  // beyond the schedule
  EXPECT_THROW(rec->write_output_ts(*model), fatal_stop);
  EXPECT_EQ(out.text(), " Mismatch in time for output in write_output_ts.\n");
}

// A sink that keeps what it is given.
class recording_sink final : public file_output {
 public:
  struct dataset {
    std::string name;  // "group/dataset"
    int nx, ny;
    std::vector<double> values;
  };
  std::vector<dataset> datasets;

  void write_field_step(std::int32_t, const_field_view, std::string_view, std::string_view) override {}
  void write_dataset_2d(const_field_view array, std::string_view name, std::string_view group) override {
    datasets.push_back({std::string(group) + "/" + std::string(name), array.nx(), array.ny(),
                        std::vector<double>(array.data(), array.data() + array.size())});
  }
  void write_dataset_1d(std::span<const double> array, std::string_view name,
                        std::string_view group) override {
    datasets.push_back({std::string(group) + "/" + std::string(name), static_cast<int>(array.size()), 1,
                        std::vector<double>(array.begin(), array.end())});
  }
  void write_run_info(const input_parameters&, const grid&, const grid&, double, std::int32_t) override {}
  void close() override {}
};

// The flush hands every selected buffer over whole, in a fixed order, also when the run ended
// before all samples were taken (the rest stays zero).
TEST(TimeSeries, FlushHandsTheBuffersToTheSinkInOrder) {
  sea_setup s(8, 1, 0.3, -1.0, 4, 3.0);
  s.in.NML.OUTPUT_TIMESERIES = {"psi", "stat", "invariants", "eta"};
  s.in.NML.TIME_SERIES_LOCATIONS_X[0] = 1.0;
  s.in.NML.TIME_SERIES_LOCATIONS_X[1] = 2 * s.plain->dx;
  spectrum2d amp = s.no_waves();
  s.add_wave(amp, 2, 0, 0.5, 0.0);
  auto model = s.model(amp);
  auto rec = s.recorder();
  auto sink = std::make_unique<recording_sink>();
  recording_sink& seen = *sink;
  rec->replace_output(std::move(sink));
  rec->write_output_ts(*model);
  model->advance(1.0);
  rec->write_output_ts(*model);
  rec->flush_output_ts();

  const std::vector<std::string> order = {"point_timeseries/x",
                                          "point_timeseries/y",
                                          "surface_statistics/variance",
                                          "surface_statistics/skewness",
                                          "surface_statistics/kurtosis",
                                          "surface_statistics/eta_max",
                                          "invariants/mass",
                                          "invariants/energy",
                                          "point_timeseries/eta",
                                          "point_timeseries/psi"};
  ASSERT_EQ(seen.datasets.size(), order.size());
  for (std::size_t n = 0; n < order.size(); ++n) EXPECT_EQ(seen.datasets[n].name, order[n]);
  EXPECT_EQ(seen.datasets[0].values, (std::vector<double>{1.0, 2 * s.plain->dx}));
  EXPECT_EQ(seen.datasets[1].values, (std::vector<double>{0.0, 0.0}));
  // The model still stands at the second sample's time.
  const double second[] = {model->variance(), model->skewness(), model->kurtosis(),
                           model->eta_max(),  model->mass(),     model->energy()};
  for (std::size_t n = 2; n < 8; ++n) {
    ASSERT_EQ(seen.datasets[n].values.size(), 4u);
    EXPECT_EQ(seen.datasets[n].values[1], second[n - 2]) << seen.datasets[n].name;
    EXPECT_EQ(seen.datasets[n].values[2], 0.0);
    EXPECT_EQ(seen.datasets[n].values[3], 0.0);
  }
  // Samples by points, sample index fastest; point 0 lies between nodes, point 1 on node 2.
  const double eta_second[] = {model->eta_at_point(1.0, 0.0), model->get_eta()(2, 0)};
  const double psi_second[] = {model->psi_at_point(1.0, 0.0), model->get_psi()(2, 0)};
  for (std::size_t n = 8; n < 10; ++n) {
    const auto& series = seen.datasets[n];
    EXPECT_EQ(series.nx, 4);
    EXPECT_EQ(series.ny, 2);
    for (int point = 0; point < 2; ++point) {
      EXPECT_EQ(series.values[static_cast<std::size_t>(1 + 4 * point)],
                n == 8 ? eta_second[point] : psi_second[point]);
      EXPECT_EQ(series.values[static_cast<std::size_t>(2 + 4 * point)], 0.0);
      EXPECT_EQ(series.values[static_cast<std::size_t>(3 + 4 * point)], 0.0);
    }
  }
}

TEST(TimeSeries, StatisticsAloneEvaluateNoPoint) {
  sea_setup s(8, 1, 0.3, -1.0, 2, 1.0);
  s.in.NML.OUTPUT_TIMESERIES = {"stat", "", "", ""};
  spectrum2d amp = s.no_waves();
  s.add_wave(amp, 2, 0, 0.5, 0.0);
  auto model = s.model(amp);
  auto rec = s.recorder();
  auto sink = std::make_unique<recording_sink>();
  recording_sink& seen = *sink;
  rec->replace_output(std::move(sink));
  sample_all(*rec, *model);
  rec->flush_output_ts();
  ASSERT_EQ(seen.datasets.size(), 4u);
  EXPECT_EQ(seen.datasets[0].name, "surface_statistics/variance");
  EXPECT_EQ(seen.datasets[3].name, "surface_statistics/eta_max");
}

}  // namespace
}  // namespace nerix
