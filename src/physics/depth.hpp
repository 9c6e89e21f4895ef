#pragma once
/// Variable water depth in the HOSM model (`VARDEPTH` 1, 2; one-dimensional runs).
///
/// A bathymetry table h(x) (file `BATHYMETRY_FILE`) replaces the constant-depth vertical
/// velocity of the model by one of two order-by-order expansions. Both take the surface
/// elevation eta and the spectrum of the surface potential on the dealiased grid and return the
/// vertical velocity at the surface order by order, W_1 .. W_M, using the surface (Dirichlet)
/// condition expanded about z = 0:
///   W_m = sum_{v=0}^{m-1} eta^v/v! D^{v+1} phi_{m-v},
///   phi_{m+1} = -sum_{n=1}^{m} eta^n/n! D^n phi_{m+1-n},   phi_1 = psi,
/// with D^n the n-th vertical derivative at z = 0. They differ in the bottom model:
///
/// Method 1 (bottom series; Liu & Yue 1998, J. Fluid Mech. 356; Gouin, Ducrozet & Ferrant 2016,
/// Eur. J. Mech. B 57): the bottom
/// z = -h0 + beta(x), h0 the mean depth, beta = h0 - h. Every potential order is a flat part
/// F cosh(|k|(z+h0))/cosh(|k|h0) plus a bottom part B sinh(|k|z)/cosh(|k|h0); B follows from F
/// by a series in beta truncated at `MB` (`vardepth1_term`). The flat part alone enters the
/// surface condition of the next order; both parts enter W.
///
/// Method 2 (blended flat responses): the first vertical derivative is the symmetric operator
///   D phi = -d/dx [1/2 sum_j (a_j G_j + G_j a_j) d/dx phi],  G_j = tanh(h_j |k|)/|k|,
/// blending the flat-bottom responses at the deepest, a reference and the shallowest depth with
/// weights a_j(x) fitted so that tanh(kp h), the frequency and the group velocity at the local
/// peak wavenumber kp(x) are reproduced (`setup`). Even derivatives are the plain |k|^n.
///
/// The table holds water depths: a depth that is not positive, or no normal 4-byte real (the
/// bounds of the depth H), is refused when the file is read, naming its line.
///
/// Both methods are checked when the run is set up, before any output: the bottom series of
/// method 1 must stay finite in double precision (`MB` bounded by its factorials and powers), and
/// neither its truncated series (series_check.hpp) nor the blend of method 2 (blend_check.hpp) may
/// let a wave of the linear model grow.
#include <span>
#include <string>
#include <vector>

#include "input/input_parameters.hpp"
#include "numerics/array2d.hpp"
#include "numerics/fft.hpp"
#include "numerics/grid.hpp"
#include "physics/hosm_components.hpp"

namespace nerix {

/// The three depths of method 2: the deepest and the shallowest of the bathymetry on the
/// dealiased grid, and the reference depth between them at `ALPHA_DEPTH`.
struct blend_depths {
  double hmax, href, hmin;
  /// Depths that agree to 12 digits are one depth: interpolating a flat table leaves its depths a
  /// few units of the last digit apart.
  bool flat() const { return hmax - hmin <= 1e-12 * hmax; }
};

/// Forgets the inputs of the last set-up whose checks passed, so that the next set-up makes them
/// again (for a measurement of their cost; see `depth::setup`).
void forget_passed_set_up_checks();

/// The depth component of the HOSM model.
///
/// Keeps references to the dealiased grid and the FFT layer (they must outlive it). Owns its
/// tables and all work arrays, sized at construction for the model's order `M` (a larger order
/// asked later grows them once); no call from the right-hand side allocates. Not reentrant.
class depth : public hosm_depth {
 public:
  /// Reads the bathymetry file `BATHYMETRY_FILE` (`read_bathymetry`) and interpolates it linearly
  /// to the x of both grids; copies `MB`, `ALPHA_DEPTH`, `G` and sizes its work for `M` orders.
  /// A table of fewer than two lines, positions that do not increase strictly or do not cover
  /// 0 .. (nxd-1) dxd, and a depth that is not positive or no normal 4-byte real end the run
  /// with "Error reading file <name>, line <n>: ..." (the interpolation's own words for the
  /// first three; no line for a table too short; for positions out of order, the line of the x
  /// that breaks the order, and the neighbour it is compared with); nothing else is printed.
  /// With `VARDEPTH` 2 there is no bottom series and `MB` is not read. Otherwise an `MB` beyond
  /// `bottom_series_bound` ends the run with "Error: mb = <MB> is too large: ..." naming the
  /// bound and what sets it, before the series is formed. Keeps references to both grids and the
  /// FFT layer.
  depth(const input_parameters& input, const grid& plain, const grid& dealiased, fft_layer& fft);

