#pragma once
/// The initial state of ITYPE 2, read from the initial-state file INITFILE.
///
/// INIT_FMT selects the layout. Every layout may begin with comment lines whose first item
/// begins with "!"; the data follow in free format (blanks, commas or line ends between numbers),
/// one record per read starting on a new line, in any order: each record's own position or
/// wavenumber decides where its values go.
///
/// The layouts (records after the comment lines; the state they give):
/// -  0: nxh ny records kx, ky, Re eta_hat, Im eta_hat, Re psi_hat, Im psi_hat: both half
///       spectra; the fields are their unscaled backward transforms.
/// -  1: nxh ny records kx, ky, Re eta_hat, Im eta_hat: the elevation's half spectrum.
/// - 10: nx ny records x, y, eta, psi: both fields at the grid points.
/// - 11: nx ny records x, y, eta: the elevation at the grid points.
/// - 20: nx ny records kx, ky, variance (full layout): the variance per mode, to which the random
///       phases (and factors, with RAND_AMP) are added.
/// - 31: N; t; x(1..nx); [y(1..ny)]; a(1..N); b(1..N); omega(1..N); kx(1..N); [ky(1..N)], each
///       item by a read of its own: linear components Re[(a + i b) exp(i(kx x + ky y - omega t))]
///       summed at the file's coordinates, which must step by the grid's spacing from the first,
///       x(1) + (i - 1) dx and y(1) + (j - 1) dy within 0.01 |dx| and 0.01 |dy| (an origin other
///       than 0 translates the sea); a count below 1 gives a flat sea.
///
/// ([...] only on a two-dimensional grid.) Half-layout wavenumbers have kx >= 0 (the Nyquist kx of
/// an even nx may be written -(nx/2) dkx) and ky in transform order; on a one-dimensional grid the
/// y (ky) column must be 0. The half spectra are those of real fields: the coefficients of the
/// mirrored modes (kx, ky) and (kx, -ky) of the columns kx = 0 and the Nyquist kx are conjugates
/// (within 1e-4 of the spectrum's largest coefficient), and a mode of its own mirror has a real one.
/// The sea of the wave components (31) must be one the grid carries: the grid's interpolant of
/// their sum at its points within 0.5 % of their crest-to-trough height of their sea halfway
/// between the points (components that each make a whole number of waves over the domain, short of
/// the Nyquist wavenumbers, or whose sea is quiet at the domain's edges). Positions and
/// wavenumbers must lie on a node of the plain grid within 9.999999747378752e-6, and each record
/// of a grid layout names a node of its own: the count is the grid's, so a node named twice
/// would leave another named by none. For an even count of points along an axis, +(n/2) d and
/// -(n/2) d are one mode (the Nyquist wavenumber). When only the elevation is given (1, 11, 31),
/// the waves are taken to travel towards kx >= 0 (`initial_condition::field_to_amplitudes`);
/// they cannot carry the elevation's mean, which the initial surface keeps. A variance at
/// k = 0 (20) is no wave: the sea leaves it out, with a warning.
///
/// Every value is checked as it is read, and a file that fails ends the run naming the file and
/// the line, before the run creates its SWD file and its input echo (the listing and the FFT
/// wisdom file my_wisdom.dat are written before the state is read): a position or
/// wavenumber off the grid (the grid-mismatch messages, followed by the file and line; in layout
/// 31 a grid coordinate off the grid's spacing), a node named a second time (with the line of the
/// first), a value that is not finite, a pair of mirrored modes that is not conjugate (both lines),
/// and wave components whose sea the grid does not carry (the component and its line).
/// Elevations, potentials, spectral coefficients and wave amplitudes, which the SWD file stores
/// as 4-byte reals (or, for a variance, the amplitude it gives), must also lie within their
/// range, and so must the sum of the amplitudes of the wave components of layout 31.
#include <string>
#include <utility>

#include "initial_conditions/initial_condition.hpp"

