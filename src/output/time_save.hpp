#pragma once
/// The run's output recorder: when to record, what to record, and where it goes.
///
/// Built once per run after the wave model and its kinematics, it
/// - turns SF_NOUT, TS_NOUT and TMAX into the spatial-output times, the time-series times and
///   their merged ordered list with due-flags, which the run driver steps through;
/// - chooses the time-series points and sizes the time-series buffers;
/// - owns the grouped-dataset sink and the SWD writer of the SWD file "<OUTFILE>.swd", which
///   gets its header with the first step written (a run that fails before it leaves an earlier
///   file of that name as it was);
/// - prints the progress line;
/// - closes the sink and then the SWD file at the end of the run.
///
/// The driver calls, in order: the constructor; `show_progress(0, 0)`; for every entry of
/// `output_times()` with the model at that time (the first one the initial state)
/// `write_output_sf` when `sf` is set, then the time-series sample when `ts` is set, and after
/// every later entry `show_progress`; at the end the time-series flush, the sink's
/// `write_run_info`, and `close`. Output calls are matched to the schedule by count: the k-th
/// spatial output must come at the k-th spatial-output time.
#include <cassert>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "input/input_parameters.hpp"
#include "numerics/array2d.hpp"
#include "numerics/grid.hpp"
#include "output/file_output.hpp"
#include "output/output_schedule.hpp"
#include "output/swd_writer.hpp"

namespace nerix {

class wave_model;

/// What the spatial output step reads of the sea state at one output time: the wave model's
/// time and elevation spectra, and the velocity-potential spectra at z = 0 that its kinematics
/// (brought to the model's time) give. Every spectrum is a half spectrum of the plain grid,
/// (nx/2+1) by ny, forward-transform scaling, written into an array the recorder owns and has
/// sized. The run driver implements this over its `wave_model` and `kinematics` (the model's
/// `t` and `get_eta_hat_into`/`get_eta_t_hat_into`, the kinematics' `get_phi_hat_into` and
/// `get_phi_t_hat_into` at z = 0, the kinematics already brought to the model's time).
class spatial_output_source {
 public:
  virtual ~spatial_output_source() = default;
  /// Time of the model state [s].
  virtual double time() const = 0;
  /// Elevation eta.
  virtual void eta_hat(spectrum_view out) = 0;
  /// Time derivative of the elevation.
  virtual void eta_t_hat(spectrum_view out) = 0;
  /// Velocity potential at z = 0.
  virtual void phi_hat_surface(spectrum_view out) = 0;
  /// Time derivative of the velocity potential at z = 0.
  virtual void phi_t_hat_surface(spectrum_view out) = 0;
};

/// The output recorder of one run. Keeps references to the checked input and the plain grid,
/// which must outlive it; owns its sink and its SWD writer.
class time_save {
 public:
  /// Builds the schedule, the time-series points and buffers, the sink, and (when OUTPUT holds
  /// "swd") the SWD writer with its header, which reaches the file with the first step (a file
  /// that cannot be written ends the run here). `nml_text` is the input text for the header, `order`
  /// the model order written there, `version` the program version (a 10-character text).
  /// Bad time-series input prints its error block on the listing and ends the run.
  time_save(const input_parameters& input, const grid& plain, std::string_view nml_text, std::int32_t order,
            std::string_view version);
  time_save(const time_save&) = delete;
  time_save& operator=(const time_save&) = delete;

  /// Progress after reaching time `t` [s] with `elapsed` processor seconds since the start of the
  /// integration: at t = 0 the starting line; otherwise a line with the percentage of |TMAX| done
  /// (in steps of 5, also for a run backward in time) and the estimated remaining processor time,
  /// only when the percentage changed. Written to standard output and then to the listing.
  void show_progress(double t, double elapsed);

  /// One spatial output at the next spatial-output time: checks the source's time against it
  /// (a difference above 2.220446049250313e-13 ends the run) and appends the amplitudes that
  /// SWD_AMP selects to the SWD file (1: eta, eta_t, phi, phi_t; 3: eta, eta_t).
  void write_output_sf(spatial_output_source& source);

  /// One time-series sample of `model` at the next time-series time: checks the model's time
  /// `t` against it (a difference above 2.220446049250313e-13, or a call beyond the schedule,
  /// prints "Mismatch in time for output in write_output_ts." and ends the run), then records
  /// what OUTPUT_TIMESERIES selects: "eta"/"psi" at every time-series point (a node point
  /// reads the grid field; any other point takes the spectral point value at its position,
  /// which for a ship speed (Ux, Uy) is its start position moved by t*U and wrapped by fmod),
  /// "invariants" the mass and energy, "stat" the variance, skewness, kurtosis and maximum.
  void write_output_ts(wave_model& model);

