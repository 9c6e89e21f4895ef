#pragma once
/// The input check's reading of a spectrum file (`ITYPE` 3): the peak period and the shortest
/// period, from which the check derives the peak wavenumber and the wavenumber limit of the grid.
#include <string_view>

namespace nerix {

/// Periods (s) of a spectrum file: of the largest spectral value (the first of equal maxima) and
/// of the highest frequency.
struct spectrum_periods {
  double peak = 0.0;
  double shortest = 0.0;
};

/// Reads a frequency spectrum file. A wrong label, or a file that cannot describe a sea (no
/// frequencies, frequencies not positive and strictly increasing, negative values), ends the run
/// with an input-check error block; a missing or unreadable file ends it through the fatal path
/// with a message naming the file and line.
spectrum_periods read_spectrum_1d(std::string_view file);

/// The same for a frequency-direction spectrum file; the peak is taken from the plain sums of the
/// rows (directions unweighted).
spectrum_periods read_spectrum_2d(std::string_view file);

}  // namespace nerix
