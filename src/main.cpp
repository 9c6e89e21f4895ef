// Process entry of NERIX: hands the command line to the framework, which runs the main program.
#include <string>
#include <vector>

#include "framework/entry.hpp"
#include "run/main_program.hpp"

int main(int argc, char** argv) {
  return nerix::run_process(argc, argv,
                            [](const std::vector<std::string>& args) { nerix::main_program(args); });
}
