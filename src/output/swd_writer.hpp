#pragma once
/// Writers of SWD files (spectral wave data): the complex surface amplitudes of every spatial
/// output step behind a header that describes the run.
///
/// The file is a plain little-endian byte stream: 32-bit two's-complement integers, IEEE
/// binary32 reals (computed in double and rounded only when written), single-byte texts, a
/// complex value as its real then its imaginary part. No record markers, no padding.
///
/// Header (nid = length of the namelist text without trailing blanks, plus one):
///   magic 37.0221f, fmt 100, shp, amp, prog (30 bytes), date (20 bytes), nid, cid (nid bytes),
///   grav, lscale, nstrip 0, nsteps, dt, order, then
///   shape 1/2: n, dk [, d when shape 2]
///   shape 4/5: nx, ny, dkx, dky [, d when shape 5]
/// followed by one record per written step: four arrays when amp < 3 (eta, eta_t, phi, phi_t
/// at z = 0), two otherwise (eta, eta_t).
///
/// The program's half spectra X hold f(x) = sum over all k of X(k) e^{i k.x} (forward transform
/// divided by the number of points). The file holds amplitudes c with f(x) = Re sum c e^{-i k.x}
/// over the SWD index ranges (kx >= 0 only; ky both signs in 2-D): c is conj(X), doubled for
/// kx > 0 where the partner at -kx is not stored, kept single at kx = 0 and at an even-size kx
/// Nyquist; an even-size ky Nyquist column appears at both ends with half of it each. In 1-D the
/// kx = 0 and Nyquist terms, being real for a real field, keep only their real part.
///
/// Each writer owns its file. The constructor builds the header (its date is the time of
/// construction) and makes sure the file can be written, changing nothing on disk; the header
/// goes to the file together with the first step that is written, or at `close` when no step
/// was. That first block is written under a temporary name beside the file ("nerix-<pid>.tmp")
/// and renamed over the file once it is whole, so a run that fails before or while writing it
/// (its initial sea cannot be stored, a full disk, a file-size limit, a stop signal) leaves an
/// earlier result of the same name as it was, and no file where there was none. A companion
/// file, the input echo, takes its place together with that block: both new, or both as they
/// were, whatever kind of file the echo's name leads to (a device, one of several hard links, a
/// file of another owner; see `write_pair`). The earlier file that the block replaces is kept
/// beside it under a temporary name until the run has ended as it should, and removed then: a run
/// that fails after its first step (a solver that fails, a full disk, a folder sync that fails,
/// a stop signal) leaves it, named on the listing. `close` checks the step count and closes the
/// file, and the destructor closes a file that is still open (a run that unwinds on a fatal error
/// or a stop signal keeps every complete record it wrote). The header with the first step, and
/// every later step, are handed to the system whole as they are written, so a run killed at any
/// moment leaves whole steps, but for at most the one being written. A file closed or left with
/// fewer steps than announced says in its header how many it holds. A file that cannot be created
/// or written ends the run with a message naming the file and the reason; a later write that
/// fails (a full disk, a file-size limit) first cuts the file back to its last whole step. Nothing
/// that is not a finite binary32 is ever written: a header real beyond that range ends the run
/// before the file is created, and a step holding such a value is refused.
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/file_replace.hpp"
#include "numerics/array2d.hpp"

