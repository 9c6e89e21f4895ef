#pragma once
// An independent second-order reference for the second-order tests: the classical perturbation
// solution of the free-surface problem (Sharma & Dean 1981, Dalzell 1999), written here from the
// boundary-value problem, for free waves laid on the grids of `model_setup`.
#include <algorithm>
#include <cmath>
#include <vector>

#include "common/model_setup.hpp"

namespace nerix::test {

// Free waves on the grid of nx by ny points at wavenumber spacing dkx, dky, dealiasing factors
// fx, fy and depth h (<= 0 infinite).
struct waves_case {
  const char* name;
  int nx, ny;
  double dkx, dky, h;
  int fx, fy;
  std::vector<free_wave> waves;
};

// amp * cos(kx x + ky y - omega t + phase), or sin when `sine`, with the depth factor of |k| at
// the level asked for.
struct harmonic {
  double kx, ky, omega, phase, amp;
  bool sine;
};

struct reference_fields {
  std::vector<harmonic> eta1, eta2;  // elevation, first and second order
  std::vector<harmonic> psi2;        // second-order part of the surface potential phi(x, eta)
  std::vector<harmonic> phi1, phi2;  // velocity potential at z = 0, first and second order
};

// Value (or time derivative, `d_dt`) at (x, y, t) of a sum of harmonics, each continued to level
// z (depth h) by the depth factor of its wavenumber.
inline double evaluate(const std::vector<harmonic>& hs, double x, double y, double t, bool d_dt = false,
                       double z = 0.0, double h = -1.0) {
  double sum = 0.0;
  for (const harmonic& c : hs) {
    const double theta = c.kx * x + c.ky * y - c.omega * t + c.phase;
    const double f = z == 0.0 ? 1.0 : depth_factor(std::hypot(c.kx, c.ky), z, h);
    if (!d_dt)
      sum += f * c.amp * (c.sine ? std::sin(theta) : std::cos(theta));
    else
      sum += f * c.amp * c.omega * (c.sine ? -std::cos(theta) : std::sin(theta));
  }
  return sum;
}

// Second-order solution of the free waves, from the boundary-value problem expanded about z = 0:
//   phi2_tt + g phi2_z = -d/dt |grad phi1|^2 - eta1 d/dz (phi1_tt + g phi1_z),
//   eta2 = -(phi2_t + |grad phi1|^2/2 + eta1 phi1_tz)/g,
// each pair (i, j) forcing a sum and a difference harmonic (a wave with itself only the sum, with
// half the weight; its difference is a constant, which the spectral models leave out). Harmonics at
// k = 0 are left out as well.
inline reference_fields second_order_reference(const std::vector<free_wave>& waves, const model_setup& s) {
  const double g = gravity;
  const double h = s.in.NML.H;
  auto q_of = [h](double k) { return h > 0.0 ? k * std::tanh(k * h) : k; };
  struct wave_data {
    double kx, ky, k, omega, a, eps;
  };
  std::vector<wave_data> w;
  for (const free_wave& f : waves) {
    wave_data d;
    d.kx = s.kx_of(f.p);
    d.ky = s.ky_of(f.q);
    d.k = std::hypot(d.kx, d.ky);
    d.omega = std::sqrt(g * q_of(d.k));
    d.a = f.a;
    d.eps = f.eps;
    w.push_back(d);
  }
  reference_fields r;
  for (const wave_data& d : w) {
    r.eta1.push_back({d.kx, d.ky, d.omega, d.eps, d.a, false});
    r.phi1.push_back({d.kx, d.ky, d.omega, d.eps, g * d.a / d.omega, true});
  }
  const double tiny = 1e-12;
  for (std::size_t i = 0; i < w.size(); ++i) {
    for (std::size_t j = i; j < w.size(); ++j) {
      const wave_data& u = w[i];
      const wave_data& v = w[j];
      const double weight = i == j ? 0.5 : 1.0;
      const double a12 = u.a * v.a;
      const double g12 = g * g * (u.kx * v.kx + u.ky * v.ky) / (u.omega * v.omega);
      const double y1 = g * g * u.k * u.k / u.omega - u.omega * u.omega * u.omega;
      const double y2 = g * g * v.k * v.k / v.omega - v.omega * v.omega * v.omega;
      const double w2 = u.omega * u.omega + v.omega * v.omega;
      for (int sign : {+1, -1}) {
        if (i == j && sign < 0) continue;
        const double kx = u.kx + sign * v.kx;
        const double ky = u.ky + sign * v.ky;
        const double k = std::hypot(kx, ky);
        if (k < tiny) continue;
        const double om = u.omega + sign * v.omega;
        const double phase = u.eps + sign * v.eps;
        const double cross = g12 - sign * u.omega * v.omega;  // |grad phi1|^2 coefficient over a12
        const double forcing = -a12 * (om * cross + 0.5 * (y1 + sign * y2));
        const double b = forcing / (g * q_of(k) - om * om);  // phi2 = b sin at z = 0
        const double eta2 = -(-om * b + 0.5 * a12 * cross - 0.5 * a12 * w2) / g;
        // eta1 phi1_z at z = 0 (phi1_z = a omega sin): its part in this harmonic.
        const double eta_w = 0.5 * a12 * (u.omega + sign * v.omega);
        r.eta2.push_back({kx, ky, om, phase, weight * eta2, false});
        r.phi2.push_back({kx, ky, om, phase, weight * b, true});
        r.psi2.push_back({kx, ky, om, phase, weight * (b + eta_w), true});
      }
    }
  }
  return r;
}

// Mean of a field.
inline double mean_of(const_field_view f) {
  double s = 0.0;
  for (std::size_t n = 0; n < f.size(); ++n) s += f[n];
  return s / static_cast<double>(f.size());
}

}  // namespace nerix::test
