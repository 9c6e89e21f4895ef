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

// Real vectors of the state's length (2 nx ny) that each integrator keeps: "ode113" its five
// work vectors and up to fourteen columns of differences (twelve of order and two for the
// round-off control), touched as its order grows; "rkf45" the six Fehlberg stages and the trial
// solution; "rkf45_step" the six stages.
double integrator_vectors(const std::string& odesolver) {
  if (same_text(odesolver, "ode113")) return 19.0;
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

// The sizes that the parts of an estimate are made from.
struct run_sizes {
  double nx;              // plain points along x
  double n;               // plain points
  double nd;              // dealiased points
  double nh;              // values of a half spectrum of the dealiased grid
  bool hosm;              // SOLVER "HOSM"
  bool second_order_ode;  // SOLVER "SecondOrderODE"
  bool judged_potential;  // HOSM of order 2 or more writes a potential, judged before each output
  std::string grid_keys;  // "nx = .., ny = .., fx = .., fy = .."
};

run_sizes sizes_of(const namelist_record& nml) {
  run_sizes s;
  s.nx = nml.NX;
  const double ny = rows(nml.NDIM == 2 ? static_cast<double>(nml.NY) : 1.0);
  const double nyd = rows(nml.NDIM == 2 ? dealiased_points(nml.NY, nml.FY) : 1.0);
  s.n = s.nx * ny;
  s.nd = dealiased_points(nml.NX, nml.FX) * nyd;
  s.nh = (std::floor(dealiased_points(nml.NX, nml.FX) / 2.0) + 1.0) * nyd;
  s.hosm = same_text(nml.SOLVER, "HOSM");
  s.second_order_ode = same_text(nml.SOLVER, "SecondOrderODE");
  s.judged_potential = s.hosm && nml.M >= 2 && nml.SWD_AMP == 1;
  s.grid_keys =
      key("nx", nml.NX) + ", " + key("ny", nml.NY) + ", " + key("fx", nml.FX) + ", " + key("fy", nml.FY);
  return s;
}

// Each grid caches six arrays on the half layout (about n/2 values) and five on the whole grid;
// the transforms keep a real and a half-complex buffer per grid; a spatial output step holds four
// half spectra and the step's record, and the judgement of a HOSM potential two half spectra more.
memory_term grids_term(const run_sizes& s) {
  const double judgement = s.judged_potential ? 2.0 * s.n : 0.0;
  return {"grids, transforms and spatial output", s.grid_keys,
          real_bytes * (10.0 * s.n + 10.0 * s.nd + 6.0 * s.n + judgement)};
}

// The model: its fields at t, the spectra it caches and those of its statistics.
memory_term model_term(const namelist_record& nml, const run_sizes& s) {
  const double n = s.n;
  double model = 0.0;
  std::string keys = "solver = " + std::string(rtrim(nml.SOLVER)) + ", " + s.grid_keys;
  if (s.hosm) {
    // The state and its derivative, the work planes of the nonlinear terms (five, and one per
    // potential order above the first, at least two more in 2-D), the M planes of the vertical
    // velocity, and eta^j beyond the seventh power.
    const double m = nml.M;
    const double planes = 5.0 + std::max(m - 1.0, nml.NDIM == 2 ? 2.0 : 0.0) + m + std::max(m - 8.0, 0.0);
    model = 8.0 * n + planes * s.nd;
    keys += ", " + key("m", nml.M);
  } else if (s.second_order_ode) {
    model = 35.0 * n;  // two linear models, the state, its copies and caches
  } else if (same_text(nml.SOLVER, "SecondOrder")) {
    model = 27.0 * n;  // the model and its companion linear model
  } else {
    model = 13.5 * n;  // linear and regular-wave models: fields, rotations, initial spectra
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
// own search has released its work: the larger of the two searches counts.
memory_term growth_search_term(const namelist_record& nml, const run_sizes& s) {
  const bool damped = nml.INFLUXING == 1;
  const std::size_t n = static_cast<std::size_t>(std::max(nml.NX, 1));
  const bool symmetric = nml.VARDEPTH == 2 || nml.MB <= 2;
  // The advice of method 2 tries the series at MB, non-symmetric from three terms on.
  const bool advice_symmetric = !(nml.VARDEPTH == 2 && nml.MB >= 3 && nml.MB <= 12);
  const double search =
      std::max(growth_search_values(n, symmetric, damped), growth_search_values(n, advice_symmetric, damped));
  const double advice = depth_term(nml, s).bytes / real_bytes;
  return {"search for a growing wave", key("vardepth", nml.VARDEPTH) + ", " + s.grid_keys,
          real_bytes * (search + advice)};
}

// The time integrator of HOSM and SecondOrderODE: its work vectors, each of the state's length
// (the elevation and the surface potential, 2 n reals).
memory_term integrator_term(const namelist_record& nml, const run_sizes& s) {
  return {"time integrator",
          "odesolver = " + std::string(rtrim(nml.ODESOLVER)) + ", " + key("nx", nml.NX) + ", " +
              key("ny", nml.NY),
          real_bytes * integrator_vectors(nml.ODESOLVER) * 2.0 * s.n};
}

// Kinematics: the potential and its time derivative with their spectra, the surface on the
// dealiased grid, and for HOSM in stages (N_STEP_H2 > 1) the expansion's fixed planes and four
// planes per order.
memory_term kinematics_term(const namelist_record& nml, const run_sizes& s) {
  double kinematics = 4.0 * s.n + 2.0 * s.nd;
  std::string keys = s.grid_keys;
  if (s.hosm && nml.N_STEP_H2 > 1) {
    kinematics += (7.0 + 4.0 * nml.M) * s.nd;
    keys = key("n_step_h2", nml.N_STEP_H2) + ", " + key("m", nml.M) + ", " + s.grid_keys;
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
  if (s.hosm && (nml.VARDEPTH == 1 || nml.VARDEPTH == 2)) {
    e.terms.push_back(depth_term(nml, s));
    if (nml.VARDEPTH == 1 && nml.MB > 0) e.terms.push_back(bottom_series_term(nml, s));
    e.terms.push_back(growth_search_term(nml, s));
  }
  if (s.hosm || s.second_order_ode) e.terms.push_back(integrator_term(nml, s));
  e.terms.push_back(kinematics_term(nml, s));
  e.terms.push_back(output_term(nml));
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
  print_line("       its arrays need at least ", byte_text(total), "; this process may use ",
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
