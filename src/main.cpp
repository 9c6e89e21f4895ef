// Process entry of NERIX: hands the command line to the framework, which runs the main program.
#include <string>
#include <vector>

#include "framework/entry.hpp"
#include "framework/listing.hpp"

int main(int argc, char** argv) {
  return nerix::win_main(argc, argv, [](const std::vector<std::string>& /*args*/) {
    nerix::print_line("NERIX: the run control is not built yet.");
  });
}
