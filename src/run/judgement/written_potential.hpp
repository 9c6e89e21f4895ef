#pragma once
/// The judgement of the potential that a HOSM run writes at z = 0.
///
/// The SWD file gives the velocity potential phi and its time derivative at the mean water level,
/// and the HOSM kinematics carries them there from the surface potential psi in the series of the
/// model's own order M, phi(0) = sum_m P_m, P_(m+1) = -sum_a eta^a/a! D^a P_(m+1-a). For a short
/// wave of wavenumber k riding at the height eta of the longer waves the series is the Taylor
/// polynomial of exp(-k eta) of degree M - 1: it holds while k |eta| is of order 1 and runs away
/// beyond, (k |eta|)^(M-1)/(M-1)! times the wave under a high crest or over a deep trough. So the
/// grid's largest wavenumber times the height of the sea about z = 0 decides whether the written
/// potential is the sea's.
///
/// Measured over long runs (1000 s, 51 outputs; JONSWAP seas of TP 10 s with kp HS/2 = 0.04 to
/// 0.14, M 2 to 6, grids of 8 to 80 kp over 16 and 32 peak wavelengths; wave makers fed 8 s sines
/// of 0.5 to 1.8 m and an irregular sea of 2 m in 20 m of water; short-crested seas up to 24 by 16
/// kp), two things go wrong as kmax Hs grows (Hs = 4 standard deviations of the elevation about
/// z = 0, kmax = kxmax or the largest |k| of a two-dimensional grid):
/// - the short waves: over the top quarter of the wavenumbers the written vertical velocity
///   |k| tanh(|k| h) phi_hat(0) should move the surface as the elevation's rate eta_t does (the
///   kinematic condition at z = 0, which the SWD file's own eta_t array carries). Its largest
///   ratio over a long-crested run was 1.1 to 1.9 for kmax Hs up to 3.3, 1.6 to 4.0 up to 4.5,
///   and 5 to 18 for most runs beyond 5.4 (the 20 m/s spikes of a sea whose surface moves at 6);
/// - the whole velocity: the departure D = |k (phi_hat(0) - psi_hat)| / |k psi_hat| from the
///   surface velocity (norms over the half spectrum) stayed below 0.9 up to kmax Hs = 5.3 and
///   reached 2 at single outputs from 5.4 on; a crest near breaking and the wave maker's own
///   disturbance reach it sooner.
/// Both measures rise and fall with the highest crest and deepest trough of the moment, by factors
/// of 3 to 4 from output to output beyond kmax Hs = 5, whichever is taken (the whole rms, the top
/// band, the largest velocity at a point): a sea near the bound passes one output and fails the
/// next. So every potential a run writes is judged on both measures, and a run is judged on the sea
/// it carries as it is set up: refused beyond `written_potential_kh_limit`, and told from a smaller
/// kmax Hs on; a grid a message names keeps kmax Hs a ninth or more inside the smaller one (the
/// grid named for the sea of the 20 m/s spikes ran 1000 s with two seeds at most 2.6 and 0.55).
///
/// Neither measure is the error a reader of the file makes. Continued up to the surface with
/// exp(|k| z), as a reader does, the written potential of these seas gave a surface velocity that
/// departed from the model's by 5 % (rms over the points, median output) for kmax Hs up to 3.3, 11
/// to 17 % up to 5.5 and 39 % from 5.5 to 6; by the top-quarter ratio of the output, 8 % below
/// 1.5, 16 to 20 % from 1.5 to 3, a third from 3 to 5 and about the velocity itself beyond. Under
/// the highest crest of a run the continuation grows as exp(kmax eta): a crest of 1.85 Hs on a grid
/// of kmax Hs 4.2 (4.6 with the waves its seed drew) gave 808 m/s where the sea moved at 9, at an
/// output that both measures passed.
#include <optional>
#include <string>

#include "input/input_parameters.hpp"
#include "numerics/array2d.hpp"
#include "numerics/grid.hpp"

namespace nerix {

class wave_model;
class kinematics;
class fft_layer;
class initial_condition;

/// The largest departure of the written velocity from the surface velocity that passes: more than
/// twice the largest of the long runs the set-up lets through (0.65; a crest near breaking reached
/// 2.4 in one of them).
inline constexpr double written_potential_departure_bound = 2.0;
/// The largest ratio of the written vertical velocity to the elevation's rate over the top quarter
/// of the wavenumbers that passes: above the largest of the runs the set-up lets through (4.7 at a
/// crest near breaking over a long run, 5.1 at the start of a sea of 8 peak wavelengths).
inline constexpr double written_potential_short_wave_bound = 6.0;
/// Share of the sea's elevation rate (rms over all modes) below which the written velocity of the
/// top quarter is not judged against its own rate: a band that carries next to nothing of the sea
/// (the top of a wave maker's grid, the harmonics of a regular wave) has a ratio of roundings.
inline constexpr double written_potential_short_wave_share = 0.02;

/// What the judgement knows of the sea a run carries.
struct written_sea {
  /// Significant wave height of its waves, 4 sqrt(variance) [m]: for a sea of random phases the one
  /// expected over the phases, which every seed of an ensemble shares.
  double hs = 0.0;
  /// The height of the waves this seed drew, 4 sqrt(variance) [m]; `hs` for a sea that carries its
  /// own phases (0 stands for `hs`).
  double drawn_hs = 0.0;
  double mean_level = 0.0;  ///< mean elevation of its surface [m]
  double kp = 0.0;          ///< its peak wavenumber [rad/m], 0 when it has none
  bool wave_maker = false;  ///< the waves are those a wave maker makes of its signal
  /// Share of the sea's elevation rate (rms over the modes but k = 0) in the top quarter of the
  /// grid's wavenumbers, where the series runs away first.
  double short_share = 1.0;