namespace nerix {

/// The header values that both shapes share.
struct swd_header_values {
  /// Producing program; trailing blanks are removed, at most 29 characters are kept.
  std::string_view program;
  /// The input text of the run; trailing blanks are removed.
  std::string_view nml_text;
  /// Acceleration of gravity [m/s^2].
  double grav = 9.81;
  /// Length scale of the run [m].
  double lscale = 1.0;
  /// Amplitude selector: four arrays per step when below 3, two otherwise. Written unvalidated.
  std::int32_t amp = 1;
  /// Order of the model that produced the amplitudes.
  std::int32_t order = 0;
  /// Interval between steps [s]; written unchanged, also when negative.
  double dt = 0.0;
  /// Number of steps announced.
  std::int32_t nsteps = 0;
  /// Water depth [m]; a depth > 0 selects the finite-depth shape (2 or 5), none or <= 0 the
  /// infinite-depth shape (1 or 4).
  std::optional<double> depth;
};

/// How a run ended, for the files it closes: as it should (every output time reached), or
/// early (a solver that failed, tolerances at their limits).
enum class run_outcome { completed, failed };

/// Whether reals can be stored as the file's binary32 values.
enum class swd_value_range {
  fits,             ///< every value is a finite binary32 after rounding
  beyond_binary32,  ///< some value is finite in double but beyond the binary32 range
  not_finite,       ///< some value is infinite or NaN
};

namespace swd_detail {

/// A text file that takes its place together with the first block of an SWD file, so that the two
/// always come from the same run (the input echo beside the SWD file).
struct companion_file {
  std::string kind;  ///< what it is, for the messages ("input echo")
  std::string name;  ///< its name as given
  std::string text;  ///< its whole contents
  file_replacement target;
};

/// An SWD file being written: owns the file, turns every failure into the fatal path.
///
/// A file is first tried (the name is known to be writable; nothing on disk changes), then
/// started with its first block, then closed. The first block is written under a temporary name
/// beside the file and moved into place only once it is whole, so an earlier file of the name
/// stays as it was until then, whatever ends the run; later blocks are appended to the file. A
/// name that is a link leads to the file written. An earlier file that a rename would change in
/// more than its contents (another owner or group, other hard links, extended attributes that
/// cannot be carried over), a file bound into its folder (a mount of its own, which no rename
/// replaces), or one whose folder refuses new files by its permissions, is written in
/// place, and a device directly; a name that leads to a named pipe, a socket or a block device is
/// refused (see `file_replacement`).
class byte_file {
 public:
  byte_file() = default;
  /// Tries the name without changing anything on disk: an existing file must be writable, and a
  /// temporary file must be possible beside it (one is created, takes room for the
  /// `first_block` bytes of the first block, and is removed again). Ends the run when the file
  /// could not be created or written, also for want of inodes for the temporary file or of room
  /// for the first block (a full disk or quota). `count_offset` is the byte offset of the
  /// header's step count (a 32-bit integer in the first block), which a file that ends with
  /// fewer steps is made to say (`count_steps`); -1 for none.
  explicit byte_file(std::string name, std::uintmax_t first_block = 1, long count_offset = -1);
  ~byte_file() = default;
  byte_file(byte_file&& other) noexcept;
  byte_file& operator=(byte_file&& other) noexcept;
  byte_file(const byte_file&) = delete;
  byte_file& operator=(const byte_file&) = delete;

  bool is_open() const { return target_.stream() != nullptr; }
  /// Tried and not started yet.
  bool is_reserved() const { return reserved_; }
  const std::string& name() const { return name_; }
  /// Adds a companion, the text file `name` holding `text`, to a file tried and not started: its
  /// name is tried now, with room for the text, and, where it will be written in place, as a file
  /// whose earlier contents are kept until the first block is in place (ends the run, naming it
  /// and calling it `kind`, when it cannot be written), and it is written and put in place with
  /// the first block (see `start`).
  void add_companion(std::string_view kind, std::string name, std::string text);
  /// Writes the parts as the file's first block and hands it to the storage (fsync), under a
  /// temporary name beside the file, writes the companion whole and stores it, then puts the file
  /// and the companion in place over the earlier ones, with one sync of their folder (with a
  /// companion, `write_pair`); the file stays open for the next blocks. A companion written in
  /// place (a device, a file of several names, ...) takes its text before the file takes its
  /// place, its earlier text kept and put back should the file not take it; a file written in
  /// place takes its block only once the companion's text is whole. Ends the run when it cannot,
  /// after giving up what is not in place: the earlier files of both names are then as they were,
  /// and none are left where there were none. Where the file system cannot swap two files and
  /// only the companion's rename failed, the file is in place and the earlier companion removed;
  /// a file written in place that cannot take its first block whole, or whose companion's rename
  /// fails, is removed, or emptied where it cannot be removed. A folder sync that fails ends the
  /// run with both files in place.
  void start(std::initializer_list<std::span<const unsigned char>> parts);
  /// Appends the parts as one block and hands it to the system (flush); ends the run when it
  /// cannot be written, after cutting the file back to the blocks written whole before.
  void write(std::initializer_list<std::span<const unsigned char>> parts);
  /// The number of steps whole in the file so far, which its header is made to say should the
  /// file end with fewer than `announced` (`close`, `end_early`, a write that fails).
  void count_steps(std::int32_t steps) { steps_ = steps; }
  /// Flushes and closes; ends the run when the data cannot be stored. A file of other than the
  /// `announced` steps says in its header how many it holds. An earlier file of the name, kept
  /// beside it since the first block took its place, is removed when the run `completed`, and
  /// is kept and named on the listing when it `failed`.
  void close(run_outcome outcome, std::int32_t announced);
  /// For a run that unwinds with the file open (a fatal error, a stop signal): closes it, its
  /// header saying the steps it holds, and names on the listing the earlier file kept beside it.
  /// Failures are ignored, as nothing can report them.
  void end_early() noexcept;

