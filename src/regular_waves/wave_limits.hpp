#pragma once
/// What a steady regular wave can be, and what the solutions of this program can represent: the
/// highest wave of a length and depth, the orders at which the stream-function solution keeps
/// its accuracy, and the check that a computed wave has the height asked.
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

}  // namespace nerix
