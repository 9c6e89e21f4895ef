#pragma once
/// Complex wave amplitudes and the half spectra of the free surface.
///
/// A set of linear waves on a grid is held as complex amplitudes a(k) on the full layout (nx, ny),
/// kx and ky both in transform order: a(k) is the amplitude of the component with wave vector k
/// travelling along k. The elevation eta and the surface velocity potential psi of that set are
///   eta_hat(k) = sqrt(omega/2g) (a(k) + conj a(-k)),
///   psi_hat(k) = -i sqrt(g/2omega) (a(k) - conj a(-k)),
/// on the half layout (nx/2+1, ny), omega the linear angular frequency of |k|. A single
/// a(k) = A sqrt(g/2omega) exp(i phi) with a(-k) = 0 gives eta = A cos(k.x + phi) and
/// psi = (g/omega) A sin(k.x + phi). Both the initial conditions and the wave models use this one
/// conversion.
#include "numerics/array2d.hpp"
#include "numerics/grid.hpp"

namespace nerix {

/// Full-layout index of the wave vector -k for full-layout index `i` of an axis of `n` entries
/// (0-based): 0 stays 0, otherwise n - i.
inline int mirror_index(int i, int n) { return i == 0 ? 0 : n - i; }

/// Half spectra of eta and psi (`eta_hat`, `psi_hat`: (nxh, ny), overwritten) of the amplitudes
/// `a` (nx, ny, full layout), with the factors `grid::sqrt_omega_2g` and `grid::sqrt_g_2omega`
/// of `g` (both 0 at k = 0, so the mean level is always 0). A self-mirrored mode (k = 0 or a
/// Nyquist wavenumber) gets 2 Re a in eta and 2i Im a in psi before its factors.
void amplitudes_to_spectral(const grid& g, const_spectrum_view a, spectrum_view eta_hat,
                            spectrum_view psi_hat);

}  // namespace nerix
