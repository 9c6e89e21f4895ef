#pragma once
/// The second-order wave model integrated in time (SOLVER "SecondOrderODE").
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "numerics/array2d.hpp"
#include "wave_models/wave_model_integrated.hpp"
#include "wave_models/wave_model_linear.hpp"

namespace nerix {

/// Elevation eta and surface potential psi on the plain grid, carried in time by the ODE solver
/// chosen by ODESOLVER with the free-surface conditions expanded to second order:
///   d(eta)/dt = L psi + W2 - grad(eta1).grad(psi1),   W2 = eta1 (-lap psi1) - L(eta1 w1),
///   d(psi)/dt = -G eta + w1^2/2 - |grad psi1|^2/2,
/// where L multiplies mode k by q = |k| tanh(|k| h) (|k| at infinite depth), w1 = L psi1, and
/// the first-order fields eta1, psi1 come from a linear model of the same amplitudes that the
/// model owns (not the run's companion). The linear terms act on the state; the quadratic ones
/// depend on the time alone and are formed on the dealiased grid. Both derivatives have their
/// spatial mean removed.
///
/// With TMAX < 0 the run goes back in time: the integrator carries the state forward in s = -t
/// with the negated derivatives, while the quadratic terms are taken at the physical time t of
/// the state, so that the bound waves stay slaved to the first-order waves of the same instant.
/// The state at an output time t < 0 is the sea at that (earlier) time, and the derivatives the
/// model keeps and shows are d/dt in either direction.
///
/// The state at t = 0 is the first-order field plus its bound second-order waves (`second_order`
/// evaluated once, on the fly). The ODE state is y = [eta; psi] (2 nx ny values, each field x
/// fastest), the derivative yp alike (see `wave_model_integrated`). `nfev` counts the solver's
/// right-hand-side calls.
class wave_model_secondorderode final : public wave_model_integrated {
 public:
  /// The model at t = 0 for the first-order amplitudes `a` (nx, ny) on the full layout of the
  /// plain grid. The interaction sums write their two count lines. An ODESOLVER other than
  /// "ode113", "rkf45" or "rkf45_step" prints ": Invalid choice of odesolver in
  /// wave_model_secondorderode::constructor." and ends the run through `error_stop`. The fixed-step
  /// integrator's energy pumping is referred to the energy of the state at t = 0. Bound waves
  /// larger than the theory allows end the run (`require_second_order_part_small`): for a sea of
  /// random phases, judged on the sizes expected over the phases for free waves of the moduli of
  /// `a_rms` (nx, ny; its amplitudes without random amplitude factors); without `a_rms`, for a
  /// sea that carries its own phases, on the waves of `a` and their bound waves at t = 0.
  wave_model_secondorderode(const input_parameters& input, const grid& plain, const grid& dealiased,
                            fft_layer& fft, const_spectrum_view a,
                            std::optional<const_spectrum_view> a_rms = std::nullopt);
  ~wave_model_secondorderode() override;

  /// The right-hand side at the physical time `time` for the state (eta, psi) (nx, ny each, not
  /// changed): writes d(eta)/dt and d(psi)/dt (nx, ny), also in a run backward in time. Reads no model state
  /// but the owned linear model, which it moves to `time`; allocates nothing. Outputs must not alias the
  /// inputs.
  void rhs(double time, const_field_view eta, const_field_view psi, field_view eta_t,
           field_view psi_t) override;

  /// The quadratic terms force the linear waves: they do work on the energy the linear part
  /// holds (see `forcing_at`).
  bool has_forcing() const override { return true; }

 private:
  // The linear part of the model holds E = 1/2 <psi, L psi> + 1/2 G <eta^2> exactly (its own
  // terms L psi and -G eta leave it as it is), and the quadratic terms F_eta, F_psi, which depend
  // on the time alone, change it at the power
  //   P = <L psi, F_psi> + G <eta, F_eta>,   L psi = eta_t - F_eta;
  // so E less their work, the energy of the free waves the model integrates, is held from t = 0
  // on. Both from the terms kept for the time t (computed there when not): one backward
  // transform of the plain grid and one pass.
  forced_state forcing_at(double time, const_field_view eta, const_field_view psi, const_field_view eta_t,
                          const_field_view psi_t, double derivative_sign) override;

  // The quadratic terms at `time` into forcing_eta_hat_ and forcing_psi_.
  void compute_forcing(double time);

  wave_model_linear companion_;
  double g_;

  // Right-hand side. The quadratic terms depend on t only; they are kept for the last time
  // asked for, since the integrators evaluate several states at one time (Adams PECE evaluates
  // predictor and corrector at the new time, Fehlberg the last stage and the new derivative).
  bool forcing_valid_ = false;
  double forcing_t_ = 0.0;
  spectrum2d forcing_eta_hat_;  // plain half spectrum of the quadratic part of d(eta)/dt, mean 0
  field2d forcing_psi_;         // quadratic part of d(psi)/dt on the plain grid, mean 0
  field2d forcing_eta_;         // the quadratic part of d(eta)/dt on the plain grid (budget only)
  field2d q_;                   // L on the plain half layout
  field2d q_ext_, k2_ext_;      // L and |k|^2 on the dealiased half layout
  spectrum2d spectrum_;         // plain work spectrum
  spectrum2d eta1_hat_ext_, psi1_hat_ext_, spectrum_ext_;
  field2d eta1_ext_, w1_ext_, lap_ext_, product_ext_, slope_eta_ext_, slope_psi_ext_;
  field2d kinematic_ext_, dynamic_ext_;
};

}  // namespace nerix
