#pragma once
/// Fifth-order Stokes theory of a steady regular wave.
///
/// One long-crested periodic wave of height H and wavenumber k travelling in a given horizontal
/// direction over water of depth d, to order N = 1..5 in the steepness eps = k H/2. The
/// coefficients are those of J. D. Fenton, "A fifth-order Stokes theory for steady waves",
/// J. Waterway, Port, Coastal and Ocean Eng. 111 (1985) 216-234, written in S = sech(2kd), in the
/// frame where the Eulerian mean current is zero (Stokes' first definition of the wave speed).
/// With theta = kx x + ky y - omega t:
///   k eta = sum_i eps^i sum_j B(i,j) cos(j theta),
///   phi   = C0 sqrt(g/k^3) sum_i eps^i sum_j A(i,j) cosh(j k (d + z)) sin(j theta),
///   omega = sqrt(g k) (C0 + eps^2 C2 + eps^4 C4),
/// where the cos(theta) coefficients are chosen so that the crest-to-trough height is exactly
/// 2 eps/k at every order. At infinite depth cosh(j k (d + z)) becomes exp(j k z) and the
/// coefficients take their limits S -> 0.
///
/// The object is a plain value: built once, read-only afterwards. Order indices i (first) and
/// harmonic indices j (second) are 1-based in the accessors, as in the formulas.
#include <array>

#include "numerics/array2d.hpp"

namespace nerix {

/// Order contributions 1..5 of a quantity (entry i-1 the term of order i).
using stokes_terms = std::array<double, 5>;

/// The closed-form Stokes wave.
class stokes {
 public:
  /// Height `height` [m] (> 0), wavenumber `k` [rad/m], direction of travel `direction` [degrees
  /// from +x towards +y], `order` (stored unchecked; the evaluations require 1..5), water depth
  /// `depth` [m] (<= 0: infinite) and gravity `g` [m/s^2]. A height <= 0 prints
  /// ": Wave height must be larger than zero." and ends the run through `error_stop`; so does an
  /// order of 1..5 whose coefficients are not finite (water so shallow for the length that
  /// S = sech(2kd) rounds to 1), with "Error: The Stokes wave of order ... cannot be formed".
  stokes(double height, double k, double direction, int order, double depth, double g);

  /// Evaluates the wave at t = 0 at every point (x(p,q), y(p,q)) of the coordinate fields: `eta`
  /// the elevation, `psi` the velocity potential on the free surface z = eta, `phi0` the
  /// potential at z = 0, each the sum of the orders 1..order (all four arrays of one shape).
  /// Returns the angular frequency omega [rad/s] of the stored order. An order outside 1..5
  /// prints ": Stokes wave order must be between 1 and 5." and ends the run before any point
  /// is written.
  double evaluate_on_grid(const_field_view x, const_field_view y, field_view eta, field_view psi,
                          field_view phi0) const;

  /// Coefficient of eps^n (n = 0..4; any other n gives 0) of the vertical factor of harmonic j,
  /// cosh(j k (d + eta)) (exp(j k eta) at infinite depth), on the surface whose order
  /// contributions are `eta5` (as returned by `eta_terms`).
  double vertical_taylor_term(int j, const stokes_terms& eta5, int n) const;

  /// Crest-to-trough height [m] of the elevation of the stored order (1..5), its highest less its
  /// lowest value over a wavelength. Where the expansion holds this is the height H the wave was
  /// built with (the odd harmonics' coefficients sum to zero at the trough at every order); in
  /// shallow water the even harmonics outgrow the first and raise secondary crests, and the
  /// height found exceeds H. An order outside 1..5 ends the run as `evaluate_on_grid` does.
  double crest_to_trough_height() const;

  /// Order contributions to eta at (x, y) and time t [m]; entries above `order` are 0.
  stokes_terms eta_terms(double t, double x, double y, int order) const;
  /// Order contributions to the potential at (x, y, z) and time t [m^2/s].
  stokes_terms phi_terms(double t, double x, double y, double z, int order) const;
  /// Order contributions to the potential on the free surface at (x, y) and time t, the
  /// expansion of phi(z = eta) about z = 0 consistent to each order [m^2/s].
  stokes_terms psi_terms(double t, double x, double y, int order) const;

  // ---- Read access -------------------------------------------------------------------------
  int order() const { return order_; }
  double k() const { return k_; }
  double kx() const { return kx_; }
  double ky() const { return ky_; }
  /// Steepness eps = k H/2.
  double eps() const { return eps_; }
  double water_depth() const { return water_depth_; }
  double g() const { return g_; }
  /// True when the deep-water coefficients are in use (see the constructor).
  bool deep_water() const { return deep_; }
  /// Frequency coefficients (C0, 0, C2, 0, C4); entry m-1 multiplies eps^(m-1).
  const stokes_terms& c() const { return c_; }
  /// Contributions of the orders to omega: sqrt(g k) (C0, 0, eps^2 C2, 0, eps^4 C4).
  const stokes_terms& omega_terms() const { return omega_terms_; }
  /// Angular frequency of order `order` (1..5): the sum of omega_terms 1..order.
  double omega(int order) const;
  /// Potential coefficient A(i, j), order i, harmonic j (1-based).
  double a(int i, int j) const { return a_[i - 1][j - 1]; }
  /// Elevation coefficient B(i, j), order i, harmonic j (1-based).
  double b(int i, int j) const { return b_[i - 1][j - 1]; }

 private:
  // Ends the run unless 1 <= order <= 5.
  static void check_order(int order);
  // Whether the coefficients that orders 1..order (1..5) use are all finite.
  bool coefficients_finite(int order) const;
  double phase(double t, double x, double y, int order) const;
  // Order contributions to eta at the phase theta.
  stokes_terms eta_terms_at_phase(double theta, int order) const;
  // The harmonic sums X_m = j sum_l B(m,l) cos(l theta) of the surface (X_m = j k eta_m/eps^m).
  std::array<double, 5> surface_harmonics(int j, const std::array<double, 5>& cos_l, int order) const;
  // Coefficient of eps^n of the vertical factor of harmonic j for the harmonic sums `x`.
  double taylor_term(int j, const std::array<double, 5>& x, int n) const;

  int order_;
  stokes_terms omega_terms_{};
  stokes_terms c_{};
  std::array<double, 5> cosh_jkd_{};
  std::array<double, 5> sinh_jkd_{};
  double a_[5][5] = {};
  double b_[5][5] = {};
  double water_depth_;
  double g_;
  double kx_;
  double ky_;
  double k_;
  double eps_;
  bool deep_ = true;
};

}  // namespace nerix
