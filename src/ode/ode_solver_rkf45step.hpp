#pragma once
/// Fixed-step Runge-Kutta-Fehlberg integrator ("rkf45_step").
///
/// No error control: each output interval is cut into n equal substeps of about `DT`, and each
/// substep is one Fehlberg step advancing with the fifth-order solution. After every substep two
/// optional treatments act on the state: the wavenumber filter of the breaking treatments 1 and 2
/// (the half spectra of elevation and potential multiplied by fixed weights), and the energy
/// pumping, which rescales the state back to a reference energy. It always reports `reached`.
#include <cmath>
#include <span>

#include "numerics/array2d.hpp"
#include "ode/fehlberg.hpp"
#include "ode/ode_solver.hpp"
#include "ode/plain_transform.hpp"

namespace nerix {

/// The substeps of the fixed-step integrator over one interval between two output times of
/// length `interval` (>= 0) with the target step `dt` (> 0): the nearest whole number to
/// interval/dt (halves away from zero), at least one for an interval that is not empty, none for
/// an empty one. The substeps are the interval in that many equal parts. This is the rule the
/// integrator steps by and the rule by which its steps are judged before a run.
long long fixed_step_substeps(double interval, double dt);

/// Fixed-step Fehlberg integrator with the breaking filter and the energy pumping.
class ode_solver_rkf45step final : public ode_solver {
 public:
  /// neqn must be 2*nx*ny of the setup; dt > 0. For breaking 1 or 2 the setup must give the
  /// filter weights (nx/2+1 by ny, copied here) and the transform (kept by reference).
  /// The tolerances read -1 (there are none).
  ode_solver_rkf45step(int neqn, const rkf45_step_setup& setup);

  /// Advances y from t over |tout - t| in n = nint(|tout - t|/dt) substeps (at least one when
  /// the interval is not empty) of h = |tout - t|/n, each followed by the filter (breaking 1, 2),
  /// a fresh evaluation of yp for the filtered state, and the energy pumping when enabled.
  /// yp must hold f(t, y) on entry. The step is always positive and the stage times run from t
  /// upward. Returns `reached` with the time tout.
  ode_outcome integrate(ode_rhs& f, std::span<double> y, std::span<double> yp, double t,
                        double tout) override;

  /// Number of substeps `integrate` takes from t to tout: `fixed_step_substeps`(|tout - t|, dt).
  long long substeps(double t, double tout) const { return fixed_step_substeps(std::abs(tout - t), dt_); }

  /// E = 0.5 * mean over the grid of (psi * eta_t + g * eta^2), the model's energy, with
  /// eta_t = time_sign * (the first half of yp).
  double state_energy(std::span<const double> y, std::span<const double> yp) const;
  /// Multiplies the half spectra of both halves of y by the filter weights (in place): forward
  /// transform (divided by nx*ny), weights, backward transform (unscaled).
  void breaking_filter(std::span<double> y);
  /// Scales y and yp by c = sqrt(energy0/E) so that the state energy becomes energy0. When E is
  /// not positive or c is not finite the rescaling is skipped; the first time this happens one
  /// warning line is written on the listing.
  void energy_pumping(std::span<double> y, std::span<double> yp);

  /// The energy the pumping has put in so far: the sum of energy0 - E over its rescalings.
  double rescaling_work() const override { return rescaling_work_; }

  bool filtering() const { return breaking_ == 1 || breaking_ == 2; }
  /// The filter weights (nx/2+1, ny); empty unless filtering.
  const field2d& filter() const { return filter_; }
  double dt() const { return dt_; }
  double energy0() const { return energy0_; }

 private:
  double dt_;
  int breaking_;
  double g_;
  double energy0_;
  bool pumping_;
  double time_sign_;  // d(eta)/dt = time_sign_ * yp
  int nx_, ny_, nxny_;
  field2d filter_;                        // (nx/2+1, ny) weights; empty unless filtering
  plain_transform* transform_ = nullptr;  // not owned
  spectrum2d spectrum_;                   // filter work
  fehlberg_stages stages_;
  bool pumping_warned_ = false;
  double rescaling_work_ = 0.0;  // see `rescaling_work`
};

}  // namespace nerix