  /// Hands the time-series buffers, whole, to the sink: the point positions "x", "y"
  /// ("point_timeseries"), the statistics ("surface_statistics"), the invariants
  /// ("invariants"), then the series "eta" and "psi" (samples by points, "point_timeseries").
  /// Called once after the time loop.
  void flush_output_ts();

  /// Closes the sink, then the SWD file (which warns when fewer steps were written than
  /// announced): after a run that `completed` an earlier file of its name goes, after one that
  /// `failed` it is kept (see `swd_writer::close`). Calling it again has no further effect on
  /// the file.
  void close(run_outcome outcome = run_outcome::completed);

  // What the run driver reads.
  /// The merged output times with their due-flags.
  std::span<const output_time> output_times() const { return schedule_.merged; }
  std::int32_t n_out() const { return static_cast<std::int32_t>(schedule_.merged.size()); }
  /// Spatial-output interval [s], as in the SWD header.
  double dt_sf() const { return schedule_.dt_sf; }
  /// The grouped-dataset sink (always present).
  file_output& output() { return *output_; }

  // The rest of the schedule and the time-series set-up.
  std::span<const double> t_sf() const { return schedule_.t_sf; }
  std::span<const double> t_ts() const { return schedule_.t_ts; }
  double dt_ts() const { return schedule_.dt_ts; }
  std::int32_t n_sf() const { return n_sf_; }
  std::int32_t n_ts() const { return n_ts_; }
  std::span<const time_series_point> points() const { return points_; }
  /// OUTPUT_TIMESERIES holds "eta" or "psi".
  bool point_series() const { return point_series_; }
  std::int32_t count_sf() const { return count_sf_; }
  std::int32_t count_ts() const { return count_ts_; }

  // The time-series buffers (empty unless selected), one entry per scheduled sample; the point
  // series are (samples, points), sample index fastest.
  const field2d& eta_series() const { return eta_series_; }
  const field2d& psi_series() const { return psi_series_; }
  std::span<const double> mass() const { return mass_; }
  std::span<const double> energy() const { return energy_; }
  std::span<const double> variance() const { return variance_; }
  std::span<const double> skewness() const { return skewness_; }
  std::span<const double> kurtosis() const { return kurtosis_; }
  std::span<const double> eta_max() const { return eta_max_; }

  /// Replaces the grouped-dataset sink (for a caller that wants to see the datasets, such as a
  /// test); datasets the constructor already sent went to the old sink. `sink` must not be null.
  void replace_output(std::unique_ptr<file_output> sink) {
    assert(sink != nullptr);
    output_ = std::move(sink);
  }

 private:
  bool swd_selected() const;
  /// The SWD writer of the grid's dimension when OUTPUT holds "swd", else null.
  swd_writer* selected_swd();

  const input_parameters& input_;
  const grid& grid_;
  swd_write_shape_1_or_2 swd_1d_;
  swd_write_shape_4_or_5 swd_2d_;
  std::unique_ptr<file_output> output_;

  std::int32_t n_sf_ = 0;
  std::int32_t n_ts_ = 0;
  double tmax_ = 0.0;
  output_schedule schedule_;
  std::vector<time_series_point> points_;

  // Time-series selections (none when the recorder has nothing to record).
  bool point_series_ = false;
  bool series_eta_ = false;
  bool series_psi_ = false;
  bool series_invariants_ = false;
  bool series_stat_ = false;
  bool any_node_point_ = false;  ///< some point reads the grid field
  bool any_free_point_ = false;  ///< some point is evaluated at its own position

  // Time-series buffers, one value (or row) per sample; sized only when selected.
  field2d eta_series_;  ///< (samples, points), sample index fastest
  field2d psi_series_;
  std::vector<double> mass_, energy_;
  std::vector<double> variance_, skewness_, kurtosis_, eta_max_;

  // Scratch half spectra of one SWD step, sized once.
  spectrum2d a1_, a2_, a3_, a4_;
  // Scratch of one time-series sample, sized once: the fields for node points, the spectra for
  // points evaluated at their own position.
  field2d eta_field_, psi_field_;
  spectrum2d eta_hat_, psi_hat_;

  double last_percent_ = 0.0;
  std::int32_t count_sf_ = 0;
  std::int32_t count_ts_ = 0;
};

}  // namespace nerix
