#pragma once
/// The input record: the 91 keys of namelist group HOSM, the input text and its timestamp.
///
/// The keys are declared once, in `NERIX_HOSM_KEYS`: that one table gives the record's members
/// with their defaults, the key table that the namelist reader and the echo writer walk, and the
/// order of the echo. Texts are stored without their blank fill (a comparison ignores trailing
/// blanks, see framework/text.hpp); `length` is the key's declared text length.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace nerix {

/// Marks an unset element of the time-series location arrays.
inline constexpr double unset_location = -666.051181;

/// The largest error tolerance, relative or absolute, that a run may reach: a tolerance event
/// that enlarges either tolerance beyond it ends the run, so the input check refuses RELT and
/// ABST above it.
inline constexpr double max_tolerance = 0.1;

// X(kind, NAME, length, count, default)
//   kind: real, integer, logical, text (scalars); reals, texts (arrays of `count` elements)
//   length: declared length of a text key (0 for the others)
#define NERIX_HOSM_KEYS(X)                                                   \
  X(text, SOLVER, 16, 1, "HOSM")                                             \
  X(text, ODESOLVER, 10, 1, "ode113")                                        \
  X(real, RELT, 0, 1, 1.0e-3)                                                \
  X(real, ABST, 0, 1, 1.0e-14)                                               \
  X(real, DT, 0, 1, 0.0)                                                     \
  X(integer, FX, 0, 1, -1)                                                   \
  X(integer, FY, 0, 1, -1)                                                   \
  X(logical, INIT_SECONDORDER, 0, 1, false)                                  \
  X(integer, N_STEP_H2, 0, 1, 20)                                            \
  X(real, TA, 0, 1, 0.0)                                                     \
  X(real, NA, 0, 1, 4.0)                                                     \
  X(real, G, 0, 1, 9.81)                                                     \
  X(real, H, 0, 1, -1.0)                                                     \
  X(real, LSCALE, 0, 1, 1.0)                                                 \
  X(integer, NDIM, 0, 1, 1)                                                  \
  X(integer, NX, 0, 1, 1024)                                                 \
  X(integer, NY, 0, 1, 1)                                                    \
  X(integer, M, 0, 1, 3)                                                     \
  X(integer, SF_NOUT, 0, 1, 0)                                               \
  X(integer, TS_NOUT, 0, 1, 0)                                               \
  X(real, KXMAX, 0, 1, -8.0)                                                 \
  X(real, KYMAX, 0, 1, -8.0)                                                 \
  X(real, TMAX, 0, 1, 1200.0)                                                \
  X(real, XDOM, 0, 1, -1.0)                                                  \
  X(real, YDOM, 0, 1, -1.0)                                                  \
  X(integer, TIME_SERIES_NX, 0, 1, 1)                                        \
  X(integer, TIME_SERIES_NY, 0, 1, 1)                                        \
  X(reals, TIME_SERIES_LOCATIONS_X, 0, 256, unset_location)                  \
  X(reals, TIME_SERIES_LOCATIONS_Y, 0, 256, unset_location)                  \
  X(logical, TIME_SERIES_LOCATIONS_EXACT, 0, 1, true)                        \
  X(reals, TIME_SERIES_SHIP_SPEED, 0, 2, 0.0)                                \
  X(text, OUTFILE, 200, 1, "output")                                         \
  X(texts, OUTPUT, 8, 8, "")                                                 \
  X(texts, OUTPUT_TIMESERIES, 10, 4, "")                                     \
  X(texts, OUTPUT_GRID, 4, 2, "")                                            \
  X(integer, SWD_AMP, 0, 1, 1)                                               \
  X(integer, INIT_FMT, 0, 1, 10)                                             \
  X(integer, BREAKING, 0, 1, 0)                                              \
  X(logical, ENERGY_PUMPING, 0, 1, false)                                    \
  X(real, FC, 0, 1, 0.9)                                                     \
  X(real, BETA_1, 0, 1, 8.0)                                                 \
  X(real, BETA_2, 0, 1, 30.0)                                                \
  X(real, UCRATIO, 0, 1, 0.85)                                               \
  X(real, BR_THRESH_BR4, 0, 1, 0.2)                                          \
  X(real, ALPHA_BR5, 0, 1, 0.025)                                            \
  X(integer, ITYPE, 0, 1, 1)                                                 \
  X(logical, RAND_AMP, 0, 1, true)                                           \
  X(integer, RAND_SEED, 0, 1, 1)                                             \
  X(integer, N_RAND_SEEDS, 0, 1, 1)                                          \
  X(real, GAMMAJ, 0, 1, 3.3)                                                 \
  X(real, KPJ, 0, 1, -1.0)                                                   \
  X(real, HS, 0, 1, 5.5)                                                     \
  X(integer, NJ, 0, 1, 4)                                                    \
  X(real, TZ, 0, 1, -1.0)                                                    \
  X(real, TP, 0, 1, -1.0)                                                    \
  X(logical, TMA, 0, 1, false)                                               \
  X(integer, JONSWAP_FMT, 0, 1, 1)                                           \
  X(text, INITFILE, 200, 1, "init.dat")                                      \
  X(real, WAVE_HEIGHT, 0, 1, 0.2)                                            \
  X(real, WAVE_LENGTH, 0, 1, 6.283185307179586)                              \
  X(real, WAVE_DIR, 0, 1, 0.0)                                               \
  X(integer, ORDER, 0, 1, 0)                                                 \
  X(logical, SIMPLIFIED, 0, 1, false)                                        \
  X(real, GAMMA1, 0, 1, 3.3)                                                 \
  X(real, GAMMA2, 0, 1, 3.3)                                                 \
  X(real, KP1, 0, 1, -1.0)                                                   \
  X(real, KP2, 0, 1, -1.0)                                                   \
  X(real, THP1, 0, 1, -22.5)                                                 \
  X(real, THP2, 0, 1, 22.5)                                                  \
  X(real, HS1, 0, 1, 2.0)                                                    \
  X(real, HS2, 0, 1, 2.0)                                                    \
  X(integer, N1, 0, 1, 4)                                                    \
  X(integer, N2, 0, 1, 4)                                                    \
  X(real, TZ1, 0, 1, -1.0)                                                   \
  X(real, TZ2, 0, 1, -1.0)                                                   \
  X(real, TP1, 0, 1, -1.0)                                                   \
  X(real, TP2, 0, 1, -1.0)                                                   \
  X(integer, INFLUXING, 0, 1, 0)                                             \
  X(text, INFLUX_FILE, 200, 1, "influx.dat")                                 \
  X(real, INFLUX_POS, 0, 1, -1.0)                                            \
  X(real, DAMPING_LENGTH, 0, 1, -1.0)                                        \
  X(real, NLADJUST_LENGTH, 0, 1, -1.0)                                       \
  X(integer, VARDEPTH, 0, 1, 0)                                              \
  X(text, BATHYMETRY_FILE, 200, 1, "bathymetry.dat")                         \
  X(integer, MB, 0, 1, 1)                                                    \
  X(real, ALPHA_DEPTH, 0, 1, 0.5)                                            \
  X(integer, SCREENING, 0, 1, 0)                                             \
  X(real, SCREENING_ETAC, 0, 1, 0.0)                                         \
  X(real, SCREENING_TLAG, 0, 1, 0.0)                                         \
  X(text, SCREENING_LOCATIONS, 20, 1, "")                                    \
  X(logical, DUMP_NAMELIST, 0, 1, false)

