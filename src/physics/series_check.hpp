#pragma once
/// Whether the bottom series of variable depth by method 1 can carry waves: the check made when
/// the depth component is set up (depth::setup), before any output.
///
/// The series in the depth deviation, truncated after `MB` terms, is exact for no bed: with one or
/// two terms its operator is symmetric and a wave grows where it is not positive; from three terms
/// on it is not symmetric, its eigenvalues lambda are complex, and a mode of omega^2 = g lambda
/// grows wherever omega is not real. The check searches the linear model of method 1
/// (physics/growth_search.hpp) and judges the fastest wave by what it does over the run; a series
/// that carries the bed is then judged by the length of its waves of the peak period
/// (dispersion_check.hpp).
#include <span>

#include "numerics/fft.hpp"
#include "physics/growth_search.hpp"

namespace nerix {

class depth;

/// The largest factor by which the energy of one wave of the linear model may grow over `TMAX`
/// (a wave e-folding in tau grows its energy by exp(2 TMAX/tau)): 1.5, the factor beyond which
/// the run's own judgement of its energy ends a run of the bottom series. A wave that grows
/// faster, if the sea holds it, ends the run there after output has been written; the set-up
/// refuses it before.
inline constexpr double series_energy_growth = 1.5;

/// The linear model of method 1 with the bottom series of `d` (its terms in use), on the plain
/// grid: L psi = P[W_1(pad psi_hat)], the first-order vertical velocity of the flat and bottom
/// parts, P the way back from the dealiased grid to the plain one; `damping` as for the search.
/// Symmetric with two terms or fewer. Keeps references to `d` and `fft` and owns its work arrays.
linear_wave_model series_wave_model(depth& d, fft_layer& fft, std::span<const double> damping);

/// Whether the linear model of method 1 with the series of `d` carries waves over `TMAX`: the
/// search decided, and no wave grows its energy beyond `series_energy_growth` (a flat bed, or no
/// series, carries them without a search).
bool series_carries(depth& d, fft_layer& fft, std::span<const double> damping);

/// The check of the bottom series of `d` (method 1), with the wave maker's `damping` (empty:
/// none). A wave that grows its energy beyond `series_energy_growth` within `TMAX` ends the run
/// with "Error: vardepth = 1 cannot carry waves over the bathymetry of bathymetry_file = ...",
/// naming mb, how fast the wave grows, where it lives and its wavenumber, and the choices that
/// their own checks pass on the same bed and grid (depth_advice.hpp; method 2 tuned to omegap > 0).
/// A search that cannot decide (its eigenvalue solver does not converge) gives a
/// "Warning: vardepth = 1: ..." and the run goes on unchecked. A flat bed or no series is not
/// searched. Then, for omegap > 0, the length of the waves of the peak period is judged
/// (`check_wavelengths`).
void check_bottom_series(depth& d, fft_layer& fft, double omegap, std::span<const double> damping);

}  // namespace nerix
