#pragma once
/// Finiteness of whole arrays (one pass, no branch per value) and of single values in the reals
/// of the SWD file.
#include <cmath>
#include <complex>
#include <span>

namespace nerix {

/// The largest n whose factorial a double holds: 170! is about 7.3e306, and 171! overflows. A
/// series that divides by n! (the HOSM expansion in its order M, the bottom series of variable
/// depth in MB) may not run beyond it.
inline constexpr int largest_double_factorial = 170;

/// Whether every value is finite (neither infinite nor NaN). v * 0 is 0 for a finite v and NaN for
/// an infinite or NaN one, so the sum of these products stays 0 exactly when every value is finite.
inline bool all_finite(std::span<const double> values) {
  double probe = 0.0;
  for (const double v : values) probe += v * 0.0;
  return probe == 0.0;
}

/// Whether the real and imaginary parts of every value are finite.
inline bool all_finite(std::span<const std::complex<double>> values) {
  // A complex<double> is laid out as two doubles, real part first.
  return all_finite(
      std::span<const double>(reinterpret_cast<const double*>(values.data()), 2 * values.size()));
}

/// Whether `value` rounds to a finite 4-byte real (IEEE binary32, round to nearest), the reals of
/// the SWD file.
inline bool fits_binary32(double value) { return std::isfinite(static_cast<float>(value)); }

/// Whether `value` rounds to a normal 4-byte real (finite, not zero, not subnormal): a value
/// that keeps its full precision in the reals of the SWD file. Below the smallest normal binary32
/// (about 1.2E-38 in magnitude) a value loses its digits and at last becomes 0.
inline bool normal_binary32(double value) { return std::isnormal(static_cast<float>(value)); }

}  // namespace nerix