 private:
  /// Writes the parts to the open stream and flushes; ends the run (`fail`) when it cannot.
  void put_block(std::initializer_list<std::span<const unsigned char>> parts);
  /// Writes the parts to `file` and flushes, adding them to `whole_length_`; 0, or the error number.
  int write_block(std::FILE* file, std::initializer_list<std::span<const unsigned char>> parts);
  /// Ends the run with the message naming the SWD file (or the companion) and the reason, after
  /// `give_up`.
  [[noreturn]] void fail(std::string_view what, int error_number);
  [[noreturn]] void fail_companion(std::string_view what, int error_number);
  /// Ends the run after a sync of the folder failed, the file (or the companion) in place.
  [[noreturn]] void fail_sync(int error_number);
  [[noreturn]] void fail_companion_sync(int error_number);
  /// The replacements of the file and of its companion, for the notes of a message.
  std::vector<const file_replacement*> replacements() const;
  /// After a failure: removes the temporary files of a first block and its companion (or the
  /// file written in place), or, once the first block is in place, closes the stream, cuts
  /// the file back to `whole_length_` and makes its header say the steps it holds. Failures are
  /// ignored.
  void give_up() noexcept;
  /// Writes `steps_` into the header's step count of a regular file, its stream closed.
  void write_step_count() noexcept;
  /// The line that names where the earlier file of the name is kept, when one is.
  void report_earlier_file() const noexcept;
  std::string name_;  // the name given, for the messages
  file_replacement target_;
  std::optional<companion_file> companion_;  // until it is in place with the first block
  std::uintmax_t whole_length_ = 0;          // bytes of the blocks the system took whole
  long count_offset_ = -1;                   // of the header's step count
  std::int32_t steps_ = 0;                   // steps whole in the file
  bool reserved_ = false;                    // tried, not started yet
};

/// Ends the run, naming the header `field` and the file, unless `value` is a finite binary32.
void require_binary32(std::string_view field, double value, const std::string& file_name);

/// Little-endian encoder of header fields and records.
class byte_buffer {
 public:
  std::vector<unsigned char>& bytes() { return bytes_; }
  /// Empties the buffer and forgets the reals noted since the last clear.
  void clear() {
    bytes_.clear();
    worst_ = swd_value_range::fits;
  }
  void put_i32(std::int32_t v);
  /// Rounds to binary32 (to nearest) and appends its bit pattern; a value that is not finite, or
  /// finite but beyond the binary32 range, is noted in `worst`.
  void put_f32(double v);
  void put_complex(double re, double im) {
    put_f32(re);
    put_f32(im);
  }
  void put_text(std::string_view text);
  /// The worst real put since the last clear.
  swd_value_range worst() const { return worst_; }

 private:
  std::vector<unsigned char> bytes_;
  swd_value_range worst_ = swd_value_range::fits;
};

}  // namespace swd_detail

/// What the two SWD writers share: the file, the header fields common to every shape, the step
/// records with their count, and the count check at `close`. A shape adds the fields that end its
/// header and the layout of one array of a step (`put_array`).
class swd_writer {
 public:
  swd_writer(const swd_writer&) = delete;
  swd_writer& operator=(const swd_writer&) = delete;

  /// Appends one step: a1, a2 and, when amp < 3, a3 and a4, each converted by the shape's
  /// `put_array`. a3 and a4 are read only when amp < 3 and may then not be empty. A step with a
  /// value that is not finite, or that does not fit a binary32, is neither written nor counted:
  /// the result says why (`fits` when the step was written). The first step written replaces an
  /// earlier file of the name and goes to the file together with the header.
  swd_value_range write_step(const_spectrum_view a1, const_spectrum_view a2, const_spectrum_view a3 = {},
                             const_spectrum_view a4 = {});
  /// Closes the file; warns on the listing when the number of steps written differs from the
  /// number announced, and the header then says the steps written. With no step written the
  /// file holds the header alone after a run that `completed`; after one that `failed` no file
  /// is written, and an earlier file of the name stays as it was. An earlier file that the first
  /// step replaced, kept beside the file since, is removed when the run completed, and kept and
  /// named on the listing when it failed. No effect when not open.
  void close(run_outcome outcome = run_outcome::completed);

  /// Adds a text file that belongs with the SWD file (the input echo "<OUTFILE>.log_nml"), to a
  /// writer whose file has no step yet: its name `name` is tried now (a name that cannot be
  /// written ends the run, naming the `kind` of file), and `text` goes to it with the SWD file's
  /// first block, replacing an earlier file of that name in the same way and just after the SWD
  /// file, so the two always come from the same run. A run that ends before the first block, or
  /// whose first block cannot take its place, leaves an earlier file of that name as it was.
  void add_companion(std::string_view kind, const std::string& name, std::string text) {
    file_.add_companion(kind, name, std::move(text));
  }

