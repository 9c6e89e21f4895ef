/*
 * Tests kinematics_linear, which reads a wave_model_linear and gives the velocity potential and
 * its time derivative at a level z and the surface fields on the dealiased grid. Each test builds
 * grids and transforms with model_setup, advances the model to a time t, then calls kin.update(t)
 * with exactly that time before any query; the kinematics refuses any other time. Each level asked
 * for is cached, field and spectrum, and an update resets every cache. The expansion tests call
 * surface_to_level, surface_to_plane and surface_to_surface directly and compare them with an
 * exact potential or with the low orders written out.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "common/model_setup.hpp"
#include "common/transforms.hpp"
#include "framework/fatal.hpp"
#include "framework/listing.hpp"
#include "wave_models/kinematics_linear.hpp"
#include "wave_models/wave_model_linear.hpp"

namespace nerix {
namespace {

using test::gravity;
using test::model_setup;

// ---- Time check -----------------------------------------------------------------------------

TEST(Kinematics, UpdateRefusesAnotherTime) {
  // Depth -1.0, as in the cases named deep below; fx = fy = 1.
  model_setup s(8, 1, 0.25, 0.25, 1, 1, -1.0);
  wave_model_linear model(s.in, s.plain, s.dealiased, *s.fft, s.single_wave(1, 0, 0.1));
  kinematics_linear kin(model);
  model.advance(2.5);
  {
    listing_capture capture;
    // At exactly the model time the update is silent, and every cached level is reset to
    // kinematics_level_unset.
    kin.update(2.5);
    EXPECT_EQ(capture.text(), "");
  }
  EXPECT_EQ(kin.time(), 2.5);
  const auto& levels = kin.cache_levels();
  EXPECT_EQ(levels.z_phi, kinematics_level_unset);
  EXPECT_EQ(levels.z_phi_hat, kinematics_level_unset);
  EXPECT_EQ(levels.z_phi_t, kinematics_level_unset);
  EXPECT_EQ(levels.z_phi_t_hat, kinematics_level_unset);

  // One step above and below 2.5, zero and NaN must each be refused; NaN equals no time, so even
  // an exact comparison rejects it.
  for (const double t :
       {std::nextafter(2.5, 3.0), std::nextafter(2.5, 2.0), 0.0, std::numeric_limits<double>::quiet_NaN()}) {
    listing_capture capture;
    EXPECT_THROW(kin.update(t), fatal_stop);
    // The listing text is matched in full, leading space and newline included.
    EXPECT_EQ(capture.text(), " Time mismatch in kinematics::update.\n");
  }
}

// ---- Linear kinematics against linear theory ------------------------------------------------

struct kin_case {
  const char* name;
  int nx, ny;
  double dk, h;
  int p, q;
};

// phi = (g a/omega) C(z) sin(theta), phi_t = -g a C(z) cos(theta), C(z) = cosh(k(z+h))/cosh(kh)
// (exp(kz) in deep water), theta = k.x - omega t.
TEST(KinematicsLinear, PotentialBelowALinearWave) {
  const kin_case cases[] = {
      {"deep 1-D", 16, 1, 0.1, -1.0, 3, 0},
      {"finite depth 1-D", 16, 1, 0.1, 8.0, 2, 0},
      {"finite depth 2-D", 8, 6, 0.2, 5.0, 1, 5},
  };
  for (const auto& c : cases) {
    // The same spacing dk serves both directions, and both dealiasing factors are 2.
    model_setup s(c.nx, c.ny, c.dk, c.dk, 2, 2, c.h);
    const double a = 0.4;
    wave_model_linear model(s.in, s.plain, s.dealiased, *s.fft, s.single_wave(c.p, c.q, a));
    kinematics_linear kin(model);
    const double t = 13.7;
    model.advance(t);
    kin.update(t);
    const double omega = s.omega_of(c.p, c.q);
    const double k = s.k_of(c.p, c.q);
    // Levels include one above the mean level (0.3), and -5.0 reaches the bottom in the 2-D case
    // of depth 5.
    for (const double z : {-0.5, -3.0, -5.0, 0.3}) {
      const field2d phi = kin.get_phi(z);
      const field2d phi_t = kin.get_phi_t(z);
      const double decay = s.depth_decay(k, z);
      for (int j = 0; j < c.ny; ++j) {
        for (int i = 0; i < c.nx; ++i) {
          const double theta = s.kx_of(c.p) * s.plain.x(i, j) + s.ky_of(c.q) * s.plain.y(i, j) - omega * t;
          EXPECT_NEAR(phi(i, j), gravity * a / omega * decay * std::sin(theta), 1e-12)
              << c.name << " z " << z;
          EXPECT_NEAR(phi_t(i, j), -gravity * a * decay * std::cos(theta), 1e-12) << c.name << " z " << z;
        }
      }
      // Each get_phi leaves its level cached for both the field and its spectrum.
      EXPECT_EQ(kin.cache_levels().z_phi, z);
      EXPECT_EQ(kin.cache_levels().z_phi_hat, z);
    }
    // At the mean level the model's own fields, untouched, and no cache moves.
    const double z_before = kin.cache_levels().z_phi;
    const field2d psi = model.get_psi();
    const field2d phi0 = kin.get_phi(0.0);
    const field2d psi_t = model.get_psi_t();
    const field2d phi_t0 = kin.get_phi_t(0.0);
    for (std::size_t n = 0; n < psi.size(); ++n) {
      EXPECT_EQ(phi0[n], psi[n]);
      EXPECT_EQ(phi_t0[n], psi_t[n]);
    }
    EXPECT_EQ(kin.cache_levels().z_phi, z_before);
  }
}

TEST(KinematicsLinear, LevelCacheFollowsUpdates) {
  model_setup s(16, 1, 0.1, 0.1, 1, 1, 6.0);
  wave_model_linear model(s.in, s.plain, s.dealiased, *s.fft, s.single_wave(2, 0, 0.3));
  kinematics_linear kin(model);
  model.advance(1.0);
  // The update to t = 1 resets the caches, so the level -2.0 asked for next is computed from the
  // fields at that time.
  kin.update(1.0);
  const field2d at_1 = kin.get_phi(-2.0);
  model.advance(2.0);
  kin.update(2.0);
  const field2d at_2 = kin.get_phi(-2.0);  // the same level must be recomputed after an update
  const double omega = s.omega_of(2, 0);
  const double decay = s.depth_decay(s.k_of(2, 0), -2.0);
  for (int i = 0; i < 16; ++i) {
    const double theta = s.kx_of(2) * s.plain.x(i, 0) - omega * 2.0;
    EXPECT_NEAR(at_2(i, 0), gravity * 0.3 / omega * decay * std::sin(theta), 1e-12);
  }
  // The phase moves by omega between t = 1 and t = 2, so a cached field left stale from t = 1
  // would fail here.
  EXPECT_GT(std::abs(at_2(3, 0) - at_1(3, 0)), 1e-3);
}

// ---- Surface fields on the dealiased grid ---------------------------------------------------

TEST(Kinematics, SurfaceFieldsOnTheDealiasedGrid) {
  model_setup s(8, 6, 0.2, 0.2, 3, 2, 5.0);  // dealiased 16 x 9
  const double a = 0.4;
  wave_model_linear model(s.in, s.plain, s.dealiased, *s.fft, s.single_wave(1, 5, a));
  kinematics_linear kin(model);
  const double t = 3.3;
  model.advance(t);
  kin.update(t);
  const double omega = s.omega_of(1, 5);
  const field2d psi = kin.get_psi_ext();
  // Asking for psi on the dealiased grid fills both the field and the spectrum flags.
  EXPECT_TRUE(kin.cache_flags().psi_ext_valid);
  EXPECT_TRUE(kin.cache_flags().psi_hat_ext_valid);
  const field2d eta = kin.get_eta_ext();
  const field2d eta_t = kin.get_eta_t_ext();
  const field2d psi_t = kin.get_psi_t_ext();
  const grid& gd = s.dealiased;
  for (int j = 0; j < gd.ny; ++j) {
    for (int i = 0; i < gd.nx; ++i) {
      const double theta = s.kx_of(1) * gd.x(i, j) + s.ky_of(5) * gd.y(i, j) - omega * t;
      EXPECT_NEAR(eta(i, j), a * std::cos(theta), 1e-13);
      EXPECT_NEAR(psi(i, j), gravity / omega * a * std::sin(theta), 1e-12);
      EXPECT_NEAR(eta_t(i, j), a * omega * std::sin(theta), 1e-13);
      EXPECT_NEAR(psi_t(i, j), -gravity * a * std::cos(theta), 1e-12);
    }
  }
  // The energy seen through the kinematics matches the model's own.
  EXPECT_DOUBLE_EQ(kin.energy(), model.energy());
}

// ---- Level expansions against an exact potential --------------------------------------------

// The potential of one mode, phi(x, y, z) = B C(z) cos(k.x), C(z) = cosh(k(z+h))/cosh(kh) or
// exp(kz), is known at every level. Given its values on a wavy surface eta, the expansions must
// recover it on a plane, with an error that falls with the order m.
struct expansion_case {
  const char* name;
  int nx, ny, fx, fy;
  double dk, h;
  int p, q;    // the potential's mode (full layout)
  int ps, qs;  // the surface's mode
  double ka;   // surface steepness
  double kz;   // level, k z
  int n_step;
  int max_order;
  double final_tol;
};

// Builds a surface of mode (ps, qs) with amplitude ka/ks and a phase offset 0.3, and psi as the
// exact potential of mode (p, q) evaluated on that surface, both on the dealiased grid; expands it
// to the plane z = kz/k with order m in n_step stages, and returns the largest error on the plain
// grid.
double expansion_error(const expansion_case& c, model_setup& s, kinematics& kin, int m) {
  const double k = s.k_of(c.p, c.q);
  const double ks = s.k_of(c.ps, c.qs);
  const double amp = c.ka / ks;
  const double z = c.kz / k;
  const double b = 1.0;
  const grid& gd = s.dealiased;
  field2d eta(gd.nx, gd.ny);
  field2d psi(gd.nx, gd.ny);
  for (int j = 0; j < gd.ny; ++j) {
    for (int i = 0; i < gd.nx; ++i) {
      const double xs = s.kx_of(c.ps) * gd.x(i, j) + s.ky_of(c.qs) * gd.y(i, j);
      eta(i, j) = amp * std::cos(xs + 0.3);
      const double xk = s.kx_of(c.p) * gd.x(i, j) + s.ky_of(c.q) * gd.y(i, j);
      // depth_decay at z = eta(i, j) gives C on the wavy surface, so psi is the true surface value
      // of the potential.
      psi(i, j) = b * s.depth_decay(k, eta(i, j)) * std::cos(xk);
    }
  }
  // The result is read on the plain grid, so the expansion also brings the field back from the
  // dealiased grid.
  const field2d phi = kin.surface_to_level(psi, eta, z, m, c.n_step);
  double worst = 0.0;
  for (int j = 0; j < s.plain.ny; ++j) {
    for (int i = 0; i < s.plain.nx; ++i) {
      const double xk = s.kx_of(c.p) * s.plain.x(i, j) + s.ky_of(c.q) * s.plain.y(i, j);
      worst = std::max(worst, std::abs(phi(i, j) - b * s.depth_decay(k, z) * std::cos(xk)));
    }
  }
  return worst;
}

TEST(KinematicsExpansions, ConvergeToTheExactPotential) {
  const expansion_case cases[] = {
      {"deep 1-D, mean level", 32, 1, 3, 1, 0.1, -1.0, 2, 0, 2, 0, 0.1, 0.0, 1, 7, 3e-7},
      {"deep 1-D, below", 32, 1, 3, 1, 0.1, -1.0, 2, 0, 3, 0, 0.05, -0.5, 1, 7, 1e-3},
      {"deep 1-D, below, staged", 32, 1, 3, 1, 0.1, -1.0, 2, 0, 3, 0, 0.05, -0.5, 4, 7, 3e-7},
      {"finite 1-D, below", 32, 1, 3, 1, 0.1, 12.0, 2, 0, 2, 0, 0.05, -0.4, 1, 7, 1e-4},
      {"finite 1-D, below, staged", 32, 1, 3, 1, 0.1, 12.0, 2, 0, 2, 0, 0.05, -0.8, 3, 7, 5e-4},
      {"deep 2-D", 12, 10, 3, 3, 0.2, -1.0, 1, 9, 1, 1, 0.05, -0.3, 1, 5, 6e-4},
      {"finite 2-D", 12, 10, 3, 3, 0.2, 6.0, 1, 1, 11, 1, 0.05, -0.3, 1, 5, 1e-3},
      {"finite 2-D, staged", 12, 10, 3, 3, 0.2, 6.0, 1, 1, 11, 1, 0.05, -0.3, 2, 5, 4e-4},
  };
  for (const auto& c : cases) {
    model_setup s(c.nx, c.ny, c.dk, c.dk, c.fx, c.fy, c.h);
    // A model at rest: the kinematics only supplies its expansion operators here, and update(0.0)
    // matches the model's starting time.
    wave_model_linear model(s.in, s.plain, s.dealiased, *s.fft, spectrum2d(c.nx, c.ny));
    kinematics_linear kin(model);
    kin.update(0.0);
    std::vector<double> errors;
    // Errors for orders 1 to max_order in turn, so errors[m - 1] belongs to order m.
    for (int m = 1; m <= c.max_order; ++m) errors.push_back(expansion_error(c, s, kin, m));
    std::string trace;
    for (const double e : errors) {
      char text[32];
      std::snprintf(text, sizeof text, " %.2e", e);
      trace.append(text);
    }
    // The error must fall at every order, not only by the last one.
    for (std::size_t m = 1; m < errors.size(); ++m) {
      EXPECT_LT(errors[m], errors[m - 1]) << c.name << ": errors by order" << trace;
    }
    // Staging changes the reachable error: the deep case below the mean level allows 1e-3 in one
    // stage but 3e-7 in four.
    EXPECT_LT(errors.back(), c.final_tol) << c.name << ": errors by order" << trace;
  }
}

// The low orders written out: with D the first vertical derivative at the plane,
//   plane,   m = 2: field - h D field;
//   plane,   m = 3: field - h D field - h D(-h D field) - h^2/2 D^2 field;
//   surface, m = 2: field - h_from D field + h_to D field;
// each dealiased.
TEST(KinematicsExpansions, LowOrdersInClosedForm) {
  model_setup s(8, 5, 0.3, 0.3, 3, 2, 4.0);  // dealiased 16 x 7
  wave_model_linear model(s.in, s.plain, s.dealiased, *s.fft, spectrum2d(8, 5));
  kinematics_linear kin(model);
  fft_layer& f = *s.fft;
  const grid& gd = s.dealiased;
  field2d depth_factor(gd.nxh, gd.ny);
  // The depth factor is built here and passed to the expansions, so they use tanh(3 k) rather than
  // the setup's depth of 4.
  for (std::size_t n = 0; n < depth_factor.size(); ++n) depth_factor[n] = std::tanh(gd.k[n] * 3.0);
  // Multiplies each mode by k^order, with the depth factor on odd orders, which is the order-th
  // vertical derivative at the plane of a mode varying as cosh(k(z + h)).
  auto derivative = [&](const field2d& v, int order) {
    spectrum2d spec = test::into(f.make_spectrum_ext(), f, &fft_layer::fft_forward_ext_into, v);
    for (std::size_t n = 0; n < spec.size(); ++n) {
      spec[n] *= std::pow(gd.k[n], order) * (order % 2 == 1 ? depth_factor[n] : 1.0);
    }
    return test::into(f.make_field_ext(), f, &fft_layer::fft_backward_ext_into, spec);
  };
  field2d field(gd.nx, gd.ny), h_from(gd.nx, gd.ny), h_to(gd.nx, gd.ny);
  for (int j = 0; j < gd.ny; ++j) {
    for (int i = 0; i < gd.nx; ++i) {
      const double x = gd.x(i, j);
      const double y = gd.y(i, j);
      field(i, j) = std::cos(0.3 * x + 0.3 * y) + 0.5 * std::sin(0.6 * x - 0.3 * y);
      h_from(i, j) = 0.4 + 0.2 * std::cos(0.3 * x);
      h_to(i, j) = 0.1 * std::sin(0.3 * y);
    }
  }
  const field2d d1 = derivative(field, 1);
  const field2d d2 = derivative(field, 2);
  field2d minus_h_d1(gd.nx, gd.ny);
  for (std::size_t n = 0; n < d1.size(); ++n) minus_h_d1[n] = -h_from[n] * d1[n];
  // The inner term of the m = 3 formula: D applied to the second-order correction -h D field.
  const field2d d1_of_p2 = derivative(minus_h_d1, 1);
  field2d plane2(gd.nx, gd.ny), plane3(gd.nx, gd.ny), surface2(gd.nx, gd.ny);
  for (std::size_t n = 0; n < field.size(); ++n) {
    plane2[n] = field[n] + minus_h_d1[n];
    plane3[n] = plane2[n] - h_from[n] * d1_of_p2[n] - 0.5 * h_from[n] * h_from[n] * d2[n];
    surface2[n] = field[n] - h_from[n] * d1[n] + h_to[n] * d1[n];
  }
  // The references are dealiased as the expansions' results are, so the two agree to rounding.
  f.fft_dealias(plane2);
  f.fft_dealias(plane3);
  f.fft_dealias(surface2);
  const field2d got_plane2 = kin.surface_to_plane(field, h_from, depth_factor, 2);
  const field2d got_plane3 = kin.surface_to_plane(field, h_from, depth_factor, 3);
  const field2d got_surface2 = kin.surface_to_surface(field, h_from, h_to, depth_factor, 2);
  for (std::size_t n = 0; n < field.size(); ++n) {
    EXPECT_NEAR(got_plane2[n], plane2[n], 1e-14);
    EXPECT_NEAR(got_plane3[n], plane3[n], 1e-14);
    EXPECT_NEAR(got_surface2[n], surface2[n], 1e-14);
  }
}

// A flat surface at the mean level: every level power vanishes and the potential comes back
// unchanged, brought to the plain grid. With m = 1 the same holds on any surface.
TEST(KinematicsExpansions, FlatSurfaceAndFirstOrderReturnTheField) {
  model_setup s(8, 1, 0.25, 0.25, 2, 1, 3.0);  // dealiased 12 points
  wave_model_linear model(s.in, s.plain, s.dealiased, *s.fft, spectrum2d(8, 1));
  kinematics_linear kin(model);
  field2d plain_field(8, 1);
  // The mean 0.25 checks that the zero mode also comes back unchanged.
  for (int i = 0; i < 8; ++i) plain_field(i, 0) = std::cos(s.plain.dkx * s.plain.x(i, 0)) + 0.25;
  const field2d field =
      test::into(s.fft->make_field_ext(), *s.fft, &fft_layer::fft_plain_to_ext_into, plain_field);
  field2d wavy(s.dealiased.nx, 1);
  // A surface at twice the fundamental wavenumber, used with m = 1, where no level power enters.
  for (int i = 0; i < s.dealiased.nx; ++i) wavy(i, 0) = 0.3 * std::sin(2 * s.plain.dkx * s.dealiased.x(i, 0));
  const field2d flat(s.dealiased.nx, 1);
  // Steps of -1 and 0 are included, and every step count must give the same unchanged field.
  for (const int n_step : {-1, 0, 1, 3}) {
    const field2d a = kin.surface_to_level(field, flat, 0.0, 4, n_step);
    const field2d b = kin.surface_to_level(field, wavy, -0.7, 1, n_step);
    for (int i = 0; i < 8; ++i) {
      EXPECT_NEAR(a(i, 0), plain_field(i, 0), 1e-14);
      EXPECT_NEAR(b(i, 0), plain_field(i, 0), 1e-14);
    }
  }
}

}  // namespace
}  // namespace nerix
