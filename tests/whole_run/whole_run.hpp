#pragma once
// The fixture of the whole-run tests: one run of the built program on a namelist body and the
// data files it reads, in a directory of its own, with the SWD file it left read back; and the
// linear wave theory the runs are checked against.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "common/program_run.hpp"
#include "framework/scratch_dir.hpp"
#include "output/swd_reader.hpp"

namespace nerix::test {

using cplx = std::complex<double>;
using swd_array = std::vector<std::complex<float>>;

inline constexpr double g = 9.81;  // the default G of every run here
inline constexpr double pi = std::numbers::pi;

/// A file the run reads, written beside its input.
struct data_file {
  std::string name;
  std::string text;
};

/// What one run left: its exit status and listing, and the SWD file "run.swd" read back (no
/// records when the run wrote none).
struct whole_run {
  testing::program_run program;
  swd_file_contents swd;
};

/// Runs nerix on the namelist lines `keys` (OUTFILE is set here) with `files` beside the input.
inline whole_run run_program(const std::string& keys, const std::vector<data_file>& files = {}) {
  const testing::scratch_dir dir;
  testing::write_file(dir.file("run.inp"), "&HOSM\n" + keys + "  OUTFILE = 'run'\n/\n");
  for (const data_file& f : files) testing::write_file(dir.file(f.name), f.text);
  whole_run r;
  r.program = testing::run_nerix(dir, "run.inp");
  if (std::filesystem::exists(dir.file("run.swd"))) r.swd = read_swd(dir.file("run.swd"));
  return r;
}

/// A run that must have ended normally and written every announced step.
inline void expect_complete(const whole_run& r) {
  ASSERT_EQ(r.program.status, 0) << r.program.listing << r.program.out;
  ASSERT_GT(r.swd.nsteps, 1) << r.program.listing;
  ASSERT_EQ(r.swd.records.size(), static_cast<std::size_t>(r.swd.nsteps)) << r.program.listing;
}

/// Whether `part` occurs in `text` (a listing, a log, what a run printed).
inline bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

inline bool long_crested(const swd_file_contents& f) { return f.shp == 1 || f.shp == 2; }

/// Position of the mode (jx, jy) in an SWD array (jy = 0 on a long-crested grid).
inline std::size_t mode_index(const swd_file_contents& f, int jx, int jy) {
  if (long_crested(f)) return static_cast<std::size_t>(jx);
  return static_cast<std::size_t>(jx * (2 * f.ny + 1) + jy + f.ny);
}

/// The modes (jx, jy) of an SWD array in file order.
struct swd_mode {
  int jx, jy;
};
inline std::vector<swd_mode> swd_modes(const swd_file_contents& f) {
  std::vector<swd_mode> modes;
  if (long_crested(f)) {
    for (int j = 0; j <= f.n; ++j) modes.push_back({j, 0});
  } else {
    for (int jx = 0; jx <= f.nx; ++jx)
      for (int jy = -f.ny; jy <= f.ny; ++jy) modes.push_back({jx, jy});
  }
  return modes;
}

inline cplx value(const swd_array& a, std::size_t i) { return {a[i].real(), a[i].imag()}; }

inline double largest(const swd_array& a) {
  double m = 0.0;
  for (const auto& v : a) m = std::max(m, static_cast<double>(std::abs(v)));
  return m;
}

/// The largest modulus of the difference of two SWD arrays of one length.
inline double largest_difference(const swd_array& x, const swd_array& y) {
  double m = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) m = std::max(m, std::abs(value(x, i) - value(y, i)));
  return m;
}

/// Every array of every step of `actual` equals that of `expected` to `tolerance` times the
/// largest value of the expected array.
inline void expect_same_steps(const swd_file_contents& expected, const swd_file_contents& actual,
                              double tolerance) {
  ASSERT_EQ(actual.records.size(), expected.records.size());
  for (std::size_t s = 0; s < expected.records.size(); ++s) {
    for (std::size_t a = 0; a < expected.records[s].size(); ++a) {
      const swd_array& x = expected.records[s][a];
      EXPECT_LE(largest_difference(x, actual.records[s][a]), tolerance * largest(x))
          << "step " << s << " array " << a;
    }
  }
}

inline bool all_finite(const swd_file_contents& f) {
  for (const auto& step : f.records)
    for (const auto& array : step)
      for (const auto& v : array)
        if (!std::isfinite(v.real()) || !std::isfinite(v.imag())) return false;
  return true;
}

/// Time of SWD step s.
inline double step_time(const swd_file_contents& f, std::size_t s) { return static_cast<double>(s) * f.dt; }

// Linear theory: omega^2 = g k tanh(kh) (g k in deep water, h <= 0), the group speed
// d(omega)/dk and the wavenumber of a frequency.
inline double omega_of(double k, double h) { return std::sqrt(g * k * (h > 0.0 ? std::tanh(k * h) : 1.0)); }
inline double group_speed(double k, double h) {
  const double c = omega_of(k, h) / k;
  if (h <= 0.0) return 0.5 * c;
  return 0.5 * c * (1.0 + 2.0 * k * h / std::sinh(2.0 * k * h));
}
inline double wavenumber_of(double omega, double h) {
  double k = omega * omega / g;
  if (h <= 0.0) return k;
  for (int i = 0; i < 100; ++i) {
    const double t = std::tanh(k * h);
    const double next = k - (k * t - omega * omega / g) / (t + k * h * (1.0 - t * t));
    if (std::abs(next - k) <= 1e-15 * k) return next;
    k = next;
  }
  return k;
}

/// A free linear wave a cos(kx x + ky y - phase) on a grid of spacing (dkx, dky), travelling along
/// its wavenumber vector (jx dkx, jy dky). Its SWD value is a exp(i phase).
struct linear_wave {
  int jx, jy;
  double a, phase;
};

/// An initial-state file of layout 10 (x, y, elevation, surface potential at every grid point) of
/// a sum of linear waves: eta = a cos(theta), psi = (g a / omega) sin(theta).
inline std::string linear_waves_file(int nx, int ny, double dkx, double dky, double h,
                                     const std::vector<linear_wave>& waves) {
  const double dx = 2.0 * pi / (nx * dkx);
  const double dy = ny > 1 ? 2.0 * pi / (ny * dky) : 0.0;
  std::string text = "! linear waves written by the test\n";
  char line[128];
  for (int i = 0; i < nx; ++i) {
    for (int j = 0; j < ny; ++j) {
      const double x = i * dx;
      const double y = j * dy;
      double eta = 0.0;
      double psi = 0.0;
      for (const linear_wave& w : waves) {
        const double kx = w.jx * dkx;
        const double ky = w.jy * dky;
        const double theta = kx * x + ky * y - w.phase;
        eta += w.a * std::cos(theta);
        psi += g * w.a / omega_of(std::hypot(kx, ky), h) * std::sin(theta);
      }
      std::snprintf(line, sizeof line, "%.17g %.17g %.17g %.17g\n", x, y, eta, psi);
      text += line;
    }
  }
  return text;
}

}  // namespace nerix::test