  /// 4 times the root mean square of the elevation about z = 0, the height over which the series
  /// carries the potential.
  double height_about_z0() const;
  /// The same with the waves this seed drew, where they are higher.
  double drawn_height_about_z0() const;
};

/// The sea a run carries, from its initial condition `ic` (absent for the regular-wave solvers) and
/// the model `model` built from it: the height of its waves (for a sea of random phases the one
/// expected over the phases, which every seed of an ensemble shares) and of the waves this seed
/// drew, the mean level of the model's initial elevation, the peak wavenumber KPJ and the
/// share of the short waves in its motion (in its elevation when it starts without motion). Costs
/// one evaluation of the sea's spectrum (a layout-20 state file is read again) and the transforms
/// of the elevation and its rate.
written_sea written_sea_of_run(const namelist_record& nml, const grid& plain, const initial_condition* ic,
                               wave_model& model);

/// The waves a wave maker makes (INFLUXING 1): the height of its signal (4 standard deviations
/// between the tapered ends of the series as the wave maker feeds it), the wavenumber of its peak
/// frequency in the water depth H. Reads INFLUX_FILE once more. None without a wave maker.
std::optional<written_sea> written_sea_of_wave_maker(const namelist_record& nml);

/// The largest extent of the grid (its largest wavenumbers and point counts) a judgement names.
struct written_grid {
  int ndim = 1;
  int nx = 0, ny = 1;
  double kxmax = 0.0, kymax = 0.0;

  static written_grid of(const grid& g);
  /// kxmax, or the largest |k| of a two-dimensional grid.
  double k_top() const;
};

/// The largest kmax Hs (`written_grid::k_top` times `written_sea::height_about_z0`) with which a
/// run starts: 5.5 for a long-crested sea (told from 4.5 on), 3.5 for the waves of a wave maker (3.4
/// held, 4 to 10 departed by 1.1 to 5.9), 8 for a short-crested sea (measured sound up to 7.2).
double written_potential_kh_limit(const written_grid& g, const written_sea& sea);

/// Whether a run writes a potential computed from the HOSM series: SOLVER "HOSM" with M of 2 or
/// more, OUTPUT "swd" and SWD_AMP 1.
bool writes_series_potential(const namelist_record& nml);

/// Ends the run through the fatal path before any output is written when kmax Hs of `sea` on `g`
/// exceeds the limit, naming the cause: the mean level of a surface that lies far from z = 0, a
/// sea too high for any grid that carries it, or else the grid, with one that holds (a size the
/// transforms handle well, never the run's own) and swd_amp = 3. The height of a sea of random
/// phases is the one its seeds share; the waves a seed drew are told, not refused. Between the
/// limit that warns and the one that refuses (long-crested seas, 4.5 to 5.5) the run starts with a
/// warning that names a grid that holds. A sea whose short waves carry
/// less than `written_potential_short_wave_share` of it (a regular wave and its harmonics) starts
/// unless its mean level is the cause, and is judged at its outputs; the waves of a wave maker
/// are judged whatever their signal, for it makes short waves of its own at its point. Nothing
/// unless the run writes a series potential. `where` names the sea in the message ("the initial
/// sea", "the waves of the wave maker (influx_file = f.dat)").
void judge_written_potential_at_setup(const namelist_record& nml, const written_grid& g,
                                      const written_sea& sea, const std::string& where);

/// The judgement of every potential a run writes, with its work arrays.
class written_potential_judgement {
 public:
  /// The judgement of a run of `input` on the plain grid `plain`, whose sea passed the set-up as
  /// `sea`; none unless the run writes a series potential.
  static std::optional<written_potential_judgement> for_run(const input_parameters& input, const grid& plain,
                                                            const written_sea& sea);

  /// Ends the run through the fatal path ("Error: The potential written at z = 0 is not the
  /// sea's ...", the time, the measure that failed, kmax Hs now and a grid that holds) when the
  /// potential at z = 0 of `kin`, brought to the time of `model`, departs beyond either bound.
  /// Costs the transforms of psi and eta_t (which the model keeps until its next advance, and the
  /// output reuses) and one pass over three spectra; the kinematics keeps the potential for the
  /// output that follows. With a wave maker the whole velocity is judged outside its adjustment
  /// zone, where the source and the faded nonlinear terms leave no free flow to compare with, at
  /// two more transforms per output; a zone that covers the whole grid leaves it judged whole.
  void judge(wave_model& model, kinematics& kin);

 private:
  written_potential_judgement(const grid& plain, const written_sea& sea, const namelist_record& nml);

  // With a wave maker, the whole velocity is judged away from it (see `judge`): the departure and
  // the surface velocity summed over the points outside its adjustment zone.
  struct sums {
    double departure = 0.0;
    double surface = 0.0;
  };
  sums away_from_wave_maker(fft_layer& fft);

  const grid* grid_;
  written_sea sea_;
  spectrum2d phi_hat_, psi_hat_, eta_t_hat_;
  // The wave maker's adjustment zone, first to last point (none: first > last), and the work of the
  // velocities along x on the plain grid.
  int zone_first_ = 0, zone_last_ = -1;
  spectrum2d slope_hat_;
  field2d departure_x_, surface_x_;
};

}  // namespace nerix
