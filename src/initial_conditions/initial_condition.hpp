#pragma once
/// The initial sea state of a run.
///
/// An `initial_condition` turns the input's description of the sea (a parametric spectrum, a
/// spectrum or state file, or rest) into the starting state of a wave model on the plain grid, in
/// one of three forms:
/// - `amplitude_spectrum`: the variance carried by each wavenumber mode, an (nx, ny) array on the
///   full layout (kx and ky both in transform order): S(kx) dkx on a one-dimensional grid,
///   S(kx, ky) dkx dky on a two-dimensional one, S the sea's wavenumber spectrum. The elevation
///   amplitude of a mode is sqrt(2 variance).
/// - `spectral_amplitudes`: the complex amplitudes a(k) (nx, ny) on the full layout, a(k) being the
///   amplitude of the linear wave of wave vector k travelling along k (numerics/wave_amplitudes.hpp
///   gives the link to the elevation and the potential).
/// - `initial_surface`: the elevation eta and the surface potential psi on the grid points, each
///   (nx, ny), x fastest.
///
/// Every sea state draws, once and when it is built, nx ny random phases and then nx ny random
/// amplitude factors from the run's random stream (2 nx ny deviates whatever its type, also when
/// it never uses them), so a run's stream advances by the same amount for every ITYPE. Each
/// product is computed afresh at every call (files are read again); as the random arrays are
/// fixed, repeated calls give identical results.
///
/// The object keeps references to the run's plain grid and FFT layer, which must outlive it. The
/// run driver destroys it once the wave model is built.
#include <cmath>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "initial_conditions/random_sea_bounds.hpp"
#include "input/input_parameters.hpp"
#include "numerics/array2d.hpp"
#include "numerics/fft.hpp"
#include "numerics/grid.hpp"
#include "numerics/random.hpp"

namespace nerix {

/// Elevation and surface potential on the grid points, (nx, ny) each.
struct surface_fields {
  field2d eta;  ///< free-surface elevation [m]
  field2d psi;  ///< velocity potential at the free surface [m^2/s]
};

/// The complex amplitudes of a sea, (nx, ny) on the full layout, and, when its phases are random,
/// the amplitudes without random amplitude factors (see `initial_condition::amplitudes_and_rms`).
struct sea_amplitudes {
  spectrum2d a;
  std::optional<spectrum2d> rms;
};

/// Abstract initial sea state on the plain grid of a run.
class initial_condition {
 public:
  virtual ~initial_condition() = default;
  initial_condition(const initial_condition&) = delete;
  initial_condition& operator=(const initial_condition&) = delete;

  // ---- The three forms of the initial state (each type supplies them) -----------------------
  /// Variance per mode, (nx, ny) on the full layout [m^2].
  virtual field2d amplitude_spectrum() const = 0;
  /// Complex wave amplitudes a(k), (nx, ny) on the full layout.
  virtual spectrum2d spectral_amplitudes() const = 0;
  /// Writes the initial elevation into `eta` and the surface potential into `psi`, (nx, ny) each.
  virtual void initial_surface_into(field_view eta, field_view psi) const = 0;
  /// The amplitudes of `spectral_amplitudes` (`a`) and, for a sea whose phases are random,
  /// the same with the random amplitude factors (RAND_AMP) replaced by their root mean square, 1
  /// (`rms`): their moduli are what every seed shares, and the second-order models judge the size
  /// of their bound waves on them. A sea that carries its own phases (a state file but of
  /// variances, the Stokes wave, the sea at rest) has no `rms`: it is judged on the waves it
  /// gives. Reads a file no more often than `spectral_amplitudes`.
  virtual sea_amplitudes amplitudes_and_rms() const { return {spectral_amplitudes(), std::nullopt}; }
  /// For a sea of random phases, the variance of its initial elevation expected over the phases,
  /// before any random amplitude factor (the sum of `amplitude_spectrum`), which every seed
  /// shares; none for a sea that carries its own phases, whose variance is that of its waves.
  virtual std::optional<double> expected_variance() const { return std::nullopt; }
  /// `initial_surface_into` on new arrays.
  surface_fields initial_surface() const;

  // ---- Shared operations ----------------------------------------------------------------------
  /// Angular frequency [rad/s] of the largest entry of `amplitude_spectrum` (the first in the
  /// order ky index outer, kx index inner); 0 when the spectrum is 0 everywhere.
  double peak_omega() const;

