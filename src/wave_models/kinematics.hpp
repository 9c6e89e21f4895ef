#pragma once
/// The abstract kinematics: the velocity potential below the free surface of one wave model.
///
/// A `kinematics` object is bound to one `wave_model` and gives the potential phi and its time
/// derivative phi_t on the horizontal plane at a level z (0 at the mean water level, negative
/// below), on the plain grid and as half spectra, at the model's time. The run driver brings the
/// model to an output time and then calls `update` with that time; `update` only invalidates,
/// every getter computes on its first request and answers later requests from its cache (the
/// level getters: for the same level only; each keeps one level).
///
/// The base supplies the time check, the model's surface fields brought to the dealiased grid, the
/// caches with their flags and levels, and the Taylor expansions that carry a surface potential
/// down to a plane (`surface_to_level`, `surface_to_plane`, `surface_to_surface`). Extensions
/// provide the four level getters.
///
/// Getters come as `get_X_into(..., out)` (caller's array, no allocation) and `get_X(...)` (a new
/// array). The model must outlive the kinematics.
#include <span>
#include <vector>

#include "numerics/array2d.hpp"
#include "numerics/fft.hpp"
#include "numerics/grid.hpp"
#include "wave_models/wave_model.hpp"

namespace nerix {

/// Level stored in every level cache by `kinematics::update`: above any free surface, so no
/// caller asks for it and the first request after an update recomputes.
inline constexpr double kinematics_level_unset = 666.051181;

/// Validity of the kinematics caches of surface fields; all cleared by `kinematics::update`.
struct kinematics_cache_flags {
  bool eta_ext_valid = false;
  bool psi_ext_valid = false;
  bool eta_t_ext_valid = false;
  bool psi_t_ext_valid = false;
  bool psi_hat_ext_valid = false;
  bool linear_eta_ext_valid = false;  ///< used by the second-order kinematics only
  bool linear_w_ext_valid = false;    ///< used by the second-order kinematics only
};

/// The level z whose result each level cache holds.
struct kinematics_cache_levels {
  double z_phi = 0.0;
  double z_phi_hat = 0.0;
  double z_phi_t = 0.0;
  double z_phi_t_hat = 0.0;
};

/// Abstract kinematics bound to one wave model.
class kinematics {
 public:
  virtual ~kinematics() = default;
  kinematics(const kinematics&) = delete;
  kinematics& operator=(const kinematics&) = delete;

  /// Brings the object to time `t`, which must be exactly the bound model's time; otherwise
  /// prints "Time mismatch in kinematics::update." and ends the run through `error_stop`.
  /// Clears every cache flag and sets every cached level to `kinematics_level_unset`.
  void update(double t);

  // ---- Level getters, provided by each extension --------------------------------------------
  /// phi on the plane at level z, plain grid (nx, ny).
  virtual void get_phi_into(double z, field_view out) = 0;
  /// Half spectrum of phi at level z (nx/2+1, ny).
  virtual void get_phi_hat_into(double z, spectrum_view out) = 0;
  /// d(phi)/dt on the plane at level z (nx, ny).
  virtual void get_phi_t_into(double z, field_view out) = 0;
  /// Half spectrum of d(phi)/dt at level z (nx/2+1, ny).
  virtual void get_phi_t_hat_into(double z, spectrum_view out) = 0;

  field2d get_phi(double z);
  spectrum2d get_phi_hat(double z);
  field2d get_phi_t(double z);
  spectrum2d get_phi_t_hat(double z);

  // ---- The model's surface fields on the dealiased grid (each computed once per update) -------
  /// psi on the dealiased grid (nxd, nyd): backward transform of `get_psi_hat_ext`.
  void get_psi_ext_into(field_view out);
  /// eta on the dealiased grid (nxd, nyd): the model's eta with the same Fourier content.
  void get_eta_ext_into(field_view out);
  /// d(psi)/dt on the dealiased grid.
  void get_psi_t_ext_into(field_view out);
  /// d(eta)/dt on the dealiased grid.
  void get_eta_t_ext_into(field_view out);
  /// Half spectrum of psi on the dealiased grid (nxd/2+1, nyd): the model's psi padded.
  void get_psi_hat_ext_into(spectrum_view out);
  field2d get_psi_ext();
  field2d get_eta_ext();
  field2d get_psi_t_ext();
  field2d get_eta_t_ext();
  spectrum2d get_psi_hat_ext();

  /// The bound model's energy, 1/2 sum(psi d(eta)/dt + G eta^2)/(nx ny).
  double energy();

  // ---- Level expansions (all on the dealiased grid) ------------------------------------------
  /// The potential on the plane at level z, on the plain grid (`out`: nx, ny), given the
  /// potential `field` (nxd, nyd) on the free surface `eta` (nxd, nyd). The height h = eta - z
  /// is split into n_step equal stages (n_step <= 1: one stage): the potential is moved through
  /// n_step - 1 intermediate surfaces by `surface_to_surface` and then down to the plane by
  /// `surface_to_plane`, each an expansion of total order m; staging keeps each expansion over a
  /// short distance. The depth factor is tanh(k (z + H)) (H the input depth; 1 at infinite
  /// depth), the grid's tanh(k H) at z = 0.
  void surface_to_level(const_field_view field, const_field_view eta, double z, int m, int n_step,
                        field_view out);
  field2d surface_to_level(const_field_view field, const_field_view eta, double z, int m, int n_step);

