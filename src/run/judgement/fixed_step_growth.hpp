#pragma once
/// What the fixed-step integrator ("rkf45_step") does to the free waves of its grid over a run.
///
/// Each substep h advances with the fifth-order Runge-Kutta-Fehlberg solution, which multiplies a
/// free linear wave of angular frequency omega by |R(i omega h)| (ode/fehlberg.hpp): by more than 1
/// for omega h below 2.05, about 1 + 9.1e-4 (omega h)^6 for small omega h. Nothing in the
/// integrator checks the error, so the factor compounds over every substep of the run, and the
/// fastest waves of the grid grow most. The state lives on the plain grid (the dealiased grid's
/// extra modes are cut off on every return of the right-hand side), so the waves that count are
/// those of the plain grid, up to its largest |k|: |KXMAX| in one dimension, the corner
/// sqrt(KXMAX^2 + KYMAX^2) in two; after the filter of BREAKING 1 (which removes the modes beyond
/// FC times the largest wavenumbers after every substep) and with the damping of BREAKING 2
/// (exp(-(k/(BETA_1 KPJ))^BETA_2) per substep) folded into the factor of each step.
#include <cstdint>

namespace nerix {

struct namelist_record;

/// The largest amplitude factor over a run that passes without a word: a tenth.
inline constexpr double fixed_step_growth_warned = 1.1;
/// The amplitude factor over a run that is certain to swamp the sea: a hundred. The shortest waves
/// of a sea's grid start at about 2 % of its standard deviation (a JONSWAP sea of gamma 3.3 on 256
/// points up to 8 kp: the mode at 8 kp holds 4.5 % of the amplitude of the peak mode, which holds
/// about half the standard deviation), and a nonlinear model feeds them on its own; multiplied by a
/// hundred they are as high as the sea itself. Measured on such a sea (HS 1.8, TP 6, 1300 s): a
/// factor of 4.5 raised its energy by 15 % (M 1) and 34 % (M 3), 16 by 90 % and 450 %, 134 by a
/// factor of 22 (M 1), and M 3 blew up at 900 s.
inline constexpr double fixed_step_growth_refused = 100.0;

/// The growth of the free waves of the plain grid over the run, for the step length `dt`.
struct fixed_step_growth {
  double log_factor = 0.0;  ///< ln of the amplitude factor of the wave that grows most
  double k = 0.0;           ///< its wavenumber [rad/m]
  double omega = 0.0;       ///< its linear angular frequency [rad/s]
  double step = 0.0;        ///< the longest substep h the run takes [s]
  double shortest = 0.0;    ///< the shortest substep [s]; equal to `step` when all are alike
  double steps = 0.0;       ///< the number of substeps of the run
};

/// The growth of the run of `r` (a time-integrated solver with "rkf45_step", after the input
/// check's grid, output, breaking and run-length groups) with the step length `dt` in place of
/// DT. The substeps are those the integrator takes: every interval between two consecutive times
/// of the run's whole output schedule (spatial and time-series, `make_output_schedule`) cut by
/// `fixed_step_substeps`; the growth is counted over every interval. The frequencies are those of
/// linear waves at the depth H, or in deep water (the fastest) when H is infinite or a bathymetry
/// replaces it.
fixed_step_growth fixed_step_growth_of(const namelist_record& r, double dt);

/// The largest step length that keeps the growth of the run of `r` within
/// `fixed_step_growth_warned`: a whole fraction of the longest interval between two output times,
/// which the run then cuts into exactly that many substeps (the interval itself when one substep
/// per interval holds).
double largest_fixed_step(const namelist_record& r);

/// After the input check's last group (the run length): for "HOSM" and "SecondOrderODE" with "rkf45_step", a
/// "Warning:" block when the growth of the run exceeds `fixed_step_growth_warned`, and an error
/// block that ends the run when it reaches `fixed_step_growth_refused`; both name the wave, the
/// factor and the largest dt that holds.
void check_fixed_step_growth(const namelist_record& r);

}  // namespace nerix
