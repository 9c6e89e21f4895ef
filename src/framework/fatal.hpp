#pragma once
/// The one fatal path of the program.
///
/// A component that meets a fatal condition prints its message lines on the listing and then
/// calls `error_stop`. That throws `fatal_stop`, which unwinds every run object (closing files,
/// releasing FFT plans) and is caught only at the program entry, where the framework's run is
/// ended (`program_end`) and the process exits with a non-zero status.
///
/// A few checks end the process through the run-time's error stop instead: the stop text goes
/// to standard error and the listing is not closed through `program_end`
/// (`runtime_error_stop`).
#include <exception>
#include <string>
#include <string_view>

namespace nerix {

/// Exit status of a run that ended through a fatal error.
inline constexpr int fatal_exit_status = 1;

/// The exception that carries a fatal stop to the program entry.
class fatal_stop : public std::exception {
 public:
  /// `end_framework`: whether the entry still runs `program_end` (true for `error_stop`).
  fatal_stop(int status, bool end_framework, std::string stop_text)
      : status_(status), end_framework_(end_framework), text_(std::move(stop_text)) {}
  const char* what() const noexcept override { return text_.empty() ? "error_stop" : text_.c_str(); }
  int status() const noexcept { return status_; }
  bool end_framework() const noexcept { return end_framework_; }
  const std::string& stop_text() const noexcept { return text_; }

 private:
  int status_;
  bool end_framework_;
  std::string text_;
};

/// Ends the run after its message has been printed on the listing. Never returns.
[[noreturn]] void error_stop();

/// The run-time's error stop: `stop_text` is written to standard error by the entry,
/// `program_end` is not run. Never returns.
[[noreturn]] void runtime_error_stop(std::string_view stop_text);

}  // namespace nerix