  /// Whether the writer has a file not closed yet (its header may still wait for a step).
  bool is_open() const { return file_.is_open() || file_.is_reserved(); }
  std::int32_t shape() const { return shape_; }
  std::int32_t nsteps() const { return nsteps_; }
  std::int32_t steps_written() const { return steps_written_; }

 protected:
  /// A writer with no file (the recorder's state when no SWD file is asked for).
  swd_writer() = default;
  /// Builds the header of `file_name`: the common fields, then the shape's point counts `counts`
  /// (int32) and wavenumber spacings `spacings` (binary32), then the depth when it is > 0, which
  /// selects `finite_depth_shape` over `infinite_depth_shape`; and tries the file (an earlier
  /// file of the name stays as it was until the first step, or `close`, writes the header). A
  /// header real that is not a finite binary32 ends the run before the file is created, a file
  /// that cannot be created or written ends it at once.
  /// `writer` names the writer in the count warning; a step array holds `values_per_array`
  /// complex values.
  swd_writer(std::string_view writer, const std::string& file_name, const swd_header_values& header,
             std::int32_t infinite_depth_shape, std::int32_t finite_depth_shape,
             std::initializer_list<std::int32_t> counts, std::initializer_list<double> spacings,
             std::size_t values_per_array);
  swd_writer(swd_writer&&) noexcept = default;
  swd_writer& operator=(swd_writer&&) noexcept = default;
  /// Closes a file that is still open (the run is unwinding on a fatal error or a stop signal),
  /// its header saying the steps written, and names on the listing the earlier file of the name,
  /// which is kept. A run that unwinds before its first step has written nothing: an earlier
  /// file of the name is as it was.
  ~swd_writer();

 private:
  /// Appends one array of a step to `out` in the shape's layout.
  virtual void put_array(swd_detail::byte_buffer& out, const_spectrum_view a) const = 0;
  /// Starts the file with the header followed by `first_step` (nothing for a file of the header
  /// alone) as one block, replacing an earlier file once the block is whole.
  void start_file(std::span<const unsigned char> first_step);

  std::string_view writer_;
  swd_detail::byte_file file_;
  std::vector<unsigned char> header_;  // until it is written with the first step
  swd_detail::byte_buffer record_;
  std::int32_t shape_ = 0;
  std::int32_t amp_ = 0;
  std::int32_t nsteps_ = 0;
  std::int32_t steps_written_ = 0;
  long nsteps_offset_ = 0;  // byte offset of the header's step count
};

/// Writer of long-crested SWD files: shape 1 (infinite depth) or 2 (finite depth). Each step
/// array is a half spectrum whose ky = 0 column (grid_nx/2+1 values) is written.
class swd_write_shape_1_or_2 final : public swd_writer {
 public:
  /// A writer with no file.
  swd_write_shape_1_or_2() = default;
  /// Builds the header of `file_name` and tries the file (see `swd_writer`); `grid_nx` points
  /// in x, `dk` the wavenumber spacing [rad/m].
  swd_write_shape_1_or_2(const std::string& file_name, const swd_header_values& header, std::int32_t grid_nx,
                         double dk);

 private:
  void put_array(swd_detail::byte_buffer& out, const_spectrum_view a) const override;

  std::int32_t grid_nx_ = 0;
  std::int32_t n_ = 0;
};

/// Writer of short-crested SWD files: shape 4 (infinite depth) or 5 (finite depth). Each step
/// array is a half spectrum of (grid_nx/2+1) by grid_ny values, kx first, ky columns in
/// transform order.
class swd_write_shape_4_or_5 final : public swd_writer {
 public:
  /// A writer with no file.
  swd_write_shape_4_or_5() = default;
  /// Builds the header of `file_name` and tries the file (see `swd_writer`); `grid_nx` by
  /// `grid_ny` points, wavenumber spacings `dkx`, `dky` [rad/m].
  swd_write_shape_4_or_5(const std::string& file_name, const swd_header_values& header, std::int32_t grid_nx,
                         std::int32_t grid_ny, double dkx, double dky);

 private:
  void put_array(swd_detail::byte_buffer& out, const_spectrum_view a) const override;

  std::int32_t grid_nx_ = 0;
  std::int32_t grid_ny_ = 0;
  std::int32_t nx_ = 0;
  std::int32_t ny_ = 0;
};

}  // namespace nerix
