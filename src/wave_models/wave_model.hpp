#pragma once
/// The abstract sea-surface model.
///
/// A `wave_model` holds the state of the free surface at its model time `t` on the plain grid:
/// the elevation eta, the surface velocity potential psi and their time derivatives, given as real
/// fields (nx, ny) and as half spectra (nx/2+1, ny) in the layout and scaling of the FFT layer
/// (forward transforms divide by nx*ny, so a field is the unscaled backward transform of its
/// spectrum). Every solver extends it: the linear model, HOSM, the second-order models and the
/// regular-wave models. After construction the run driver, the kinematics and the output recorder
/// use a model only through this type.
///
/// Getters come in two forms. `get_X_into(out)` writes the caller's array (sized like the result)
/// and allocates nothing; this is what the time-stepping and output paths use. `get_X()` returns
/// a new array. Either way the caller owns the result; a model's caches stay inside the model and
/// are only valid until its next `advance`.
#include <optional>
#include <span>
#include <string_view>

#include "input/input_parameters.hpp"
#include "numerics/array2d.hpp"
#include "numerics/fft.hpp"
#include "numerics/grid.hpp"

namespace nerix {

/// Validity of a model's cached quantities: true means the extension's stored copy is current
/// for the model time `t`. `advance` leaves true exactly the quantities it stored for the new
/// time; a getter of a cached quantity fills its cache when the flag is false.
struct wave_model_cache_flags {
  bool eta_valid = false;        ///< eta on the grid
  bool psi_valid = false;        ///< psi on the grid
  bool eta_t_valid = false;      ///< d(eta)/dt on the grid
  bool psi_t_valid = false;      ///< d(psi)/dt on the grid
  bool eta_hat_valid = false;    ///< half spectrum of eta
  bool psi_hat_valid = false;    ///< half spectrum of psi
  bool eta_t_hat_valid = false;  ///< half spectrum of d(eta)/dt
  bool psi_t_hat_valid = false;  ///< half spectrum of d(psi)/dt
};

/// A grid point where the surface lies below the sea bed (eta < -depth).
struct surface_below_bed {
  double x = 0.0;      ///< position of the grid point [m]
  double y = 0.0;      ///< 0 on a one-dimensional grid
  double eta = 0.0;    ///< elevation there [m]
  double depth = 0.0;  ///< still-water depth there [m]
  int ndim = 1;        ///< of the grid: y is part of the position only when 2
};

/// Abstract wave model on the plain grid of a run.
///
/// Holds references (not ownership) to the run's input record, its plain and dealiased grids and
/// its FFT layer; all four must outlive the model. Not copyable.
class wave_model {
 public:
  virtual ~wave_model() = default;
  wave_model(const wave_model&) = delete;
  wave_model& operator=(const wave_model&) = delete;

  // ---- Operations every model provides -----------------------------------------------------
  /// Brings the state from `t` to `t_out` and sets `t` = t_out, `iflag` and the cache flags.
  virtual void advance(double t_out) = 0;
  /// eta at `t` on the plain grid, into `out` (nx, ny).
  virtual void get_eta_into(field_view out) = 0;
  /// psi at `t`, into `out` (nx, ny).
  virtual void get_psi_into(field_view out) = 0;
  /// d(eta)/dt at `t`, into `out` (nx, ny).
  virtual void get_eta_t_into(field_view out) = 0;
  /// d(psi)/dt at `t`, into `out` (nx, ny).
  virtual void get_psi_t_into(field_view out) = 0;
  /// Half spectrum of eta, into `out` (nx/2+1, ny).
  virtual void get_eta_hat_into(spectrum_view out) = 0;
  /// Half spectrum of psi, into `out` (nx/2+1, ny).
  virtual void get_psi_hat_into(spectrum_view out) = 0;
  /// Half spectrum of d(eta)/dt, into `out` (nx/2+1, ny).
  virtual void get_eta_t_hat_into(spectrum_view out) = 0;
  /// Half spectrum of d(psi)/dt, into `out` (nx/2+1, ny).
  virtual void get_psi_t_hat_into(spectrum_view out) = 0;

  /// Order-by-order vertical velocity at the free surface, on the dealiased grid: `eta` (nxd, nyd)
  /// the elevation, `psi_hat` (nxd/2+1, nyd) the surface-potential spectrum, `m` the number of
  /// orders; `w` receives m planes of nxd*nyd values (x fastest, then y, then the order), plane
  /// m-1 the order-m term. Only the HOSM model provides it: this default zeroes `w` and ends the
  /// run through the run-time error stop with "Not implemented.".
  virtual void vertical_velocity(const_field_view eta, const_spectrum_view psi_hat, int m,
                                 std::span<double> w);

