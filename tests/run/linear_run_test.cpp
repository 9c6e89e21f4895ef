// Whole runs of the built nerix on small "Linear" seas: the SWD file it leaves must hold every
// announced step, rotate each wave component with the exact linear dispersion relation
// omega^2 = g k tanh(k h) between steps, satisfy the linear surface conditions, and give back the
// elevation of the model at the grid points.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "initial_conditions/initial_condition.hpp"
#include "numerics/fft.hpp"
#include "numerics/grid.hpp"
#include "numerics/random.hpp"
#include "output/swd_reader.hpp"
#include "run/run_test_support.hpp"
#include "wave_models/wave_model_linear.hpp"

namespace nerix {
namespace {

using testing::checked_input;
using testing::in_directory;
using testing::read_file;
using testing::scratch_dir;
using testing::write_file;
using cplx = std::complex<double>;

using testing::program_run;
using testing::run_nerix;

struct sea_case {
  const char* name;
  int ndim;
  int nx;
  int ny;
  double depth;  // <= 0: infinite
  int shape;     // SWD shape the run must write
};

std::string sea_input(const sea_case& c, const std::string& extra = "") {
  std::string text =
      "! a small linear sea\n"
      "&HOSM\n"
      "  SOLVER = 'Linear'\n"
      "  M = 1\n"
      "  ITYPE = 1\n"
      "  HS = 4.0\n"
      "  TP = 9.0\n"
      "  SF_NOUT = 3\n"
      "  TMAX = 14.0\n"
      "  OUTFILE = 'sea'\n";
  text += "  NDIM = " + std::to_string(c.ndim) + "\n";
  text += "  NX = " + std::to_string(c.nx) + "\n";
  text += "  NY = " + std::to_string(c.ny) + "\n";
  text += "  H = " + std::to_string(c.depth) + "\n";
  return text + extra + "/\n";
}

// One SWD value with its wavenumber vector.
struct swd_mode {
  double kx;
  double ky;
};

// The wavenumbers of the values of one SWD array, in file order.
std::vector<swd_mode> swd_modes(const test::swd_file_contents& f, double dkx, double dky) {
  std::vector<swd_mode> modes;
  if (f.shp == 1 || f.shp == 2) {
    for (int j = 0; j <= f.n; ++j) modes.push_back({j * dkx, 0.0});
  } else {
    for (int jx = 0; jx <= f.nx; ++jx)
      for (int jy = -f.ny; jy <= f.ny; ++jy) modes.push_back({jx * dkx, jy * dky});
  }
  return modes;
}

cplx value(const std::vector<std::complex<float>>& a, std::size_t i) { return {a[i].real(), a[i].imag()}; }

double largest(const std::vector<std::complex<float>>& a) {
  double m = 0.0;
  for (const auto& v : a) m = std::max(m, static_cast<double>(std::abs(v)));
  return m;
}

class LinearRun : public ::testing::TestWithParam<sea_case> {};

TEST_P(LinearRun, SwdStepsFollowTheExactLinearWaves) {
  const sea_case& c = GetParam();
  scratch_dir dir;
  write_file(dir.file("sea.inp"), sea_input(c));
  const program_run run = run_nerix(dir, "sea.inp");
  ASSERT_EQ(run.status, 0) << run.listing << run.out;
  EXPECT_NE(run.listing.find("\nStarting integration in time...\n  0% [--D --:--:--]\n"), std::string::npos)
      << run.listing;
  EXPECT_NE(run.listing.find("\n100% [ 0D  0: 0: 0]\nTime spent:"), std::string::npos) << run.listing;
  EXPECT_EQ(run.listing.find("WARNING"), std::string::npos) << run.listing;
  EXPECT_TRUE(std::filesystem::exists(dir.file("sea.log_nml")));

  const test::swd_file_contents f = test::read_swd(dir.file("sea.swd"));

  // The same sea built in-process from the same input, as the run built it.
  in_directory here(dir);
  const input_parameters in = checked_input(sea_input(c));
  const namelist_record& nml = in.NML;
  const grid plain(nml.NX, nml.NY, nml.KXMAX, nml.KYMAX, 1, 1, nml.G, nml.H);
  const grid dealiased(nml.NX, nml.NY, nml.KXMAX, nml.KYMAX, nml.FX, nml.FY, nml.G, nml.H);
  random_stream random(nml.RAND_SEED);
  fft_layer fft(plain, dealiased);
  const std::unique_ptr<initial_condition> ic = make_initial_condition(in, plain, fft, random);
  wave_model_linear model(in, plain, dealiased, fft, ic->spectral_amplitudes());

  // Header: every announced step is there, at the announced interval.
  const int steps = nml.SF_NOUT;  // 4 after the check, TMAX then 21
  ASSERT_EQ(steps, 4);
  EXPECT_EQ(f.shp, c.shape);
  EXPECT_EQ(f.amp, 1);
  EXPECT_EQ(f.order, 1);
  EXPECT_EQ(f.nsteps, steps);
  EXPECT_FLOAT_EQ(f.dt, static_cast<float>(nml.TMAX / (steps - 1)));
  EXPECT_FLOAT_EQ(f.grav, static_cast<float>(nml.G));
  ASSERT_EQ(f.records.size(), static_cast<std::size_t>(steps));
  EXPECT_EQ(f.trailing_bytes, 0u);

  const double g = nml.G;
  const double h = nml.H;
  const double dkx = 2.0 * nml.KXMAX / nml.NX;
  const double dky = c.ndim == 2 ? 2.0 * nml.KYMAX / nml.NY : 0.0;
  EXPECT_FLOAT_EQ(f.dkx, static_cast<float>(dkx));
  const std::vector<swd_mode> modes = swd_modes(f, dkx, dky);
  const auto omega_of = [&](const swd_mode& m) {
    const double k = std::hypot(m.kx, m.ky);
    return std::sqrt(g * k * (h > 0.0 ? std::tanh(k * h) : 1.0));
  };

  // Each step: the linear surface conditions at z = 0, d(eta)/dt = k tanh(kh) phi and
  // d(phi)/dt = -g eta, hold mode by mode (arrays: eta, eta_t, phi, phi_t).
  for (std::size_t s = 0; s < f.records.size(); ++s) {
    SCOPED_TRACE(s);
    const auto& r = f.records[s];
    ASSERT_EQ(r.size(), 4u);
    const double scale = largest(r[0]);
    ASSERT_GT(scale, 0.0);
    for (std::size_t i = 0; i < modes.size(); ++i) {
      const double k = std::hypot(modes[i].kx, modes[i].ky);
      const double w = omega_of(modes[i]);
      EXPECT_LE(std::abs(value(r[3], i) + g * value(r[0], i)), 1e-5 * g * scale) << i;
      EXPECT_LE(std::abs(value(r[1], i) - w * w / g * value(r[2], i)), 1e-5 * w * scale) << i;
      if (k == 0.0) {
        EXPECT_EQ(value(r[0], i), cplx(0.0)) << "mean level";
      }
    }
  }

  // Between steps: each mode holds a wave travelling along its wavenumber vector and one against
  // it, P = (h + h_t/(i omega))/2 and Q = (h - h_t/(i omega))/2. With the elevation read back as
  // Re sum h exp(-i k.x), P turns by exp(+i omega dt) and Q by exp(-i omega dt) exactly.
  const double dt = nml.TMAX / (steps - 1);
  double along = 0.0;
  double against = 0.0;
  for (std::size_t s = 0; s + 1 < f.records.size(); ++s) {
    SCOPED_TRACE(s);
    const auto& r0 = f.records[s];
    const auto& r1 = f.records[s + 1];
    const double scale = std::max(largest(r0[0]), largest(r1[0]));
    for (std::size_t i = 0; i < modes.size(); ++i) {
      const double w = omega_of(modes[i]);
      if (w == 0.0) continue;
      const cplx iw(0.0, w);
      const cplx p0 = 0.5 * (value(r0[0], i) + value(r0[1], i) / iw);
      const cplx q0 = 0.5 * (value(r0[0], i) - value(r0[1], i) / iw);
      const cplx p1 = 0.5 * (value(r1[0], i) + value(r1[1], i) / iw);
      const cplx q1 = 0.5 * (value(r1[0], i) - value(r1[1], i) / iw);
      EXPECT_LE(std::abs(p1 - p0 * std::exp(iw * dt)), 1e-5 * scale) << i;
      EXPECT_LE(std::abs(q1 - q0 * std::exp(-iw * dt)), 1e-5 * scale) << i;
      along += std::norm(p0);
      against += std::norm(q0);
    }
  }
  // The JONSWAP sea runs towards +x, within 90 degrees of it in two dimensions.
  EXPECT_GT(along, 0.0);
  EXPECT_LE(against, 1e-10 * along);

  // Every step read back at the grid points is the model's elevation at the step's time.
  const double dx = 2.0 * std::numbers::pi / (nml.NX * dkx);
  const double dy = c.ndim == 2 ? 2.0 * std::numbers::pi / (nml.NY * dky) : 0.0;
  for (int s = 0; s < steps; ++s) {
    SCOPED_TRACE(s);
    const double t = (static_cast<double>(s) / (steps - 1)) * nml.TMAX;
    if (s > 0) model.advance(t);
    const field2d eta = model.get_eta();
    const auto& a = f.records[static_cast<std::size_t>(s)][0];
    double top = 0.0;
    double worst = 0.0;
    for (int j = 0; j < nml.NY; ++j) {
      for (int i = 0; i < nml.NX; ++i) {
        const double back = c.ndim == 1 ? testing::swd_value_1d(a, dkx, i * dx)
                                        : testing::swd_value_2d(a, f.nx, f.ny, dkx, dky, i * dx, j * dy);
        top = std::max(top, std::abs(eta(i, j)));
        worst = std::max(worst, std::abs(back - eta(i, j)));
      }
    }
    EXPECT_GT(top, 0.1);  // a sea of Hs 4 m
    EXPECT_LE(worst, 1e-5 * top);
  }
}

INSTANTIATE_TEST_SUITE_P(Seas, LinearRun,
                         ::testing::Values(sea_case{"deep_1d", 1, 16, 1, -1.0, 1},
                                           sea_case{"finite_1d_odd", 1, 17, 1, 15.0, 2},
                                           sea_case{"deep_2d", 2, 16, 8, -1.0, 4},
                                           sea_case{"finite_2d_odd", 2, 17, 11, 12.0, 5}),
                         [](const ::testing::TestParamInfo<sea_case>& p) { return p.param.name; });

TEST(LinearRunSeeds, EachSeedWritesItsOwnFileWithoutProgress) {
  scratch_dir dir;
  write_file(dir.file("sea.inp"),
             sea_input({"seeds", 1, 16, 1, -1.0, 1}, "  N_RAND_SEEDS = 2\n  RAND_SEED = 3\n"));
  const program_run run = run_nerix(dir, "sea.inp");
  ASSERT_EQ(run.status, 0) << run.listing << run.out;
  EXPECT_EQ(run.listing.find("% ["), std::string::npos) << run.listing;
  EXPECT_EQ(run.out.find("% ["), std::string::npos) << run.out;
  const test::swd_file_contents a = test::read_swd(dir.file("sea_0000000003.swd"));
  const test::swd_file_contents b = test::read_swd(dir.file("sea_0000000004.swd"));
  EXPECT_EQ(a.records.size(), 4u);
  EXPECT_EQ(b.records.size(), 4u);
  EXPECT_NE(a.records, b.records);  // another seed, another sea
  // Both runs end with their time line.
  std::size_t count = 0;
  for (std::size_t p = run.listing.find("\nTime spent:"); p != std::string::npos;
       p = run.listing.find("\nTime spent:", p + 1))
    ++count;
  EXPECT_EQ(count, 2u);
}

// The example inputs of the repository run as they are and leave their files.
TEST(Examples, RunToTheirEnd) {
  for (const std::string name : {"jonswap_1d", "jonswap_2d"}) {
    SCOPED_TRACE(name);
    const std::filesystem::path input =
        std::filesystem::path(NERIX_TEST_DATA) / ".." / ".." / "examples" / (name + ".inp");
    ASSERT_TRUE(std::filesystem::exists(input));
    scratch_dir dir;
    const program_run run = run_nerix(dir, "'" + input.string() + "'");
    ASSERT_EQ(run.status, 0) << run.listing << run.out;
    EXPECT_NE(run.listing.find("\n100% ["), std::string::npos) << run.listing;
    EXPECT_NE(run.listing.find(" function evaluations\nTime spent:"), std::string::npos) << run.listing;
    EXPECT_EQ(run.listing.find("WARNING"), std::string::npos) << run.listing;
    EXPECT_EQ(run.listing.find("Warning"), std::string::npos) << run.listing;
    EXPECT_TRUE(std::filesystem::exists(dir.file(name + ".log_nml")));
    const test::swd_file_contents f = test::read_swd(dir.file(name + ".swd"));
    EXPECT_GT(f.nsteps, 2);
    EXPECT_EQ(f.records.size(), static_cast<std::size_t>(f.nsteps));
  }
}

}  // namespace
}  // namespace nerix
