/*
 * Every form of the sea at rest is zero: new nx by ny arrays for both spectra, and zeros written
 * over both caller fields.
 */
#include "initial_conditions/initial_condition_rest.hpp"

#include <algorithm>

namespace nerix {

field2d initial_condition_rest::amplitude_spectrum() const {
  return field2d(plain_grid().nx, plain_grid().ny);
}

spectrum2d initial_condition_rest::spectral_amplitudes() const {
  return spectrum2d(plain_grid().nx, plain_grid().ny);
}

void initial_condition_rest::initial_surface_into(field_view eta, field_view psi) const {
  // The caller's views are overwritten in place, whatever they held before.
  std::fill(eta.span().begin(), eta.span().end(), 0.0);
  std::fill(psi.span().begin(), psi.span().end(), 0.0);
}

}  // namespace nerix
