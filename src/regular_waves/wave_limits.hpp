#pragma once
/// What the solutions of this program can represent: the check that a computed wave has the
/// height asked.
#include "regular_waves/stokes.hpp"
#include "regular_waves/streamfunction.hpp"

namespace nerix {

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
