/*
 * Computes a regular Stokes wave once, when the object is built, and keeps its elevation and
 * surface potential. initial_surface_into copies those two fields out. spectral_amplitudes splits
 * them into travelling waves and zeroes round-off, and amplitude_spectrum is derived from that
 * result. Every call therefore starts from the same stored fields.
 */
#include "initial_conditions/initial_condition_stokes.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "regular_waves/stokes.hpp"

namespace nerix {

initial_condition_stokes::initial_condition_stokes(const input_parameters& input, const grid& plain,
                                                   fft_layer& fft, random_stream& random)
    : initial_condition(input, plain, fft, random), eta_(plain.nx, plain.ny), psi_(plain.nx, plain.ny) {
  const auto& nml = input.NML;
  // The wavenumber is 2 pi / WAVE_LENGTH; a 100 m wave gives k of about 0.0628 rad/m.
  const double k = 6.283185307179586 / nml.WAVE_LENGTH;
  const stokes wave(nml.WAVE_HEIGHT, k, nml.WAVE_DIR, nml.ORDER, h(), g());
  // The potential at z = 0 and the frequency are not kept: the spectral solvers start from the
  // elevation and the surface potential alone.
  field2d phi0(plain.nx, plain.ny);
  wave.evaluate_on_grid(plain.x, plain.y, eta_, psi_, phi0);
}

void initial_condition_stokes::initial_surface_into(field_view eta, field_view psi) const {
  // These size checks run only in debug builds; the copies below assume views of the grid's size.
  assert(eta.nx() == eta_.nx() && eta.ny() == eta_.ny());
  assert(psi.nx() == psi_.nx() && psi.ny() == psi_.ny());
  std::copy(eta_.begin(), eta_.end(), eta.data());
  std::copy(psi_.begin(), psi_.end(), psi.data());
}

void clear_amplitude_round_off(spectrum_view a) {
  // Coefficients whose modulus is below amplitude_round_off become exactly 0, so transform residue
  // does not show up as small nonzero modes.
  for (complex& v : a.span())
    if (initial_condition::modulus(v) < amplitude_round_off) v = complex(0.0, 0.0);  // a NaN modulus stays
}

spectrum2d initial_condition_stokes::spectral_amplitudes() const {
  spectrum2d a = surface_to_amplitudes(eta_, psi_);
  // Cleared on every call, so amplitude_spectrum sees the same cleaned amplitudes.
  clear_amplitude_round_off(a);
  return a;
}

field2d initial_condition_stokes::amplitude_spectrum() const {
  return variance_of_amplitudes(spectral_amplitudes());
}

// Returns the sea through the base interface, so callers can choose it by ITYPE like the other sea
// states.
std::unique_ptr<initial_condition> make_initial_condition_stokes(const input_parameters& input,
                                                                 const grid& plain, fft_layer& fft,
                                                                 random_stream& random) {
  return std::make_unique<initial_condition_stokes>(input, plain, fft, random);
}

}  // namespace nerix
