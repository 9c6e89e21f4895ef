#include "framework/program_start.hpp"

#include "framework/fatal.hpp"
#include "framework/file_open.hpp"
#include "framework/listing.hpp"
#include "framework/platform.hpp"
#include "framework/text.hpp"

namespace nerix {
namespace {

// Process-wide, like the print unit: the name of the open listing file.
std::string& listing_name() {
  static std::string name;
  return name;
}

/// Ends the process after a failed open: the failing name and the I/O message on standard
/// error, exit status 1, without the framework's end of run (nothing was started).
[[noreturn]] void open_failure(std::string_view name, int io_status) {
  runtime_error_stop("Error opening " + std::string(name) + "\n" + io_error_text(io_status));
}

}  // namespace

std::fstream& input_unit() {
  static std::fstream unit;
  return unit;
}

const std::string& listing_file_name() { return listing_name(); }

void open_listing(run_services& services, std::string_view program_name) {
  int io_status = 0;
  std::string outname;
  services.name_value_store("GET", "OUTNAME", outname);
  std::string name;
  if (rtrim(outname).empty()) {
    open_print(listing(), " ", program_name, ".MLG", "NEW", io_status, name);
    name = build_file_name(" ", program_name, ".MLG", run_services::text_length);
  } else if (!same_text(outname, "NOOPEN")) {
    name = std::string(rtrim(outname));
    // A file the process already has open (the listing itself, the input unit, any other) is
    // not opened a second time: the print unit keeps writing where it writes now.
    if (current_platform().file_is_open(name)) return;
    std::string full_name;
    open_print(listing(), " ", name, " ", "NEW", io_status, full_name);
  } else {
    return;  // "NOOPEN": the print unit keeps writing to standard output
  }
  if (io_status != 0) open_failure(name, io_status);
  listing_name() = name;
}

void open_input(run_services& services, std::string_view /*program_name*/) {
  std::string inpname;
  services.name_value_store("GET", "INPNAME", inpname);
  if (rtrim(inpname).empty()) return;
  int io_status = 0;
  open_file(input_unit(), " ", inpname, " ", "READ", "FORMATTED", io_status);
  if (io_status != 0) open_failure(rtrim(inpname), io_status);
}

bool program_start(run_services& services, const program_identity& identity, std::string_view header_option) {
  int input = 0, print = 0;
  services.unit_pair(2, input, print);  // the print unit is `listing()` whatever its number
  std::string name = identity.name;
  services.program_name("PUT", name);
  open_listing(services, identity.name);
  open_input(services, identity.name);
  // From here on a fatal stop closes the listing through the framework's end of run.
  services.set_program_end([&services, end_name = identity.name] { program_end(services, end_name); });
  print_banner(identity, header_option, services);
  return true;
}

bool program_start(const program_identity& identity, std::string_view header_option) {
  return program_start(framework_services(), identity, header_option);
}

void program_end(run_services& services, std::string_view /*program_name*/) {
  int input = 0, print = 0;
  services.unit_pair(2, input, print);
  listing().close();
  std::string inpfile;
  services.name_value_store("GET", "INPFILE", inpfile);
  if (!rtrim(inpfile).empty()) close_unit(input_unit());
}

void program_end(std::string_view program_name) { program_end(framework_services(), program_name); }

}  // namespace nerix
