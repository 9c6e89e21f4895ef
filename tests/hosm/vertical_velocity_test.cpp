// The order-by-order vertical velocity against exact harmonic potentials, and the nonlinear terms
// against the free-surface conditions evaluated on those potentials.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/transforms.hpp"
#include "hosm/wave_model_hosm.hpp"
#include "hosm_setup.hpp"

namespace nerix {
namespace {

using test::hosm_setup;
using test::run_options;

// A potential phi(x, y, z) = Z(z) cos(kx x + ky y) that satisfies Laplace's equation and the
// bottom condition: Z = e^{kz} in deep water, cosh(k(z+h))/cosh(kh) at depth h.
struct exact_potential {
  double kx, ky, h;
  double k() const { return std::hypot(kx, ky); }
  double z_factor(double z) const {
    return h > 0.0 ? std::cosh(k() * (z + h)) / std::cosh(k() * h) : std::exp(k() * z);
  }
  double dz_factor(double z) const {
    return h > 0.0 ? k() * std::sinh(k() * (z + h)) / std::cosh(k() * h) : k() * std::exp(k() * z);
  }
  double phase(double x, double y) const { return kx * x + ky * y; }
};

struct vv_case {
  const char* name;
  int nx, ny;
  double h;
  exact_potential phi;
  double eta_kx, eta_ky, eta_a;  // the surface: eta = a cos(eta_kx x + eta_ky y + 0.3)
};

// Sum of the orders W_1..W_m at every dealiased point, against the exact phi_z at the surface,
// for m = 1..6: the error must fall by a steady factor with each order (the expansion converges
// like (k eta)^m) and end near rounding.
TEST(VerticalVelocity, ConvergesToTheExactPotentialAsTheOrderGrows) {
  const vv_case cases[] = {
      {"deep 1-D", 64, 1, -1.0, {3.0, 0.0, -1.0}, 2.0, 0.0, 0.05},
      {"finite depth 1-D", 64, 1, 0.5, {3.0, 0.0, 0.5}, 2.0, 0.0, 0.05},
      {"deep 2-D oblique", 32, 16, -1.0, {3.0, 2.0, -1.0}, 2.0, -1.0, 0.03},
  };
  constexpr int max_order = 6;
  for (const vv_case& c : cases) {
    SCOPED_TRACE(c.name);
    run_options o;
    o.nx = c.nx;
    o.ny = c.ny;
    o.h = c.h;
    o.m = 1;
    o.fx = 4;
    o.fy = 4;
    hosm_setup s(o);
    // Plain-grid surface and surface potential psi = phi(x, y, eta).
    field2d eta = s.field(), psi = s.field();
    for (int j = 0; j < s.plain.ny; ++j)
      for (int i = 0; i < s.plain.nx; ++i) {
        const double x = s.plain.x(i, j), y = s.plain.y(i, j);
        eta(i, j) = c.eta_a * std::cos(c.eta_kx * x + c.eta_ky * y + 0.3);
        psi(i, j) = c.phi.z_factor(eta(i, j)) * std::cos(c.phi.phase(x, y));
      }
    wave_model_hosm model(s.in, s.plain, s.dealiased, *s.fft, eta, psi);
    const grid& gd = s.dealiased;
    const field2d eta_d = test::into(s.fft->make_field_ext(), *s.fft, &fft_layer::fft_plain_to_ext_into, eta);
    const spectrum2d psi_hat_d =
        test::into(s.fft->make_spectrum_ext(), *s.fft, &fft_layer::fft_forward_pad_into, psi);
    const std::size_t n = static_cast<std::size_t>(gd.nx) * static_cast<std::size_t>(gd.ny);
    std::vector<double> exact(n);
    double scale = 0.0;
    for (int j = 0; j < gd.ny; ++j)
      for (int i = 0; i < gd.nx; ++i) {
        const std::size_t p = static_cast<std::size_t>(i) + static_cast<std::size_t>(gd.nx) * j;
        exact[p] = c.phi.dz_factor(eta_d[p]) * std::cos(c.phi.phase(gd.x(i, j), gd.y(i, j)));
        scale = std::max(scale, std::abs(exact[p]));
      }

    double previous = 0.0;
    for (int m = 1; m <= max_order; ++m) {
      std::vector<double> w(static_cast<std::size_t>(m) * n, 7.0);  // every plane must be written
      model.vertical_velocity(eta_d, psi_hat_d, m, w);
      double err = 0.0;
      for (std::size_t p = 0; p < n; ++p) {
        double sum = 0.0;
        for (int q = 0; q < m; ++q) sum += w[static_cast<std::size_t>(q) * n + p];
        err = std::max(err, std::abs(sum - exact[p]));
      }
      err /= scale;
      if (m > 1) {
        EXPECT_LT(err, 0.4 * previous) << "order " << m;
      }
      previous = err;
    }
    EXPECT_LT(previous, 2e-6);
  }
}

// Order 1 is the linear operator |k| tanh(kh) on psi, and over a flat surface the higher orders
// vanish.
TEST(VerticalVelocity, FlatSurfaceLeavesOnlyTheLinearOrder) {
  run_options o;
  o.nx = 16;
  o.h = 1.2;
  o.m = 4;
  hosm_setup s(o);
  field2d eta = s.field(), psi = s.field();
  s.add_wave(eta, psi, 3.0, 0.0, 0.1, 0.2);
  wave_model_hosm model(s.in, s.plain, s.dealiased, *s.fft, eta, psi);
  const grid& gd = s.dealiased;
  const field2d flat(gd.nx, gd.ny);
  const spectrum2d psi_hat_d =
      test::into(s.fft->make_spectrum_ext(), *s.fft, &fft_layer::fft_forward_pad_into, psi);
  const std::size_t n = static_cast<std::size_t>(gd.nx);
  std::vector<double> w(4 * n, 7.0);
  model.vertical_velocity(flat, psi_hat_d, 4, w);
  const double k = 3.0, omega = s.omega(k);
  for (int i = 0; i < gd.nx; ++i) {
    // psi = (g/omega) a sin(kx + 0.2): W_1 = k tanh(kh) (g/omega) a sin(kx + 0.2) = omega a sin(...).
    EXPECT_NEAR(w[static_cast<std::size_t>(i)], omega * 0.1 * std::sin(k * gd.x(i, 0) + 0.2), 1e-12);
    for (int q = 1; q < 4; ++q)
      EXPECT_EQ(w[static_cast<std::size_t>(q) * n + static_cast<std::size_t>(i)], 0.0);
  }
}

// The nonlinear terms against the exact free-surface conditions. For the potential
// phi = e^{kz} cos(k.x) over a surface eta, W = phi_z and grad psi = grad phi + phi_z grad eta at
// the surface, so W_1 + N_eta must converge to (1 + |grad eta|^2) W - grad eta.grad psi and N_psi
// to -1/2 |grad psi|^2 + 1/2 (1 + |grad eta|^2) W^2 as the order grows. Order 9 takes the path of
// the orders beyond the fused point-wise pass.
TEST(NonlinearTerms, ConvergeToTheSurfaceConditionsOfAnExactPotential) {
  struct nl_case {
    const char* name;
    int nx, ny;
    exact_potential phi;
    double eta_kx, eta_ky;
  };
  const nl_case cases[] = {
      {"1-D", 64, 1, {3.0, 0.0, -1.0}, 2.0, 0.0},
      {"2-D", 32, 16, {3.0, 2.0, -1.0}, 2.0, -1.0},
  };
  for (const nl_case& c : cases) {
    SCOPED_TRACE(c.name);
    double previous_eta = 0.0, previous_psi = 0.0;
    for (const int m : {2, 3, 4, 5, 6, 9}) {
      run_options o;
      o.nx = c.nx;
      o.ny = c.ny;
      o.m = m;
      o.fx = std::max(m, 6);
      o.fy = std::max(m, 6);
      hosm_setup s(o);
      const double a = 0.03;
      field2d eta = s.field(), psi = s.field();
      for (int j = 0; j < s.plain.ny; ++j)
        for (int i = 0; i < s.plain.nx; ++i) {
          const double x = s.plain.x(i, j), y = s.plain.y(i, j);
          eta(i, j) = a * std::cos(c.eta_kx * x + c.eta_ky * y + 0.3);
          psi(i, j) = c.phi.z_factor(eta(i, j)) * std::cos(c.phi.phase(x, y));
        }
      wave_model_hosm model(s.in, s.plain, s.dealiased, *s.fft, eta, psi);
      const grid& gd = s.dealiased;
      const field2d eta_d =
          test::into(s.fft->make_field_ext(), *s.fft, &fft_layer::fft_plain_to_ext_into, eta);
      const spectrum2d eta_hat_d =
          test::into(s.fft->make_spectrum_ext(), *s.fft, &fft_layer::fft_forward_pad_into, eta);
      const spectrum2d psi_hat_d =
          test::into(s.fft->make_spectrum_ext(), *s.fft, &fft_layer::fft_forward_pad_into, psi);
      const std::size_t n = static_cast<std::size_t>(gd.nx) * static_cast<std::size_t>(gd.ny);
      std::vector<double> w(static_cast<std::size_t>(m) * n);
      field2d n_eta(gd.nx, gd.ny), n_psi(gd.nx, gd.ny), eta_x(gd.nx, gd.ny), psi_x(gd.nx, gd.ny);
      if (c.ny == 1)
        model.nonlinear_terms_1d(eta_d, eta_hat_d, psi_hat_d, w, n_eta, n_psi, eta_x, psi_x);
      else
        model.nonlinear_terms_2d(eta_d, eta_hat_d, psi_hat_d, w, n_eta, n_psi, eta_x, psi_x);

      double err_eta = 0.0, err_psi = 0.0;
      for (int j = 0; j < gd.ny; ++j)
        for (int i = 0; i < gd.nx; ++i) {
          const std::size_t p = static_cast<std::size_t>(i) + static_cast<std::size_t>(gd.nx) * j;
          const double x = gd.x(i, j), y = gd.y(i, j);
          const double th = c.eta_kx * x + c.eta_ky * y + 0.3;
          const double ex = -a * c.eta_kx * std::sin(th), ey = -a * c.eta_ky * std::sin(th);
          const double z = eta_d[p];
          const double ph = c.phi.phase(x, y);
          const double wz = c.phi.dz_factor(z) * std::cos(ph);
          const double fx = -c.phi.kx * c.phi.z_factor(z) * std::sin(ph);
          const double fy = -c.phi.ky * c.phi.z_factor(z) * std::sin(ph);
          const double px = fx + ex * wz, py = fy + ey * wz;  // gradient of psi along the surface
          const double g2 = ex * ex + ey * ey;
          const double eta_t = (1.0 + g2) * wz - (ex * px + ey * py);
          const double psi_t_nl = -0.5 * (px * px + py * py) + 0.5 * (1.0 + g2) * wz * wz;
          err_eta = std::max(err_eta, std::abs(w[p] + n_eta[p] - eta_t));
          err_psi = std::max(err_psi, std::abs(n_psi[p] - psi_t_nl));
        }
      if (m > 2) {
        EXPECT_LT(err_eta, 0.4 * previous_eta) << "order " << m;
        EXPECT_LT(err_psi, 0.4 * previous_psi) << "order " << m;
      }
      previous_eta = err_eta;
      previous_psi = err_psi;
    }
    EXPECT_LT(previous_eta, 1e-8);
    EXPECT_LT(previous_psi, 1e-7);
  }
}

}  // namespace
}  // namespace nerix
