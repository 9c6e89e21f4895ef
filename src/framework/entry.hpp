#pragma once
/// The process entry and the framework's start-up.
///
/// The program starts the framework in batch mode: the options are parsed, a minimised main
/// window is made through the platform layer (nothing is shown on a POSIX system), then the
/// main program runs the whole computation and the process ends through `exit_program`.
/// The framework is the bottom layer: the main program is handed in as a callable.
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/arguments.hpp"
#include "framework/platform.hpp"

namespace nerix {

/// The program's name as the framework knows it.
inline constexpr std::string_view framework_program_name = "NERIX";

/// The main program: receives the process's command-line arguments (element 0 is the program
/// as invoked, element 1 the input file name when given).
using main_program_fn = std::function<void(const std::vector<std::string>& args)>;

/// The sizes that the line of a failed allocation asks to reduce when no run has named its own.
inline constexpr std::string_view default_memory_sizes =
    "the grid (nx, ny, fx, fy), the order m or the number of outputs";

/// A failed allocation of a run that knows which of its sizes to reduce: the run throws it in
/// place of the library's `std::bad_alloc` once its own objects are released, with a phrase of
/// the form of `default_memory_sizes` naming the keys that size its largest arrays.
class run_out_of_memory : public std::bad_alloc {
 public:
  explicit run_out_of_memory(std::string sizes) : sizes_(std::move(sizes)) {}
  const std::string& sizes() const { return sizes_; }

 private:
  std::string sizes_;
};

/// Runs the process from its command line to its exit status. First puts the null device on
/// any standard descriptor (0, 1, 2) that is closed (`open_closed_standard_streams`). Builds the
/// option string
/// "/NOHEADER /NAME=NERIX" followed directly by the command line (the arguments after the
/// program, joined by blanks), starts the framework in batch mode, runs `main_program`, and ends
/// through `exit_program`. A `fatal_stop` from the main program is caught here (the only place):
/// the framework's end of run (`run_services::run_program_end`) runs when the stop asks for it, a
/// stop text goes to standard error, and the exit status is the stop's (1, or 128 + the signal
/// number for a run stopped by a signal). A failed allocation (`std::bad_alloc`,
/// `std::length_error`) is reported in one line on the listing and standard error, asking to
/// reduce the sizes a `run_out_of_memory` names (else `default_memory_sizes`), and ends with
/// status 1. Otherwise the status is 0, or 1 when the listing file could not be written. Returns
/// the exit status (only when the platform's process exit returns, as the test fake's).
int run_process(int argc, const char* const* argv, const main_program_fn& main_program);

/// The command-line text: the arguments after the program's own name, each preceded by a blank
/// except the first; empty when there are none.
std::string command_line_text(int argc, const char* const* argv);

/// Starts the framework: parses `options` (and the argument file) into `args`, turns batch on
/// when the options ask for it (never off), makes the main window and stores its handle and the
/// instance as the integer arguments HWND and HINST. Always 0.
int framework_init(argument_parser& args, platform_handle instance, std::string_view program_name,
                   std::string_view options, int batch);

/// Registers the main window class and makes the main window: "<name>: Batch mode", 500 by 100
/// at the top left, shown minimised without activation in batch; "<name>: System window" at the
/// bottom of the desktop otherwise. 0 on failure.
platform_handle main_window(platform_handle instance, std::string_view program_name, int batch);

/// The desktop rectangle; left 0, top 0, right 1024, bottom 768 when the platform has none.
screen_rect desktop_rect();

/// Ends the process with `status`, every output stream flushed (the listing file is closed by
/// its destructor at exit). Returns only under the test platform.
void exit_program(int status);

}  // namespace nerix
