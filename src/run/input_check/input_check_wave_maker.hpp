#pragma once
/// The input check's wave maker (INFLUXING 1): whether the run may use one at all, and, once the
/// grid is settled, whether the waves of its signal can run freely from it on that grid.
///
/// The wave maker feeds its signal into one point of a long-crested grid; damping zones at the two
/// ends of the periodic domain take the waves out again, and the nonlinear terms are faded around
/// the wave maker (physics/influx.hpp). A wave maker inside a damping zone, zones that overlap or
/// an adjustment zone that reaches beyond the domain make no waves, or not the waves asked for;
/// so does a grid too coarse for the wavenumbers of the signal.
#include <string_view>

#include "input/input_parameters.hpp"

namespace nerix {

/// Group 6, influx. INFLUXING must be 0 or 1; with 1 the run must be long-crested (NDIM 1) and run
/// forward in time (TMAX >= 0), and INFLUX_FILE must exist and be no pipe, socket or block device
/// (error block, `error_stop`). Only "HOSM" has a wave maker: under another solver a warning says
/// that INFLUXING is ignored; under "HOSM" a start other than from rest (ITYPE 6) gets a warning.
void check_influx(const namelist_record& r);

/// After the variable-depth group: the wave maker of a HOSM run on the grid the check has settled
/// (NX, KXMAX, and the depth at the wave maker from BATHYMETRY_FILE with VARDEPTH 1 or 2, else H).
/// Refuses (error block, `error_stop`) the energy pumping beside it, damping zones that overlap, a
/// wave maker inside a damping zone, an adjustment zone beyond the domain, and a signal of which
/// more than half the variance lies beyond the grid's largest wavenumber; warns when more than a
/// tenth does. Reads INFLUX_FILE as the wave maker does, without its information line. Does
/// nothing for other runs.
void check_wave_maker(const namelist_record& r);

/// Refuses (error block, `error_stop`) the energy pumping beside the wave maker of a HOSM run: the
/// pumping rescales the sea after every step to its energy at t = 0, which the wave maker is there
/// to change. `asked` is the first detail line, which names the keys that ask for the pumping
/// beside the wave maker, and `advice` the last, the change that runs the wave maker.
[[noreturn]] void refuse_pumping_beside_wave_maker(std::string_view asked, std::string_view advice);

}  // namespace nerix
