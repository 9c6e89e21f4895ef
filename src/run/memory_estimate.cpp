#include "run/memory_estimate.hpp"

#include <algorithm>
#include <cmath>

#include "framework/entry.hpp"
#include "framework/fatal.hpp"
#include "framework/format.hpp"
#include "framework/listing.hpp"
#include "framework/text.hpp"
#include "numerics/array2d.hpp"
#include "numerics/dispersion.hpp"
#include "numerics/finite.hpp"
#include "physics/growth_search.hpp"

namespace nerix {
namespace {

constexpr double real_bytes = 8.0;

// Points along one axis of the dealiased grid: n (f+1)/2, integer division, for a factor of 2 or
// more; the plain count otherwise. In double precision, where the product cannot overflow.
double dealiased_points(std::int32_t n, std::int32_t f) {
  if (f <= 1) return static_cast<double>(n);
  return std::floor(static_cast<double>(n) * (static_cast<double>(f) + 1.0) / 2.0);
}

// A grid with one point or fewer along y is a one-dimensional grid of one row.
double rows(double ny) { return ny <= 1.0 ? 1.0 : ny; }

// Real vectors of the state's length (2 nx ny) that each integrator keeps: "ode113" one block of
// its solution, two sets of weights, the prediction, two derivatives, two round-off vectors and
// fourteen columns of differences; "rkf45" the five Fehlberg stages beyond the first, the stage
// argument and the trial solution; "rkf45_step" the stages and their argument.
double integrator_vectors(const std::string& odesolver) {
  if (same_text(odesolver, "ode113")) return 22.0;
  if (same_text(odesolver, "rkf45")) return 7.0;
  return 6.0;
}

// Time-series points: the explicit positions (at most 256) or the regular pattern.
double time_series_points(const namelist_record& nml) {
  if (std::abs(nml.TIME_SERIES_LOCATIONS_X[0] - unset_location) > 1e-8)
    return static_cast<double>(nml.TIME_SERIES_LOCATIONS_X.size());
  return std::max(static_cast<double>(nml.TIME_SERIES_NX) * static_cast<double>(nml.TIME_SERIES_NY), 0.0);
}

// What one more array in a list of arrays costs beside its values: its handle in the list and
// the allocator's header and alignment of the values to 64 bytes (at least 64 bytes together).
constexpr double array_bytes = static_cast<double>(sizeof(field2d)) + 64.0;

// The advice on a failed allocation when the bottom series of the variable depth counts.
constexpr const char* sizes_with_bottom_series =
    "the grid (nx, ny, fx, fy), the order m, the bottom series (mb) or the number of outputs";
constexpr const char* bottom_series = "bottom series of the variable depth";

// The parts of an estimate that its messages name: those of 1 % of the whole or more.
bool named(const memory_term& t, double total) { return t.bytes >= 0.01 * total; }

std::string key(const char* name, long long value) { return std::string(name) + " = " + free_form(value); }

// "1234 bytes (1.2 GiB)": the count in digits while it fits 64 bits, in exponent form beyond.
std::string byte_text(double bytes) {
  const std::string count = bytes < 9e18 ? free_form(static_cast<long long>(bytes)) : free_form(bytes);
  const double gib = bytes / 1073741824.0;
  const std::string size = gib < 1e9 ? std::string(trim(fmt_f(gib, 16, 1))) : free_form(gib);
  return count + " bytes (" + size + " GiB)";
}

// The sizes that the parts of an estimate are made from, in values of 8 bytes.
struct run_sizes {
  double nx;              // plain points along x
  double n;               // plain points
  double h;               // values of a half spectrum of the plain grid (nx/2+1 by ny)
  double nd;              // dealiased points
  double nh;              // values of a half spectrum of the dealiased grid
  double grids;           // the cached arrays of both grids and the transforms' buffers
  double lengths;         // the lengths transformed: nx and ny of both grids
  double record;          // complex values of one SWD step (four arrays)
  bool hosm;              // SOLVER "HOSM"
  bool second_order_ode;  // SOLVER "SecondOrderODE"
  bool integrated;        // HOSM or SecondOrderODE: a state integrated in time
  bool writes_swd;        // OUTPUT selects the SWD file
  bool writes_potential;  // and its steps hold the potential (SWD_AMP 1), which the kinematics give
  bool judged_potential;  // HOSM of order 2 or more writes a potential, judged before each output
  std::string grid_keys;  // "nx = .., ny = .., fx = .., fy = .."
};

// What one grid of nx by ny points caches (grid.hpp): five arrays on the whole grid, six on the
// half layout and its coordinate and wavenumber vectors; and the transforms' real buffer and
// complex buffer on it, which serves the half layout along x and the one along y (nx by ny/2+1),
// whichever is larger.
double grid_values(double nx, double ny) {
  const double points = nx * ny;
  const double half = (std::floor(nx / 2.0) + 1.0) * ny;
  const double arrays = 5.0 * points + 6.0 * half + (std::floor(nx / 2.0) + 1.0) + 2.0 * nx + 2.0 * ny;
  return arrays + points + 2.0 * std::max(half, nx * (std::floor(ny / 2.0) + 1.0));
}

run_sizes sizes_of(const namelist_record& nml) {
  run_sizes s;
  s.nx = nml.NX;
  const double ny = rows(nml.NDIM == 2 ? static_cast<double>(nml.NY) : 1.0);
  const double nxd = dealiased_points(nml.NX, nml.FX);
  const double nyd = rows(nml.NDIM == 2 ? dealiased_points(nml.NY, nml.FY) : 1.0);
  s.n = s.nx * ny;
  s.h = (std::floor(s.nx / 2.0) + 1.0) * ny;
  s.nd = nxd * nyd;
  s.nh = (std::floor(nxd / 2.0) + 1.0) * nyd;
  s.grids = grid_values(s.nx, ny) + grid_values(nxd, nyd);
  s.lengths = s.nx + nxd + (nml.NDIM == 2 ? ny + nyd : 0.0);
  const double rows_written = nml.NDIM == 2 ? 2.0 * std::floor(ny / 2.0) + 1.0 : 1.0;
  s.record = 4.0 * (std::floor(s.nx / 2.0) + 1.0) * rows_written;
  s.hosm = same_text(nml.SOLVER, "HOSM");
  s.second_order_ode = same_text(nml.SOLVER, "SecondOrderODE");
  s.integrated = s.hosm || s.second_order_ode;
  s.writes_swd = name_in_list(nml.OUTPUT, "swd");
  s.writes_potential = s.writes_swd && nml.SWD_AMP == 1;
  s.judged_potential = s.hosm && nml.M >= 2 && s.writes_potential;
  s.grid_keys =
      key("nx", nml.NX) + ", " + key("ny", nml.NY) + ", " + key("fx", nml.FX) + ", " + key("fy", nml.FY);
  return s;
}

// Both grids and their transforms; a spatial output step holds four half spectra and the step's
// record (complex binary32, 8 bytes a value), and the judgement of a HOSM potential three half
// spectra more. The transform library's plans keep tables of up to 2.1 values a point of each
// length they transform (measured for lengths from 12288 to 4194304), and the library and the C
// library some memory of their own besides the arrays: the plans' structures and the page that
// each large array takes beyond its values (1 MiB together).
memory_term grids_term(const run_sizes& s) {
  const double output = s.writes_swd ? 8.0 * s.h + s.record : 0.0;
  const double judgement = s.judged_potential ? 6.0 * s.h : 0.0;
  const double bookkeeping = 1048576.0 / real_bytes;
  return {"grids, transforms and spatial output", s.grid_keys,
          real_bytes * (s.grids + 2.1 * s.lengths + bookkeeping + output + judgement)};
}

// A linear model (the "Linear" solver, and the companion of the second-order ones): its fields at
// t, the rotation, the initial spectra of the waves along and against x, the frequencies and a
// work spectrum.
double linear_model_values(const run_sizes& s) { return 3.0 * s.n + 13.0 * s.h; }

// The model: its fields at t, the spectra it caches and those of its statistics.
memory_term model_term(const namelist_record& nml, const run_sizes& s) {
  const double n = s.n, h = s.h, nd = s.nd, nh = s.nh;
  // What every model caches for its statistics, energy and finite-state checks: the fields of a
  // time-integrated model's energy (three) or one field, and a spectrum.
  double model = (s.integrated ? 3.0 * n : n) + 2.0 * h;
  // A time-integrated model's state and its derivative, and the four half spectra it caches.
  if (s.integrated) model += 4.0 * n + 8.0 * h;
  std::string keys = "solver = " + std::string(rtrim(nml.SOLVER)) + ", " + s.grid_keys;
  if (s.hosm) {
    // The work planes of the nonlinear terms (five, and one per potential order above the first,
    // at least two more in 2-D; each holds a dealiased field or half spectrum, whichever is
    // larger), the M planes of the vertical velocity, and eta^j beyond the seventh power.
    const double m = nml.M;
    const double planes = 5.0 + std::max(m - 1.0, nml.NDIM == 2 ? 2.0 : 0.0);
    model += planes * std::max(2.0 * nh, nd) + m * nd + std::max(m - 8.0, 0.0) * nd;
    // The derivative factors of the vertical velocity, stored on small grids only (256 KiB).
    if (2.0 * m * nh * real_bytes <= 262144.0) model += 2.0 * m * nh;
    // The nonlinear terms apart from the gradients when breaking or a wave maker acts in the
    // right-hand side, the fields of the crest and peak treatments and of the wave maker.
    const bool breaking_in_rhs = nml.BREAKING >= 4 && nml.BREAKING <= 6;
    if (breaking_in_rhs || nml.INFLUXING != 0) model += 2.0 * nd;
    if (nml.BREAKING == 4) model += nd;
    if (nml.BREAKING == 5 || nml.BREAKING == 6) model += 2.0 * nd;
    // The wave maker's weights and damping and a work field; for its energy budget the points of
    // its zones (at most every point) and the nonlinear terms there.
    if (nml.INFLUXING != 0) model += 6.0 * n;
    // The breaking terms on the plain grid for the energy budget: of eta with the crest
    // treatment, of psi beside a wave maker.
    if (nml.BREAKING == 5 || nml.BREAKING == 6) model += n;
    if (breaking_in_rhs && nml.INFLUXING != 0) model += n;
    // The breaking component of the treatments in the right-hand side: its times, terms, Hilbert
    // transforms, markers and work fields. The filters of BREAKING 1 to 3 have none (the fixed-step
    // integrator's filter is counted with the integrator).
    if (breaking_in_rhs) model += 8.0 * nd;
    keys += ", " + key("m", nml.M);
  } else if (s.second_order_ode) {
    // Its quadratic forcing on the plain grid (the part of d(psi)/dt, and of d(eta)/dt for its
    // energy budget) and the dealiased one, and two linear models.
    model += 2.0 * n + 5.0 * h + 8.0 * nh + 8.0 * nd + 2.0 * linear_model_values(s);
  } else if (same_text(nml.SOLVER, "SecondOrder")) {
    // Its fields and spectra at t, the rotation, the first-order amplitudes and three work arrays
    // of the full layout (complex), the companion linear model, and the interactions' work: seven
    // complex arrays and the table of the modes (64 bytes a position). The lists of interaction
    // coefficients are kept only where they fit in what the run may still use, and are left out.
    const double table =
        (2.0 * std::floor(s.nx / 2.0) + 1.0) * (nml.NDIM == 2 ? 2.0 * std::floor(nml.NY / 2.0) + 1.0 : 1.0);
    model += 14.0 * n + 8.0 * h + linear_model_values(s) + 15.0 * n + 8.0 * table;
  } else if (same_text(nml.SOLVER, "Linear")) {
    model += linear_model_values(s);
  } else {
    // Stokes and Fenton: the spectra of the wave at t = 0 and at t, the rotation and a work
    // spectrum (seven), and the frequencies.
    model += 15.0 * h;
  }
  return {"wave model", keys, real_bytes * model};
}

// Variable depth (HOSM only), on the dealiased grid of nd points and nh values of a half
// spectrum: the bathymetry, the depth deviation and six work planes of nd points; tanh and sech
// of |k| h0 and three complex work spectra (eight reals of nh); the bathymetry on the plain grid;
// the powers eta^v/v! (M-1 planes), the flat and bottom coefficients of the M potential orders
// (complex) and the powers |k|^n for n = 0..M; for VARDEPTH 2 the three weights and six
// flat-depth tables.
memory_term depth_term(const namelist_record& nml, const run_sizes& s) {
  const double m = std::max(nml.M, 1);
  const double nd = s.nd, nh = s.nh;
  double fixed = 8.0 * nd + 8.0 * nh + s.nx + (m - 1.0) * nd + 4.0 * m * nh + (m + 1.0) * nh;
  if (nml.VARDEPTH == 2) fixed += 3.0 * nd + 6.0 * nh;
  return {"variable depth", key("vardepth", nml.VARDEPTH) + ", " + key("m", nml.M) + ", " + s.grid_keys,
          real_bytes * fixed};
}

// The bottom series of VARDEPTH 1 grows with MB: for each of its terms a power of the depth
// deviation beta^l/l! (real, nd), the term itself (complex, nh) and, beyond the order M, one more
// power |k|^l (real, nh), each a separate array. An MB above 170 (171! overflows a double) is
// refused when the depth component is built, before the series is allocated, so no more terms
// are counted. VARDEPTH 2 has no bottom series.
memory_term bottom_series_term(const namelist_record& nml, const run_sizes& s) {
  const double m = std::max(nml.M, 1);
  const double mb = std::min(nml.MB, largest_double_factorial);
  const double beyond_m = std::max(mb - m, 0.0);
  const double series = mb * (real_bytes * (s.nd + 2.0 * s.nh) + 2.0 * array_bytes) +
                        beyond_m * (real_bytes * s.nh + array_bytes);
  return {bottom_series, key("mb", nml.MB) + ", " + s.grid_keys, series};
}

// The search for a growing wave when the variable depth is set up (physics/growth_search.hpp),
// at its largest: ARPACK's Lanczos or Arnoldi basis and work (20 vectors of the grid for the
// search of real growth, 40 of the state of 2 nx values for the fast growth of a non-symmetric
// series) and a few work fields; the search of a non-symmetric series on a small state forms the
// matrix of the model (nx, or 2 nx with a wave maker) with its copy and eigenvectors instead. A
// refusal's advice, or a warning's, builds another method's or another series' depth component
// beside the run's (one more depth term, counted here) and searches it in turn, after the run's
// own search has released its work: the larger of the two searches counts. The search is over,
// its work released, before the time loop allocates its integrator, kinematics and output
// (`time_loop`): the term counts only what it holds beyond those (a search of 4096 points counted
// beside them put the estimate 50 to 75 % above what the run held).
memory_term growth_search_term(const namelist_record& nml, const run_sizes& s, double time_loop_bytes) {
  const bool damped = nml.INFLUXING == 1;
  const std::size_t n = static_cast<std::size_t>(std::max(nml.NX, 1));
  // The advice tries symmetric models only (a blend, a series of one or two terms), whose search
  // holds no more than the run's own.
  const bool symmetric = nml.VARDEPTH == 2 || nml.MB <= 2;
  const double search = growth_search_values(n, symmetric, damped);
  const double advice = depth_term(nml, s).bytes / real_bytes;
  return {"search for a growing wave", key("vardepth", nml.VARDEPTH) + ", " + s.grid_keys,
          std::max(real_bytes * (search + advice) - time_loop_bytes, 0.0)};
}

// The time integrator of HOSM and SecondOrderODE: its work vectors, each of the state's length
// (the elevation and the surface potential, 2 n reals).
memory_term integrator_term(const namelist_record& nml, const run_sizes& s) {
  double values = integrator_vectors(nml.ODESOLVER) * 2.0 * s.n;
  // The fixed-step integrator's filter of BREAKING 1 and 2: its weights and a work spectrum, and
  // the model's copy of the weights.
  if (!same_text(nml.ODESOLVER, "ode113") && !same_text(nml.ODESOLVER, "rkf45") &&
      (nml.BREAKING == 1 || nml.BREAKING == 2))
    values += 4.0 * s.h;
  return {"time integrator",
          "odesolver = " + std::string(rtrim(nml.ODESOLVER)) + ", " + key("nx", nml.NX) + ", " +
              key("ny", nml.NY),
          real_bytes * values};
}

// Kinematics: the potential and its time derivative with their spectra and a plain work field,
// the surface and its time derivative on the dealiased grid with the potential's spectrum there;
// then the model's own: HOSM a plain work field, and in stages (N_STEP_H2 > 1, for the potential
// the SWD file holds) the expansion's fixed arrays and four per order; the second-order models the linear
// surface and its products on the dealiased grid; the linear and regular-wave models their work spectra.
memory_term kinematics_term(const namelist_record& nml, const run_sizes& s) {
  const double n = s.n, h = s.h, nd = s.nd, nh = s.nh;
  double kinematics = 3.0 * n + 4.0 * h + 4.0 * nd + 2.0 * nh;
  std::string keys = s.grid_keys;
  if (s.hosm) {
    kinematics += n;
    if (nml.N_STEP_H2 > 1 && s.writes_potential) {
      kinematics += 5.0 * nd + 4.0 * nh + nml.M * (3.0 * nd + 2.0 * nh);
      keys = key("n_step_h2", nml.N_STEP_H2) + ", " + key("m", nml.M) + ", " + s.grid_keys;
    }
  } else if (s.second_order_ode || same_text(nml.SOLVER, "SecondOrder")) {
    kinematics += 5.0 * nd + 5.0 * h;
  } else if (same_text(nml.SOLVER, "Linear")) {
    kinematics += 2.0 * h;
  } else {
    kinematics += 5.0 * h;
  }
  return {"kinematics", keys, real_bytes * kinematics};
}

// Output times: the two lists (8 bytes a time) and their merge (16 bytes an entry), then the
// time-series buffers, one value per sample and point or per sample.
memory_term output_term(const namelist_record& nml) {
  const double n_sf = std::abs(static_cast<double>(nml.SF_NOUT));
  const double n_ts = std::max(static_cast<double>(nml.TS_NOUT), 0.0);
  double series = 0.0;
  const double points = time_series_points(nml);
  if (name_in_list(nml.OUTPUT_TIMESERIES, "eta")) series += n_ts * points;
  if (name_in_list(nml.OUTPUT_TIMESERIES, "psi")) series += n_ts * points;
  if (name_in_list(nml.OUTPUT_TIMESERIES, "invariants")) series += 2.0 * n_ts;
  if (name_in_list(nml.OUTPUT_TIMESERIES, "stat")) series += 4.0 * n_ts;
  return {"output times and time series",
          key("sf_nout", nml.SF_NOUT) + ", " + key("ts_nout", nml.TS_NOUT) + ", " +
              key("time_series_nx", nml.TIME_SERIES_NX) + ", " + key("time_series_ny", nml.TIME_SERIES_NY),
          24.0 * (n_sf + n_ts) + real_bytes * series};
}

// The stream-function wave's Newton iteration: the Jacobian and its factorised copy, each of
// (2 ORDER + 4)^2 values.
memory_term stream_function_term(const namelist_record& nml) {
  const double equations = 2.0 * static_cast<double>(nml.ORDER) + 4.0;
  return {"stream-function solution", key("order", nml.ORDER), real_bytes * 2.0 * equations * equations};
}

}  // namespace

double memory_estimate::total() const {
  double sum = 0.0;
  for (const memory_term& t : terms) sum += t.bytes;
  return sum;
}

memory_estimate estimate_run_memory(const namelist_record& nml) {
  const run_sizes s = sizes_of(nml);
  memory_estimate e;
  e.terms.push_back(grids_term(s));
  e.terms.push_back(model_term(nml, s));
  // What the time loop allocates once the models are made.
  std::vector<memory_term> time_loop;
  if (s.hosm || s.second_order_ode) time_loop.push_back(integrator_term(nml, s));
  time_loop.push_back(kinematics_term(nml, s));
  time_loop.push_back(output_term(nml));
  if (s.hosm && (nml.VARDEPTH == 1 || nml.VARDEPTH == 2)) {
    e.terms.push_back(depth_term(nml, s));
    if (nml.VARDEPTH == 1 && nml.MB > 0) e.terms.push_back(bottom_series_term(nml, s));
    double later = 0.0;
    for (const memory_term& t : time_loop) later += t.bytes;
    e.terms.push_back(growth_search_term(nml, s, later));
  }
  e.terms.insert(e.terms.end(), time_loop.begin(), time_loop.end());
  if (same_text(nml.SOLVER, "Fenton")) e.terms.push_back(stream_function_term(nml));
  return e;
}

std::string sizes_to_reduce(const namelist_record& nml) {
  const memory_estimate e = estimate_run_memory(nml);
  const double total = e.total();
  const bool series_named = std::any_of(e.terms.begin(), e.terms.end(), [&](const memory_term& t) {
    return t.what == bottom_series && named(t, total);
  });
  return series_named ? std::string(sizes_with_bottom_series) : std::string(default_memory_sizes);
}

void check_run_memory(const namelist_record& nml, std::uint64_t limit) {
  if (limit == 0) return;
  const memory_estimate e = estimate_run_memory(nml);
  const double total = e.total();
  if (!(total > static_cast<double>(limit))) return;
  print_line("Error: Not enough memory for this run:");
  // The estimate is an upper bound, a few per cent above what the run holds at its peak.
  print_line("       it needs about ", byte_text(total), "; this process may use ",
             byte_text(static_cast<double>(limit)), ".");
  for (const memory_term& t : e.terms)
    if (named(t, total)) print_line("       ", t.what, " (", t.keys, "): ", byte_text(t.bytes));
  print_line(
      "Reduce these sizes, or run where more memory is granted (a larger machine, or a higher "
      "memory limit of the job or the shell).");
  error_stop();
}

void check_run_memory(const namelist_record& nml, const memory_limit_reading& limit) {
  // A limit that could not be read is not known, which is not the same as none: the run goes on
  // against the limits that were read, and says which one it could not.
  for (const unread_file& f : limit.unread)
    print_line("Warning: Could not read ", f.path, " (", f.reason,
               "); the memory this run may use is told without it.");
  check_run_memory(nml, limit.bytes);
}

}  // namespace nerix
