// The physics components seen from the HOSM model: over a flat bathymetry both variable-depth
// methods are the model's constant-depth expansion, and the factories pick the components.
#include <gtest/gtest.h>

#include <cmath>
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
