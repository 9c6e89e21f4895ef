// The energy budget of a HOSM run with a wave maker: the work its source, damping zones and
// weighting of the nonlinear terms do on the energy the model holds, metered at the integrator's
// steps, against linear wave theory and against conservation of energy.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "common/model_setup.hpp"
#include "common/program_run.hpp"
#include "framework/listing.hpp"
#include "hosm/wave_model_hosm.hpp"

namespace nerix {
namespace {

using test::gravity;
using test::two_pi;

// A wave maker in the middle of 800 m of 20 m water, 256 points, damping zones of 150 m at the
// ends (about four wavelengths of a 5 s wave) and the nonlinear terms faded in over 60 m on each
// side of it; the signal s(t) is written to a file of the scratch directory. Order m, no wave at
// t = 0 unless laid on.
struct wave_maker_run {
  test::model_setup s;
  listing_capture quiet;  // the maker's "adjusted to" lines
  field2d eta0, psi0;

  wave_maker_run(int m, const std::string& name, const std::function<double(double)>& signal)
      : s(input(m, name, signal)), eta0(s.plain.nx, 1), psi0(s.plain.nx, 1) {}

  static input_parameters input(int m, const std::string& name, const std::function<double(double)>& signal) {
    input_parameters in = test::grid_input(256, 1, two_pi / 800.0, 1.0, m, 1, 20.0);
    const std::string file = (test::scratch_path() / name).string();
    testing::write_file(file, testing::data_table(0.0, 250.0, 0.1, signal));
    auto& r = in.NML;
    r.M = m;
    r.INFLUXING = 1;
    r.INFLUX_FILE = file;
    r.INFLUX_POS = 400.0;
    r.DAMPING_LENGTH = 150.0;
    r.NLADJUST_LENGTH = 60.0;
    r.TMAX = 200.0;
    r.ODESOLVER = "ode113";
    r.RELT = 1e-8;
    r.ABST = 1e-12;
    return in;
  }

  // Lays a linear free wave a cos(k x + phase), k = p dk, travelling along k (in -x for p < 0).
  void add_wave(int p, double a, double phase) {
    const double k = p * s.plain.dkx;
    const double w = s.omega(std::abs(k));
    for (int i = 0; i < s.plain.nx; ++i) {
      const double theta = k * s.plain.x(i, 0) + phase;
      eta0(i, 0) += a * std::cos(theta);
      psi0(i, 0) += gravity / w * a * std::sin(theta);
    }
  }

