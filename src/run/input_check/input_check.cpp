// The input check: validates and normalises the keys of the input record in place, in seventeen
// rule groups applied in a fixed order (each group sees what the groups before it changed), with
// a few checks of their own between them (values that the SWD file could not hold, results that
// no file receives). Later components rely on the normalised values and test none of them again.
// The checks of the regular waves, of the sea states (a spectrum file's among them), of the
// breaking models, of the wave maker and of the run's length have files of their own
// (input_check_*.cpp).
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <string>

#include "framework/format.hpp"
#include "framework/line_reader.hpp"
#include "framework/listing.hpp"
#include "framework/text.hpp"
#include "input/input_parameters.hpp"
#include "numerics/dispersion.hpp"
#include "numerics/finite.hpp"
#include "run/judgement/fixed_step_growth.hpp"
#include "run/input_check/input_check_blocks.hpp"
#include "run/input_check/input_check_breaking.hpp"
#include "run/input_check/input_check_regular.hpp"
#include "run/input_check/input_check_run_length.hpp"
#include "run/input_check/input_check_sea_state.hpp"
#include "run/input_check/input_check_wave_maker.hpp"

namespace nerix {
namespace {

using namespace input_check;

constexpr double pi = std::numbers::pi;

// ---------------------------------------------------------------------------------------------
// Group 1: output selection. Only SWD output exists; every element of OUTPUT is rewritten.
void check_output(namelist_record& r) {
  auto line_of_elements = [&r] {
    std::string joined;
    for (const std::string& element : r.OUTPUT) joined += blank_filled(element, 8);
    return joined;
  };
  if (name_in_list(r.OUTPUT, "swd")) {
    r.OUTPUT.fill("swd");
    print_line("Info: output = ", line_of_elements());
  } else if (name_in_list(r.OUTPUT, "swd_old")) {
    r.OUTPUT.fill("swd_old");
    print_line("Info: output = ", line_of_elements());
  } else {
    r.OUTPUT.fill("swd");
    print_line("Info: Only SWD output format is supported.");
    print_line("      output = ", line_of_elements());
  }
  // The SWD writer knows two amplitude sets per step: 1 (four arrays) and 3 (the first two).
  if (r.SWD_AMP != 1 && r.SWD_AMP != 3) refuse("swd_amp", r.SWD_AMP, "the SWD amplitude set must be 1 or 3.");
}

// Group 2: nonlinear order.
void check_order(const namelist_record& r) {
  if (r.M < 1)
    error_block(header_inconsistent, {"       Nonlinear order M must be a positive integer."}, illegal_value);
}

// Group 3: kinematics sub-steps in two dimensions (tests NDIM as given, before group 4).
void check_kinematics_steps(namelist_record& r) {
  if (r.NDIM == 2) {
    print_line("Info: Reset n_step_H2 = 1 for 2D simulations to improve performance.");
    r.N_STEP_H2 = 1;
  }
}

// Group 4: solver, with its order and the regular-wave normalisation.
void check_solver(namelist_record& r) {
  const std::string& solver = r.SOLVER;
  if (same_text(solver, "Linear")) {
    if (r.M != 1)
      error_block(header_inconsistent, {"       Only M = 1 is valid for solver = 'Linear'."},
                  illegal_combination);
    if (r.INIT_SECONDORDER)
      error_block(header_inconsistent, {"       init_secondorder must be false for solver = Linear."},
                  illegal_combinations);
  } else if (same_text(solver, "SecondOrder")) {
    if (r.M != 2)
      error_block(header_inconsistent, {"       Only M = 2 is valid for solver = 'SecondOrder'."},
                  illegal_combinations);
  } else if (same_text(solver, "SecondOrderODE")) {
    if (r.M != 2)
      error_block(header_inconsistent, {"       Only M = 2 is valid for solver = 'SecondOrderODE'."},
                  illegal_combinations);
  } else if (same_text(solver, "HOSM")) {
    if (r.M == 1) {
      warning_lines({"Warning: Suspicious input file:",
                     "         Usually 'solver = Linear' should be used with M = 1."});
      if (r.INIT_SECONDORDER)
        error_block(header_inconsistent, {"       init_secondorder must be false for M = 1."},
                    illegal_combinations);
    }
    if (r.M == 2)
      warning_lines({"Warning: Suspicious input file:",
                     "         Usually 'solver = SecondOrder' or 'solver = SecondOrderODE' should be used "
                     "with M = 2."});
  } else if (same_text(solver, "Stokes") || same_text(solver, "Fenton")) {
    const bool stokes = same_text(solver, "Stokes");
    if (r.WAVE_LENGTH <= 0.0)
      error_block(header_inconsistent, {"       wave_length must be positive."}, illegal_combination);
    if (r.WAVE_HEIGHT <= 0.0)
      error_block(header_inconsistent, {"       wave_height must be positive."}, illegal_combination);
    // The Stokes expansion is known to fifth order; the stream-function solution needs at least
    // one Fourier mode.
    if (stokes && (r.ORDER < 1 || r.ORDER > 5))
      refuse("order", r.ORDER, "the Stokes wave is available for orders 1 to 5.");
    if (!stokes && r.ORDER < 1)
      refuse("order", r.ORDER, "the stream-function wave needs an order of at least 1.");
    check_regular_wave_height(r);
    if (!stokes) check_stream_function_order(r);
    normalise_regular_wave(r, stokes);
  } else {
    error_block(header_inconsistent,
                {"       Solver must be one of the following:",
                 "      'Linear' | 'SecondOrder' | 'SecondOrderODE' | 'HOSM' | 'Stokes' | 'Fenton'"},
                illegal_value);
  }
}

// ---------------------------------------------------------------------------------------------
// Reals of the SWD header. The file stores them as 4-byte reals: a value beyond their range would
// reach it as an infinity, and a spacing, interval or depth below the smallest normal 4-byte real
// would lose its digits or become 0 (a zero spacing makes every wavenumber of the file 0).
constexpr std::string_view smallest_normal_text = "1.2E-38, the smallest normal 4-byte real of the SWD file";

// Refuses `value` (of the input key `key`) when the header quantity `quantity` (its value as the
// file receives it) is no normal 4-byte real. `what` names the quantity in the message and
// `note` closes it (empty or a parenthesis of its own, with a leading blank).
void require_header_real(std::string_view key, double value, double quantity, std::string_view what,
                         std::string_view note = {}) {
  if (!fits_binary32(quantity))
    refuse(key, value,
           std::string(what) + " must lie within the range of the 4-byte reals of the SWD file" +
               std::string(note) + ".");
  if (!normal_binary32(quantity))
    refuse(key, value,
           std::string(what) + " must not be smaller in magnitude than " + std::string(smallest_normal_text) +
               std::string(note) + ".");
}

// Physical scales, before group 5 derives periods and wavenumbers from them. Gravity, the length
// scale and a finite depth are written into the SWD header as 4-byte reals.
void check_physical_scales(const namelist_record& r) {
  if (!(r.G > 0.0 && fits_binary32(r.G)))
    refuse("g", r.G,
           "the acceleration of gravity must be positive and within the range of the 4-byte reals "
           "of the SWD file.");
  require_header_real("g", r.G, r.G, "the acceleration of gravity");
  if (!fits_binary32(r.LSCALE))
    refuse("lscale", r.LSCALE,
           "the length scale must lie within the range of the 4-byte reals of the SWD file.");
  // Infinite depth (h <= 0) writes no depth at all.
  if (std::isnan(r.H))
    refuse("h", r.H,
           "a finite depth must lie within the range of the 4-byte reals of the SWD file "
           "(h <= 0 means infinite depth).");
  if (r.H > 0.0) require_header_real("h", r.H, r.H, "a finite depth", " (h <= 0 means infinite depth)");
}

// A negative largest wavenumber is a multiple of the peak wavenumber.
void scale_by_peak(namelist_record& r) {
  if (r.KXMAX < 0.0) r.KXMAX = -r.KXMAX * r.KPJ;
  if (r.KYMAX < 0.0) r.KYMAX = -r.KYMAX * r.KPJ;
}

// The smallest power of two at least q, as a 32-bit grid size: 2^e for e = 0..30, the
// wrapped-around -2^31 for e = 31, 0 otherwise (group 10 rejects every size below 3).
std::int32_t power_of_two_at_least(double q) {
  const double e = std::ceil(std::log(q) / 0.6931471805599453);
  if (!(e >= 0.0 && e <= 31.0)) return 0;
  if (e == 31.0) return std::numeric_limits<std::int32_t>::min();
  return std::int32_t{1} << static_cast<int>(e);
}

// The grid must stay inside the wavenumber range of a spectrum file: both largest wavenumbers are
// shrunk together by the factor 0.9990000128746033 (the float nearest 0.999) until the largest
// wavenumber of the grid lies below the limit. The grid and so every result depend on the
// exact factor.
void shrink_to_spectrum(namelist_record& r, double limit) {
  warning_lines(
      {"Warning:", "       Grid is outside the domain of the input spectrum. Adjusting kxmax and kymax."});
  print_line("Original values: kxmax = ", r.KXMAX, ", kymax = ", r.KYMAX);
  // A factor of 0.999 per pass: 100000 passes shrink by about 4e43, far beyond any real
  // spectrum; the cap only stops values that the loop could never bring below the limit.
  constexpr int max_passes = 100000;
  constexpr double factor = 0.9990000128746033;
  const bool can_shrink =
      limit > 0.0 && std::isfinite(limit) && std::isfinite(r.KXMAX) && std::isfinite(r.KYMAX);
  int passes = 0;
  while (can_shrink && passes < max_passes && std::sqrt(r.KXMAX * r.KXMAX + r.KYMAX * r.KYMAX) >= limit) {
    r.KXMAX *= factor;
    r.KYMAX *= factor;
    ++passes;
  }
  if (!(std::sqrt(r.KXMAX * r.KXMAX + r.KYMAX * r.KYMAX) < limit)) {
    print_line(header_in_input);
    print_line("       kxmax = ", r.KXMAX, ", kymax = ", r.KYMAX,
               ": the grid cannot be brought inside the wavenumber range of the input spectrum (limit ",
               limit, ").");
    print_line(illegal_value);
    error_stop();
  }
  print_line("New values: kxmax = ", r.KXMAX, ", kymax = ", r.KYMAX);
}

// Group 7: wavenumber range and grid size.
void check_wavenumber_range(namelist_record& r, std::optional<double> spectrum_limit) {
  scale_by_peak(r);
  if (r.ITYPE != 0 && r.ITYPE != 101) {
    scale_by_peak(r);  // changes nothing once KPJ > 0
    if (r.KXMAX > 0.0 && r.XDOM > 0.0) r.NX = power_of_two_at_least(r.XDOM * r.KXMAX / pi);
    if (r.KYMAX > 0.0 && r.YDOM > 0.0) r.NY = power_of_two_at_least(r.YDOM * r.KYMAX / pi);
    if (r.KXMAX == 0.0 && r.XDOM > 0.0) r.KXMAX = r.NX * pi / r.XDOM;
    if (r.KYMAX == 0.0 && r.YDOM > 0.0) r.KYMAX = r.NY * pi / r.YDOM;
    if (r.ITYPE == 3 && spectrum_limit && *spectrum_limit <= std::sqrt(r.KXMAX * r.KXMAX + r.KYMAX * r.KYMAX))
      shrink_to_spectrum(r, *spectrum_limit);
  }
  // The grid's wavenumber spacing is 2 kmax/n and its domain length pi n/kmax: a zero largest
  // wavenumber leaves no grid. (A negative one is kept: the regular waves use it to run against x.)
  if (r.KXMAX == 0.0) refuse("kxmax", r.KXMAX, "the largest wavenumber along x must not be zero.");
  if (r.NDIM == 2 && r.KYMAX == 0.0)
    refuse("kymax", r.KYMAX, "the largest wavenumber along y must not be zero.");
}

// Group 8: number of spatial outputs and end time. The output times are evenly spaced from 0 to
// TMAX; one more is added after TMAX for the post-analysis tools.
void check_output_count(namelist_record& r) {
  const std::int32_t n = r.SF_NOUT;
  if (n == 0)
    error_block(header_inconsistent,
                {"       sf_nout must be positive when spatial output is selected.",
                 "       The output time step is calculated as tmax/(sf_nout-1)."},
                illegal_value);
  if (n == 1)
    error_block(header_inconsistent,
                {"       sf_nout must be an integeter larger than 1 when spatial output is selected.",
                 "       The output time step is calculated as tmax/(sf_nout-1)."},
                illegal_value);
  if (n < 0) refuse("sf_nout", n, "the number of spatial outputs must not be negative.");
  if (n == std::numeric_limits<std::int32_t>::max())
    refuse("sf_nout", n, "the number of spatial outputs is too large.");
  // With TMAX = 0 every output time step is 0. (A negative TMAX integrates backward in time.)
  if (r.TMAX == 0.0) refuse("tmax", r.TMAX, "the end time must not be zero when outputs are requested.");
  // The output interval is written into the SWD header as a 4-byte real: the interval of the
  // output times after the change below, formed as the recorder forms it.
  const double extended_tmax = r.TMAX + r.TMAX / (n - 1);
  require_header_real("tmax", r.TMAX, extended_tmax / static_cast<double>(n),
                      "the output interval tmax/(sf_nout-1)");
  warning_lines({"Info:", "      One more time step has been added on tmax to avoid numerical errors",
                 "      in post analysis tools."});
  r.TMAX = extended_tmax;
  r.SF_NOUT = n + 1;
  print_line("      The tmax value after modification is:", r.TMAX);
  print_line("      The sf_out value after modification is:", n + 1);
  print_line("      The output time step is calculated as tmax/(sf_nout-1): ", r.TMAX / n);
  print_line("      Please check whether this time step is suitable for your applications.");
  print_line("      It is worthy to do some quality convergence tests on the wave generated.");
}

// Group 9: nothing to write at all.
void check_no_output(const namelist_record& r) {
  if (r.SF_NOUT == 0 && r.TS_NOUT == 0) print_line("Warning: No output selected.");
}

// After group 9: the time series, statistics, invariants and grid datasets go to the grouped
// dataset sink, which keeps nothing; only the SWD file is written. Say so once when the input
// asks for any of them, so that no one waits for a file that never comes.
void check_unwritten_outputs(const namelist_record& r) {
  const bool series = name_in_list(r.OUTPUT_TIMESERIES, "eta") || name_in_list(r.OUTPUT_TIMESERIES, "psi") ||
                      name_in_list(r.OUTPUT_TIMESERIES, "invariants") ||
                      name_in_list(r.OUTPUT_TIMESERIES, "stat");
  const bool grids = name_in_list(r.OUTPUT_GRID, "xy") || name_in_list(r.OUTPUT_GRID, "kxky");
  if (series || grids)
    warning_lines(
        {"Warning:", "       The results selected by output_timeseries and output_grid are computed",
         "       but not written to any file; only the SWD file is written."});
}

// Group 10: dealiasing factors and grid dimensions.
void check_dealiasing(namelist_record& r) {
  if (r.FX < 0) r.FX = r.M;
  if (r.FY < 0) {
    if (r.NDIM == 1) r.FY = 1;
    if (r.NDIM == 2) r.FY = r.M;
  }
  if (r.NX < 3) error_block(header_inconsistent, {"       nx is too small."}, illegal_combination);
  if (r.NDIM == 2 && r.NY < 3)
    error_block(header_inconsistent, {"       ny is too small."}, illegal_combination);
  if (r.NDIM == 1) {
    if (r.NY > 1 || r.FY > 1) {
      warning_lines(
          {"Warning: Inconsistent input file:", "         In 1D (ndim = 1) ny and Fy must be equal to one.",
           "         Continuing with corrected values (ny = Fy = 1)."});
      r.NY = 1;
      r.FY = 1;
    }
    if (r.M < r.FX)
      warning_lines({"Warning: Suspicious input file:",
                     "         Unnecessary dealiasing. Set Fx = M for full dealiasing."});
    else if (r.FX < r.M)
      warning_lines({"Warning: Suspicious input file:",
                     "         Not using full dealiasing. Set Fx = M for full dealiasing."});
  } else if (r.NDIM == 2) {
    if (r.M < r.FY || r.M < r.FX)
      warning_lines({"Warning: Suspicious input file:",
                     "         Unnecessary dealiasing. Set Fx = Fy = M for full dealiasing."});
    if (r.FY < r.M || r.FX < r.M)
      warning_lines({"Warning: Suspicious input file:",
                     "         Not using full dealiasing. Set Fx = Fy = M for full dealiasing."});
  } else {
    error_block(header_inconsistent, {"       ndim must be 1 or 2."}, illegal_combination);
  }
}

// After group 10: the wavenumber spacings 2 kxmax/nx and 2 kymax/ny of the grid are written into
// the SWD header as 4-byte reals (a tiny period or domain can give a largest wavenumber whose
// spacing is beyond their range, a huge one a spacing that vanishes in them). A long-crested
// file holds the spacing along x only. The regular waves take both largest wavenumbers from the
// wave's length and direction, so the message says so there.
void check_wavenumber_spacing(const namelist_record& r) {
  const bool regular = same_text(r.SOLVER, "Stokes") || same_text(r.SOLVER, "Fenton");
  const std::string_view note = regular ? " (kxmax and kymax follow from wave_length and wave_dir)" : "";
  require_header_real("kxmax", r.KXMAX, 2.0 * r.KXMAX / r.NX, "the wavenumber spacing 2 kxmax/nx", note);
  if (r.NDIM == 2)
    require_header_real("kymax", r.KYMAX, 2.0 * r.KYMAX / r.NY, "the wavenumber spacing 2 kymax/ny", note);
}

// Group 12, method 2: the blend of the flat-bottom responses of the deepest and the shallowest
// depth of the bathymetry and of a reference depth between them, href = hmax + ALPHA_DEPTH
// (hmin - hmax). Outside 0 to 1 the reference lies outside the bathymetry's depths (ALPHA_DEPTH
// -1 put it at 48 m over a bed of 12 to 30 m, 1.5 at 3 m, and the blend drifted from method 1),
// or the fit fails for a cause that is not the user's. 0 and 1 are kept: a flat bed runs with
// them, and over a bed that varies the fit refuses them as singular in words of its own.
void check_blend_reference(const namelist_record& r) {
  if (!(r.ALPHA_DEPTH >= 0.0 && r.ALPHA_DEPTH <= 1.0))
    refuse("alpha_depth", r.ALPHA_DEPTH,
           "the reference depth of vardepth = 2 lies between the deepest (alpha_depth = 0) and the "
           "shallowest (1) depth of the bathymetry; alpha_depth must lie in 0 to 1.");
}

// Group 12, method 2 under HOSM: the blend is fitted to one peak wave, of the influx signal's
// peak frequency when there is a wave maker, else of the period TP, which JONSWAP, spectrum-file
// and Torsethaugen seas give. The other seas give none (the sea at rest, a state file), or two:
// crossing seas have a peak period per system, and a blend exact at one of them is only
// approximate at the other, so the choice is the user's (see docs/input.md, TP).
void check_blend_period(const namelist_record& r) {
  if (!same_text(r.SOLVER, "HOSM") || r.INFLUXING == 1 || (r.TP > 0.0 && std::isfinite(r.TP))) return;
  if (r.ITYPE == 5)
    error_block(
        header_inconsistent,
        {"       vardepth = 2 fits its blend of depths to one peak period, tp, and crossing seas "
         "(itype = 5) have two,",
         "       tp1 = " + free_form_rounded(r.TP1, 6) + " s and tp2 = " + free_form_rounded(r.TP2, 6) +
             " s: give tp, the period of the system the bathymetry must carry best."},
        illegal_combination);
  error_block(
      header_inconsistent,
      {"       vardepth = 2 fits its blend of depths to the peak period tp, which itype = " +
           free_form(r.ITYPE) + " does not give:",
       "       give a positive tp, or a wave maker (influxing = 1), whose signal's peak is then taken."},
      illegal_combination);
}

// Group 12: the bed of the bathymetry belongs to the HOSM model; the other solvers carry the
// sea over the constant depth H, so a run that asks for a shoal would otherwise get none without
// a word.
void say_variable_depth_ignored(const namelist_record& r) {
  const std::string depth = r.H > 0.0 ? "at the constant depth h = " + free_form_rounded(r.H, 6) + " m."
                                      : "in deep water (h <= 0).";
  warning_lines({"Warning:",
                 "       vardepth = " + free_form(r.VARDEPTH) + ": solver = '" +
                     std::string(rtrim(r.SOLVER)) +
                     "' has no variable depth and ignores vardepth and its keys;",
                 "       only solver = 'HOSM' runs over the bathymetry: this run is " + depth});
}

// Group 12: variable depth.
void check_variable_depth(const namelist_record& r) {
  switch (r.VARDEPTH) {
    case 0:
      return;
    case 1:
    case 2:
      if (r.NDIM != 1)
        error_block(header_inconsistent,
                    {"       Varible depth (vardepth = 1 or 2) can only be used with ndim = 1."},
                    illegal_combination);
      if (!file_exists(r.BATHYMETRY_FILE)) {
        print_line("Error: File with bathymetry cannot be found. Check 'bathymetry_file' in input file.");
        error_stop();
      }
      refuse_special_data_file("The bathymetry file", "bathymetry_file", r.BATHYMETRY_FILE);
      if (r.VARDEPTH == 2) {
        check_blend_reference(r);
        check_blend_period(r);
      }
      if (!same_text(r.SOLVER, "HOSM")) say_variable_depth_ignored(r);
      return;
    default:
      error_block(header_inconsistent, {"       Valid values for vardepth are 0, 1 or 2."},
                  illegal_combination);
  }
}

// Group 13: file names. Output names are formed from OUTFILE, so an ending the user gave for
// the output format is removed; a blank INITFILE is named after OUTFILE.
void cut_at_last(std::string& text, std::string_view ending) {
  const auto pos = text.rfind(ending);
  if (pos != std::string::npos) text.erase(pos);
}

void normalise_file_names(namelist_record& r) {
  const std::string given = r.OUTFILE;
  cut_at_last(r.OUTFILE, ".h5");
  cut_at_last(r.OUTFILE, ".swd");
  r.OUTFILE = std::string(rtrim(r.OUTFILE));
  // A blank base name, alone or after a folder ('sub/'), would give the hidden files ".swd" and
  // ".log_nml".
  const std::string_view folder_and_name = rtrim(r.OUTFILE);
  const std::size_t last_slash = folder_and_name.find_last_of('/');
  const std::string_view base_name =
      last_slash == std::string_view::npos ? folder_and_name : folder_and_name.substr(last_slash + 1);
  if (trim(base_name).empty())
    refuse("outfile", "'" + std::string(rtrim(given)) + "'",
           "the base name of the output files must not be blank once an ending .h5 or .swd is removed.");
  // '.' and '..' name folders, not files: the outputs would be the hidden "..swd" or "...swd".
  if (base_name == "." || base_name == "..")
    refuse("outfile", "'" + std::string(rtrim(given)) + "'",
           "the base name of the output files must not be '.' or '..', which would name the hidden files " +
               r.OUTFILE + ".swd and " + r.OUTFILE + ".log_nml.");
  if (trim(r.INITFILE).empty()) {
    constexpr std::size_t initfile_length = 200;
    r.INITFILE = std::string(rtrim(r.OUTFILE)) + ".dat";
    if (r.INITFILE.size() > initfile_length) r.INITFILE.resize(initfile_length);
  }
}

// Group 13, continued: the data files of the initial state and of the structures must be there to
// be read. The run reads them before it writes anything, but a run that is refused here leaves
// even the input echo of an earlier run of the same name as it was.
bool readable_file(const std::string& name) { return line_reader(std::string(rtrim(name))).is_open(); }

// A data file the run reads must be a file it can open: not a pipe (see above) and readable.
void require_readable_data_file(std::string_view what, std::string_view key, const std::string& name) {
  refuse_special_data_file(what, key, name);
  if (!readable_file(name))
    error_block(header_inconsistent,
                {"       " + std::string(what) + " " + std::string(rtrim(name)) +
                 " cannot be opened for reading. Check '" + std::string(key) + "' in input file."},
                illegal_combination);
}

void check_data_files(const namelist_record& r) {
  if (r.ITYPE == 2) require_readable_data_file("The initial-state file", "initfile", r.INITFILE);
  if (r.SCREENING != 0 && !trim(r.SCREENING_LOCATIONS).empty())
    require_readable_data_file("The structures file", "screening_locations", r.SCREENING_LOCATIONS);
}

// Group 14: time-series points in one dimension.
void check_time_series_1d(const namelist_record& r) {
  if (r.NDIM != 1) return;
  if (r.TIME_SERIES_NY > 1)
    error_block(header_inconsistent, {"       When ndim = 1, 'time_series_ny' must not be larger than 1."},
                illegal_combination);
  if (r.TIME_SERIES_SHIP_SPEED[1] != 0.0)
    error_block(header_inconsistent, {"       When ndim = 1, 'time_series_ship_speed(2) should be zero."},
                illegal_combination);
}

// Group 15: moving time-series points and energy pumping.
void check_moving_points_and_pumping(const namelist_record& r) {
  if ((r.TIME_SERIES_SHIP_SPEED[0] != 0.0 || r.TIME_SERIES_SHIP_SPEED[1] != 0.0) &&
      !r.TIME_SERIES_LOCATIONS_EXACT)
    error_block(
        header_inconsistent,
        {"       If 'time_series_ship_speed' is nonzero, 'time_series_locations_exact' must be True."},
        illegal_combination);
  if (r.ENERGY_PUMPING && !same_text(r.ODESOLVER, "rkf45_step"))
    error_block(header_inconsistent, {"       When energy_pumping = T, odesolver must be 'rkf45_step'."},
                illegal_combination);
  // The pumping rescales the state after each step of the fixed-step integrator, so only the
  // models integrated in time have it. The others advance the sea in closed form (or turn the
  // phases of a steady wave) and use no integrator: their runs go on without the pumping asked
  // for, and the listing says so.
  if (r.ENERGY_PUMPING && !same_text(r.SOLVER, "HOSM") && !same_text(r.SOLVER, "SecondOrderODE")) {
    const std::string solver = "       energy_pumping = T: solver = '" + std::string(rtrim(r.SOLVER)) +
                               "' has no time integrator and ignores energy_pumping;";
    warning_lines({"Warning:", solver, "       only solver = 'HOSM' or 'SecondOrderODE' pumps energy."});
  }
}

// Group 16: time step of the fixed-step integrator.
void check_fixed_time_step(const namelist_record& r) {
  if (!same_text(r.ODESOLVER, "rkf45_step")) return;
  if (r.DT <= 0.0)
    error_block(header_inconsistent,
                {"       Missing or invalid value for odesolver time step dt.",
                 "       Typical recommended value is dt ~ Tp/100."},
                illegal_combination);
  if (r.DT < 0.01 || r.DT > 0.5)
    warning_lines({"Warning: Suspicios value found for odesolver time step dt.",
                   "         Make sure dt is set in inputfile.",
                   "         Typical recommended value is dt ~ Tp/100."});
}

// After group 16: the error tolerances of the adaptive integrators ("ode113", "rkf45") of the
// time-integrated models. A tolerance event enlarges them and ends the run once either exceeds
// max_tolerance, so a larger tolerance on input gives a run whose step control accepts errors
// as large as the waves (the sea grows without bound and the run still ends as a success);
// a negative tolerance is no accuracy an integrator can aim at. Only the runs that
// read them are checked: the closed-form models and the fixed-step integrator never do, and an
// unknown integrator name is refused when the model is built.
void check_integrator_tolerances(const namelist_record& r) {
  const bool integrated = same_text(r.SOLVER, "HOSM") || same_text(r.SOLVER, "SecondOrderODE");
  const bool adaptive = same_text(r.ODESOLVER, "ode113") || same_text(r.ODESOLVER, "rkf45");
  if (!integrated || !adaptive) return;
  // A tolerance of 0 leaves the control to the other one: "ode113" then tests the error purely
  // absolutely (relt = 0) or relatively (abst = 0); "rkf45" raises a relative tolerance below
  // its floor (about 1e-12) to that floor with a tolerance event, as for any tiny one. Both 0 ask
  // for no error at all.
  auto require = [](std::string_view key, double value, std::string_view what) {
    if (!(value >= 0.0 && value <= max_tolerance))
      refuse(key, value,
             std::string(what) + " must be 0 or more and at most " + free_form(max_tolerance) +
                 ", the largest tolerance a run may reach.");
  };
  require("relt", r.RELT, "the relative error tolerance of the integrator");
  require("abst", r.ABST, "the absolute error tolerance of the integrator");
  if (r.RELT == 0.0 && r.ABST == 0.0)
    refuse("abst", r.ABST,
           "with relt = 0.0 as well, the integrator has no error tolerance: one of them must be positive.");
}

}  // namespace

void input_parameters::check() {
  namelist_record& r = NML;
  check_output(r);            // 1
  check_order(r);             // 2
  check_kinematics_steps(r);  // 3
  check_solver(r);            // 4
  check_physical_scales(r);
  const std::optional<double> spectrum_limit = check_initial_condition(r);  // 5
  check_influx(r);                                                          // 6
  check_wavenumber_range(r, spectrum_limit);                                // 7
  check_output_count(r);                                                    // 8
  check_no_output(r);                                                       // 9
  check_unwritten_outputs(r);
  check_dealiasing(r);  // 10
  check_wavenumber_spacing(r);
  check_breaking(r);        // 11
  check_variable_depth(r);  // 12
  check_wave_maker(r);
  normalise_file_names(r);  // 13
  check_data_files(r);
  check_time_series_1d(r);             // 14
  check_moving_points_and_pumping(r);  // 15
  check_fixed_time_step(r);            // 16
  check_integrator_tolerances(r);
  check_run_length(r);  // 17
  // What the grid asks of the fixed step: the growth of its fastest waves over the steps the run
  // takes between its output times (once the run length has refused schedules beyond any run).
  check_fixed_step_growth(r);
}

}  // namespace nerix