  std::span<const double> depth_x() const override { return depth_x_; }
  /// Method-2 weights and flat-depth tables for the peak angular frequency omegap [rad/s].
  /// omegap <= 0 (or not finite) prints "Invalid peak frequency omegap, check initial condition
  /// or influxing signal." and ends the run. A flat table (depths equal to 12 digits) gives
  /// weight 1 to the reference depth; a reference depth equal to the deepest or shallowest of a
  /// varying table (`ALPHA_DEPTH` 0 or 1) makes the fit singular and ends the run with a message,
  /// and so do depths whose responses to the peak wave are too alike to be weighted (a depth that
  /// varies too little, or water deep at every depth), naming the bathymetry file.
  /// Then the blend is checked (`check_blend`, blend_check.hpp): weights that are not finite, or
  /// a blend under which a wave grows, end the run with "Error: vardepth = 2 cannot carry ...";
  /// a blend that dips below zero without a growing wave gives an "Info:" block and the run goes
  /// on.
  /// With `VARDEPTH` 1 only the search of the bottom series (`check_bottom_series`,
  /// series_check.hpp), for which omegap names the blend of its advice and the peak period of its
  /// wavelengths. The checks are made once for the runs of a seed loop: a set-up with the same bed,
  /// grids, method, terms or reference depth, gravity, TMAX, omegap and damping as the last one
  /// whose checks passed passes without them (and says nothing).
  void setup(double omegap, std::span<const double> damping) override;
  /// `setup` without a wave maker.
  void setup(double omegap) { setup(omegap, {}); }
  /// The weights and tables of method 2 for omegap as `setup` makes them, without printing,
  /// refusing or searching; false where `setup` would refuse the fit (the blend is then unusable).
  /// For the advice of another method's refusal.
  bool fit_blend_quietly(double omegap);
  void vertical_velocity_vardepth1(std::span<double> w, const_field_view eta, const_spectrum_view psi_hat,
                                   int m) override;
  void vertical_velocity_vardepth2(std::span<double> w, const_field_view eta, const_spectrum_view psi_hat,
                                   int m) override;

  /// Bottom-part coefficients of method 1 for the flat-part coefficients f_hat (dealiased half
  /// spectrum) and the depth deviation beta = h0 - h: the series B = B^(1) + .. + B^(MB),
  ///   B^(n) = i F[beta^n/n! B[sech(|k|h0) i|k|^n f_hat]]  (odd n only)
  ///         + sum_{l=1}^{n-1} i F[beta^l/l! B[T_l i|k|^l B^(n-l)]],
  /// T_l = -tanh(|k|h0) for odd l and 1 for even l, F and B the forward and backward transforms
  /// of the dealiased grid. Zero for MB <= 0. `out` may not alias f_hat.
  void vardepth1_term(const_spectrum_view f_hat, spectrum_view out);
  /// First vertical derivative at z = 0 of the potential with coefficients c_hat over the
  /// blended bottom of method 2, in physical space (needs `setup`).
  void vardepth2_term(const_spectrum_view c_hat, field_view out);

  /// The largest `MB` whose bottom series stays finite in double precision on this grid and
  /// bathymetry, with the words that say what sets it.
  struct series_bound {
    int mb = 0;                    ///< the bound
    std::string limit;             ///< "mb must not exceed <mb> ..."
    std::vector<std::string> why;  ///< the lines that explain it
  };
  /// n! for n <= MB (170! is the largest factorial a double holds), and |beta|^MB at the largest
  /// depth deviation |h0 - h| and |k|^MB at the largest wavenumber of the dealiased grid below
  /// the largest double.
  series_bound bottom_series_bound() const;

