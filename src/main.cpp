// Process entry of NERIX: hands the command line to the framework, which runs the main program.
#include <malloc.h>

#include <string>
#include <vector>

#include "framework/entry.hpp"
#include "run/main_program.hpp"

int main(int argc, char** argv) {
  // Arrays of 128 KiB and more are mapped for themselves and given back whole when freed. The C
  // library would otherwise raise this threshold each time such an array is freed (the initial sea,
  // the set-up's temporaries), serve the run's later arrays from its heap and keep the holes they
  // leave: the process would hold several per cent more than its arrays, which the memory check
  // of a run counts.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  return nerix::run_process(argc, argv,
                            [](const std::vector<std::string>& args) { nerix::main_program(args); });
}
