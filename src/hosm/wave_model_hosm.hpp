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
#include "input/input_parameters.hpp"
#include "numerics/array2d.hpp"
#include "numerics/fft.hpp"
#include "numerics/grid.hpp"
#include "wave_models/wave_model_integrated.hpp"

namespace nerix {

/// The HOSM wave model.
///
/// State: eta and psi on the plain grid (nx, ny) at time `t`, with their time derivatives from
/// the right-hand side, carried in time by the integrator chosen by `ODESOLVER` (see
/// `wave_model_integrated`).
///
/// Every work array of the right-hand side is owned by the model and sized at construction, so an
/// evaluation allocates nothing. Not reentrant: the right-hand side, `vertical_velocity` and the
/// nonlinear terms share that scratch (the program is single-threaded). The scratch of the
/// dealiased grid is a handful of planes that the steps of an evaluation pass on to each other
/// (see the members), and the kinematics borrows them between evaluations.
///
/// The model keeps references to the input record, both grids and the FFT layer; they must
/// outlive it.
class wave_model_hosm final : public wave_model_integrated {
 public:
  /// Builds the model at t = 0 from the initial elevation and potential (plain grid, copied):
  /// the components selected by `VARDEPTH`, `INFLUXING` and `BREAKING`, the direction of the
  /// run (backward in time for `TMAX` < 0), the initial derivatives, the initial energy, and
  /// the integrator named by `ODESOLVER` (an unknown name prints
  /// ": Invalid choice of odesolver in wave_model_hosm::constructor." and ends the run).
  /// `iflag` and `nfev` are 0 afterwards.
  wave_model_hosm(const input_parameters& input, const grid& plain, const grid& dealiased, fft_layer& fft,
                  const_field_view eta0, const_field_view psi0);
  ~wave_model_hosm() override;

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
  /// R the ramp (1 - exp(-(|t|/TA)^NA) for TA > 0, -TA for TA < 0, 1 for TA = 0). With influx the
  /// terms are weighted by the influx zones, damped and forced instead (no ramp). The results are
  /// d/dt at the physical time t also in a run backward in time. Does not count as an evaluation
  /// (`nfev`).
  void rhs(double t, const_field_view eta, const_field_view psi, field_view eta_t, field_view psi_t) override;

  /// Nonlinear parts of the surface conditions on the dealiased grid, truncated at order M,
  /// long-crested form (x derivatives only):
  ///   N_eta = sum_{m=2}^{M} W_m - eta_x psi_x + eta_x^2 sum_{m=1}^{M-2} W_m,
  ///   N_psi = -1/2 psi_x^2 + 1/2 sum_{i+j<=M} W_i W_j + 1/2 eta_x^2 sum_{i+j<=M-2} W_i W_j.
  /// `eta` (nxd, nyd) and the spectra eta_hat, psi_hat (nxd/2+1, nyd) in; `w` (M planes, see
  /// `vertical_velocity`, taken for the selected depth treatment), n_eta, n_psi, eta_x, psi_x out.
  /// For M = 1 only W_1 is formed, N_eta = N_psi = 0 and eta_x, psi_x are not written.
  /// n_eta and n_psi may be the very arrays eta_x and psi_x (the terms then replace the slopes).
  void nonlinear_terms_1d(const_field_view eta, const_spectrum_view eta_hat, const_spectrum_view psi_hat,
                          std::span<double> w, field_view n_eta, field_view n_psi, field_view eta_x,
                          field_view psi_x);
  /// As `nonlinear_terms_1d` with gradients in x and y (|grad eta|^2, grad eta.grad psi,
  /// |grad psi|^2) and the constant-depth vertical velocity.
  void nonlinear_terms_2d(const_field_view eta, const_spectrum_view eta_hat, const_spectrum_view psi_hat,
                          std::span<double> w, field_view n_eta, field_view n_psi, field_view eta_x,
                          field_view psi_x);

  /// With a wave maker (`INFLUXING`) the model is forced: the source at its point puts energy in,
  /// the damping zones take it out, and the weight of the nonlinear terms near the maker changes
  /// the energy of the waves that cross it (see `forcing_at`).
  bool has_forcing() const override { return influxing_; }

  /// Nonlinear order M.
  int order() const { return order_; }

  /// The bathymetry on the plain grid with `VARDEPTH` 1 or 2; empty at constant depth.
  std::span<const double> bed_depth() const override {
    return depth_ ? depth_->depth_x() : std::span<const double>();
  }