  // ---- Getters returning new arrays ----------------------------------------------------------
  field2d get_eta();
  field2d get_psi();
  field2d get_eta_t();
  field2d get_psi_t();
  spectrum2d get_eta_hat();
  spectrum2d get_psi_hat();
  spectrum2d get_eta_t_hat();
  spectrum2d get_psi_t_hat();

  // ---- Operations with a body here ------------------------------------------------------------
  /// Complex wave amplitudes to the half spectra of eta and psi.
  ///
  /// `a` (nx, ny) is on the full layout (kx and ky in transform order); a(k) is the amplitude of
  /// the linear component of wave vector k travelling along k. With a(-k) its partner:
  ///   eta_hat(k) = sqrt(omega/2g) (a(k) + conj a(-k)),
  ///   psi_hat(k) = -i sqrt(g/2omega) (a(k) - conj a(-k)),
  /// for every mode of the half layout (`eta_hat`, `psi_hat`: (nx/2+1, ny), overwritten), with the
  /// factors of the plain grid (both 0 at k = 0). A single a(k) = A sqrt(g/2omega) gives
  /// eta = A cos(k.x) and psi = (g/omega) A sin(k.x); the time factor exp(-i omega t) then makes it
  /// a wave travelling along k.
  void amplitudes_to_spectral(const_spectrum_view a, spectrum_view eta_hat, spectrum_view psi_hat) const;

  /// Writes the text snapshot "<OUTFILE>.dat": the time, the namelist text between two marker
  /// records, then "x y eta psi" per grid point (x index outer, y inner). The file is replaced
  /// through the one writer (`write_text_file`): a snapshot that cannot be written ends the run,
  /// naming it, with an earlier one of the name whole.
  void write_snapshot(std::string_view nml_text);

  /// 1/2 sum(psi d(eta)/dt + G eta^2)/(nx ny): the linear energy per unit area divided by the
  /// density, from the model's own getters.
  double energy();
  /// The two parts of `energy` (per unit area, divided by the density).
  struct energy_parts {
    /// 1/2 sum(psi d(eta)/dt)/(nx ny): for a flow, the kinetic energy 1/2 int |grad phi|^2 dz, which
    /// is never negative (Green's identity: the surface integral of psi times the normal velocity).
    double kinetic = 0.0;
    /// 1/2 G sum(eta^2)/(nx ny): the potential energy of the elevation.
    double potential = 0.0;
  };
  /// `energy` split into its kinetic and potential parts, from the same getters; one pass.
  energy_parts energy_split();
  /// Whether eta and psi at `t` are finite; by default one pass over the half spectrum of each.
  virtual bool state_is_finite();
  /// Still-water depth at every x of the plain grid (nx values) for a model that runs over a
  /// bathymetry; empty when the depth is the grid's uniform `h`.
  virtual std::span<const double> bed_depth() const { return {}; }
  /// The grid point at `t` where the surface lies furthest below the sea bed, the bed being at
  /// -`bed_depth` or, without one, at -h of the plain grid; none when the surface stays above it
  /// everywhere, and none in infinite depth (h <= 0, no bathymetry) without looking at eta. One
  /// pass over eta on the grid (a backward transform for the models that hold spectra).
  std::optional<surface_below_bed> lowest_below_bed();
  /// Mean elevation, sum(eta)/(nx ny).
  double mass();
  /// Second central moment of eta; times n/(n-1) when `unbiased` and n > 1 (n = nx ny).
  double variance(bool unbiased = false);
  /// m3/m2^(3/2) of eta; 0 for a flat surface. With `unbiased` and n > 2 the adjusted
  /// Fisher-Pearson coefficient, times sqrt((n-1)/n) n/(n-2).
  double skewness(bool unbiased = false);
  /// m4/m2^2 of eta (3 for a Gaussian sea, not the excess); 0 for a flat surface. With `unbiased`
  /// the size-corrected sample excess kurtosis plus 3, for n > 3; for n <= 3 the correction
  /// is undefined and the plain value is returned.
  double kurtosis(bool unbiased = false);
  /// Largest eta on the grid; -max double on a grid without points.
  double eta_max();
  /// Value at (x, y) of the real field whose half spectrum (nx/2+1, ny) is `spectrum`, by a direct
  /// Fourier sum: the trigonometric interpolant of the field, exact at the grid points. On a
  /// one-dimensional grid y is not used.
  double spectral_point_value(double x, double y, const_spectrum_view spectrum) const;
  /// `spectral_point_value` of the elevation spectrum.
  double eta_at_point(double x, double y);
  /// `spectral_point_value` of the surface-potential spectrum.
  double psi_at_point(double x, double y);
  /// sum((v - mean)^n)/count over `values`; 0 for an empty array.
  static double central_moment(std::span<const double> values, int n);

