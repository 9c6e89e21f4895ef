#pragma once
/// Screening of structures for threshold events of the surface elevation.
///
/// Fixed square areas of the domain ("structures") are watched for an elevation above a
/// threshold. Exceedances are grouped into events: an event starts at an exceedance more than the
/// time lag after the previous event's start, provided a step without exceedance came in
/// between; later exceedances only extend the current event. For every event the object keeps,
/// per structure, the first and last time of exceedance, and it chooses a snapshot time: the
/// earlier screened time nearest to the trigger time minus the lag, so that the sea state that
/// led up to the event can be taken from the run's output at that time. Within the first lag of
/// the run no such time exists, and exceedances there are not screened. Times are judged as time
/// elapsed since the start, |t|, so a run backward in time (TMAX < 0) is screened alike.
///
/// The only output is a small text log, "<dir>/screening_<name>.log" for OUTFILE "<dir>/<name>",
/// describing the latest completed event. It is rewritten when the next event starts and once
/// the step whose time is TMAX has been screened. Its name is tried when the screening is built,
/// with the run's other output names, before anything is written (a name that leads to a named
/// pipe, a socket or a block device, or to a file no run may replace, ends the run then), and
/// each rewrite replaces the earlier log whole (`file_replacement`): a log that cannot be written
/// leaves the earlier one as it was.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/file_replace.hpp"
#include "input/input_parameters.hpp"
#include "numerics/array2d.hpp"
#include "numerics/grid.hpp"

namespace nerix {

/// One watched structure: grid points whose x and y both lie strictly within `half_width` of the
/// centre, a square of side 2*half_width [m].
struct structure_square {
  double xc = 0.0;
  double yc = 0.0;
  double half_width = 0.0;
};

/// Reads the structures file: one structure per line, centre x, centre y and half-width in free
/// format (blanks or one comma between them; anything after the third number is ignored).
/// Blank lines and comment text after "#" or "!" are skipped. A line that does not begin with
/// three finite numbers prints "Error reading file <name>, line <n>: ..." on the listing and
/// ends the run, as does a missing file, and a file that holds no structure at all ("Error
/// reading file <name>: it holds no structure ...").
std::vector<structure_square> read_structures_file(std::string_view path);

/// The log's name without ".log": "screening_" put in front of the file-name part of `outfile`
/// (trailing blanks removed), so "runs/a" gives "runs/screening_a".
std::string screening_log_name(std::string_view outfile);

/// Structure screening of one run. Keeps a reference to the plain grid, which must outlive it.
class screening {
 public:
  /// Builds the structures from SCREENING_LOCATIONS (blank: one structure, the whole domain),
  /// copies SCREENING_TLAG, TMAX and SCREENING_ETAC, and sizes the ring of past screened times
  /// to ceil(SCREENING_TLAG / |`output_interval`|) slots, at least one. `output_interval` is
  /// the spatial-output interval [s] (`time_save::dt_sf`, negative in a run backward in time).
  ///
  /// A structure that reaches past the domain's edge prints "Error: Structure number nn is
  /// partly outside the computational domain." (standard output and the listing) and ends the
  /// run; one that holds no grid point is reported on standard output and kept, owning nothing.
  /// On a one-dimensional grid only the x extent of a structure counts. The log's name is tried
  /// last; one that cannot be written ends the run, naming it.
  screening(const input_parameters& input, const grid& plain, double output_interval);

  /// One screened output time `t` [s] with the elevation `eta` (nx, ny) of the plain grid.
  /// `psi`, the surface potential in the same layout, is not used. Called in the run's order (t
  /// falling in a run backward in time) at the spatial-output times after the first. A step
  /// exceeds when a point inside a structure has eta > SCREENING_ETAC (points outside every
  /// structure never count, whatever the sign of the threshold). Writes the log when an event
  /// starts after an earlier one, and at t == TMAX, after this step's own exceedances, once an
  /// event exists. A log that cannot be written ends the run, the earlier log kept whole.
  void step(double t, const_field_view eta, const_field_view psi);

  // State, for the run's summary and for checks.
  std::int32_t n_structures() const { return n_structures_; }
  /// Structure number (from 1) owning each grid point, 0 for none; a later structure takes over
  /// the points it shares with an earlier one.
  const array2d<std::int32_t>& structure_map() const { return structure_map_; }
  /// 1 at points that belong to a structure, 0 elsewhere.
  const field2d& mask() const { return mask_; }
  std::int32_t history_len() const { return static_cast<std::int32_t>(history_t_.size()); }
  std::int32_t n_events() const { return n_events_; }
  bool armed() const { return armed_; }
  double t_event() const { return t_event_; }
  double t_snapshot() const { return t_snapshot_; }
  /// First and latest time of exceedance of each structure within the current event; 0 = none.
  const std::vector<double>& tmin() const { return tmin_; }
  const std::vector<double>& tmax() const { return tmax_; }
  /// The log's path, "screening_<OUTFILE>.log" with the prefix on the file name.
  std::string log_path() const { return log_name_ + ".log"; }

 private:
  void add_structure(std::int32_t number, const structure_square& s);
  // Time since the start of the run, |t|, in a run backward in time too (TMAX < 0).
  double elapsed(double t) const;
  void record_time(double t);
  double nearest_recorded_time(double target) const;
  void write_log();

  const grid& grid_;
  std::int32_t n_structures_ = 0;
  std::vector<double> tmin_;
  std::vector<double> tmax_;
  std::vector<double> history_t_;  // ring of recent screened times
  array2d<std::int32_t> structure_map_;
  field2d mask_;
  double t_event_ = 0.0;
  double t_snapshot_ = 0.0;
  double tlag_ = 0.0;
  double t_end_ = 0.0;
  double etac_ = 0.0;
  std::size_t history_pos_ = 0;    // slot written last (meaningful once history_count_ > 0)
  std::size_t history_count_ = 0;  // slots written so far, at most the ring length
  std::int32_t n_events_ = 0;
  bool armed_ = true;
  std::string log_name_;
  file_replacement log_;   // the log's file, tried when built, replaced at each write
  std::vector<char> hit_;  // per structure: exceeded at the current step (scratch)
};

}  // namespace nerix
