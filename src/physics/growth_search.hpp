#pragma once
/// The search for a wave that grows instead of travelling under the linear model of a
/// variable-depth method, made when the run is set up.
///
/// Linear waves over a bed, on the plain grid, follow
///   eta_t = L psi - d eta,   psi_t = -g eta - d psi,
/// with L the method's Dirichlet-to-Neumann operator (the first vertical derivative of the
/// potential at the still surface) and d(x) >= 0 the damping rate of a wave maker's absorbing
/// zones (0 without a wave maker). Eliminating eta gives psi_tt + 2 d psi_t + (d^2 + g L) psi = 0,
/// and a mode exp(s t) of the state exists exactly where
///   Q(s) = (s + d)^2 + g L
/// is singular. A wave grows where Re s > 0.
///
/// A symmetric L (method 2; the bottom series of method 1 with one or two terms): the energy
/// 1/2 |psi_t|^2 + 1/2 <psi, (d^2 + g L) psi> never grows (the damping takes from it), so a wave
/// grows exactly when d^2 + g L has a negative eigenvalue (Kelvin, Tait and Chetaev's theorem of
/// damped systems; without damping, omega^2 = g lambda < 0), and then every growing s is real. The
/// search finds the largest real root s of det Q(s) = 0 by the smallest eigenvalue mu(s) of
/// S Q(s) S, which rises through zero once, at that root, S a spectral multiplier that makes the
/// operator's spectrum compact (Sylvester's law of inertia: S Q S has as many negative eigenvalues
/// as Q). ARPACK's Lanczos method (numerics/arpack.hpp) finds mu within a few tens of products on
/// any grid; the operator is never formed.
///
/// A non-symmetric L (the bottom series of method 1 with three terms or more): its eigenvalues
/// come in complex pairs, and a mode grows wherever sqrt(-g lambda) is not imaginary, however
/// slightly: a slow growth sits among the travelling waves, a tiny real part beside their
/// frequencies, where no Krylov iteration resolves it in fewer steps than the state has values.
/// On a state of up to `dense_search_order` values the search forms the matrix of the model and
/// finds all its eigenvalues with LAPACK's QR algorithm. On a larger state it finds the waves that
/// grow fast beside the grid's frequencies by the eigenvalues of largest real part of the state's
/// own operator (ARPACK's Arnoldi method), and, where none grows fast, the real growth as for a
/// symmetric L (Arnoldi on S Q(s) S); a complex pair that grows slower than the first resolves is
/// left to the run's own judgement of its energy (on the step of 20 m to 1 m with MB 8: e-folding
/// in 54.8 s on 640 points and 30.7 s on 768, among frequencies up to 2.3 and 2.5 rad/s).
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
  /// The shallowest depth of the bed [m]: its flat-bottom operator g |k| tanh(h |k|)
  /// preconditions the search.
  double shallowest = 0.0;
  /// Whether L is symmetric to within what the search may neglect (a few parts in a million), in
  /// the sense of `nyquist_weight`.
  bool symmetric = true;
  /// The damping rate d(x) of both fields [1/s] at the points of the plain grid; empty: none.
  std::vector<double> damping;
  /// The weight W of the plain grid's Nyquist wavenumber in L (1 at every other): L = W M with M
  /// symmetric. An operator formed on a finer dealiased grid has W = 2 on an even plain grid (see
  /// `padded_nyquist_weight`); its matrix is then not symmetric, though its eigenvalues are those
  /// of the symmetric W^(1/2) M W^(1/2), on which the search of real growth iterates.
  double nyquist_weight = 1.0;
};

/// The Nyquist weight of an operator formed on the dealiased grid `dealiased` between the padding
/// of the plain spectrum and its truncation (fft_layer): the padding splits the plain grid's Nyquist
/// cosine into halves of the dealiased modes at +-kN, and the truncation samples the cosine of kN
/// at the plain points, where its sine vanishes, so the way back weighs that wavenumber twice
/// against the way there: 2 on an even plain grid finer dealiased, else 1.
double padded_nyquist_weight(const grid& plain, const grid& dealiased);

/// A wave that grows under the linear model.
struct growing_wave {
  double rate = 0.0;  ///< sigma [1/s]: the mode grows as exp(sigma t)
  /// Where the growth lives: for a real growth the point and the wavenumber that contribute most
  /// to the negative energy of its mode under L; for a complex pair the largest elevation of the
  /// mode and its largest Fourier amplitude.
  double x = 0.0;  ///< [m]
  double k = 0.0;  ///< [rad/m]
  /// Whether the rate is the model's to the search's accuracy; otherwise an estimate (a real growth
  /// whose root the search did not reach within its steps, at least this fast; a fast growth whose
  /// eigenpair ARPACK resolved to a few per cent only, over a series whose rounding swamps it).
  bool converged = true;
};

/// What the search found.
struct growth_verdict {
  /// The fastest mode found; nothing when no wave grows, or when the search is undecided.
  std::optional<growing_wave> wave;
  /// false when the search could not reach a verdict: the model is then unchecked.
  bool decided = false;
  /// Operator products (applications of L) the search made.
  long long products = 0;
};

/// The wavenumber of `wave` as a refusal names it: "k = 0.0123 rad/m", and where it is the
/// longest wave of the plain grid `plain`, "k = 0.0123 rad/m, the longest wave of the domain"
/// (a mode that spans the domain: its length is the domain's, not its own).
std::string wavenumber_words(const growing_wave& wave, const grid& plain);

/// The largest state (values of eta and psi together, or of psi alone without damping) whose
/// matrix the search of a non-symmetric model forms: 512, whose eigenvalues take about 0.4 s
/// (and 6 MB); 1024 took 3 to 5 s.
inline constexpr std::size_t dense_search_order = 512;

/// The order of the matrix the search of a non-symmetric model forms on a grid of n points: n,
/// or 2n with damping.
std::size_t dense_search_size(std::size_t n, bool damped);

/// The values (doubles) the search of a model holds at its largest on a grid of n points: the
/// Lanczos or Arnoldi basis and ARPACK's work, the work fields, and for a non-symmetric model the
/// dense matrices (on a state of up to `dense_search_order` values) or the Arnoldi basis of the
/// state (beyond).
double growth_search_values(std::size_t n, bool symmetric, bool damped);

/// Searches `model` on the plain grid `plain` (its FFT layer `fft`) for a growing wave, the
/// fastest, however slowly it grows (the caller judges its rate); see the file comment for how.
/// Allocates its work (`growth_search_values`); for the set-up only. Hears a stop request at
/// every product of the operator.
growth_verdict search_growing_wave(const linear_wave_model& model, const grid& plain, fft_layer& fft);

}  // namespace nerix
