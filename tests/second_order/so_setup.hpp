#pragma once
// Grids with their FFT layer for the second-order tests, free waves on them, and an independent
// second-order reference: the classical perturbation solution of the free-surface problem
// (Sharma & Dean 1981, Dalzell 1999), written here from the boundary-value problem.
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "numerics/array2d.hpp"
#include "numerics/fft.hpp"
#include "numerics/grid.hpp"
#include "run/input/input_parameters.hpp"

namespace nerix::test {

inline constexpr double gravity = 9.81;

// A scratch directory of this process for the FFT wisdom file; removed when the program ends.
class scratch_directory {
 public:
  scratch_directory()
      : path_(std::filesystem::temp_directory_path() / ("nerix_second_order_" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(path_);
  }
  ~scratch_directory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  scratch_directory(const scratch_directory&) = delete;
  scratch_directory& operator=(const scratch_directory&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string scratch_wisdom() {
  static const scratch_directory dir;
  return (dir.path() / "my_wisdom.dat").string();
}

// One free linear wave eta = a cos(kx x + ky y - omega t + eps).
struct free_wave {
  int p = 0;  // full-layout x entry
  int q = 0;  // full-layout y entry
  double a = 0.0;
  double eps = 0.0;
};

// nx by ny points, wavenumber spacing dkx, dky, dealiasing factors fx, fy, depth h.
struct so_setup {
  input_parameters in;
  grid plain;
  grid dealiased;
  std::unique_ptr<fft_layer> fft;

  so_setup(int nx, int ny, double dkx, double dky, int fx, int fy, double h)
      : in(make_input(h)),
        plain(nx, ny, 0.5 * nx * dkx, 0.5 * ny * dky, 1, 1, gravity, h),
        dealiased(nx, ny, 0.5 * nx * dkx, 0.5 * ny * dky, fx, fy, gravity, h),
        fft(std::make_unique<fft_layer>(plain, dealiased, scratch_wisdom())) {}

  static input_parameters make_input(double h) {
    input_parameters in;
    in.NML.G = gravity;
    in.NML.H = h;
    in.NML.M = 2;
    return in;
  }

  double kx_of(int p) const { return plain.kx_vector_full[static_cast<std::size_t>(p)]; }
  double ky_of(int q) const { return plain.ndim == 2 ? plain.ky_vector[static_cast<std::size_t>(q)] : 0.0; }

  // Full-layout amplitudes of the waves.
  spectrum2d amplitudes(const std::vector<free_wave>& waves) const {
    spectrum2d amp(plain.nx, plain.ny);
    for (const free_wave& w : waves)
      amp(w.p, w.q) += std::polar(w.a * plain.sqrt_g_2omega_full(w.p, w.q), w.eps);
    return amp;
  }
};

// ---- Reference solution ----------------------------------------------------------------------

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

inline double depth_factor(double k, double z, double h) {
  return h > 0.0 ? std::cosh(k * (z + h)) / std::cosh(k * h) : std::exp(k * z);
}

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
inline reference_fields second_order_reference(const std::vector<free_wave>& waves, const so_setup& s) {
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

// Largest |value| of a field.
inline double max_abs(const_field_view f) {
  double m = 0.0;
  for (std::size_t n = 0; n < f.size(); ++n) m = std::max(m, std::abs(f[n]));
  return m;
}

// Mean of a field.
inline double mean_of(const_field_view f) {
  double s = 0.0;
  for (std::size_t n = 0; n < f.size(); ++n) s += f[n];
  return s / static_cast<double>(f.size());
}

}  // namespace nerix::test