namespace nerix {

class free_format_reader;

/// The state read from the initial-state file; each operation reads the file afresh.
class initial_condition_fromfile final : public initial_condition {
 public:
  /// Keeps INITFILE, INIT_FMT and RAND_AMP; opens nothing and checks nothing. An INIT_FMT outside
  /// the table ends the run with "Unknown init_fmt." at the first of the three operations.
  initial_condition_fromfile(const input_parameters& input, const grid& plain, fft_layer& fft,
                             random_stream& random);

  /// Layout 20: the file's variances (negative ones, and those that are not finite or give an
  /// amplitude beyond the 4-byte reals, end the run naming the file and line) but at k = 0, which
  /// no wave carries (left out with a warning), judged as a random sea: their significant wave
  /// height 4 sqrt(sum) must lie within the depth limit of the shallowest water
  /// (random_sea_bounds.hpp), or the run ends. Other layouts: 2 (|a| sqrt(omega/2g))^2 of
  /// `spectral_amplitudes`.
  field2d amplitude_spectrum() const override;
  /// Layouts 0, 10: split of the fields into travelling waves (`surface_to_amplitudes`); 1, 11,
  /// 31: `field_to_amplitudes` of the elevation; 20: random-phase amplitudes of the variances.
  spectrum2d spectral_amplitudes() const override;
  /// Layout 20, whose phases are random: `spectral_amplitudes` and the random-phase amplitudes
  /// of the same variances without random amplitude factors, from one reading of the file. The
  /// other layouts carry their own phases: `spectral_amplitudes` alone.
  sea_amplitudes amplitudes_and_rms() const override;
  /// Layouts 0 and 10: the fields as given; 1, 11 and 31: the fields of `spectral_amplitudes`
  /// with the mean of the elevation given (the elevation is the one given); 20: the fields of
  /// `spectral_amplitudes`.
  void initial_surface_into(field_view eta, field_view psi) const override;

  /// 0-based indices of the grid node at (x, y). A position whose nearest node lies outside the
  /// grid (below the first node or beyond the last) prints "The grid (x,y) in the
  /// initial-condition file does not correspond to HOSM grid for the given namelist input." and
  /// ends the run; one farther than the tolerance from its node prints the grid-mismatch report
  /// (four lines) and ends the run.
  std::pair<int, int> grid_index_xy(double x, double y) const;
  /// 0-based full-layout indices of the wavenumber node (kx, ky), both in transform order: kx
  /// from -(nx/2) dkx to +(nx/2) dkx, ky likewise (integer division); `half_layout` admits no
  /// negative kx. Outside that range: the one-line "(kx,ky)" report and the end of the run; off
  /// the node: the grid-mismatch report and the end of the run.
  std::pair<int, int> grid_index_kxky(double kx, double ky, bool half_layout) const;

  const std::string& file_name() const { return file_name_; }
  int init_fmt() const { return init_fmt_; }
  bool rand_amp() const { return rand_amp_; }

 private:
  enum class layout { half_spectra, elevation_spectrum, fields, elevation, variance, components, unknown };

  [[noreturn]] static void unknown_layout();
  // grid_index_xy and grid_index_kxky for the record `record` has just read (null: no file), whose
  // file and line the mismatch messages then name.
  std::pair<int, int> index_xy(double x, double y, const free_format_reader* record) const;
  std::pair<int, int> index_kxky(double kx, double ky, bool half_layout,
                                 const free_format_reader* record) const;
  void read_fields(field_view eta, field_view psi) const;        // layout 10
  void read_half_spectra(field_view eta, field_view psi) const;  // layout 0
  field2d read_elevation_spectrum() const;                       // layout 1, as a field
  field2d read_elevation() const;                                // layout 11
  field2d read_variances() const;                                // layout 20
  field2d checked_variances() const;     // layout 20, judged as a random sea (random_sea_bounds.hpp)
  field2d sum_components() const;        // layout 31
  field2d read_elevation_field() const;  // the elevation of layout 1, 11 or 31

  std::string file_name_;
  int init_fmt_;
  layout layout_;
  bool rand_amp_;
};

}  // namespace nerix
