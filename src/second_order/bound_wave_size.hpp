#pragma once
/// The size of the second-order part of a sea against its free waves, and the bound beyond which
/// the perturbation expansion is not trusted: the standard deviation of an elevation, the variance
/// of free waves expected over random phases (that of their bound waves is
/// `second_order::expected_bound_variance`, in bound_wave_size.cpp with these), and the refusals of
/// a sea whose bound waves are too large.
#include "numerics/array2d.hpp"
#include "numerics/grid.hpp"
#include "second_order/second_order.hpp"

namespace nerix {

/// Standard deviation [m] of the elevation of the amplitudes `a` (nx, ny, full layout) on grid
/// `g`: the square root of the sum of |eta_hat|^2 over every mode but k = 0 (Parseval).
double elevation_deviation(const grid& g, const_spectrum_view a);

/// Largest ratio of the standard deviation of the second-order part of the elevation to that of
/// the first-order part for which the perturbation expansion is trusted, both expected over the
/// random phases for a sea of random phases, both those of the sea for one of its own phases.
/// Usual seas lie well inside: about 0.1 for steep deep-water seas (HS 12 m, TP 13 s), 0.13 for
/// HS 5 m, TP 10 s in 30 m of water, 0.51 for a coastal sea of HS 3 m, TP 12 s in 10 m, 0.07 for
/// the focused group of examples/state_file.inp. The ratio grows in proportion to HS; at 0.75
/// the bound waves carry more than half the variance of the free ones (a single shallow-water
/// wave of that ratio has an Ursell number near 80), and the expansion has lost its ordering.
inline constexpr double second_order_part_limit = 0.75;

/// Expected variance [m^2] of the elevation of free waves of the moduli `a_rms` (nx, ny, full
/// layout of grid `g`) over independent uniform phases: the sum over the modes of the variance
/// each carries, 2 (|a| sqrt(omega/2g))^2.
double expected_free_variance(const grid& g, const_spectrum_view a_rms);

/// For a sea whose phases are random: ends the run when the second-order part of the sea of `so`
/// at t = 0 would have an elevation whose expected standard deviation is more than
/// `second_order_part_limit` times that of its free waves, both expected over independent
/// uniform phases of free waves of the moduli `a_rms` (nx, ny, full layout of grid `g`; the
/// amplitudes without random amplitude factors, whose squares are the mean squares): the
/// expansion then no longer converges (a sea too steep for its depth, or a grid reaching far
/// beyond its peak). The decision needs no random numbers, so every seed of an ensemble gets the
/// same. The lines name both deviations, the keys of the grid and the models that carry the sea.
void require_second_order_part_small(const grid& g, const second_order& so, const_spectrum_view a_rms);

/// For a sea that carries its own phases (a state file, the Stokes start): the same bound on the
/// sea itself, the standard deviation of the elevation of its second-order part b - a at t = 0
/// (`a` the free waves, `b` the free and bound waves, both (nx, ny) full layout of grid `g`)
/// against that of `a`. Waves locked in phase (a focused group) force bound waves far larger
/// than the same waves with random phases would, so the expectation would let them through.
void require_second_order_part_small(const grid& g, const_spectrum_view a, const_spectrum_view b);

}  // namespace nerix
