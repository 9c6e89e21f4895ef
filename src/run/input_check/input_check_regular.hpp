#pragma once
/// The input check's regular waves: the steady waves of the solvers "Stokes" and "Fenton" and the
/// Stokes start of ITYPE 101. A wave of permanent form has a highest height for its length and
/// depth, the stream-function series keeps its accuracy in double precision only up to an order
/// that falls with the wave's steepness, and the regular-wave solvers carry one wavelength on a
/// grid of their own.
#include "input/input_parameters.hpp"

namespace nerix {

/// Refuses (error block, `error_stop`) a WAVE_HEIGHT above the breaking limit of a regular wave of
/// WAVE_LENGTH in depth H (H <= 0: deep water): the lower of the highest steady wave and, in
/// finite depth, 0.78 H. A height equal to the limit up to rounding passes.
void check_regular_wave_height(const namelist_record& r);

/// Refuses (error block, `error_stop`) a stream-function ORDER above the highest order at which
/// the wave of WAVE_HEIGHT and WAVE_LENGTH keeps its accuracy in double precision, naming it.
void check_stream_function_order(const namelist_record& r);

/// Sets the grid of a regular wave ("Stokes": `stokes` true, else "Fenton"): 2 ORDER + 1 or
/// 2 ORDER points per axis spanning one wavelength along WAVE_DIR, KXMAX and KYMAX from the
/// wavelength and direction, a long-crested grid for the directions 0 and +-180 degrees, M = 1,
/// no dealiasing and no initial condition (ITYPE 0).
void normalise_regular_wave(namelist_record& r, bool stokes);

}  // namespace nerix
