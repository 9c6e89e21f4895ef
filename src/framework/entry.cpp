#include "framework/entry.hpp"

#include <iostream>
#include <new>
#include <stdexcept>

#include "framework/fatal.hpp"
#include "framework/listing.hpp"
#include "framework/run_services.hpp"
#include "framework/text.hpp"

namespace nerix {

namespace {

constexpr std::string_view option_prefix = "/NOHEADER /NAME=";
constexpr std::string_view main_window_class = "TovMainClass";

// Whether the value of an option names `wanted`. The value is matched as the key and `wanted`
// as the typed word, case ignored: the value must be `wanted` itself or a word that `wanted`
// abbreviates. A shortened value such as "/RUN-MODE=B" therefore does not select batch mode.
bool option_matches(const argument_parser& args, std::string_view option, std::string_view wanted) {
  int status = 0;
  const std::optional<std::string> value = args.get_argument(option, status);
  return value && match_name(*value, wanted) != 0;
}

// An allocation that failed although the run's estimate let it start (other programs took the
// memory, or the estimate missed an array): by now the run's objects are released, so the line
// can be written. One line on the listing and on standard error; the run ends as after a fatal
// error. `sizes` names what to reduce.
int out_of_memory_end(std::string_view sizes) {
  const std::string text = "Error: The run ran out of memory: an array could not be allocated. Reduce " +
                           std::string(sizes) +
                           ", or run where more memory is granted (a larger machine, or a higher memory "
                           "limit of the job or the shell).";
  listing().write_shown(free_line(text));
  framework_services().run_program_end();
  std::cerr << text << '\n';
  return fatal_exit_status;
}

}  // namespace

std::string command_line_text(int argc, const char* const* argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) text += ' ';
    text += argv[i];
  }
  return text;
}

screen_rect desktop_rect() {
  const std::optional<screen_rect> desktop = current_platform().desktop();
  return desktop ? *desktop : screen_rect{0, 0, 1024, 768};
}

platform_handle main_window(platform_handle /*instance*/, std::string_view program_name, int batch) {
  platform& os = current_platform();
  if (!os.register_window_class(main_window_class)) {
    os.message_box("", "Tovmain: Could not register main window", message_icon::none);
    return 0;
  }
  std::string title(program_name);
  int left = 0, top = 0, width = 0, height = 0;
  if (batch != 0) {
    title += ": Batch mode";
    width = 500;
    height = 100;
  } else {
    title += ": System window";
    top = desktop_rect().bottom;
    width = 100;
    height = 500;
  }
  const platform_handle window = os.create_window(main_window_class, title, left, top, width, height);
  os.show_window(window, batch != 0 ? show_state::minimised_no_activate : show_state::normal);
  return window;
}

int framework_init(argument_parser& args, platform_handle instance, std::string_view program_name,
                   std::string_view options, int batch) {
  // The program name is also the section of the argument file that applies.
  const std::vector<std::string> vector{std::string(program_name), std::string(options)};
  args.parse_arguments(program_name, vector);

  if (args.argument_present("INTERFACE") != 0) {
    if (option_matches(args, "INTERFACE", "LINE") && args.argument_present("FORCED-EXIT") != 0) batch = 1;
    if (option_matches(args, "INTERFACE", "COMMAND")) batch = 1;
  }
  if (args.argument_present("RUN-MODE") != 0 && option_matches(args, "RUN-MODE", "BATCH")) batch = 1;

  const platform_handle window = main_window(instance, program_name, batch);
  if (window == 0) return 0;
  // The window and instance handles are stored as the integer arguments HWND and HINST (an
  // integer argument holds 32 bits), where the rest of the framework looks them up.
  args.set_argument_int("HWND", static_cast<int>(window));
  args.set_argument_int("HINST", static_cast<int>(instance));
  if (batch != 0) return 0;

  // Interactive start. The message and print text windows (titled with the program name and
  // the version text registered as "Version_0") are not built on this platform: this program
  // always starts in batch mode. Only the main window is shown.
  current_platform().show_window(window, show_state::normal);
  return 0;
}

void exit_program(int status) {
  listing().flush();
  current_platform().exit_process(status);
}

int run_process(int argc, const char* const* argv, const main_program_fn& main_program) {
  // Before anything is opened: a standard descriptor the caller closed must not become the
  // listing's.
  open_closed_standard_streams();
  int status = 0;
  const int lost_before = listing().files_that_lost_records();
  current_platform().install_signal_handlers();
  {
    const std::string name(framework_program_name);
    std::string options = std::string(option_prefix) + name;
    // The command line follows the program name with no blank: a leading plain word becomes
    // part of NAME's value. Nothing reads NAME; the main program gets the arguments themselves.
    options += command_line_text(argc, argv);

    if (framework_init(arguments(), current_platform().instance(), name, options, 1) != 0) {
      status = 1;
    } else {
      const std::vector<std::string> args(argv, argv + argc);
      try {
        main_program(args);
      } catch (const fatal_stop& stop) {
        if (stop.end_framework()) framework_services().run_program_end();
        if (!stop.stop_text().empty()) {
          listing().flush();
          std::cerr << stop.stop_text() << '\n';
        }
        status = stop.status();
      } catch (const run_out_of_memory& e) {
        status = out_of_memory_end(e.sizes());
      } catch (const std::bad_alloc&) {
        status = out_of_memory_end(default_memory_sizes);
      } catch (const std::length_error&) {
        // an array longer than the library can even ask for
        status = out_of_memory_end(default_memory_sizes);
      }
    }
  }
  // A run whose listing could not be written does not end as a success: its messages are lost.
  if (status == 0 && listing().files_that_lost_records() > lost_before) status = fatal_exit_status;
  exit_program(status);
  return status;
}

}  // namespace nerix
