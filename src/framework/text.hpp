#pragma once
/// Text helpers for the program's fixed-length, blank-filled texts.
///
/// Input keys hold texts of a fixed length filled with blanks on the right. The program stores
/// them without the fill; two texts are equal when they agree after the shorter is filled with
/// blanks: trailing blanks never matter, leading blanks and letter case do.
#include <string>
#include <string_view>

namespace nerix {

/// The text without its trailing blanks.
std::string_view rtrim(std::string_view text);
/// The text without leading and trailing blanks.
std::string_view trim(std::string_view text);
/// Length of a fixed-length text up to its last character that is neither a blank nor a zero
/// byte: a text filled from C code ends in zero bytes, which are fill as much as blanks are.
inline std::size_t trim_len(std::string_view text) {
  const auto last = text.find_last_not_of(std::string_view(" \0", 2));
  return last == std::string_view::npos ? 0 : last + 1;
}
/// Equality of blank-filled texts (trailing blanks ignored).
inline bool same_text(std::string_view a, std::string_view b) { return rtrim(a) == rtrim(b); }
/// Turns a-z into A-Z in place.
void upcase(std::string& text);
/// Upper-case copy.
std::string upcased(std::string_view text);
/// Lower-case copy.
std::string lowcased(std::string_view text);
/// The text filled with blanks on the right to `length` characters (cut when longer).
std::string blank_filled(std::string_view text, std::size_t length);

}  // namespace nerix
