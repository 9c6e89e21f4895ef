#pragma once
/// Reading a file that is not a regular file (a named pipe, the `<(...)` of a shell, a terminal)
/// without letting it hold the run past a stop request.
///
/// Opening a named pipe for reading waits for a writer, and reading it waits for data, each
/// inside one system call that a stop signal does not end (the signal handlers restart it). Here
/// the open never waits and every wait is a short poll, with the stop request looked at between
/// waits, so a run that reads such a file hears SIGINT and SIGTERM as it does anywhere else.
#include <string>

namespace nerix {

/// The kind of file a name leads to (symbolic links followed) when it is neither a regular file
/// nor a folder: "a named pipe", "a socket", "a character device", "a block device" (or "a special
/// file" for any other kind); empty for a regular file, a folder and a name that leads to nothing.
std::string special_file_kind(const std::string& path);

/// What reading a whole file gave.
struct stream_text {
  std::string text;     ///< everything read, up to the end or up to the failure or the stop
  int open_error = 0;   ///< errno of an open that failed (then nothing was read), else 0
  int read_error = 0;   ///< errno of a read or wait that failed, else 0
  int stop_signal = 0;  ///< the stop signal that ended the wait (`stop_signal()`), else 0
  /// Whether the text is the file's whole contents.
  bool whole() const { return open_error == 0 && read_error == 0 && stop_signal == 0; }
};

/// Reads `path` to its end: opened without waiting for a writer, then waiting in polls of a tenth
/// of a second for data or for the end (every writer gone), with the stop request looked at
/// before each wait. Meant for names that are not regular files; a named pipe that never gets a
/// writer is waited for until a stop request comes. Returns at the end, at the first failure, or
/// at a stop request, with what was read by then.
stream_text read_stream_heeding_stop(const std::string& path);

}  // namespace nerix
