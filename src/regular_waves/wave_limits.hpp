#pragma once
/// What a steady regular wave can be, and what the solutions of this program can represent: the
/// highest wave of a length and depth, the orders at which the stream-function solution keeps
/// its accuracy, and the check that a computed wave has the height asked.
#include "input/input_parameters.hpp"
#include "numerics/array2d.hpp"
#include "numerics/grid.hpp"
#include "regular_waves/stokes.hpp"
#include "regular_waves/streamfunction.hpp"

namespace nerix {

/// Height [m] of the highest steady wave of length `length` [m] in water of depth `depth` [m]
/// (<= 0: infinite): J. D. Fenton's fit of the computed highest waves ("Nonlinear wave
/// theories", in The Sea, vol. 9, 1990), with lambda = L/d,
///   H_max/d = (0.141063 lambda + 0.0095721 lambda^2 + 0.0077829 lambda^3)
///             / (1 + 0.0788340 lambda + 0.0317567 lambda^2 + 0.0093407 lambda^3),
/// which tends to 0.141063 L in deep water (used for depth <= 0, and as a cap where the fit
/// overshoots it by up to 0.4 % near kd = 4.6) and to 0.833 d, the highest solitary wave, in
/// shallow water. Miche's 0.142 tanh(kd) L lies above it at every depth, by up
/// to 13 % in intermediate and shallow water.
double highest_steady_wave(double length, double depth);

/// Largest N k H (N Fourier terms, k = 2 pi/L, H the height) at which the stream-function
/// solution keeps its accuracy in double precision. Harmonic N of the potential changes by the
/// factor exp(N k H) between trough and crest, so its round-off in the Newton solution is
/// amplified about that much in the collocation equations and again when the potential is
/// continued up to the crest. Measured over kd from 0.4 to deep water and heights from 30 to 95 %
/// of the highest wave: up to N k H = 27.5 the crest velocity stays within 0.05 % of a lower,
/// round-off-free order; beyond it the error grows about tenfold every 3 units (1.7 % at 33), and
/// from about 30.5 the iteration stalls above its tolerance.
inline constexpr double streamfunction_order_kh_limit = 27.5;

/// A computed wave is taken as the wave asked for while every crest-to-trough height it shows is
/// within this fraction of the height asked.
inline constexpr double computed_height_tolerance = 0.01;

/// Ends the run (the lines "Error: The computed regular wave does not have the height asked:",
/// the height found and advice, then `error_stop`) unless the Stokes wave `wave` is `asked` [m]
/// high from crest to trough to within `computed_height_tolerance`. In shallow water the even
/// harmonics of the series outgrow the first and raise secondary crests: the series then sums
/// to a surface of another height, which no solver should start from.
void check_computed_height(const stokes& wave, double asked);

/// The same for the stream-function wave as a model carries it on 2N points per wavelength
/// (`streamfunction::crest_to_trough_heights`): a series too short for a steep or long wave
/// swings beyond its samples between them, or leaves much of the wave in its Nyquist harmonic.
void check_computed_height(const streamfunction& wave, double asked);

/// A surface on a periodic grid seen along a regular wave of wave vector K = (kx, ky) [rad/m].
struct height_along_wave {
  /// The grid wavenumber B = (bx dkx, by dky) nearest to K (bx, by the whole numbers nearest
  /// kx/dkx and ky/dky) is not 0: its multiples n B (n >= 1) are the harmonics of the wave on the
  /// grid. False when the wave is longer than twice the domain along every axis: no mode is a
  /// harmonic of it.
  bool has_harmonics = false;
  /// How far K lies from B, in grid spacings: the larger of |kx/dkx - bx| and |ky/dky - by|. A
  /// wave that misses B repeats on the grid with a jump at the edges of the domain, which the
  /// grid carries as other waves (`other`).
  double misfit = 0.0;
  /// Crest-to-trough height [m] of the sum of the modes that are harmonics of B: a periodic
  /// function of the phase B.x alone, whose extremes are found to rounding.
  double along = 0.0;
  /// The largest elevation [m] the other modes can add anywhere (the sum of their amplitudes;
  /// the mean level aside). The whole surface is between along - 2 other and along + 2 other
  /// high from crest to trough.
  double other = 0.0;
};

/// Splits the surface whose half spectrum (nxh, ny) on grid `g` is `eta_hat` into the harmonics
/// of the grid wavenumber nearest the wave vector (kx, ky) and the rest (by = 0 on a
/// one-dimensional grid, whose points all lie at y = 0). Each mode is taken as the trigonometric
/// interpolant takes it (the columns kx = 0 and, for even nx, the Nyquist column once, every
/// other column with its conjugate).
height_along_wave surface_height_along_wave(const grid& g, const_spectrum_view eta_hat, double kx, double ky);

/// Ends the run unless the elevation `eta_hat` that the model of SOLVER carries at t = 0 from the
/// Stokes start (ITYPE 101) of `input` is WAVE_HEIGHT high from crest to trough to within
/// `computed_height_tolerance`, on grid `g`, measured by `surface_height_along_wave` along the
/// wave (2 pi/WAVE_LENGTH, WAVE_DIR): every height between along - 2 other and along + 2 other
/// must be within it. Where the series does not hold, where the second-order models add bound
/// waves to its harmonics as to free waves, or where the wave is not periodic on the grid, the
/// sea carried is another. A wave that misses the grid wavenumbers runs while the sea carried
/// keeps its height (a domain of 4 wavelengths 0.04 m too short for a wave 100 m long and 6 m
/// high does), on the grid wavenumber nearest its own, and an information line names the wave the
/// model then carries (its length and, in 2-D, its direction). The refusal says "Error: The
/// Stokes start (itype = 101) is not periodic on the grid:" with the domain that fits, when the
/// wave is longer than twice the domain or the waves off its harmonics alone take the height out
/// of the tolerance; otherwise "Error: The sea the model carries at t = 0 does not have the height
/// asked:" with the height found and the way out. Then `error_stop`.
void check_stokes_start_height(const input_parameters& input, const grid& g, const_spectrum_view eta_hat);

}  // namespace nerix
