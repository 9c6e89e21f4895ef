#include "regular_waves/streamfunction.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

#include "framework/fatal.hpp"
#include "framework/listing.hpp"
#include "framework/stop_request.hpp"
#include "numerics/dispersion.hpp"
#include "numerics/fft.hpp"
#include "regular_waves/wave_limits.hpp"

// LAPACK: solution of a dense system A X = B by LU factorisation with partial pivoting.
extern "C" void dgesv_(const int* n, const int* nrhs, double* a, const int* lda, int* ipiv, double* b,
                       const int* ldb, int* info);

namespace nerix {

namespace {

constexpr double pi = 3.141592653589793;

// The largest rise of a surface on the way from its first value (the crest) to its last (the
// trough): zero for a surface that falls monotonically.
double largest_rise(std::span<const double> surface) {
  double lowest = surface.front();
  double rise = 0.0;
  for (double z : surface) {
    rise = std::max(rise, z - lowest);
    lowest = std::min(lowest, z);
  }
  return rise;
}

}  // namespace

streamfunction::streamfunction(double height, double k, double direction, int n_terms, double depth, double g)
    : k_(k), n_terms_(n_terms) {
  if (height <= 0.0) runtime_error_stop(": Wave height must be larger than zero.");
  assert(n_terms >= 1);  // the input check asks for at least one Fourier term
  const int n = n_terms;
  // At infinite depth a depth of 100 wavelengths/(2 pi): there every harmonic has decayed to
  // e^-100 at the bed, and the finite-depth equations hold unchanged.
  depth_ = depth <= 0.0 ? 100.0 / k : depth;
  theta_ = direction * pi / 180.0;
  h_over_d_ = height / depth_;
  kd_ = depth_ * k;
  c0_ = std::sqrt(std::tanh(kd_) / kd_);
  n_equations_ = 2 * n + 4;
  if (h_over_d_ < streamfunction_lowest_wave) refuse_too_low(height, depth <= 0.0);
  shape_tolerance_ = tolerance_ * std::min(1.0, h_over_d_ / streamfunction_low_wave);

  // Steeper waves (relative to the limiting steepness, which scales with tanh(kd)/kd) are reached
  // in more height steps.
  const double a = 2.0 * pi * c0_ * c0_;
  n_steps_ = h_over_d_ > 0.75 * a ? 10 : h_over_d_ > 0.65 * a ? 5 : 3;

  jkd_.resize(n);
  for (int j = 1; j <= n; ++j) jkd_[j - 1] = j * kd_;
  x_colloc_.resize(n + 1);
  for (int m = 0; m <= n; ++m) x_colloc_[m] = m * pi / (n * kd_);

  solution_.assign(n_equations_, 0.0);
  const double err = newton_solve(solution_, n_steps_);
  check_single_crest();
  print_line("Fenton optimization converged: error <", err);

  // Surface height above the bed over one wavelength: the wave is symmetric about the trough.
  const int n2 = 2 * n;
  std::vector<double> surface(n2);
  for (int i = 0; i <= n; ++i) surface[i] = solution_[n + 1 + i];
  for (int i = n + 1; i < n2; ++i) surface[i] = surface[n2 - i];

  // In the fixed frame the potential is sum_j B_j cosh(j kd Z)/cosh(j kd) sin(j kd X): its
  // harmonics at the mean level Z = 1 and on the surface Z = eta.
  phi_surface_.assign(n2, 0.0);
  phi_mean_level_.assign(n2, 0.0);
  for (int j = 1; j <= n; ++j) {
    const double b = solution_[j];
    for (int i = 0; i < n2; ++i) {
      const double s = b * std::sin(static_cast<double>(j) * i * pi / n);
      phi_mean_level_[i] += s;
      phi_surface_[i] += cosh_ratio(jkd_[j - 1] * surface[i], jkd_[j - 1] * 1.0) * s;
    }
  }
  omega_ = solution_[0] * k * std::sqrt(g * depth_);

  // Dimensions back; the elevation about the mean level.
  const double phi_scale = depth_ * std::sqrt(g * depth_);
  double mean = 0.0;
  eta_.resize(n2);
  for (int i = 0; i < n2; ++i) {
    eta_[i] = surface[i] * depth_;
    phi_surface_[i] *= phi_scale;
    phi_mean_level_[i] *= phi_scale;
  }
  for (double e : eta_) mean += e;
  mean /= n2;
  for (double& e : eta_) e -= mean;
}

// A steady wave of permanent form has one crest and one trough per wavelength, its surface
// falling all the way from the crest (eta_0) to the trough (eta_N). In shallow water close to the
// highest wave the height steps can instead lead the iteration to a wave of a third (or another
// part) of the length, several crests per wavelength, which satisfies every equation, the
// crest-to-trough height included, and is not the wave asked for; such a second crest rises by
// more than half the height. A series that is short for a long flat trough leaves ripples there:
// up to a few 1e-4 of the height in waves that are otherwise sound, which a rise within the 1 % to
// which the computed height is held lets pass, and secondary crests at a very low order, which a
// higher order removes. The samples tell all: a crest pattern too short to show in them is beyond
// the N harmonics, and the swing of the series between them is held to the height by
// `check_computed_height`.
void streamfunction::check_single_crest() const {
  const int n = n_terms_;
  const double rise = largest_rise(std::span<const double>(solution_).subspan(n + 1, n + 1));
  if (rise > computed_height_tolerance * h_over_d_) {
    print_line("Error: The stream-function iteration converged to another wave than the one asked for:");
    print_line("       its surface has more than one crest per wavelength, rising again by ",
               free_form_rounded(rise * depth_, 4), " m between crest and trough.");
    print_line(
        "       A higher order may serve, or, in shallow water close to the highest wave, only a lower");
    print_line("       wave_height.");
    error_stop();
  }
}

// Near zero height the steady-wave equations lose the wave speed: it enters them only through
// the wave's own terms, so the Newton matrix becomes singular in proportion to H/d, and the
// round-off of the uniform-flow quantities (B0, Q, R, all of order 1) grows in inverse
// proportion to it. Measured from deep to shallow water and orders 2 to 64: a few 1e-7 of the
// wave speed at 1e-10 depths, the iteration's tolerance and no convergence at about 1e-11;
// 1e-9 keeps a margin, where the surface heights, counted from the bed, still hold the wave to
// 7 digits.
void streamfunction::refuse_too_low(double height, bool infinite_depth) const {
  print_line("Error: wave_height = ", height,
             " is too low for the stream-function solution in double precision:");
  print_line("       it counts its heights from the bed (depth ", free_form_rounded(depth_, 6),
             infinite_depth ? " m, 100/k at infinite depth)" : " m)", ", and below");
  print_line("       ", free_form(streamfunction_lowest_wave), " of the depth (",
             free_form_rounded(streamfunction_lowest_wave * depth_, 6),
             " m) round-off takes over the wave speed it solves for.");
  print_line("       Linear theory serves a wave this low: solver = 'Stokes' with order = 1.");
  error_stop();
}

void streamfunction::initial_guess(std::span<double> x, double h1) const {
  assert(static_cast<int>(x.size()) == n_equations_);
  const int n = n_terms_;
  std::fill(x.begin(), x.end(), 0.0);
  x[0] = c0_;
  x[1] = -h1 / (4.0 * kd_ * c0_);
  for (int m = 0; m <= n; ++m) x[n + 1 + m] = 1.0 + (h1 / 2.0) * std::cos(m * pi / n);
  x[2 * n + 2] = c0_;
  x[2 * n + 3] = 1.0 + c0_ * c0_ / 2.0;
}

void streamfunction::residual_and_jacobian(std::span<const double> x, double h_target, std::span<double> f,
                                           std::span<double> jac) const {
  const int n = n_terms_;
  const int ne = n_equations_;
  assert(static_cast<int>(x.size()) == ne && static_cast<int>(f.size()) == ne);
  assert(jac.size() == static_cast<std::size_t>(ne) * static_cast<std::size_t>(ne));
  std::fill(jac.begin(), jac.end(), 0.0);
  auto j_at = [&](int row, int col) -> double& {
    return jac[static_cast<std::size_t>(row) + static_cast<std::size_t>(ne) * static_cast<std::size_t>(col)];
  };
  const double b0 = x[0];
  const double q = x[2 * n + 2];
  const double r = x[2 * n + 3];

  // Per collocation point: S_j, C_j, cos and sin of the harmonics.
  std::vector<double> s(n), c(n), cs(n), sn(n);
  for (int m = 0; m <= n; ++m) {
    const double eta_m = x[n + 1 + m];
    double u = -b0;
    double v = 0.0;
    double psi = 0.0;
    double du = 0.0;  // d u/d eta
    double dv = 0.0;  // d v/d eta
    for (int j = 1; j <= n; ++j) {
      const double jkd = jkd_[j - 1];
      const double bj = x[j];
      s[j - 1] = sinh_cosh_ratio(jkd * eta_m, jkd);
      c[j - 1] = cosh_ratio(jkd * eta_m, jkd);
      const double angle = static_cast<double>(j) * m * pi / n;
      cs[j - 1] = std::cos(angle);
      sn[j - 1] = std::sin(angle);
      u += jkd * bj * c[j - 1] * cs[j - 1];
      v += jkd * bj * s[j - 1] * sn[j - 1];
      psi += bj * s[j - 1] * cs[j - 1];
      du += jkd * jkd * bj * s[j - 1] * cs[j - 1];
      dv += jkd * jkd * bj * c[j - 1] * sn[j - 1];
    }
    // Kinematic condition: the surface is the streamline psi = -Q.
    const int rk = m;
    f[rk] = q - b0 * eta_m + psi;
    j_at(rk, 0) = -eta_m;
    for (int j = 1; j <= n; ++j) j_at(rk, j) = s[j - 1] * cs[j - 1];
    j_at(rk, n + 1 + m) = u;
    j_at(rk, 2 * n + 2) = 1.0;
    // Dynamic condition: Bernoulli's equation on the surface.
    const int rd = n + 1 + m;
    f[rd] = 0.5 * (u * u + v * v) + eta_m - r;
    j_at(rd, 0) = -u;
    for (int j = 1; j <= n; ++j) {
      const double jkd = jkd_[j - 1];
      j_at(rd, j) = jkd * (u * c[j - 1] * cs[j - 1] + v * s[j - 1] * sn[j - 1]);
    }
    j_at(rd, n + 1 + m) = 1.0 + u * du + v * dv;
    j_at(rd, 2 * n + 3) = -1.0;
  }

  // Mean surface height over the wavelength (trapezoidal rule over the half wave) is 1.
  const int rm = 2 * n + 2;
  double mean = 0.5 * x[n + 1] + 0.5 * x[2 * n + 1];
  for (int m = 1; m < n; ++m) mean += x[n + 1 + m];
  f[rm] = mean / n - mean_level_;
  j_at(rm, n + 1) = 1.0 / (2.0 * n);
  for (int m = 1; m < n; ++m) j_at(rm, n + 1 + m) = 1.0 / n;
  j_at(rm, 2 * n + 1) = 1.0 / (2.0 * n);

  // Crest-to-trough height.
  const int rh = 2 * n + 3;
  f[rh] = x[n + 1] - x[2 * n + 1] - h_target;
  j_at(rh, n + 1) = 1.0;
  j_at(rh, 2 * n + 1) = -1.0;
}

double streamfunction::newton_solve(std::span<double> x, int n_steps) const {
  const int n = n_terms_;
  const int ne = n_equations_;
  assert(static_cast<int>(x.size()) == ne);
  const std::size_t ne2 = static_cast<std::size_t>(ne) * static_cast<std::size_t>(ne);
  std::vector<double> f(ne), jac(ne2), a(ne2);
  std::vector<int> pivots(ne);

  initial_guess(x, h_over_d_ / n_steps);
  double err = 0.0;
  double shape_err = 0.0;  // largest correction of B_1..B_N and the surface heights
  for (int step = 1; step <= n_steps; ++step) {
    const double h_target = step * h_over_d_ / n_steps;
    for (int iteration = 1;; ++iteration) {
      // Each iteration factorises a dense system of 2N + 4 equations, long for a high order.
      poll_stop_request();
      residual_and_jacobian(x, h_target, f, jac);
      // Newton: J dx = -F, solved as (-J) dx = F; the correction overwrites F.
      for (std::size_t e = 0; e < ne2; ++e) a[e] = -jac[e];
      const int nrhs = 1;
      int info = 0;
      dgesv_(&ne, &nrhs, a.data(), &ne, pivots.data(), f.data(), &ne, &info);
      if (info != 0) {
        print_line("Error in LAPACK dgesv, info = ", info);
        error_stop();
      }
      bool finite = true;
      err = 0.0;
      shape_err = 0.0;
      for (int e = 0; e < ne; ++e) {
        x[e] += relaxation_ * f[e];
        finite = finite && std::isfinite(f[e]);
        err = std::max(err, std::abs(f[e]));
        if (e >= 1 && e <= 2 * n + 1) shape_err = std::max(shape_err, std::abs(f[e]));
      }
      // A correction that is not finite would poison the state while every test below passes
      // (comparisons with NaN are false): the iteration has broken down.
      if (!finite) {
        print_line("Error: Optimization did not converge.");
        print_line("error = ", std::numeric_limits<double>::quiet_NaN());
        error_stop();
      }
      const auto [lowest, highest] = std::minmax_element(x.begin() + (n + 1), x.begin() + (2 * n + 2));
      if (*highest > 2.0) {
        print_line("Error: Optimization did not converge.");
        print_line("max(eta)/depth = ", *highest, " in iteration ", iteration);
        error_stop();
      }
      if (*lowest < 0.1) {
        print_line("Error: Optimization did not converge.");
        print_line("min(eta)/depth = ", *lowest, " in iteration ", iteration);
        error_stop();
      }
      // An intermediate height step that runs out of iterations hands on what it reached; only
      // the last step's correction decides success.
      if ((err < tolerance_ && shape_err < shape_tolerance_) || iteration + 1 > max_iterations_) break;
    }
  }
  if (err > tolerance_ || shape_err > shape_tolerance_) {
    print_line("Error: Optimization did not converge.");
    // The correction that missed its tolerance: the largest, or that of the wave's shape.
    print_line("error = ", err > tolerance_ ? err : shape_err);
    error_stop();
  }
  return err;
}

std::pair<double, double> streamfunction::crest_to_trough_heights() const {
  // The samples are symmetric about the crest (eta_i = eta_{2N-i}), so the interpolant is the
  // cosine series eta(phi) = sum_{j=0..N} w_j a_j cos(j phi) with a_j = (1/2N) sum_i eta_i
  // cos(j i pi/N) and w_j = 2 but for j = 0 and the Nyquist term j = N; even in phi, so half a
  // wavelength holds the extremes of its harmonics below the Nyquist term. 16 samples per grid
  // interval find them to well within the percent that matters.
  const int n = n_terms_;
  const int n2 = 2 * n;
  std::vector<double> a(static_cast<std::size_t>(n) + 1, 0.0);
  for (int j = 0; j <= n; ++j) {
    poll_stop_request();
    double sum = 0.0;
    for (int i = 0; i < n2; ++i) sum += eta_[static_cast<std::size_t>(i)] * std::cos(pi * j * i / n);
    a[static_cast<std::size_t>(j)] = (j == 0 || j == n ? 1.0 : 2.0) * sum / n2;
  }
  const int samples = 16 * n;
  double highest = -std::numeric_limits<double>::infinity();
  double lowest = std::numeric_limits<double>::infinity();
  for (int p = 0; p <= samples; ++p) {
    poll_stop_request();  // 16 N samples of N harmonics each: long for a high order
    const double phi = pi * p / samples;
    double eta = 0.0;
    for (int j = 0; j < n; ++j) eta += a[static_cast<std::size_t>(j)] * std::cos(j * phi);
    highest = std::max(highest, eta);
    lowest = std::min(lowest, eta);
  }
  const double travelling = highest - lowest;
  const double nyquist = std::abs(a[static_cast<std::size_t>(n)]);
  return {std::max(travelling - 2.0 * nyquist, 0.0), travelling + 2.0 * nyquist};
}

double streamfunction::evaluate_on_grid(const_field_view x, const_field_view y, field_view eta,
                                        field_view phi_surface, field_view phi_mean_level) const {
  assert(y.nx() == x.nx() && y.ny() == x.ny());
  assert(eta.nx() == x.nx() && eta.ny() == x.ny());
  assert(phi_surface.nx() == x.nx() && phi_surface.ny() == x.ny());
  assert(phi_mean_level.nx() == x.nx() && phi_mean_level.ny() == x.ny());
  const int n2 = 2 * n_terms_;
  if (x.ny() == 1 && x.nx() == n2) {
    // The grid of the regular-wave model spans one wavelength in 2N points: its points are the
    // sample points.
    std::copy(eta_.begin(), eta_.end(), eta.data());
    std::copy(phi_surface_.begin(), phi_surface_.end(), phi_surface.data());
    std::copy(phi_mean_level_.begin(), phi_mean_level_.end(), phi_mean_level.data());
    return omega_;
  }
  // The trigonometric interpolant of the 2N samples of each quantity (harmonics 0..N, the last
  // the Nyquist term of the samples), evaluated along the direction of travel.
  const int nh = n_terms_ + 1;
  std::vector<complex> c_eta(nh), c_surface(nh), c_mean(nh);
  fft_1d_forward(c_eta, n2, eta_);
  fft_1d_forward(c_surface, n2, phi_surface_);
  fft_1d_forward(c_mean, n2, phi_mean_level_);
  std::fill(eta.span().begin(), eta.span().end(), 0.0);
  std::fill(phi_surface.span().begin(), phi_surface.span().end(), 0.0);
  std::fill(phi_mean_level.span().begin(), phi_mean_level.span().end(), 0.0);
  for (int j = 0; j < nh; ++j) {
    poll_stop_request();  // one harmonic over the whole grid at a time
    const double jk = j == 0 ? 0.0 : jkd_[j - 1] / depth_;
    const double kappa_x = jk * std::cos(theta_);
    const double kappa_y = jk * std::sin(theta_);
    const double w = (j == 0 || j == n_terms_) ? 1.0 : 2.0;
    for (std::size_t p = 0; p < x.size(); ++p) {
      const double phase = kappa_x * x[p] + kappa_y * y[p];
      const double cp = std::cos(phase);
      const double sp = std::sin(phase);
      eta[p] += w * (c_eta[j].real() * cp - c_eta[j].imag() * sp);
      phi_surface[p] += w * (c_surface[j].real() * cp - c_surface[j].imag() * sp);
      phi_mean_level[p] += w * (c_mean[j].real() * cp - c_mean[j].imag() * sp);
    }
  }
  return omega_;
}

}  // namespace nerix
