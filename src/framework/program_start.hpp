#pragma once
/// The framework's start and end of a run: the listing file, the optional input unit and the
/// banner.
///
/// `program_start` opens the listing file named by the stored "OUTNAME" on the print unit
/// (`listing()`), keeping an existing file of that name as "<name>.bak", and prints the banner;
/// from then on every message of the program goes to that file. `program_end` closes it. A
/// listing that cannot be opened ends the process at once: "Error opening <name>" and the I/O
/// message on standard error, exit status 1, nothing on the listing.
#include <fstream>
#include <string>
#include <string_view>

#include "framework/banner.hpp"
#include "framework/run_services.hpp"

namespace nerix {

/// Starts the run: reads the unit pair, stores the program name, opens the listing
/// (`open_listing`) and the input unit (`open_input`), prints the banner in the layout
/// `header_option` ("SHORT" in this program) and registers `program_end` as the services' end
/// of run for the fatal path. Returns true (the run may go on); a failed open does not return.
bool program_start(run_services& services, const program_identity& identity, std::string_view header_option);
/// The same with the process-wide run services.
bool program_start(const program_identity& identity, std::string_view header_option);

/// Ends the run: closes the print unit (the listing; later records go to standard output) and,
/// when "INPFILE" is stored non-blank, the input unit. `program_name` is not used.
void program_end(run_services& services, std::string_view program_name);
/// The same with the process-wide run services.
void program_end(std::string_view program_name);

/// Opens the listing on the print unit: the file named by "OUTNAME"; "<program name>.MLG" when
/// "OUTNAME" is blank; nothing (standard output stays) when it is "NOOPEN" or when that file is
/// already the open listing. An existing file is kept as "<name>.bak". Ends the process when
/// the file cannot be opened.
void open_listing(run_services& services, std::string_view program_name);

/// Opens the file named by "INPNAME" for reading on the input unit, if a name is stored. Ends
/// the process when it cannot be opened. `program_name` is not used.
void open_input(run_services& services, std::string_view program_name);

/// The input unit (the file named by "INPNAME"; not open when none was stored). Process-wide,
/// like the print unit.
std::fstream& input_unit();

/// Name of the listing file opened last (empty before the first open).
const std::string& listing_file_name();

}  // namespace nerix
