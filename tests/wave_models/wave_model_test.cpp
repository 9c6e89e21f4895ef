/*
 * Checks the linear wave model against closed-form linear wave theory. It covers building the
 * model from full-layout complex amplitudes, advancing it exactly in time, the surface relations
 * between its spectra, statistics of the sampled surface, spectral evaluation between nodes, the
 * snapshot writer and the default vertical velocity. Each test builds a model_setup, constructs
 * wave_model_linear from an amplitude array, advances it to chosen times and compares the getters
 * with formulas evaluated on the grid coordinates. The snapshot test also swaps in a fake platform
 * and captures the listing to drive the writer's failure path.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/model_setup.hpp"
#include "common/transforms.hpp"
#include "framework/fatal.hpp"
#include "framework/listing.hpp"
#include "framework/platform.hpp"
#include "wave_models/wave_model_linear.hpp"

namespace nerix {
namespace {

using test::gravity;
using test::model_setup;
using test::two_pi;

// ---- Amplitudes to spectra ------------------------------------------------------------------

struct grid_case {
  int nx, ny;
};

// One amplitude a(k) = c sqrt(g/2omega) exp(i phi) at any entry of the full layout that is not
// its own partner must give eta = c cos(k.x + phi) and psi = (g/omega) c sin(k.x + phi): this
// checks the partner mapping (odd and even sizes, negative kx and ky) and both factors.
TEST(AmplitudesToSpectral, EverySingleComponentIsAFreeWave) {
  // The sizes mix even and odd nx, one-dimensional (ny = 1) and two-dimensional grids, so every
  // branch of the partner mapping is reached.
  const grid_case cases[] = {{8, 1}, {7, 1}, {6, 5}, {7, 4}};
  for (const auto& c : cases) {
    // Finite depth 4.0 with equal wavenumber spacing 0.3 on both axes and no dealiasing
    // enlargement.
    model_setup s(c.nx, c.ny, 0.3, 0.3, 1, 1, 4.0);
    const field2d& x = s.plain.x;
    const field2d& y = s.plain.y;
    for (int q = 0; q < c.ny; ++q) {
      for (int p = 0; p < c.nx; ++p) {
        // An entry is its own partner when 2p is a multiple of nx and 2q a multiple of ny, that is
        // the mean and the Nyquist entries. For example, on 8x1 the entries (0,0) and (4,0) are
        // skipped, while on 7x1 only (0,0) is skipped, because 2p never equals 7.
        const bool self_partner = ((2 * p) % c.nx == 0) && ((2 * q) % c.ny == 0);
        if (self_partner) continue;
        const double amp = 0.7;
        const double phi = 0.4;
        wave_model_linear model(s.in, s.plain, s.dealiased, *s.fft, s.single_wave(p, q, amp, phi));
        const field2d eta = model.get_eta();
        const field2d psi = model.get_psi();
        const double omega = s.omega_of(p, q);
        for (int j = 0; j < c.ny; ++j) {
          for (int i = 0; i < c.nx; ++i) {
            const double theta = s.kx_of(p) * x(i, j) + s.ky_of(q) * y(i, j) + phi;
            EXPECT_NEAR(eta(i, j), amp * std::cos(theta), 1e-13)
                << c.nx << "x" << c.ny << " entry " << p << "," << q;
            // The tolerance is looser than for eta because psi carries the factor g/omega, which
            // exceeds one at these wavenumbers.
            EXPECT_NEAR(psi(i, j), gravity / omega * amp * std::sin(theta), 1e-12)
                << c.nx << "x" << c.ny << " entry " << p << "," << q;
          }
        }
      }
    }
  }
}

// A nonzero amplitude at the mean entry (0,0) must put nothing into either spectrum; the setup
// uses infinite depth (h = -1).
TEST(AmplitudesToSpectral, MeanLevelCarriesNothing) {
  model_setup s(6, 5, 0.3, 0.3, 1, 1, -1.0);
  spectrum2d a(6, 5);
  a(0, 0) = complex(0.5, -0.25);
  // The half layout keeps nx/2 + 1 = 4 columns. Both spectra are prefilled with 9+9i so that a
  // result of zero shows every entry was written.
  spectrum2d eta_hat(4, 5, complex(9.0, 9.0));
  spectrum2d psi_hat(4, 5, complex(9.0, 9.0));
  wave_model_linear model(s.in, s.plain, s.dealiased, *s.fft, a);
  model.amplitudes_to_spectral(a, eta_hat, psi_hat);
  for (std::size_t n = 0; n < eta_hat.size(); ++n) {
    EXPECT_EQ(eta_hat[n], complex(0.0, 0.0));
    EXPECT_EQ(psi_hat[n], complex(0.0, 0.0));
  }
}

// ---- The linear model in time ---------------------------------------------------------------

struct mode_case {
  const char* name;
  int nx, ny;
  double dk, h;
  // A full-layout index above n/2 stands for a negative wavenumber. For example, p = 13 on nx = 15
  // lies beyond the midpoint, which is why that case is named as travelling towards -x.
  int p, q;  // full-layout entry of the wave
};

// A depth of -1 selects infinite depth; a positive h uses omega^2 = g k tanh(kh).
const mode_case mode_cases[] = {
    {"deep 1-D", 32, 1, 0.05, -1.0, 3, 0},
    {"finite depth 1-D", 32, 1, 0.05, 12.0, 5, 0},
    {"finite depth 1-D, wave towards -x", 15, 1, 0.1, 4.0, 13, 0},
    {"deep 2-D oblique, negative ky", 16, 8, 0.05, -1.0, 2, 7},
    {"finite depth 2-D, negative kx", 12, 9, 0.1, 6.0, 10, 2},
    {"deep 2-D, along +y", 8, 6, 0.2, -1.0, 0, 2},
    {"finite depth 2-D, along -y", 8, 7, 0.2, 3.0, 0, 5},
    {"finite depth 2-D, towards -x and -y", 9, 6, 0.2, 3.0, 6, 4},
};

// eta = a cos(k.x - omega t) with omega^2 = g k tanh(kh), over hundreds of periods, with psi and
// both time derivatives from linear theory and the linear energy 1/2 g a^2 constant.
TEST(WaveModelLinear, SingleModeFollowsExactDispersion) {
  for (const auto& c : mode_cases) {
    model_setup s(c.nx, c.ny, c.dk, c.dk, 1, 1, c.h);
    const double a = 0.8;
    wave_model_linear model(s.in, s.plain, s.dealiased, *s.fft, s.single_wave(c.p, c.q, a));
    const double omega = s.omega_of(c.p, c.q);
    const double period = two_pi / omega;
    EXPECT_EQ(model.t, 0.0);
    EXPECT_EQ(model.iflag, 2);
    // The times include zero, a fraction of a period, hundreds of periods, and finally 0.9 after
    // 333.6, so the model must also step back to an earlier time.
    for (const double periods : {0.0, 0.37, 10.25, 333.6, 0.9}) {
      const double t = periods * period;
      model.advance(t);
      EXPECT_EQ(model.t, t);
      EXPECT_EQ(model.iflag, 2);
      // After advance only the eta cache is valid; psi, the time derivatives and all spectra must
      // wait until a getter asks for them.
      const auto& flags = model.cache_flags();
      EXPECT_TRUE(flags.eta_valid);
      EXPECT_FALSE(flags.psi_valid || flags.eta_t_valid || flags.psi_t_valid || flags.eta_hat_valid ||
                   flags.psi_hat_valid || flags.eta_t_hat_valid || flags.psi_t_hat_valid);
      const field2d eta = model.get_eta();
      const field2d psi = model.get_psi();
      const field2d eta_t = model.get_eta_t();
      const field2d psi_t = model.get_psi_t();
      double worst = 0.0;
      for (int j = 0; j < c.ny; ++j) {
        for (int i = 0; i < c.nx; ++i) {
          const double theta = s.kx_of(c.p) * s.plain.x(i, j) + s.ky_of(c.q) * s.plain.y(i, j) - omega * t;
          worst = std::max(worst, std::abs(eta(i, j) - a * std::cos(theta)));
          // The psi error is scaled by omega/g and the eta_t error by 1/omega, so all three errors
          // are measured in units of the amplitude a and share one bound.
          worst =
              std::max(worst, std::abs(psi(i, j) - gravity / omega * a * std::sin(theta)) * omega / gravity);
          worst = std::max(worst, std::abs(eta_t(i, j) - a * omega * std::sin(theta)) / omega);
          // The linear dynamic condition psi_t = -g eta is expected to hold bitwise, not merely
          // within a tolerance.
          EXPECT_EQ(psi_t(i, j), -gravity * eta(i, j));
        }
      }
      EXPECT_LT(worst, 1e-11 * a) << c.name << " after " << periods << " periods";
      // A single wave of amplitude a carries linear energy 1/2 g a^2; with a = 0.8 that is 3.1392.
      EXPECT_NEAR(model.energy(), 0.5 * gravity * a * a, 1e-12) << c.name;
      EXPECT_NEAR(model.mass(), 0.0, 1e-15) << c.name;
    }
  }
}

// Two equal waves travelling against each other make a standing wave:
// eta = a cos(k.x) cos(omega t), psi = -(g/omega) a cos(k.x) sin(omega t).
TEST(WaveModelLinear, OpposingWavesStand) {
  struct standing_case {
    int nx, ny;
    double h;
    int p, q;
  };
  for (const auto& c :
       {standing_case{16, 1, -1.0, 3, 0}, standing_case{8, 6, 4.0, 2, 1}, standing_case{8, 6, 4.0, 0, 2}}) {
    model_setup s(c.nx, c.ny, 0.2, 0.2, 1, 1, c.h);
    const double a = 0.5;
    spectrum2d amp = s.single_wave(c.p, c.q, 0.5 * a);
    // The opposing wave sits at the partner entry ((nx-p)%nx, (ny-q)%ny). On 16x1 with p = 3 that
    // is entry 13; for the case (0,2) on 8x6 it stays at column 0 and moves to row 4.
    s.add_wave(amp, (c.nx - c.p) % c.nx, (c.ny - c.q) % c.ny, 0.5 * a);
    wave_model_linear model(s.in, s.plain, s.dealiased, *s.fft, amp);
    const double omega = s.omega_of(c.p, c.q);
    for (const double t : {0.0, 1.7, 250.3}) {
      model.advance(t);
      const field2d eta = model.get_eta();
      const field2d psi = model.get_psi();
      for (int j = 0; j < c.ny; ++j) {
        for (int i = 0; i < c.nx; ++i) {
          const double space = std::cos(s.kx_of(c.p) * s.plain.x(i, j) + s.ky_of(c.q) * s.plain.y(i, j));
          EXPECT_NEAR(eta(i, j), a * space * std::cos(omega * t), 1e-12) << "t = " << t;
          EXPECT_NEAR(psi(i, j), -gravity / omega * a * space * std::sin(omega * t), 1e-11) << "t = " << t;
        }
      }
      // Each half-amplitude wave carries 1/2 g (a/2)^2, so the pair carries 1/4 g a^2, which is
      // written here as 0.5 g times 0.5 a^2.
      EXPECT_NEAR(model.energy(), 0.5 * gravity * 0.5 * a * a, 1e-12);
    }
  }
}

TEST(WaveModelLinear, AdvancingIsExactInEitherDirection) {
  model_setup s(16, 8, 0.05, 0.05, 1, 1, 9.0);
  spectrum2d a = s.single_wave(2, 7, 0.5);
  // The three amplitudes are 0.5, 0.3 and 0.2, whose squares 0.25, 0.09 and 0.04 sum into the
  // expected energy.
  s.add_wave(a, 13, 3, 0.3, 1.1);
  s.add_wave(a, 5, 0, 0.2, -0.6);
  wave_model_linear model(s.in, s.plain, s.dealiased, *s.fft, a);
  const field2d eta0 = model.get_eta();
  const double energy0 = model.energy();
  EXPECT_NEAR(energy0, 0.5 * gravity * (0.25 + 0.09 + 0.04), 1e-12);

  model.advance(1234.5);
  const field2d eta_a = model.get_eta();
  const spectrum2d psi_hat_a = model.get_psi_hat();
  EXPECT_NEAR(model.energy(), energy0, 1e-12);
  // Advancing to the same time twice and then back to zero must reproduce the initial eta bitwise,
  // so the state at a given time may not depend on the earlier calls to advance.
  model.advance(1234.5);
  model.advance(0.0);
  EXPECT_EQ(model.get_eta().span().size(), eta0.size());
  for (std::size_t n = 0; n < eta0.size(); ++n) EXPECT_EQ(model.get_eta()[n], eta0[n]);
  model.advance(1234.5);
  const field2d eta_b = model.get_eta();
  const spectrum2d psi_hat_b = model.get_psi_hat();
  // Reaching 1234.5 a second time must give bit-identical fields and spectra.
  for (std::size_t n = 0; n < eta_a.size(); ++n) EXPECT_EQ(eta_a[n], eta_b[n]);
  for (std::size_t n = 0; n < psi_hat_a.size(); ++n) EXPECT_EQ(psi_hat_a[n], psi_hat_b[n]);
}

TEST(WaveModelLinear, SpectraObeyTheLinearSurfaceConditions) {
  for (const double h : {-1.0, 7.0}) {
    model_setup s(12, 9, 0.1, 0.1, 1, 1, h);
    spectrum2d a = s.single_wave(10, 2, 0.5);
    s.add_wave(a, 3, 5, 0.3, 0.2);
    wave_model_linear model(s.in, s.plain, s.dealiased, *s.fft, a);
    model.advance(17.3);
    const spectrum2d eta_hat = model.get_eta_hat();
    const spectrum2d psi_hat = model.get_psi_hat();
    const spectrum2d eta_t_hat = model.get_eta_t_hat();
    const spectrum2d psi_t_hat = model.get_psi_t_hat();
    for (int j = 0; j < 9; ++j) {
      // The loop runs over the half-layout columns only: 7 = 12/2 + 1, with kx = i times 0.1.
      for (int i = 0; i < 7; ++i) {
        const double k = std::hypot(i * 0.1, s.plain.ky_vector[j]);
        // q is the depth factor of the kinematic condition: k tanh(kh) at finite depth and k at
        // infinite depth. The checks are eta_t_hat = q psi_hat and psi_t_hat = -g eta_hat.
        const double q = h > 0.0 ? k * std::tanh(k * h) : k;
        EXPECT_NEAR(std::abs(eta_t_hat(i, j) - q * psi_hat(i, j)), 0.0, 1e-14);
        EXPECT_NEAR(std::abs(psi_t_hat(i, j) + gravity * eta_hat(i, j)), 0.0, 1e-14);
      }
    }
    // The spectra and the fields agree.
    const field2d eta_t = model.get_eta_t();
    // The backward transform of eta_t_hat into a fresh field must match the field returned by
    // get_eta_t.
    const field2d from_spectrum =
        test::into(s.fft->make_field(), *s.fft, &fft_layer::fft_backward_into, eta_t_hat);
    for (std::size_t n = 0; n < eta_t.size(); ++n) EXPECT_NEAR(eta_t[n], from_spectrum[n], 1e-14);
  }
}

// ---- Statistics -----------------------------------------------------------------------------

TEST(WaveModelStatistics, SampledCosine) {
  // A 32-point sampled cosine has a mean square of a^2/2 = 0.845. The corrected variance scales
  // this by n/(n-1) = 32/31, and the kurtosis is (3/8)/(1/4) = 1.5.
  model_setup s(32, 1, 0.05, 0.05, 1, 1, -1.0);
  const double a = 1.3;
  wave_model_linear model(s.in, s.plain, s.dealiased, *s.fft, s.single_wave(3, 0, a));
  for (const double t : {0.0, 4.1}) {
    model.advance(t);
    EXPECT_NEAR(model.variance(), 0.5 * a * a, 1e-13);
    EXPECT_NEAR(model.variance(true), 0.5 * a * a * 32.0 / 31.0, 1e-13);
    EXPECT_NEAR(model.skewness(), 0.0, 1e-13);
    EXPECT_NEAR(model.skewness(true), 0.0, 1e-13);
    EXPECT_NEAR(model.kurtosis(), 1.5, 1e-13);
    EXPECT_NEAR(model.mass(), 0.0, 1e-15);
  }
  model.advance(0.0);
  // At t = 0 with zero phase the crest falls on the node x = 0, so the sampled maximum equals a
  // exactly.
  EXPECT_NEAR(model.eta_max(), a, 1e-14);  // the crest sits on x = 0
}

TEST(WaveModelStatistics, FlatSurface) {
  model_setup s(6, 5, 0.3, 0.3, 1, 1, -1.0);
  // An all-zero amplitude array gives a flat surface; every statistic must then return 0 rather
  // than the result of dividing by a zero variance.
  wave_model_linear model(s.in, s.plain, s.dealiased, *s.fft, spectrum2d(6, 5));
  EXPECT_EQ(model.variance(), 0.0);
  EXPECT_EQ(model.variance(true), 0.0);
  EXPECT_EQ(model.skewness(), 0.0);
  EXPECT_EQ(model.kurtosis(), 0.0);
  EXPECT_EQ(model.kurtosis(true), 0.0);
  EXPECT_EQ(model.mass(), 0.0);
  EXPECT_EQ(model.eta_max(), 0.0);
  EXPECT_EQ(model.energy(), 0.0);
}

TEST(WaveModelStatistics, CentralMomentAndSmallSampleCorrections) {
  const std::vector<double> v = {1.0, 2.0, 3.0, 4.0};
  // The mean of v is 2.5 and the deviations are ±1.5 and ±0.5. The second moment is
  // (2.25+0.25)·2/4 = 1.25, the fourth is (5.0625+0.0625)·2/4 = 2.5625, and the odd moments
  // cancel.
  EXPECT_DOUBLE_EQ(wave_model::central_moment(v, 1), 0.0);
  EXPECT_DOUBLE_EQ(wave_model::central_moment(v, 2), 1.25);
  EXPECT_DOUBLE_EQ(wave_model::central_moment(v, 3), 0.0);
  EXPECT_DOUBLE_EQ(wave_model::central_moment(v, 4), 2.5625);
  // An empty sample yields 0.
  EXPECT_EQ(wave_model::central_moment(std::vector<double>{}, 2), 0.0);

  // Three points: the size correction of the kurtosis is undefined and the plain value stands;
  // the skewness correction applies (n > 2).
  model_setup s(3, 1, 1.0, 1.0, 1, 1, -1.0);
  wave_model_linear model(s.in, s.plain, s.dealiased, *s.fft, s.single_wave(1, 0, 1.0, 0.3));
  EXPECT_EQ(model.kurtosis(true), model.kurtosis());
  EXPECT_TRUE(std::isfinite(model.kurtosis(true)));
  const double n = 3.0;
  // For n = 3 the skewness correction factor is sqrt(2/3)·3/1 ≈ 2.449.
  EXPECT_NEAR(model.skewness(true), model.skewness() * std::sqrt((n - 1) / n) * n / (n - 2), 1e-14);
}

// ---- Point values ---------------------------------------------------------------------------

struct trig_case {
  int nx, ny;
};

// A trigonometric polynomial of the grid (mean, oblique waves, a kx = 0 wave, the Nyquist
// cosines) sampled and transformed: the point value is the polynomial itself between the nodes.
TEST(SpectralPointValue, ReproducesTheTrigonometricInterpolant) {
  // Even and odd sizes, in one and two dimensions; only the even axes receive a Nyquist term
  // below.
  const trig_case cases[] = {{8, 6}, {7, 5}, {9, 1}, {8, 1}};
  // A fixed seed keeps the sample points reproducible.
  std::mt19937 gen(11);
  for (const auto& c : cases) {
    model_setup s(c.nx, c.ny, 0.25, 0.25, 1, 1, -1.0);
    const double dkx = s.plain.dkx;
    const double dky = s.plain.dky;
    const double dx = s.plain.dx;
    const double dy = s.plain.dy;
    const bool two_d = c.ny > 1;
    auto f = [&](double x, double y) {
      double v = 0.3 + std::cos(2 * dkx * x + 0.4) + 0.45 * std::sin(dkx * x - 0.7);
      if (two_d) v += 0.5 * std::sin(dky * y) + 0.7 * std::cos(dkx * x - 2 * dky * y + 1.1);
      // The Nyquist cosine is added only on even axes, where it alternates ±1 across the nodes.
      if (c.nx % 2 == 0) v += 0.2 * std::cos(std::numbers::pi * x / dx);
      if (two_d && c.ny % 2 == 0) v -= 0.15 * std::cos(std::numbers::pi * y / dy);
      return v;
    };
    field2d field(c.nx, c.ny);
    for (int j = 0; j < c.ny; ++j)
      for (int i = 0; i < c.nx; ++i) field(i, j) = f(s.plain.x(i, j), s.plain.y(i, j));
    const spectrum2d spectrum = s.fft->fft_forward(field);
    wave_model_linear model(s.in, s.plain, s.dealiased, *s.fft, spectrum2d(c.nx, c.ny));

    // Sample points reach one box length on either side of the domain, so periodic evaluation
    // outside it is exercised too.
    std::uniform_real_distribution<double> ux(-s.plain.lx, 2 * s.plain.lx);
    std::uniform_real_distribution<double> uy(-10.0, 10.0);
    for (int n = 0; n < 20; ++n) {
      const double x = ux(gen);
      // In 2-D, y spans ±10 dy; in 1-D, y is arbitrary and must be ignored, because the expected
      // value uses y = 0.
      const double y = two_d ? uy(gen) * dy : uy(gen);
      const double value = model.spectral_point_value(x, y, spectrum);
      // The tolerance of 1e-12 is wide enough for rounding only, so any interpolation error would
      // fail the check.
      EXPECT_NEAR(value, f(x, two_d ? y : 0.0), 1e-12) << c.nx << "x" << c.ny << " at " << x << "," << y;
    }
  }
}

TEST(SpectralPointValue, LinearWaveBetweenNodes) {
  model_setup s(16, 8, 0.05, 0.05, 1, 1, 10.0);
  const double a = 0.6;
  wave_model_linear model(s.in, s.plain, s.dealiased, *s.fft, s.single_wave(2, 7, a, 0.5));
  const double t = 37.9;
  model.advance(t);
  const double omega = s.omega_of(2, 7);
  // Points off the nodes and outside the box, including negative coordinates.
  for (const auto& [x, y] : {std::pair{1.234, 5.678}, std::pair{-40.0, 111.1}, std::pair{77.7, -3.3}}) {
    const double theta = s.kx_of(2) * x + s.ky_of(7) * y + 0.5 - omega * t;
    EXPECT_NEAR(model.eta_at_point(x, y), a * std::cos(theta), 1e-13);
    // The point value of psi follows the same phase as eta, scaled by g/omega and shifted to a
    // sine.
    EXPECT_NEAR(model.psi_at_point(x, y), gravity / omega * a * std::sin(theta), 1e-12);
  }
}

// ---- Snapshot -------------------------------------------------------------------------------

TEST(WaveModel, SnapshotHoldsTheNamelistAndEveryPoint) {
  // A 6x3 grid gives 18 point lines in the snapshot.
  model_setup s(6, 3, 0.3, 0.3, 1, 1, -1.0);
  const std::filesystem::path& dir = test::scratch_path();
  // The writer appends ".dat" to OUTFILE, as the file opened below shows.
  s.in.NML.OUTFILE = (dir / "snapshot").string();
  wave_model_linear model(s.in, s.plain, s.dealiased, *s.fft, s.single_wave(1, 1, 0.2));
  model.advance(2.0);
  model.write_snapshot("&HOSM\n NX = 6\n/\n");
  std::ifstream file(dir / "snapshot.dat");
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 3u + 3u + 18u);  // 3 marker/time lines, 3 namelist lines, 6 x 3 points
  EXPECT_EQ(lines[0], " ! Time for snapshot: t = 2.0");
  EXPECT_EQ(lines[1], " ! ********* NAMELIST INPUT *********");
  EXPECT_EQ(lines[2], "&HOSM");
  EXPECT_EQ(lines[5], " ! ********* END NAMELIST INPUT *********");
  // x index outer, y inner: the second point is (x0, y1).
  std::istringstream second(lines[7]);
  double x = -1.0, y = -1.0, eta = 0.0, psi = 0.0;
  second >> x >> y >> eta >> psi;
  // The first node lies at x = 0, and the second line advances y by one spacing dy.
  EXPECT_EQ(x, 0.0);
  EXPECT_NEAR(y, s.plain.dy, 1e-15);
  EXPECT_NEAR(eta, model.get_eta()(0, 1), 1e-14);
  EXPECT_NEAR(psi, model.get_psi()(0, 1), 1e-14);

  // It goes through the one writer: a snapshot that cannot take its place (its rename fails)
  // ends the run naming it, and the earlier one stays whole.
  const std::string earlier = (dir / "snapshot.dat").string();
  // The earlier file is written before the fake platform is installed, so it is created on the
  // real file system.
  std::ofstream(earlier) << "an earlier snapshot\n";
  fake_platform fake;
  // Only the rename fails, so the new snapshot cannot replace the file; the error message names
  // the final path and carries the error text.
  fake.fail_rename = true;
  scoped_platform use(fake);
  listing_capture out;
  // A write failure ends the run with fatal_stop instead of returning.
  EXPECT_THROW(model.write_snapshot("&HOSM\n NX = 6\n/\n"), fatal_stop);
  EXPECT_EQ(out.text(),
            " Error: Could not create the snapshot file '" + earlier + "': Input/output error.\n");
  std::ifstream kept(earlier);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "an earlier snapshot\n");
}

// ---- Default vertical velocity --------------------------------------------------------------

TEST(WaveModel, DefaultVerticalVelocityRefuses) {
  // A dealiasing factor of 3 in x makes the extended field and spectrum larger than the plain
  // grid.
  model_setup s(8, 1, 0.25, 0.25, 3, 1, -1.0);
  wave_model_linear model(s.in, s.plain, s.dealiased, *s.fft, spectrum2d(8, 1));
  const field2d eta = s.fft->make_field_ext();
  const spectrum2d psi_hat = s.fft->make_spectrum_ext();
  // w holds twice the extended field's size, prefilled with 5.0, so that the check below shows it
  // is cleared before the stop.
  std::vector<double> w(2 * eta.size(), 5.0);
  try {
    model.vertical_velocity(eta, psi_hat, 2, w);
    FAIL() << "vertical_velocity returned";
  } catch (const fatal_stop& stop) {
    EXPECT_EQ(stop.stop_text(), "Not implemented.");
    // The stop reports "Not implemented." and is raised with end_framework false.
    EXPECT_FALSE(stop.end_framework());
  }
  // After the refusal every entry of w must be zero.
  for (const double v : w) EXPECT_EQ(v, 0.0);
}

}  // namespace
}  // namespace nerix
