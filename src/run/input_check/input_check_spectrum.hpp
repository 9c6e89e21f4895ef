#pragma once
/// The input check's reading of a spectrum file (`ITYPE` 3): the peak period and the shortest
/// period, from which the check derives the peak wavenumber and the wavenumber limit of the grid,
/// and the sea the model builds from the file, whose ramp below the lowest frequency the check
/// reports when it holds much of the variance.
#include <string_view>

#include "initial_conditions/initial_condition_wamspectrum.hpp"

namespace nerix {

/// Periods (s) of a spectrum file: of the largest spectral value (the first of equal maxima) and
/// of the highest frequency; and the sea the model builds from it at the input's gravity and
/// depth (`sea_of_spectrum_file`).
struct spectrum_periods {
  double peak = 0.0;
  double shortest = 0.0;
  spectrum_file_sea sea;
};

/// What the bound on the wave amplitudes of a spectrum file takes from the input: gravity `G`
/// (m/s^2, positive), depth `H` (m; <= 0 infinite) and `RAND_AMP` (random amplitude factors).
struct spectrum_sea_scales {
  double g = 9.81;
  double h = -1.0;
  bool rand_amp = false;
};

/// Reads a frequency spectrum file. A wrong label, a file that cannot describe a sea (no
/// frequencies or a single one, a count that does not match the values given, frequencies not
/// positive and strictly increasing, values negative or not finite; in a frequency-direction file
/// also directions not finite, given twice or lying 360 degrees or more apart), or a value whose
/// wave amplitudes would lie beyond the range of the 4-byte reals of the SWD file on any grid the
/// check accepts, ends the run with an input-check error block naming the file and the line; a
/// missing or unreadable file ends it through the fatal path with a message naming the file and
/// line.
spectrum_periods read_spectrum_1d(std::string_view file, const spectrum_sea_scales& scales);

/// The same for a frequency-direction spectrum file; the peak is taken from the plain sums of the
/// rows (directions unweighted). A file of one direction gives an isotropic sea (its values hold
/// for every direction), which a warning on the listing says.
spectrum_periods read_spectrum_2d(std::string_view file, const spectrum_sea_scales& scales);

}  // namespace nerix
