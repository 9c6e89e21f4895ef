#include "hosm/hosm_components.hpp"

#include <utility>

#include "framework/fatal.hpp"
#include "framework/listing.hpp"
#include "physics/breaking.hpp"
#include "physics/depth.hpp"
#include "physics/influx.hpp"

namespace nerix {
namespace {

// Transforms of the dealiased grid for a component that was not handed the run's FFT layer.
// Held as a base of the component (base-from-member), so it is built before the component and
// destroyed after it.
struct own_dealiased_layer {
  explicit own_dealiased_layer(const grid& dealiased)
      : layer(dealiased.nx, dealiased.ny, dealiased.nx, dealiased.ny) {}
  fft_layer layer;
};

template <class component>
class with_own_layer final : private own_dealiased_layer, public component {
 public:
  template <class... args>
  explicit with_own_layer(const grid& dealiased, args&&... a)
      : own_dealiased_layer(dealiased), component(std::forward<args>(a)..., layer) {}
};

}  // namespace

std::unique_ptr<hosm_breaking> make_hosm_breaking(const input_parameters& input, const grid& dealiased,
                                                  fft_layer* fft) {
  switch (input.NML.BREAKING) {
    case 1:
    case 2:
    case 3:
      return nullptr;
    case 4:
    case 5:
    case 6:
      if (fft != nullptr) return std::make_unique<breaking>(input, dealiased, *fft);
      return std::make_unique<with_own_layer<breaking>>(dealiased, input, dealiased);
    default:
      print_line("Error: Unknown breaking treatment BREAKING = ", input.NML.BREAKING, ".");
      error_stop();
  }
}

std::unique_ptr<hosm_depth> make_hosm_depth(const input_parameters& input, const grid& plain,
                                            const grid& dealiased, fft_layer* fft) {
  if (input.NML.VARDEPTH != 1 && input.NML.VARDEPTH != 2) {
    print_line("Error: Unknown variable-depth method VARDEPTH = ", input.NML.VARDEPTH, ".");
    error_stop();
  }
  if (fft != nullptr) return std::make_unique<depth>(input, plain, dealiased, *fft);
  return std::make_unique<with_own_layer<depth>>(dealiased, input, plain, dealiased);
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