  // ---- Access -------------------------------------------------------------------------------
  const input_parameters& input() const { return *input_; }
  /// The plain grid, on which the model's state lives.
  const grid& plain_grid() const { return *grid_; }
  /// The dealiased grid, on which nonlinear products are formed.
  const grid& dealiased_grid() const { return *grid_dealiased_; }
  /// The run's transform object.
  fft_layer& fft() const { return *fft_; }
  /// The cache-validity flags (read only; the extension maintains them).
  const wave_model_cache_flags& cache_flags() const { return valid_; }

  // ---- Status, read by the run driver, the kinematics and the output recorder ----------------
  /// Model time of the state held [s].
  double t = 0.0;
  /// Status of the last advance: 2 success, 3 tolerances too small (and enlarged), other values a
  /// solver failure. 0 before the first advance of a time-integrated model.
  int iflag = 0;
  /// Right-hand-side evaluations so far (time-integrated models).
  int nfev = 0;
  /// Current absolute error tolerance.
  double abst = 0.0;
  /// Current relative error tolerance.
  double relt = 0.0;

 protected:
  /// First step of every model's construction: keeps the references and sets `nfev` = 0,
  /// `abst` = ABST, `relt` = RELT from the input. `t`, `iflag` and the flags are left to the
  /// extension. The FFT layer must be planned for the sizes of the two grids.
  wave_model(const input_parameters& input, const grid& plain, const grid& dealiased, fft_layer& fft);

  /// Plain-grid sizes.
  int nx() const { return grid_->nx; }
  int ny() const { return grid_->ny; }
  int nxh() const { return grid_->nxh; }

  /// The getter of a field cached beside its spectrum: unless `valid`, fills `cache` (nx, ny) with
  /// the backward transform of `spectrum` (nx/2+1, ny) and sets `valid`; then copies `cache`
  /// into `out`. No allocation.
  void field_from_spectrum_into(const spectrum2d& spectrum, field2d& cache, bool& valid, field_view out);
  /// The getter of a half spectrum cached beside its field: unless `valid`, fills `cache`
  /// (nx/2+1, ny) with the forward transform of `field` (nx, ny) and sets `valid`; then copies
  /// `cache` into `out`. An empty cache is sized at its first use; no allocation after that.
  void spectrum_from_field_into(const_field_view field, spectrum2d& cache, bool& valid, spectrum_view out);

  wave_model_cache_flags valid_;

 private:
  // Scratch of the statistics, allocated on first use and then reused.
  field2d& stat_field(int which);
  // psi, eta_t and eta at `t` in the scratch of the statistics: what the energy is formed from.
  struct energy_fields {
    field2d& psi;
    field2d& eta_t;
    field2d& eta;
  };
  energy_fields fields_of_energy();
  spectrum2d& stat_spectrum();

  const input_parameters* input_;
  const grid* grid_;
  const grid* grid_dealiased_;
  fft_layer* fft_;
  field2d stat_fields_[3];
  spectrum2d stat_spectrum_;
};

/// Ends the run through the fatal path with the line "Error: The solution is no longer finite at
/// t = <t>" on the listing: a model state or an output at time `t` [s] is infinite or NaN.
[[noreturn]] void stop_solution_not_finite(double t);

/// Ends the run through the fatal path as `stop_solution_not_finite` does, with the lines
/// "Error: The surface is below the sea bed at t = <t>" and one naming the position, the
/// elevation and the depth of `where`: a sea at time `t` [s] that has no water at a grid point.
[[noreturn]] void stop_surface_below_bed(double t, const surface_below_bed& where);

/// x^n for an integer exponent by repeated squaring (1/x^|n| for n < 0): the powers of the
/// expansions in the nonlinear order and of the statistics. A power of a value is then the same
/// product of roundings wherever it is formed (the HOSM terms write the same products out), so
/// results are reproducible to the last bit; std::pow may round differently.
inline double ipow(double x, int n) {
  unsigned u = n < 0 ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
  double result = 1.0;
  double base = x;
  while (u != 0) {
    if (u & 1u) result *= base;
    u >>= 1;
    if (u != 0) base *= base;
  }
  return n < 0 ? 1.0 / result : result;
}

}  // namespace nerix
