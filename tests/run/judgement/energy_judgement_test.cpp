// The judgement of a pumped run's spectrum: the energy pumping holds the energy of the sea, so
// waves that grow from nothing take their energy from the sea's own, and a spectral peak that has
// moved among the grid's shortest waves (the top quarter of its wavenumbers) ends the run even
// when the energy, less what the pumping put in, has not moved.
#include "run/judgement/energy_judgement.hpp"

#include <gtest/gtest.h>

#include <string>

#include "common/model_setup.hpp"
#include "framework/listing.hpp"
#include "hosm/wave_model_hosm.hpp"

namespace nerix {
namespace {

using test::gravity;

// A linear sea (M 1, deep water) on 64 points carried by the fixed step with energy pumping.
struct pumped_run {
  test::model_setup s;
  listing_capture listing;
  explicit pumped_run() : s(input()) {}
  static input_parameters input() {
    input_parameters in = test::grid_input(64, 1, 0.05, 1.0, 1, 1, -1.0);
    in.NML.SOLVER = "HOSM";
    in.NML.M = 1;
    in.NML.ODESOLVER = "rkf45_step";
    in.NML.DT = 0.1;
    in.NML.ENERGY_PUMPING = true;
    return in;
  }
  // The model holding one linear wave of amplitude a at the wavenumber p dk: the same energy,
  // g a^2/2, at every p.
  wave_model_hosm model_with_wave(int p, double a) {
    field2d eta(s.plain.nx, 1), psi(s.plain.nx, 1);
    const double k = p * s.plain.dkx, w = s.omega(k);
    for (int i = 0; i < s.plain.nx; ++i) {
      eta(i, 0) = a * std::cos(k * s.plain.x(i, 0));
      psi(i, 0) = gravity / w * a * std::sin(k * s.plain.x(i, 0));
    }
    return wave_model_hosm(s.in, s.plain, s.dealiased, *s.fft, eta, psi);
  }
};

TEST(PumpedSpectrum, PeakAmongTheShortestWavesEndsTheRun) {
  pumped_run run;
  wave_model_hosm start = run.model_with_wave(4, 0.5);
  std::optional<energy_judgement> judgement = energy_judgement::for_run(run.s.in, start);
  ASSERT_TRUE(judgement.has_value());
  EXPECT_TRUE(judgement->pumped());

  // The same energy at a longer wave, and just below the top quarter (32 modes: from mode 24 on).
  wave_model_hosm longer = run.model_with_wave(2, 0.5);
  EXPECT_NO_THROW(judgement->judge(longer));
  wave_model_hosm below = run.model_with_wave(23, 0.5);
  EXPECT_NO_THROW(judgement->judge(below));

  wave_model_hosm shortest = run.model_with_wave(24, 0.5);
  EXPECT_ANY_THROW(judgement->judge(shortest));
  EXPECT_NE(
      run.listing.text().find(" Error: At t = 0.0 the spectral peak of the sea lies among the grid's "
                              "shortest waves, at\n        k = 1.2 rad/m (the top quarter of its "
                              "wavenumbers, from 1.2 rad/m); at t = 0 it lay at\n        k = 0.2 rad/m."),
      std::string::npos)
      << run.listing.text();
}

}  // namespace
}  // namespace nerix
