#pragma once
/// The computation's entry: program identity, listing, input, and the run or the seed loop.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/banner.hpp"
#include "input/input_parameters.hpp"
#include "run/run_files.hpp"

namespace nerix {

/// The program's version, also written into the output files.
inline constexpr std::string_view program_version = "2.0-06";

/// One run of the simulation for the checked input; returns the run status (0 reached its end,
/// 1 ended early). `run_simulation` in the program; tests hand in their own.
using run_function = std::function<int(const input_parameters& in, std::string_view version)>;

/// The main program, called once by the process entry with the command-line arguments
/// (element 0 the program, element 1 the input file name). In order: sets the identity, stores
/// the unit pair (5, 6) and the listing name "NERIX.LIS" under "OUTNAME", starts the framework's
/// run (listing file and banner "SHORT"), prints the usage lines and stops when no input file
/// is given, reads and checks the input once (`get_namelist`), runs the simulation once
/// or once per seed (`run_seeds`), releases the input text and ends the framework's run.
/// Fatal conditions end through `error_stop` and never return here.
void main_program(const std::vector<std::string>& args);
/// The same with the run swapped (tests).
void main_program(const std::vector<std::string>& args, const run_function& run);

/// The program's identity: "NERIX", "Talvo Ondrix", `program_version`, blank implementation
/// update and notes, and the release date made from `build_date`.
program_identity nerix_identity(std::string_view build_date = __DATE__);

/// The release date DD-MON-YYYY from the compiler's build date "Mmm dd yyyy": day (a day below
/// 10 keeps its leading blank), the month in upper case, the year. A text of another form is
/// returned as it is.
std::string release_date(std::string_view build_date);

/// Runs `run` once when `N_RAND_SEEDS` is below 2; otherwise once per seed, each run preceded by
/// an empty line and "Running rand_seed = <seed>", with `OUTFILE` set to the input's `OUTFILE`,
/// "_" and the seed suffix, and `RAND_SEED` increased by 1 after each run. A run that returns a
/// non-zero status ends the program ("Program exited with error.", `error_stop`); later seeds
/// are not run. Seeds that would pass the largest 32-bit integer are refused before any run.
void run_seeds(input_parameters& in, std::string_view version, const run_function& run);

}  // namespace nerix
