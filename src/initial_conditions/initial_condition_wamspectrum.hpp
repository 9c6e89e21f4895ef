#pragma once
/// The seas of ITYPE 3: a measured or modelled spectrum read from the spectrum file INITFILE
/// (format in initial_conditions/spectrum_file.hpp).
#include <string>

#include "initial_conditions/initial_condition.hpp"
#include "initial_conditions/spectrum_file.hpp"

namespace nerix {

/// Wavenumber k >= 0 [rad/m] of angular frequency `omega` [rad/s]: omega^2 = g k tanh(k h), or
/// the deep-water omega^2/g when h <= 0 or omega^2/g is within 1e-12 of 0. Newton's method from
/// k = omega^2/g to an absolute tolerance of 9.999999960041972e-13 on k, at most 100
/// steps; when all 100 are used it prints "Suspicious convergence in omega_to_k. Error at
/// completion: " with the residual in omega and returns its last iterate.
double omega_to_k(double omega, double g, double h);

/// The spectrum file is read once, when the sea is built: a file that cannot describe a sea ends
/// the run there, naming the file and the line. The sea declares the file's own significant wave
/// height 4 sqrt(m0) (`significant_wave_height`) as the height that the grid must carry within
/// the bounds of `spectral_initial_condition::spectral_amplitudes`: a grid that misses the
/// spectrum's peak, or samples a peak far narrower than its cells, ends the run there as it does
/// for the parametric seas.

/// A long-crested sea (one-dimensional grid) from a frequency spectrum S(f) [m^2/Hz], travelling
/// towards +x.
class initial_condition_wamspectrum_1d final : public spectral_initial_condition {
 public:
  initial_condition_wamspectrum_1d(const input_parameters& input, const grid& plain, fft_layer& fft,
                                   random_stream& random);

  /// S(f) carried to wavenumbers, E(k) = S(f) df/dk = S(f) n f/k (n the ratio of group to phase
  /// velocity), interpolated linearly at |kx| between the table's points (0, 0), (k(f1), E1), ...;
  /// 0 for kx <= 0; times dkx.
  field2d amplitude_spectrum() const override;

  const std::string& file_name() const { return file_name_; }

 private:
  std::string file_name_;
  spectrum_file_data data_;
};

/// A short-crested sea (two-dimensional grid) from a frequency-direction spectrum S(f, theta)
/// [m^2/(Hz rad)], theta the direction of travel in degrees from +x towards +y.
class initial_condition_wamspectrum final : public spectral_initial_condition {
 public:
  initial_condition_wamspectrum(const input_parameters& input, const grid& plain, fft_layer& fft,
                                random_stream& random);

  /// S(f, theta) carried to a density over the wavenumber plane, S(f, theta) (n f/k)/k, on the
  /// axes k (0 first, with no variance) and theta (the directions in increasing order, sorted with
  /// the line "Directions in input are not sorted." when they are not, and wrapped by 360 degrees
  /// at both ends), interpolated bilinearly at (|k|, direction) of every mode, the direction taken
  /// into the 360 degrees from the lowest direction given; 0 at k = 0; times dkx dky.
  field2d amplitude_spectrum() const override;

  const std::string& file_name() const { return file_name_; }

 private:
  std::string file_name_;
  spectrum_file_data data_;
};

}  // namespace nerix
