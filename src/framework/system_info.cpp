/*
 * Gathers the facts the banner shows (user, computer, installation, processor code,
 * operating-system text, a host number and the letter case) from a replaceable source and a list
 * of installation ident lines, and caches them for the process. `system_info` fills the cache on
 * its first call, from the installed source or from the POSIX source when none is installed.
 * `scoped_system_info_source` swaps the source for its lifetime and clears the cache both on entry
 * and on exit, so the next `system_info` gathers again. Ident lines are searched by
 * `ident_lookup`, which returns blank results as ","; `installation_idents` is empty, so every
 * lookup here finds nothing.
 */
#include "framework/system_info.hpp"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <array>

#include "framework/dates.hpp"
#include "framework/text.hpp"

namespace nerix {
namespace {

constexpr std::size_t user_name_length = 20;
constexpr std::size_t computer_name_length = 49;
constexpr std::size_t installation_length = 50;
// Ident lines are read only up to this length; text beyond it is ignored by every lookup.
constexpr std::size_t ident_line_length = 70;

std::string cut(std::string_view text, std::size_t length) { return std::string(text.substr(0, length)); }

/// Leading decimal number of `text` from `pos` on; advances `pos` past it. 0 when there is none.
unsigned read_number(std::string_view text, std::size_t& pos) {
  unsigned value = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    value = 10 * value + static_cast<unsigned>(text[pos] - '0');
    ++pos;
  }
  // For "5.15.0" from position 0 this returns 5 and leaves `pos` at 1, on the dot.
  return value;
}

// Process-wide: the source in use and the facts gathered from it, which live as long as the
// process (the banner of every run shows the same facts).
system_info_source*& installed_source() {
  static system_info_source* installed = nullptr;
  return installed;
}

std::optional<system_facts>& cached_facts() {
  static std::optional<system_facts> facts;
  return facts;
}

}  // namespace

// ---- operating system ----------------------------------------------------------------------

std::optional<std::string> posix_system_info_source::user_name() {
  // The effective user from the password database comes first; the login name is used only when
  // that lookup gives no name.
  if (const passwd* entry = ::getpwuid(::geteuid()); entry != nullptr && entry->pw_name != nullptr)
    return std::string(entry->pw_name);
  if (const char* login = ::getlogin(); login != nullptr) return std::string(login);
  return std::nullopt;
}

std::optional<std::string> posix_system_info_source::computer_name() {
  std::array<char, 256> name{};
  // The buffer is zero-filled and one byte is held back, so the copied name stays terminated even
  // if the host name is cut.
  if (::gethostname(name.data(), name.size() - 1) == 0 && name[0] != '\0') return std::string(name.data());
  utsname parts{};
  if (::uname(&parts) == 0 && parts.nodename[0] != '\0') return std::string(parts.nodename);
  return std::nullopt;
}

os_identity posix_system_info_source::os() {
  utsname parts{};
  // A failed uname gives empty fields, so the processor code becomes 0 and the version text " 0.0
  // [0]".
  if (::uname(&parts) != 0) return {};
  return {parts.sysname, parts.release, parts.machine};
}

// ---- forming the texts -----------------------------------------------------------------------

int processor_type_number(std::string_view machine) {
  if (machine == "x86_64" || machine == "amd64") return 8664;
  if (machine == "i386") return 386;
  if (machine == "i486") return 486;
  if (machine == "i586" || machine == "i686") return 586;
  if (machine == "ia64") return 2200;
  // Any machine name not listed, an empty one included, gives 0.
  return 0;
}

std::string os_version_text(std::string_view sysname, std::string_view release) {
  std::size_t pos = 0;
  unsigned numbers[3] = {0, 0, 0};
  // At most three dot-separated numbers are read, stopping at the first character that is not a
  // dot: "6.8.0-45-generic" gives "Linux 6.8 [0]", and "5.10" gives "Linux 5.10 [0]".
  for (unsigned& number : numbers) {
    number = read_number(release, pos);
    if (pos >= release.size() || release[pos] != '.') break;
    ++pos;
  }
  return std::string(sysname) + " " + std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + " [" +
         std::to_string(numbers[2]) + "]";
}

// ---- installation idents ---------------------------------------------------------------------

std::string field_get(std::string_view line, int n) {
  std::size_t pos = 0;
  auto next_word = [&]() -> std::string_view {
    while (pos < line.size() && line[pos] == ' ') ++pos;
    const std::size_t begin = pos;
    while (pos < line.size() && line[pos] != ' ') ++pos;
    return line.substr(begin, pos - begin);
  };
  // Words are separated by runs of blanks and counted from 0: for "KEY a  b", n = 2 gives "b"; a
  // word past the end gives an empty text.
  for (int i = 0; i < n; ++i) next_word();
  return std::string(next_word());
}

