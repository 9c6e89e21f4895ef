/*
 * Trimming, ASCII case and blank-fill helpers for fixed-length texts; the trims return views into
 * the caller's text, so that text must outlive them, while the case and fill helpers return new
 * strings.
 */
#include "framework/text.hpp"

namespace nerix {

std::string_view rtrim(std::string_view text) {
  const auto end = text.find_last_not_of(' ');
  // An empty or all-blank text has no non-blank position and gives an empty view; otherwise end +
  // 1 keeps the last non-blank, so "ab  " gives "ab".
  return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

std::string_view trim(std::string_view text) {
  const auto begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  return rtrim(text.substr(begin));
}

void upcase(std::string& text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

std::string upcased(std::string_view text) {
  std::string s(text);
  upcase(s);
  return s;
}

std::string lowcased(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Cut first, then pad: with length 4, "abcdef" gives "abcd" and "ab" gives "ab  ".
std::string blank_filled(std::string_view text, std::size_t length) {
  std::string s(text.substr(0, length));
  s.resize(length, ' ');
  return s;
}

}  // namespace nerix
