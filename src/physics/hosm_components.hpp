#pragma once
/// The interfaces of the optional physics components of the HOSM model: the breaking treatment
/// acting in the right-hand side, the variable-depth vertical velocity and the wave-maker influx.
///
/// The model owns the components it builds (one `std::unique_ptr` each, empty when not selected)
/// and calls them only through these interfaces, at the places where its right-hand side needs
/// them. The concrete components live beside this header (breaking.hpp, depth.hpp, influx.hpp);
/// the model's factories choose them (hosm/hosm_components.hpp).
///
/// Arrays: "dealiased" fields are (nxd, nyd) of the dealiased grid and spectra (nxd/2+1, nyd);
/// "plain" fields are (nx, ny) of the plain grid; x fastest, 0-based (numerics/array2d.hpp).
/// Spectra carry the FFT layer's scaling (forward transform divided by the number of points).
/// Calls made from the right-hand side allocate nothing: every component owns its scratch.
#include <span>

#include "numerics/array2d.hpp"

namespace nerix {

/// Breaking treatment acting inside the right-hand side (`BREAKING` 4, 5, 6), on the dealiased
/// grid. It may keep state of its own between calls (the time of its last crest search).
class hosm_breaking {
 public:
  virtual ~hosm_breaking() = default;
  /// Peak detector (`BREAKING` 4): eta, eta_x, psi_x and eta_t (the full elevation derivative
  /// before any ramp) are dealiased fields, eta_hat the elevation spectrum; fills `rhs_term`.
  virtual void breaking_from_peaks(const_field_view eta, const_spectrum_view eta_hat, const_field_view eta_x,
                                   const_field_view psi_x, const_field_view eta_t) = 0;
  /// Crest detector (`BREAKING` 5, 6) at time t (any time the integrator chooses); fills
  /// `rhs_term`.
  virtual void breaking_from_crests(double t, const_field_view eta, const_spectrum_view eta_hat,
                                    const_field_view eta_x, const_field_view psi_x) = 0;
  /// The term filled by the last call (dealiased field). `BREAKING` 4 adds it to the potential
  /// derivative; 5 and 6 weight the second derivatives of eta and psi by twice it.
  virtual const_field_view rhs_term() const = 0;
};

/// Vertical velocity over a variable bottom (`VARDEPTH` 1, 2; one-dimensional runs).
class hosm_depth {
 public:
  virtual ~hosm_depth() = default;
  /// The bathymetry depth at every x of the plain grid (nx values).
  virtual std::span<const double> depth_x() const = 0;
  /// Prepares the method before any output: the tables of method 2 for the peak angular
  /// frequency omegap (a value <= 0 ends the run with the component's own message); then, for
  /// either method, the search of its linear model for a wave that grows, with the damping rate
  /// `damping` [1/s] that the wave maker applies at the points of the plain grid (empty: none),
  /// which ends the run when one does, and the judgement of the length of its waves of the peak
  /// period (a warning). Method 1 reads omegap only for its advice and that judgement (<= 0:
  /// neither). The checks are made once for the runs of a seed loop.
  virtual void setup(double omegap, std::span<const double> damping) = 0;
  /// Order-by-order vertical velocity at the surface, method 1: `w` receives m dealiased planes
  /// (plane m-1 the order-m term), every value written; eta a dealiased field, psi_hat the
  /// surface-potential spectrum on the dealiased grid.
  virtual void vertical_velocity_vardepth1(std::span<double> w, const_field_view eta,
                                           const_spectrum_view psi_hat, int m) = 0;
  /// As `vertical_velocity_vardepth1` with method 2 (needs `setup`).
  virtual void vertical_velocity_vardepth2(std::span<double> w, const_field_view eta,
                                           const_spectrum_view psi_hat, int m) = 0;
};

/// Wave-maker influx: an elevation signal forced at one point, with damping and
/// nonlinear-adjustment zones (`INFLUXING` 1; one-dimensional runs).
class hosm_influx {
 public:
  virtual ~hosm_influx() = default;
  /// The influx elevation signal at time t (linear interpolation, linear extension beyond the
  /// last sample).
  virtual double value_at(double t) const = 0;
  /// Peak angular frequency of the signal [rad/s].
  virtual double omegap() const = 0;
  /// 0-based x index of the influx point on the plain grid.
  virtual int ix() const = 0;
  /// Weight of the nonlinear terms, plain field (nx, ny).
  virtual const_field_view nladjust() const = 0;
  /// Damping rate [1/s], plain field (nx, ny).
  virtual const_field_view damping() const = 0;
};

}  // namespace nerix
