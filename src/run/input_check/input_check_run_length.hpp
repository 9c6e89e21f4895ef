#pragma once
/// The input check's last group: runs that could not end, or only after a very long time.
///
/// The number of steps of a run is known, or bounded from below, from the input alone:
/// - the output times, |SF_NOUT| + TS_NOUT;
/// - the substeps of the fixed-step integrator ("rkf45_step"), |TMAX|/DT;
/// - the steps of the adaptive integrators ("ode113", "rkf45"), at least |TMAX| omega_max / 4:
///   an explicit method is stable on the oscillation of the fastest wave of the grid, of
///   frequency omega_max = sqrt(g k tanh(k h)) at its largest wavenumber, only for steps
///   h omega_max below about 4 (less for the Adams methods);
/// - the stages of the kinematics of a long-crested HOSM run (N_STEP_H2 > 1): N_STEP_H2 for the
///   potential and again for its time derivative, at every spatial output.
/// More than 2^31 of any of them in one run is refused; more than a million gets a warning with
/// the count.
///
/// The HOSM expansion in the nonlinear order M divides by j! and multiplies by |k|^j for j up to
/// M. In double precision 170! is the largest factorial and |k|^M must stay below the largest
/// double (about 1.8e308) at the largest wavenumber of the dealiased grid: a larger M is refused.
/// Each evaluation of the right-hand side takes about M (M + 3)/2 transforms of the dealiased
/// grid, so M above 20 gets a warning with that count; with VARDEPTH 1 the bottom series adds
/// about M MB^2, and MB from 21 to 170 gets the same warning. (MB itself is bounded where the
/// depth component is built, which knows the bathymetry; beyond 170 it is refused there.)
#include "input/input_parameters.hpp"

namespace nerix {

/// Refuses (error block, `error_stop`) or warns as described above. Needs the keys as the other
/// groups leave them (grid sizes, dealiasing factors, TMAX and SF_NOUT after their changes).
void check_run_length(const namelist_record& r);

}  // namespace nerix
