#include "framework/stop_request.hpp"

#include "framework/fatal.hpp"
#include "framework/listing.hpp"

namespace nerix {

void stop_run_on_signal(double t) {
  const int signal_number = stop_signal();
  const std::string line = free_line("Run stopped by ", signal_name(signal_number), " at t = ", t,
                                     "; the output files end with the last whole output step before it.");
  print_record(line);
  listing().flush();
  // The shells' convention for a process ended by a signal: 128 + its number.
  throw fatal_stop(128 + signal_number, true, line.substr(1));
}

}  // namespace nerix
