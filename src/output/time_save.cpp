#include "output/time_save.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>

#include "framework/fatal.hpp"
#include "framework/format.hpp"
#include "framework/listing.hpp"
#include "framework/text.hpp"
#include "input/namelist.hpp"
#include "numerics/dispersion.hpp"
#include "wave_models/wave_model.hpp"

namespace nerix {

time_save::time_save(const input_parameters& input, const grid& plain, std::string_view nml_text,
                     std::int32_t order, std::string_view version)
    : input_(input), grid_(plain) {
  const namelist_record& nml = input.NML;
  n_sf_ = static_cast<std::int32_t>(std::llabs(static_cast<long long>(nml.SF_NOUT)));
  n_ts_ = nml.TS_NOUT;
  tmax_ = nml.TMAX;
  const std::string base(rtrim(nml.OUTFILE));

  // The sink exists in every run, so the end of the run can always hand it the run information
  // and close it, also when there is nothing to record.
  output_ = make_file_output(base + ".h5", grid_, n_sf_);
  if (nml.SF_NOUT == 0 && nml.TS_NOUT == 0 && nml.TMAX == 0.0) return;

  schedule_ = make_output_schedule(nml.SF_NOUT, nml.TS_NOUT, nml.TMAX);

  const point_grid where{grid_.nx, grid_.ny, grid_.ndim, grid_.lx, grid_.ly, grid_.x_vector, grid_.y_vector};
  points_ = select_time_series_points(nml, n_ts_, where);

  // Time-series buffers, zero until sampled.
  const auto& series = nml.OUTPUT_TIMESERIES;
  const int samples = std::max(n_ts_, 0);
  const int n_points = static_cast<int>(points_.size());
  series_eta_ = name_in_list(series, "eta");
  series_psi_ = name_in_list(series, "psi");
  series_invariants_ = name_in_list(series, "invariants");
  series_stat_ = name_in_list(series, "stat");
  point_series_ = series_eta_ || series_psi_;
  for (const time_series_point& p : points_) (p.on_node() ? any_node_point_ : any_free_point_) = true;
  if (series_eta_) eta_series_.resize(samples, n_points, 0.0);
  if (series_psi_) psi_series_.resize(samples, n_points, 0.0);
  if (point_series_ && samples > 0) {
    if (series_eta_ && any_node_point_) eta_field_.resize(grid_.nx, grid_.ny);
    if (series_psi_ && any_node_point_) psi_field_.resize(grid_.nx, grid_.ny);
    if (series_eta_ && any_free_point_) eta_hat_.resize(grid_.nxh, grid_.ny);
    if (series_psi_ && any_free_point_) psi_hat_.resize(grid_.nxh, grid_.ny);
  }
  if (series_invariants_) {
    mass_.assign(static_cast<std::size_t>(samples), 0.0);
    energy_.assign(static_cast<std::size_t>(samples), 0.0);
  }
  if (series_stat_) {
    variance_.assign(static_cast<std::size_t>(samples), 0.0);
    skewness_.assign(static_cast<std::size_t>(samples), 0.0);
    kurtosis_.assign(static_cast<std::size_t>(samples), 0.0);
    eta_max_.assign(static_cast<std::size_t>(samples), 0.0);
  }

  if (swd_selected() && (grid_.ndim == 1 || grid_.ndim == 2)) {
    const std::string program = "Nerix " + blank_filled(version, 10);
    swd_header_values header;
    header.program = program;
    header.nml_text = nml_text;
    header.grav = nml.G;
    header.lscale = nml.LSCALE;
    header.amp = nml.SWD_AMP;
    header.order = order;
    header.dt = schedule_.dt_sf;
    header.nsteps = n_sf_;
    header.depth = nml.H;
    if (grid_.ndim == 1)
      swd_1d_ = swd_write_shape_1_or_2(base + ".swd", header, grid_.nx, grid_.dkx);
    else
      swd_2d_ = swd_write_shape_4_or_5(base + ".swd", header, grid_.nx, grid_.ny, grid_.dkx, grid_.dky);
    // The echo of the checked input goes with the SWD file: it replaces an earlier echo together
    // with the file's first block, so the echo beside an SWD file (read for the grid of a
    // restart) is always that of its run. Each seed of a seed loop has its own.
    selected_swd()->add_companion("input echo", base + ".log_nml", write_namelist(nml));
    for (spectrum2d* a : {&a1_, &a2_, &a3_, &a4_}) a->resize(grid_.nxh, grid_.ny);
  }

  const auto& grids = nml.OUTPUT_GRID;
  if (name_in_list(grids, "xy")) {
    output_->write_dataset_2d(grid_.x, "x", "grid");
    if (grid_.ndim == 2) output_->write_dataset_2d(grid_.y, "y", "grid");
  }
  if (name_in_list(grids, "kxky")) {
    output_->write_dataset_2d(grid_.kx, "kx", "grid");
    if (grid_.ndim == 2) output_->write_dataset_2d(grid_.ky, "ky", "grid");
  }
  const auto& merged = schedule_.merged;
  if (std::any_of(merged.begin(), merged.end(), [](const output_time& e) { return e.sf; }))
    output_->write_dataset_1d(schedule_.t_sf, "time", "spatial_fields");
  if (std::any_of(merged.begin(), merged.end(), [](const output_time& e) { return e.ts; }))
    output_->write_dataset_1d(schedule_.t_ts, "time", "point_timeseries");

  count_sf_ = 0;
  count_ts_ = 0;
  last_percent_ = 0.0;
}

bool time_save::swd_selected() const { return name_in_list(input_.NML.OUTPUT, "swd"); }

swd_writer* time_save::selected_swd() {
  if (!swd_selected()) return nullptr;
  if (grid_.ndim == 1) return &swd_1d_;
  if (grid_.ndim == 2) return &swd_2d_;
  return nullptr;
}

void time_save::show_progress(double t, double elapsed) {
  std::string line;
  if (!(std::abs(t) > 0.0)) {
    line = progress_start_line;
    last_percent_ = 0.0;
  } else {
    // Percentage of |TMAX| done in steps of 5 (a run backward in time has t and TMAX negative);
    // the remaining time extrapolates the processor time spent so far.
    const double done = std::abs(t);
    const double percent = 5.0 * std::round(20.0 * done / std::abs(tmax_));
    if (percent == last_percent_) return;
    last_percent_ = percent;
    const double remaining = (std::abs(tmax_) - done) * elapsed / done;
    line = progress_line(percent, remaining);
  }
  std::cout << line << '\n' << std::flush;
  print_shown_record(line);
}

void time_save::write_output_sf(spatial_output_source& source) {
  ++count_sf_;
  const auto k = static_cast<std::size_t>(count_sf_ - 1);
  // A call beyond the schedule has no time to match and is treated as a mismatch.
  if (k >= schedule_.t_sf.size() || std::abs(source.time() - schedule_.t_sf[k]) > output_time_tolerance) {
    print_line("Mismatch in time for output in write_output_sf.");
    error_stop();
  }

  // Only the SWD file takes spatial fields.
  swd_writer* const swd = selected_swd();
  if (swd == nullptr) return;

  swd_value_range written = swd_value_range::fits;
  switch (input_.NML.SWD_AMP) {
    case 1:
      source.eta_hat(a1_);
      source.eta_t_hat(a2_);
      source.phi_hat_surface(a3_);
      source.phi_t_hat_surface(a4_);
      written = swd->write_step(a1_, a2_, a3_, a4_);
      break;
    case 3:
      source.eta_hat(a1_);
      source.eta_t_hat(a2_);
      written = swd->write_step(a1_, a2_);
      break;
    case 2:
      print_line("For using swd_amp = 2, get_psih and get_psih_t must be implemented in kinematics class.");
      error_stop();
    default:
      // Any other selector records nothing; the step still counts against the schedule.
      break;
  }
  // The writer refuses a step it cannot store whole; the steps before it stay in the file.
  if (written == swd_value_range::not_finite) stop_solution_not_finite(source.time());
  if (written == swd_value_range::beyond_binary32) {
    print_line("Error: The amplitudes at t = ", time_text(source.time()),
               " are beyond the range of the 4-byte reals of the SWD file.");
    error_stop();
  }
}

void time_save::write_output_ts(wave_model& model) {
  ++count_ts_;
  const auto s = static_cast<std::size_t>(count_ts_ - 1);
  // A call beyond the schedule has no time to match and is treated as a mismatch.
  if (s >= schedule_.t_ts.size() || std::abs(model.t - schedule_.t_ts[s]) > output_time_tolerance) {
    print_line("Mismatch in time for output in write_output_ts.");
    error_stop();
  }
  const int row = static_cast<int>(s);

  if (point_series_) {
    // Each field or spectrum is fetched once per sample, only when some point needs it.
    if (any_node_point_) {
      if (series_eta_) model.get_eta_into(eta_field_);
      if (series_psi_) model.get_psi_into(psi_field_);
    }
    if (any_free_point_) {
      if (series_eta_) model.get_eta_hat_into(eta_hat_);
      if (series_psi_) model.get_psi_hat_into(psi_hat_);
    }
    const double t = model.t;
    const double ux = input_.NML.TIME_SERIES_SHIP_SPEED[0];
    const double uy = input_.NML.TIME_SERIES_SHIP_SPEED[1];
    for (int k = 0; k < static_cast<int>(points_.size()); ++k) {
      const time_series_point& p = points_[static_cast<std::size_t>(k)];
      if (p.on_node()) {
        if (series_eta_) eta_series_(row, k) = eta_field_(p.ix, p.iy);
        if (series_psi_) psi_series_(row, k) = psi_field_(p.ix, p.iy);
        continue;
      }
      // A point carried by a ship moving at (ux, uy) from its position at t = 0. fmod keeps the
      // sign of its argument, so a point moving to negative x lies in (-lx, 0]; the spectral
      // sum is periodic, so that is the same place.
      double x = p.x;
      double y = p.y;
      if (ux != 0.0) x = std::fmod(t * ux + x, grid_.lx);
      if (grid_.ndim == 2 && uy != 0.0) y = std::fmod(y + t * uy, grid_.ly);
      if (series_eta_) eta_series_(row, k) = model.spectral_point_value(x, y, eta_hat_);
      if (series_psi_) psi_series_(row, k) = model.spectral_point_value(x, y, psi_hat_);
    }
  }
  if (series_invariants_) {
    mass_[s] = model.mass();
    energy_[s] = model.energy();
  }
  if (series_stat_) {
    variance_[s] = model.variance();
    skewness_[s] = model.skewness();
    kurtosis_[s] = model.kurtosis();
    eta_max_[s] = model.eta_max();
  }
}

void time_save::flush_output_ts() {
  if (point_series_) {
    std::vector<double> x(points_.size());
    std::vector<double> y(points_.size());
    for (std::size_t k = 0; k < points_.size(); ++k) {
      x[k] = points_[k].x;
      y[k] = points_[k].y;
    }
    output_->write_dataset_1d(x, "x", "point_timeseries");
    output_->write_dataset_1d(y, "y", "point_timeseries");
  }
  if (series_stat_) {
    output_->write_dataset_1d(variance_, "variance", "surface_statistics");
    output_->write_dataset_1d(skewness_, "skewness", "surface_statistics");
    output_->write_dataset_1d(kurtosis_, "kurtosis", "surface_statistics");
    output_->write_dataset_1d(eta_max_, "eta_max", "surface_statistics");
  }
  if (series_invariants_) {
    output_->write_dataset_1d(mass_, "mass", "invariants");
    output_->write_dataset_1d(energy_, "energy", "invariants");
  }
  if (series_eta_) output_->write_dataset_2d(eta_series_, "eta", "point_timeseries");
  if (series_psi_) output_->write_dataset_2d(psi_series_, "psi", "point_timeseries");
}

void time_save::close(run_outcome outcome) {
  output_->close();
  if (swd_writer* const swd = selected_swd()) swd->close(outcome);
}

}  // namespace nerix
