/*
 * Both stops flush the listing, then throw fatal_stop with status 1; only error_stop asks the
 * entry to end the framework.
 */
#include "framework/fatal.hpp"

#include "framework/listing.hpp"

namespace nerix {

void error_stop() {
  listing().flush();
  throw fatal_stop(fatal_exit_status, true, {});
}

void runtime_error_stop(std::string_view stop_text) {
  listing().flush();
  throw fatal_stop(fatal_exit_status, false, std::string(stop_text));
}

}  // namespace nerix
