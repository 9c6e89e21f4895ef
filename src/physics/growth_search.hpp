#pragma once
/// The search for a wave that grows instead of travelling under the linear model of a
/// variable-depth method, made when the run is set up.
///
/// Linear waves over a bed, on the plain grid, follow
///   eta_t = L psi - d eta,   psi_t = -g eta - d psi,
/// with L the method's Dirichlet-to-Neumann operator (the first vertical derivative of the
/// potential at the still surface) and d(x) >= 0 the damping rate of a wave maker's absorbing
/// zones (0 without a wave maker). Eliminating eta gives psi_tt + 2 d psi_t + (d^2 + g L) psi = 0.
///
/// A symmetric L (method 2; the bottom series of method 1 with one term): without damping a mode
/// exp(-i omega t) has omega^2 = g lambda, lambda an eigenvalue of L, and grows as
/// exp(sqrt(-g lambda) t) for lambda < 0. The search looks for the smallest eigenvalue of the
/// symmetric part of L by Lanczos' method (numerics/lanczos.hpp), preconditioned by the
/// flat-bottom operator of the shallowest depth, and confirms a negative one by a Rayleigh
/// quotient. With damping the energy 1/2 |psi_t|^2 + 1/2 <psi, (d^2 + g L) psi> never grows (the
/// damping takes from it), so no wave grows while d^2 + g L is positive, and one grows when it
/// has a negative eigenvalue (Kelvin, Tait and Chetaev's theorem of damped systems): where L has
/// none neither has d^2 + g L; where L has one, d^2 + g L is searched as a dense matrix, on grids
/// of up to `damped_search_points` points (beyond, the wave of L is named, marked undamped).
///
/// A non-symmetric L (the bottom series of method 1 with two terms or more): its eigenvalues are
/// complex, and a mode grows wherever omega = sqrt(g lambda) is not real, however slightly: the
/// growth sits among the travelling waves, a tiny real part beside their frequencies, where no
/// Krylov iteration finds it in a useful number of steps. The search forms the matrix of the
/// model (n columns, one application of L each; 2n with damping, the state eta and psi) and finds
/// all its eigenvalues with LAPACK (dgeev: Hessenberg reduction and QR), on grids up to
/// `dense_search_order` values of the state.
///
/// A method hands the search its operator as a function (`linear_wave_model`); the search knows
/// nothing of how the operator is formed.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "numerics/array2d.hpp"
#include "numerics/fft.hpp"
#include "numerics/grid.hpp"

namespace nerix {

/// The linear model of a variable-depth method on the plain grid (one-dimensional).
struct linear_wave_model {
  /// eta_t = L psi: `out` (a plain field) receives L applied to the potential whose plain half
  /// spectrum (forward-scaled) is `psi_hat`. L must ignore the mean of the potential (k = 0).
  std::function<void(const_spectrum_view psi_hat, field_view out)> dirichlet_to_neumann;
  /// Acceleration of gravity [m/s^2].
  double g = 9.81;
  /// The shallowest depth of the bed [m]: its flat-bottom operator |k| tanh(h |k|) preconditions
  /// the search.
  double shallowest = 0.0;
  /// Whether L is symmetric to within what the search may neglect (a few parts in a million).
  bool symmetric = true;
  /// The damping rate d(x) of both fields [1/s] at the points of the plain grid; empty: none.
  std::vector<double> damping;
};

/// A wave that grows under the linear model.
struct growing_wave {
  double rate = 0.0;  ///< sigma [1/s]: the mode grows as exp(sigma t)
  /// Where the growth lives: for a symmetric L the point and the wavenumber that contribute most
  /// to the negative energy of the mode found; otherwise the largest elevation of the mode and
  /// its largest Fourier amplitude.
  double x = 0.0;  ///< [m]
  double k = 0.0;  ///< [rad/m]
  /// Whether the rate is the operator's to the search's accuracy (an eigenvalue, or a Ritz value
  /// converged to two digits); otherwise a bound from a search that ran out of steps: the mode
  /// found grows at least this fast, and the fastest faster.
  bool converged = true;
  /// Whether the rate is that of L without the wave maker's damping: on a grid beyond
  /// `damped_search_points` the search does not tell whether the damping zones absorb the wave.
  bool undamped = false;
};

/// What the search found.
struct growth_verdict {
  /// The fastest mode found; nothing when no wave grows, or when the search is undecided.
  std::optional<growing_wave> wave;
  /// false when the search ran out of steps before a verdict: the model is then unchecked.
  bool decided = false;
};

/// The wavenumber of `wave` as a refusal names it: "k = 0.0123 rad/m", and where it is the
/// longest wave of the plain grid `plain`, "k = 0.0123 rad/m, the longest wave of the domain"
/// (a mode that spans the domain: its length is the domain's, not its own).
std::string wavenumber_words(const growing_wave& wave, const grid& plain);

/// Where a refusal that names the rate of L without the wave maker's damping says so: the
/// indented line that the damping zones may absorb the wave, which the search decides only on
/// grids up to `damped_search_points`. Nothing for a wave searched with the damping.
void print_undamped_note(const growing_wave& wave, const grid& plain);

/// The largest state (values of eta and psi together, or of psi alone without damping) whose
/// matrix the search of a non-symmetric model forms: 1024, whose eigenvalues take about 3 s (and
/// 8 MB); 2048 took 19 s. A larger one is not searched (the verdict is undecided).
inline constexpr std::size_t dense_search_order = 1024;

/// The largest grid on which the search of a symmetric model with damping forms d^2 + g L as a
/// matrix (where L alone has a growing wave): 2048 points, whose smallest eigenpair takes about
/// 5 s (and two matrices of 32 MB); 512 points take 0.1 s and 1024 about 1.2 s. The rate of a
/// wave that grows takes a few more eigenpairs.
inline constexpr std::size_t damped_search_points = 2048;

/// The order of the matrix the search of a non-symmetric model forms on a grid of n points: n,
/// or 2n with damping.
std::size_t dense_search_size(std::size_t n, bool damped);

/// The Lanczos vectors the search of a symmetric model keeps on a grid of n points.
int lanczos_steps(int n);

/// Searches `model` on the plain grid `plain` (its FFT layer `fft`) for a growing wave: by
/// Lanczos' method for a symmetric L, the rate found being that of a Rayleigh quotient (the
/// fastest mode grows at least as fast); with damping, where L has a growing wave, by the smallest
/// eigenpair of d^2 + g L and the fastest growth of the damped system; by the eigenvalues of the
/// model's matrix for a non-symmetric L, the fastest growing mode, however slowly it grows (the
/// caller judges its rate). Allocates its work (up to 64 MB of Lanczos vectors, two matrices of
/// `damped_search_points` squared values, or two of `dense_search_order` squared); for the
/// set-up only. Hears a stop request between its steps.
growth_verdict search_growing_wave(const linear_wave_model& model, const grid& plain, fft_layer& fft);

}  // namespace nerix
