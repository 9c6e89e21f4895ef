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
///     <theta(1) ... theta(n_dir)>     directions in degrees (2-D), any order
///     spectrum          label
///     frequency file: n_freq lines, the first value of each is S(f(j)) in m^2/Hz;
///     frequency-direction file: n_freq rows of n_dir values S(f(j), theta(d)) in m^2/(Hz rad),
///     each row starting on a new line and running over as many lines as it needs.
///
/// A label is the first item of its line, kept to 10 characters and compared exactly (case and
/// underscore count). There are no comment lines and no header.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nerix {

/// Which kind of spectrum file: frequency (one-dimensional seas) or frequency-direction.
enum class spectrum_kind { frequency, frequency_direction };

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
  /// Lines (from 1) of the file on which the counts, each frequency and each spectral value stood
  /// (parallel to `freqs` and `values`), for messages about them; 0 where unknown.
  int n_freq_line = 0;
  int n_dir_line = 0;
  std::vector<int> freq_lines;
  std::vector<int> value_lines;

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

/// Reads a spectrum file of the given kind (opened and closed here). Returns nothing when a label
/// does not match (nothing after it is read); each caller prints its own message for that. A
/// missing file, an early end of file or a value that is not a number ends the run through the
/// fatal path with a message naming the file and the line.
std::optional<spectrum_file_data> read_spectrum_file(std::string_view path, spectrum_kind kind);

/// Why spectrum-file data cannot describe a sea: one sentence, and the line of the file it concerns
/// (0 where the data carry no lines).
struct spectrum_file_fault {
  int line = 0;
  std::string what;
};

/// The first reason, in file order, why the data cannot describe a sea (no frequencies or
/// directions, frequencies not positive, finite and strictly increasing, spectral values
/// negative or not finite); nothing when they are usable.
std::optional<spectrum_file_fault> spectrum_file_problem(const spectrum_file_data& data);

}  // namespace nerix