  /// The model's dealiased work memory, as lent to its kinematics. It holds nothing from one
  /// evaluation of the right-hand side to the next, so the kinematics works in it at output times
  /// (between advances) instead of keeping as many arrays of its own. Every evaluation overwrites
  /// all of it; `vertical_velocity` overwrites the velocity planes and the work planes from
  /// `first_scratch_plane` on, never the planes below.
  class work_memory {
   public:
    static constexpr int first_scratch_plane = 3;
    /// Number of work planes (at least M + 4).
    int plane_count() const { return count_; }
    /// Work plane `i` (0-based, 64-byte aligned) as a field (nxd, nyd) of the dealiased grid.
    field_view field(int i) const { return {plane(i), nxd_, nyd_}; }
    /// The same plane as a half spectrum (nxd/2+1, nyd) of the dealiased grid.
    spectrum_view spectrum(int i) const { return {reinterpret_cast<complex*>(plane(i)), nxd_ / 2 + 1, nyd_}; }
    /// The M planes of the vertical velocity W, nxd*nyd values apart.
    std::span<double> velocity() const { return velocity_; }

   private:
    friend class wave_model_hosm;
    double* plane(int i) const;
    double* first_ = nullptr;
    std::size_t stride_ = 0;  // doubles from one plane to the next
    int count_ = 0;
    int nxd_ = 0, nyd_ = 0;
    std::span<double> velocity_;
  };
  /// Lends the work memory (see `work_memory`); it lives as long as the model.
  work_memory lend_work_memory();

 private:
  enum class depth_treatment { constant, vardepth1, vardepth2 };
  struct ramp_tail;

  // Rows [rows[r][0], rows[r][1]) (r = 0, 1) and leading columns `cols` of a dealiased half
  // spectrum outside which a spectrum is known to be zero.
  struct spectral_band {
    int cols;
    int rows[2][2];
  };
  // The band of a padded plain spectrum (the right-hand side's own spectra), or of any spectrum.
  const spectral_band& band_of(bool padded) const { return padded ? padded_band_ : full_band_; }
  // Backward transform of the FFT layer's work spectrum, zero outside `band`, into `out`.
  void backward_in_band(const spectral_band& band, field_view out);
  // `vertical_velocity` for a `psi_hat` known to be zero outside `band`.
  void vertical_velocity_in_band(const_field_view eta, const_spectrum_view psi_hat, int m,
                                 std::span<double> w, const spectral_band& band);
  // Order `order` of the vertical velocity into its plane of w, and the accumulator of the next
  // potential order on the way (see `vertical_velocity`).
  void velocity_order(int order, int m, const_field_view eta, const_spectrum_view psi_hat,
                      std::span<double> w, const spectral_band& band, double scale);
  // D^(j+1) phi_q to physical space in `out` (q = 1: psi_hat, zero outside `band`; higher q the
  // potential orders formed so far), through the FFT layer's work spectrum.
  void vertical_derivative(int j, int q, const_spectrum_view psi_hat, const spectral_band& band,
                           field_view out);
  // Idle planes for the derivative fields of the steps of order `order` (one per step, into
  // `fields`); returns how many were found.
  int idle_planes_for_steps(int order, int m, std::span<double> w, std::span<double*> fields);
  // The vertical velocity of the depth treatment chosen at construction (W of the 1-D terms).
  void selected_vertical_velocity(const_field_view eta, const_spectrum_view psi_hat, int m,
                                  std::span<double> w, const spectral_band& band);
  // Shared body of the nonlinear terms; `tail`, when given, also applies the ramp and adds W_1 to
  // N_eta in the same pass (the right-hand side without breaking and influx). eta_hat and psi_hat
  // are zero outside `band`, whose modes alone are read.
  void nonlinear_terms(int ndim, const_field_view eta, const_spectrum_view eta_hat,
                       const_spectrum_view psi_hat, std::span<double> w, field_view n_eta, field_view n_psi,
                       field_view eta_x, field_view psi_x, const ramp_tail* tail, const spectral_band& band);
  // x (and y) derivatives of eta and psi on the dealiased grid.
  void gradients(int ndim, const_spectrum_view eta_hat, const_spectrum_view psi_hat, field_view eta_x,
                 field_view psi_x, const spectral_band& band);
  // Steps of the construction: the views of the work planes and the spectral bands; the
  // components selected by VARDEPTH, INFLUXING and BREAKING; the scratch of the nonlinear terms
  // that the selected components need.
  void assign_work_planes();
  void make_components(const input_parameters& input, fft_layer& fft);
  void size_term_scratch();
  // Grows the scratch of the vertical velocity to m orders (outside the time stepping only).
  void reserve_orders(int m);
  double ramp(double t) const;
  // The wave maker's forcing. Without it the model is Hamiltonian: eta_t = dH/dpsi,
  // psi_t = -dH/deta, with H = 1/2 <psi, K> + 1/2 g <eta^2> the energy as `energy_split` counts
  // it, K = W_1 + N_eta the surface velocity of the flow and -dH/deta = N_psi - g eta. With it,
  //   eta_t = K + (a - 1) N_eta - d eta + s,   psi_t = -dH/deta + (a - 1) N_psi - d psi,
  // s the source (2 s(t) at the maker's point), d the damping and a the weight of the nonlinear
  // terms, so that it changes H at the power
  //   P = <-dH/deta, (1 - a) N_eta + d eta - s> - <K, (1 - a) N_psi + d psi>,
  // which vanishes where a = 1 and d = 0. H and P are formed from the state, its derivative and
  // the unweighted terms N that the right-hand side keeps at the points where a < 1 or d > 0
  // from its last evaluation (the integrators evaluate the state they accept last). One pass over
  // the grid for H and one over those points for P.
  forced_state forcing_at(double time, const_field_view eta, const_field_view psi, const_field_view eta_t,
                          const_field_view psi_t, double derivative_sign) override;
  // Plane m (0-based) of a W array of the dealiased grid.
  double* plane(std::span<double> w, int m) const { return w.data() + static_cast<std::size_t>(m) * nd_; }

