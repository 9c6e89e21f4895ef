#pragma once
/// Breaking of steep crests in the HOSM model (`BREAKING` 4, 5, 6).
///
/// A crest breaks when the horizontal surface velocity psi_x at its top exceeds `UCRATIO` times
/// the local phase speed c = sqrt(g tanh(kappa h)/kappa), with the local wavenumber kappa taken
/// from the analytic signal of the surface: with H the Hilbert transform of eta,
///   kappa = (eta H_x - eta_x H)/(eta^2 + H^2)
/// (the x-derivative of the local phase atan2(H, eta)). Two treatments turn breaking crests into
/// a term of the right-hand side:
/// - peaks (4): at every evaluation, local peaks of eta that break start a region that runs in +x
///   until psi_x has fallen below `BR_THRESH_BR4` times its value at the peak; inside it the
///   potential is damped by -1.44 eta_t (deep water) or by the zero-mean x-integral of
///   d/dx((eta + h) F)/(eta + h), F = -1.44 eta_t, in finite depth.
/// - crests (5, 6): once per advance of the model time, zero-crossing crests that break start an
///   event of eddy viscosity nu = ALPHA_BR5 L_br H_br/T_br over the breaking length L_br, which
///   lasts T_br; the length, duration and height come from the crest's steepness through the
///   empirical fits for plunging breakers of Tian, Perlin & Choi (2010, J. Fluid Mech. 655).
///   The caller adds 2 nu times the second derivatives of eta and psi.
///
/// Everything works row by row along x on the dealiased grid (a row is the line of nx points at
/// one y index); positions are 0-based and the row is periodic, position nx-1 being followed by
/// position 0.
#include <vector>

#include "input/input_parameters.hpp"
#include "numerics/array2d.hpp"
#include "numerics/fft.hpp"
#include "numerics/grid.hpp"
#include "physics/hosm_components.hpp"

namespace nerix {

/// Per-row lists of positions: row j holds `count[j]` entries at (0, j) .. (count[j]-1, j).
struct row_lists {
  row_lists() = default;
  row_lists(int nx, int ny) : count(static_cast<std::size_t>(ny), 0), entry(nx, ny, 0) {}
  std::vector<int> count;
  array2d<int> entry;
};

/// The zero-crossing crests of every row: crest k of row j has its up-crossing at up(k, j) (the
/// last negative sample before the crest), its last sample before the surface turns negative at
/// down(k, j), and its maximum at crest(k, j).
struct crest_lists {
  crest_lists() = default;
  crest_lists(int nx, int ny)
      : count(static_cast<std::size_t>(ny), 0), up(nx, ny, 0), down(nx, ny, 0), crest(nx, ny, 0) {}
  std::vector<int> count;
  array2d<int> up, down, crest;
};

/// Scales of a breaking crest.
struct crest_scales {
  double length = 0.0;     ///< L_br, length of the breaking region [m]
  double duration = 0.0;   ///< T_br, duration of breaking [s]
  double height = 0.0;     ///< H_br, vertical scale [m]
  double viscosity = 0.0;  ///< nu = ALPHA_BR5 L_br H_br/T_br [m^2/s]
};

/// The breaking component of the HOSM model on the dealiased grid.
///
/// Keeps references to the dealiased grid and the FFT layer (they must outlive it); owns its
/// term, its event end times and every work array, so no call allocates. Not reentrant.
class breaking : public hosm_breaking {
 public:
  /// Copies `UCRATIO`, `H`, `G`, `ALPHA_BR5` and `BR_THRESH_BR4`; term and end times 0, time of
  /// the last crest search 0.
  breaking(const input_parameters& input, const grid& dealiased, fft_layer& fft);

  /// Peak treatment: recomputes the whole term. A row without a local peak prints a warning and
  /// leaves the term 0 everywhere.
  void breaking_from_peaks(const_field_view eta, const_spectrum_view eta_hat, const_field_view eta_x,
                           const_field_view psi_x, const_field_view eta_t) override;
  /// Crest treatment: acts only when t is later than its last search; ends the events whose time
  /// is over and starts events at breaking crests outside active ones. The term holds 2 nu of
  /// each event. A row without a zero-crossing crest prints a warning and changes nothing.
  void breaking_from_crests(double t, const_field_view eta, const_spectrum_view eta_hat,
                            const_field_view eta_x, const_field_view psi_x) override;
  const_field_view rhs_term() const override { return rhs_term_; }

  /// Time of the last crest search (0 at construction).
  double last_time() const { return last_time_; }
  /// Per point, the time at which the crest event covering it ends; 0 where none is active.
  const_field_view end_time() const { return end_time_; }

  // ---- Detectors (each row separately) ----
  /// Local peaks: positions where eta > 0.001 m and eta is strictly above both periodic
  /// neighbours, in increasing order.
  void find_local_peaks(const_field_view eta, row_lists& peaks) const;
  /// Zero-crossing crests. A row without an up-crossing (nowhere negative or nowhere positive)
  /// has none; a crest may run across the end of the row.
  void find_crests(const_field_view eta, crest_lists& crests) const;
  /// Kinematic breaking test at the candidate positions (`count`, `positions`, as in
  /// `row_lists`): `breaking_list` receives, per row, the numbers k (indices into the candidate
  /// list) of the candidates where psi_x > UCRATIO c(kappa). eta_hat is the spectrum of eta.
  void crest_kinematics(const_field_view eta, const_spectrum_view eta_hat, const_field_view eta_x,
                        const_field_view psi_x, const std::vector<int>& count, const array2d<int>& positions,
                        row_lists& breaking_list);
  /// Scales of the crest between the up-crossing `up` and its end `down`, with the trough before
  /// it from `down_prev` to `up` and the trough after it from `down` to `up_next` (spans may run
  /// across the end of the row). `row` is one row of eta (nx values). Distances along the row are
  /// periodic: a crest keeps its scales wherever the seam of the domain cuts it.
  crest_scales crest_geometry(const double* row, int down_prev, int up, int down, int up_next) const;
  /// Abscissa where the straight line through (x1, y1) and (x2, y2) crosses zero.
  static double zero_crossing(double x1, double x2, double y1, double y2) {
    return x1 - (x2 - x1) * y1 / (y2 - y1);
  }

 private:
  // Marks the breaking regions of the peak treatment in marker_ (1 inside, 0 outside).
  void mark_peak_regions(const_field_view psi_x);
  // First position of the grid x nearest to `length` (ties to the smaller position).
  int nearest_position(double length) const;

  const grid& grid_;
  fft_layer& fft_;
  double ucratio_;
  double h_;
  double g_;
  double alpha_br5_;
  double br_thresh_br4_;
  double last_time_ = 0.0;
  field2d end_time_;
  field2d rhs_term_;

  // Work arrays.
  row_lists peaks_;
  crest_lists crests_;
  row_lists breaking_list_;
  spectrum2d spectrum_work_;
  field2d hilbert_, hilbert_x_;  // Hilbert transform of eta and its x-derivative
  field2d marker_;               // breaking regions of the peak treatment
  field2d work_;                 // flux and its derivative of the finite-depth peak term
};

}  // namespace nerix
