#pragma once
/// Reading the input file into a checked input record.
#include <string>
#include <string_view>

#include "framework/line_reader.hpp"
#include "input/input_parameters.hpp"
#include "input/namelist.hpp"

namespace nerix {

/// Longest input line that is read; a longer line is refused unless only blanks are beyond it.
inline constexpr std::size_t max_input_line = 2000;
/// Longest input file that is read, in characters: an input of the 91 keys with comments fills a
/// few thousand, and the bound keeps a pipe or a device that never ends (`nerix <(yes)`) from
/// filling the memory or holding the run line after line.
inline constexpr std::size_t max_input_file = longest_data_line;

/// Reads the input file `file` (trailing blanks are not part of the name) and checks and
/// normalises it (`input_parameters::check`); no file is written (the echo "<OUTFILE>.log_nml" of
/// the checked input goes with each run's SWD file). The result holds the checked keys,
/// `nml_text` (the kept lines in the form that was read) and `run_timestamp` (when the reading
/// began). A missing or unreadable file, a fault in the group HOSM and an input the check refuses
/// end the run through `error_stop` after their message on the listing. A file that is not a
/// regular file (a pipe, `nerix <(cat case.inp)`) is read as its writer gives it; a stop request
/// heard while it waits for its writer or its data throws `stop_requested`.
input_parameters get_namelist(std::string_view file);

/// The lines of an input file as they are kept and read: each line without its leading and
/// trailing blanks (and without the carriage return of a CRLF file); blank lines dropped; a line
/// starting with "!", "&" or "/" as it is, any other line with "nml%" in front, so that
/// "NX = 512" addresses the key NX of the record NML. Every kept line ends with a line feed.
/// A line longer than `max_input_line` with anything but blanks beyond that length ends the run
/// through `error_stop` (cutting it could change a value), as does a line longer than the reader's
/// bound, a file longer than `max_input_file` and a read that fails (naming the line and the system's
/// reason); a stop request heard while a pipe is awaited throws `stop_requested`.
std::string namelist_input_text(line_reader& file);

/// Where a faulty group lies: the first line i (from 1) of `nml_text` such that its first i
/// lines, closed by a line "/", cannot be read, and the reader's status for those lines. Lines
/// before the group opens (comments, other groups) never stop the search. When no such line
/// exists (the text reads cleanly), `line` is 0.
struct namelist_fault {
  int line = 0;
  namelist_status status;
};
namelist_fault locate_namelist_fault(std::string_view nml_text);

}  // namespace nerix
