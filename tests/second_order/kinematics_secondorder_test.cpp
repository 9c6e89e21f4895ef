#include "second_order/kinematics_secondorder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "framework/listing.hpp"
#include "second_order/wave_model_secondorder.hpp"
#include "second_order/wave_model_secondorderode.hpp"
#include "second_order_reference.hpp"
#include "second_order_run.hpp"
#include "wave_models/wave_model_linear.hpp"

namespace nerix {
namespace {

using test::free_wave;
using test::gravity;
using test::model_setup;
using test::second_order_run;
using test::waves_case;

double max_error(const field2d& f, const std::vector<test::harmonic>& ref, const model_setup& s, double t,
                 bool d_dt, double z) {
  double err = 0.0;
  for (int j = 0; j < s.plain.ny; ++j)
    for (int i = 0; i < s.plain.nx; ++i)
      err = std::max(err, std::abs(f(i, j) - test::evaluate(ref, s.plain.x(i, j), s.plain.y(i, j), t, d_dt, z,
                                                            s.in.NML.H)));
  return err;
}

// A Stokes wave in water of finite depth: phi = (g a/omega) C1(z) sin theta
//   + (3/8) a^2 omega cosh(2k(z+h))/sinh^4(kh) sin 2theta; in deep water the second term is 0.
TEST(KinematicsSecondOrder, StokesPotentialBelowTheSurface) {
  for (double h : {-1.0, 4.0}) {
    model_setup s(32, 1, 0.1, 1.0, 2, 1, h);
    const double a = 0.2, k = 0.3;
    const double omega = std::sqrt(gravity * k * (h > 0.0 ? std::tanh(k * h) : 1.0));
    second_order_run<wave_model_secondorder> run(s, s.amplitudes({{3, 0, a, 0.0}}));
    for (double t : {0.0, 3.3}) {
      run.at(t);
      for (double z : {0.0, -0.7, -2.1}) {
        const field2d phi = run.kin.get_phi(z);
        const field2d phi_t = run.kin.get_phi_t(z);
        double err = 0.0, err_t = 0.0;
        for (int i = 0; i < 32; ++i) {
          const double theta = k * s.plain.x(i, 0) - omega * t;
          const double c1 = test::depth_factor(k, z, h);
          const double b2 =
              h > 0.0 ? 0.375 * a * a * omega * std::cosh(2.0 * k * (z + h)) / std::pow(std::sinh(k * h), 4)
                      : 0.0;
          const double ref = gravity * a / omega * c1 * std::sin(theta) + b2 * std::sin(2.0 * theta);
          const double ref_t = -gravity * a * c1 * std::cos(theta) - 2.0 * omega * b2 * std::cos(2.0 * theta);
          err = std::max(err, std::abs(phi(i, 0) - ref));
          err_t = std::max(err_t, std::abs(phi_t(i, 0) - ref_t));
        }
        EXPECT_LT(err, 1e-12) << "h=" << h << " t=" << t << " z=" << z;
        EXPECT_LT(err_t, 1e-11) << "h=" << h << " t=" << t << " z=" << z;
      }
    }
  }
}

// Pairs of waves, long- and short-crested: the potential and its time derivative at several
// levels against the perturbation solution, for both second-order models (the integrated one at
// its start, where it holds the same state).
class KinematicsLevels : public ::testing::TestWithParam<waves_case> {};

TEST_P(KinematicsLevels, PotentialOfThePerturbationSolution) {
  const waves_case& c = GetParam();
  model_setup s(c.nx, c.ny, c.dkx, c.dky, c.fx, c.fy, c.h);
  const test::reference_fields ref = test::second_order_reference(c.waves, s);
  std::vector<test::harmonic> phi_ref = ref.phi1;
  phi_ref.insert(phi_ref.end(), ref.phi2.begin(), ref.phi2.end());
  const spectrum2d a = s.amplitudes(c.waves);
  second_order_run<wave_model_secondorder> closed(s, a);
  second_order_run<wave_model_secondorderode> integrated(s, a);
  for (double t : {0.0, 2.9}) {
    closed.at(t);
    if (t == 0.0) integrated.at(t);
    for (double z : {0.0, -1.2}) {
      EXPECT_LT(max_error(closed.kin.get_phi(z), phi_ref, s, t, false, z), 1e-12) << "t=" << t << " z=" << z;
      EXPECT_LT(max_error(closed.kin.get_phi_t(z), phi_ref, s, t, true, z), 1e-11) << "t=" << t << " z=" << z;
      if (t == 0.0) {
        EXPECT_LT(max_error(integrated.kin.get_phi(z), phi_ref, s, t, false, z), 1e-12) << "z=" << z;
        EXPECT_LT(max_error(integrated.kin.get_phi_t(z), phi_ref, s, t, true, z), 1e-11) << "z=" << z;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Waves, KinematicsLevels,
    ::testing::Values(
        waves_case{"following_deep", 32, 1, 0.1, 1.0, -1.0, 2, 1, {{3, 0, 0.2, 0.3}, {5, 0, 0.15, -1.1}}},
        waves_case{"head_on_finite", 32, 1, 0.1, 1.0, 5.0, 1, 1, {{3, 0, 0.2, 0.3}, {28, 0, 0.15, 0.7}}},
        waves_case{"crossing_finite", 16, 12, 0.12, 0.15, 6.0, 3, 3, {{3, 1, 0.2, 0.2}, {2, 10, 0.15, 0.9}}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Two deep-water waves following each other (k1 > k2): the sum harmonic has no potential, the
// difference harmonic the potential -a1 a2 omega1 exp((k1 - k2) z) sin(theta1 - theta2).
TEST(KinematicsSecondOrder, DeepWaterBoundPotentialsOfAPair) {
  model_setup s(32, 1, 0.1, 1.0, 2, 1, -1.0);
  const double a1 = 0.15, a2 = 0.2, k1 = 0.5, k2 = 0.3;
  second_order_run<wave_model_secondorder> run(s, s.amplitudes({{5, 0, a1, 0.0}, {3, 0, a2, 0.0}}));
  run.at(0.0);
  const double omega1 = std::sqrt(gravity * k1);
  for (double z : {0.0, -1.5}) {
    const spectrum2d phi_hat = run.kin.get_phi_hat(z);
    // sin(dk x) has the half-spectrum coefficient -i/2.
    EXPECT_NEAR(std::abs(phi_hat(8, 0)), 0.0, 1e-15) << z;
    EXPECT_NEAR(phi_hat(2, 0).real(), 0.0, 1e-15) << z;
    EXPECT_NEAR(phi_hat(2, 0).imag(), 0.5 * a1 * a2 * omega1 * std::exp((k1 - k2) * z), 1e-15) << z;
  }
}

TEST(KinematicsSecondOrder, SeaAtRestHasNoMotion) {
  model_setup s(8, 6, 0.2, 0.3, 2, 2, 3.0);
  second_order_run<wave_model_secondorder> run(s, spectrum2d(8, 6));
  run.at(1.0);
  for (double z : {0.0, -0.5}) {
    for (double v : run.kin.get_phi(z)) EXPECT_EQ(v, 0.0);
    for (double v : run.kin.get_phi_t(z)) EXPECT_EQ(v, 0.0);
  }
}

// ---- Caches --------------------------------------------------------------------------------------

// A wave model that forwards to another and counts the reads of its surface spectra.
class counting_model final : public wave_model {
 public:
  counting_model(model_setup& s, wave_model& inner)
      : wave_model(s.in, s.plain, s.dealiased, *s.fft), inner_(inner) {}
  void advance(double t_out) override {
    inner_.advance(t_out);
    t = inner_.t;
  }
  void get_eta_into(field_view out) override {
    ++reads;
    inner_.get_eta_into(out);
  }
  void get_psi_into(field_view out) override {
    ++reads;
    inner_.get_psi_into(out);
  }
  void get_eta_t_into(field_view out) override { inner_.get_eta_t_into(out); }
  void get_psi_t_into(field_view out) override { inner_.get_psi_t_into(out); }
  void get_eta_hat_into(spectrum_view out) override { inner_.get_eta_hat_into(out); }
  void get_psi_hat_into(spectrum_view out) override {
    ++reads;
    inner_.get_psi_hat_into(out);
  }
  void get_eta_t_hat_into(spectrum_view out) override {
    ++reads;
    inner_.get_eta_t_hat_into(out);
  }
  void get_psi_t_hat_into(spectrum_view out) override {
    ++reads;
    inner_.get_psi_t_hat_into(out);
  }
  int reads = 0;

 private:
  wave_model& inner_;
};

TEST(KinematicsSecondOrder, EachLevelGetterKeepsOneLevel) {
  model_setup s(16, 1, 0.2, 1.0, 2, 1, 3.0);
  listing_capture quiet;
  const spectrum2d a = s.amplitudes({{2, 0, 0.2, 0.3}, {3, 0, 0.1, 0.0}});
  wave_model_secondorder inner_model(s.in, s.plain, s.dealiased, *s.fft, a);
  wave_model_linear inner_companion(s.in, s.plain, s.dealiased, *s.fft, a);
  counting_model model(s, inner_model);
  counting_model companion(s, inner_companion);
  kinematics_secondorder kin(model, companion);
  kin.update(0.0);

  const spectrum2d first = kin.get_phi_hat(-0.5);
  const int model_reads = model.reads, companion_reads = companion.reads;
  EXPECT_GT(model_reads, 0);
  EXPECT_GT(companion_reads, 0);
  // The same level again: the cache, nothing read.
  const spectrum2d again = kin.get_phi_hat(-0.5);
  EXPECT_EQ(model.reads, model_reads);
  EXPECT_EQ(companion.reads, companion_reads);
  for (std::size_t n = 0; n < first.size(); ++n) EXPECT_EQ(again[n], first[n]);
  // The field at that level is made from the cached spectrum.
  const field2d phi = kin.get_phi(-0.5);
  EXPECT_EQ(model.reads, model_reads);
  // Another level reads the model's psi again but shares eta1 and w1 of the companion.
  kin.get_phi_hat(0.0);
  EXPECT_EQ(model.reads, model_reads + 1);
  EXPECT_EQ(companion.reads, companion_reads);
  kin.get_phi_hat(-0.5);
  EXPECT_EQ(model.reads, model_reads + 2);
  // An update clears every cache: the first level is computed anew.
  model.advance(1.0);
  companion.advance(1.0);
  kin.update(1.0);
  kin.get_phi_hat(-0.5);
  EXPECT_EQ(model.reads, model_reads + 3);
  EXPECT_GT(companion.reads, companion_reads);
  (void)phi;
}

}  // namespace
}  // namespace nerix
