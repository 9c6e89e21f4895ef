#include "numerics/dispersion.hpp"

#include <cmath>
#include <numbers>
#include <vector>

#include "framework/file_replace.hpp"
#include "framework/format.hpp"
#include "framework/listing.hpp"
#include "framework/text.hpp"
#include "numerics/free_format.hpp"

namespace nerix {
namespace {

// Newton's method on the dispersion relation converges in a handful of steps from the start
// values used here; a run of 100 means it is stuck (for example oscillating between two
// neighbouring doubles above the absolute tolerance) and the last iterate is returned.
constexpr int newton_max_steps = 100;

// Relative tolerance of wavenumber_from_omega: 9.999999974752427e-7, the float nearest 1e-6. The
// Newton iteration stops at the first relative change below it, so the wavenumbers returned (and
// every result built on them) depend on this exact value.
constexpr double omega_rel_tolerance = 9.999999974752427e-7;
// Absolute tolerance of wavenumber_from_period: 100 machine epsilons.
constexpr double period_abs_tolerance = 2.220446049250313e-14;

void warn_newton(const char* who, double omega, double k, double g, double h) {
  const double residual = std::abs(omega - std::sqrt(g * k * std::tanh(k * h)));
  print_line("Suspicious convergence in ", who, ". Error at completion: ", residual);
}

}  // namespace

bool name_in_list(std::span<const std::string> list, std::string_view name) {
  bool found = false;
  for (const std::string& element : list)
    if (same_text(element, name)) found = true;
  return found;
}

double wavenumber_from_omega(double omega, double h, double g) {
  const double k0 = omega * omega / g;
  // Infinite depth: the deep-water relation. omega = 0: no wave (Newton's relative test would
  // divide by zero).
  if (!(h > 0.0) || omega == 0.0) return k0;
  double k = std::sqrt(std::abs(omega) / (g * h));
  for (int step = 1; step <= newton_max_steps; ++step) {
    const double e = std::tanh(h * k);
    const double k_next = k - (k0 - k * e) / (-e - (1.0 - e * e) * h * k);
    if (std::abs((k_next - k) / k) < omega_rel_tolerance) return k;
    k = k_next;
  }
  warn_newton("wavenumber_from_omega", std::abs(omega), k, g, h);
  return k;
}

double wavenumber_from_period(double t, double g, double h) {
  const double omega = 2.0 * std::numbers::pi / t;
  const double k0 = omega * omega / g;
  if (!(h > 0.0)) return k0;
  if (k0 * h >= 40.0) return k0;  // tanh(k h) is 1 to double precision
  double k = k0;
  for (int step = 1; step <= newton_max_steps; ++step) {
    const double c = k * h;
    const double ch = std::cosh(c);
    const double k_next = k - (k * std::tanh(c) - k0) / (std::tanh(c) + c / (ch * ch));
    if (std::abs(k_next - k) < period_abs_tolerance) return k_next;
    k = k_next;
  }
  warn_newton("wavenumber_from_period", omega, k, g, h);
  return k;
}

// cosh(x) = e^|x| (1 + e^(-2|x|))/2 and sinh(|x|) = e^|x| (1 - e^(-2|x|))/2: taking the ratios
// in logarithms cancels the halves and keeps every exponential at or below 1.

double cosh_ratio_depth(double k, double z, double h) {
  if (!(h > 0.0)) return std::exp(k * z);
  const double two_k = 2.0 * k;
  return std::exp(std::log1p(std::exp(-((h + z) * two_k))) + (k * z - std::log1p(std::exp(-(two_k * h)))));
}

double cosh_ratio(double a, double b) {
  const double A = std::abs(a);
  const double B = std::abs(b);
  return std::exp(((A - std::log1p(std::exp(-2.0 * B))) + std::log1p(std::exp(-2.0 * A))) - B);
}

double sinh_cosh_ratio(double a, double b) {
  const double A = std::abs(a);
  const double B = std::abs(b);
  const double s = a < 0.0 ? -1.0 : 1.0;
  return s * std::exp(((A - std::log1p(std::exp(-2.0 * B))) + std::log1p(-std::exp(-2.0 * A))) - B);
}

void write_real_table(const std::string& path, const array2d<double>& a) {
  std::string text;
  for (int i = 0; i < a.nx(); ++i) {
    for (int j = 0; j < a.ny(); ++j) text.append("  ").append(fmt_es(a(i, j), 24, 16));
    text += '\n';
  }
  // Through the one writer: an earlier table of the name stays whole until this one is.
  write_text_file("table file", std::string(rtrim(path)), text);
}

array2d<double> read_real_table(const std::string& path, int m, int n) {
  array2d<double> a(m, n);
  free_format_reader reader(path);
  std::vector<double> row(static_cast<std::size_t>(n > 0 ? n : 0));
  for (int i = 0; i < m; ++i) {
    reader.read_reals(row);
    for (int j = 0; j < n; ++j) a(i, j) = row[static_cast<std::size_t>(j)];
  }
  return a;
}

}  // namespace nerix