  /// Amplitudes with this object's random phases phi for the variance array `s` (nx, ny):
  /// a = sqrt(2 s) sqrt(g/2omega) r (cos phi + i sin phi), r the random amplitude factor when
  /// `rand_amp`, else 1. k = 0 and modes of zero variance get 0. `s` must not be negative.
  spectrum2d random_complex_amplitudes(const_field_view s, bool rand_amp) const;

  /// The amplitudes whose elevation and surface potential are `eta` and `psi` (nx, ny): every
  /// pair k, -k is split into the two travelling waves that make up the pair's eta and psi. The
  /// mean level (k = 0) cannot be carried by a wave and is lost.
  spectrum2d surface_to_amplitudes(const_field_view eta, const_field_view psi) const;

  /// Amplitudes of waves travelling towards kx >= 0 whose elevation is `f` (nx, ny): every mode
  /// of the half layout gets a(k) = 2 sqrt(g/2omega) f_hat(k) and its mirror -k none, except the
  /// modes whose mirror lies in their own half-layout column (kx = 0 and, for even nx, the Nyquist
  /// kx), which carry sqrt(g/2omega) f_hat(k) on both k and -k (a wave standing in y there). The
  /// elevation of the result is f at every mode but k = 0.
  spectrum2d field_to_amplitudes(const_field_view f) const;

  /// As `field_to_amplitudes`, built by the pairwise rule of `surface_to_amplitudes` with the
  /// potential's share set equal to the elevation's: of each pair k, -k one wave carries
  /// 2 sqrt(g/2omega) f_hat and the other none (in the kx = 0 column the wave towards ky > 0).
  spectrum2d field_to_amplitudes_paired(const_field_view f) const;

  /// Half spectra of eta and psi (nxh, ny) of the amplitudes `a` (see
  /// numerics/wave_amplitudes.hpp).
  void amplitudes_to_spectral(const_spectrum_view a, spectrum_view eta_hat, spectrum_view psi_hat) const;

  /// Variance per full-layout mode carried by the amplitudes `a` (nx, ny): 2 (|a| sqrt(omega/2g))^2,
  /// the inverse of `random_complex_amplitudes` without random factors (so 0 at k = 0).
  field2d variance_of_amplitudes(const_spectrum_view a) const;

  /// |a| as sqrt(Re^2 + Im^2), formed as written: the modulus the amplitude rules use, so that a
  /// threshold on it decides the same way wherever it is applied.
  static double modulus(complex a) { return std::sqrt(a.real() * a.real() + a.imag() * a.imag()); }

  // ---- Access ----------------------------------------------------------------------------------
  const grid& plain_grid() const { return *grid_; }
  fft_layer& fft() const { return *fft_; }
  /// Acceleration of gravity, the input's G [m/s^2].
  double g() const { return g_; }
  /// Water depth, the input's H [m]; 0 or less means infinite depth.
  double h() const { return h_; }
  /// JONSWAP formulation (1 finite depth, 2 deep water, 3 TMA); the parametric seas use 2 when
  /// the depth is infinite, whatever JONSWAP_FMT says.
  int jonswap_fmt() const { return jonswap_fmt_; }
  /// Random phases in [0, 2 pi), (nx, ny) on the full layout.
  const field2d& phase() const { return phase_; }
  /// Random amplitude factors sqrt(-ln(1 - U)), Rayleigh distributed with mean square 1.
  const field2d& amp_factor() const { return amp_factor_; }

  /// The shallowest water the model puts the sea in, which bounds the height of a random sea
  /// (random_sea_bounds.hpp): the depth H unless the run driver sets another (the shallowest
  /// depth of a bathymetry on the model's grids). Set it before the amplitudes are formed.
  void set_shallowest_water(sea_depth water) { water_ = std::move(water); }
  const sea_depth& shallowest_water() const { return water_; }

 protected:
  /// Keeps the grid and the FFT layer, takes G, H and JONSWAP_FMT from the input, and draws the
  /// phases (nx ny deviates, the y index fastest, times 2 pi) and then the amplitude factors
  /// (nx ny deviates U, replaced by sqrt(-ln(1 - U))).
  initial_condition(const input_parameters& input, const grid& plain, fft_layer& fft, random_stream& random);

  /// The deep-water formulation when the depth is infinite (the parametric seas call this).
  void use_deep_water_when_infinite_depth() {
    if (h_ <= 0.0) jonswap_fmt_ = 2;
  }

  /// eta and psi (into the caller's arrays) of the amplitudes `a`: the backward transforms of
  /// the half spectra of `amplitudes_to_spectral`.
  void surface_of_amplitudes(const_spectrum_view a, field_view eta, field_view psi) const;

