#include "hosm/hosm_components.hpp"

#include "framework/fatal.hpp"
#include "framework/listing.hpp"

namespace nerix {

// The concrete breaking, depth and influx components are not part of this version of the
// program. Until they are, an input that selects one ends the run here with one line naming the
// key, instead of running a different model than the one asked for.

std::unique_ptr<hosm_breaking> make_hosm_breaking(const input_parameters& input, const grid& /*dealiased*/) {
  const int kind = input.NML.BREAKING;
  if (kind >= 1 && kind <= 3) return nullptr;
  print_line("Error: BREAKING = ", kind, " is not available in this version of the program.");
  error_stop();
}

std::unique_ptr<hosm_depth> make_hosm_depth(const input_parameters& input, const grid& /*plain*/,
                                            const grid& /*dealiased*/) {
  print_line("Error: VARDEPTH = ", input.NML.VARDEPTH, " is not available in this version of the program.");
  error_stop();
}

std::unique_ptr<hosm_influx> make_hosm_influx(const input_parameters& input, const grid& /*plain*/,
                                              std::optional<std::span<const double>> /*local_depth*/) {
  print_line("Error: INFLUXING = ", input.NML.INFLUXING, " is not available in this version of the program.");
  error_stop();
}

}  // namespace nerix
