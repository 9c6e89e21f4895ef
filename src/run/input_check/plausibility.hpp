#pragma once
/// Plausibility warnings on the sea state of the input: they only print, they never change or
/// stop anything.
namespace nerix {

/// Warns when the sea state is steeper than the breaking limit for its period. hs in m; tz, tp in
/// s; kp in rad/m; g gravity; h depth (h <= 0: infinite). Each of tz, tp, kp is tested only when
/// positive: Ss = (2 pi/g) Hs/Tz^2 against 1/10 falling linearly to 1/15 between Tz = 6 and 12 s,
/// Sp = (2 pi/g) Hs/Tp^2 against 1/15 falling to 1/25 between Tp = 8 and 15 s, and the same for
/// the period of kp from the dispersion relation.
void check_wave_steepness(double hs, double tz, double tp, double kp, double g, double h);

/// Warns when Tp/sqrt(Hs), with Tp the period of kp, lies outside 3.6 < Tp/sqrt(Hs) < 5, the
/// range in which the JONSWAP spectrum is a reasonable model. Nothing unless kp > 0 and hs > 0
/// (a sea of no height has no ratio).
void check_jonswap_validity(double hs, double kp, double g, double h);

}  // namespace nerix
