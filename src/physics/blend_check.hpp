#pragma once
/// Whether the blend of variable depth by method 2 can carry waves: the check made when the
/// depth component is set up (depth::setup), before any output.
///
/// The weights of the blend are fitted at the local peak wavenumber alone; at other wavenumbers
/// the blend may give omega^2 < 0 (a dip of the blend below zero), and its operator may have a
/// wave that grows. The check scans the blend over every point and wavenumber for the dip that
/// explains a growing wave, and searches the linear model of method 2 for one
/// (physics/growth_search.hpp); see blend_check.cpp for the physics of both.
#include <span>

#include "numerics/fft.hpp"
#include "physics/growth_search.hpp"

namespace nerix {

class depth;
struct blend_depths;

/// The linear model of method 2 over the blend of `d` (after `depth::setup` has fitted its
/// weights), on the plain grid: L psi = P[vardepth2_term(pad psi_hat)], P the way back from the
/// dealiased grid to the plain one; `damping` the wave maker's damping rate at the plain grid's
/// points (empty: none). The model keeps references to `d` and `fft` and owns its work arrays.
linear_wave_model blend_wave_model(depth& d, fft_layer& fft, std::span<const double> damping = {});

/// The check of the blend of `d` fitted for the peak angular frequency omegap [rad/s] over the
/// three depths `depths`. Weights that are not finite, or a wave that grows, end the run with
/// "Error: vardepth = 2 cannot carry waves over the bathymetry of bathymetry_file = ...", naming
/// where the blend dips lowest (or the largest weight, where it does not dip) and how fast the
/// wave grows; a dip without a growing wave gives an "Info: vardepth = 2 blends ..." block and
/// the run goes on; a search that ends undecided gives a "Warning: vardepth = 2: the search for
/// waves that grow ..." (naming the dip, if any) and the run goes on unchecked. A flat bed is
/// not searched. The linear model is searched with the wave maker's `damping` (empty: none): a
/// wave that the damping zones absorb faster than it grows does not grow. A refusal names the
/// choices that its own checks pass on the same bed and grid (depth_advice.hpp). A blend that
/// passes is then judged by the length of its waves of the peak period (`check_wavelengths`).
void check_blend(depth& d, fft_layer& fft, double omegap, const blend_depths& depths,
                 std::span<const double> damping = {});

}  // namespace nerix
