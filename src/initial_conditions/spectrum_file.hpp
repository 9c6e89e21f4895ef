#pragma once
/// Spectrum files: a measured or modelled wave spectrum in a plain text file (`INITFILE` with
/// `ITYPE` 3).
///
/// Layout, read in this order by the free-format rules of numerics/free_format.hpp (every item by
/// a read of its own that starts on a new line; items marked 2-D only in a frequency-direction
/// file):
///
///     n_freq            label
///     <n_freq>          number of frequencies
///     n_dir             label (2-D)
///     <n_dir>           number of directions (2-D)
///     freqs             label
///     <f(1) ... f(n_freq)>            frequencies in Hz, over as many lines as needed
///     dirs              label (2-D)
///     <theta(1) ... theta(n_dir)>     directions in degrees (2-D), any order, each once
///     spectrum          label
///     frequency file: n_freq lines, the first value of each is S(f(j)) in m^2/Hz;
///     frequency-direction file: n_freq rows of n_dir values S(f(j), theta(d)) in m^2/(Hz rad),
///     each row starting on a new line and running over as many lines as it needs.
///
/// A label is the first item of its line, kept to 10 characters and compared exactly (case and
/// underscore count). There are no comment lines and no header.
///
/// The counts must match the values given: a block of frequencies or directions, or a row of a
/// frequency-direction spectrum, whose last line holds a further number, or a spectrum followed by
/// a further line of values, is refused (in a frequency file the numbers after the first of a
/// value line are no values and are passed over).
///
/// The directions are the axis of a table that repeats every 360 degrees: sorted, and wrapped by
/// one column at each end (the last direction less 360 before the first, the first plus 360 after
/// the last), they must increase strictly, so they are finite, each given once and lie within
/// less than 360 degrees of one another (0 and 360 are one direction). Directions less than
/// 1e-12 (360 + |theta|) degrees apart (3.6e-10 degrees from 0 to 360) are one direction: the
/// table's arithmetic on directions shifted by 360 degrees cannot keep them apart. Any such set reaches every
/// direction of a grid wave once that direction is taken into the 360 degrees from the lowest
/// direction given.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nerix {

/// Which kind of spectrum file: frequency (one-dimensional seas) or frequency-direction.
enum class spectrum_kind { frequency, frequency_direction };

/// Why spectrum-file data cannot describe a sea: one sentence, and the line of the file it concerns
/// (0 where the data carry no lines).
struct spectrum_file_fault {
  int line = 0;
  std::string what;
};

/// What a spectrum file holds.
struct spectrum_file_data {
  spectrum_kind kind = spectrum_kind::frequency;
  /// The counts as written in the file. When a count is below 1 the reader stops after it, and
  /// the arrays stay empty.
  int n_freq = 0;
  int n_dir = 0;              ///< 0 in a frequency file
  std::vector<double> freqs;  ///< Hz, n_freq values in file order
  std::vector<double> dirs;   ///< degrees, n_dir values in file order (empty in a frequency file)
  /// Frequency file: S(f(j)) at [j]. Frequency-direction file: row j (S(f(j), theta(0..n_dir-1)))
  /// at [j*n_dir, (j+1)*n_dir).
  std::vector<double> values;
  /// Lines (from 1) of the file on which the counts, each frequency, each direction and each
  /// spectral value stood (parallel to `freqs`, `dirs` and `values`), for messages about them; 0
  /// where unknown.
  int n_freq_line = 0;
  int n_dir_line = 0;
  std::vector<int> freq_lines;
  std::vector<int> dir_lines;
  std::vector<int> value_lines;
  /// A count that the file gives more values for than it says (see the layout above), at the
  /// line of the first value beyond it; nothing when every count matches.
  std::optional<spectrum_file_fault> count_fault;

  /// S(f(j), theta(d)), indices from 0 (d = 0 in a frequency file).
  double value(int j, int d = 0) const {
    return values[static_cast<std::size_t>(j) * static_cast<std::size_t>(n_dir > 0 ? n_dir : 1) +
                  static_cast<std::size_t>(d)];
  }
};

/// The labels of the format, in file order.
inline constexpr std::string_view spectrum_label_n_freq = "n_freq";
inline constexpr std::string_view spectrum_label_n_dir = "n_dir";
inline constexpr std::string_view spectrum_label_freqs = "freqs";
inline constexpr std::string_view spectrum_label_dirs = "dirs";
inline constexpr std::string_view spectrum_label_spectrum = "spectrum";

/// A label of a spectrum file that is not the one the format expects there.
struct spectrum_label_fault {
  int line = 0;               ///< line (from 1) of the file on which it stands
  std::string_view expected;  ///< the label the format expects
  std::string found;          ///< the text that stands there (kept to 10 characters)

  /// "line <line>: the label '<expected>' is expected, not '<found>'.", for messages that name
  /// the file before it.
  std::string where_and_what() const;
};

/// What reading a spectrum file gives: its data, or the first label that does not match.
struct spectrum_file_reading {
  std::optional<spectrum_file_data> data;  ///< nothing when a label does not match
  spectrum_label_fault label;              ///< the label that does not match, when there is no data
};

/// Reads a spectrum file of the given kind (opened and closed here). A label that does not match
/// ends the reading (nothing after it is read) and is returned; each caller prints its own message
/// for that. A missing file, a directory, an early end of file or a value that is not a number ends
/// the run through the fatal path with a message naming the file and the line.
spectrum_file_reading read_spectrum_file(std::string_view path, spectrum_kind kind);

/// The first reason why the data cannot describe a sea: no frequencies or directions, a count
/// that does not match the values given (it governs how all that follows is read, so it comes
/// first), then in file order frequencies not positive, finite and strictly increasing,
/// directions not finite, given twice or spread over 360 degrees or more, spectral values
/// negative or not finite, and last a single frequency (a density at one frequency spans no band
/// and holds no variance); nothing when they are usable.
std::optional<spectrum_file_fault> spectrum_file_problem(const spectrum_file_data& data);

/// The file's own significant wave height 4 sqrt(m0) [m] of usable data (`spectrum_file_problem`
/// finds nothing), m0 the variance of the values by the trapezoidal rule: over the frequencies
/// given, m0 = integral S(f) df; in a frequency-direction file over the frequencies and around the
/// whole circle of directions (in radians, from the last direction back to the first plus 360
/// degrees), m0 = integral integral S(f, theta) dtheta df, which a single direction spreads evenly
/// (2 pi S). This sum covers the given frequencies only. The sea the model builds from the file
/// has more: its spectrum in wavenumber rises from 0 at k = 0 to the lowest frequency's value, and
/// that ramp adds (n1/2) f1 S(f1) (1-D) or (n1/3) f1 times the direction integral of S(f1, theta)
/// (2-D) below the lowest frequency f1 (see `spectrum_file_sea` in initial_condition_wamspectrum.hpp,
/// whose height the sea is judged by); this one is reported beside it.
double significant_wave_height(const spectrum_file_data& data);

}  // namespace nerix
