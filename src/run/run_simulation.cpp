#include "run/run_simulation.hpp"

#include "framework/listing.hpp"

namespace nerix {

// Stand-in until the run driver exists: says so and reports a failed run, so the program ends
// with a non-zero exit status instead of pretending to have simulated anything.
int run_simulation(const input_parameters& /*in*/, std::string_view /*version*/) {
  print_line("run_simulation: the run driver is not built yet; nothing was simulated.");
  return 1;
}

}  // namespace nerix
