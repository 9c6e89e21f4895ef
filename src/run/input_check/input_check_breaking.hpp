#pragma once
/// The input check's breaking models of HOSM (BREAKING): the spectral filters of the fixed-step
/// integrator (1 and 2), the models that need the HOSM solver (4 and 5), and the shorthand 6,
/// which the check resolves into 5 with its settings or, for a gentle sea in deep water, into 0.
#include "input/input_parameters.hpp"

namespace nerix {

/// Group 11, breaking, once the grid is settled (the filter of BREAKING 2 is judged on it). Ends
/// the run (error block, `error_stop`) on a value other than 0 to 6, on a model the solver or the
/// integrator cannot run, on a filter that is none (no positive fraction, cut-off or exponent,
/// or a cut-off below the grid's smallest wavenumber), and on BREAKING 4 in two dimensions;
/// prints the sea-state steepness for 4, 5 and 6. BREAKING 6 becomes 5 (with ENERGY_PUMPING,
/// ODESOLVER "rkf45_step", ALPHA_BR5 and UCRATIO from HS) or 0 (with "ode113"): no later check
/// or component sees 6. Where it would become 5 beside a wave maker (INFLUXING 1), whose waves the
/// energy pumping would undo, it is refused.
void check_breaking(namelist_record& r);

}  // namespace nerix
