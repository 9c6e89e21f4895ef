#pragma once
/// Formatting of message records: the program's fixed-width fields and its free numeric format.
///
/// Every line the program prints on its listing is one of two kinds:
/// - a free-form line: one blank, then the items back to back (texts as they are, numbers in
///   free numeric format, see `free_form`), built by `free_line`;
/// - a fixed-layout line: begins in column 1 and prints its values in fields of fixed width
///   (`fmt_i`, `fmt_f`, `fmt_e`, `fmt_es`, `fmt_a`, `fmt_l`, named after the edit descriptors
///   Iw, Fw.d, Ew.d, ESw.d, Aw, Lw). A value that does not fit fills its whole field with
///   asterisks, so a column never shifts and an overflow is seen at once.
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

namespace nerix {

/// Iw (m < 0) or Iw.m: right-justified integer in w columns, at least m digits; w asterisks
/// when it does not fit.
std::string fmt_i(long long value, int w, int m = -1);

/// Fw.d: fixed-point with d decimals, right-justified in w columns; w asterisks on overflow.
/// The zero before the decimal point is dropped only when the field needs the column.
std::string fmt_f(double value, int w, int d);

/// Ew.d (exponent digits e; 0 = two digits, or three without the letter E when two do not
/// suffice): 0.ddd mantissa, e.g. E9.2 of 1e-3 is " 0.10E-02"; w asterisks on overflow.
std::string fmt_e(double value, int w, int d, int e = 0);

/// ESw.d (exponent digits e, 0 = default): scientific form d.ddd, e.g. ES24.16.
std::string fmt_es(double value, int w, int d, int e = 0);

/// Aw: the text in w columns, right-justified when shorter, its leftmost w characters when
/// longer. w < 0 gives the text as it is (plain A).
std::string fmt_a(std::string_view text, int w = -1);

/// Lw: "T" or "F" right-justified in w columns.
std::string fmt_l(bool value, int w = 1);

/// Free numeric format of a real: the shortest text that reads back to the same double, always
/// with a decimal point or an exponent (1200 prints "1200.0", 1e-14 prints "1E-14").
std::string free_form(double value);
/// Free numeric format of `value` rounded to `digits` significant digits (1 to 17), for values a
/// reader compares by eye (21.299999999999997 to 4 digits prints "21.3").
std::string free_form_rounded(double value, int digits);
/// A time of the run [s] as a message names it: the free form rounded to 15 significant digits.
/// An output time is formed as ((i - 1)/(n - 1))·TMAX, which may miss the multiple of the output
/// interval it stands for in its last bit (479.99999999999994 for 480); rounded, it reads as the
/// times the listing gives (TMAX and the output interval in free form): "480.0".
std::string time_text(double t);
/// Free numeric format of an integer: its digits.
std::string free_form(long long value);
inline std::string free_form(int value) { return free_form(static_cast<long long>(value)); }
inline std::string free_form(long value) { return free_form(static_cast<long long>(value)); }
inline std::string free_form(unsigned value) { return free_form(static_cast<long long>(value)); }
/// Free form of a logical: "T" or "F".
std::string free_form(bool value);
inline std::string free_form(std::string_view text) { return std::string(text); }
inline std::string free_form(const std::string& text) { return text; }
inline std::string free_form(const char* text) { return std::string(text); }
inline std::string free_form(char c) { return std::string(1, c); }

/// A free-form line: one blank, then the items back to back.
template <class... Items>
std::string free_line(const Items&... items) {
  std::string line = " ";
  (line.append(free_form(items)), ...);
  return line;
}

}  // namespace nerix
