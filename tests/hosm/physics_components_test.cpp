// The physics components seen from the HOSM model: over a flat bathymetry both variable-depth
// methods are the model's constant-depth expansion, a breaking crest diffuses the surface by its
// eddy viscosity, and the factories pick the components.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>

#include "common/transforms.hpp"
#include "framework/fatal.hpp"
#include "framework/listing.hpp"
#include "framework/scratch_dir.hpp"
#include "hosm/hosm_components.hpp"
#include "hosm/wave_model_hosm.hpp"
#include "hosm_setup.hpp"
#include "physics/depth.hpp"

namespace nerix {
namespace {

using test::hosm_setup;
using test::max_abs;
using test::max_abs_difference;
using test::run_options;

// A small finite-depth sea of moderate steepness on the plain grid.
void make_sea(const hosm_setup& s, field2d& eta, field2d& psi) {
  s.add_wave(eta, psi, 3.0, 0.0, 0.03, 0.4);
  s.add_wave(eta, psi, 5.0, 0.0, 0.012, 1.9);
  s.add_wave(eta, psi, 2.0, 0.0, 0.02, -0.7);
}

// Over a flat bottom at the model's depth H both methods reduce to the constant-depth expansion
// (tanh(|k| H) at odd, 1 at even vertical derivatives), order by order.
TEST(PhysicsComponents, FlatBathymetryGivesTheConstantDepthVerticalVelocity) {
  const double h = 0.7;
  run_options o;
  o.nx = 32;
  o.h = h;
  o.m = 4;
  hosm_setup s(o);
  field2d eta = s.field(), psi = s.field();
  make_sea(s, eta, psi);
  const field2d eta_d =
      test::into(s.fft->make_field_ext(), *s.fft, &fft_layer::fft_backward_pad_into, s.fft->fft_forward(eta));
  const spectrum2d psi_hat_d =
      test::into(s.fft->make_spectrum_ext(), *s.fft, &fft_layer::fft_forward_pad_into, psi);
  const std::size_t nd = eta_d.size();

  wave_model_hosm model(s.in, s.plain, s.dealiased, *s.fft, eta, psi);
  std::vector<double> expected(4 * nd);
  model.vertical_velocity(eta_d, psi_hat_d, 4, expected);

  testing::scratch_dir dir;
  s.in.NML.BATHYMETRY_FILE = dir.file("flat.dat");
  testing::write_file(s.in.NML.BATHYMETRY_FILE, "0 0.7\n7 0.7\n");
  depth d(s.in, s.plain, s.dealiased, *s.fft);
  d.setup(3.0);
  for (int method = 1; method <= 2; ++method) {
    SCOPED_TRACE(method);
    std::vector<double> w(4 * nd, 99.0);
    if (method == 1)
      d.vertical_velocity_vardepth1(w, eta_d, psi_hat_d, 4);
    else
      d.vertical_velocity_vardepth2(w, eta_d, psi_hat_d, 4);
    double w1 = 0.0;
    for (std::size_t p = 0; p < nd; ++p) w1 = std::max(w1, std::abs(expected[p]));
    for (std::size_t m = 0; m < 4; ++m) {
      SCOPED_TRACE(m + 1);
      double size = 0.0, error = 0.0;
      for (std::size_t p = m * nd; p < (m + 1) * nd; ++p) {
        size = std::max(size, std::abs(expected[p]));
        error = std::max(error, std::abs(w[p] - expected[p]));
      }
      ASSERT_GT(size, 1e-6 * w1);  // every order is present
      EXPECT_LT(error, 1e-13 * w1);
    }
  }
}

// The whole right-hand side through the model's seams: VARDEPTH 1 and 2 over the flat bathymetry
// give the derivatives of VARDEPTH 0.
TEST(PhysicsComponents, ModelOverAFlatBathymetryHasTheConstantDepthDerivatives) {
  run_options o;
  o.nx = 32;
  o.h = 0.7;
  o.m = 3;
  hosm_setup s(o);
  field2d eta = s.field(), psi = s.field();
  make_sea(s, eta, psi);
  wave_model_hosm constant(s.in, s.plain, s.dealiased, *s.fft, eta, psi);
  testing::scratch_dir dir;
  s.in.NML.BATHYMETRY_FILE = dir.file("flat.dat");
  testing::write_file(s.in.NML.BATHYMETRY_FILE, "0 0.7\n7 0.7\n");
  s.in.NML.TP = 1.5;
  for (const int method : {1, 2}) {
    SCOPED_TRACE(method);
    s.in.NML.VARDEPTH = method;
    wave_model_hosm model(s.in, s.plain, s.dealiased, *s.fft, eta, psi);
    EXPECT_LT(max_abs_difference(model.get_eta_t(), constant.get_eta_t()),
              1e-12 * max_abs(constant.get_eta_t()));
    EXPECT_LT(max_abs_difference(model.get_psi_t(), constant.get_psi_t()),
              1e-12 * max_abs(constant.get_psi_t()));
  }
}

// x-derivative of the given order of a one-dimensional dealiased half spectrum, on the
// dealiased grid: each mode times (i kx)^order, kx = i dkx.
field2d x_derivative(const hosm_setup& s, const spectrum2d& hat, int order) {
  const grid& g = s.dealiased;
  spectrum2d d = s.fft->make_spectrum_ext();
  for (int i = 0; i < g.nxh; ++i) {
    d(i, 0) = hat(i, 0);
    for (int n = 0; n < order; ++n) d(i, 0) *= std::complex<double>(0.0, i * g.dkx);
  }
  return test::into(s.fft->make_field_ext(), *s.fft, &fft_layer::fft_backward_ext_into, d);
}

// Crest breaking (BREAKING 5) dissipates a breaking crest by an eddy viscosity nu that acts over
// its breaking region while the event lasts: the elevation and the surface potential both
// diffuse, each gaining 4 nu times its own curvature, twice the breaking component's term (which
// holds 2 nu). The product is local, formed on the dealiased grid where the viscosity is placed,
// and only its plain-grid content reaches the derivatives. A deep-water group focused at one
// point makes its central crest break; the model with breaking departs from the one without by
// exactly that diffusion.
TEST(PhysicsComponents, BreakingCrestDiffusesElevationAndPotentialByTheEddyViscosity) {
  run_options o;
  o.nx = 64;
  o.m = 3;
  hosm_setup s(o);
  // Components kx = 8..16, each of amplitude 12 mm, in phase at the middle of the domain.
  const double x0 = 0.5 * s.plain.lx;
  field2d eta = s.field(), psi = s.field();
  for (int k = 8; k <= 16; ++k) s.add_wave(eta, psi, k * s.plain.dkx, 0.0, 0.012, -k * s.plain.dkx * x0);
  s.in.NML.TA = 0.0;  // no ramp: the diffusion enters at full weight
  wave_model_hosm unbroken(s.in, s.plain, s.dealiased, *s.fft, eta, psi);
  s.in.NML.BREAKING = 5;
  wave_model_hosm broken(s.in, s.plain, s.dealiased, *s.fft, eta, psi);
  // The component looks for breaking crests only once the time has moved past its last look.
  const double t = 1.0;
  field2d eta_t0 = s.field(), psi_t0 = s.field(), eta_t5 = s.field(), psi_t5 = s.field();
  unbroken.rhs(t, eta, psi, eta_t0, psi_t0);
  broken.rhs(t, eta, psi, eta_t5, psi_t5);

  // The eddy viscosity of the same surface at the same time, from a component of its own.
  const spectrum2d eta_hat =
      test::into(s.fft->make_spectrum_ext(), *s.fft, &fft_layer::fft_forward_pad_into, eta);
  const spectrum2d psi_hat =
      test::into(s.fft->make_spectrum_ext(), *s.fft, &fft_layer::fft_forward_pad_into, psi);
  const field2d eta_d =
      test::into(s.fft->make_field_ext(), *s.fft, &fft_layer::fft_backward_ext_into, eta_hat);
  auto crests = make_hosm_breaking(s.in, s.dealiased, s.fft.get());
  crests->breaking_from_crests(t, eta_d, eta_hat, x_derivative(s, eta_hat, 1), x_derivative(s, psi_hat, 1));
  const const_field_view term = crests->rhs_term();
  const auto [lowest, highest] = std::minmax_element(term.data(), term.data() + term.size());
  ASSERT_GT(*highest, 0.0);  // the focused crest breaks
  ASSERT_EQ(*lowest, 0.0);   // and only over its own region

  const field2d eta_xx = x_derivative(s, eta_hat, 2), psi_xx = x_derivative(s, psi_hat, 2);
  field2d eta_diffusion = s.fft->make_field_ext(), psi_diffusion = s.fft->make_field_ext();
  for (std::size_t p = 0; p < term.size(); ++p) {
    eta_diffusion[p] = 2.0 * term[p] * eta_xx[p];
    psi_diffusion[p] = 2.0 * term[p] * psi_xx[p];
  }
  const field2d eta_added = test::into(s.field(), *s.fft, &fft_layer::fft_ext_to_plain_into, eta_diffusion);
  const field2d psi_added = test::into(s.field(), *s.fft, &fft_layer::fft_ext_to_plain_into, psi_diffusion);

  // Rounding of two whole right-hand sides; the diffusion is many orders above it.
  const double eta_tolerance = 1e-12 * max_abs(eta_t0), psi_tolerance = 1e-12 * max_abs(psi_t0);
  ASSERT_GT(max_abs(eta_added), 1e6 * eta_tolerance);
  ASSERT_GT(max_abs(psi_added), 1e6 * psi_tolerance);
  field2d eta_change = eta_t5, psi_change = psi_t5;
  for (std::size_t p = 0; p < eta_change.size(); ++p) {
    eta_change[p] -= eta_t0[p];
    psi_change[p] -= psi_t0[p];
  }
  EXPECT_LT(max_abs_difference(eta_change, eta_added), eta_tolerance)
      << "largest added " << max_abs(eta_added);
  EXPECT_LT(max_abs_difference(psi_change, psi_added), psi_tolerance)
      << "largest added " << max_abs(psi_added);
}

TEST(PhysicsComponents, FactoriesChooseByTheInputKey) {
  run_options o;
  o.nx = 16;
  hosm_setup s(o);
  for (int kind = 1; kind <= 3; ++kind) {
    s.in.NML.BREAKING = kind;
    EXPECT_EQ(make_hosm_breaking(s.in, s.dealiased, s.fft.get()), nullptr) << kind;
  }
  for (int kind = 4; kind <= 6; ++kind) {
    s.in.NML.BREAKING = kind;
    EXPECT_NE(make_hosm_breaking(s.in, s.dealiased, s.fft.get()), nullptr) << kind;
  }
  struct refused {
    const char* name;
    void (*select)(input_parameters&);
    int which;  // 0 breaking, 1 depth, 2 influx
    const char* line;
  };
  const refused cases[] = {
      {"BREAKING 7", [](input_parameters& in) { in.NML.BREAKING = 7; }, 0,
       " Error: Unknown breaking treatment BREAKING = 7.\n"},
      {"VARDEPTH 3", [](input_parameters& in) { in.NML.VARDEPTH = 3; }, 1,
       " Error: Unknown variable-depth method VARDEPTH = 3.\n"},
      {"INFLUXING 2", [](input_parameters& in) { in.NML.INFLUXING = 2; }, 2,
       " Error: Unknown influx option INFLUXING = 2.\n"},
  };
  for (const refused& c : cases) {
    SCOPED_TRACE(c.name);
    input_parameters in = s.in;
    c.select(in);
    listing_capture listing;
    if (c.which == 0) {
      EXPECT_THROW(make_hosm_breaking(in, s.dealiased, s.fft.get()), fatal_stop);
    } else if (c.which == 1) {
      EXPECT_THROW(make_hosm_depth(in, s.plain, s.dealiased, s.fft.get()), fatal_stop);
    } else {
      EXPECT_THROW(make_hosm_influx(in, s.plain, std::nullopt), fatal_stop);
    }
    EXPECT_EQ(listing.text(), c.line);
  }
}

}  // namespace
}  // namespace nerix
