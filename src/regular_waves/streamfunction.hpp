#pragma once
/// Stream-function (Fourier) solution of a steady regular wave of permanent form.
///
/// The fully nonlinear steady-wave problem in the Fourier approximation of M. M. Rienecker and
/// J. D. Fenton, "A Fourier approximation method for steady water waves", J. Fluid Mech. 104
/// (1981) 119-137, and J. D. Fenton, "The numerical solution of steady water wave problems",
/// Computers & Geosciences 14 (1988) 357-368.
///
/// Nondimensional form: lengths over the depth d, velocities over sqrt(g d). Z is measured up from
/// the bed (mean surface at Z = 1), X along the direction of travel in the frame moving with the
/// wave, a crest at X = 0. In that frame the stream function is
///   psi(X, Z) = -B0 Z + sum_{j=1..N} B_j sinh(j kd Z)/cosh(j kd) cos(j kd X),
/// B0 the wave speed (the Eulerian mean current is zero in the fixed frame). Unknowns: B0,
/// B_1..B_N, the surface heights eta_0..eta_N at the collocation points X_m = m pi/(N kd) (crest
/// to trough), the flux Q (psi = -Q on the surface) and the Bernoulli constant R; equations: the
/// surface is a streamline and satisfies Bernoulli's equation at every collocation point, the mean
/// surface height over the wavelength is 1, and the crest-to-trough height is H/d. They are solved
/// by Newton's method (exact Jacobian, LAPACK dgesv, half steps), raising the height to H in a
/// few steps from a small wave.
///
/// The result is kept as samples over one wavelength at x_i = i L/(2N), i = 0..2N-1, a crest at
/// i = 0: the elevation about the mean level, the velocity potential on the surface and at z = 0,
/// and the angular frequency. At infinite depth (depth <= 0) the depth is taken as 100/k.
#include <span>
#include <utility>
#include <vector>

#include "numerics/array2d.hpp"

namespace nerix {

/// Crest-to-trough height over the depth (H/d, the depth at infinite depth 100/k) below which the
/// Newton iteration holds the corrections of the wave's shape (B_1..B_N and the surface heights)
/// to a tolerance in proportion to the height, tolerance * (H/d)/streamfunction_low_wave, so that
/// a low wave is solved to the same fraction of its height (about 1e-4) as a wave of this height
/// is by the tolerance alone. The speed, flux and Bernoulli constant keep the tolerance itself.
inline constexpr double streamfunction_low_wave = 1e-4;

/// The lowest H/d the stream-function solution resolves in double precision: its surface heights
/// are counted from the bed, and the wave speed is lost in round-off as H/d goes to 0.
inline constexpr double streamfunction_lowest_wave = 1e-9;

/// The stream-function wave; solved completely by the constructor.
class streamfunction {
 public:
  /// Solves the wave of height `height` [m], wavenumber `k` [rad/m], direction `direction`
  /// [degrees], `n_terms` >= 1 Fourier terms, depth `depth` [m] (<= 0: infinite) and gravity `g`.
  /// A height <= 0 ends the run through the run-time error stop with the text
  /// ": Wave height must be larger than zero.", a height below `streamfunction_lowest_wave`
  /// depths through `error_stop` ("Error: wave_height = ... is too low for the stream-function
  /// solution in double precision:" and the reason). A singular Newton matrix ("Error in LAPACK
  /// dgesv, info = "), a surface leaving 0.1..2 depths above the bed, a correction that is not finite or
  /// a last correction still above the tolerance after the last height step (each reported with
  /// "Error: Optimization did not converge." and a line of detail), or a converged surface that
  /// does not fall from crest to trough (several crests per wavelength: "Error: The
  /// stream-function iteration converged to another wave than the one asked for:") end the run
  /// through `error_stop`. On success prints "Fenton optimization converged: error <" and the
  /// size of the last Newton correction.
  streamfunction(double height, double k, double direction, int n_terms, double depth, double g);

  /// The wave at t = 0 at the points (x(p,q), y(p,q)) (all arrays of one shape): `eta` the
  /// elevation about the mean level, `phi_surface` the potential on the free surface,
  /// `phi_mean_level` the potential at z = 0. Returns omega [rad/s]. On a one-dimensional field
  /// (ny = 1) of 2N points the stored samples are copied (they are the values at x_i = i L/(2N));
  /// otherwise the trigonometric interpolant of the samples is evaluated at every point along the
  /// direction of travel.
  double evaluate_on_grid(const_field_view x, const_field_view y, field_view eta, field_view phi_surface,
                          field_view phi_mean_level) const;