namespace input_detail {
template <class T, std::size_t N>
constexpr std::array<T, N> filled(const T& value) {
  std::array<T, N> a{};
  a.fill(value);
  return a;
}
template <int N> struct real_t { using type = double; };
template <int N> struct integer_t { using type = std::int32_t; };
template <int N> struct logical_t { using type = bool; };
template <int N> struct text_t { using type = std::string; };
template <int N> struct reals_t { using type = std::array<double, N>; };
template <int N> struct texts_t { using type = std::array<std::string, N>; };
}  // namespace input_detail

#define NERIX_KEY_DEFAULT_real(count, value) (value)
#define NERIX_KEY_DEFAULT_integer(count, value) (value)
#define NERIX_KEY_DEFAULT_logical(count, value) (value)
#define NERIX_KEY_DEFAULT_text(count, value) std::string(value)
#define NERIX_KEY_DEFAULT_reals(count, value) input_detail::filled<double, count>(value)
#define NERIX_KEY_DEFAULT_texts(count, value) input_detail::filled<std::string, count>(std::string(value))
#define NERIX_DECLARE_KEY(kind, NAME, length, count, value) \
  typename input_detail::kind##_t<count>::type NAME = NERIX_KEY_DEFAULT_##kind(count, value);

/// The record NML: the 91 keys of group HOSM, each holding its default when fresh.
struct namelist_record {
  NERIX_HOSM_KEYS(NERIX_DECLARE_KEY)
};

#undef NERIX_DECLARE_KEY

/// What kind of value a key holds.
enum class key_kind { real, integer, logical, text };

/// One row of the key table. `count` is 1 for a scalar, the element count for an array;
/// `length` the declared length of a text (0 otherwise).
struct key_info {
  std::string_view name;
  key_kind kind;
  int length;
  int count;
  /// The key's first element in a record (double*, std::int32_t*, bool* or std::string*).
  void* (*address)(namelist_record&);
};

/// The key table in the order of the record (and of the echo).
std::span<const key_info> hosm_keys();
/// The key of that name (any letter case), or nullptr.
const key_info* find_key(std::string_view name);

/// The program's whole configuration for a run.
struct input_parameters {
  /// The keys.
  namelist_record NML;
  /// The input file's kept lines in processed form, each followed by a line feed; absent until
  /// the input has been read.
  std::optional<std::string> nml_text;
  /// "YYYY-MM-DD hh:mm:ss" of the moment the input was read; blank until then.
  std::string run_timestamp = std::string(19, ' ');

  /// Validates and normalises the keys in place, printing the input check's blocks on the
  /// listing; ends the run through `error_stop` on an error.
  void check();
  /// Frees `nml_text` (leaves it absent).
  void release() { nml_text.reset(); }
};

}  // namespace nerix
