#pragma once
/// The search for a wave that grows instead of travelling under the linear model of a
/// variable-depth method, made when the run is set up.
///
/// Linear waves over a bed, on the plain grid, follow
///   eta_t = L psi,   psi_t = -g eta,
/// with L the method's Dirichlet-to-Neumann operator (the first vertical derivative of the
/// potential at the still surface). A mode exp(-i omega t) has omega^2 = g lambda, lambda an
/// eigenvalue of L: a negative eigenvalue is a wave that grows as exp(sqrt(-g lambda) t). The
/// search looks for the smallest eigenvalue of the symmetric part of L by Lanczos' method
/// (numerics/lanczos.hpp), preconditioned by the flat-bottom operator of the shallowest depth, and
/// confirms a negative one on L itself.
///
/// A method hands the search its operator as a function (`linear_wave_model`); the search knows
/// nothing of how the operator is formed. Its steps (start vector, preconditioning, the Lanczos
/// iteration, confirmation of a mode on L, acceptance) are separate functions in
/// growth_search.cpp, so that another kind of model, one whose L is not symmetric or one with
/// damping terms in its equations, is a change of the model and of the steps it needs, not of the
/// rest.
#include <functional>
#include <optional>

#include "numerics/array2d.hpp"
#include "numerics/fft.hpp"
#include "numerics/grid.hpp"

namespace nerix {

/// The linear model of a variable-depth method on the plain grid (one-dimensional).
struct linear_wave_model {
  /// eta_t = L psi: `out` (a plain field) receives L applied to the potential whose plain half
  /// spectrum (forward-scaled) is `psi_hat`. L must ignore the mean of the potential (k = 0) and
  /// be symmetric to within what the search may neglect (a few parts in a million).
  std::function<void(const_spectrum_view psi_hat, field_view out)> dirichlet_to_neumann;
  /// Acceleration of gravity [m/s^2].
  double g = 9.81;
  /// The shallowest depth of the bed [m]: its flat-bottom operator |k| tanh(h |k|) preconditions
  /// the search.
  double shallowest = 0.0;
};

/// A wave that grows under the linear model.
struct growing_wave {
  double rate = 0.0;  ///< sigma [1/s]: the mode grows as exp(sigma t), omega^2 = -sigma^2
  double x = 0.0;     ///< position of the mode's largest elevation [m]
  double k = 0.0;     ///< wavenumber of the mode's largest Fourier amplitude [rad/m]
};

/// What the search found.
struct growth_verdict {
  /// The fastest mode found; nothing when no wave grows, or when the search is undecided.
  std::optional<growing_wave> wave;
  /// false when the search ran out of steps before a verdict: the model is then unchecked.
  bool decided = false;
};

/// Searches `model` on the plain grid `plain` (its FFT layer `fft`) for a growing wave. The
/// rate found is that of a Rayleigh quotient of L, so the fastest mode grows at least as fast.
/// Allocates its work (up to 64 MB of Lanczos vectors); for the set-up only. Hears a stop
/// request between its steps.
growth_verdict search_growing_wave(const linear_wave_model& model, const grid& plain, fft_layer& fft);

}  // namespace nerix