  /// The input the component was built from (it must outlive the component).
  const input_parameters& input() const { return input_; }
  /// The variable-depth method its set-up prepares: 1 for `VARDEPTH` 1, else 2 (the operators of
  /// both methods are there whatever `VARDEPTH`).
  int method() const { return method_; }
  /// Terms of the bottom series of method 1 in use (0 with method 2).
  int series_terms() const { return mb_; }
  /// Takes only the first `mb` terms of the series (0 <= mb <= `MB`), so that the search can try
  /// a shorter series for its advice.
  void limit_series_terms(int mb);
  /// The grids the component was built on, and the acceleration of gravity `G`.
  const grid& plain_grid() const { return plain_; }
  const grid& dealiased_grid() const { return grid_; }
  double gravity() const { return g_; }
  /// `BATHYMETRY_FILE` without trailing blanks, as the messages name it.
  const std::string& bathymetry_file() const { return bathymetry_file_; }
  /// Mean depth (largest + smallest depth on the dealiased grid)/2.
  double h0() const { return h0_; }
  /// The three depths of method 2 at `ALPHA_DEPTH`.
  blend_depths blend_depth_set() const { return three_depths(); }
  /// The bathymetry at the x of the dealiased grid.
  const_field_view depth_dealiased() const { return depth_dealiased_; }
  /// Method-2 weights of the deepest, reference and shallowest depth (after `setup`).
  const_field_view coef_hmax() const { return coef_hmax_; }
  const_field_view coef_href() const { return coef_href_; }
  const_field_view coef_hmin() const { return coef_hmin_; }
  /// tanh(h_j |k|) of the three depths on the dealiased half layout (after `setup`).
  const_field_view tanhkh_max() const { return tanhkh_max_; }
  const_field_view tanhkh_ref() const { return tanhkh_ref_; }
  const_field_view tanhkh_min() const { return tanhkh_min_; }
  /// tanh(h_j |k|)/|k| of the three depths, 1.0 at the zero wavenumber (after `setup`).
  const_field_view tanhkh_k_max() const { return tanhkh_k_max_; }
  const_field_view tanhkh_k_ref() const { return tanhkh_k_ref_; }
  const_field_view tanhkh_k_min() const { return tanhkh_k_min_; }

 private:
  // Ends the run when MB is beyond `bottom_series_bound`.
  void check_bottom_series_order() const;
  blend_depths three_depths() const;
  // The weights coef_hmax_, coef_href_, coef_hmin_ at every point of the dealiased grid, and
  // what keeps them from being fitted (see setup for the refusals).
  struct weight_fit {
    enum class fault { none, reference_at_end, alike } fault = fault::none;
    double x = 0.0;  // where the depths answer alike
  };
  weight_fit fit_weights(double omegap, const blend_depths& d);
  // tanh(h |k|) and tanh(h |k|)/|k| of the three depths.
  void fill_flat_depth_tables(const blend_depths& d);
  // Sizes the per-order work and tables for m orders (outside the time stepping only).
  void reserve_orders(int m);
  // eta^v/v! for v = 1 .. m-1 into eta_terms_.
  void eta_terms(const_field_view eta, int m);

  const input_parameters& input_;
  int method_;
  int mb_built_;       // MB the series was built for
  const grid& grid_;   // the dealiased grid
  const grid& plain_;  // the plain grid (the state of the model lives there)
  fft_layer& fft_;
  std::string bathymetry_file_;  // BATHYMETRY_FILE without trailing blanks, for the messages
  double alpha_depth_;
  double g_;
  int mb_;  // terms of the bottom series of method 1; 0 with method 2, which has none
  double h0_ = 0.0;
  std::size_t nd_;  // points of the dealiased grid
  std::size_t nh_;  // values of a dealiased half spectrum

  field2d depth_dealiased_;
  std::vector<double> depth_x_;
  field2d beta_;                     // h0 - h
  field2d tanhkh0_, sechkh0_;        // tanh(|k| h0), 1/cosh(|k| h0)
  std::vector<field2d> beta_terms_;  // beta^l/l!, l = 1..MB (entry l-1)
  std::vector<field2d> k_power_;     // |k|^n, n = 0..orders_ (entry n)

  // Method 2 (filled by setup).
  bool set_up_ = false;
  field2d coef_hmax_, coef_href_, coef_hmin_;
  field2d tanhkh_max_, tanhkh_ref_, tanhkh_min_;
  field2d tanhkh_k_max_, tanhkh_k_ref_, tanhkh_k_min_;

  // Work arrays of the vertical velocities.
  int orders_ = 0;
  std::vector<field2d> eta_terms_;  // eta^v/v!, v = 1..orders_-1 (entry v-1)
  std::vector<spectrum2d> flat_;    // F_1..F_orders_ (method 1), phi_1..phi_orders_ (method 2)
  std::vector<spectrum2d> bottom_;  // B_1..B_orders_ (method 1)
  spectrum2d derivative_hat_;       // one vertical derivative before its transform
  field2d derivative_;              // one vertical derivative (flat part in method 1)
  field2d derivative_bottom_;       // its bottom part (method 1)
  field2d next_order_;              // accumulator of the next potential order
  // Work arrays of the two bottom operators.
  std::vector<spectrum2d> series_;  // B^(1)..B^(MB) of vardepth1_term
  spectrum2d term_hat_, term_hat2_;
  field2d term_x1_, term_work_, term_sum_;
};

}  // namespace nerix
