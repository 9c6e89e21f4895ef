#pragma once
/// The higher-order spectral model (SOLVER "HOSM"): the free-surface equations of nonlinear
/// order M, integrated in time.
///
/// With eta the elevation, psi the surface potential and W the vertical velocity at the surface,
///   eta_t = -grad(eta).grad(psi) + (1 + |grad eta|^2) W,
///   psi_t = -g eta - 1/2 |grad psi|^2 + 1/2 (1 + |grad eta|^2) W^2,
/// with W expanded in powers of the steepness, W = W_1 + ... + W_M, and every product truncated at
/// order M (West et al. 1987, J. Geophys. Res. 92(C11); Dommermuth & Yue 1987, J. Fluid Mech. 184).
/// The products are formed point by point on the dealiased grid; the derivatives come back on the
/// plain grid.
#include <memory>
#include <span>
#include <vector>

#include "hosm/hosm_components.hpp"
#include "numerics/array2d.hpp"
#include "numerics/fft.hpp"
#include "numerics/grid.hpp"
#include "ode/ode_solver.hpp"
#include "ode/plain_transform.hpp"
#include "run/input/input_parameters.hpp"
#include "wave_models/wave_model.hpp"

namespace nerix {

/// The HOSM wave model.
///
/// State: eta and psi on the plain grid (nx, ny) at time `t`, with their time derivatives from
/// the right-hand side; the integrator chosen by `ODESOLVER` carries them from one output time to
/// the next as one vector of 2 nx ny reals (eta first, psi second, x fastest). The spectra of the
/// four fields are computed on request and cached until the next advance.
///
/// Every work array of the right-hand side is owned by the model and sized at construction, so an
/// evaluation allocates nothing. Not reentrant: the right-hand side, `vertical_velocity` and the
/// nonlinear terms share that scratch (the program is single-threaded).
///
/// The model keeps references to the input record, both grids and the FFT layer; they must
/// outlive it.
class wave_model_hosm final : public wave_model {
 public:
  /// Builds the model at t = 0 from the initial elevation and potential (plain grid, copied):
  /// the components selected by `VARDEPTH`, `INFLUXING` and `BREAKING`, the sign of the
  /// right-hand side (negated for `TMAX` < 0), the initial derivatives, the initial energy, and
  /// the integrator named by `ODESOLVER` (an unknown name prints
  /// ": Invalid choice of odesolver in wave_model_hosm::constructor." and ends the run).
  /// `iflag` and `nfev` are 0 afterwards.
  wave_model_hosm(const input_parameters& input, const grid& plain, const grid& dealiased, fft_layer& fft,
                  const_field_view eta0, const_field_view psi0);
  ~wave_model_hosm() override;

  /// Integrates from `t` to t_out. `iflag`, `relt` and `abst` take the integrator's status and
  /// tolerances; the state takes what it returned. `t` becomes t_out, except on status 3
  /// (tolerances too small), where it is the time the integrator reached, so that advancing again
  /// to the same output time continues from there with the enlarged tolerances.
  void advance(double t_out) override;

  void get_eta_into(field_view out) override;
  void get_psi_into(field_view out) override;
  void get_eta_t_into(field_view out) override;
  void get_psi_t_into(field_view out) override;
  /// The spectrum getters transform their field on the first request after an advance and answer
  /// later requests from a cache.
  void get_eta_hat_into(spectrum_view out) override;
  void get_psi_hat_into(spectrum_view out) override;
  void get_eta_t_hat_into(spectrum_view out) override;
  void get_psi_t_hat_into(spectrum_view out) override;

  /// Order-by-order vertical velocity at the surface for constant depth (tanh(k H), or 1 at
  /// infinite depth), on the dealiased grid. With phi_1 = psi at z = 0 and D^n the n-th vertical
  /// derivative at z = 0 (|k|^n tanh(kH) for odd n, |k|^n for even n):
  ///   W_m = sum_{j=0}^{m-1} eta^j/j! D^{j+1} phi_{m-j},
  ///   phi_{m+1} = -sum_{j=1}^{m} eta^j/j! D^j phi_{m+1-j}.
  /// `eta` (nxd, nyd); `psi_hat` (nxd/2+1, nyd) in the FFT layer's scaling; `w` receives m planes
  /// of nxd*nyd values, plane m-1 the order-m term. m < 1 computes nothing. Costs m(m+1)/2
  /// backward and m-1 forward transforms of the dealiased grid; allocates only when m exceeds
  /// every order asked before and the model's `M`.
  void vertical_velocity(const_field_view eta, const_spectrum_view psi_hat, int m,
                         std::span<double> w) override;

  /// Time derivatives of the state (eta, psi) (plain grid) at time t into eta_t, psi_t (plain
  /// grid, every value written; they must not overlap the inputs):
  ///   eta_t = P[W_1 + R N_eta],  psi_t = P[R N_psi] - g eta,
  /// P the transform to the plain grid, N the nonlinear terms with the breaking contributions,
  /// R the ramp (1 - exp(-(t/TA)^NA) for TA > 0, -TA for TA < 0, 1 for TA = 0). With influx the
  /// terms are weighted by the influx zones, damped and forced instead (no ramp). Both results are
  /// negated when the model runs backward (`TMAX` < 0). Does not count as an evaluation (`nfev`).
  void rhs(double t, const_field_view eta, const_field_view psi, field_view eta_t, field_view psi_t);

