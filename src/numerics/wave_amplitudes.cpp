/*
 * Converts full-layout complex wave amplitudes into the half spectra of elevation and surface
 * potential, pairing each a(k) with the conjugate of its mirror a(-k).
 */
#include "numerics/wave_amplitudes.hpp"

#include <cassert>

namespace nerix {

void amplitudes_to_spectral(const grid& g, const_spectrum_view a, spectrum_view eta_hat,
                            spectrum_view psi_hat) {
  const int nx = g.nx;
  const int ny = g.ny;
  assert(a.nx() == nx && a.ny() == ny);
  assert(eta_hat.nx() == g.nxh && eta_hat.ny() == ny);
  assert(psi_hat.nx() == g.nxh && psi_hat.ny() == ny);
  for (int j = 0; j < ny; ++j) {
    const int j_mirror = mirror_index(j, ny);
    for (int i = 0; i < g.nxh; ++i) {
      // At i = 0, j = 0 the partner is conj a(0,0), so sum is 2 Re a and diff is 2i Im a.
      const complex partner = std::conj(a(mirror_index(i, nx), j_mirror));
      const complex sum = a(i, j) + partner;
      const complex diff = a(i, j) - partner;
      const double s_eta = g.sqrt_omega_2g(i, j);
      const double s_psi = g.sqrt_g_2omega(i, j);  // 0 at k = 0
      eta_hat(i, j) = complex(sum.real() * s_eta, sum.imag() * s_eta);
      psi_hat(i, j) = complex(s_psi * diff.imag(), -s_psi * diff.real());  // -i s (re + i im)
    }
  }
}

}  // namespace nerix
