#pragma once
/// The base of the wave models that an ODE integrator carries in time ("HOSM" and
/// "SecondOrderODE").
///
/// Such a model holds the elevation eta and the surface potential psi on the plain grid as the
/// two halves of one state vector y of 2 nx ny reals (eta first, psi second, x fastest within each
/// half), and their time derivatives as the two halves of the derivative vector yp in the same
/// layout. The integrator named by `ODESOLVER` works on these two vectors in place, so an advance
/// copies nothing; the extension supplies only the right-hand side `rhs`. The half spectra of the
/// four fields are transformed on request and cached until the next advance.
#include <memory>
#include <span>
#include <string_view>

#include "input/input_parameters.hpp"
#include "numerics/array2d.hpp"
#include "numerics/fft.hpp"
#include "numerics/grid.hpp"
#include "ode/ode_solver.hpp"
#include "ode/plain_transform.hpp"
#include "wave_models/wave_model.hpp"
#include "wave_models/work_meter.hpp"

namespace nerix {

/// A wave model whose state an ODE integrator carries from one output time to the next.
class wave_model_integrated : public wave_model {
 public:
  ~wave_model_integrated() override;

  /// Integrates from `t` to t_out with the model's right-hand side (forward in s = -t when
  /// `time_reversed`). `iflag`, `relt` and `abst`
  /// take the integrator's status and tolerances, the state takes what it returned, and `t` is
  /// the time that state belongs to: t_out when the integrator reached it (status 2), otherwise
  /// the point where it stopped (so that advancing again after status 3 continues from there with
  /// the enlarged tolerances).
  void advance(double t_out) final;

  /// The stored fields, copied; no transform.
  void get_eta_into(field_view out) final;
  void get_psi_into(field_view out) final;
  void get_eta_t_into(field_view out) final;
  void get_psi_t_into(field_view out) final;
  /// The spectrum getters transform their field on the first request after an advance and answer
  /// later requests from a cache.
  void get_eta_hat_into(spectrum_view out) final;
  void get_psi_hat_into(spectrum_view out) final;
  void get_eta_t_hat_into(spectrum_view out) final;
  void get_psi_t_hat_into(spectrum_view out) final;

  /// Time derivatives of the state (eta, psi) (plain grid) at time t into eta_t, psi_t (plain
  /// grid, every value written; they must not overlap the inputs). The integrator calls it at
  /// times of its own choosing, on states of its own; each of those calls counts in `nfev`.
  virtual void rhs(double t, const_field_view eta, const_field_view psi, field_view eta_t,
                   field_view psi_t) = 0;

  /// The energy the model's own dynamics hold at `t` and the work done on it.
  struct energy_budget {
    energy_parts held;  ///< the energy the model's own dynamics hold
    double work = 0.0;  ///< done on it from t = 0 to `t`
    /// The energy damping zones have taken out from t = 0 to `t`: what the run's waves carried
    /// through them (a part of `work`, with the sign turned).
    double absorbed = 0.0;
  };
  /// Whether the model has terms that do work on its energy, which a budget must meter: a wave
  /// maker with its damping zones, the forcing of the second-order terms.
  virtual bool has_forcing() const { return false; }
  /// Meters the work of the forcing from the state held now (at t = 0, before the first advance)
  /// at every step the integrator accepts from then on. Nothing to meter without forcing.
  void meter_forcing_work();
  /// The held energy (per unit area, divided by the density) and the work done on it up to `t`:
  /// by the forcing, metered from the integrator's steps (see `work_meter` and `forcing_at`), or
  /// without it `energy_split` and no such work; and by the integrator's rescaling (energy
  /// pumping).
  energy_budget budget();

  /// The model's energy when its integrator was made (from eta, psi and the initial eta_t): the
  /// level to which the fixed-step integrator's energy pumping holds the sea.
  double initial_energy() const { return initial_energy_; }
  /// The integrator.
  const ode_solver& solver() const { return *solver_; }
  /// True in a run backward in time (`TMAX` < 0), which the integrator carries forward in s = -t.
  bool time_reversed() const { return time_reversed_; }

 protected:
  /// Sizes the state and derivative vectors (zero) for the plain grid; `t` = 0; the run goes
  /// backward in time when `TMAX` < 0. The extension's `rhs` gives d/dt at the physical time in
  /// either direction. The extension fills eta and psi, evaluates the initial derivatives and then calls `make_integrator`.
  wave_model_integrated(const input_parameters& input, const grid& plain, const grid& dealiased,
                        fft_layer& fft);

  /// The last step of an extension's construction, once eta, psi and their derivatives at t = 0
  /// are stored: records the initial energy and makes the integrator named by `ODESOLVER`. A name
  /// other than "ode113", "rkf45" and "rkf45_step" prints `invalid_choice_message` (the model's
  /// own text) on the listing and ends the run. For "rkf45_step" with `BREAKING` 1 or 2 the
  /// wavenumber filter of the plain grid is made here and lent to the integrator.
  void make_integrator(std::string_view invalid_choice_message);

  /// Marks the four stored fields current and every cached spectrum stale, as after an advance.
  void state_changed();

  /// The power of the forcing (the rate at which it changes the held energy) and the held energy
  /// at time t of the state (eta, psi) whose time derivatives are derivative_sign times
  /// (eta_t, psi_t) (plain grid), just evaluated by the right-hand side. Called at t = 0 and
  /// after every accepted step while metered: no allocation.
  virtual forced_state forcing_at(double /*time*/, const_field_view /*eta*/, const_field_view /*psi*/,
                                  const_field_view /*eta_t*/, const_field_view /*psi_t*/,
                                  double /*derivative_sign*/) {
    return {};
  }

 private:
  // The state vector [eta; psi] and the derivative vector [eta_t; psi_t] that the integrator
  // advances in place (declared before the views on them).
  aligned_vector<double> y_, yp_;

 protected:
  // The stored state: eta_ and psi_ are the halves of the state vector, eta_t_ and psi_t_ those
  // of the derivative vector.
  field_view eta_, psi_, eta_t_, psi_t_;
  // Spectrum caches, each sized at its first use (an extension may fill one itself and mark it
  // valid, when it knows the spectrum exactly).
  spectrum2d eta_hat_, psi_hat_, eta_t_hat_, psi_t_hat_;

 private:
  class rhs_adapter;

  work_meter forcing_work_;  // started by `meter_forcing_work`
  double initial_energy_ = 0.0;
  bool time_reversed_;  // TMAX < 0: integrated forward in s = -t
  fft_layer_transform plain_transform_;  // plain-grid transforms of the fixed-step filter
  field2d breaking_filter_;              // weights of BREAKING 1, 2 for the fixed-step integrator
  std::unique_ptr<ode_solver> solver_;
};

}  // namespace nerix
