#include "framework/stop_request.hpp"

#include <string>

#include "framework/fatal.hpp"
#include "framework/format.hpp"
#include "framework/listing.hpp"

namespace nerix {
namespace {

// The line on the listing and standard error, then the fatal path with the shells' convention
// for a process ended by a signal: 128 + its number.
[[noreturn]] void end_stopped_run(int signal_number, const std::string& line) {
  print_shown_record(line);  // the entry writes it to standard error
  listing().flush();
  throw fatal_stop(128 + signal_number, true, line.substr(1));
}

}  // namespace

void throw_stop_requested() { throw stop_requested{}; }

void throw_stop_requested_at(double t) { throw stop_requested{t}; }

void stop_run_on_signal(double t, bool steps_written) {
  const int signal_number = stop_signal();
  // Before the first output step the SWD file and its echo have not been touched: an earlier
  // pair of this name is as it was, and none is left where there was none.
  end_stopped_run(signal_number,
                  steps_written
                      ? free_line("Run stopped by ", signal_name(signal_number), " at t = ", time_text(t),
                                  "; the output files end with the last whole output step before it.")
                      : free_line("Run stopped by ", signal_name(signal_number), " at t = ", time_text(t),
                                  ", before its first output step: no step was written, and earlier "
                                  "output files of this name are kept."));
}

void stop_run_during_setup() {
  const int signal_number = stop_signal();
  end_stopped_run(signal_number, free_line("Run stopped by ", signal_name(signal_number),
                                           " during the set-up, before its first output step."));
}

}  // namespace nerix
