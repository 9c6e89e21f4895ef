#pragma once
/// The input check's sea states (ITYPE): the keys that give a random sea's peak, the peak period,
/// peak wavenumber and peak enhancement factor derived from them, the finite-depth form of the
/// JONSWAP spectrum, the crossing seas' two systems, a spectrum file's peak, and the Stokes start.
///
/// A peak period and its wavenumber must be a wave the doubles carry at the input's depth, and a
/// significant wave height is refused only for its sign: it scales the variance of a spectrum,
/// and the sea is judged against the depth and its grid when it is built
/// (initial_conditions/random_sea_bounds.hpp).
#include <optional>

#include "input/input_parameters.hpp"

namespace nerix {

/// Group 5, initial condition, after the solver group (the regular-wave solvers leave ITYPE 0).
/// Derives TP, KPJ and GAMMAJ (crossing seas: TP1, TP2, KP1, KP2, GAMMA1, GAMMA2, with KPJ the
/// larger peak wavenumber and HS the height of both systems) and sets JONSWAP_FMT 3 for TMA; prints
/// the warnings of the sea's plausibility and ends the run (error block, `error_stop`) on a sea
/// that cannot be built. Returns the wavenumber limit of a spectrum file (ITYPE 3, the wavenumber
/// of its highest frequency), below which group 7 keeps the grid; nothing for every other sea.
std::optional<double> check_initial_condition(namelist_record& r);

}  // namespace nerix
