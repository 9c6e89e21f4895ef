#include "initial_conditions/initial_condition_stokes.hpp"

#include "framework/fatal.hpp"
#include "framework/listing.hpp"

namespace nerix {

// The Stokes wave needs the regular-wave solutions, which this build does not have yet: a run
// that asks for it ends here, before any state is made.
std::unique_ptr<initial_condition> make_initial_condition_stokes(const input_parameters&, const grid&,
                                                                 fft_layer&, random_stream&) {
  print_line("The Stokes-wave initial condition (itype = 101) is not available in this build.");
  error_stop();
}

}  // namespace nerix
