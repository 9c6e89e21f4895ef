#include "initial_conditions/spectrum.hpp"

#include <cmath>
#include <numbers>

namespace nerix {
namespace {

constexpr double pi = std::numbers::pi;
constexpr double sqrt_pi = 1.7724538509055159;

// x^n for an integer n by repeated squaring (the spreading and Jacobian powers are integers).
double int_power(double x, int n) {
  unsigned m = n < 0 ? static_cast<unsigned>(-static_cast<long long>(n)) : static_cast<unsigned>(n);
  double result = 1.0;
  double base = x;
  while (m != 0) {
    if (m & 1u) result *= base;
    base *= base;
    m >>= 1;
  }
  return n < 0 ? 1.0 / result : result;
}

// The JONSWAP shape in angular frequency (without the Jacobian):
// alpha g^2 w^-n exp(-(n/p)(wp/w)^p) gamma^r, evaluated as one exponential. Requires w > 0.
double jonswap_shape(double w, double wp, double alpha, double gamma, double g, double n, double p) {
  const double sigma = w <= wp ? 0.07 : 0.09;
  const double d = w / wp - 1.0;
  const double r = std::exp(-(d * d) / (2.0 * sigma * sigma));
  return std::exp(std::log(gamma) * r + std::log(alpha * g * g) - n * std::log(w) -
                  (n / p) * std::pow(wp / w, p));
}

// Default peak enhancement for the ratio x = Tp/sqrt(Hs) (Tp in s, Hs in m).
double gamma_for_ratio(double x) {
  if (x <= 3.6) return 5.0;
  if (x >= 5.0) return 1.0;
  return std::exp(5.75 - 1.15 * x);
}

// Tolerance of the Tz -> Tp fixed point: 9.999999974752427e-7, the float nearest 1e-6. The
// iteration stops at the first change below it, so the peak period depends on this value.
constexpr double tp_tolerance = 9.999999974752427e-7;

}  // namespace

double jonswap_k_general(int fmt, double k, double kp, double alpha, double gamma, double g, double h,
                         double n, double p) {
  if (!(k > 0.0)) return 0.0;  // the Jacobian is 0 there
  double omega = 0.0;
  double omega_p = 0.0;
  double jacobian = 0.0;
  if (h <= 0.0 || fmt == 2) {
    omega = std::sqrt(g * k);
    omega_p = std::sqrt(kp * g);
    jacobian = 0.5 * std::sqrt(g / k);
  } else if (fmt == 1) {
    const double t = std::tanh(h * k);
    const double tp = std::tanh(h * kp);
    omega = std::sqrt(g * k * t);
    omega_p = std::sqrt(kp * g * tp);
    jacobian = 0.5 * std::sqrt(g * t / k) * (1.0 + h * k * (1.0 - t * t) / t);
  } else if (fmt == 3) {
    const double t = std::tanh(h * k);
    const double tp = std::tanh(h * kp);
    omega = std::sqrt(g * k * t);
    omega_p = std::sqrt(kp * g * tp);
    jacobian = int_power(omega, 5) / (2.0 * g * g * int_power(k, 3));
  }
  if (!(omega > 0.0)) return 0.0 * jacobian;
  return jonswap_shape(omega, omega_p, alpha, gamma, g, n, p) * jacobian;
}

double jonswap_k(int fmt, double k, double kp, double alpha, double gamma, double g, double h) {
  return jonswap_k_general(fmt, k, kp, alpha, gamma, g, h, 5.0, 4.0);
}

double spreading_function(double theta, double theta0, int n) {
  if (std::abs(theta0) > pi) theta0 = std::atan2(std::sin(theta0), std::cos(theta0));
  double d = theta - theta0;
  if (std::abs(d) > pi) d = std::atan2(std::sin(d), std::cos(d));
  if (!(std::abs(d) < 0.5 * pi)) return 0.0;
  // 1/integral of cos^n over (-pi/2, pi/2) = Gamma(1 + n/2)/(sqrt(pi) Gamma(1/2 + n/2)).
  const double half_n = 0.5 * n;
  return int_power(std::cos(d), n) * std::exp(std::lgamma(1.0 + half_n) - std::lgamma(0.5 + half_n)) /
         sqrt_pi;
}

double jonswap_kxky(int fmt, double kx, double ky, double kpx, double kpy, double alpha, double gamma, int n,
                    double g, double h) {
  const double theta0 = std::atan2(kpy, kpx);
  const double k = std::sqrt(kx * kx + ky * ky);
  if (!(k > 0.0)) return 0.0;
  const double kp = std::sqrt(kpx * kpx + kpy * kpy);
  const double s = jonswap_k(fmt, k, kp, alpha, gamma, g, h);
  const double d = spreading_function(std::atan2(ky, kx), theta0, n);
  // Dividing by |k| turns S(k) dk dtheta into a density over dkx dky.
  return s * d / k;
}

double jonswap_polar(int fmt, double k, double theta, double kp, double theta0, double alpha, double gamma,
                     int n, double g, double h) {
  if (!(k > 0.0)) return 0.0;
  return jonswap_k(fmt, k, kp, alpha, gamma, g, h) * spreading_function(theta, theta0, n) / k;
}

double jonswap_alpha(int fmt, double hs, double kp, double gamma, double g, double h, double n, double p) {
  // Composite Simpson's rule over [0, 1000 kp]; S(0) = 0, so the k = 0 term is left out.
  constexpr int intervals = 200000;
  const double dk = (1000.0 * kp) / intervals;
  auto s = [&](int i) { return jonswap_k_general(fmt, i * dk, kp, 1.0, gamma, g, h, n, p); };
  double sum = 0.0;
  for (int i = 1; i < intervals; i += 2) sum += 4.0 * s(i);
  for (int i = 2; i < intervals; i += 2) sum += 2.0 * s(i);
  const double m0 = (dk / 3.0) * (sum + s(intervals));
  return 0.0625 * hs * hs / m0;
}

double tp_from_tz(double hs, double tz) {
  const double r = 1.0 / std::sqrt(hs);
  double tp = tz;
  double gamma = gamma_for_ratio(tp * r);
  if (std::abs(tz - (-10.0)) <= tp_tolerance) return tz;
  for (int pass = 0; pass < 100; ++pass) {
    const double previous = tp;
    tp = tz / (((0.0003341 * gamma - 0.00623) * gamma + 0.05037) * gamma + 0.6673);
    gamma = gamma_for_ratio(tp * r);
    if (std::abs(tp - previous) <= tp_tolerance) break;
  }
  return tp;
}

double jonswap_gamma_default(double hs, double tp) { return gamma_for_ratio(tp * (1.0 / std::sqrt(hs))); }

double jacobian_fmt3(double k, double h, double g) {
  const double omega = h <= 0.0 ? std::sqrt(g * k) : std::sqrt(g * k * std::tanh(h * k));
  if (!(k > 0.0)) return 0.0;
  return int_power(omega, 5) / (2.0 * g * g * int_power(k, 3));
}

double group_velocity(double k, double h, double g) {
  if (k <= 0.0) return 0.0;
  const double t = h <= 0.0 ? 1.0 : std::tanh(k * h);
  double c = 0.5 * std::sqrt(t * g / k);
  if (h > 0.0) c *= 1.0 + k * h * (1.0 - t * t) / t;
  return c;
}

double jonswap_omega(double w, double wp, double alpha, double gamma, double g, double n, double p) {
  if (!(w > 0.0)) return 0.0;
  return jonswap_shape(w, wp, alpha, gamma, g, n, p);
}

}  // namespace nerix
