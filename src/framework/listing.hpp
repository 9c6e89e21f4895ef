#pragma once
/// The print unit: the listing file on which every message of the program is written.
///
/// The print unit lives for the whole process: it is opened by `program_start` on the
/// listing file and closed by `program_end`, across every run of the seed loop. It is therefore
/// process-wide state and the one place outside a run object where output goes. Until the
/// listing file is open (and after it is closed) records go to standard output.
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "framework/format.hpp"

namespace nerix {

/// One output unit for message records.
///
/// Every record reaches the file when it is written (the unit is flushed after each one), so a
/// run that is killed keeps its progress and messages. A file that cannot take a record (a full
/// disk, a file-size limit) is reported once on standard error; that record and every later one
/// go to standard error in its place, so that no error of the run (an SWD file that cannot be
/// written) is hidden, the run goes on, and the process ends with a non-zero status
/// (`write_failed`). Records to standard output (before the file is open) are dropped silently
/// when standard output is gone.
class print_unit {
 public:
  /// Takes over `file`, open on `path`, as the unit's file (the file open so far is closed);
  /// `path` names it in the message of a failed write.
  void adopt(std::fstream&& file, const std::string& path);
  /// Closes the file; later records go to standard output.
  void close();
  bool is_open() const { return file_.is_open(); }
  /// Writes one record: the text and a line end.
  void write(std::string_view record);
  /// Writes one record that the caller also shows on standard output or standard error itself
  /// (a progress line, the stop line): once the file is lost, it is not written to standard
  /// error a second time.
  void write_shown(std::string_view record);
  void flush();
  /// Whether the listing file opened last could not take a record (or its close failed).
  bool write_failed() const { return write_failed_; }
  /// How many listing files have lost records since the process started: unlike
  /// `write_failed`, a new file does not clear it, so the lines an earlier file lost are not
  /// forgotten when the unit is opened again.
  int files_that_lost_records() const { return files_that_lost_records_; }
  /// Redirects every record to `sink` (tests); nullptr restores the normal target.
  void redirect(std::ostream* sink) { redirect_ = sink; }

 private:
  /// Checks the file after a write or a close; reports the first failure on standard error.
  void check_file(int error_number);
  /// Writes a record to the file, or where the file is lost to standard error unless `shown`.
  void put(std::string_view record, bool shown);

  std::fstream file_;
  std::string path_;
  std::ostream* redirect_ = nullptr;
  bool write_failed_ = false;
  int files_that_lost_records_ = 0;
};

/// The process-wide print unit (the listing).
print_unit& listing();

/// Writes one free-form line (a blank, then the items back to back) on the listing.
template <class... Items>
void print_line(const Items&... items) {
  listing().write(free_line(items...));
}

/// Writes one fixed-layout record (already formatted, starting in column 1) on the listing.
inline void print_record(std::string_view record) { listing().write(record); }

/// Writes one record on the listing that the caller shows on a standard stream too.
inline void print_shown_record(std::string_view record) { listing().write_shown(record); }

/// Captures what is written on the listing while it lives (for tests).
class listing_capture {
 public:
  listing_capture() { listing().redirect(&buffer_); }
  ~listing_capture() { listing().redirect(nullptr); }
  listing_capture(const listing_capture&) = delete;
  listing_capture& operator=(const listing_capture&) = delete;
  std::string text() const { return buffer_.str(); }

 private:
  std::ostringstream buffer_;
};

}  // namespace nerix