  /// The potential on a plane (`out`: nxd, nyd), given the potential `field` on the surface at
  /// height `h` (nxd, nyd) above it: psi = sum_a h^a/a! D^a phi solved order by order,
  ///   P_1 = field,  P_X = -sum_{a=1}^{X-1} h^a/a! D^a P_{X-a},
  /// result = dealiased sum of P_1..P_m. D^a multiplies a spectrum by k^a, and by `depth_factor`
  /// (nxd/2+1, nyd) for odd a. `out` may alias `field` or `h`.
  void surface_to_plane(const_field_view field, const_field_view h, const_field_view depth_factor, int m,
                        field_view out);
  field2d surface_to_plane(const_field_view field, const_field_view h, const_field_view depth_factor, int m);

  /// The potential on the surface at height `h_to` above a plane, given the potential `field` on
  /// the surface at height `h_from` above the same plane (all nxd, nyd): the plane orders from
  /// the first surface as in `surface_to_plane`, evaluated on the second by the same expansion,
  ///   R_X = sum_{a=0}^{X-1} h_to^a/a! D^a P_{X-a},  result = dealiased sum of R_1..R_m.
  /// `out` may alias any input field.
  void surface_to_surface(const_field_view field, const_field_view h_from, const_field_view h_to,
                          const_field_view depth_factor, int m, field_view out);
  field2d surface_to_surface(const_field_view field, const_field_view h_from, const_field_view h_to,
                             const_field_view depth_factor, int m);

  // ---- Access -------------------------------------------------------------------------------
  wave_model& model() const { return *model_; }
  const grid& plain_grid() const { return *grid_; }
  const grid& dealiased_grid() const { return *grid_dealiased_; }
  fft_layer& fft() const { return model_->fft(); }
  /// Time of the last update.
  double time() const { return t_; }
  const kinematics_cache_flags& cache_flags() const { return flags_; }
  const kinematics_cache_levels& cache_levels() const { return levels_; }

 protected:
  /// Binds the object to `model` (its grids and FFT layer) and allocates the caches. Flags are
  /// false and levels 0 until the first `update`.
  explicit kinematics(wave_model& model);

  int nx() const { return grid_->nx; }
  int ny() const { return grid_->ny; }
  int nxh() const { return grid_->nxh; }

  /// Unless `valid`, fills `cache` (nxd, nyd) with the field that `get` reads from `source` (the
  /// bound model or another on the same grids), brought to the dealiased grid with the same
  /// Fourier content, and sets `valid`. No allocation.
  void ensure_dealiased(wave_model& source, void (wave_model::*get)(field_view), field2d& cache, bool& valid);

  /// A level getter of a field from the extension's getter of its half spectrum `get_hat`: unless
  /// `level` is z, writes the spectrum at level z into `work` (nx/2+1, ny, consumed), its backward
  /// transform into `cache` (nx, ny) and sets `level` = z; then copies `cache` into `out`.
  void level_field_into(double z, void (kinematics::*get_hat)(double, spectrum_view), field2d& cache,
                        double& level, spectrum_view work, field_view out);

  /// Continues the plain half spectrum of a potential at the mean level to level z, each mode
  /// multiplied by factor cosh(k(z + H))/cosh(kH) (factor exp(kz) at infinite depth), with H the
  /// input depth: exact for every mode of a potential that solves Laplace's equation with the
  /// bottom condition.
  void continue_to_level(double z, spectrum_view spectrum, double factor = 1.0) const;

  // Level caches (plain grid) with their levels in `levels_`.
  field2d phi_;
  field2d phi_t_;
  spectrum2d phi_hat_;
  spectrum2d phi_t_hat_;
  // Surface caches (dealiased grid) with their flags in `flags_`.
  field2d eta_ext_;
  field2d psi_ext_;
  field2d eta_t_ext_;
  field2d psi_t_ext_;
  spectrum2d psi_hat_ext_;
  kinematics_cache_flags flags_;
  kinematics_cache_levels levels_;

 private:
  // Work arrays of the expansions, sized on first use and grown with the order, then reused.
  struct expansion_work {
    int m = 0;
    std::vector<field2d> p;       // plane orders P_1..P_m
    std::vector<field2d> r;       // surface orders R_1..R_m
    std::vector<field2d> v;       // derivative fields V_1..V_{m-1}
    std::vector<spectrum2d> s;    // spectra of the plane orders
    field2d k_power;              // k^a on the half layout
    spectrum2d spectrum;          // derivative spectrum, consumed by the backward transform
    field2d h, h_from, h_to;      // level arrays of surface_to_level
    field2d depth_factor;         // depth factor of surface_to_level
    field2d carried, result_ext;  // staged potential and the final plane potential
  };
  void reserve_expansion(int m);
  // The next plane order of the expansion from the orders P_1..P_X in P (their spectra in S up
  // to P_{X-1}):
  //   P_{X+1} = -sum_{a=1}^{X} h^a/a! D^a P_{X+1-a},
  // keeping the spectrum of P_X in S[X-1] and each derivative D^a P_{X+1-a} in V[a-1].
  void next_plane_order(int x, const_field_view h, const_field_view depth_factor);
  // out := the sum of the first `count` fields of `orders`, dealiased.
  void dealiased_sum(const std::vector<field2d>& orders, int count, field_view out);
  // Makes psi_hat_ext_ current.
  void ensure_psi_hat_ext();

  wave_model* model_;
  const grid* grid_;
  const grid* grid_dealiased_;
  double t_ = 0.0;
  field2d plain_work_;  // the model's field before it goes to the dealiased grid
  expansion_work work_;
};

}  // namespace nerix