  // ---- Settings (copied from the input at construction) ----
  int order_;
  int breaking_kind_;
  bool influxing_;
  double g_;
  double ta_, na_;
  bool direct_ = true;  // no breaking in the right-hand side and no influx
  spectral_band padded_band_{}, full_band_{};
  depth_treatment depth_kind_ = depth_treatment::constant;

  // ---- Components (empty when not selected) ----
  std::unique_ptr<hosm_influx> influx_;
  std::unique_ptr<hosm_depth> depth_;
  std::unique_ptr<hosm_breaking> breaking_;

  // ---- Scratch of the right-hand side (dealiased grid unless noted) ----
  // The work planes hold, in turn: the padded spectra of psi and eta and eta itself (planes 0-2,
  // the inputs of the vertical velocity); the vertical velocity's derivative field, next-order
  // accumulator and potential-order spectra (planes 3 on); then the gradients, which are written
  // once the vertical velocity is done with its scratch; and without breaking and influx the
  // nonlinear terms in place of the x gradients.
  std::size_t nd_;                 // points of the dealiased grid
  std::size_t nhd_;                // values of a dealiased half spectrum
  std::size_t plane_stride_;       // doubles from one work plane to the next
  int plane_count_;                // work planes
  page_buffer<double> planes_;     // the work planes (page-aligned, see `page_buffer`)
  page_buffer<double> w_;          // M planes of the vertical velocity
  spectrum_view psi_hat_d_;        // padded spectrum of psi (plane 0)
  spectrum_view eta_hat_d_;        // padded spectrum of eta (plane 1)
  field_view eta_d_;               // eta on the dealiased grid (plane 2)
  field_view eta_x_, psi_x_;       // x gradients (planes 3, 4)
  field_view eta_y_, psi_y_;       // y gradients (planes 5, 6; two-dimensional grids only)
  field_view n_eta_, n_psi_;       // nonlinear terms: the x-gradient planes, or n_own_ below
  field2d n_eta_own_, n_psi_own_;  // nonlinear terms kept apart (breaking, influx)
  field2d l_eta_, l_psi_;          // second derivatives of the crest treatment (BREAKING 5, 6)
  field2d eta_t_full_d_;           // N_eta + W_1 for the peak treatment (BREAKING 4)
  field2d plain_work_;             // W_1 on the plain grid (influx)
  // The points of the plain grid where the wave maker's weight a < 1 or its damping d > 0, and the
  // unweighted nonlinear terms there from the last evaluation of the right-hand side, at its time.
  std::vector<std::size_t> forced_points_;
  std::vector<double> forced_n_eta_, forced_n_psi_;
  double forced_n_time_ = 0.0;

  // ---- Scratch of the vertical velocity (dealiased grid), for up to `orders_` orders ----
  int orders_ = 0;
  field_view derivative_field_;                  // one derivative in physical space (plane 3)
  field_view next_order_;                        // accumulator of the next potential order (plane 4)
  std::vector<spectrum_view> phi_orders_;        // spectra of phi_2..phi_orders_ (planes 5 on, then own)
  std::vector<spectrum2d> extra_orders_;         // potential orders beyond the model's M
  std::vector<field2d> eta_power_;               // eta^j at j-1, kept only for j >= 8
  std::vector<page_buffer<double>> derivative_;  // D^n per mode, twice, n = 1..orders_ (small grids)
};

}  // namespace nerix
