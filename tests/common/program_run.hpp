#pragma once
// Whole runs of the built program for the tests: run nerix in a directory of the test's own, read
// an SWD step back as the surface it stands for, and write the small data tables (bathymetry,
// influx series) such runs read.
#include <sys/wait.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/scratch_dir.hpp"

namespace nerix::testing {

/// What a run of the built program left: its exit status, the listing and what it printed.
struct program_run {
  int status = -1;
  std::string listing;
  std::string out;  // standard output and standard error
};

/// Runs the built nerix in `dir` with the command-line `arguments` (already quoted as needed).
inline program_run run_nerix(const scratch_dir& dir, const std::string& arguments) {
  const std::string command =
      "cd '" + dir.file(".") + "' && '" + std::string(NERIX_EXE) + "' " + arguments + " >out.txt 2>&1";
  const int rc = std::system(command.c_str());
  program_run r;
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  r.listing = read_file(dir.file("NERIX.LIS"));
  r.out = read_file(dir.file("out.txt"));
  return r;
}

/// One SWD array of shape 1 or 2 (`n`+1 values, index j for wavenumber j dk) read back as the
/// elevation at x: Re sum_j h_j exp(-i j dk x).
inline double swd_value_1d(const std::vector<std::complex<float>>& h, double dk, double x) {
  double sum = 0.0;
  for (std::size_t j = 0; j < h.size(); ++j) {
    const std::complex<double> hj(h[j].real(), h[j].imag());
    sum += (hj * std::exp(std::complex<double>(0.0, -static_cast<double>(j) * dk * x))).real();
  }
  return sum;
}

/// One SWD array of shape 4 or 5 ((nx+1) rows of 2 ny+1 values, jx outer, jy = -ny..ny inner) at
/// (x, y): Re sum h(jx, jy) exp(-i (jx dkx x + jy dky y)).
inline double swd_value_2d(const std::vector<std::complex<float>>& h, int nx, int ny, double dkx, double dky,
                           double x, double y) {
  double sum = 0.0;
  std::size_t index = 0;
  for (int jx = 0; jx <= nx; ++jx) {
    for (int jy = -ny; jy <= ny; ++jy, ++index) {
      const std::complex<double> v(h[index].real(), h[index].imag());
      sum += (v * std::exp(std::complex<double>(0.0, -(jx * dkx * x + jy * dky * y)))).real();
    }
  }
  return sum;
}

/// A data table of lines "a f(a)" for a = first, first + step, ... up to last, as the bathymetry
/// and influx readers take it.
template <class F>
std::string data_table(double first, double last, double step, F f) {
  std::string text = "# generated for the test\n";
  char line[80];
  const int n = static_cast<int>(std::lround((last - first) / step));
  for (int i = 0; i <= n; ++i) {
    const double a = first + i * step;
    std::snprintf(line, sizeof line, "%.17g %.17g\n", a, f(a));
    text += line;
  }
  return text;
}

}  // namespace nerix::testing
