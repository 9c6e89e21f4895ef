// Process entry of NERIX: hands the command line to the framework's start-up.
#include <cstdlib>
#include <iostream>

#include "framework/fatal.hpp"
#include "framework/listing.hpp"

int main(int /*argc*/, char** /*argv*/) {
  try {
    nerix::print_line("NERIX: the program entry is not built yet.");
    return nerix::fatal_exit_status;
  } catch (const nerix::fatal_stop& stop) {
    if (!stop.stop_text().empty()) std::cerr << stop.stop_text() << '\n';
    return stop.status();
  }
}
