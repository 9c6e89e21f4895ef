#pragma once
/// How well a variable-depth model keeps the dispersion of linear waves over the depths of its
/// bed: the length of its waves of one period over a flat stretch of each depth, in closed form,
/// against linear theory, omega^2 = g k tanh(k h).
///
/// Over a flat stretch of depth h both methods are a spectral multiplier, omega^2 = g L(k):
///   method 1: L(k) = k tanh(k h0) + k sech(k h0) B(k), B the bottom series of MB terms in the
///     constant deviation beta = h0 - h (the operator of depth.hpp for one Fourier mode); with
///     every term B = -sinh(k beta)/cosh(k h) and L = k tanh(k h), but truncated it is the
///     operator of another depth, the more so the larger k |beta|;
///   method 2: L(k) = sum_j a_j k tanh(h_j k) with the weights of a point of that depth, fitted
///     so that the peak wave of the run keeps its linear length exactly.
/// A run of method 1 with one term over a shelf of 50 m to 5 m made its 8 s waves 85.4 m long on
/// the shelf, where linear theory gives 53.1 m (the closed form: 85.3 m).
#include <optional>
#include <span>
#include <string>

#include "numerics/fft.hpp"

namespace nerix {

class depth;

/// The largest departure of the wavelength of the peak period from linear theory that a run is
/// let keep without a warning: 5 %. Sound runs keep far less: 0.06 % for the sandbank of the
/// examples with MB 5 and a peak period of 9 s, at most 0.5 % for the series the documentation
/// advises by k |beta| (MB 4 for a shelf at half the depth, 5 or 6 at a quarter, 10 at an
/// eighth), 0.2 % for method 2; one term of the series over a shelf at half the depth (the
/// heights within 2 %) 4.4 %. A shelf at a third of the depth with one term, whose heights were
/// 8 to 12 % low, is at 8 to 18 %.
inline constexpr double wavelength_departure_bound = 0.05;

/// The worst departure of a model's wavelength from linear theory over the depths of a bed.
struct wavelength_departure {
  double depth = 0.0;          ///< [m] the depth where it is worst
  double model_length = 0.0;   ///< [m] the model's wavelength there; 0: it has no wave of the period
  double linear_length = 0.0;  ///< [m] linear theory's
  /// model_length/linear_length - 1; infinite where the model has no wave of the period.
  double departure() const;
  bool within_bound() const;
};

/// The departure of method 1 with `mb` terms of the bottom series about the mean depth of `d`,
/// for waves of angular frequency omega [rad/s], worst over the depths of the bed (up to 257 of
/// them, spread over the depths of the plain grid's points).
wavelength_departure series_wavelength_departure(const depth& d, int mb, double omega);

/// The departure of method 2 with the weights of `d` (fitted), for waves of angular frequency
/// omega, worst over the points of the dealiased grid (up to 257 of them, spread over their
/// depths).
wavelength_departure blend_wavelength_departure(const depth& d, double omega);

/// The departure of the model of `d` (its method, its terms or its weights) at omega.
wavelength_departure model_wavelength_departure(const depth& d, double omega);

/// The judgement of the model of `d` at the peak angular frequency omegap [rad/s] (<= 0: the run
/// has none, and nothing is judged), after its search for growing waves has passed: where its
/// waves of the peak period depart from their length in linear theory by more than
/// `wavelength_departure_bound` at a depth of the bed, a "Warning: vardepth = ... does not keep
/// the length of the waves of the peak period ..." naming the depth and both lengths, and the
/// choices that hold (depth_advice.hpp; the wave maker's `damping` for their searches). The run
/// goes on.
void check_wavelengths(depth& d, fft_layer& fft, double omegap, std::span<const double> damping);

/// The words of a departure for a message: "85.35 m long over the depth of 5.0 m, where linear
/// theory gives 53.08 m (+60.8 %)", or "of no wave of this period over the depth of 1.0 m".
std::string departure_words(const wavelength_departure& w);

}  // namespace nerix
