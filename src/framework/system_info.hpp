#pragma once
/// Who ran the program where: the facts the banner shows about user, machine and installation.
///
/// The facts come from a `system_info_source` (the operating system, or a fake in tests) and
/// from the installation ident lines. They are gathered on first use and kept for the process:
/// the cache is framework state that outlives every run.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/platform.hpp"

namespace nerix {

/// The operating system's own description of itself (the fields of uname).
struct os_identity {
  std::string sysname;  ///< e.g. "Linux"
  std::string release;  ///< e.g. "6.1.0-18-amd64"
  std::string machine;  ///< e.g. "x86_64"
};

/// Where the facts about user and machine come from.
class system_info_source {
 public:
  virtual ~system_info_source() = default;
  /// Login name of the user running the program; nothing when it cannot be found.
  virtual std::optional<std::string> user_name() = 0;
  /// Network name of this computer; nothing when it cannot be found.
  virtual std::optional<std::string> computer_name() = 0;
  /// Operating-system name, release and machine type.
  virtual os_identity os() = 0;
};

/// The operating system's facts: password database or login name, host name, uname.
class posix_system_info_source final : public system_info_source {
 public:
  std::optional<std::string> user_name() override;
  std::optional<std::string> computer_name() override;
  os_identity os() override;
};

/// Fixed facts for tests.
class fake_system_info_source final : public system_info_source {
 public:
  std::optional<std::string> user_name() override { return user; }
  std::optional<std::string> computer_name() override { return computer; }
  os_identity os() override { return identity; }

  std::optional<std::string> user = "tester";
  std::optional<std::string> computer = "wavehost";
  os_identity identity{"Linux", "6.1.0-18-amd64", "x86_64"};
};

/// The facts the banner shows, formed as the banner prints them.
struct system_facts {
  std::string user_name;         ///< at most 20 characters; blank when unknown
  std::string computer_name;     ///< at most 49 characters; blank when unknown
  std::string processor;         ///< processor type number as decimal text
  std::string operating_system;  ///< "<system> <major>.<minor> [<build>]"
  std::string installation;      ///< installation name, a blank and the computer name (50 characters)
  std::int32_t host_id = 0;      ///< host identifier, positive
  bool upper_case = false;       ///< the installation wants the banner in upper case
};

/// Processor type number of a uname machine name: 386, 486, 586 for the 32-bit x86 family,
/// 8664 for x86-64, 2200 for Itanium; 0 for every other machine.
int processor_type_number(std::string_view machine);

/// Operating-system text "<sysname> <major>.<minor> [<build>]" from uname's name and release;
/// the build is the third number of the release ("6.1.0-18-amd64" gives "Linux 6.1 [0]").
/// Numbers missing from the release are 0.
std::string os_version_text(std::string_view sysname, std::string_view release);

/// Result of `ident_lookup`: `maximum` texts (blank results replaced by ",") and the count found.
struct ident_result {
  std::vector<std::string> results;
  int found = 0;
};

/// Looks a key up in the installation ident lines (70 characters each).
/// - "GET": the words after the key on the first line that starts with the key and a blank,
///   continued by the words of the following lines that begin with a blank (up to `maximum`).
/// - "GET-TAIL": the value after "key:" up to the next blank (the rest of the line when a blank
///   follows the colon at once).
/// - "IDENTS": the first word of every line that starts with the key (up to `maximum`).
/// Each result is cut to `length` characters; results left blank become ",".
ident_result ident_lookup(std::string_view operation, std::string_view key, int maximum, std::size_t length,
                          std::span<const std::string> lines);

/// The word that follows the first `n` blank-separated words of `line` (blank when none).
std::string field_get(std::string_view line, int n);

/// The installation ident lines. This installation supplies none.
std::span<const std::string> installation_idents();

/// Gathers the facts from `source` and the ident lines. The host identifier is the date
/// `today` as the eight-digit number CCYYMMDD: no network hardware is queried.
system_facts gather_system_facts(system_info_source& source, std::span<const std::string> idents,
                                 const local_date_time& today);

/// The process's facts, gathered on first use from the operating system (or the installed
/// test source) and cached.
const system_facts& system_info();

/// Installs a source for the life of this object (tests) and forgets the cached facts, so the
/// next `system_info` gathers them from `replacement`; restores the previous source after.
class scoped_system_info_source {
 public:
  explicit scoped_system_info_source(system_info_source& replacement);
  ~scoped_system_info_source();
  scoped_system_info_source(const scoped_system_info_source&) = delete;
  scoped_system_info_source& operator=(const scoped_system_info_source&) = delete;

 private:
  system_info_source* previous_;
};

}  // namespace nerix