 private:
  const grid* grid_;
  fft_layer* fft_;
  double g_;
  double h_;
  int jonswap_fmt_;
  field2d phase_;
  field2d amp_factor_;
  sea_depth water_;
};

/// A sea state given by its variance per mode: the amplitudes are the random-phase amplitudes of
/// `amplitude_spectrum` (with random factors when RAND_AMP is true), the initial surface follows
/// from them. The JONSWAP, crossing, Torsethaugen and spectrum-file seas are of this kind.
class spectral_initial_condition : public initial_condition {
 public:
  /// The variance per mode, (nx, ny) on the full layout [m^2] (`variances_by_system`).
  field2d amplitude_spectrum() const final { return variances_by_system({}); }
  /// The amplitudes of `amplitude_spectrum`, once the variances have passed the judgement of a
  /// random sea (`judge_random_sea`) against the sea's description (`describe_sea`) and the
  /// shallowest water; a sea that fails it ends the run there.
  spectrum2d spectral_amplitudes() const final;
  void initial_surface_into(field_view eta, field_view psi) const final;
  /// `spectral_amplitudes` (the judgement included) and the random-phase amplitudes of the same
  /// `amplitude_spectrum` without random amplitude factors, from one evaluation of it.
  sea_amplitudes amplitudes_and_rms() const final;
  std::optional<double> expected_variance() const final;
  /// RAND_AMP: random amplitude factors in use.
  bool rand_amp() const { return rand_amp_; }

 protected:
  spectral_initial_condition(const input_parameters& input, const grid& plain, fft_layer& fft,
                             random_stream& random);

  /// The variance per mode of the sea, (nx, ny) on the full layout; and, into `carried` when it
  /// is not empty (one entry for each wave system of the sea's description, in its order), what the
  /// grid carries of each system's part of the sea: each mode's variance goes to the system whose
  /// own spectrum is the largest there (`add_to_largest`), or whose frequency band it lies in.
  virtual field2d variances_by_system(std::span<sea_part> carried) const = 0;

  /// `jonswap_alpha` for one spectral peak, checked: a spectrum whose variance at level 1 is zero
  /// or not a number cannot be scaled to hs, and the run ends with a line naming the input keys
  /// `keys` that define the peak.
  static double level_for_height(int fmt, double hs, double kp, double gamma, double g, double h, double n,
                                 double p, std::string_view keys);

  /// Declares what the sea is (its height asked for, its wave systems and spreading, and the
  /// words of its messages), for the judgement of `spectral_amplitudes`. A sea that declares
  /// nothing is judged against the depth alone.
  void describe_sea(random_sea_description description) { description_ = std::move(description); }
  /// One wave system of a sea asked for by HS and NJ: its label in the messages ("" for the one
  /// system of a sea) and peak wavenumber.
  struct hs_and_nj_system {
    std::string label;
    double kp;
  };
  /// A sea asked for by HS and NJ, of the wave systems `systems`: height `hs`, every system
  /// travelling towards +x, spread as cos^`nj` on a two-dimensional grid; `sea` and `shape` name
  /// the sea and its shape parameters in the messages. `parts` gives the part of the sea of each
  /// system (`parts_of_systems`); empty for a sea of one system.
  random_sea_description hs_and_nj_sea(std::string sea, std::string shape, double hs, int nj,
                                       const std::vector<hs_and_nj_system>& systems,
                                       std::span<const sea_part> parts = {}) const;
  /// Declares what the sea is made of: `systems`, whose parts of the sea are `parts`, as shares of
  /// the variance, mean directions and spreads (the last two on a two-dimensional grid).
  void set_parts(std::vector<wave_system>& systems, std::span<const sea_part> parts) const;

 private:
  /// `amplitude_spectrum`, judged as `spectral_amplitudes` says.
  field2d checked_spectrum() const;

  bool rand_amp_;
  std::optional<random_sea_description> description_;
};

/// The initial sea state chosen by ITYPE: 1 JONSWAP (or TMA) sea, 2 state from the file INITFILE,
/// 3 spectrum from the file INITFILE (frequency spectrum on a one-dimensional grid,
/// frequency-direction spectrum on a two-dimensional one), 4 Torsethaugen sea, 5 crossing seas,
/// 6 sea at rest, 101 Stokes wave. Any other ITYPE prints "Unknown choice of initial condition
/// itype." and ends the run. `plain` is the run's plain grid; `random` must be seeded and
/// advances by 2 nx ny deviates. `plain` and `fft` must outlive the result.
std::unique_ptr<initial_condition> make_initial_condition(const input_parameters& input, const grid& plain,
                                                          fft_layer& fft, random_stream& random);

}  // namespace nerix
