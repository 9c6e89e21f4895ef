#pragma once
/// The seas of ITYPE 3: a measured or modelled spectrum read from the spectrum file INITFILE
/// (format in initial_conditions/spectrum_file.hpp).
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "initial_conditions/initial_condition.hpp"
#include "initial_conditions/spectrum_file.hpp"

namespace nerix {

/// Wavenumber k >= 0 [rad/m] of angular frequency `omega` [rad/s]: omega^2 = g k tanh(k h), or
/// the deep-water omega^2/g when h <= 0 or omega^2/g is within 1e-12 of 0. Newton's method from
/// k = omega^2/g to an absolute tolerance of 9.999999960041972e-13 on k, at most 100
/// steps; when all 100 are used it prints "Suspicious convergence in omega_to_k. Error at
/// completion: " with the residual in omega and returns its last iterate.
double omega_to_k(double omega, double g, double h);

/// The sea that a spectrum file gives, as the model builds it.
///
/// The model carries the file's spectrum to wavenumbers and interpolates it linearly between the
/// table's points, the first of which is (k = 0, 0): below the lowest frequency f1 of the file
/// the density rises in a straight line from 0 at k = 0 to its value at f1. This ramp adds variance
/// that the file's own 4 sqrt(m0) over its frequencies leaves out: (n1/2) f1 S(f1) along a line
/// (f1 S(f1)/4 in deep water, n1 the ratio of group to phase velocity at f1), and (n1/3) f1
/// times the direction integral of S(f1, theta) over the plane (f1/6 times it in deep water),
/// whose area element k dk dtheta weights the ramp towards its top. A file whose values fall to
/// near 0 at its lowest frequency, as a hindcast's do, gets almost nothing from it; one that
/// starts at its peak may get most of its variance from it.
/// A frequency band of a spectrum file about one of its peaks: a wave system of a sea that the file
/// does not divide into systems itself.
///
/// The bands part the file's frequencies at the troughs between its peaks (the local maxima of its
/// values, in 2-D of its row sums): a peak counts as one of its own when the trough that parts it
/// from its neighbour lies below `band_trough_ratio` times the lower of the two; otherwise the two
/// are one band (a wiggle on the flank of a hindcast's peak is no system). A swell beside a wind
/// sea, parted by a trough of a fifth of the lower peak, is two bands.
///
/// On the grid that carries the sea, a peak whose wave the grid cannot carry (`grid_carries_wave`,
/// in the mean direction of the peak frequency's row) is a band
/// of its own whatever the trough that parts it from a neighbour the grid carries: how deep the
/// trough is says nothing about whether the grid holds the system below it. Joined to a wind sea
/// across a trough of 0.65 of its peak, a swell of 28 % of the variance was judged at the wind
/// sea's peak, and the grid dropped it without a word. Peaks the grid carries are joined among
/// themselves by their troughs alone, as are peaks it cannot carry, so that a hindcast's wiggles
/// stay within their system; on the grids that hold a file's systems no band changes.
struct spectrum_band {
  double f_low = 0.0;   ///< [Hz] the trough below it; 0 for the lowest band, which holds the ramp
  double f_high = 0.0;  ///< [Hz] the trough above it; 0 for the highest band
  /// The band's wavenumbers [rad/m]: the grid's waves of k_low <= |k| < k_high are its own
  /// (k_high 0 for the highest band: no bound).
  double k_low = 0.0;
  double k_high = 0.0;
  double variance = 0.0;         ///< [m^2] of the spectrum as the model builds it, over the band
  std::complex<double> moment;   ///< 2-D: the integral of the spectrum times exp(i theta) over it
  double peak_frequency = 0.0;   ///< [Hz] its largest value (row sum)
  double peak_wavenumber = 0.0;  ///< [rad/m]
  double peak_direction = 0.0;   ///< 2-D: the mean direction [rad] of its peak frequency's row
};

/// The trough between two peaks of a spectrum file, as a share of the lower peak, below which the
/// two are bands of their own.
inline constexpr double band_trough_ratio = 0.5;

/// The widest stretch of the circle between two neighbouring directions of a frequency-direction
/// file (from its last direction round to its first one where it wraps). The table interpolates
/// the values at its two ends across it, so a file that gives a sector of directions, its
/// values not 0 at the sector's edges, fills the rest of the circle with waves: two directions 20
/// degrees apart of equal values give a sea spread evenly over the circle.
struct direction_gap {
  double from = 0.0;        ///< [degrees] the direction it starts at, as the file gives it
  double to = 0.0;          ///< [degrees] the direction it ends at, as the file gives it
  double width = 0.0;       ///< [degrees] its width, 360 for a file of one direction
  double next_width = 0.0;  ///< [degrees] the widest of the other stretches; 0 for one direction
  double variance = 0.0;    ///< [m^2] of the sea as the model builds it, within the stretch
};

struct spectrum_file_sea {
  double variance = 0.0;          ///< m0 [m^2] of the spectrum as the model builds it, ramp included
  double ramp_variance = 0.0;     ///< the part of `variance` below the lowest frequency
  double file_height = 0.0;       ///< 4 sqrt(m0) of the file over its frequencies (`significant_wave_height`)
  double lowest_frequency = 0.0;  ///< f1 [Hz]
  /// The frequency [Hz] of the largest value (in 2-D the largest row sum; the first of equal
  /// maxima): the peak, whose period the input check takes as TP.
  double peak_frequency = 0.0;
  double peak_wavenumber = 0.0;      ///< k [rad/m] of `peak_frequency`
  double mean_direction = 0.0;       ///< 2-D: direction [rad] of the mean of exp(i theta) over the sea
  double peak_direction = 0.0;       ///< 2-D: the same over the directions of the peak frequency alone
  double spread = 0.0;               ///< 2-D: circular spread sqrt(2 (1 - |mean of exp(i theta)|)) [rad]
  std::vector<spectrum_band> bands;  ///< its frequency bands, from the lowest (`spectrum_band`)
  direction_gap gap;                 ///< 2-D: the widest stretch between its directions

