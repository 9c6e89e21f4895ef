#pragma once
/// Opening files by status word, with one backup generation, and the texts of I/O errors.
///
/// A file that a new file replaces is kept as "<name>.bak" (one generation: the previous
/// ".bak" is replaced). The status words say how a file is opened:
///   "OLD" an existing file, read and write;   "READ" an existing file, read only;
///   "APPEND" an existing file, writing at its end;   "NEW" and "PRINT" a new file after the
///   backup copy of an existing one;   "SCRATCH" a nameless file deleted when closed;
///   "UNKNOWN" the existing file or a new one.
/// Status words are compared exactly (upper case, trailing blanks ignored).
#include <cstddef>
#include <fstream>
#include <string>
#include <string_view>

#include "framework/listing.hpp"

namespace nerix {

/// Longest file name that is opened; a longer one is refused, never cut.
inline constexpr std::size_t max_file_name_length = 255;

/// I/O status of a name longer than `max_file_name_length` ("FILE NAME SPECIFICATION ERROR").
inline constexpr int io_status_bad_name = 43;

/// Joins prefix, name and extension, each without its trailing blanks (a blank part adds
/// nothing, leading blanks are kept), and cuts the result to `length` characters.
std::string build_file_name(std::string_view prefix, std::string_view name, std::string_view extension,
                            std::size_t length = max_file_name_length);

/// Moves an existing file `name` to `backup_name` in one atomic rename that replaces an older
/// backup. Result: 1 when there is no file to keep, 0 when it was moved, -1 when the rename
/// failed, -2 (nothing done) when either name is longer than 255 characters.
int backup_rename(std::string_view name, std::string_view backup_name);

/// Keeps an existing `full_name` as `full_name` + ".bak". A failed rename ends the run
/// ("RENAME FILE as .BAK FAILED: " and the name on standard error, exit status 1).
void make_backup_copy(std::string_view full_name);

/// The message line of an I/O status: the row of the I/O message table ("    29:FILE NOT
/// FOUND"), or "OPERATING SYSTEM MESSAGE NO.:" with the number in columns 31 to 36 (only the
/// words when `length` is below 36). Cut to `length` characters.
std::string io_error_text(int status, std::size_t length = 72);

/// The I/O status of an operating-system error number (errno): the table's row for the
/// failures it names (29 file not found, 600 access not allowed, 601 file already exists, ...);
/// any other error number plus 1000, which the table does not hold.
int io_status_of_errno(int error_number);

/// Opens `file` on the name built from prefix, name and extension, as the status word says.
/// `form` is "FORMATTED", "UNFORMATTED" or "IEEE-UNFORMATTED" (a binary stream), optionally
/// followed by "=" and a record length of up to four digits (accepted; a stream has no records).
/// `io_status` receives 0 on success, else the failure's status; it is left as it was for an
/// unknown status word. Every file but an "APPEND" one starts at its beginning. A name longer
/// than 255 characters is not opened (status `io_status_bad_name`).
void open_file(std::fstream& file, std::string_view prefix, std::string_view name, std::string_view extension,
               std::string_view status, std::string_view form, int& io_status);

/// Opens the print unit on the name built from prefix, name and extension, formatted, through
/// `open_file`: status "NEW" is opened as "PRINT" (the backup copy, then a new file), every
/// other status word as it is (cut to 10 characters). An existing file opened at its start
/// ("OLD", "UNKNOWN") is emptied, since the records written from its start are its only ones;
/// "APPEND" writes after its lines. The file open on the unit so far is closed only when the new
/// one opened. Returns the full name in `full_name`.
void open_print(print_unit& unit, std::string_view prefix, std::string_view name, std::string_view extension,
                std::string_view status, int& io_status, std::string& full_name);

/// Closes the file; the status is 0, or 28 ("CLOSE ERROR") when the close failed.
int close_unit(std::fstream& file);

}  // namespace nerix
