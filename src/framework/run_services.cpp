/*
 * Implements the run services: one process-wide instance, built on first use over the process-wide
 * arguments; the unit pair, selected by operation code; a name/value store whose entries are cut
 * to 90 characters and right-trimmed; the program name; and a batch-mode answer worked out once
 * and cached in `batch_`. `batch_mode` reads the stored BATCH entry only on its first call, so a
 * BATCH value put afterwards is not seen.
 */
#include "framework/run_services.hpp"

#include "framework/text.hpp"

namespace nerix {

run_services& framework_services() {
  static run_services services(arguments());
  return services;
}

void run_services::unit_pair(int operation, int& input_unit, int& print_unit) {
  if (operation == 1) {
    input_unit_ = input_unit;
    print_unit_ = print_unit;
  } else if (operation == 2) {
    input_unit = input_unit_;
    print_unit = print_unit_;
  }
}

void run_services::name_value_store(std::string_view operation, std::string_view name, std::string& value) {
  const bool put = operation == "PUT";
  if (!put && operation != "GET") return;
  // A name longer than a stored name (non-blank beyond it) matches no entry.
  const std::string_view key = rtrim(name);
  entry* found = nullptr;
  if (key.size() <= text_length)
    for (entry& e : store_)
      if (e.name == key) {
        found = &e;
        break;
      }
  if (!put) {
    value = found ? found->value : std::string();
    return;
  }
  if (!found) {
    if (static_cast<int>(store_.size()) >= max_entries) return;  // dropped silently
    found = &store_.emplace_back();
    // The new name is cut before trimming: a PUT under a 95-character name stores its first 90,
    // and a later GET with the full 95 finds nothing, because the key is longer than
    // `text_length`.
    found->name = rtrim(key.substr(0, text_length));
  }
  found->value = rtrim(std::string_view(value).substr(0, text_length));
}

void run_services::program_name(std::string_view operation, std::string& name) {
  // Only the first letter is checked, so "PUT", "put" and any other P-word store; a blank name
  // leaves the stored one unchanged.
  if (!operation.empty() && (operation.front() == 'P' || operation.front() == 'p')) {
    if (!rtrim(name).empty()) program_name_ = rtrim(std::string_view(name).substr(0, name_length));
  } else {
    name = program_name_;
  }
}

bool run_services::batch_mode() {
  if (batch_ >= 0) return batch_ == 1;
  // Set before the sources are read, so later calls return the cached answer; any one source can
  // turn batch mode on, none can turn it off.
  batch_ = 0;
  const auto option_is = [&](std::string_view option, std::string_view wanted) {
    int status = 0;
    return same_text(upcased(args_.argument_text(option, 10, status)), wanted);
  };
  if (option_is("RUN-MODE", "BATCH")) batch_ = 1;
  if (option_is("BATCH", "ON")) batch_ = 1;
  if (option_is("INTERFACE", "LINE")) batch_ = 1;
  if (option_is("INTER", "LINE")) batch_ = 1;
  std::string stored;
  name_value_store("GET", "BATCH", stored);
  if (same_text(upcased(stored), "ON")) batch_ = 1;
  return batch_ == 1;
}

}  // namespace nerix
