/*
 * Turns integers, reals, text and logicals into right-justified fields of a given width, and reals
 * into free-form text. Any fixed-width field whose text does not fit becomes that many asterisks
 * through right_justify. Non-finite reals print as NaN or Infinity, and as Inf when Infinity is
 * too wide. E and ES fields share exponent_text. free_form_rounded rounds to a number of
 * significant digits before free_form prints the shortest text that reads back as the value.
 */
#include "framework/format.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace nerix {
namespace {

// A negative width gives an empty string, never a negative length.
std::string stars(int w) { return std::string(static_cast<std::size_t>(w > 0 ? w : 0), '*'); }

std::string right_justify(const std::string& s, int w) {
  // Too long for the field means all asterisks: right_justify("12345", 3) gives "***".
  if (static_cast<int>(s.size()) > w) return stars(w);
  return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

// Formats the exponent of an E or ES field: "E+dd" when it fits in two digits (or e digits when
// e > 0), "+ddd" for three digits with the default width: the letter gives way to the third
// digit, so the field keeps its width.
bool exponent_text(int exponent, int e, std::string& out) {
  // With e = 0, exponent 5 gives "E+05" and -123 gives "-123"; 1000 or more returns false, and the
  // caller then writes asterisks. With e = 3, exponent 5 gives "E+005".
  const int mag = std::abs(exponent);
  const char sign = exponent < 0 ? '-' : '+';
  char buf[32];
  if (e > 0) {
    std::string digits = std::to_string(mag);
    if (static_cast<int>(digits.size()) > e) return false;
    digits.insert(0, static_cast<std::size_t>(e) - digits.size(), '0');
    out = std::string("E") + sign + digits;
    return true;
  }
  if (mag <= 99) {
    std::snprintf(buf, sizeof buf, "%02d", mag);
    out = std::string("E") + sign + buf;
  } else if (mag <= 999) {
    std::snprintf(buf, sizeof buf, "%03d", mag);
    out = std::string(1, sign) + buf;
  } else {
    return false;
  }
  return true;
}

std::string non_finite(double value, int w) {
  std::string s = std::isnan(value) ? "NaN" : (value < 0 ? "-Infinity" : "Infinity");
  if (static_cast<int>(s.size()) > w && std::isinf(value)) s = value < 0 ? "-Inf" : "Inf";
  return right_justify(s, w);
}

}  // namespace

std::string fmt_i(long long value, int w, int m) {
  // Negating in unsigned arithmetic keeps the most negative long long from overflowing.
  std::string digits = std::to_string(value < 0 ? -static_cast<unsigned long long>(value)
                                                : static_cast<unsigned long long>(value));
  if (m >= 0) {
    // m = 0 with a zero value leaves no digits, so the field is all blanks; fmt_i(7, 5, 3) gives "
    // 007".
    if (m == 0 && value == 0) digits.clear();
    while (static_cast<int>(digits.size()) < m) digits.insert(digits.begin(), '0');
  }
  if (value < 0) digits.insert(digits.begin(), '-');
  return right_justify(digits, w);
}

std::string fmt_f(double value, int w, int d) {
  if (!std::isfinite(value)) return non_finite(value, w);
  char buf[512];
  const int n = std::snprintf(buf, sizeof buf, "%.*f", d, value);
  // A result longer than the buffer, from a huge value with many decimals, is shown as asterisks.
  if (n < 0 || n >= static_cast<int>(sizeof buf)) return stars(w);
  std::string s(buf);
  // A negative value that rounds to zero keeps its sign ("-0.00"): the listing then still shows
  // on which side of zero a small quantity lies.
  if (static_cast<int>(s.size()) > w) {
    // Drop the optional zero before the decimal point.
    const auto pos = s.find("0.");
    // The leading zero is dropped only if that makes it fit: fmt_f(0.5, 3, 2) turns "0.50" into
    // ".50".
    if ((pos == 0 || (pos == 1 && s[0] == '-')) && static_cast<int>(s.size()) - 1 <= w) s.erase(pos, 1);
  }
  return right_justify(s, w);
}

std::string fmt_e(double value, int w, int d, int e) {
  if (!std::isfinite(value)) return non_finite(value, w);
  std::string mantissa;
  int exponent = 0;
  if (value == 0.0) {
    mantissa = "0." + std::string(static_cast<std::size_t>(d), '0');
  } else {
    // d significant digits: d.ddd e x  ->  0.dddd E (x+1)
    char buf[64];
    // fmt_e(1234.5, 10, 3, 0): "%.2e" gives "1.23e+03", so the exponent is 4, the mantissa
    // "0.123", and the field " 0.123E+04".
    std::snprintf(buf, sizeof buf, "%.*e", d > 0 ? d - 1 : 0, std::fabs(value));
    std::string s(buf);
    const auto epos = s.find('e');
    exponent = std::atoi(s.c_str() + epos + 1) + 1;
    std::string digits;
    for (std::size_t i = 0; i < epos; ++i)
      if (s[i] != '.') digits.push_back(s[i]);
    // With d = 0 the mantissa is only "0.".
    if (d == 0) digits.clear();
    mantissa = "0." + digits;
  }
  std::string exp_text;
  if (!exponent_text(exponent, e, exp_text)) return stars(w);
  std::string s = mantissa + exp_text;
  // Zero, also negative zero, is printed without a sign.
  if (std::signbit(value) && value != 0.0) s.insert(s.begin(), '-');
  if (static_cast<int>(s.size()) > w) {
    const auto pos = s.find("0.");
    if (pos == 0 || (pos == 1 && s[0] == '-')) s.erase(pos, 1);
  }
  return right_justify(s, w);
}

std::string fmt_es(double value, int w, int d, int e) {
  if (!std::isfinite(value)) return non_finite(value, w);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*e", d, std::fabs(value));
  std::string s(buf);
  const auto epos = s.find('e');
  // A zero value gets exponent 0 whatever snprintf wrote; fmt_es(1234.5, 10, 2, 0) gives "
  // 1.23E+03".
  const int exponent = value == 0.0 ? 0 : std::atoi(s.c_str() + epos + 1);
  std::string exp_text;
  if (!exponent_text(exponent, e, exp_text)) return stars(w);
  s = s.substr(0, epos) + exp_text;
  if (std::signbit(value) && value != 0.0) s.insert(s.begin(), '-');
  return right_justify(s, w);
}

std::string fmt_a(std::string_view text, int w) {
  if (w < 0) return std::string(text);
  // Text longer than the field keeps its leftmost w characters; a negative width takes the whole
  // text.
  if (static_cast<int>(text.size()) >= w) return std::string(text.substr(0, static_cast<std::size_t>(w)));
  return std::string(static_cast<std::size_t>(w) - text.size(), ' ') + std::string(text);
}

// A width below 1 is taken as 1, so the letter always shows.
std::string fmt_l(bool value, int w) { return right_justify(value ? "T" : "F", w < 1 ? 1 : w); }

std::string free_form(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  std::string s(buf, end);
  for (char& c : s)
    if (c == 'e') c = 'E';
  // A value with neither point nor exponent gets ".0": 3 prints as "3.0", while 1e20 prints as
  // "1E+20".
  if (s.find_first_of(".E") == std::string::npos) s += ".0";
  return s;
}

std::string free_form_rounded(double value, int digits) {
  if (!std::isfinite(value)) return free_form(value);
  char buf[64];
  // Digits are clamped to 1..17; with 15, 0.1 + 0.2 prints as "3.00000000000000e-01", reads back
  // as 0.3, and so prints as "0.3".
  std::snprintf(buf, sizeof buf, "%.*e", std::clamp(digits, 1, 17) - 1, value);
  return free_form(std::strtod(buf, nullptr));
}

std::string time_text(double t) { return free_form_rounded(t, 15); }

std::string free_form(long long value) { return std::to_string(value); }

std::string free_form(bool value) { return value ? "T" : "F"; }

}  // namespace nerix
