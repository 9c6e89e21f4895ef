#include "regular_waves/stokes.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

#include "framework/fatal.hpp"
#include "framework/format.hpp"
#include "framework/listing.hpp"

namespace nerix {

namespace {

constexpr double pi = 3.141592653589793;

// Above this k d the finite-depth coefficients equal their deep-water limits to double precision
// (they differ by terms of order S = sech(2kd) < 1e-17), while the finite-depth form would need
// cosh(5 k d), which leaves the double range once k d exceeds about 142. Such depths therefore use
// the deep-water form.
constexpr double kd_deep_water = 20.0;

}  // namespace

stokes::stokes(double height, double k, double direction, int order, double depth, double g)
    : order_(order), water_depth_(depth), g_(g), k_(k) {
  if (height <= 0.0) {
    print_line(": Wave height must be larger than zero.");
    error_stop();
  }
  eps_ = k * height / 2.0;
  kx_ = k * std::cos(pi * direction / 180.0);
  ky_ = k * std::sin(pi * direction / 180.0);

  double c0, c2, c4;
  const double kd = k * depth;
  deep_ = depth <= 0.0 || kd > kd_deep_water;
  if (deep_) {
    // The limits S -> 0 of the finite-depth values, with cosh(j k (d + z)) replaced by exp(j k z).
    a_[0][0] = 1.0;
    a_[2][0] = -1.0 / 2.0;
    a_[3][1] = 1.0 / 2.0;
    a_[4][0] = -37.0 / 24.0;
    a_[4][2] = 1.0 / 12.0;
    b_[0][0] = 1.0;
    b_[1][1] = 1.0 / 2.0;
    b_[2][0] = -3.0 / 8.0;
    b_[2][2] = 3.0 / 8.0;
    b_[3][1] = 1.0 / 3.0;
    b_[3][3] = 1.0 / 3.0;
    b_[4][2] = 99.0 / 128.0;
    b_[4][4] = 125.0 / 384.0;
    b_[4][0] = -(99.0 / 128.0 + 125.0 / 384.0);
    cosh_jkd_.fill(1.0);
    sinh_jkd_.fill(1.0);
    c0 = 1.0;
    c2 = 1.0 / 2.0;
    c4 = 1.0 / 8.0;
  } else {
    const double s = 1.0 / std::cosh(2.0 * kd);
    const double sh = std::sinh(kd);
    const double coth = 1.0 / std::tanh(kd);
    const double s2 = s * s, s3 = s2 * s, s4 = s3 * s, s5 = s4 * s, s6 = s5 * s, s7 = s6 * s, s8 = s7 * s;
    const double om = 1.0 - s;  // 1 - S
    const double om2 = om * om, om3 = om2 * om, om4 = om3 * om, om5 = om4 * om, om6 = om5 * om;
    const double t3 = 3.0 + 2.0 * s;  // 3 + 2S
    const double t4 = 4.0 + s;        // 4 + S

    a_[0][0] = 1.0 / sh;
    a_[1][1] = 3.0 * s2 / (2.0 * om2);
    a_[2][0] = (-4.0 - 20.0 * s + 10.0 * s2 - 13.0 * s3) / (8.0 * sh * om3);
    a_[2][2] = (-2.0 * s2 + 11.0 * s3) / (8.0 * sh * om3);
    a_[3][1] = (12.0 * s - 14.0 * s2 - 264.0 * s3 - 45.0 * s4 - 13.0 * s5) / (24.0 * om5);
    a_[3][3] = (10.0 * s3 - 174.0 * s4 + 291.0 * s5 + 278.0 * s6) / (48.0 * t3 * om5);
    a_[4][0] = (-1184.0 + 32.0 * s + 13232.0 * s2 + 21712.0 * s3 + 20940.0 * s4 + 12554.0 * s5 - 500.0 * s6 -
                3341.0 * s7 - 670.0 * s8) /
               (64.0 * sh * t3 * t4 * om6);
    a_[4][2] = (4.0 * s + 105.0 * s2 + 198.0 * s3 - 1376.0 * s4 - 1302.0 * s5 - 117.0 * s6 + 58.0 * s7) /
               (32.0 * sh * t3 * om6);
    a_[4][4] = (-6.0 * s3 + 272.0 * s4 - 1552.0 * s5 + 852.0 * s6 + 2029.0 * s7 + 430.0 * s8) /
               (64.0 * sh * t3 * t4 * om6);

    const double b31 = -3.0 * (1.0 + 3.0 * s + 3.0 * s2 + 2.0 * s3) / (8.0 * om3);
    const double b53 = 9.0 *
                       (132.0 + 17.0 * s - 2216.0 * s2 - 5897.0 * s3 - 6292.0 * s4 - 2687.0 * s5 +
                        194.0 * s6 + 467.0 * s7 + 82.0 * s8) /
                       (128.0 * t3 * t4 * om6);
    const double b55 = 5.0 *
                       (300.0 + 1579.0 * s + 3176.0 * s2 + 2949.0 * s3 + 1188.0 * s4 + 675.0 * s5 +
                        1326.0 * s6 + 827.0 * s7 + 130.0 * s8) /
                       (384.0 * t3 * t4 * om6);
    b_[0][0] = 1.0;
    b_[1][1] = coth * (1.0 + 2.0 * s) / (2.0 * om);
    b_[2][0] = b31;
    b_[2][2] = -b31;
    b_[3][1] = coth * (6.0 - 26.0 * s - 182.0 * s2 - 204.0 * s3 - 25.0 * s4 + 26.0 * s5) / (6.0 * t3 * om4);
    b_[3][3] = coth * (24.0 + 92.0 * s + 122.0 * s2 + 66.0 * s3 + 67.0 * s4 + 34.0 * s5) / (24.0 * t3 * om4);
    b_[4][2] = b53;
    b_[4][4] = b55;
    b_[4][0] = -(b53 + b55);

    for (int j = 1; j <= 5; ++j) {
      cosh_jkd_[j - 1] = std::cosh(j * kd);
      sinh_jkd_[j - 1] = std::sinh(j * kd);
    }
    c0 = std::sqrt(std::tanh(kd));
    c2 = c0 * (2.0 + 7.0 * s2) / (4.0 * om2);
    c4 = c0 * (4.0 + 32.0 * s - 116.0 * s2 - 400.0 * s3 - 71.0 * s4 + 146.0 * s5) / (32.0 * om5);
  }
  c_ = {c0, 0.0, c2, 0.0, c4};
  const double root_gk = std::sqrt(k * g);
  omega_terms_ = {root_gk * c0, 0.0, root_gk * eps_ * eps_ * c2, 0.0, root_gk * std::pow(eps_, 4) * c4};
  if (order >= 1 && order <= 5 && !coefficients_finite(order)) {
    // In shallow water the coefficients grow as powers of 1/(k d) (through 1/(1 - S), S =
    // sech(2kd)); once S rounds to 1 (k d below about 7e-9) they are no longer finite, and the
    // series would sum to a surface of infinities and NaNs.
    print_line("Error: The Stokes wave of order ", order, " cannot be formed in depth ",
               free_form_rounded(depth, 6), " m for wavelength ", free_form_rounded(2.0 * pi / k, 6), " m:");
    print_line("       at k h = ", free_form_rounded(kd, 6),
               " its coefficients, which grow as powers of 1/(k h) in shallow water,");
    print_line(
        "       exceed the range of double precision. Stokes theory does not reach water this shallow");
    print_line("       beyond order = 1 (linear theory).");
    error_stop();
  }
}

bool stokes::coefficients_finite(int order) const {
  for (int i = 0; i < order; ++i) {
    if (!std::isfinite(c_[i]) || !std::isfinite(omega_terms_[i])) return false;
    for (int j = 0; j <= i; ++j)
      if (!std::isfinite(a_[i][j]) || !std::isfinite(b_[i][j])) return false;
  }
  return true;
}

void stokes::check_order(int order) {
  if (order < 1 || order > 5) {
    print_line(": Stokes wave order must be between 1 and 5.");
    error_stop();
  }
}

double stokes::omega(int order) const {
  check_order(order);
  double w = 0.0;
  for (int m = 0; m < order; ++m) w += omega_terms_[m];
  return w;
}

double stokes::phase(double t, double x, double y, int order) const {
  return kx_ * x + ky_ * y - omega(order) * t;
}

stokes_terms stokes::eta_terms(double t, double x, double y, int order) const {
  check_order(order);
  return eta_terms_at_phase(phase(t, x, y, order), order);
}

stokes_terms stokes::eta_terms_at_phase(double theta, int order) const {
  stokes_terms eta{};
  double eps_i = 1.0;
  for (int i = 1; i <= order; ++i) {
    eps_i *= eps_;
    double sum = 0.0;
    for (int j = 1; j <= i; ++j) sum += b_[i - 1][j - 1] * std::cos(j * theta);
    eta[i - 1] = eps_i / k_ * sum;
  }
  return eta;
}

double stokes::crest_to_trough_height() const {
  check_order(order_);
  // The elevation is a sum of cos(j theta): even in theta, so half a wavelength holds its highest
  // and lowest values. With harmonics up to the fifth, 2048 samples of that half miss an extreme
  // by less than 1e-5 of the harmonics' amplitudes.
  constexpr int samples = 2048;
  double highest = -std::numeric_limits<double>::infinity();
  double lowest = std::numeric_limits<double>::infinity();
  for (int p = 0; p <= samples; ++p) {
    double eta = 0.0;
    for (double term : eta_terms_at_phase(pi * p / samples, order_)) eta += term;
    highest = std::max(highest, eta);
    lowest = std::min(lowest, eta);
  }
  return highest - lowest;
}

stokes_terms stokes::phi_terms(double t, double x, double y, double z, int order) const {
  check_order(order);
  const double theta = phase(t, x, y, order);
  const double scale = c_[0] * std::sqrt(g_ / (k_ * k_ * k_));
  std::array<double, 5> f{};  // vertical factor of each harmonic at z
  for (int j = 1; j <= order; ++j)
    f[j - 1] = deep_ ? std::exp(j * k_ * z) : std::cosh(j * k_ * (water_depth_ + z));
  stokes_terms phi{};
  double eps_i = 1.0;
  for (int i = 1; i <= order; ++i) {
    eps_i *= eps_;
    double sum = 0.0;
    for (int j = 1; j <= i; ++j) sum += a_[i - 1][j - 1] * f[j - 1] * std::sin(j * theta);
    phi[i - 1] = scale * eps_i * sum;
  }
  return phi;
}

std::array<double, 5> stokes::surface_harmonics(int j, const std::array<double, 5>& cos_l, int order) const {
  std::array<double, 5> x{};
  for (int m = 1; m <= order; ++m) {
    double sum = 0.0;
    for (int l = 1; l <= m; ++l) sum += b_[m - 1][l - 1] * cos_l[l - 1];
    x[m - 1] = j * sum;
  }
  return x;
}

// cosh(j k (d + eta)) = Ch cosh(j k eta) + Sh sinh(j k eta) with j k eta = sum_m eps^m X_m; the
// powers of eps of the two series, collected up to eps^4.
double stokes::taylor_term(int j, const std::array<double, 5>& x, int n) const {
  const double ch = cosh_jkd_[j - 1];
  const double sh = sinh_jkd_[j - 1];
  const double x1 = x[0], x2 = x[1], x3 = x[2], x4 = x[3];
  switch (n) {
    case 0:
      return ch;
    case 1:
      return x1 * sh;
    case 2:
      return x2 * sh + (x1 * x1 / 2.0) * ch;
    case 3:
      return (x1 * x1 * x1 / 6.0 + x3) * sh + x1 * x2 * ch;
    case 4:
      return (x1 * x1 * x1 * x1 / 24.0 + x1 * x3 + x2 * x2 / 2.0) * ch + (x1 * x1 * x2 / 2.0 + x4) * sh;
    default:
      return 0.0;
  }
}

double stokes::vertical_taylor_term(int j, const stokes_terms& eta5, int n) const {
  std::array<double, 5> x{};
  double eps_m = 1.0;
  for (int m = 0; m < 5; ++m) {
    eps_m *= eps_;
    x[m] = j * k_ * eta5[m] / eps_m;
  }
  return taylor_term(j, x, n);
}

stokes_terms stokes::psi_terms(double t, double x, double y, int order) const {
  check_order(order);
  const double theta = phase(t, x, y, order);
  const double scale = c_[0] * std::sqrt(g_ / (k_ * k_ * k_));
  std::array<double, 5> cos_l{};
  for (int l = 1; l <= 5; ++l) cos_l[l - 1] = std::cos(l * theta);
  // T[j-1][n]: coefficient of eps^n of the vertical factor of harmonic j on the surface. The
  // surface harmonics are formed from the elevation coefficients directly (X_m = j k eta_m/eps^m
  // without the division, which a vanishing eps^m would spoil).
  double taylor[5][5] = {};
  for (int j = 1; j <= order; ++j) {
    const std::array<double, 5> xj = surface_harmonics(j, cos_l, order);
    for (int n = 0; n < order; ++n) taylor[j - 1][n] = taylor_term(j, xj, n);
  }
  stokes_terms psi{};
  double eps_i = 1.0;
  for (int i = 1; i <= order; ++i) {
    eps_i *= eps_;
    double sum = 0.0;
    for (int j = 1; j <= i; ++j) {
      double coefficient = 0.0;
      for (int l = j; l <= i; ++l) coefficient += a_[l - 1][j - 1] * taylor[j - 1][i - l];
      sum += coefficient * std::sin(j * theta);
    }
    psi[i - 1] = scale * eps_i * sum;
  }
  return psi;
}

double stokes::evaluate_on_grid(const_field_view x, const_field_view y, field_view eta, field_view psi,
                                field_view phi0) const {
  assert(y.nx() == x.nx() && y.ny() == x.ny());
  assert(eta.nx() == x.nx() && eta.ny() == x.ny());
  assert(psi.nx() == x.nx() && psi.ny() == x.ny());
  assert(phi0.nx() == x.nx() && phi0.ny() == x.ny());
  check_order(order_);
  auto sum = [](const stokes_terms& terms) {
    double s = 0.0;
    for (double v : terms) s += v;
    return s;
  };
  for (std::size_t n = 0; n < x.size(); ++n) {
    eta[n] = sum(eta_terms(0.0, x[n], y[n], order_));
    psi[n] = sum(psi_terms(0.0, x[n], y[n], order_));
    phi0[n] = sum(phi_terms(0.0, x[n], y[n], 0.0, order_));
  }
  return omega(order_);
}

}  // namespace nerix
