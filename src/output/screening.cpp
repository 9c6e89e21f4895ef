#include "output/screening.hpp"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>
#include <sstream>

#include "framework/fatal.hpp"
#include "framework/file_replace.hpp"
#include "framework/format.hpp"
#include "framework/listing.hpp"
#include "framework/text.hpp"
#include "numerics/free_format.hpp"

namespace nerix {
namespace {

// Slots of the ring of past screened times: enough to look back over the time lag,
// ceil(tlag/interval), and at least one. Screening runs only at the spatial-output times, at
// most |TMAX|/interval + 1 of them, so a longer ring would never fill and is not allocated.
std::size_t ring_length(double tlag, double interval, double t_end) {
  interval = std::abs(interval);  // a run backward in time steps by -interval
  const double wanted = std::ceil(tlag / interval);
  if (!(interval > 0.0) || !(wanted >= 1.0)) return 1;
  const double most_steps = std::floor(std::abs(t_end) / interval) + 2.0;
  const double slots =
      std::min({wanted, most_steps, static_cast<double>(std::numeric_limits<std::int32_t>::max())});
  return static_cast<std::size_t>(slots);
}

// "Error: Structure number nn" with the number in two columns.
std::string structure_message(std::int32_t number, std::string_view what) {
  return "Error: Structure number" + fmt_i(number, 2) + std::string(what);
}

// Log fields are nine columns wide.
constexpr int log_width = 9;
constexpr const char* log_none = "    -    ";

}  // namespace

std::vector<structure_square> read_structures_file(std::string_view path) {
  free_format_reader file(path);
  std::vector<structure_square> structures;
  std::string line;
  while (file.read_line(line)) {
    const std::size_t comment = line.find_first_of("#!");
    const std::string_view data =
        std::string_view(line).substr(0, comment == std::string::npos ? line.size() : comment);
    if (trim(data).empty()) continue;
    double v[3] = {};
    if (!read_reals_from_text(data, v) || !std::isfinite(v[0]) || !std::isfinite(v[1]) ||
        !std::isfinite(v[2]))
      file.fail("a structure needs three numbers: centre x, centre y and half-width.");
    structures.push_back({v[0], v[1], v[2]});
  }
  // A file without a structure would screen nothing, and the run would end as if all were well,
  // an earlier log beside its results: an empty file, one of comments only, or one that reads
  // empty (cut short, or not written yet on a network file system).
  if (structures.empty()) {
    print_line("Error reading file ", file.path(),
               ": it holds no structure (a line of centre x, centre y and half-width); leave "
               "screening_locations blank to watch the whole domain.");
    error_stop();
  }
  return structures;
}

std::string screening_log_name(std::string_view outfile) {
  const std::string_view name = rtrim(outfile);
  const std::size_t slash = name.find_last_of('/');
  const std::size_t base = slash == std::string_view::npos ? 0 : slash + 1;
  return std::string(name.substr(0, base)) + "screening_" + std::string(name.substr(base));
}

screening::screening(const input_parameters& input, const grid& plain, double output_interval)
    : grid_(plain),
      structure_map_(plain.nx, plain.ny, 0),
      mask_(plain.nx, plain.ny, 0.0),
      tlag_(input.NML.SCREENING_TLAG),
      t_end_(input.NML.TMAX),
      etac_(input.NML.SCREENING_ETAC),
      log_name_(screening_log_name(input.NML.OUTFILE)) {
  const std::string_view locations = rtrim(input.NML.SCREENING_LOCATIONS);
  if (locations.empty()) {
    // No structures file: the whole domain is one structure.
    n_structures_ = 1;
    structure_map_.fill(1);
    mask_.fill(1.0);
  } else {
    const std::vector<structure_square> structures = read_structures_file(locations);
    n_structures_ = static_cast<std::int32_t>(structures.size());
    for (std::int32_t s = 0; s < n_structures_; ++s)
      add_structure(s + 1, structures[static_cast<std::size_t>(s)]);
  }

  // The log's name is tried now, with the run's other outputs: a name that cannot take the log
  // ends the run before anything is written, not at its first event.
  if (const int error = log_.try_name(log_path())) {
    print_file_error("create", "screening log", log_path(), error, {&log_});
    error_stop();
  }

  history_t_.assign(ring_length(tlag_, output_interval, t_end_), 0.0);
  tmin_.assign(static_cast<std::size_t>(n_structures_), 0.0);
  tmax_.assign(static_cast<std::size_t>(n_structures_), 0.0);
  hit_.assign(static_cast<std::size_t>(n_structures_), 0);
  n_events_ = 0;
  armed_ = true;
  history_pos_ = 0;
  history_count_ = 0;
}

void screening::add_structure(std::int32_t number, const structure_square& s) {
  const int nx = grid_.nx;
  const int ny = grid_.ny;
  const double r2 = s.half_width * s.half_width;
  // Signed squared distances from the square's edges along each axis: negative inside.
  std::vector<double> dx2(static_cast<std::size_t>(nx));
  std::vector<double> dy2(static_cast<std::size_t>(ny));
  for (int i = 0; i < nx; ++i) {
    const double d = grid_.x_vector[static_cast<std::size_t>(i)] - s.xc;
    dx2[static_cast<std::size_t>(i)] = d * d - r2;
  }
  for (int j = 0; j < ny; ++j) {
    const double d = grid_.y_vector[static_cast<std::size_t>(j)] - s.yc;
    dy2[static_cast<std::size_t>(j)] = d * d - r2;
  }
  // A long-crested grid has the single row y = 0 and no extent in y: only x decides.
  const bool use_y = grid_.ndim == 2;

  // A square that covers the first or last node of an axis reaches across the periodic edge,
  // which the square test cannot represent.
  const bool outside =
      dx2.front() < 0.0 || dx2.back() < 0.0 || (use_y && (dy2.front() < 0.0 || dy2.back() < 0.0));
  if (outside) {
    const std::string text = structure_message(number, " is partly outside the computational domain.");
    std::cout << text << '\n' << std::flush;
    print_shown_record(text);
    error_stop();
  }
  const auto positive = [](double v) { return v > 0.0; };
  const bool empty = std::all_of(dx2.begin(), dx2.end(), positive) ||
                     (use_y && std::all_of(dy2.begin(), dy2.end(), positive));
  if (empty) {
    std::cout << structure_message(
                     number,
                     " contains no grid points (structure is too small or completely outside the "
                     "computational domain).")
              << '\n'
              << std::flush;
  }

  for (int j = 0; j < ny; ++j) {
    if (use_y && !(dy2[static_cast<std::size_t>(j)] < 0.0)) continue;
    for (int i = 0; i < nx; ++i) {
      if (!(dx2[static_cast<std::size_t>(i)] < 0.0)) continue;
      structure_map_(i, j) = number;
      mask_(i, j) = 1.0;
    }
  }
}

void screening::record_time(double t) {
  history_pos_ = history_count_ == 0 ? 0 : (history_pos_ + 1) % history_t_.size();
  history_t_[history_pos_] = t;
  history_count_ = std::min(history_count_ + 1, history_t_.size());
}

double screening::nearest_recorded_time(double target) const {
  // Slots fill from the first, so the written ones are the first history_count_; the lowest
  // slot wins a tie.
  std::size_t best = 0;
  for (std::size_t k = 1; k < history_count_; ++k)
    if (std::abs(history_t_[k] - target) < std::abs(history_t_[best] - target)) best = k;
  return history_t_[best];
}

double screening::elapsed(double t) const { return t_end_ < 0.0 ? -t : t; }

void screening::step(double t, const_field_view eta, const_field_view /*psi*/) {
  assert(eta.nx() == grid_.nx && eta.ny() == grid_.ny);
  // The snapshot of an event lies the lag before it: within the first lag of the run there is
  // no such time, and the steps only fill the ring.
  const double since_start = elapsed(t);
  if (since_start < tlag_) {
    record_time(t);
    return;
  }

  bool exceeds = false;
  std::fill(hit_.begin(), hit_.end(), 0);
  const std::size_t n = eta.size();
  const std::int32_t* owner = structure_map_.data();
  for (std::size_t p = 0; p < n; ++p) {
    if (owner[p] > 0 && eta[p] > etac_) {
      hit_[static_cast<std::size_t>(owner[p] - 1)] = 1;
      exceeds = true;
    }
  }

  if (exceeds) {
    if (since_start - elapsed(t_event_) > tlag_ && armed_) {
      // A new event; the previous one is complete.
      if (n_events_ > 0) write_log();
      // The snapshot lies the lag before the event in the run's direction. Before anything was
      // recorded (the first screened step already past the lag) it stays at the start, 0.
      if (history_count_ > 0) t_snapshot_ = nearest_recorded_time(t_end_ < 0.0 ? t + tlag_ : t - tlag_);
      t_event_ = t;
      ++n_events_;
      armed_ = false;
      std::fill(tmin_.begin(), tmin_.end(), 0.0);
      std::fill(tmax_.begin(), tmax_.end(), 0.0);
    }
    for (std::size_t k = 0; k < hit_.size(); ++k) {
      if (!hit_[k]) continue;
      if (tmin_[k] == 0.0) tmin_[k] = t;
      tmax_[k] = t;
    }
  } else {
    armed_ = true;
  }
  // After the event handling, so that a step is never its own snapshot time.
  record_time(t);
  // The end of the run completes the current event, this step's exceedance included.
  if (n_events_ >= 1 && t == t_end_) write_log();
}

void screening::write_log() {
  std::ostringstream text;
  text << "Snapshot " << log_name_ << '\n';
  text << "Event triggered at t = " << fmt_f(t_event_, log_width, 2) << '\n';
  text << "Snapshot written at t = " << fmt_f(t_snapshot_, log_width, 2) << '\n';
  text << fmt_a("structure", log_width) << fmt_a("tmin", log_width) << fmt_a("tmax", log_width) << '\n';
  for (std::size_t k = 0; k < tmin_.size(); ++k) {
    text << fmt_i(static_cast<long long>(k + 1), log_width);
    if (tmin_[k] == 0.0)
      text << log_none << log_none;
    else
      text << fmt_f(tmin_[k], log_width, 2) << fmt_f(tmax_[k], log_width, 2);
    text << '\n';
  }
  // The whole log goes to a temporary file beside the earlier one, to the storage, and then over
  // it in one step: a log that cannot be written whole (a full disk, a file-size limit) leaves
  // the earlier log whole.
  write_text_file(log_, "screening log", log_path(), text.str());
}

}  // namespace nerix
