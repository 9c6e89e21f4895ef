#pragma once
/// Message boxes and the version registry.
///
/// A message box is the framework's one way of telling the user something outside the listing
/// (the failed opens of the listing and input files). The program runs unattended, so a box
/// never waits for an answer and never beeps: it is one line on standard error through the
/// platform layer.
///
/// The version registry lets a component register a routine that reports six identity texts;
/// the framework asks it for the title of its interactive text windows. Batch runs never build
/// text windows and nothing in this program registers a routine; a lookup in the empty registry
/// answers "nothing registered" and never fails, so a component may identify itself through it
/// without the start-up depending on that.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nerix {

/// Message box codes.
inline constexpr int message_information = 100;
inline constexpr int message_warning = 101;
inline constexpr int message_error = 102;
inline constexpr int message_help = 110;

/// Shows `text` (trailing white space and zero bytes removed) with the caption of `code`:
/// 100 "Information", 101 "Warning", 102 "Error", 110 "Help", any other code an empty caption.
/// Never blocks; always reaches standard error (whatever the batch mode).
void message_box(int code, std::string_view text);

/// The six texts a version routine reports, selected by the first letter of an item name:
/// P (20 characters), S (255), V (20), I (20), R (100), D (20). Longer texts are cut.
struct version_texts {
  std::string p, s, v, i, r, d;
};

/// A registered version routine.
using version_routine = std::function<version_texts()>;

/// The registry of version routines (process-wide framework state in the program: it lives
/// for the whole process; tests make their own).
class version_registry {
 public:
  /// Registers `routine` under `name`; with `ignore_case` the name is matched without regard to
  /// case over its first 95 characters, otherwise exactly.
  void register_routine(std::string name, version_routine routine, bool ignore_case = false);

  /// GETVRS: asks the routine registered under `routine_name` for its texts and returns the one
  /// selected by the first letter of `item` (P, S, V, I, R or D), or "Error in GETVRS" for any
  /// other item. Blank (empty) when no routine is registered under the name. Sets the lookup
  /// status: 1 when no routine was found, 0 after a call.
  std::string GETVRS(std::string_view routine_name, std::string_view item);

  /// Operation 1 reads the lookup status into `status`, operation 2 sets it from `status`.
  void version_status(int operation, int& status);

  /// The text of `item` from the routine registered under `registry_name`, without trailing
  /// blanks; nothing when no routine is registered under that name.
  std::optional<std::string> get_version_text(std::string_view registry_name, std::string_view item);

 private:
  struct entry {
    std::string name;
    version_routine routine;
    bool ignore_case;
  };
  const entry* find(std::string_view name) const;

  std::vector<entry> entries_;
  int status_ = 0;
};

/// The process-wide version registry.
version_registry& versions();

}  // namespace nerix
