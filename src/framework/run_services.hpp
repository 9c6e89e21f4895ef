#pragma once
/// Run services: small framework facts shared by the program's start and end, the file opening
/// and the banner.
///
/// This is framework state that outlives a run: the unit pair, the name/value store, the
/// program name and the batch-mode decision are set once (or filled as the program goes) and
/// kept for the whole process, across every run of the seed loop. The program uses the one
/// process-wide instance through the free functions below; tests make their own instances.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/arguments.hpp"

namespace nerix {

/// The process-wide run services.
class run_services {
 public:
  static constexpr int max_entries = 100;         ///< capacity of the name/value store
  static constexpr std::size_t text_length = 90;  ///< length of a stored name and of a value
  static constexpr std::size_t name_length = 20;  ///< length of the program name

  /// `args`: the parser whose options decide batch mode.
  explicit run_services(const argument_parser& args) : args_(args) {}

  /// Operation 1 stores the input and print unit numbers, 2 reads them back (5 and 6 before any
  /// store); any other operation does nothing.
  void unit_pair(int operation, int& input_unit, int& print_unit);

  /// "PUT" stores `value` under `name` (both cut to 90 characters; a new name is dropped
  /// silently when 100 names are stored). "GET" sets `value` to the stored value, or to an
  /// empty (blank) text for a name never stored. Names are compared case-sensitively, trailing
  /// blanks ignored. Any other operation does nothing. Values are kept without trailing blanks.
  void name_value_store(std::string_view operation, std::string_view name, std::string& value);

  /// An operation starting with "P" or "p" stores the first 20 characters of `name` unless it
  /// is blank; any other operation returns the stored name (empty before any store).
  void program_name(std::string_view operation, std::string& name);

  /// Whether the run is unattended, decided once on the first call from the options RUN-MODE
  /// (= "BATCH"), BATCH (= "ON"), INTERFACE or INTER (= "LINE") and the stored BATCH (= "ON"),
  /// all compared in upper case.
  bool batch_mode();

  /// The framework's end of a run (closing the listing), run by the program entry after a fatal
  /// stop. Whoever opens the listing at the start of a run registers it here.
  void set_program_end(std::function<void()> end) { program_end_ = std::move(end); }
  /// Runs the registered end of a run, if any.
  void run_program_end() const {
    if (program_end_) program_end_();
  }

 private:
  struct entry {
    std::string name;
    std::string value;
  };

  const argument_parser& args_;
  int input_unit_ = 5;
  int print_unit_ = 6;
  std::vector<entry> store_;
  std::string program_name_;
  int batch_ = -1;  // -1 not yet decided, 0 no, 1 yes
  std::function<void()> program_end_;
};

/// The process-wide run services (reading the process-wide `arguments()`).
run_services& framework_services();

/// Shorthands for the process-wide run services.
inline void unit_pair(int operation, int& input_unit, int& print_unit) {
  framework_services().unit_pair(operation, input_unit, print_unit);
}
inline void name_value_store(std::string_view operation, std::string_view name, std::string& value) {
  framework_services().name_value_store(operation, name, value);
}
inline void program_name(std::string_view operation, std::string& name) {
  framework_services().program_name(operation, name);
}
inline bool batch_mode() { return framework_services().batch_mode(); }

}  // namespace nerix
