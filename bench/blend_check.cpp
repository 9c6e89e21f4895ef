// Cost of the check of variable depth by method 2 when it is set up: the scan of the blend over
// every point and wavenumber (`lowest_blend`) and the whole set-up (`depth::setup`: the fit of
// the weights, the scan and the search for a growing wave). Two beds, at 2 m between the points
// of the plain grid (M = 3, so 1 m on the dealiased grid), peak period 9 s:
// - bed 0: flat at 30 m but for one bump to 20 m, 400 m wide, near the middle; almost every point
//   repeats the weights of a point before it (the counter "points_evaluated" says how many the
//   scan evaluates);
// - bed 1: 20 + 10 cos(2 pi x/Lx), a depth of its own at every point: the scan evaluates them
//   all and grows as the square of the points.
// Arguments: the bed, then the points of the plain grid.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "framework/listing.hpp"
#include "physics/blend_scan.hpp"
#include "physics/depth.hpp"
#include "physics/physics_setup.hpp"

namespace nerix {
namespace {

constexpr double peak_omega = 2.0 * std::numbers::pi / 9.0;

std::string bed_table(int bed, double lx) {
  if (bed == 0) {
    const double x0 = std::floor(0.5 * lx);
    return test::table_at({0.0, x0, x0 + 200.0, x0 + 400.0, lx},
                          [x0](double x) { return x == x0 + 200.0 ? 20.0 : 30.0; });
  }
  std::vector<double> x;
  for (int i = 0; i <= 512; ++i) x.push_back(lx * i / 512.0);
  return test::table_at(x,
                        [lx](double xi) { return 20.0 + 10.0 * std::cos(2.0 * std::numbers::pi * xi / lx); });
}

struct fixture {
  listing_capture quiet;
  test::physics_setup s;
  depth d;

  explicit fixture(const benchmark::State& state)
      : s(static_cast<int>(state.range(1)), 2.0 * static_cast<double>(state.range(1))),
        d(with_bed(s, static_cast<int>(state.range(0))), s.plain, s.dealiased, *s.fft) {
    d.setup(peak_omega);
  }

  static const input_parameters& with_bed(test::physics_setup& s, int bed) {
    s.in.NML.VARDEPTH = 2;
    s.in.NML.M = 3;
    s.in.NML.BATHYMETRY_FILE = s.write("bed.dat", bed_table(bed, s.plain.lx));
    return s.in;
  }
};

void BM_blend_scan(benchmark::State& state) {
  fixture f(state);
  blend_dip dip;
  for (auto _ : state) {
    dip = lowest_blend(f.d);
    benchmark::DoNotOptimize(dip);
  }
  state.counters["points_evaluated"] = static_cast<double>(dip.points_evaluated);
}

void BM_blend_set_up(benchmark::State& state) {
  fixture f(state);
  for (auto _ : state) {
    forget_passed_set_up_checks();  // the checks of every set-up, not only of the first
    f.d.setup(peak_omega);
  }
}

BENCHMARK(BM_blend_scan)
    ->ArgsProduct({{0}, {32768, 131072, 262144, 1048576}})
    ->ArgsProduct({{1}, {256, 8192, 32768, 131072, 262144}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_blend_set_up)
    ->ArgsProduct({{0}, {32768, 131072, 262144, 1048576}})
    ->ArgsProduct({{1}, {256, 8192, 32768, 131072, 262144}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
}  // namespace nerix