  /// Nonlinear parts of the surface conditions on the dealiased grid, truncated at order M,
  /// long-crested form (x derivatives only):
  ///   N_eta = sum_{m=2}^{M} W_m - eta_x psi_x + eta_x^2 sum_{m=1}^{M-2} W_m,
  ///   N_psi = -1/2 psi_x^2 + 1/2 sum_{i+j<=M} W_i W_j + 1/2 eta_x^2 sum_{i+j<=M-2} W_i W_j.
  /// `eta` (nxd, nyd) and the spectra eta_hat, psi_hat (nxd/2+1, nyd) in; `w` (M planes, see
  /// `vertical_velocity`, taken for the selected depth treatment), n_eta, n_psi, eta_x, psi_x out.
  /// For M = 1 only W_1 is formed, N_eta = N_psi = 0 and eta_x, psi_x are not written.
  void nonlinear_terms_1d(const_field_view eta, const_spectrum_view eta_hat, const_spectrum_view psi_hat,
                          std::span<double> w, field_view n_eta, field_view n_psi, field_view eta_x,
                          field_view psi_x);
  /// As `nonlinear_terms_1d` with gradients in x and y (|grad eta|^2, grad eta.grad psi,
  /// |grad psi|^2) and the constant-depth vertical velocity.
  void nonlinear_terms_2d(const_field_view eta, const_spectrum_view eta_hat, const_spectrum_view psi_hat,
                          std::span<double> w, field_view n_eta, field_view n_psi, field_view eta_x,
                          field_view psi_x);

  /// Nonlinear order M.
  int order() const { return order_; }
  /// True when the right-hand side is negated (`TMAX` < 0 at construction).
  bool negate_rhs() const { return negate_rhs_; }
  /// The model's energy at construction (from eta, psi and the initial eta_t).
  double initial_energy() const { return initial_energy_; }
  /// The integrator.
  const ode_solver& solver() const { return *solver_; }

 private:
  enum class depth_treatment { constant, vardepth1, vardepth2 };
  struct ramp_tail;
  class rhs_adapter;

  // The vertical velocity of the depth treatment chosen at construction (W of the 1-D terms).
  void selected_vertical_velocity(const_field_view eta, const_spectrum_view psi_hat, int m,
                                  std::span<double> w);
  // Shared body of the nonlinear terms; `tail`, when given, also applies the ramp and adds W_1 to
  // N_eta in the same pass (the right-hand side without breaking and influx).
  void nonlinear_terms(int ndim, const_field_view eta, const_spectrum_view eta_hat,
                       const_spectrum_view psi_hat, std::span<double> w, field_view n_eta, field_view n_psi,
                       field_view eta_x, field_view psi_x, const ramp_tail* tail);
  // x (and y) derivatives of eta and psi on the dealiased grid.
  void gradients(int ndim, const_spectrum_view eta_hat, const_spectrum_view psi_hat, field_view eta_x,
                 field_view psi_x);
  // Grows the scratch of the vertical velocity to m orders (outside the time stepping only).
  void reserve_orders(int m);
  double ramp(double t) const;
  // Plane m (0-based) of a W array of the dealiased grid.
  double* plane(std::span<double> w, int m) const { return w.data() + static_cast<std::size_t>(m) * nd_; }

  // ---- Settings (copied from the input at construction) ----
  int order_;
  int breaking_kind_;
  bool influxing_;
  double g_;
  double ta_, na_;
  bool negate_rhs_ = false;
  depth_treatment depth_kind_ = depth_treatment::constant;
  double initial_energy_ = 0.0;

  // ---- Components (empty when not selected) and the integrator ----
  std::unique_ptr<hosm_influx> influx_;
  std::unique_ptr<hosm_depth> depth_;
  std::unique_ptr<hosm_breaking> breaking_;
  fft_layer_transform plain_transform_;  // plain-grid transforms of the fixed-step filter
  field2d breaking_filter_;              // weights of BREAKING 1, 2 for the fixed-step integrator
  std::unique_ptr<ode_solver> solver_;

  // ---- State on the plain grid ----
  field2d eta_, psi_, eta_t_, psi_t_;
  spectrum2d eta_hat_, psi_hat_, eta_t_hat_, psi_t_hat_;  // caches, see the spectrum flags
  aligned_vector<double> y_, yp_;                         // state and derivative vectors

  // ---- Scratch of the right-hand side (dealiased grid unless noted) ----
  std::size_t nd_;                         // points of the dealiased grid
  std::size_t nhd_;                        // values of a dealiased half spectrum
  spectrum2d eta_hat_d_;                   // padded spectrum of eta
  spectrum2d psi_hat_d_;                   // padded spectrum of psi
  field2d eta_d_;                          // eta on the dealiased grid
  aligned_vector<double> w_;               // M planes of the vertical velocity
  field2d n_eta_, n_psi_;                  // nonlinear terms
  field2d eta_x_, psi_x_, eta_y_, psi_y_;  // gradients (y only on a 2-D grid)
  field2d l_eta_, l_psi_;                  // second derivatives of the crest treatment (BREAKING 5, 6)
  field2d eta_t_full_d_;                   // N_eta + W_1 for the peak treatment (BREAKING 4)
  field2d plain_work_;                     // W_1 on the plain grid (influx)

  // ---- Scratch of the vertical velocity (dealiased grid), for up to `orders_` orders ----
  int orders_ = 0;
  std::vector<field2d> derivative_;     // D^n factor per mode, n = 1..orders_
  std::vector<field2d> eta_power_;      // eta^j at j-1, kept only for j >= 8
  std::vector<spectrum2d> phi_orders_;  // spectra of phi_2..phi_orders_ at z = 0
  spectrum2d spectrum_work_;            // derivative spectrum, consumed by a backward transform
  field2d derivative_field_;            // one derivative in physical space
  field2d next_order_;                  // accumulator of the next potential order
};

}  // namespace nerix
