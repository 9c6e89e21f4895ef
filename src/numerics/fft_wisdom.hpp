#pragma once
/// The FFT wisdom file: FFTW's record of earlier planning, kept between runs in the working
/// folder. It is a cache, and a run never hinges on it: a file that is missing, damaged, not a
/// regular file, or that cannot be written is passed over (with a line that says so) and planning
/// goes on without it.
///
/// Reading takes the whole text first, from a regular file only (a name that leads to a device
/// such as /dev/full would never end), and offers it to FFTW only when its first line is FFTW's
/// wisdom header; a file whose read fails (EIO, or a file of /proc or /sys that refuses reads)
/// is passed over as unusable. FFTW's importer ends the process on some damaged entries (a flag field out of
/// range), so the text is first imported in a separate copy of the process, and here only when
/// that copy imported it and lived. Writing goes to a temporary file renamed over the old one,
/// so that a run killed while writing, or two runs in the same folder, never leave a torn file.
#include <string>

namespace nerix {

/// Why a wisdom file was or was not imported.
enum class wisdom_import { imported, missing, unusable };

/// Imports the wisdom kept in `path` as described above; `reason` receives, for an unusable
/// file, the words that say why ("not a regular file", ...).
wisdom_import import_fft_wisdom(const std::string& path, std::string& reason);

/// Writes the planner's wisdom to `path` through a temporary file in the same folder. A failure
/// leaves `path` as it was and is told in one information line on the listing; the run goes on
/// (the wisdom is only a cache).
void export_fft_wisdom(const std::string& path);

}  // namespace nerix
