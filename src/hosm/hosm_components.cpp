/*
 * Turns the input's BREAKING, VARDEPTH and INFLUXING numbers into concrete components; an unknown
 * number prints one error line and calls error_stop, and the caller owns each returned object.
 */
#include "hosm/hosm_components.hpp"

#include <cassert>

#include "framework/fatal.hpp"
#include "framework/listing.hpp"
#include "physics/breaking.hpp"
#include "physics/depth.hpp"
#include "physics/influx.hpp"

namespace nerix {

std::unique_ptr<hosm_breaking> make_hosm_breaking(const input_parameters& input, const grid& dealiased,
                                                  fft_layer* fft) {
  // Values 1 to 3 give an empty pointer, so the caller must test it before use; only 4 to 6 build
  // a component and need the FFT layer.
  switch (input.NML.BREAKING) {
    case 1:
    case 2:
    case 3:
      return nullptr;
    case 4:
    case 5:
    case 6:
      assert(fft != nullptr);
      return std::make_unique<breaking>(input, dealiased, *fft);
    default:
      print_line("Error: Unknown breaking treatment BREAKING = ", input.NML.BREAKING, ".");
      error_stop();
  }
}

std::unique_ptr<hosm_depth> make_hosm_depth(const input_parameters& input, const grid& plain,
                                            const grid& dealiased, fft_layer* fft) {
  // The option is checked before the FFT assert, so an unknown value is reported by its own error
  // line and not by a failed assertion.
  if (input.NML.VARDEPTH != 1 && input.NML.VARDEPTH != 2) {
    print_line("Error: Unknown variable-depth method VARDEPTH = ", input.NML.VARDEPTH, ".");
    error_stop();
  }
  assert(fft != nullptr);
  return std::make_unique<depth>(input, plain, dealiased, *fft);
}

std::unique_ptr<hosm_influx> make_hosm_influx(const input_parameters& input, const grid& plain,
                                              std::optional<std::span<const double>> local_depth) {
  if (input.NML.INFLUXING != 1) {
    print_line("Error: Unknown influx option INFLUXING = ", input.NML.INFLUXING, ".");
    error_stop();
  }
  return std::make_unique<influx>(input, plain, local_depth);
}

}  // namespace nerix
