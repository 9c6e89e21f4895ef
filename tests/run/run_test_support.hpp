#pragma once
// Helpers of the run-driver tests: a working directory of the test's own, checked inputs read
// from text, and the elevation an SWD step stands for.
#include <sys/wait.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/listing.hpp"
#include "framework/scratch_dir.hpp"
#include "run/get_namelist.hpp"

namespace nerix::testing {

/// Makes `dir` the working directory while it lives: the run writes its files (SWD, echo, FFT
/// wisdom) there.
class in_directory {
 public:
  explicit in_directory(const scratch_dir& dir) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir.file("."));
  }
  ~in_directory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
  }
  in_directory(const in_directory&) = delete;
  in_directory& operator=(const in_directory&) = delete;

 private:
  std::filesystem::path previous_;
};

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

/// Writes `text` as "input.inp" in the working directory and reads it back through the
/// program's own reader and check, with the listing lines of that kept out of the way.
inline input_parameters checked_input(const std::string& text) {
  write_file("input.inp", text);
  listing_capture quiet;
  return get_namelist("input.inp");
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

}  // namespace nerix::testing
