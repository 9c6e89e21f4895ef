/*
 * Maps a message code to a caption and an icon, then passes the trimmed text to the current
 * platform's message box. It also holds the version registry, a list of name and routine entries
 * searched in registration order. `GETVRS` calls the matched routine on every request and cuts the
 * selected text to its field width. `status_` records whether the last lookup found a routine, and
 * `version_status` reads or overwrites it.
 */
#include "framework/message_box.hpp"

#include <algorithm>
#include <cctype>

#include "framework/platform.hpp"
#include "framework/text.hpp"

namespace nerix {

void message_box(int code, std::string_view text) {
  // Zero bytes and white space are both stripped from the end: "Done.\n\0" has size 7, and the
  // loop stops at end 5, leaving "Done.".
  std::size_t end = text.size();
  while (end > 0 && (text[end - 1] == '\0' || std::isspace(static_cast<unsigned char>(text[end - 1])))) --end;
  std::string_view caption;
  message_icon icon = message_icon::stop;
  switch (code) {
    case message_information:
      caption = "Information";
      icon = message_icon::information;
      break;
    case message_warning:
      caption = "Warning";
      icon = message_icon::exclamation;
      break;
    case message_error:
      caption = "Error";  // the designed beep before an error box is left out: the run is unattended
      break;
    case message_help:
      caption = "Help";
      icon = message_icon::question;
      break;
    default:
      break;
  }
  current_platform().message_box(caption, text.substr(0, end), icon);
}

namespace {

// Compares at most the first n characters of each name, upper-cased; with n 95, two names that
// differ only after their 95th character match.
bool equal_nocase_prefix(std::string_view a, std::string_view b, std::size_t n) {
  a = a.substr(0, std::min(a.size(), n));
  b = b.substr(0, std::min(b.size(), n));
  return upcased(a) == upcased(b);
}

std::string cut(const std::string& text, std::size_t length) {
  return std::string(rtrim(std::string_view(text).substr(0, length)));
}

}  // namespace

version_registry& versions() {
  static version_registry registry;
  return registry;
}

void version_registry::register_routine(std::string name, version_routine routine, bool ignore_case) {
  entries_.push_back({std::move(name), std::move(routine), ignore_case});
}

const version_registry::entry* version_registry::find(std::string_view name) const {
  for (const entry& e : entries_)
    if (e.ignore_case ? equal_nocase_prefix(e.name, name, 95) : e.name == name) return &e;
  return nullptr;
}

std::string version_registry::GETVRS(std::string_view routine_name, std::string_view item) {
  const entry* e = find(routine_name);
  if (!e) {
    status_ = 1;
    return {};
  }
  const version_texts texts = e->routine();
  status_ = 0;
  // Only the first letter counts, as given: "Version" selects V, while "version" or an empty item
  // gives the error text.
  switch (item.empty() ? ' ' : item.front()) {
    case 'P':
      return cut(texts.p, 20);
    case 'S':
      return cut(texts.s, 255);
    case 'V':
      return cut(texts.v, 20);
    case 'I':
      return cut(texts.i, 20);
    case 'R':
      return cut(texts.r, 100);
    case 'D':
      return cut(texts.d, 20);
    default:
      return "Error in GETVRS";
  }
}

void version_registry::version_status(int operation, int& status) {
  if (operation == 1) status = status_;
  if (operation == 2) status_ = status;
}

std::optional<std::string> version_registry::get_version_text(std::string_view registry_name,
                                                              std::string_view item) {
  if (!find(registry_name)) return std::nullopt;
  // `find` runs first so that an unregistered name gives no value rather than the empty text
  // `GETVRS` returns; `GETVRS` then looks the name up again and sets the status.
  return cut(GETVRS(registry_name, item), 255);
}

}  // namespace nerix