  /// 4 sqrt(m0) [m] of the spectrum as the model builds it.
  double height() const { return 4.0 * std::sqrt(variance); }
  /// Share of the variance that the ramp below the lowest frequency holds.
  double ramp_share() const { return variance > 0.0 ? ramp_variance / variance : 0.0; }
  /// Share of the variance that the widest stretch between the directions holds (2-D).
  double gap_share() const { return variance > 0.0 ? gap.variance / variance : 0.0; }
};

/// The sea of usable spectrum-file data (`spectrum_file_problem` finds nothing) at gravity `g` and
/// depth `h` (<= 0 infinite), integrated exactly as the model interpolates it: linear in k from
/// (0, 0) through the table's points (1-D); bilinear in k and direction over the plane, the
/// directions wrapped by 360 degrees (2-D). Its bands part it on the grid `carried_on` (nothing:
/// by the troughs alone, as for a grid that carries every peak; see `spectrum_band`).
spectrum_file_sea sea_of_spectrum_file(const spectrum_file_data& data, double g, double h,
                                       const grid* carried_on = nullptr);

/// The spectrum file is read once, when the sea is built: a file that cannot describe a sea ends
/// the run there, naming the file and the line. The sea is judged (random_sea_bounds.hpp) against
/// the height of its spectrum as the model builds it, 4 sqrt(m0) with the ramp below the lowest
/// frequency included (`sea_of_spectrum_file`), its peak, and on a two-dimensional grid its
/// directional spread: a grid that misses the spectrum's peak, samples a peak far narrower than its
/// cells or collapses its spreading ends the run there as it does for the parametric seas.

/// A long-crested sea (one-dimensional grid) from a frequency spectrum S(f) [m^2/Hz], travelling
/// towards +x.
class initial_condition_wamspectrum_1d final : public spectral_initial_condition {
 public:
  initial_condition_wamspectrum_1d(const input_parameters& input, const grid& plain, fft_layer& fft,
                                   random_stream& random);

  /// S(f) carried to wavenumbers, E(k) = S(f) df/dk = S(f) n f/k (n the ratio of group to phase
  /// velocity), interpolated linearly at |kx| between the table's points (0, 0), (k(f1), E1), ...
  /// (below f1 the ramp of `spectrum_file_sea`); 0 for kx <= 0; times dkx. Each mode goes to
  /// `carried` as its frequency band's (`spectrum_band`).
  field2d variances_by_system(std::span<sea_part> carried) const override;

  const std::string& file_name() const { return file_name_; }

 private:
  std::string file_name_;
  spectrum_file_data data_;
  std::vector<double> band_edges_;  ///< k_high [rad/m] of every band but the highest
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
  /// into the 360 degrees from the lowest direction given; 0 at k = 0; times dkx dky. Each mode
  /// goes to `carried` as its frequency band's (`spectrum_band`).
  field2d variances_by_system(std::span<sea_part> carried) const override;

  const std::string& file_name() const { return file_name_; }

 private:
  std::string file_name_;
  spectrum_file_data data_;
  std::vector<double> band_edges_;  ///< k_high [rad/m] of every band but the highest
};

}  // namespace nerix
