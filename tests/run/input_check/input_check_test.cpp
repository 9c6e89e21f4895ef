// The input check, rule by rule: each case sets up a record, runs the check and compares the
// block it prints (and, where the check normalises, the keys it leaves).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <numbers>
#include <string>
#include <string_view>

#include "framework/fatal.hpp"
#include "framework/format.hpp"
#include "framework/listing.hpp"
#include "framework/scratch_dir.hpp"
#include "input/input_parameters.hpp"
#include "numerics/dispersion.hpp"
#include "run/run_test_support.hpp"

namespace nerix {
namespace {

constexpr double pi = std::numbers::pi;
constexpr double g = 9.81;

using setup_fn = std::function<void(namelist_record&)>;

// A JONSWAP sea with a peak period and spatial output: passes the check without any warning.
void base_input(namelist_record& r) {
  r.TP = 10.0;
  r.SF_NOUT = 11;
}

// A regular wave of "Stokes" or "Fenton": its order, height, length and depth (<= 0: deep water).
setup_fn regular_wave(const char* solver, int order, double height, double length, double depth) {
  return [=](namelist_record& r) {
    r.SOLVER = solver;
    r.ORDER = order;
    r.WAVE_HEIGHT = height;
    r.WAVE_LENGTH = length;
    r.H = depth;
  };
}

// A wave maker's signal, a sine of 10 s and 0.5 m sampled every second from 0 to 1400 s (beyond
// the end time of 1320 s that group 8 makes of the default TMAX), written once into the test
// process's scratch folder.
const std::string& sine_10s_influx_file() {
  static const std::string path = [] {
    const std::string file = testing::process_scratch_dir().file("sine_10s.dat");
    testing::write_file(file, testing::data_table(0.0, 1400.0, 1.0, [](double t) {
                          return 0.5 * std::sin(2.0 * pi * t / 10.0);
                        }));
    return file;
  }();
  return path;
}

struct outcome {
  std::string text;
  bool stopped = false;
  namelist_record nml;
};

outcome run_check(const setup_fn& setup) {
  input_parameters in;
  base_input(in.NML);
  setup(in.NML);
  outcome out;
  {
    listing_capture capture;
    try {
      in.check();
    } catch (const fatal_stop&) {
      out.stopped = true;
    }
    out.text = capture.text();
  }
  out.nml = in.NML;
  return out;
}

// Free-form listing lines: one blank before each.
std::string lines(std::initializer_list<std::string_view> texts) {
  std::string s;
  for (std::string_view t : texts) s.append(" ").append(t).append("\n");
  return s;
}

std::string refusal(const std::string& detail) {
  return lines({"Error in input file:"}) + " " + detail + "\n" + lines({"Illegal value in input file."});
}

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string fixture(const std::string& name) { return std::string(NERIX_TEST_DATA) + "/spectrum/" + name; }
std::string bathymetry(const std::string& name) {
  return std::string(NERIX_TEST_DATA) + "/bathymetry/" + name;
}

// The filter of BREAKING 2 with the cut-off beta_1 kpj on a 2-D grid of 16 by 64 points over the
// default largest wavenumbers (8 kpj): dkx = kpj and dky = kpj/4.
setup_fn breaking_2_on_2d_grid(double beta_1) {
  return [=](namelist_record& r) {
    r.BREAKING = 2;
    r.ODESOLVER = "rkf45_step";
    r.DT = 0.1;
    r.NDIM = 2;
    r.NX = 16;
    r.NY = 64;
    r.BETA_1 = beta_1;
  };
}

// Variable depth by method 2 over the bank of bank_12m.dat, then the keys `more` sets.
setup_fn method_2_over_bank(const setup_fn& more) {
  return [more](namelist_record& r) {
    r.VARDEPTH = 2;
    r.BATHYMETRY_FILE = bathymetry("bank_12m.dat");
    more(r);
  };
}

// Crossing seas of 2 m, 8 s and 2 m, 11 s in 30 m of water, with the period tp.
void crossing_seas(namelist_record& r, double tp) {
  r.H = 30.0;
  r.ITYPE = 5;
  r.TP = tp;
  r.HS1 = 2.0;
  r.TP1 = 8.0;
  r.HS2 = 2.0;
  r.TP2 = 11.0;
}

// -------------------------------------------------------------------------------------------
// Every rule that ends the run: the block is the last thing on the listing.
struct error_case {
  const char* name;
  setup_fn setup;
  std::string block;
};

class InputCheckErrors : public ::testing::TestWithParam<error_case> {};

TEST_P(InputCheckErrors, PrintsTheBlockAndStops) {
  const error_case& c = GetParam();
  const outcome out = run_check(c.setup);
  EXPECT_TRUE(out.stopped);
  EXPECT_TRUE(ends_with(out.text, c.block)) << "listing:\n" << out.text << "expected tail:\n" << c.block;
}

const std::string inconsistent = "Error: Inconsistent input file:";
const std::string combination = "Illegal combination in input file.";
const std::string combinations = "Illegal combinations in input file.";
const std::string illegal_value = "Illegal value in input file.";

std::string block(std::string_view header, std::initializer_list<std::string_view> details,
                  std::string_view closing) {
  std::string s = lines({header});
  for (std::string_view d : details) s += lines({d});
  return s + lines({closing});
}

// The refusal of the energy pumping beside a wave maker: the keys that ask for it, why, and the
// change that runs the wave maker.
std::string pumping_refused(std::string_view asked, std::string_view advice) {
  return block(
      inconsistent,
      {asked, "       The energy pumping rescales the sea after every step to its energy at t = 0, which the",
       "       wave maker is there to change: from a sea at rest it scales every wave made to nothing,",
       "       over a sea it holds the waves made to that sea's energy.", advice},
      combination);
}

// A one-dimensional spectrum file (ITYPE 3) that the check refuses for the reason `why`.
error_case spectrum_file_refused(const char* name, const std::string& file, int line,
                                 const std::string& why) {
  return {name,
          [file](namelist_record& r) {
            r.ITYPE = 3;
            r.TP = -1.0;
            r.INITFILE = fixture(file);
          },
          refusal("       initfile = " + fixture(file) + ", line " + std::to_string(line) + ": " + why)};
}

const error_case error_cases[] = {
    // Group 1
    {"swd_amp", [](auto& r) { r.SWD_AMP = 2; },
     refusal("       swd_amp = 2: the SWD amplitude set must be 1 or 3.")},
    // Group 2
    {"order_m", [](auto& r) { r.M = 0; },
     block(inconsistent, {"       Nonlinear order M must be a positive integer."}, illegal_value)},
    // Group 4
    {"linear_m", [](auto& r) { r.SOLVER = "Linear"; },
     block(inconsistent, {"       Only M = 1 is valid for solver = 'Linear'."}, combination)},
    {"linear_init2",
     [](auto& r) {
       r.SOLVER = "Linear";
       r.M = 1;
       r.INIT_SECONDORDER = true;
     },
     block(inconsistent, {"       init_secondorder must be false for solver = Linear."}, combinations)},
    {"secondorder_m", [](auto& r) { r.SOLVER = "SecondOrder"; },
     block(inconsistent, {"       Only M = 2 is valid for solver = 'SecondOrder'."}, combinations)},
    {"secondorderode_m", [](auto& r) { r.SOLVER = "SecondOrderODE"; },
     block(inconsistent, {"       Only M = 2 is valid for solver = 'SecondOrderODE'."}, combinations)},
    {"hosm_m1_init2",
     [](auto& r) {
       r.M = 1;
       r.INIT_SECONDORDER = true;
     },
     lines({"Warning: Suspicious input file:",
            "         Usually 'solver = Linear' should be used with M = 1."}) +
         block(inconsistent, {"       init_secondorder must be false for M = 1."}, combinations)},
    {"stokes_length",
     [](auto& r) {
       r.SOLVER = "Stokes";
       r.WAVE_LENGTH = 0.0;
     },
     block(inconsistent, {"       wave_length must be positive."}, combination)},
    {"fenton_height",
     [](auto& r) {
       r.SOLVER = "Fenton";
       r.WAVE_HEIGHT = -1.0;
     },
     block(inconsistent, {"       wave_height must be positive."}, combination)},
    {"stokes_order_0", [](auto& r) { r.SOLVER = "Stokes"; },
     refusal("       order = 0: the Stokes wave is available for orders 1 to 5.")},
    {"stokes_order_6",
     [](auto& r) {
       r.SOLVER = "Stokes";
       r.ORDER = 6;
     },
     refusal("       order = 6: the Stokes wave is available for orders 1 to 5.")},
    {"fenton_order_0", [](auto& r) { r.SOLVER = "Fenton"; },
     refusal("       order = 0: the stream-function wave needs an order of at least 1.")},
    {"fenton_order_1_grid",
     [](auto& r) {
       r.SOLVER = "Fenton";
       r.ORDER = 1;
     },
     block(inconsistent, {"       nx is too small."}, combination)},
    // No regular wave is higher than the breaking limit of its length and depth: the highest
    // steady wave (Fenton's fit of the computed highest waves), and 0.78 h in finite depth,
    // whichever is lower. Each bound with a wave just above it; the accepted rows just below are
    // among the passing cases.
    {"stokes_above_depth_limit",
     regular_wave("Stokes", 2, 10.0, 150.0, 2.0),
     block(inconsistent,
           {"       wave_height = 10.0 is above the breaking limit of a regular wave of wave_length = 150.0 in "
            "depth h = 2.0.",
            "       The limit is the lower of the highest steady wave, 1.62274 (Fenton's 1990 fit of computed "
            "highest waves),",
            "       and the depth limit, 0.78 h = 1.56."},
           combination)},
    // At L/h = 40 the highest steady wave (3.976 m) lies above 0.78 h: only the depth limit
    // refuses this wave.
    {"fenton_above_depth_limit_only",
     regular_wave("Fenton", 32, 3.95, 200.0, 5.0),
     block(inconsistent,
           {"       wave_height = 3.95 is above the breaking limit of a regular wave of wave_length = 200.0 in "
            "depth h = 5.0.",
            "       The limit is the lower of the highest steady wave, 3.97586 (Fenton's 1990 fit of computed "
            "highest waves),",
            "       and the depth limit, 0.78 h = 3.9."},
           combination)},
    // k h = 1: Miche's bound (10.81 m) would pass this wave, the highest steady wave is 10.04 m.
    {"fenton_above_highest_wave_kd1",
     regular_wave("Fenton", 16, 10.1, 100.0, 15.9155),
     block(inconsistent,
           {"       wave_height = 10.1 is above the breaking limit of a regular wave of wave_length = 100.0 in "
            "depth h = 15.9155.",
            "       The limit is the lower of the highest steady wave, 10.0368 (Fenton's 1990 fit of computed "
            "highest waves),",
            "       and the depth limit, 0.78 h = 12.4141."},
           combination)},
    {"stokes_above_highest_wave_kd2",
     regular_wave("Stokes", 5, 13.45, 100.0, 31.831),
     block(inconsistent,
           {"       wave_height = 13.45 is above the breaking limit of a regular wave of wave_length = 100.0 in "
            "depth h = 31.831.",
            "       The limit is the lower of the highest steady wave, 13.3975 (Fenton's 1990 fit of computed "
            "highest waves),",
            "       and the depth limit, 0.78 h = 24.8282."},
           combination)},
    {"stokes_above_deep_water_limit",
     regular_wave("Stokes", 5, 21.2, 150.0, -1.0),
     block(inconsistent,
           {"       wave_height = 21.2 is above the breaking limit of a regular wave of wave_length = 150.0 in "
            "deep water (h <= 0).",
            "       The limit is the highest steady wave in deep water, 0.141063 wave_length = 21.1594."},
           combination)},
    // The stream-function solution keeps its accuracy in double precision up to order k H = 27.5;
    // above it the round-off of the highest harmonics spoils the crest.
    {"fenton_order_above_double_precision",
     regular_wave("Fenton", 64, 8.2135, 100.0, 31.831),
     block(inconsistent,
           {"       order = 64 is above the orders at which the stream-function wave of wave_height = 8.2135",
            "       and wave_length = 100.0 keeps its accuracy in double precision: at most 53 for this wave",
            "       (order k wave_height <= 27.5, k = 2 pi/wave_length); a higher order adds round-off or does not "
            "converge."},
           combination)},
    {"solver_case", [](auto& r) { r.SOLVER = "hosm"; },
     block(inconsistent,
           {"       Solver must be one of the following:",
            "      'Linear' | 'SecondOrder' | 'SecondOrderODE' | 'HOSM' | 'Stokes' | 'Fenton'"},
           illegal_value)},
    // Group 5
    {"itype0_hosm", [](auto& r) { r.ITYPE = 0; },
     block(inconsistent, {"       Initial condition not chosen. Set itype > 0."}, combination)},
    {"jonswap_two_given", [](auto& r) { r.KPJ = 0.05; },
     block(inconsistent,
           {"       One and only one of kpJ, Tp and Tz of JONSWAP spectrum should be specified."},
           combination)},
    {"jonswap_none_given", [](auto& r) { r.TP = -1.0; },
     block(inconsistent,
           {"       One and only one of kpJ, Tp and Tz of JONSWAP spectrum should be specified."},
           combination)},
    {"jonswap_gamma0", [](auto& r) { r.GAMMAJ = 0.0; },
     refusal("       gammaj = 0.0: the peak enhancement factor must not be zero.")},
    {"tma_depth",
     [](auto& r) {
       r.TMA = true;
       r.H = 0.0;
     },
     block(inconsistent,
           {"       TMA wave spectrum or jonswap_fmt=3 can only be used for finite water deppth."},
           combination)},
    {"fmt3_deep", [](auto& r) { r.JONSWAP_FMT = 3; },
     block(inconsistent,
           {"       TMA wave spectrum or jonswap_fmt=3 can only be used for finite water deppth."},
           combination)},
    {"fmt_unknown", [](auto& r) { r.JONSWAP_FMT = 4; },
     refusal("       jonswap_fmt = 4: the JONSWAP formulation must be 1, 2 or 3.")},
    {"spectrum_label",
     [](auto& r) {
       r.ITYPE = 3;
       r.TP = -1.0;
       r.INITFILE = fixture("freq_bad_label.dat");
     },
     block(inconsistent,
           {"       Inputfile with frequency spectrum has invalid format.",
            "       initfile = " + fixture("freq_bad_label.dat") + ", line 1: the label 'n_freq' is expected, not "
            "'N_FREQ'."},
           combination)},
    {"spectrum_label_2d",
     [](auto& r) {
       r.ITYPE = 3;
       r.TP = -1.0;
       r.NDIM = 2;
       r.NY = 16;
       r.INITFILE = fixture("freq_1d.dat");
     },
     block(inconsistent,
           {"       Inputfile with frequency/directional spectrum has invalid format.",
            "       initfile = " + fixture("freq_1d.dat") + ", line 4: the label 'n_dir' is expected, not 'freqs'."},
           combination)},
    spectrum_file_refused("spectrum_decreasing", "freq_decreasing.dat", 4,
                          "the frequencies must be positive, finite and strictly increasing."),
    spectrum_file_refused("spectrum_huge_values", "freq_huge_values.dat", 6,
                          "the spectral value 1E+160 gives wave amplitudes beyond the range of the 4-byte "
                          "reals of the SWD file."),
    spectrum_file_refused("spectrum_empty", "freq_zero_count.dat", 2,
                          "the file holds no frequencies (n_freq < 1)."),
    // n_freq 3 with four frequencies and four values: the last would be dropped.
    spectrum_file_refused("spectrum_count_short", "freq_count_short.dat", 4,
                          "more frequencies are given than n_freq = 3 (line 2); the count must match the "
                          "values given."),
    {"spectrum_2d_row_longer_than_count",
     [](auto& r) {
       r.ITYPE = 3;
       r.TP = -1.0;
       r.NDIM = 2;
       r.NY = 16;
       r.INITFILE = fixture("freq_dir_row_long.dat");
     },
     refusal("       initfile = " + fixture("freq_dir_row_long.dat") +
             ", line 11: row 2 of the spectrum holds more values than n_dir = 3 (line 4); the count must "
             "match the values given.")},
    {"torsethaugen_tp",
     [](auto& r) {
       r.ITYPE = 4;
       r.TP = 0.0;
     },
     block(inconsistent, {"       Tp must be positive for Torsethaugen spectrum (itype = 4)."}, combination)},
    {"torsethaugen_tz",
     [](auto& r) {
       r.ITYPE = 4;
       r.TZ = 7.0;
     },
     block(inconsistent,
           {"       Only Tp should be specified for Torsethaugen spectrum (itype = 4).",
            "       Make sure Tz < 0 and kpJ < 0 in inputfile."},
           combination)},
    {"torsethaugen_tma",
     [](auto& r) {
       r.ITYPE = 4;
       r.TMA = true;
       r.H = 20.0;
     },
     block(inconsistent,
           {"       TMA = True or jonswap_fmt==3 is only allowed for itype = 1 (JONSWAP spectrum)."},
           combination)},
    {"torsethaugen_fmt",
     [](auto& r) {
       r.ITYPE = 4;
       r.JONSWAP_FMT = 0;
     },
     refusal("       jonswap_fmt = 0: the JONSWAP formulation must be 1, 2 or 3.")},
    {"crossing_system2",
     [](auto& r) {
       r.ITYPE = 5;
       r.TP1 = 10.0;
       r.TP2 = 8.0;
       r.KP2 = 0.1;
     },
     block(inconsistent,
           {"       One and only one of kpJ, Tp and Tz of JONSWAP spectrum should be specified."},
           combination)},
    {"crossing_gamma2",
     [](auto& r) {
       r.ITYPE = 5;
       r.TP1 = 10.0;
       r.TP2 = 8.0;
       r.GAMMA2 = 0.0;
     },
     refusal("       gamma2 = 0.0: the peak enhancement factor must not be zero.")},
    // Significant wave heights: not negative (the depth limit is judged on the sea the model
    // carries, when it is built).
    {"hs_negative", [](auto& r) { r.HS = -2.0; },
     refusal("       hs = -2.0: the significant wave height must not be negative.")},
    {"crossing_hs2_negative",
     [](auto& r) {
       r.ITYPE = 5;
       r.TP1 = 10.0;
       r.TP2 = 8.0;
       r.HS2 = -1.0;
     },
     refusal("       hs2 = -1.0: the significant wave height must not be negative.")},
    {"torsethaugen_hs_zero",
     [](auto& r) {
       r.ITYPE = 4;
       r.HS = 0.0;
     },
     refusal("       hs = 0.0: the Torsethaugen sea needs a positive significant wave height.")},
    {"stokes_ic_length",
     [](auto& r) {
       r.ITYPE = 101;
       r.WAVE_LENGTH = -2.0;
     },
     lines(
         {"Warning:", "       itype = 101 (Stokes wave initial condition) is experimental and not supported",
          "       and should only be used for special testing purposes.",
          "       Use solver = 'Stokes' or solver = 'Fenton' instead."}) +
         refusal("       wave_length = -2.0: the wave length must be positive.")},
    // The Stokes start of the spectral solvers has the breaking limit of "Stokes".
    {"stokes_ic_above_deep_water_limit",
     [](auto& r) {
       r.SOLVER = "Linear";
       r.M = 1;
       r.ITYPE = 101;
       r.ORDER = 5;
       r.WAVE_HEIGHT = 30.0;
       r.WAVE_LENGTH = 120.0;
       r.H = -1.0;
     },
     lines(
         {"Warning:", "       itype = 101 (Stokes wave initial condition) is experimental and not supported",
          "       and should only be used for special testing purposes.",
          "       Use solver = 'Stokes' or solver = 'Fenton' instead."}) +
         block(inconsistent,
               {"       wave_height = 30.0 is above the breaking limit of a regular wave of wave_length = 120.0 in "
                "deep water (h <= 0).",
                "       The limit is the highest steady wave in deep water, 0.141063 wave_length = 16.9276."},
               combination)},
    {"itype_unknown", [](auto& r) { r.ITYPE = -1; },
     block(inconsistent, {"       Only itype = 1, 2, 3, 4, 5 and 6 are valid initial conditions."},
           combination)},
    // Group 6
    {"influx_value", [](auto& r) { r.INFLUXING = 2; },
     block(inconsistent, {"       'influxing' must be 0 or 1."}, combination)},
    {"influx_2d",
     [](auto& r) {
       r.INFLUXING = 1;
       r.NDIM = 2;
     },
     block(inconsistent, {"       Influxing can only be used with ndim = 1."}, combination)},
    {"influx_backward",
     [](auto& r) {
       r.INFLUXING = 1;
       r.TMAX = -100.0;
     },
     block(inconsistent, {"       Influxing can only be used with tmax > 0 (forward in time)."},
           combination)},
    {"influx_file",
     [](auto& r) {
       r.INFLUXING = 1;
       r.INFLUX_FILE = "no_such_influx_file.dat";
     },
     lines({"Warning:", "     Influxing should usually be used with itype = 6 (start from rest)."}) +
         block(inconsistent,
               {"       File with influxing data cannot be found. Check 'influx_file' in input file."},
               combination)},
    // The energy pumping holds the sea at its energy at t = 0, which a wave maker is there to
    // change: refused beside one, whether asked for or set by breaking = 6 (into 5, as in 20 m of
    // water); the ratio u/c of breaking = 6 for HS 13 is 1.45 - 0.05 HS = 0.8.
    {"pumping_beside_wave_maker",
     [](auto& r) {
       r.ODESOLVER = "rkf45_step";
       r.DT = 0.1;
       r.ENERGY_PUMPING = true;
       r.INFLUXING = 1;
       r.INFLUX_FILE = sine_10s_influx_file();
     },
     pumping_refused("       energy_pumping = T cannot be used with influxing = 1 (a wave maker).",
                     "       Set energy_pumping = F to run the wave maker.")},
    {"breaking_6_beside_wave_maker",
     [](auto& r) {
       r.BREAKING = 6;
       r.HS = 13.0;
       r.H = 20.0;
       r.DT = 0.1;
       r.INFLUXING = 1;
       r.INFLUX_FILE = sine_10s_influx_file();
     },
     pumping_refused(
         "       breaking = 6 cannot be used with influxing = 1 (a wave maker): it sets energy_pumping = T.",
         "       Use breaking = 5 with alpha_br5 = 0.025 and ucratio = 0.8: breaking = 6 without the pumping.")},
    // Scales written into the SWD header (before group 5), and the wavenumber spacing (after
    // group 10): values beyond the 4-byte reals of the file.
    {"g_beyond_4_byte_reals", [](auto& r) { r.G = 1e300; },
     refusal("       g = 1E+300: the acceleration of gravity must be positive and within the range of the "
             "4-byte reals of the SWD file.")},
    // Gravity is a header value of every run, the regular waves' too.
    {"g_below_normal_4_byte_reals_stokes",
     [](auto& r) {
       r.SOLVER = "Stokes";
       r.ORDER = 2;
       r.WAVE_HEIGHT = 1.0;
       r.WAVE_LENGTH = 100.0;
       r.G = 1e-300;
     },
     refusal("       g = 1E-300: the acceleration of gravity must not be smaller in magnitude than 1.2E-38, the "
             "smallest normal 4-byte real of the SWD file.")},
    {"g_zero", [](auto& r) { r.G = 0.0; },
     refusal("       g = 0.0: the acceleration of gravity must be positive and within the range of the "
             "4-byte reals of the SWD file.")},
    {"lscale_beyond_4_byte_reals", [](auto& r) { r.LSCALE = 1e300; },
     refusal("       lscale = 1E+300: the length scale must lie within the range of the 4-byte reals of the "
             "SWD file.")},
    {"h_beyond_4_byte_reals", [](auto& r) { r.H = 1e300; },
     refusal(
         "       h = 1E+300: a finite depth must lie within the range of the 4-byte reals of the SWD file "
         "(h <= 0 means infinite depth).")},
    {"spacing_beyond_4_byte_reals", [](auto& r) { r.KXMAX = 1e300; },
     refusal("       kxmax = 1E+300: the wavenumber spacing 2 kxmax/nx must lie within the range of the "
             "4-byte reals of the SWD file.")},
    // ... and values that would vanish in them: below the smallest normal 4-byte real a value
    // loses its digits or is written as 0.
    {"h_below_normal_4_byte_reals", [](auto& r) { r.H = 1e-45; },
     refusal("       h = 1E-45: a finite depth must not be smaller in magnitude than 1.2E-38, the smallest "
             "normal 4-byte real of the SWD file (h <= 0 means infinite depth).")},
    {"spacing_below_normal_4_byte_reals", [](auto& r) { r.KXMAX = 1e-40; },
     refusal("       kxmax = 1E-40: the wavenumber spacing 2 kxmax/nx must not be smaller in magnitude than "
             "1.2E-38, the smallest normal 4-byte real of the SWD file.")},
    {"spacing_y_below_normal_4_byte_reals",
     [](auto& r) {
       r.NDIM = 2;
       r.NY = 16;
       r.KYMAX = 1e-40;
     },
     refusal("       kymax = 1E-40: the wavenumber spacing 2 kymax/ny must not be smaller in magnitude than "
             "1.2E-38, the smallest normal 4-byte real of the SWD file.")},
    // A regular wave all but along x: its largest wavenumber along y comes from the direction.
    {"fenton_direction_spacing_vanishes",
     [](auto& r) {
       r.SOLVER = "Fenton";
       r.ORDER = 16;
       r.WAVE_HEIGHT = 10.0;
       r.WAVE_LENGTH = 120.0;
       r.H = 20.0;
       r.WAVE_DIR = 1e-45;
     },
     refusal("       kymax = " + free_form(std::sin(pi * 1e-45 / 180.0) * pi * 32 / 120.0) +
             ": the wavenumber spacing 2 kymax/ny must not be smaller in magnitude than 1.2E-38, the smallest "
             "normal 4-byte real of the SWD file (kxmax and kymax follow from wave_length and wave_dir).")},
    // Group 7
    {"kxmax_zero", [](auto& r) { r.KXMAX = 0.0; },
     refusal("       kxmax = 0.0: the largest wavenumber along x must not be zero.")},
    {"kymax_zero_2d",
     [](auto& r) {
       r.NDIM = 2;
       r.NY = 16;
       r.KYMAX = 0.0;
     },
     refusal("       kymax = 0.0: the largest wavenumber along y must not be zero.")},
    {"kxmax_zero_at_rest",
     [](auto& r) {
       r.ITYPE = 6;
       r.KPJ = 0.0;
     },
     refusal("       kxmax = 0.0: the largest wavenumber along x must not be zero.")},
    // Group 8
    {"sf_nout_0",
     [](auto& r) {
       r.SF_NOUT = 0;
       r.TS_NOUT = 5;
     },
     block(inconsistent,
           {"       sf_nout must be positive when spatial output is selected.",
            "       The output time step is calculated as tmax/(sf_nout-1)."},
           illegal_value)},
    {"sf_nout_1", [](auto& r) { r.SF_NOUT = 1; },
     block(inconsistent,
           {"       sf_nout must be an integeter larger than 1 when spatial output is selected.",
            "       The output time step is calculated as tmax/(sf_nout-1)."},
           illegal_value)},
    {"sf_nout_negative", [](auto& r) { r.SF_NOUT = -1; },
     refusal("       sf_nout = -1: the number of spatial outputs must not be negative.")},
    {"tmax_zero", [](auto& r) { r.TMAX = 0.0; },
     refusal("       tmax = 0.0: the end time must not be zero when outputs are requested.")},
    {"tmax_beyond_4_byte_reals", [](auto& r) { r.TMAX = 1e300; },
     refusal("       tmax = 1E+300: the output interval tmax/(sf_nout-1) must lie within the range of the "
             "4-byte reals of the SWD file.")},
    {"tmax_interval_below_normal_4_byte_reals", [](auto& r) { r.TMAX = 1e-45; },
     refusal("       tmax = 1E-45: the output interval tmax/(sf_nout-1) must not be smaller in magnitude than "
             "1.2E-38, the smallest normal 4-byte real of the SWD file.")},
    // Group 10
    {"nx_small", [](auto& r) { r.NX = 2; }, block(inconsistent, {"       nx is too small."}, combination)},
    {"ny_small",
     [](auto& r) {
       r.NDIM = 2;
       r.NY = 2;
     },
     block(inconsistent, {"       ny is too small."}, combination)},
    {"ndim_3", [](auto& r) { r.NDIM = 3; },
     block(inconsistent, {"       ndim must be 1 or 2."}, combination)},
    {"xdom_too_small", [](auto& r) { r.XDOM = 1.0; },  // 1 m at 8 kp gives one point
     block(inconsistent, {"       nx is too small."}, combination)},
    // A spectrum file is read only in one or two dimensions; with any other NDIM nothing is read,
    // the wavenumber range is left alone and the dimension is refused.
    {"spectrum_ndim_3",
     [](auto& r) {
       r.ITYPE = 3;
       r.TP = -1.0;
       r.NDIM = 3;
       r.INITFILE = "no_such_spectrum.dat";
     },
     block(inconsistent, {"       ndim must be 1 or 2."}, combination)},
    // Group 11
    {"breaking_1_solver",
     [](auto& r) {
       r.BREAKING = 1;
       r.SOLVER = "SecondOrder";
       r.M = 2;
     },
     block(inconsistent, {"       breaking = 1 or 2 can only be used with the HOSM solver."}, combination)},
    {"breaking_2_ode", [](auto& r) { r.BREAKING = 2; },
     block(inconsistent, {"       When breaking = 1 or 2, odesolver must be 'rkf45_step'."}, combination)},
    {"breaking_1_fc",
     [](auto& r) {
       r.BREAKING = 1;
       r.ODESOLVER = "rkf45_step";
       r.DT = 0.1;
       r.FC = 0.0;
     },
     refusal("       fc = 0.0: breaking = 1 needs a positive filter fraction.")},
    {"breaking_2_kpj",
     [](auto& r) {
       r.BREAKING = 2;
       r.ODESOLVER = "rkf45_step";
       r.DT = 0.1;
       r.ITYPE = 6;
       r.KXMAX = 2.0;
     },
     refusal("       kpj = -1.0: breaking = 2 needs a positive peak wavenumber.")},
    {"breaking_2_beta",
     [](auto& r) {
       r.BREAKING = 2;
       r.ODESOLVER = "rkf45_step";
       r.DT = 0.1;
       r.BETA_1 = -8.0;
     },
     refusal("       beta_1 = -8.0: breaking = 2 needs a positive filter cut-off.")},
    // An exponent of 0 damps every wave by exp(-1) at each step.
    {"breaking_2_beta_2",
     [](auto& r) {
       r.BREAKING = 2;
       r.ODESOLVER = "rkf45_step";
       r.DT = 0.1;
       r.BETA_2 = 0.0;
     },
     refusal("       beta_2 = 0.0: breaking = 2 needs a positive filter exponent.")},
    // A peak wavenumber whose period is infinite in finite depth (g kpj tanh(kpj h) underflows),
    // and one below what the wavenumber of a period is found to (2.2e-14 rad/m), which came back
    // as another; a period of no wavenumber, and the crossing seas' own peaks.
    {"peak_wavenumber_of_no_finite_period",
     [](auto& r) {
       r.TP = -1.0;
       r.KPJ = 1e-300;
       r.H = 30.0;
     },
     refusal("       kpj = 1E-300: the peak period it gives in h = 30.0 is infinite, no positive finite number.")},
    {"peak_wavenumber_that_does_not_come_back",
     [](auto& r) {
       r.TP = -1.0;
       r.KPJ = 1e-20;
       r.H = 30.0;
     },
     refusal("       kpj = 1E-20: no wave of the peak period 3.66256E+19 s in h = 30.0 satisfies the dispersion "
             "relation in double precision (the wavenumber found, 1.36163E-14, has the period 2.68983E+13 s): "
             "the wave is beyond what the doubles carry at this depth.")},
    {"peak_period_of_no_wavenumber",
     [](auto& r) {
       r.TP = 1e300;
       r.H = 30.0;
     },
     refusal("       tp = 1E+300: no wave of the peak period 1E+300 s in h = 30.0 satisfies the dispersion relation "
             "in double precision: the wave is beyond what the doubles carry at this depth.")},
    {"crossing_seas_peak_wavenumber",
     [](auto& r) {
       r.ITYPE = 5;
       r.TP = -1.0;
       r.HS1 = 1.0;
       r.TP1 = 8.0;
       r.HS2 = 1.0;
       r.KP2 = 1e-300;
       r.H = 30.0;
     },
     refusal("       kp2 = 1E-300: the peak period it gives in h = 30.0 is infinite, no positive finite number.")},
    // A cut-off below the grid's smallest wavenumber damps every wave; a positive subnormal
    // BETA_1 gives none at all (the weight of the mean 0/0).
    {"breaking_2_cut_off_below_the_grid",
     [](auto& r) {
       r.BREAKING = 2;
       r.ODESOLVER = "rkf45_step";
       r.DT = 0.1;
       r.BETA_1 = 5e-324;
     },
     block("Error in input file:",
           {"       beta_1 = 5E-324: the cut-off of the filter of breaking = 2, beta_1 kpj = 0.0,",
            "       lies below the grid's smallest wavenumber, dkx = 0.000628797: the filter would damp every wave "
            "of the grid",
            "       by at least exp(-1) at each step. beta_1 must be at least 0.015625 (kpj = 0.040243)."},
           illegal_value)},
    // In two dimensions the grid's smallest wavenumber is the smaller spacing, here dky = kpj/4.
    {"breaking_2_cut_off_below_the_2d_grid",
     breaking_2_on_2d_grid(0.125),
     block("Error in input file:",
           {"       beta_1 = 0.125: the cut-off of the filter of breaking = 2, beta_1 kpj = 0.00503038,",
            "       lies below the grid's smallest wavenumber, min(dkx, dky) = 0.0100608: the filter would damp "
            "every wave of the grid",
            "       by at least exp(-1) at each step. beta_1 must be at least 0.25 (kpj = 0.040243)."},
           illegal_value)},
    {"breaking_4_solver",
     [](auto& r) {
       r.BREAKING = 4;
       r.SOLVER = "Linear";
       r.M = 1;
     },
     block("Error in input file:", {"      breaking = 4, 5 and 6 can only be used with the HOSM solver."},
           combination)},
    {"breaking_6_solver",
     [](auto& r) {
       r.BREAKING = 6;
       r.SOLVER = "Linear";
       r.M = 1;
     },
     block(inconsistent, {"       breaking = 4, 5 and 6 can only be used with the HOSM solver."},
           combination)},
    {"breaking_6_itype",
     [](auto& r) {
       r.BREAKING = 6;
       r.ITYPE = 5;
       r.TP = -1.0;
       r.TP1 = 10.0;
       r.TP2 = 9.0;
     },
     block("Error in input file:",
           {"     breaking = 6 can only be used with JONSWAP or",
            "     Torsethaugen spectrum (itype = 1 or 4)."},
           combination)},
    {"breaking_7", [](auto& r) { r.BREAKING = 7; },
     block(inconsistent, {"       Valid values for breaking are 0, 1, 2, 3, 4, 5 or 6."}, combination)},
    {"breaking_negative", [](auto& r) { r.BREAKING = -1; },
     block(inconsistent, {"       Valid values for breaking are 0, 1, 2, 3, 4, 5 or 6."}, combination)},
    {"breaking_4_2d",
     [](auto& r) {
       r.BREAKING = 4;
       r.NDIM = 2;
       r.NY = 16;
     },
     block(inconsistent, {"       breaking = 4 can only be used for long crested waves (ndim = 1)."},
           combination)},
    // Group 12
    {"vardepth_value", [](auto& r) { r.VARDEPTH = 3; },
     block(inconsistent, {"       Valid values for vardepth are 0, 1 or 2."}, combination)},
    {"vardepth_2d",
     [](auto& r) {
       r.VARDEPTH = 2;
       r.NDIM = 2;
       r.NY = 16;
     },
     block(inconsistent, {"       Varible depth (vardepth = 1 or 2) can only be used with ndim = 1."},
           combination)},
    {"vardepth_file",
     [](auto& r) {
       r.VARDEPTH = 1;
       r.BATHYMETRY_FILE = "no_such_bathymetry.dat";
     },
     lines({"Error: File with bathymetry cannot be found. Check 'bathymetry_file' in input file."})},
    // The reference depth of method 2 lies between the deepest (0) and the shallowest (1) depth:
    // -1 put it below the deepest, 1.5 above the shallowest, and 2 was refused for a cause that
    // was not the user's.
    {"alpha_depth_below_0", method_2_over_bank([](auto& r) { r.ALPHA_DEPTH = -1.0; }),
     refusal("       alpha_depth = -1.0: the reference depth of vardepth = 2 lies between the deepest "
             "(alpha_depth = 0) and the shallowest (1) depth of the bathymetry; alpha_depth must lie in 0 to "
             "1.")},
    {"alpha_depth_just_above_1", method_2_over_bank([](auto& r) { r.ALPHA_DEPTH = 1.0000001; }),
     refusal("       alpha_depth = 1.0000001: the reference depth of vardepth = 2 lies between the deepest "
             "(alpha_depth = 0) and the shallowest (1) depth of the bathymetry; alpha_depth must lie in 0 to "
             "1.")},
    // Method 2 is fitted to one peak period: crossing seas have two, the sea at rest none. Without
    // this the run ended in the model's set-up with "Invalid peak frequency omegap, ...".
    {"vardepth_2_crossing_seas_without_tp", method_2_over_bank([](auto& r) { crossing_seas(r, -1.0); }),
     block(inconsistent,
           {"       vardepth = 2 fits its blend of depths to one peak period, tp, and crossing seas (itype = 5) "
            "have two,",
            "       tp1 = 8.0 s and tp2 = 11.0 s: give tp, the period of the system the bathymetry must carry "
            "best."},
           combination)},
    {"vardepth_2_rest_without_tp",
     method_2_over_bank([](auto& r) {
       r.ITYPE = 6;
       r.TP = -1.0;
     }),
     block(inconsistent,
           {"       vardepth = 2 fits its blend of depths to the peak period tp, which itype = 6 does not give:",
            "       give a positive tp, or a wave maker (influxing = 1), whose signal's peak is then taken."},
           combination)},
    // Group 13: data files the run will read
    {"state_file_missing",
     [](auto& r) {
       r.ITYPE = 2;
       r.INITFILE = "no_such_state.dat";
     },
     block(
         inconsistent,
         {"       The initial-state file no_such_state.dat cannot be opened for reading. Check 'initfile' in "
          "input file."},
         combination)},
    {"structures_file_missing",
     [](auto& r) {
       r.SCREENING = 1;
       r.SCREENING_LOCATIONS = "no_such_st.dat";
     },
     block(inconsistent,
           {"       The structures file no_such_st.dat cannot be opened for reading. Check "
            "'screening_locations' in input file."},
           combination)},
    // A blank base name, given or left once the ending is cut, would name hidden files.
    {"outfile_blank", [](auto& r) { r.OUTFILE = ""; },
     refusal("       outfile = '': the base name of the output files must not be blank once an ending .h5 or "
             ".swd is removed.")},
    {"outfile_only_swd", [](auto& r) { r.OUTFILE = ".swd"; },
     refusal("       outfile = '.swd': the base name of the output files must not be blank once an ending .h5 "
             "or .swd is removed.")},
    {"outfile_folder_only", [](auto& r) { r.OUTFILE = "sub/.swd"; },
     refusal("       outfile = 'sub/.swd': the base name of the output files must not be blank once an ending "
             ".h5 or .swd is removed.")},
    // '.' and '..' as the base name, given or left once the ending is cut, name hidden files too.
    {"outfile_dot", [](auto& r) { r.OUTFILE = "."; },
     refusal("       outfile = '.': the base name of the output files must not be '.' or '..', which would name "
             "the hidden files ..swd and ..log_nml.")},
    {"outfile_dot_swd", [](auto& r) { r.OUTFILE = "..swd"; },
     refusal("       outfile = '..swd': the base name of the output files must not be '.' or '..', which would "
             "name the hidden files ..swd and ..log_nml.")},
    {"outfile_folder_dot_dot", [](auto& r) { r.OUTFILE = "sub/.."; },
     refusal("       outfile = 'sub/..': the base name of the output files must not be '.' or '..', which "
             "would name the hidden files sub/...swd and sub/...log_nml.")},
    // Group 14
    {"ts_ny_1d", [](auto& r) { r.TIME_SERIES_NY = 2; },
     block(inconsistent, {"       When ndim = 1, 'time_series_ny' must not be larger than 1."}, combination)},
    {"ship_speed_y_1d", [](auto& r) { r.TIME_SERIES_SHIP_SPEED[1] = 0.5; },
     block(inconsistent, {"       When ndim = 1, 'time_series_ship_speed(2) should be zero."}, combination)},
    // Group 15
    {"ship_speed_exact",
     [](auto& r) {
       r.TIME_SERIES_SHIP_SPEED[0] = 2.0;
       r.TIME_SERIES_LOCATIONS_EXACT = false;
     },
     block(inconsistent,
           {"       If 'time_series_ship_speed' is nonzero, 'time_series_locations_exact' must be True."},
           combination)},
    {"pumping_ode", [](auto& r) { r.ENERGY_PUMPING = true; },
     block(inconsistent, {"       When energy_pumping = T, odesolver must be 'rkf45_step'."}, combination)},
    // Group 16
    {"dt_missing", [](auto& r) { r.ODESOLVER = "rkf45_step"; },
     block(inconsistent,
           {"       Missing or invalid value for odesolver time step dt.",
            "       Typical recommended value is dt ~ Tp/100."},
           combination)},
    // BREAKING 6 switched to 5 then requires a time step.
    {"breaking_6_needs_dt",
     [](auto& r) {
       r.BREAKING = 6;
       r.H = 50.0;
     },
     block(inconsistent,
           {"       Missing or invalid value for odesolver time step dt.",
            "       Typical recommended value is dt ~ Tp/100."},
           combination)},
    // Group 17: more than 2^31 steps of a kind in one run, and orders a double cannot carry
    // (TMAX = 1320 and SF_NOUT = 12 after group 8).
    {"substeps_beyond_2_31",
     [](auto& r) {
       r.ODESOLVER = "rkf45_step";
       r.DT = 1e-300;
     },
     refusal(
         "       dt = 1E-300: the fixed-step integrator would take 1.32E+303 substeps to tmax = 1320.0, more "
         "than 2^31 (2147483648) in one run.")},
    {"kinematics_stages_beyond_2_31", [](auto& r) { r.N_STEP_H2 = 1 << 30; },
     refusal("       n_step_h2 = 1073741824: the kinematics would take 25769803776 stages, n_step_h2 for the "
             "potential and for its time derivative at each of the 12 spatial outputs, more than 2^31 "
             "(2147483648) in one run.")},
    {"output_times_beyond_2_31",
     [](auto& r) {
       r.SF_NOUT = 2147483646;
       r.TS_NOUT = 2;
     },
     refusal(
         "       ts_nout = 2: with sf_nout = 2147483647 the run has 2147483649 output times, more than 2^31 "
         "(2147483648).")},
    {"order_beyond_factorials", [](auto& r) { r.M = 171; },
     refusal("       m = 171: the expansion divides by j! for j up to m, and 170! is the largest factorial a "
             "double holds: m must not exceed 170.")},
    // After group 16: the tolerances of the adaptive integrators, not negative, not both 0, and at
    // most the 0.1 at which the run ends when the integrator enlarges them.
    {"relt_above_largest",
     [](auto& r) {
       r.RELT = 0.5;
       r.ABST = 0.5;
     },
     refusal("       relt = 0.5: the relative error tolerance of the integrator must be 0 or more and at most "
             "0.1, the largest tolerance a run may reach.")},
    {"abst_huge_second_order_ode",
     [](auto& r) {
       r.SOLVER = "SecondOrderODE";
       r.M = 2;
       r.ABST = 3.4e38;
     },
     refusal("       abst = 3.4E+38: the absolute error tolerance of the integrator must be 0 or more and at most "
             "0.1, the largest tolerance a run may reach.")},
    {"relt_negative_rkf45",
     [](auto& r) {
       r.ODESOLVER = "rkf45";
       r.RELT = -1.0;
     },
     refusal("       relt = -1.0: the relative error tolerance of the integrator must be 0 or more and at most "
             "0.1, the largest tolerance a run may reach.")},
    {"tolerances_both_zero",
     [](auto& r) {
       r.RELT = 0.0;
       r.ABST = 0.0;
     },
     refusal("       abst = 0.0: with relt = 0.0 as well, the integrator has no error tolerance: one of them must "
             "be positive.")},
    {"order_beyond_powers",
     [](auto& r) {
       r.M = 150;
       r.KXMAX = 1000.0;  // the dealiased grid (fx = m) reaches 75.5 times that
     },
     refusal("       m = 150: the expansion forms |k|^m at the largest wavenumber of the dealiased grid, k = "
             "75500.0 rad/m, and its power m exceeds the largest double (1.8E+308): m must not exceed 63 on "
             "this grid.")},
};

INSTANTIATE_TEST_SUITE_P(Rules, InputCheckErrors, ::testing::ValuesIn(error_cases),
                         [](const ::testing::TestParamInfo<error_case>& test_case) {
                           return std::string(test_case.param.name);
                         });

// -------------------------------------------------------------------------------------------
// Rules that print and go on, and the normalisations.
struct pass_case {
  const char* name;
  setup_fn setup;
  std::string printed;  // must appear on the listing ("" for nothing to look for)
  std::function<void(const outcome&)> expect;
};

class InputCheckPasses : public ::testing::TestWithParam<pass_case> {};

TEST_P(InputCheckPasses, PrintsAndNormalises) {
  const pass_case& c = GetParam();
  const outcome out = run_check(c.setup);
  ASSERT_FALSE(out.stopped) << out.text;
  EXPECT_NE(out.text.find(c.printed), std::string::npos) << "listing:\n"
                                                         << out.text << "expected:\n"
                                                         << c.printed;
  if (c.expect) c.expect(out);
}

// Deep-water wavenumber of period t, formed as the check forms it.
double k_deep(double t) {
  const double omega = 2.0 * pi / t;
  return omega * omega / g;
}

const std::string steepness_info(double s) {
  return lines({"Info: "}) + free_line("      Seastate wave steepness: kp*Hs/2= ", s) + "\n";
}

// The warning of a wave maker under a solver that has none.
std::string wave_maker_ignored(const std::string& solver) {
  return lines({"Warning:",
                "       influxing = 1: solver = '" + solver +
                    "' has no wave maker and ignores influxing and its keys;",
                "       only solver = 'HOSM' runs a wave maker."});
}

// The warning of the energy pumping under a solver without a time integrator.
std::string pumping_ignored(const std::string& solver) {
  return lines({"Warning:",
                "       energy_pumping = T: solver = '" + solver +
                    "' has no time integrator and ignores energy_pumping;",
                "       only solver = 'HOSM' or 'SecondOrderODE' pumps energy."});
}

// The energy pumping with the fixed-step integrator it needs, under `solver` of order `m`.
setup_fn pumping_under(const std::string& solver, int m) {
  return [=](namelist_record& r) {
    r.SOLVER = solver;
    r.M = m;
    r.ODESOLVER = "rkf45_step";
    r.DT = 0.1;
    r.ENERGY_PUMPING = true;
  };
}

const std::string unwritten_outputs =
    lines({"Warning:", "       The results selected by output_timeseries and output_grid are computed",
           "       but not written to any file; only the SWD file is written."});

const pass_case pass_cases[] = {
    // Group 1
    {"output_none", [](auto&) {},
     lines({"Info: Only SWD output format is supported.",
            "      output = swd     swd     swd     swd     swd     swd     swd     swd     "}),
     [](const outcome& o) {
       for (const auto& e : o.nml.OUTPUT) EXPECT_EQ(e, "swd");
     }},
    {"output_both",
     [](auto& r) {
       r.OUTPUT[0] = "swd_old";
       r.OUTPUT[3] = "swd";
       r.OUTPUT[5] = "h5";
     },
     lines({"Info: output = swd     swd     swd     swd     swd     swd     swd     swd     "}),
     [](const outcome& o) {
       for (const auto& e : o.nml.OUTPUT) EXPECT_EQ(e, "swd");
     }},
    {"output_old", [](auto& r) { r.OUTPUT[7] = "swd_old"; },
     lines({"Info: output = swd_old swd_old swd_old swd_old swd_old swd_old swd_old swd_old "}),
     [](const outcome& o) {
       for (const auto& e : o.nml.OUTPUT) EXPECT_EQ(e, "swd_old");
     }},
    // Group 3 (before group 4: tests the NDIM of the input)
    {"steps_2d",
     [](auto& r) {
       r.NDIM = 2;
       r.NY = 16;
     },
     lines({"Info: Reset n_step_H2 = 1 for 2D simulations to improve performance."}),
     [](const outcome& o) { EXPECT_EQ(o.nml.N_STEP_H2, 1); }},
    {"steps_stokes_2d_input_made_1d",
     [](auto& r) {
       r.SOLVER = "Stokes";
       r.ORDER = 2;
       r.NDIM = 2;
     },
     lines({"Info: Reset n_step_H2 = 1 for 2D simulations to improve performance."}),
     [](const outcome& o) { EXPECT_EQ(o.nml.NDIM, 1); }},
    // Group 4
    {"hosm_m1",
     [](auto& r) {
       r.M = 1;
       r.FX = 1;
     },
     lines({"Warning: Suspicious input file:",
            "         Usually 'solver = Linear' should be used with M = 1."}),
     nullptr},
    {"hosm_m2",
     [](auto& r) {
       r.M = 2;
       r.FX = 2;
     },
     lines(
         {"Warning: Suspicious input file:",
          "         Usually 'solver = SecondOrder' or 'solver = SecondOrderODE' should be used with M = 2."}),
     nullptr},
    {"stokes_dir_0",
     [](auto& r) {
       r.SOLVER = "Stokes";
       r.ORDER = 2;
       r.WAVE_LENGTH = 10.0;
     },
     "",
     [](const outcome& o) {
       const auto& n = o.nml;
       EXPECT_EQ(n.ITYPE, 0);
       EXPECT_EQ(n.NDIM, 1);
       EXPECT_EQ(n.NX, 5);
       EXPECT_EQ(n.NY, 1);
       EXPECT_EQ(n.M, 1);
       EXPECT_EQ(n.FX, 1);
       EXPECT_EQ(n.FY, 1);
       EXPECT_EQ(n.KYMAX, 0.0);
       EXPECT_DOUBLE_EQ(n.KXMAX, 5 * pi / 10.0);
       EXPECT_EQ(o.text.find("Info: Reset n_step_H2"), std::string::npos);
     }},
    // Just below each bound of the breaking limit the wave is accepted, and so is a wave at the
    // deep-water limit, 0.141063 times 150 m. With "Fenton" the order must also be within the
    // range that double precision serves (order k H <= 27.5), which allows shallower, less steep
    // waves more terms: order 64 for a wave of 98 % of the highest at k h = 0.6.
    {"stokes_at_deep_water_limit", regular_wave("Stokes", 5, 21.15945, 150.0, -1.0), "", nullptr},
    {"stokes_below_highest_wave_kd2", regular_wave("Stokes", 5, 13.35, 100.0, 31.831), "", nullptr},
    {"fenton_below_highest_wave_kd1", regular_wave("Fenton", 16, 10.0, 100.0, 15.9155), "",
     [](const outcome& o) { EXPECT_EQ(o.nml.NX, 32); }},
    {"fenton_below_depth_limit", regular_wave("Fenton", 32, 3.89, 200.0, 5.0), "", nullptr},
    {"fenton_order_64_shallow", regular_wave("Fenton", 64, 6.7, 100.0, 9.5493), "",
     [](const outcome& o) { EXPECT_EQ(o.nml.NX, 128); }},
    // The highest order that the refusal of order 64 names for this wave is itself admitted.
    {"fenton_order_named_as_highest", regular_wave("Fenton", 53, 8.2135, 100.0, 31.831), "",
     [](const outcome& o) { EXPECT_EQ(o.nml.NX, 106); }},
    {"stokes_dir_30",
     [](auto& r) {
       r.SOLVER = "Stokes";
       r.ORDER = 2;
       r.WAVE_DIR = 30.0;
     },
     "",
     [](const outcome& o) {
       EXPECT_EQ(o.nml.NDIM, 2);
       EXPECT_EQ(o.nml.NX, 5);
       EXPECT_EQ(o.nml.NY, 5);
       EXPECT_DOUBLE_EQ(o.nml.KXMAX, std::cos(pi / 6) * pi * 5 / (2 * pi));
       EXPECT_DOUBLE_EQ(o.nml.KYMAX, std::sin(pi / 6) * pi * 5 / (2 * pi));
     }},
    {"fenton_dir_180_against_x",
     [](auto& r) {
       r.SOLVER = "Fenton";
       r.ORDER = 3;
       r.WAVE_DIR = -180.0;
       r.ITYPE = 101;
     },
     "",
     [](const outcome& o) {
       EXPECT_EQ(o.nml.ITYPE, 0);
       EXPECT_EQ(o.nml.NDIM, 1);
       EXPECT_EQ(o.nml.NX, 6);
       // Negative: the wave runs against x. Group 7 multiplies by -KPJ, which is 1 here.
       EXPECT_DOUBLE_EQ(o.nml.KXMAX, -6 * pi / (2 * pi));
       EXPECT_EQ(o.text.find("itype = 101"), std::string::npos);
     }},
    // Group 5, JONSWAP
    {"jonswap_tz_gamma",
     [](auto& r) {
       r.TP = -1.0;
       r.TZ = 8.0;
     },
     "",
     [](const outcome& o) {
       const double gamma = 3.3;
       EXPECT_DOUBLE_EQ(o.nml.TP, 8.0 / (((3.341e-4 * gamma - 0.00623) * gamma + 0.05037) * gamma + 0.6673));
       EXPECT_DOUBLE_EQ(o.nml.KPJ, k_deep(o.nml.TP));
       EXPECT_EQ(o.nml.GAMMAJ, 3.3);
     }},
    {"jonswap_tz_default_gamma",
     [](auto& r) {
       r.TP = -1.0;
       r.TZ = 8.0;
       r.GAMMAJ = -1.0;
     },
     "",
     [](const outcome& o) {
       EXPECT_GT(o.nml.TP, 8.0);
       EXPECT_NEAR(o.nml.GAMMAJ, std::exp(5.75 - 1.15 * o.nml.TP / std::sqrt(5.5)), 1e-12);
     }},
    {"jonswap_gamma_above_7",
     [](auto& r) {
       r.TP = -1.0;
       r.TZ = 8.0;
       r.GAMMAJ = 8.0;
     },
     lines({"Warning:", "       JONSWAP gamma is larger than 7. Approximate relationship between",
            "       Tz and Tp from KVL-RP-J417 may be inaccurate."}),
     nullptr},
    {"jonswap_from_kp_finite_depth",
     [](auto& r) {
       r.TP = -1.0;
       r.KPJ = 0.05;
       r.H = 30.0;
     },
     "",
     [](const outcome& o) {
       EXPECT_DOUBLE_EQ(o.nml.TP, 2 * pi / std::sqrt(g * 0.05 * std::tanh(0.05 * 30.0)));
       EXPECT_NEAR(o.nml.KPJ, 0.05, 1e-13);
     }},
    {"tma_sets_fmt3",
     [](auto& r) {
       r.TMA = true;
       r.H = 20.0;
     },
     "", [](const outcome& o) { EXPECT_EQ(o.nml.JONSWAP_FMT, 3); }},
    {"fmt2_finite_depth",
     [](auto& r) {
       r.JONSWAP_FMT = 2;
       r.H = 100.0;
     },
     lines({"WARNING: jonswap_fmt=1 should be used for finite water depth."}), nullptr},
    // Group 5, other sea states
    {"state_file_tp",
     [](auto& r) {
       r.ITYPE = 2;
       r.INITFILE = fixture("freq_1d.dat");  // a readable file; its content is read by the run
     },
     "", [](const outcome& o) { EXPECT_EQ(o.nml.KPJ, k_deep(10.0)); }},
    {"spectrum_file_1d",
     [](auto& r) {
       r.ITYPE = 3;
       r.INITFILE = fixture("freq_1d.dat");
     },
     lines({"Warning:", "       For itype=3 (read spectrum from file), Tp is calculated from spectrum.",
            "       Tz, Tp and kpJ in inputfile are therefore ignored.", "Warning:",
            "       Grid is outside the domain of the input spectrum. Adjusting kxmax and kymax."}) +
         free_line("Original values: kxmax = ", 8 * k_deep(10.0), ", kymax = ", 8 * k_deep(10.0)),
     [](const outcome& o) {
       EXPECT_DOUBLE_EQ(o.nml.TP, 10.0);
       EXPECT_EQ(o.nml.KPJ, k_deep(o.nml.TP));
       // Shrunk together until just inside the wavenumber of the highest frequency (0.2 Hz).
       const double limit = k_deep(5.0);
       const double kmax = std::hypot(o.nml.KXMAX, o.nml.KYMAX);
       EXPECT_LT(kmax, limit);
       EXPECT_GE(kmax / 0.9990000128746033, limit);
       EXPECT_DOUBLE_EQ(o.nml.KXMAX, o.nml.KYMAX);
       EXPECT_NE(o.text.find(free_line("New values: kxmax = ", o.nml.KXMAX, ", kymax = ", o.nml.KYMAX)),
                 std::string::npos);
     }},
    {"spectrum_file_equal_maxima",
     [](auto& r) {
       r.ITYPE = 3;
       r.TP = -1.0;
       r.KXMAX = 0.02;  // inside the spectrum (0.11 Hz): no shrink warning
       r.KYMAX = 0.01;
       r.INITFILE = fixture("freq_equal_maxima.dat");
     },
     "",
     [](const outcome& o) {
       EXPECT_DOUBLE_EQ(o.nml.TP, 1.0 / 0.07);
       EXPECT_EQ(o.text.find("Warning:"), std::string::npos);
     }},
    {"spectrum_file_2d",
     [](auto& r) {
       r.ITYPE = 3;
       r.TP = -1.0;
       r.NDIM = 2;
       r.NY = 16;
       r.KXMAX = 0.05;
       r.KYMAX = 0.05;
       r.INITFILE = fixture("freq_dir_2d.dat");
     },
     "",
     [](const outcome& o) {
       EXPECT_DOUBLE_EQ(o.nml.TP, 1.0 / 0.09);  // row sums: 0.3, 3.5, 1.2
       EXPECT_EQ(o.nml.KXMAX, 0.05);            // inside the spectrum: no shrink
     }},
    {"torsethaugen_2d",
     [](auto& r) {
       r.ITYPE = 4;
       r.NDIM = 2;
       r.NY = 16;
       r.JONSWAP_FMT = 2;
       r.H = 200.0;
     },
     lines({"Warning:", "       Torsethaugen spectrum is usually only used for unidirectional waves.",
            "       A cos^N directional distribution is applied to the Torsethaugen spectrum.",
            "WARNING: jonswap_fmt=1 should be used for finite water depth."}),
     [](const outcome& o) { EXPECT_EQ(o.nml.KPJ, wavenumber_from_period(10.0, g, 200.0)); }},
    {"crossing_seas",
     [](auto& r) {
       r.ITYPE = 5;
       r.TP = -1.0;
       r.TP1 = 12.0;
       r.KP1 = 0.0;
       r.KP2 = 0.08;
       r.HS1 = 3.0;
       r.HS2 = 4.0;
       r.GAMMA2 = -1.0;
     },
     "",
     [](const outcome& o) {
       EXPECT_EQ(o.nml.TP1, 12.0);
       EXPECT_DOUBLE_EQ(o.nml.TP2, 2 * pi / std::sqrt(g * 0.08));
       EXPECT_NEAR(o.nml.KP2, 0.08, 1e-15);
       EXPECT_EQ(o.nml.KPJ, o.nml.KP2);
       EXPECT_EQ(o.nml.HS, 5.0);
       EXPECT_EQ(o.nml.GAMMA1, 3.3);
       EXPECT_GT(o.nml.GAMMA2, 1.0);
     }},
    {"crossing_tma_sets_fmt3",
     [](auto& r) {
       r.ITYPE = 5;
       r.TP = -1.0;
       r.TP1 = 10.0;
       r.TP2 = 8.0;
       r.TMA = true;
       r.H = 20.0;
     },
     "", [](const outcome& o) { EXPECT_EQ(o.nml.JONSWAP_FMT, 3); }},
    {"crossing_one_system_calm",
     [](auto& r) {
       r.ITYPE = 5;
       r.TP = -1.0;
       r.TP1 = 10.0;
       r.TP2 = 8.0;
       r.HS1 = 0.0;
     },
     "", [](const outcome& o) { EXPECT_EQ(o.nml.HS, 2.0); }},
    // The sea at rest reads no height: whatever HS holds is left alone.
    {"rest_ignores_hs",
     [](auto& r) {
       r.ITYPE = 6;
       r.HS = -2.0;
     },
     "", nullptr},
    {"rest_keeps_negative_kxmax", [](auto& r) { r.ITYPE = 6; }, "",
     [](const outcome& o) { EXPECT_EQ(o.nml.KXMAX, -8.0); }},
    {"stokes_initial_condition",
     [](auto& r) {
       r.ITYPE = 101;
       r.WAVE_LENGTH = 50.0;
       r.KXMAX = 4.0;
     },
     lines(
         {"Warning:", "       itype = 101 (Stokes wave initial condition) is experimental and not supported",
          "       and should only be used for special testing purposes.",
          "       Use solver = 'Stokes' or solver = 'Fenton' instead."}),
     [](const outcome& o) { EXPECT_EQ(o.nml.KPJ, 2 * pi / 50.0); }},
    // Group 6
    {"influx_not_from_rest",
     [](auto& r) {
       r.INFLUXING = 1;
       r.INFLUX_FILE = sine_10s_influx_file();
     },
     lines({"Warning:", "     Influxing should usually be used with itype = 6 (start from rest)."}), nullptr},
    // Only HOSM has a wave maker: the other solvers say they ignore it, and the energy pumping
    // of "SecondOrderODE" is no pumping beside a wave maker.
    {"wave_maker_ignored_by_linear_from_rest",
     [](auto& r) {
       r.SOLVER = "Linear";
       r.M = 1;
       r.ITYPE = 6;
       r.KXMAX = 0.5;
       r.INFLUXING = 1;
       r.INFLUX_FILE = sine_10s_influx_file();
     },
     wave_maker_ignored("Linear") + lines({"       From the sea at rest (itype = 6) every amplitude of the run is 0."}),
     nullptr},
    {"wave_maker_ignored_by_second_order",
     [](auto& r) {
       r.SOLVER = "SecondOrder";
       r.M = 2;
       r.INFLUXING = 1;
       r.INFLUX_FILE = sine_10s_influx_file();
     },
     wave_maker_ignored("SecondOrder"),
     [](const outcome& o) { EXPECT_EQ(o.text.find("itype = 6"), std::string::npos) << o.text; }},
    {"wave_maker_ignored_beside_pumping_of_second_order_ode",
     [](auto& r) {
       r.SOLVER = "SecondOrderODE";
       r.M = 2;
       r.ODESOLVER = "rkf45_step";
       r.DT = 0.1;
       r.ENERGY_PUMPING = true;
       r.INFLUXING = 1;
       r.INFLUX_FILE = sine_10s_influx_file();
     },
     wave_maker_ignored("SecondOrderODE"), nullptr},
    // The energy pumping acts after the steps of the fixed-step integrator: the solvers that
    // integrate nothing in time say that they ignore it.
    {"pumping_ignored_by_linear", pumping_under("Linear", 1), pumping_ignored("Linear"), nullptr},
    {"pumping_ignored_by_second_order", pumping_under("SecondOrder", 2), pumping_ignored("SecondOrder"), nullptr},
    // Group 7
    {"defaults_8_kp",
     [](auto& r) {
       r.NDIM = 2;
       r.NY = 64;
     },
     "",
     [](const outcome& o) {
       EXPECT_EQ(o.nml.KXMAX, 8 * k_deep(10.0));
       EXPECT_EQ(o.nml.KYMAX, 8 * k_deep(10.0));
       EXPECT_EQ(o.nml.NX, 1024);
       EXPECT_EQ(o.nml.NY, 64);
     }},
    {"xdom_sets_nx", [](auto& r) { r.XDOM = 1000.0; }, "",
     [](const outcome& o) {
       ASSERT_GT(1000 * 8 * k_deep(10.0) / pi, 64.0);
       EXPECT_EQ(o.nml.NX, 128);
     }},
    {"kxmax_from_xdom",
     [](auto& r) {
       r.KXMAX = 0.0;
       r.XDOM = 500.0;
       r.NX = 256;
     },
     "", [](const outcome& o) { EXPECT_EQ(o.nml.KXMAX, 256 * pi / 500.0); }},
    {"ydom_sets_ny",
     [](auto& r) {
       r.NDIM = 2;
       r.YDOM = 300.0;
       r.KYMAX = 0.2;
     },
     "", [](const outcome& o) { EXPECT_EQ(o.nml.NY, 32); }},  // 300*0.2/pi = 19.1
    // The regular waves keep the grid of their wave: XDOM and YDOM are not looked at.
    {"stokes_ignores_domain",
     [](auto& r) {
       r.SOLVER = "Stokes";
       r.ORDER = 2;
       r.XDOM = 1000.0;
       r.YDOM = 1000.0;
     },
     "",
     [](const outcome& o) {
       EXPECT_EQ(o.nml.NX, 5);
       EXPECT_EQ(o.nml.NY, 1);
       EXPECT_EQ(o.nml.KYMAX, 0.0);
     }},
    // Group 8
    {"sf_nout_extension", [](auto& r) { r.TMAX = 100.0; },
     lines({"Info:", "      One more time step has been added on tmax to avoid numerical errors",
            "      in post analysis tools.", "      The tmax value after modification is:110.0",
            "      The sf_out value after modification is:12",
            "      The output time step is calculated as tmax/(sf_nout-1): 10.0",
            "      Please check whether this time step is suitable for your applications.",
            "      It is worthy to do some quality convergence tests on the wave generated."}),
     [](const outcome& o) {
       EXPECT_EQ(o.nml.SF_NOUT, 12);
       EXPECT_EQ(o.nml.TMAX, 110.0);
     }},
    {"negative_tmax_backward",
     [](auto& r) {
       r.TMAX = -50.0;
       r.SF_NOUT = 6;
     },
     "", [](const outcome& o) { EXPECT_EQ(o.nml.TMAX, -60.0); }},
    // After group 9: results the grouped-dataset sink keeps nothing of.
    {"unwritten_time_series",
     [](auto& r) {
       r.OUTPUT_TIMESERIES[2] = "stat";
       r.TS_NOUT = 5;
     },
     unwritten_outputs, nullptr},
    {"unwritten_grid", [](auto& r) { r.OUTPUT_GRID[1] = "kxky"; }, unwritten_outputs, nullptr},
    {"nothing_unwritten", [](auto& r) { r.OUTPUT_TIMESERIES[0] = "height"; }, "",
     [](const outcome& o) { EXPECT_EQ(o.text.find(unwritten_outputs), std::string::npos); }},
    // Group 10
    {"ndim1_ny_corrected", [](auto& r) { r.NY = 4; },
     lines({"Warning: Inconsistent input file:", "         In 1D (ndim = 1) ny and Fy must be equal to one.",
            "         Continuing with corrected values (ny = Fy = 1)."}),
     [](const outcome& o) {
       EXPECT_EQ(o.nml.NY, 1);
       EXPECT_EQ(o.nml.FY, 1);
       EXPECT_EQ(o.nml.FX, 3);
     }},
    {"fx_above_m", [](auto& r) { r.FX = 4; },
     lines({"Warning: Suspicious input file:",
            "         Unnecessary dealiasing. Set Fx = M for full dealiasing."}),
     nullptr},
    {"fx_below_m", [](auto& r) { r.FX = 2; },
     lines({"Warning: Suspicious input file:",
            "         Not using full dealiasing. Set Fx = M for full dealiasing."}),
     nullptr},
    {"fx_fy_both_2d",
     [](auto& r) {
       r.NDIM = 2;
       r.NY = 8;
       r.FX = 4;
       r.FY = 2;
     },
     lines({"Warning: Suspicious input file:",
            "         Unnecessary dealiasing. Set Fx = Fy = M for full dealiasing.",
            "Warning: Suspicious input file:",
            "         Not using full dealiasing. Set Fx = Fy = M for full dealiasing."}),
     nullptr},
    // Group 11
    {"breaking_5_info", [](auto& r) { r.BREAKING = 5; }, steepness_info(k_deep(10.0) * 5.5 / 2.0), nullptr},
    {"breaking_6_off",
     [](auto& r) {
       r.BREAKING = 6;
       r.TP = -1.0;
       r.KPJ = 0.05;
       r.HS = 2.0;
     },
     lines({"      A breaking model is usually not necessary if kp*Hs/2 < 0.10 and deep water.",
            "      breaking is set as 0 and energy_pumping = F"}),
     [](const outcome& o) {
       EXPECT_EQ(o.nml.BREAKING, 0);
       EXPECT_EQ(o.nml.ODESOLVER, "ode113");
       EXPECT_FALSE(o.nml.ENERGY_PUMPING);
     }},
    {"breaking_6_on",
     [](auto& r) {
       r.BREAKING = 6;
       r.TP = -1.0;
       r.KPJ = 0.05;
       r.HS = 13.0;
       r.H = 0.0;  // not deep water for this rule
       r.DT = 0.1;
       r.ALPHA_BR5 = 1.0;
     },
     lines({"      breaking = 6 is the same as breaking = 5 but with:", "      energy_pumping = T",
            "      alpha_br5 = 0.025", "      odesolver = rkf45_step ",
            "      This odesolver requires the input value of dt >0.",
            "      A typical recommended value is dt ~ Tp/100."}),
     [](const outcome& o) {
       EXPECT_EQ(o.nml.BREAKING, 5);
       EXPECT_EQ(o.nml.ODESOLVER, "rkf45_step");
       EXPECT_TRUE(o.nml.ENERGY_PUMPING);
       EXPECT_EQ(o.nml.ALPHA_BR5, 0.025);
       EXPECT_DOUBLE_EQ(o.nml.UCRATIO, 0.80);
       EXPECT_NE(
           o.text.find(free_line("      Based on Hs, UCratio is automatically set as: ", o.nml.UCRATIO)),
           std::string::npos);
     }},
    {"breaking_6_hs_12",
     [](auto& r) {
       r.BREAKING = 6;
       r.HS = 12.0;
       r.DT = 0.1;
       r.UCRATIO = 0.5;
     },
     "", [](const outcome& o) { EXPECT_EQ(o.nml.UCRATIO, 0.85); }},
    {"breaking_6_hs_bands",
     [](auto& r) {
       r.BREAKING = 6;
       r.HS = 14.0;
       r.DT = 0.1;
     },
     "", [](const outcome& o) { EXPECT_EQ(o.nml.UCRATIO, 0.75); }},
    {"breaking_1_filter",
     [](auto& r) {
       r.BREAKING = 1;
       r.ODESOLVER = "rkf45_step";
       r.DT = 0.05;
     },
     "", [](const outcome& o) { EXPECT_EQ(o.nml.BREAKING, 1); }},
    // A cut-off between the two spacings of a 2-D grid, dky = kpj/4 < kpj/2 < dkx = kpj: the
    // waves that run along y with the longest wavelength of the grid are kept, so the filter is one
    // of this grid and the run goes on.
    {"breaking_2_cut_off_above_dky",
     breaking_2_on_2d_grid(0.5),
     "", [](const outcome& o) { EXPECT_EQ(o.nml.BREAKING, 2); }},
    // Group 12
    {"vardepth_with_file",
     [](auto& r) {
       r.VARDEPTH = 2;
       r.BATHYMETRY_FILE = bathymetry("bank_12m.dat");
     },
     "", nullptr},
    // Only HOSM runs over a bathymetry: the other solvers say that they keep the depth H.
    {"vardepth_ignored_by_linear",
     [](auto& r) {
       r.SOLVER = "Linear";
       r.M = 1;
       r.H = 30.0;
       r.VARDEPTH = 1;
       r.BATHYMETRY_FILE = bathymetry("bank_12m.dat");
     },
     lines({"Warning:",
            "       vardepth = 1: solver = 'Linear' has no variable depth and ignores vardepth and its keys;",
            "       only solver = 'HOSM' runs over the bathymetry: this run is at the constant depth h = 30.0 m."}),
     nullptr},
    {"vardepth_ignored_by_second_order_in_deep_water", method_2_over_bank([](auto& r) {
       r.SOLVER = "SecondOrderODE";
       r.M = 2;
     }),
     lines({"Warning:",
            "       vardepth = 2: solver = 'SecondOrderODE' has no variable depth and ignores vardepth and its "
            "keys;",
            "       only solver = 'HOSM' runs over the bathymetry: this run is in deep water (h <= 0)."}),
     nullptr},
    // The ends of the range of the reference depth: a flat bed runs with them (over a bed that
    // varies the fit refuses them as singular).
    {"alpha_depth_0", method_2_over_bank([](auto& r) { r.ALPHA_DEPTH = 0.0; }), "", nullptr},
    {"alpha_depth_1", method_2_over_bank([](auto& r) { r.ALPHA_DEPTH = 1.0; }), "", nullptr},
    {"vardepth_2_crossing_seas_with_tp", method_2_over_bank([](auto& r) { crossing_seas(r, 11.0); }), "",
     nullptr},
    // A wave maker gives the period: the peak of its signal.
    {"vardepth_2_rest_with_a_wave_maker",
     method_2_over_bank([](auto& r) {
       r.ITYPE = 6;
       r.TP = -1.0;
       r.INFLUXING = 1;
       r.INFLUX_FILE = sine_10s_influx_file();
     }),
     "", nullptr},
    // Group 13
    {"outfile_swd",
     [](auto& r) {
       r.OUTFILE = "run.swd";
       r.INITFILE = "";
     },
     "",
     [](const outcome& o) {
       EXPECT_EQ(o.nml.OUTFILE, "run");
       EXPECT_EQ(o.nml.INITFILE, "run.dat");
     }},
    {"outfile_h5_swd", [](auto& r) { r.OUTFILE = "a.h5.swd"; }, "",
     [](const outcome& o) {
       EXPECT_EQ(o.nml.OUTFILE, "a");
       EXPECT_EQ(o.nml.INITFILE, "init.dat");
     }},
    {"outfile_h5x", [](auto& r) { r.OUTFILE = "data.h5x"; }, "",
     [](const outcome& o) { EXPECT_EQ(o.nml.OUTFILE, "data"); }},
    // Group 16
    {"dt_small",
     [](auto& r) {
       r.ODESOLVER = "rkf45_step";
       r.DT = 0.001;
     },
     lines({"Warning: Suspicios value found for odesolver time step dt.",
            "         Make sure dt is set in inputfile.",
            "         Typical recommended value is dt ~ Tp/100."}),
     nullptr},
    {"dt_large",
     [](auto& r) {
       r.ODESOLVER = "rkf45_step";
       r.DT = 0.6;
     },
     lines({"Warning: Suspicios value found for odesolver time step dt."}), nullptr},
    {"dt_bounds",
     [](auto& r) {
       r.ODESOLVER = "rkf45_step";
       r.DT = 0.5;
     },
     "", [](const outcome& o) { EXPECT_EQ(o.text.find("Suspicios"), std::string::npos); }},
    // After group 10: a tiny wavenumber spacing that is still a normal 4-byte real passes, and a
    // long-crested file holds no spacing along y, so KYMAX is not tested there.
    {"spacing_tiny_but_normal", [](auto& r) { r.KXMAX = 1e-30; }, "", nullptr},
    {"spacing_y_unused_in_1d", [](auto& r) { r.KYMAX = 1e-40; }, "", nullptr},
    // After group 16: tolerances at the largest value pass, and runs that never read them (the
    // closed-form models, the fixed-step integrator) are not tested.
    {"tolerances_at_largest",
     [](auto& r) {
       r.RELT = 0.1;
       r.ABST = 0.1;
     },
     "", nullptr},
    // A zero tolerance leaves the other kind of error control alone, as the integrators allow.
    {"relt_zero_absolute_control", [](auto& r) { r.RELT = 0.0; }, "", nullptr},
    {"abst_zero_relative_control_rkf45",
     [](auto& r) {
       r.ODESOLVER = "rkf45";
       r.ABST = 0.0;
     },
     "", nullptr},
    {"tolerances_unused_linear",
     [](auto& r) {
       r.SOLVER = "Linear";
       r.M = 1;
       r.RELT = -1.0;
       r.ABST = 3.4e38;
     },
     "", nullptr},
    {"tolerances_unused_fixed_step",
     [](auto& r) {
       r.ODESOLVER = "rkf45_step";
       r.DT = 0.1;
       r.RELT = 0.5;
     },
     "", nullptr},
    // Group 17: long runs are announced with their count.
    {"long_fixed_step",
     [](auto& r) {
       r.ODESOLVER = "rkf45_step";
       r.DT = 1e-4;
     },
     lines({"Warning: This run will take long:",
            "         about 13200000 substeps of the fixed-step integrator (dt = 1E-04)."}),
     nullptr},
    {"long_order", [](auto& r) { r.M = 21; },
     lines(
         {"Warning: This run will take long:",
          "         m = 21: about 252 transforms of the dealiased grid at each evaluation of the right-hand "
          "side."}),
     nullptr},
    {"long_bottom_series",
     [](auto& r) {
       r.H = 30.0;
       r.VARDEPTH = 1;
       r.MB = 21;
       r.BATHYMETRY_FILE = bathymetry("bank_12m.dat");
     },
     lines({"Warning: This run will take long:",
            "         mb = 21: about 1323 transforms of the dealiased grid at each evaluation of the right-hand "
            "side (m mb^2 for the bottom series)."}),
     nullptr},
    {"long_bottom_series_at_the_factorials_bound",
     [](auto& r) {
       r.H = 30.0;
       r.VARDEPTH = 1;
       r.MB = 170;
       r.BATHYMETRY_FILE = bathymetry("bank_12m.dat");
     },
     lines({"Warning: This run will take long:",
            "         mb = 170: about 86700 transforms of the dealiased grid at each evaluation of the right-hand "
            "side (m mb^2 for the bottom series)."}),
     nullptr},
    // Beyond it the set-up refuses MB (171! overflows a double): no run to announce.
    {"bottom_series_beyond_the_factorials_is_not_announced",
     [](auto& r) {
       r.H = 30.0;
       r.VARDEPTH = 1;
       r.MB = 171;
       r.BATHYMETRY_FILE = bathymetry("bank_12m.dat");
     },
     "", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Rules, InputCheckPasses, ::testing::ValuesIn(pass_cases),
                         [](const ::testing::TestParamInfo<pass_case>& test_case) {
                           return std::string(test_case.param.name);
                         });

TEST(InputCheck, CleanInputPrintsOnlyTheOutputInfos) {
  const outcome out = run_check([](auto&) {});
  ASSERT_FALSE(out.stopped);
  const std::string expected =
      lines({"Info: Only SWD output format is supported.",
             "      output = swd     swd     swd     swd     swd     swd     swd     swd     ",
             "Info:", "      One more time step has been added on tmax to avoid numerical errors",
             "      in post analysis tools.", "      The tmax value after modification is:1320.0",
             "      The sf_out value after modification is:12",
             "      The output time step is calculated as tmax/(sf_nout-1): 120.0",
             "      Please check whether this time step is suitable for your applications.",
             "      It is worthy to do some quality convergence tests on the wave generated."});
  EXPECT_EQ(out.text, expected);
  EXPECT_EQ(out.nml.KPJ, k_deep(10.0));
  EXPECT_EQ(out.nml.FX, 3);
  EXPECT_EQ(out.nml.FY, 1);
}

TEST(InputCheck, ShrinkThatCannotReachTheSpectrumIsRefused) {
  // 1e300 would need about 700000 passes of the factor 0.999: the loop gives up and refuses.
  const outcome out = run_check([](auto& r) {
    r.ITYPE = 3;
    r.TP = -1.0;
    r.KXMAX = 1e300;
    r.INITFILE = fixture("freq_1d.dat");
  });
  EXPECT_TRUE(out.stopped);
  const std::string head = " Error in input file:\n        kxmax = ";
  const auto at = out.text.find(head);
  ASSERT_NE(at, std::string::npos) << out.text;
  EXPECT_NE(out.text.find("the grid cannot be brought inside the wavenumber range of the input spectrum", at),
            std::string::npos);
  EXPECT_TRUE(ends_with(out.text, " Illegal value in input file.\n")) << out.text;
  EXPECT_EQ(out.text.find("New values:"), std::string::npos);
}

TEST(InputCheck, StepSixteenWarningAfterBreakingSwitch) {
  // BREAKING 6 with a time step below 0.01: the switched integrator's step is checked later.
  const outcome out = run_check([](auto& r) {
    r.BREAKING = 6;
    r.DT = 0.005;
  });
  ASSERT_FALSE(out.stopped);
  const auto breaking = out.text.find("breaking = 6 is the same as breaking = 5");
  const auto dt = out.text.find("Warning: Suspicios value found for odesolver time step dt.");
  ASSERT_NE(breaking, std::string::npos);
  ASSERT_NE(dt, std::string::npos);
  EXPECT_LT(breaking, dt);
}

// -------------------------------------------------------------------------------------------
// The built program: a refused input prints its block, exits non-zero and leaves no file named
// from OUTFILE (the echo is written only after the check has passed).
struct program_case {
  std::string keys;
  std::string last_line;
};

TEST(InputCheckProgram, RefusedInputsLeaveNoOutputFiles) {
  const std::string spectrum = fixture("freq_decreasing.dat");
  const program_case cases[] = {
      {"KXMAX = 0.0", " Illegal value in input file."},
      {"SF_NOUT = -3", " Illegal value in input file."},
      {"JONSWAP_FMT = 9", " Illegal value in input file."},
      {"BREAKING = 2\nODESOLVER = 'rkf45_step'\nDT = 0.1\nBETA_1 = 0.0", " Illegal value in input file."},
      {"SOLVER = 'Linear'", " Illegal combination in input file."},
      {"ITYPE = 3\nINITFILE = '" + spectrum + "'", " Illegal value in input file."},
      // A wave maker beside the energy pumping, from the sea at rest: refused before anything is
      // written, where the run would write a sea that stays at rest.
      {"ODESOLVER = 'rkf45_step'\nDT = 0.1\nENERGY_PUMPING = T\nINFLUXING = 1\nITYPE = 6\nKXMAX = 0.5\n"
       "TMAX = 100.0\nINFLUX_FILE = '" +
           sine_10s_influx_file() + "'",
       " Illegal combination in input file."},
  };
  for (const program_case& c : cases) {
    testing::scratch_dir dir;
    testing::write_file(dir.file("case.inp"),
                        "&HOSM\nTP = 10.0\nSF_NOUT = 5\nOUTFILE = 'refused'\n" + c.keys + "\n/\n");
    const testing::program_run run = testing::run_nerix(dir, "case.inp");
    EXPECT_GT(run.status, 0) << c.keys;
    const std::string& listing = run.listing;
    EXPECT_NE(listing.find(c.last_line + "\n"), std::string::npos) << listing;
    for (const auto& entry : std::filesystem::directory_iterator(dir.file(".")))
      EXPECT_EQ(entry.path().filename().string().find("refused"), std::string::npos) << entry.path();
  }
}

TEST(InputCheckProgram, EchoShowsTheNormalisedInput) {
  testing::scratch_dir dir;
  testing::write_file(dir.file("good.inp"),
                      "&HOSM\nXDOM = 1000.0\nTP = 10.0\nSF_NOUT = 11\nOUTFILE = 'good.swd'\n/\n");
  testing::run_nerix(dir, "good.inp");
  const std::string echo = testing::read_file(dir.file("good.log_nml"));
  EXPECT_NE(echo.find("NX = 128"), std::string::npos) << echo;
  EXPECT_NE(echo.find("SF_NOUT = 12"), std::string::npos);
  EXPECT_NE(echo.find("OUTFILE = 'good'"), std::string::npos);
}

}  // namespace
}  // namespace nerix
