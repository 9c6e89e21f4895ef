#pragma once
/// The one reader of the program's input and data files: the input file, the argument file, the
/// data files (spectrum, initial state, bathymetry, influx, structures) and the FFT wisdom file
/// are all read line by line through `line_reader`.
///
/// It exists for three things a plain stream does not tell apart or does not bound:
/// - a read that fails (EIO from a disk or a network file system, a file of /proc or /sys that
///   refuses reads) is a failure with its system reason, never the end of the file: a file
///   taken as ending there would give a run on part of its data without a word;
/// - a line is bounded while it is read: the reader never holds more than the characters of a
///   line it keeps (and one read buffer), so an endless device (/dev/zero) or a huge line of junk
///   is refused at its line after a bounded read, in place of filling the memory;
/// - a file that is not a regular file (a named pipe, the `<(...)` of a shell, a terminal) is
///   opened without waiting for a writer and read in short polls that look at the stop request
///   between them, so SIGINT and SIGTERM are heard while it waits.
///
/// A UTF-8 byte-order mark at the start of a file (editors on some systems save text so) is
/// passed over: it is no character of the first line, which would otherwise begin with three
/// bytes that no reader of a number or a key takes.
#include <cstddef>
#include <memory>
#include <string>

namespace nerix {

/// Longest line of a data file, in characters (its line end not counted): 16 MiB, room for some
/// 600 000 numbers written to full double precision, so that a whole array of any grid (the
/// coordinates or the components of a wave-component table) may stand on one line, while an
/// endless line is refused after a read of a few milliseconds.
inline constexpr std::size_t longest_data_line = std::size_t{1} << 24;

/// How much of a line is read and kept.
struct line_limits {
  /// Characters of a line that are kept; the rest of a longer line is read past and dropped
  /// (`line_reader::length` and `line_reader::dropped_only_blanks` tell about it).
  std::size_t kept = longest_data_line;
  /// A line of more characters than this is refused at that line (`line_failure::too_long`).
  std::size_t longest = longest_data_line;
};

/// Why a file could not be read on.
enum class line_failure {
  none,
  open,        ///< it could not be opened (`line_reader::error` holds the reason)
  read,        ///< a read failed (`line_reader::error` holds the reason)
  too_long,    ///< a line is longer than `line_limits::longest`
  stopped,     ///< a stop request came while the reader waited for a pipe's writer or data
  reposition,  ///< it cannot be read again from its start (a pipe or a terminal)
};

/// Reader of one text file, line by line. Owns the open file (closed by the destructor). The
/// lines are those the line feeds end (a last line without one counts; a carriage return before
/// the line feed is no part of its line, nor is a UTF-8 byte-order mark, EF BB BF, at the start
/// of the file).
class line_reader {
 public:
  /// Opens `path` for reading. A regular file is read with plain reads; anything else without
  /// waiting, in polls of a tenth of a second that look at the stop request. A file that cannot be
  /// opened, and a folder, leave the reader failed (`line_failure::open`).
  explicit line_reader(std::string path, line_limits limits = {});
  /// Takes over the open descriptor `fd` (closed by the destructor), named `name` in messages: a
  /// pseudo-terminal's master, whose reads fail with EIO once its other end is gone, lets the
  /// tests meet a read that fails after some data.
  line_reader(std::string name, int fd, line_limits limits);
  ~line_reader();
  line_reader(const line_reader&) = delete;
  line_reader& operator=(const line_reader&) = delete;

  /// The file name as given.
  const std::string& path() const { return path_; }
  /// Whether the file is open (the open did not fail).
  bool is_open() const { return fd_ >= 0; }

  /// Reads the next line into `line`, of which at most `line_limits::kept` characters are kept.
  /// True with a line; false at the end of the file and when the file cannot be read on
  /// (`failure` tells which; a failure stays, and every later call returns false).
  bool next(std::string& line);

  /// Number (from 1) of the line read last; after a failure of a read, the line it was reading.
  int line_number() const { return line_number_; }
  /// Characters of the line read last, its dropped part included.
  std::size_t length() const { return length_; }
  /// Whether every character dropped from the line read last (beyond `line_limits::kept`) was a
  /// blank (true when nothing was dropped).
  bool dropped_only_blanks() const { return dropped_nonblank_ == 0; }

  line_failure failure() const { return failure_; }
  /// The errno of a failed open or read, else 0.
  int error() const { return error_; }
  /// What went wrong, for a message after the file and the line: "the read failed (Input/output
  /// error)", "the line is longer than 16777216 characters", ...; empty without a failure.
  std::string failure_text() const;

  /// Goes back to the start of the file; on a file that cannot be positioned (a pipe, a terminal)
  /// the reader fails (`line_failure::reposition`) and false is returned.
  bool rewind();

  /// Ends the run for the reader's failure: for a stop request, the stop of a run in its set-up
  /// (`throw_stop_requested`); else "Error: cannot open file <path> for reading." or "Error reading
  /// file <path>, line <n>: <failure_text>." on the listing and the fatal path.
  [[noreturn]] void refuse() const;

 private:
  bool fill();  // the next piece of the file into the buffer; false on a failure
  // Reads past a byte-order mark at the start of the file; `matched` is the number of its bytes
  // the file begins with (all three: passed over). False when a read failed.
  bool pass_byte_order_mark(std::size_t& matched);
  void fail(line_failure why, int error);
  void open_descriptor(int fd);

  std::string path_;
  line_limits limits_;
  int fd_ = -1;
  bool polled_ = false;  // not a regular file: reads without waiting, after polls
  std::unique_ptr<char[]> buffer_;
  std::size_t begin_ = 0;  // unread part of the buffer: [begin_, end_)
  std::size_t end_ = 0;
  bool at_end_ = false;
  bool at_start_ = true;  // nothing read since the open or the rewind
  int line_number_ = 0;
  std::size_t length_ = 0;
  std::size_t dropped_nonblank_ = 0;
  line_failure failure_ = line_failure::none;
  int error_ = 0;
};

/// The lines `file` has left, each with a line feed after it, up to its end or its failure (which
/// stays in `file` for the caller to tell).
std::string remaining_text(line_reader& file);

}  // namespace nerix