ident_result ident_lookup(std::string_view operation, std::string_view key, int maximum, std::size_t length,
                          std::span<const std::string> lines) {
  ident_result out;
  // A zero or negative maximum gives no result slots, and every branch then returns no results.
  const std::size_t count = maximum > 0 ? static_cast<std::size_t>(maximum) : 0;
  out.results.assign(count, std::string{});
  const std::string_view k = rtrim(key);
  auto line_at = [&](std::size_t i) { return std::string_view(lines[i]).substr(0, ident_line_length); };
  // The character at `pos` of a blank-filled line.
  auto char_at = [](std::string_view line, std::size_t pos) { return pos < line.size() ? line[pos] : ' '; };
  auto last_non_blank = [&]() {
    int found = 0;
    for (std::size_t i = 0; i < count; ++i)
      if (!rtrim(out.results[i]).empty()) found = static_cast<int>(i) + 1;
    return found;
  };

  if (operation == "GET") {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string_view line = line_at(i);
      // A key line must begin with the key, followed by a blank or by the end of the line.
      if (line.substr(0, k.size()) != k || char_at(line, k.size()) != ' ') continue;
      // The key's own line: its words after the key, then the continuation lines' words.
      for (std::size_t r = 0; r < count; ++r)
        out.results[r] = cut(field_get(line, static_cast<int>(r) + 1), length);
      // `found` is the position after the last non-blank result, so blanks before it still count.
      out.found = last_non_blank();
      // Continuation lines begin with a blank; each fills the slots from `found` on, starting with
      // its own first word. The first line that does not begin with a blank ends the entry, as
      // does reaching `maximum`.
      for (std::size_t j = i + 1; j < lines.size() && out.found < maximum; ++j) {
        const std::string_view more = line_at(j);
        if (char_at(more, 0) != ' ') break;
        const auto first = static_cast<std::size_t>(out.found);
        for (std::size_t r = first; r < count; ++r)
          out.results[r] = cut(field_get(more, static_cast<int>(r - first)), length);
        out.found = last_non_blank();
      }
      // Only the first line that matches the key is used.
      break;
    }
  } else if (operation == "GET-TAIL") {
    for (std::size_t i = 0; i < lines.size() && count > 0; ++i) {
      const std::string_view line = line_at(i);
      if (line.substr(0, k.size()) != k || char_at(line, k.size()) != ':') continue;
      const std::string_view tail = line.substr(std::min(line.size(), k.size() + 1));
      const std::string_view value =
          (!tail.empty() && tail[0] == ' ') ? tail : tail.substr(0, tail.find(' '));
      out.results[0] = cut(value, length);
      out.found = 1;
      break;
    }
  } else if (operation == "IDENTS") {
    for (std::size_t i = 0; i < lines.size() && out.found < maximum; ++i) {
      const std::string_view line = line_at(i);
      // A prefix match is enough here, so a blank key matches every line; each match gives the
      // first word of its line, up to `maximum` results.
      if (line.substr(0, k.size()) != k) continue;
      out.results[static_cast<std::size_t>(out.found)] = cut(line.substr(0, line.find(' ')), length);
      ++out.found;
    }
  }
  for (std::string& result : out.results)
    if (rtrim(result).empty()) result.assign(1, ',');
  return out;
}

std::span<const std::string> installation_idents() {
  // No installation file exists for this program: the banner shows the fallbacks.
  return {};
}

// ---- the facts -------------------------------------------------------------------------------

system_facts gather_system_facts(system_info_source& source, std::span<const std::string> idents,
                                 const local_date_time& today) {
  system_facts facts;
  facts.user_name = cut(source.user_name().value_or(std::string{}), user_name_length);
  facts.computer_name = cut(source.computer_name().value_or(std::string{}), computer_name_length);

  // Reading `results[0]` is always in range, because the maximum here is 1.
  std::string installation = ident_lookup("GET", "INSTALLATION", 1, installation_length, idents).results[0];
  const std::string_view computer = rtrim(facts.computer_name);
  // The installation text and the computer name are joined by a blank only when together they fit
  // in 50 characters; otherwise the installation text stands alone.
  if (trim_len(installation) + 1 + computer.size() <= installation_length)
    installation = installation.substr(0, trim_len(installation)) + " " + std::string(computer);
  facts.installation = installation;

  const os_identity os = source.os();
  facts.processor = std::to_string(processor_type_number(os.machine));
  facts.operating_system = os_version_text(os.sysname, os.release);
  // The host identifier is today's date as a number: a batch program has no business reading
  // network hardware addresses, and the date is always positive.
  facts.host_id = std::stoi(date_digits(today));
  // Only an exact "UPPER" counts; a missing entry comes back as "," and gives false.
  facts.upper_case = ident_lookup("GET", "LETTER-CASE", 1, 15, idents).results[0] == "UPPER";
  return facts;
}

const system_facts& system_info() {
  std::optional<system_facts>& facts = cached_facts();
  if (!facts) {
    // The POSIX source is built on the first call that needs it and is then kept for the process.
    static posix_system_info_source posix;
    system_info_source* source = installed_source();
    facts = gather_system_facts(source ? *source : posix, installation_idents(), current_platform().now());
  }
  return *facts;
}

scoped_system_info_source::scoped_system_info_source(system_info_source& replacement)
    : previous_(installed_source()) {
  installed_source() = &replacement;
  // Clearing the cache makes the next `system_info` gather its facts from the replacement.
  cached_facts().reset();
}

scoped_system_info_source::~scoped_system_info_source() {
  installed_source() = previous_;
  // The cache is cleared again so that facts from the replacement do not outlive the scope.
  cached_facts().reset();
}

}  // namespace nerix