  /// Least and greatest crest-to-trough height [m] of the wave as a model carries it on the grid
  /// of 2N points per wavelength. The trigonometric interpolant of the 2N elevation samples has
  /// harmonics 0..N, the N-th on the grid's Nyquist wavenumber. Harmonics 0..N-1 travel with the
  /// wave; their sum is H0 high from crest to trough. The Nyquist harmonic, of amplitude a_N,
  /// cannot travel with them (only its projection on the grid's Nyquist modes is kept), so
  /// whatever it adds at any time and point lies within +-|a_N|, and the surface shown is between
  /// H0 - 2|a_N| and H0 + 2|a_N| high. The samples themselves are exactly H apart from crest to
  /// trough; a series too short for the wave swings beyond them in between or leaves much in a_N.
  std::pair<double, double> crest_to_trough_heights() const;

  /// Sets `x` (2N+4) to the linear wave of nondimensional height `h1`.
  void initial_guess(std::span<double> x, double h1) const;
  /// Newton's method on `x`, raising the height to H/d in `n_steps` equal steps; each step ends
  /// at the first correction below `tolerance()` whose components of the wave's shape are also
  /// below `shape_tolerance()`. Ends the run on failure (see the constructor). Returns the size
  /// of the last correction.
  double newton_solve(std::span<double> x, int n_steps) const;
  /// Residuals `f` (2N+4) of the equations at `x` for the crest-to-trough height `h_target`, and
  /// their exact Jacobian `jac` ((2N+4)^2, column-major, first index the equation).
  void residual_and_jacobian(std::span<const double> x, double h_target, std::span<double> f,
                             std::span<double> jac) const;

  // ---- Read access -------------------------------------------------------------------------
  double k() const { return k_; }
  /// Direction of travel [rad].
  double theta() const { return theta_; }
  double h_over_d() const { return h_over_d_; }
  double kd() const { return kd_; }
  /// Linear wave speed over sqrt(g d): sqrt(tanh(kd)/kd).
  double c0() const { return c0_; }
  /// Depth used [m]: the given one, or 100/k at infinite depth.
  double depth() const { return depth_; }
  double tolerance() const { return tolerance_; }
  /// Tolerance of the corrections of B_1..B_N and the surface heights: `tolerance()` scaled
  /// down for waves lower than `streamfunction_low_wave` depths.
  double shape_tolerance() const { return shape_tolerance_; }
  int n_terms() const { return n_terms_; }
  int n_equations() const { return n_equations_; }
  int max_iterations() const { return max_iterations_; }
  /// Number of height steps chosen for this wave.
  int n_height_steps() const { return n_steps_; }
  /// The converged solution vector (B0, B_1..B_N, eta_0..eta_N, Q, R), nondimensional.
  const std::vector<double>& solution() const { return solution_; }
  /// Elevation samples about the mean level at x_i = i L/(2N) [m].
  const std::vector<double>& eta() const { return eta_; }
  /// Potential on the surface at the same points [m^2/s].
  const std::vector<double>& phi_surface() const { return phi_surface_; }
  /// Potential at z = 0 at the same points [m^2/s].
  const std::vector<double>& phi_mean_level() const { return phi_mean_level_; }
  /// Angular frequency [rad/s].
  double omega() const { return omega_; }

 private:
  // Ends the run unless the solved surface falls from the crest all the way to the trough (one
  // crest per wavelength, ripples within `computed_height_tolerance` of the height aside).
  void check_single_crest() const;
  // Ends the run for a wave below `streamfunction_lowest_wave` depths, naming the reason.
  [[noreturn]] void refuse_too_low(double height, bool infinite_depth) const;

  double k_;
  double theta_;
  double h_over_d_;
  double kd_;
  double c0_;
  double mean_level_ = 1.0;
  // Convergence tolerance of the Newton iteration on its largest correction:
  // 9.99999993922529e-09, the float nearest 1e-8. The iteration stops at the first correction
  // below it, so the wave (and the results of "Fenton") depend on this exact value.
  double tolerance_ = static_cast<double>(1.0e-8f);
  double shape_tolerance_ = tolerance_;
  double relaxation_ = 0.5;
  double depth_;
  int n_terms_;
  int n_equations_;
  int max_iterations_ = 500;
  int n_steps_ = 3;
  std::vector<double> jkd_;       // j kd, j = 1..N
  std::vector<double> x_colloc_;  // X_m = m pi/(N kd), m = 0..N
  std::vector<double> solution_;
  std::vector<double> eta_;
  std::vector<double> phi_surface_;
  std::vector<double> phi_mean_level_;
  double omega_ = 0.0;
};

}  // namespace nerix