  wave_model_hosm model() { return wave_model_hosm(s.in, s.plain, s.dealiased, *s.fft, eta0, psi0); }
};

double energy(const wave_model_integrated::energy_budget& b) { return b.held.kinetic + b.held.potential; }

// Linear wavenumber and group velocity of angular frequency w in water of depth h.
struct linear_wave {
  double k, cg;
};
linear_wave linear_wave_of(double w, double h) {
  double k = w * w / gravity;
  for (int i = 0; i < 50; ++i) {
    const double t = std::tanh(k * h);
    k -= (gravity * k * t - w * w) / (gravity * (t + k * h * (1.0 - t * t)));
  }
  const double kh = k * h;
  return {k, 0.5 * (w / k) * (1.0 + 2.0 * kh / std::sinh(2.0 * kh))};
}

// A sine wave maker on a flat bed sends a train each way, each carrying the energy flux E c_g
// (E = g <eta^2>, the energy per unit area of a linear wave over the density): its source puts
// in twice that, per the domain's length as the model counts energy. Measured while the trains
// have not yet reached the damping zones, the source's work is the metered work plus what the
// zones absorbed (nothing yet).
TEST(WaveMakerBudget, SinePutsInTheEnergyFluxOfEachTrainItSends) {
  const double a = 0.05, period = 5.0, w = two_pi / period;
  wave_maker_run run(1, "sine.dat", [&](double t) { return a * std::sin(w * t); });
  wave_model_hosm model = run.model();
  model.meter_forcing_work();

  // After the signal's taper of five periods, over six periods, before the trains reach the zones.
  const double t1 = 40.0, t2 = t1 + 6.0 * period;
  model.advance(t1);
  const auto b1 = model.budget();
  model.advance(t2);
  const auto b2 = model.budget();
  const double source_power = (b2.work + b2.absorbed - b1.work - b1.absorbed) / (t2 - t1);
  EXPECT_LT(b2.absorbed, 1e-3 * source_power * t2);

  // The trains' energy: <eta^2> from 1.5 to 4 wavelengths off the maker on both sides, over a
  // period in eighths (which cancels the 2 k x - 2 w t part of eta^2 whatever the stretch).
  const linear_wave lw = linear_wave_of(w, 20.0);
  double sum = 0.0;
  int count = 0;
  for (int j = 0; j < 8; ++j) {
    model.advance(t2 + j * period / 8.0);
    const field2d eta = model.get_eta();
    for (int i = 0; i < run.s.plain.nx; ++i) {
      const double d = std::abs(run.s.plain.x(i, 0) - 400.0) * lw.k / two_pi;  // in wavelengths
      if (d >= 1.5 && d <= 4.0) {
        sum += eta(i, 0) * eta(i, 0);
        ++count;
      }
    }
  }
  const double train_energy = gravity * sum / count;
  EXPECT_NEAR(source_power, 2.0 * train_energy * lw.cg / 800.0, 0.02 * source_power)
      << "trains of amplitude " << std::sqrt(2.0 * sum / count);
}

// The energy the model holds less the metered work stays at its start: a linear sea whose waves
// run into the damping zones loses most of its energy there, exactly what the zones' rate takes
// out; a steep sine made from rest (M 3) gains the work of the source, less what the zones absorb
// and what the fading in of the nonlinear terms changes, waves crossing it into a nonlinear sea.
struct closure_case {
  const char* name;
  int m;
  double amplitude;  // of the maker's 5 s sine
  bool sea;          // a linear sea at t = 0
  double tolerance;  // of the held energy less the work, times the largest energy held
};
void PrintTo(const closure_case& c, std::ostream* os) { *os << c.name; }
class WaveMakerClosure : public ::testing::TestWithParam<closure_case> {};

TEST_P(WaveMakerClosure, EnergyLessTheWorkIsHeld) {
  const closure_case& c = GetParam();
  wave_maker_run run(c.m, std::string(c.name) + ".dat",
                     [&](double t) { return c.amplitude * std::sin(two_pi * t / 5.0); });
  if (c.sea) {
    run.add_wave(20, 0.2, 0.3);
    run.add_wave(-27, 0.15, 1.1);
    run.add_wave(35, 0.1, -0.4);
  }
  run.s.in.NML.RELT = c.m > 1 ? 1e-6 : 1e-8;
  run.s.in.NML.ABST = c.m > 1 ? 1e-10 : 1e-12;
  wave_model_hosm model = run.model();
  model.meter_forcing_work();
  const auto start = model.budget();
  double largest = energy(start);
  double lowest = energy(start);
  for (int i = 1; i <= 20; ++i) {
    model.advance(10.0 * i);
    ASSERT_EQ(model.iflag, 2);
    const auto b = model.budget();
    largest = std::max(largest, energy(b));
    lowest = std::min(lowest, energy(b));
    EXPECT_NEAR(energy(b) - b.work, energy(start), c.tolerance * largest) << "t = " << model.t;
  }
  if (c.sea) {
    EXPECT_LT(lowest, 0.5 * energy(start));  // the zones took most of the sea
  } else {
    EXPECT_GT(model.budget().absorbed, 0.5 * largest);  // the trains have run into the zones
  }
}

INSTANTIATE_TEST_SUITE_P(table, WaveMakerClosure,
                         ::testing::Values(closure_case{"linear_sea_into_the_zones", 1, 0.0, true, 3e-4},
                                           closure_case{"steep_sine_from_rest", 3, 0.5, false, 2e-4}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace nerix
