/*
 * Routes each message record of the print unit. A record goes to the test sink while one is set,
 * to standard output while no file is open, and otherwise to the file, which is flushed and
 * checked after every write. The first failed write or close marks the file lost, reports it once
 * on standard error and counts it. After that, records go to standard error, except those the
 * caller already shows. `listing()` hands out one function-local static unit for the whole
 * process.
 */
#include "framework/listing.hpp"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <utility>

namespace nerix {

void print_unit::adopt(std::fstream&& file, const std::string& path) {
  close();
  file_ = std::move(file);
  path_ = path;
  write_failed_ = false;
}

void print_unit::close() {
  if (!file_.is_open()) return;
  // Cleared so that `check_file` names only an error this close set, not one left over from an
  // earlier call.
  errno = 0;
  file_.close();
  check_file(errno);
}

void print_unit::check_file(int error_number) {
  // Only the first failure of the current file is reported and counted; `adopt` clears
  // `write_failed_` so that a new file can be reported again.
  if (file_.good() || write_failed_) return;
  write_failed_ = true;
  ++files_that_lost_records_;
  std::cout.flush();
  std::cerr << "Error: The listing file " << path_ << " cannot be written"
            << (error_number != 0 ? std::string(" (") + std::strerror(error_number) + ")" : std::string())
            << "; its further lines go to standard error, and the run will end with a non-zero exit status."
            << std::endl;
}

void print_unit::write(std::string_view record) { put(record, false); }

void print_unit::write_shown(std::string_view record) { put(record, true); }

void print_unit::put(std::string_view record, bool shown) {
  if (redirect_) {
    *redirect_ << record << '\n';
    return;
  }
  if (!file_.is_open()) {
    std::cout << record << '\n';
    return;
  }
  if (!write_failed_) {
    errno = 0;
    file_ << record << '\n';
    file_.flush();
    check_file(errno);
    if (!write_failed_) return;
    // This record may be cut in the file: it goes whole to standard error, as the later ones do.
  }
  if (!shown) std::cerr << record << std::endl;
}

void print_unit::flush() {
  if (redirect_) redirect_->flush();
  if (file_.is_open() && !write_failed_) {
    errno = 0;
    file_.flush();
    check_file(errno);
  }
  std::cout.flush();
}

print_unit& listing() {
  static print_unit unit;
  return unit;
}

}  // namespace nerix
