#include "physics/depth.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "framework/fatal.hpp"
#include "framework/format.hpp"
#include "framework/listing.hpp"
#include "framework/stop_request.hpp"
#include "framework/text.hpp"
#include "numerics/dispersion.hpp"
#include "numerics/finite.hpp"
#include "numerics/interpolation.hpp"
#include "numerics/wide_loop.hpp"
#include "physics/data_table.hpp"

// LAPACK: selected eigenvalues and eigenvectors of a real symmetric tridiagonal matrix.
extern "C" void dstevx_(const char* jobz, const char* range, const int* n, double* d, double* e,
                        const double* vl, const double* vu, const int* il, const int* iu,
                        const double* abstol, int* m, double* w, double* z, const int* ldz, double* work,
                        int* iwork, int* ifail, int* info);

namespace nerix {
namespace {

complex times_i(complex z) { return {-z.imag(), z.real()}; }

// Determinant of the 3x3 matrix with columns a, b, c, expanded in full.
double det3(const double a[3], const double b[3], const double c[3]) {
  return a[0] * (b[1] * c[2] - c[1] * b[2]) - b[0] * (a[1] * c[2] - c[1] * a[2]) +
         c[0] * (a[1] * b[2] - b[1] * a[2]);
}

// Values at a depth h for the local peak wavenumber kp: tanh(kp h), the frequency and the group
// velocity.
struct depth_response {
  double t, w, c;
};
depth_response response_at_depth(double g, double kp, double h) {
  const double kh = kp * h;
  const double t = std::tanh(kh);
  const double w = std::sqrt(g * kp * t);
  const double c = (g * 0.5) * (t + kh / (std::cosh(kh) * std::cosh(kh))) / w;
  return {t, w, c};
}

// Reference depths closer than this fraction of the depth range to the deepest or the shallowest
// depth make the weight fit of method 2 singular.
constexpr double singular_fraction = 1e-6;

// Depths that agree to 12 digits are one depth: interpolating a flat table leaves its depths a
// few units of the last digit apart.
constexpr double flat_tolerance = 1e-12;

// The weights of method 2 come from the responses (tanh(kp h), frequency, group velocity) of the
// three depths by Cramer's rule, which loses about u/V of their accuracy to rounding, V being the
// determinant over the product of the column lengths (1 for orthogonal columns) and u the unit
// roundoff. Below this volume the weights could be wrong from the second digit on: the responses
// of the three depths are too alike to be told apart (a depth that varies too little, or water
// deep at all three depths for the peak wave).
constexpr double smallest_volume = 1e-14;

// The bathymetry holds water depths. A depth of zero or less is dry land (or a slip of sign) on
// which neither method has water to carry a wave; a depth beyond the range of the 4-byte reals
// (the limit of the depth H) is no depth of water, and would silently turn the table into deep
// water everywhere.
std::string water_depth_problem(double, double h) {
  if (!(h > 0.0)) return "the depth " + free_form(h) + " is not positive; the table must hold water depths.";
  if (!fits_binary32(h))
    return "the depth " + free_form(h) +
           " is beyond the range of the 4-byte reals, as the depth H may not be.";
  return {};
}

// When x[i] is not above x[i-1], the index of the one of the two that breaks the order: the one
// whose removal leaves its neighbours in order while the other's does not (a stray x far above
// the rest breaks it before the line that follows it, one far below on its own line). Evidence
// from a neighbour counts over the mere lack of one at an end of the table; when both or neither
// would do, the later one is named.
std::size_t out_of_order_index(const std::vector<double>& x, std::size_t i) {
  const int earlier_wrong = i == 1 ? 1 : (x[i - 2] < x[i] ? 2 : 0);
  const int later_wrong = i + 1 == x.size() ? 1 : (x[i - 1] < x[i + 1] ? 2 : 0);
  return earlier_wrong > later_wrong ? i - 1 : i;
}

// The interpolation onto the grids refuses a table with fewer than two points, positions that do
// not increase strictly, or a grid x outside the table, in its own words but without knowing the
// file. Its checks are asked here before it, so that the refusal also names the file and the line
// to mend.
void check_table_fits_grids(const std::string& file, const two_column_table& table, const grid& plain,
                            const grid& dealiased) {
  std::vector<double> grid_x(plain.x_vector.begin(), plain.x_vector.end());
  grid_x.insert(grid_x.end(), dealiased.x_vector.begin(), dealiased.x_vector.end());
  const std::optional<interpolation_fault> fault = interp1_fault(table.first, grid_x);
  if (!fault) return;
  using kind = interpolation_fault::kind;
  switch (fault->what) {
    case kind::too_few_points:
      refuse_table(file, 0, fault->message);
    case kind::not_increasing: {
      const std::size_t i = fault->index;
      const std::size_t culprit = out_of_order_index(table.first, i);
      const std::size_t other = culprit == i ? i - 1 : i;
      refuse_table(file, table.line[culprit],
                   fault->message + " x = " + free_form(table.first[culprit]) + " on line " +
                       free_form(table.line[culprit]) + (culprit == i ? " is not above" : " is not below") +
                       " x = " + free_form(table.first[other]) + " on line " + free_form(table.line[other]) +
                       ".");
    }
    case kind::before_table:
      refuse_table(file, table.line[fault->index],
                   fault->message + " The table begins at x = " + free_form(table.first[fault->index]) +
                       ", after the first grid x = " + free_form(fault->point) + ".");
    case kind::after_table:
      refuse_table(file, table.line[fault->index],
                   fault->message + " The table ends at x = " + free_form(table.first[fault->index]) +
                       ", before the last grid x = " + free_form(fault->point) + ".");
  }
}

double length(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

}  // namespace

depth::depth(const input_parameters& input, const grid& plain, const grid& dealiased, fft_layer& fft)
    : grid_(dealiased),
      plain_(plain),
      fft_(fft),
      bathymetry_file_(rtrim(input.NML.BATHYMETRY_FILE)),
      alpha_depth_(input.NML.ALPHA_DEPTH),
      g_(input.NML.G),
      mb_(input.NML.VARDEPTH == 2 ? 0 : input.NML.MB),
      nd_(static_cast<std::size_t>(dealiased.nx) * static_cast<std::size_t>(dealiased.ny)),
      nh_(static_cast<std::size_t>(dealiased.nxh) * static_cast<std::size_t>(dealiased.ny)),
      depth_dealiased_(dealiased.nx, dealiased.ny),
      beta_(dealiased.nx, dealiased.ny),
      tanhkh0_(dealiased.nxh, dealiased.ny),
      sechkh0_(dealiased.nxh, dealiased.ny),
      derivative_hat_(dealiased.nxh, dealiased.ny),
      derivative_(dealiased.nx, dealiased.ny),
      derivative_bottom_(dealiased.nx, dealiased.ny),
      next_order_(dealiased.nx, dealiased.ny),
      term_hat_(dealiased.nxh, dealiased.ny),
      term_hat2_(dealiased.nxh, dealiased.ny),
      term_x1_(dealiased.nx, dealiased.ny),
      term_work_(dealiased.nx, dealiased.ny),
      term_sum_(dealiased.nx, dealiased.ny) {
  assert(fft.fft_nx_ext == dealiased.nx && fft.fft_ny_ext == dealiased.ny);
  const two_column_table table = read_two_column_table(bathymetry_file_, water_depth_problem);
  check_table_fits_grids(bathymetry_file_, table, plain, dealiased);
  const std::vector<double> h_dealiased = interp1(table.first, table.second, dealiased.x_vector);
  for (int j = 0; j < dealiased.ny; ++j)
    for (int i = 0; i < dealiased.nx; ++i) depth_dealiased_(i, j) = h_dealiased[static_cast<std::size_t>(i)];
  depth_x_ = interp1(table.first, table.second, plain.x_vector);

  const auto [lowest, highest] = std::minmax_element(depth_dealiased_.begin(), depth_dealiased_.end());
  h0_ = (*highest + *lowest) * 0.5;
  const double* k = grid_.k.data();
  for (std::size_t p = 0; p < nh_; ++p) {
    tanhkh0_[p] = std::tanh(h0_ * k[p]);
    sechkh0_[p] = 1.0 / std::cosh(h0_ * k[p]);
  }
  for (std::size_t p = 0; p < nd_; ++p) beta_[p] = h0_ - depth_dealiased_[p];
  check_bottom_series_order();  // before anything grows with MB

  // beta^l/l! of the bottom series (factorials in double precision: exact through 22!, and MB is
  // bounded so that neither they nor the powers overflow).
  if (mb_ > 0) {
    beta_terms_.assign(static_cast<std::size_t>(mb_), field2d(dealiased.nx, dealiased.ny));
    series_.assign(static_cast<std::size_t>(mb_), spectrum2d(dealiased.nxh, dealiased.ny));
    field2d power(dealiased.nx, dealiased.ny, 1.0);
    double factorial = 1.0;
    for (int l = 1; l <= mb_; ++l) {
      poll_stop_request();  // one term of the bottom series over the grid at a time
      factorial *= l;
      field2d& term = beta_terms_[static_cast<std::size_t>(l - 1)];
      for (std::size_t p = 0; p < nd_; ++p) {
        power[p] *= beta_[p];
        term[p] = power[p] / factorial;
      }
    }
  }
  reserve_orders(std::max(input.NML.M, 1));
}

// ---- The order of the bottom series of method 1 --------------------------------------------------

namespace {

// The largest n <= largest_double_factorial for which base^n, formed as the running product the
// series forms, is a finite double.
int largest_finite_power(double base) {
  double power = 1.0;
  for (int n = 1; n <= largest_double_factorial; ++n) {
    power *= base;
    if (!std::isfinite(power)) return n - 1;
  }
  return largest_double_factorial;
}

}  // namespace

// The series divides beta^n by n! and multiplies by |k|^n, each formed on its own (the running
// products beta^n, n! and |k|^n at every grid point and wavenumber). Its terms are of the size
// (|k| |beta|)^n/n! sech(|k| h0) <= 2 exp(|k| (|beta| - h0)) < 2, since |beta| < h0, but each
// factor must be a finite double on its own: past 170! a term is finite/inf = 0, and past the
// largest power inf/inf, not a number, which ends the run at its first step.
depth::series_bound depth::bottom_series_bound() const {
  double beta_max = 0.0;
  for (double b : beta_) beta_max = std::max(beta_max, std::abs(b));
  const double k_max = *std::max_element(grid_.k.begin(), grid_.k.end());
  const int by_beta = largest_finite_power(beta_max);
  const int by_k = largest_finite_power(k_max);
  series_bound bound;
  bound.mb = std::min({largest_double_factorial, by_beta, by_k});
  const std::string exceeds = " exceeds the largest double (1.8E+308).";
  if (bound.mb == largest_double_factorial) {
    bound.limit = "mb must not exceed 170.";
    bound.why = {
        "The bottom series of vardepth = 1 divides by n! for n up to mb, and 170! is the largest "
        "factorial a double holds."};
  } else if (bound.mb == by_beta) {
    const auto [lowest, highest] = std::minmax_element(depth_dealiased_.begin(), depth_dealiased_.end());
    bound.limit = "mb must not exceed " + free_form(bound.mb) +
                  " for the bathymetry of bathymetry_file = " + bathymetry_file_ + ".";
    bound.why = {
        "The bottom series of vardepth = 1 forms beta^n for n up to mb, beta = h0 - h the depth's deviation",
        "from the mean depth h0 = " + free_form_rounded(h0_, 6) + " m; the depths " +
            free_form_rounded(*lowest, 6) + " to " + free_form_rounded(*highest, 6) +
            " m that the file gives the grid make |beta| up to " + free_form_rounded(beta_max, 6) + " m,",
        "and its power " + free_form(bound.mb + 1) + exceeds};
  } else {
    bound.limit = "mb must not exceed " + free_form(bound.mb) + " on this grid.";
    bound.why = {
        "The bottom series of vardepth = 1 forms |k|^n for n up to mb, and at the largest wavenumber of the",
        "dealiased grid, k = " + free_form_rounded(k_max, 6) + " rad/m, its power " +
            free_form(bound.mb + 1) + exceeds};
  }
  return bound;
}

void depth::check_bottom_series_order() const {
  if (mb_ <= 0) return;
  const series_bound bound = bottom_series_bound();
  if (mb_ <= bound.mb) return;
  print_line("Error: mb = ", mb_, " is too large: ", bound.limit);
  for (const std::string& line : bound.why) print_line("       ", line);
  error_stop();
}

void depth::reserve_orders(int m) {
  if (m <= orders_) return;
  const grid& gd = grid_;
  // |k|^n as the running product |k| |k| ... (n factors), n = 0 .. max(m, MB).
  const int powers = std::max(m, mb_);
  if (static_cast<int>(k_power_.size()) < powers + 1) {
    k_power_.resize(static_cast<std::size_t>(powers + 1));
    k_power_[0] = field2d(gd.nxh, gd.ny, 1.0);
    if (powers >= 1) k_power_[1] = gd.k;
    for (int n = 2; n <= powers; ++n) {
      poll_stop_request();  // one power over the grid at a time
      field2d& kn = k_power_[static_cast<std::size_t>(n)];
      kn = k_power_[static_cast<std::size_t>(n - 1)];
      for (std::size_t p = 0; p < nh_; ++p) kn[p] *= gd.k[p];
    }
  }
  eta_terms_.resize(static_cast<std::size_t>(m - 1), field2d(gd.nx, gd.ny));
  flat_.resize(static_cast<std::size_t>(m), spectrum2d(gd.nxh, gd.ny));
  bottom_.resize(static_cast<std::size_t>(m), spectrum2d(gd.nxh, gd.ny));
  orders_ = m;
}

void depth::eta_terms(const_field_view eta, int m) {
  assert(eta.nx() == grid_.nx && eta.ny() == grid_.ny);
  const double* e = eta.data();
  double factorial = 1.0;
  for (int v = 1; v < m; ++v) {
    factorial *= v;
    double* term = eta_terms_[static_cast<std::size_t>(v - 1)].data();
    if (v == 1) {
      std::copy(e, e + nd_, term);
    } else {
      const double* previous = eta_terms_[static_cast<std::size_t>(v - 2)].data();
      // eta^v/v! = (eta^(v-1)/(v-1)!) eta / v
      for (std::size_t p = 0; p < nd_; ++p) term[p] = previous[p] * e[p] / v;
    }
  }
}

// ---- Method 1 -----------------------------------------------------------------------------------

// The no-flux condition on the bottom z = -h0 + beta(x), expanded in Taylor series about the
// mean bottom z = -h0, gives the bottom part order by order in beta:
//   |k| B^(n) = spectrum of d/dx[beta^n/n! d/dx D^(n-1) flat](-h0)
//             + sum_{l=1}^{n-1} d/dx[beta^l/l! d/dx D^(l-1) B^(n-l)](-h0),
// and d/dx is i|k| on the one-dimensional half layout, so B^(n) = i F[...] of the brackets.
void depth::vardepth1_term(const_spectrum_view f_hat, spectrum_view out) {
  assert(f_hat.data() != out.data());
  complex* result = out.data();
  if (mb_ <= 0) {
    std::fill(result, result + nh_, complex(0.0, 0.0));
    return;
  }
  const complex* f = f_hat.data();
  const double* sech = sechkh0_.data();
  const double* tanh0 = tanhkh0_.data();
  complex* s = term_hat_.data();
  complex* u = term_hat2_.data();
  double* x = term_work_.data();
  for (int n = 1; n <= mb_; ++n) {
    // Order n takes n transforms and MB orders about MB^2: a stop request is heard between
    // orders (also in the model's first evaluation, made in its set-up).
    poll_stop_request();
    complex* q = series_[static_cast<std::size_t>(n - 1)].data();
    const double* kn = k_power_[static_cast<std::size_t>(n)].data();
    const double* bn = beta_terms_[static_cast<std::size_t>(n - 1)].data();
    // The flat part: d/dx of its derivative n-1 at the mean bottom, |k|^(n-1) f_hat/cosh(|k| h0)
    // for even n-1; its odd derivatives vanish there.
    if (n % 2 == 1) {
      for (std::size_t p = 0; p < nh_; ++p) s[p] = times_i((sech[p] * kn[p]) * f[p]);
      fft_.fft_backward_ext_destructive(term_hat_, term_work_);
      for (std::size_t p = 0; p < nd_; ++p) x[p] = bn[p] * x[p];
      fft_.fft_forward_ext_into(term_work_, series_[static_cast<std::size_t>(n - 1)]);
      for (std::size_t p = 0; p < nh_; ++p) q[p] = times_i(q[p]);
    } else {
      std::fill(q, q + nh_, complex(0.0, 0.0));
    }
    // The lower bottom orders: d/dx of their derivative l-1 at the mean bottom, -|k|^(l-1)
    // tanh(|k| h0) B for even l-1 and |k|^(l-1) B for odd l-1.
    for (int l = 1; l < n; ++l) {
      const complex* ql = series_[static_cast<std::size_t>(n - l - 1)].data();
      const double* kl = k_power_[static_cast<std::size_t>(l)].data();
      const double* bl = beta_terms_[static_cast<std::size_t>(l - 1)].data();
      if (l % 2 == 1)
        for (std::size_t p = 0; p < nh_; ++p) s[p] = -times_i((tanh0[p] * kl[p]) * ql[p]);
      else
        for (std::size_t p = 0; p < nh_; ++p) s[p] = times_i(kl[p] * ql[p]);
      fft_.fft_backward_ext_destructive(term_hat_, term_work_);
      for (std::size_t p = 0; p < nd_; ++p) x[p] = bl[p] * x[p];
      fft_.fft_forward_ext_into(term_work_, term_hat2_);
      for (std::size_t p = 0; p < nh_; ++p) q[p] += times_i(u[p]);
    }
  }
  std::fill(result, result + nh_, complex(0.0, 0.0));
  for (int n = 1; n <= mb_; ++n) {
    const complex* q = series_[static_cast<std::size_t>(n - 1)].data();
    for (std::size_t p = 0; p < nh_; ++p) result[p] += q[p];
  }
}

void depth::vertical_velocity_vardepth1(std::span<double> w, const_field_view eta,
                                        const_spectrum_view psi_hat, int m) {
  if (m < 1) return;
  reserve_orders(m);
  assert(w.size() >= static_cast<std::size_t>(m) * nd_);
  assert(psi_hat.nx() == grid_.nxh && psi_hat.ny() == grid_.ny);
  std::fill(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(m) * nd_), 0.0);
  eta_terms(eta, m);
  std::copy(psi_hat.data(), psi_hat.data() + nh_, flat_[0].data());
  const bool bottom = mb_ > 0;
  if (bottom) vardepth1_term(flat_[0], bottom_[0]);

  const double* tanh0 = tanhkh0_.data();
  const double* sech = sechkh0_.data();
  complex* s = derivative_hat_.data();
  const double* sf = derivative_.data();
  const double* sb = derivative_bottom_.data();
  double* r = next_order_.data();
  for (int order = 1; order <= m; ++order) {
    double* wm = w.data() + static_cast<std::size_t>(order - 1) * nd_;
    const bool next = order < m;
    if (next) std::fill(r, r + nd_, 0.0);
    for (int v = 0; v < order; ++v) {
      // Derivative v+1 of potential order order-v at z = 0: |k|^(v+1) tanh(|k| h0) F for odd
      // derivatives with the bottom part |k|^(v+1) B/cosh(|k| h0); |k|^(v+1) F for even ones.
      const std::size_t q = static_cast<std::size_t>(order - v - 1);
      const complex* f = flat_[q].data();
      const double* kn = k_power_[static_cast<std::size_t>(v + 1)].data();
      const bool odd_derivative = v % 2 == 0;
      if (odd_derivative)
        for (std::size_t p = 0; p < nh_; ++p) s[p] = (tanh0[p] * kn[p]) * f[p];
      else
        for (std::size_t p = 0; p < nh_; ++p) s[p] = kn[p] * f[p];
      fft_.fft_backward_ext_destructive(derivative_hat_, derivative_);
      const bool with_bottom = bottom && odd_derivative;
      if (with_bottom) {
        const complex* b = bottom_[q].data();
        for (std::size_t p = 0; p < nh_; ++p) s[p] = (sech[p] * kn[p]) * b[p];
        fft_.fft_backward_ext_destructive(derivative_hat_, derivative_bottom_);
      }
      if (v == 0) {
        if (with_bottom)
          for (std::size_t p = 0; p < nd_; ++p) wm[p] += sf[p] + sb[p];
        else
          for (std::size_t p = 0; p < nd_; ++p) wm[p] += sf[p];
      } else {
        const double* ev = eta_terms_[static_cast<std::size_t>(v - 1)].data();
        if (with_bottom)
          for (std::size_t p = 0; p < nd_; ++p) wm[p] += ev[p] * (sf[p] + sb[p]);
        else
          for (std::size_t p = 0; p < nd_; ++p) wm[p] += ev[p] * sf[p];
      }
      // The surface condition of the next order takes the flat part alone.
      if (next) {
        const double* ev1 = eta_terms_[static_cast<std::size_t>(v)].data();
        for (std::size_t p = 0; p < nd_; ++p) r[p] -= ev1[p] * sf[p];
      }
    }
    if (next) {
      fft_.fft_forward_ext_into(next_order_, flat_[static_cast<std::size_t>(order)]);
      if (bottom)
        vardepth1_term(flat_[static_cast<std::size_t>(order)], bottom_[static_cast<std::size_t>(order)]);
    }
  }
}

// ---- Method 2 -----------------------------------------------------------------------------------

void depth::setup(double omegap) {
  if (!(omegap > 0.0) || !std::isfinite(omegap)) {
    print_line("Invalid peak frequency omegap, check initial condition or influxing signal.");
    error_stop();
  }
  const blend_depths d = three_depths();
  fit_weights(omegap, d);
  fill_flat_depth_tables(d);
  set_up_ = true;
  check_blend(omegap, d.hmax, d.href, d.hmin);
}

depth::blend_depths depth::three_depths() const {
  const auto [lowest, highest] = std::minmax_element(depth_dealiased_.begin(), depth_dealiased_.end());
  const double hmax = *highest;
  const double hmin = *lowest;
  return {hmax, (hmin - hmax) * alpha_depth_ + hmax, hmin};
}

void depth::fit_weights(double omegap, const blend_depths& d) {
  const grid& gd = grid_;
  coef_hmax_.resize(gd.nx, gd.ny, 0.0);
  coef_href_.resize(gd.nx, gd.ny, 0.0);
  coef_hmin_.resize(gd.nx, gd.ny, 0.0);
  if (d.hmax - d.hmin <= flat_tolerance * d.hmax) {
    // A flat bottom: the three flat responses coincide with the local one.
    coef_href_.fill(1.0);
    return;
  }
  const double range = d.hmax - d.hmin;
  if (std::abs(d.href - d.hmax) <= singular_fraction * range ||
      std::abs(d.href - d.hmin) <= singular_fraction * range) {
    print_line(
        "Error: With vardepth = 2 the reference depth must differ from the smallest and the largest "
        "depth; alpha_depth must not be 0 or 1.");
    error_stop();
  }
  const double g = g_;
  for (std::size_t p = 0; p < nd_; ++p) {
    if (p % 4096 == 0) poll_stop_request();  // a dispersion relation solved at every point
    const double h = depth_dealiased_[p];
    const double kp = wavenumber_from_omega(omegap, h, g);
    const double kh = kp * h;
    const double t = std::tanh(kh);
    const double rhs[3] = {t, omegap, (g * 0.5) * (t + kh / (std::cosh(kh) * std::cosh(kh))) / omegap};
    const depth_response rmax = response_at_depth(g, kp, d.hmax);
    const depth_response rref = response_at_depth(g, kp, d.href);
    const depth_response rmin = response_at_depth(g, kp, d.hmin);
    const double col_max[3] = {rmax.t, rmax.w, rmax.c};
    const double col_ref[3] = {rref.t, rref.w, rref.c};
    const double col_min[3] = {rmin.t, rmin.w, rmin.c};
    // Cramer's rule.
    const double det = det3(col_max, col_ref, col_min);
    if (!(std::abs(det) >= smallest_volume * length(col_max) * length(col_ref) * length(col_min))) {
      print_line("Error: The depth in the bathymetry file ", bathymetry_file_,
                 " cannot be weighted for vardepth = 2: at x = ", gd.x[p], " the depths ", d.hmin, " to ",
                 d.hmax,
                 " answer alike to the peak wave (the depth varies too little, or the water is deep for"
                 " the peak wave at every depth); use vardepth = 1.");
      error_stop();
    }
    coef_hmax_[p] = det3(rhs, col_ref, col_min) / det;
    coef_href_[p] = det3(col_max, rhs, col_min) / det;
    coef_hmin_[p] = det3(col_max, col_ref, rhs) / det;
  }
}

void depth::fill_flat_depth_tables(const blend_depths& d) {
  // tanh(h |k|)/|k| is set to 1.0 at the zero wavenumber (its value there never matters: the
  // operator differentiates in x before and after it).
  const grid& gd = grid_;
  auto tables = [&](double h, field2d& t, field2d& tk) {
    t.resize(gd.nxh, gd.ny);
    tk.resize(gd.nxh, gd.ny);
    for (std::size_t p = 0; p < nh_; ++p) {
      t[p] = std::tanh(h * gd.k[p]);
      tk[p] = gd.k[p] > 0.0 ? t[p] / gd.k[p] : 1.0;
    }
  };
  tables(d.hmax, tanhkh_max_, tanhkh_k_max_);
  tables(d.href, tanhkh_ref_, tanhkh_k_ref_);
  tables(d.hmin, tanhkh_min_, tanhkh_k_min_);
}

// ---- Can the blend carry waves? ------------------------------------------------------------------
//
// The weights are fitted at the local peak wavenumber alone. At another wavenumber k the blend
// with the weights of a point x gives the local dispersion omega^2 = g k b(x, k),
//   b(x, k) = a_max(x) tanh(hmax k) + a_ref(x) tanh(href k) + a_min(x) tanh(hmin k),
// where the depth itself gives b = tanh(h(x) k). When the three depths answer alike to a short
// peak wave, the weights grow and alternate in sign, and b turns negative at the long waves below
// the local peak wavenumber (on the sandbank of 30 to 12 m with a peak period of 4 s, b = -0.65
// at k = 0.025 rad/m, a tenth of the peak wavenumber). omega^2 < 0 is a wave that grows instead
// of travelling.
//
// b < 0 at some x is a local picture: the model's waves grow only when its linear operator, on
// the whole domain, has a negative eigenvalue. A dip narrow in x for a long wave does not make
// one: on the same sandbank with peak periods of 4.8 and 4.85 s, b dips to -0.01 and -0.003 on
// about 100 m of the bank's flanks for waves 500 m long and longer, and the runs stay steady for
// 600 s, while at 4.5 s the operator has a mode that grows e-fold in 14 s and the run blows up.
// Nor does b >= 0 everywhere rule a growing mode out: the operator weights and differentiates in
// turn, and where large weights of alternate signs change abruptly along x (a steep slope of the
// bed: 50 to 32.6 m over 18.7 m, 256 points over 633 m, with a peak period of 4.33 s, weights up
// to 45) it has a negative eigenvalue while b stays positive at every point and wavenumber, and
// the run blows up within 90 s. Hence the operator's smallest eigenvalue decides, by a Lanczos
// search (`growing_mode`) over every bed that is not flat; b over every point and wavenumber,
// cheap, names the dip that explains a growing wave, or that is there without one.
//
// The wavenumbers are those of the plain grid up to its kxmax: the model's state carries no
// others. The dealiased grid's higher wavenumbers appear only inside the products and are cut
// off on the way back; a blend negative only there (a lab flume of 1.04 m with a shoal of
// 0.026 m, 768 points over 64 m, b = -0.45 between kxmax and the dealiased kmax) runs steadily,
// and its operator has no negative eigenvalue.

namespace {

// A blend below zero by less than this fraction of the size of its terms is rounding.
constexpr double blend_rounding = 1e-12;

// Whether b = a_max t_max + a_ref t_ref + a_min t_min is below zero beyond rounding at any of the
// wavenumbers 1 .. nk-1: one pass without branches (it runs over every point and wavenumber).
NERIX_WIDE_LOOP bool dips_below_zero(double a_max, double a_ref, double a_min, const double* t_max,
                                     const double* t_ref, const double* t_min, std::size_t nk) {
  int below = 0;
  for (std::size_t i = 1; i < nk; ++i) {
    const double b = a_max * t_max[i] + a_ref * t_ref[i] + a_min * t_min[i];
    const double size = std::abs(a_max * t_max[i]) + std::abs(a_ref * t_ref[i]) + std::abs(a_min * t_min[i]);
    below |= static_cast<int>(b + blend_rounding * size < 0.0);
  }
  return below != 0;
}

}  // namespace

depth::blend_words depth::describe_blend(double omegap, double hmax, double href, double hmin) const {
  return {free_form_rounded(hmax, 6) + " m (deepest), " + free_form_rounded(href, 6) + " m (reference)",
          "and " + free_form_rounded(hmin, 6) + " m (shallowest)",
          free_form_rounded(2.0 * std::numbers::pi / omegap, 6)};
}

void depth::refuse_weights_not_finite(const blend_words& words) const {
  const grid& gd = grid_;
  for (std::size_t p = 0; p < nd_; ++p) {
    if (std::isfinite(coef_hmax_[p]) && std::isfinite(coef_href_[p]) && std::isfinite(coef_hmin_[p]))
      continue;
    print_line("Error: vardepth = 2 cannot carry waves over the bathymetry of bathymetry_file = ",
               bathymetry_file_, ".");
    print_line("       The weights of the flat-bottom responses of the depths ", words.depths_1);
    print_line("       ", words.depths_2, ", fitted to the local peak wave of period ", words.period,
               " s, are not finite");
    print_line("       at x = ", free_form_rounded(gd.x[p], 8), " m (depth ",
               free_form_rounded(depth_dealiased_[p], 6), " m).");
    print_line("       vardepth = 1 carries this bathymetry.");
    error_stop();
  }
}

depth::blend_dip depth::lowest_blend() const {
  // Neighbouring points of equal weights (a flat stretch of the bed) give the same b and are
  // skipped.
  blend_dip dip;
  const std::size_t nk = static_cast<std::size_t>(plain_.nxh);
  const double* t_max = tanhkh_max_.data();
  const double* t_ref = tanhkh_ref_.data();
  const double* t_min = tanhkh_min_.data();
  for (std::size_t p = 0; p < nd_; ++p) {
    if (p % 256 == 0) poll_stop_request();
    const double a_max = coef_hmax_[p], a_ref = coef_href_[p], a_min = coef_hmin_[p];
    if (p > 0 && a_max == coef_hmax_[p - 1] && a_ref == coef_href_[p - 1] && a_min == coef_hmin_[p - 1])
      continue;
    if (!dips_below_zero(a_max, a_ref, a_min, t_max, t_ref, t_min, nk)) continue;
    for (std::size_t i = 1; i < nk; ++i) {
      const double b = a_max * t_max[i] + a_ref * t_ref[i] + a_min * t_min[i];
      if (!(b < dip.blend)) continue;
      const double size =
          std::abs(a_max * t_max[i]) + std::abs(a_ref * t_ref[i]) + std::abs(a_min * t_min[i]);
      if (b < -blend_rounding * size) dip = {b, p, i};
    }
  }
  return dip;
}

void depth::check_blend(double omegap, double hmax, double href, double hmin) {
  const blend_words words = describe_blend(omegap, hmax, href, hmin);
  refuse_weights_not_finite(words);
  const blend_dip dip = lowest_blend();
  // A flat bed: the weights keep the flat-bottom operator of its depth, under which nothing grows.
  if (hmax - hmin <= flat_tolerance * hmax) return;
  bool decided = false;
  const std::optional<growing_wave> wave = growing_mode(&decided);
  if (!decided) {
    print_line(
        "Warning: vardepth = 2: the search for waves that grow over the bathymetry of bathymetry_file = ",
        bathymetry_file_);
    print_line("         ended undecided after its last step; the run goes on unchecked.");
  }
  if (wave || dip.blend < 0.0) report_blend(words, dip, wave);
}

void depth::report_blend(const blend_words& words, const blend_dip& dip,
                         const std::optional<growing_wave>& wave) const {
  const grid& gd = grid_;
  std::string at, blend;
  const bool dips = dip.blend < 0.0;
  if (dips) {
    const double h = depth_dealiased_[dip.p];
    const double k = gd.k[dip.i];
    at = "x = " + free_form_rounded(gd.x[dip.p], 8) + " m (depth " + free_form_rounded(h, 6) +
         " m) and the wavenumber k = " + free_form_rounded(k, 6) + " rad/m";
    blend = "omega^2 = g k (" + free_form_rounded(dip.blend, 4) + "), where the depth itself gives g k (" +
            free_form_rounded(std::tanh(h * k), 4) + ")";
  }
  if (!wave) {
    print_line("Info: vardepth = 2 blends the flat-bottom responses of the depths ", words.depths_1);
    print_line("      ", words.depths_2, " of bathymetry_file = ", bathymetry_file_, ",");
    print_line("      fitted at every x to the local peak wave of period ", words.period, " s.");
    print_line("      At ", at, " the blend gives");
    print_line("      ", blend, ".");
    print_line(
        "      No wave of the model grows from this local dip, and the run goes on; the blend departs");
    print_line("      most from the depth's own dispersion at such long waves.");
    return;
  }
  print_line("Error: vardepth = 2 cannot carry waves over the bathymetry of bathymetry_file = ",
             bathymetry_file_, ".");
  print_line("       It blends the flat-bottom responses of the depths ", words.depths_1);
  print_line("       ", words.depths_2, ", fitted at every x to the local peak wave of period ", words.period,
             " s.");
  if (dips) {
    print_line("       At ", at, " the blend gives");
    print_line("       ", blend, ":");
    print_line("       waves grow there instead of travelling, at least e-fold every ",
               free_form_rounded(1.0 / wave->rate, 3), " s");
  } else {
    double largest_weight = 0.0;
    for (std::size_t p = 0; p < nd_; ++p)
      largest_weight = std::max(
          {largest_weight, std::abs(coef_hmax_[p]), std::abs(coef_href_[p]), std::abs(coef_hmin_[p])});
    print_line("       The blend gives omega^2 > 0 at every point and wavenumber, but its weights (up to ",
               free_form_rounded(largest_weight, 3), ")");
    print_line("       change too abruptly along x, as over a steep slope of the bed: waves grow instead of");
    print_line("       travelling, at least e-fold every ", free_form_rounded(1.0 / wave->rate, 3), " s");
  }
  print_line("       (the fastest mode found peaks near x = ", free_form_rounded(wave->x, 8),
             " m, at k = ", free_form_rounded(wave->k, 4), " rad/m).");
  print_line(
      "       vardepth = 1 carries this bathymetry; so may vardepth = 2 with a reference depth nearer the");
  print_line("       shallowest (alpha_depth nearer 1).");
  error_stop();
}

void depth::apply_blend_operator(const_field_view psi, field_view out, std::span<const double> scale,
                                 spectrum2d& plain_hat) {
  const std::size_t nk = static_cast<std::size_t>(plain_.nxh);
  fft_.fft_forward_into(psi, plain_hat);
  for (std::size_t i = 0; i < nk; ++i) plain_hat[i] *= scale[i];
  fft_.fft_pad_spectrum_into(plain_hat, derivative_hat_);
  vardepth2_term(derivative_hat_, derivative_);
  fft_.fft_ext_to_plain_into(derivative_, out);
  fft_.fft_forward_into(out, plain_hat);
  for (std::size_t i = 0; i < nk; ++i) plain_hat[i] *= scale[i];
  fft_.fft_backward_into(plain_hat, out);
}

namespace {

double dot_product(const double* a, const double* b, std::size_t n) {
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) sum += a[i] * b[i];
  return sum;
}

void remove_mean(field2d& f) {
  double mean = 0.0;
  for (double value : f) mean += value;
  mean /= static_cast<double>(f.size());
  for (double& value : f) value -= mean;
}

// The first Lanczos vector: a fixed pseudo-random start (a 64-bit linear congruential sequence),
// so that a run is repeatable and every eigenvector has a share in it; without its mean, of unit
// length.
void lanczos_start(field2d& v) {
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  for (double& value : v) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    value = static_cast<double>(state >> 11) * 0x1.0p-53 - 0.5;
  }
  remove_mean(v);
  const double norm = std::sqrt(dot_product(v.data(), v.data(), v.size()));
  for (double& value : v) value /= norm;
}

// The smallest eigenvalue of the symmetric tridiagonal matrix of diagonal `alpha` (m values) and
// off-diagonal `beta` (m - 1 values, or more, of which the first m - 1 are taken), with its
// eigenvector, by LAPACK's dstevx; its work arrays are kept from one call to the next.
class smallest_ritz_pair {
 public:
  // The eigenvalue, its eigenvector into `vector` (m values); nothing when LAPACK fails.
  std::optional<double> operator()(const std::vector<double>& alpha, const std::vector<double>& beta,
                                   std::vector<double>& vector) {
    const int m = static_cast<int>(alpha.size());
    const auto size = static_cast<std::size_t>(m);
    d_ = alpha;
    e_.assign(beta.begin(), beta.begin() + static_cast<std::ptrdiff_t>(std::min(beta.size(), size)));
    e_.resize(size);
    vector.assign(size, 0.0);
    // dstevx may write more eigenvalues than it was asked for (the bisection takes in every
    // eigenvalue that cannot be told from the one asked for) before it keeps that one: its
    // array of eigenvalues must hold m.
    eigenvalues_.assign(size, 0.0);
    work_.assign(5 * size, 0.0);
    iwork_.assign(5 * size, 0);
    ifail_.assign(size, 0);
    const int first = 1;
    const double unused = 0.0, abstol = 0.0;
    int found = 0, info = 0;
    dstevx_("V", "I", &m, d_.data(), e_.data(), &unused, &unused, &first, &first, &abstol, &found,
            eigenvalues_.data(), vector.data(), &m, work_.data(), iwork_.data(), ifail_.data(), &info);
    if (info != 0 || found != 1) return std::nullopt;
    return eigenvalues_[0];
  }

 private:
  std::vector<double> d_, e_, eigenvalues_, work_;
  std::vector<int> iwork_, ifail_;
};

}  // namespace

// Lanczos' method (Golub & Van Loan, Matrix Computations, 4th ed., 10.1) on the operator
// preconditioned by the flat-bottom operator of the shallowest depth, p(k) = |k| tanh(hmin |k|):
// B = S L S with S = p^(-1/2). B is congruent to L, so it has as many negative eigenvalues
// (Sylvester's law of inertia), and its spectrum is compact: |k| b(x, k)/p(k) lies between about
// 1 and hmax/hmin for a blend that follows the depth, where L's spans |k| tanh(hmin |k|) from
// the longest to the shortest wave. A negative eigenvalue of B stands far apart from the rest and
// appears within a few steps; the run goes on once the smallest Ritz value is positive and
// converged. The mean (k = 0, which S removes) is no wave and is kept out of the search.
//
// A negative Ritz value is confirmed on L itself: the Rayleigh quotient rho = <z, L z>/<z, z> of
// the mode z = S y (y the Ritz vector) is an upper bound of L's smallest eigenvalue, so rho < 0
// proves a mode that grows at least as fast as exp(sqrt(-g rho) t). L is symmetric up to the
// aliasing of the weighted products (a few parts in a million); its symmetric part decides.
std::optional<depth::growing_wave> depth::growing_mode(bool* decided) {
  assert(set_up_);
  if (decided != nullptr) *decided = false;
  const grid& pg = plain_;
  const int n = pg.nx;
  const std::size_t nn = static_cast<std::size_t>(n);
  const std::size_t nk = static_cast<std::size_t>(pg.nxh);
  const double hmin = *std::min_element(depth_dealiased_.begin(), depth_dealiased_.end());
  std::vector<double> scale(nk, 0.0), unit(nk, 1.0);
  for (std::size_t i = 1; i < nk; ++i) {
    const double k = pg.k[i];
    scale[i] = 1.0 / std::sqrt(k * std::tanh(hmin * k));
  }
  // The searches measured took 10 to 120 steps, on grids of 64 to 131072 points; the Lanczos
  // vectors are kept (for the reorthogonalisation): up to 64 MB of them, and 50 vectors on a grid
  // of more than 167772 points. A search that reaches the last step undecided says so.
  const int steps_max = std::min(n - 1, std::clamp((1 << 23) / n, 50, 300));
  // A Rayleigh quotient of L below -tol is a growing mode: tol is far above the rounding of
  // <z, L z> (L's largest eigenvalue is about kxmax) and far below any growth a run would see
  // (omega^2 = -g tol grows e-fold in about 10^4 s for kxmax = 1 rad/m).
  const double tol = 1e-9 * pg.kxmax;

  spectrum2d plain_hat(pg.nxh, 1);
  field2d v(n, 1), w(n, 1), y(n, 1), ly(n, 1);
  std::vector<double> basis(static_cast<std::size_t>(steps_max) * nn);
  const auto dot = [nn](const double* a, const double* b) { return dot_product(a, b, nn); };
  lanczos_start(v);

  std::vector<double> alpha, beta, ritz;
  smallest_ritz_pair smallest;
  double largest_alpha = 0.0;
  for (int step = 0; step < steps_max; ++step) {
    poll_stop_request();
    double* q = basis.data() + static_cast<std::size_t>(step) * nn;
    std::copy(v.begin(), v.end(), q);
    apply_blend_operator(v, w, scale, plain_hat);
    remove_mean(w);  // the mean is no wave
    alpha.push_back(dot(q, w.data()));
    largest_alpha = std::max(largest_alpha, std::abs(alpha.back()));
    // Full reorthogonalisation, twice (classical Gram-Schmidt), against every vector so far.
    for (int pass = 0; pass < 2; ++pass)
      for (int j = 0; j <= step; ++j) {
        const double* qj = basis.data() + static_cast<std::size_t>(j) * nn;
        const double c = dot(qj, w.data());
        for (std::size_t i = 0; i < nn; ++i) w[i] -= c * qj[i];
      }
    const double b = std::sqrt(dot(w.data(), w.data()));

    // The smallest Ritz value theta and its vector in the Lanczos basis.
    const int m = step + 1;
    const std::optional<double> smallest_theta = smallest(alpha, beta, ritz);
    if (!smallest_theta) return std::nullopt;  // cannot happen for a symmetric tridiagonal
    const double theta = *smallest_theta;
    const double residual = b * std::abs(ritz[static_cast<std::size_t>(m - 1)]);

    const bool last = step + 1 == steps_max;
    if (theta < 0.0) {
      // Confirm on L: the mode z = S y and its Rayleigh quotient.
      std::fill(y.begin(), y.end(), 0.0);
      for (int j = 0; j < m; ++j) {
        const double* qj = basis.data() + static_cast<std::size_t>(j) * nn;
        const double c = ritz[static_cast<std::size_t>(j)];
        for (std::size_t i = 0; i < nn; ++i) y[i] += c * qj[i];
      }
      fft_.fft_forward_into(y, plain_hat);
      for (std::size_t i = 0; i < nk; ++i) plain_hat[i] *= scale[i];
      std::size_t k_at = 1;
      for (std::size_t i = 1; i < nk; ++i)
        if (std::abs(plain_hat[i]) > std::abs(plain_hat[k_at])) k_at = i;
      fft_.fft_backward_into(plain_hat, y);
      apply_blend_operator(y, ly, unit, plain_hat);
      const double rho = dot(y.data(), ly.data()) / dot(y.data(), y.data());
      // A growing mode is certain from here on; a few more steps give its rate to a few digits.
      if (rho < -tol && (residual <= 1e-2 * -theta || last || !(b > 1e-12 * largest_alpha))) {
        std::size_t x_at = 0;
        for (std::size_t i = 0; i < nn; ++i)
          if (std::abs(y[i]) > std::abs(y[x_at])) x_at = i;
        if (decided != nullptr) *decided = true;
        return growing_wave{std::sqrt(-g_ * rho), pg.x[x_at], pg.k[k_at]};
      }
    }
    // Converged (to a value that is not negative beyond rounding), or the search has spanned an
    // invariant space of B.
    if (residual <= 1e-3 * std::abs(theta) || !(b > 1e-12 * largest_alpha)) {
      if (decided != nullptr) *decided = true;
      return std::nullopt;
    }
    beta.push_back(b);
    for (std::size_t i = 0; i < nn; ++i) v[i] = w[i] / b;
  }
  return std::nullopt;
}

void depth::vardepth2_term(const_spectrum_view c_hat, field_view out) {
  assert(set_up_);
  assert(c_hat.data() != term_hat_.data() && out.data() != term_x1_.data());
  const complex* c = c_hat.data();
  const double* k = grid_.k.data();
  complex* s = term_hat_.data();
  double* x1 = term_x1_.data();
  double* x = term_work_.data();
  double* sum = term_sum_.data();

  // x-derivative of the potential.
  for (std::size_t p = 0; p < nh_; ++p) s[p] = times_i(k[p] * c[p]);
  fft_.fft_backward_ext_destructive(term_hat_, term_x1_);

  // Weight after operator: a_j G_j d/dx phi, with G_j i|k| = i tanh(h_j |k|).
  const field2d* tables[3] = {&tanhkh_max_, &tanhkh_ref_, &tanhkh_min_};
  const field2d* weights[3] = {&coef_hmax_, &coef_href_, &coef_hmin_};
  const field2d* ratios[3] = {&tanhkh_k_max_, &tanhkh_k_ref_, &tanhkh_k_min_};
  for (int d = 0; d < 3; ++d) {
    const double* t = tables[d]->data();
    const double* a = weights[d]->data();
    for (std::size_t p = 0; p < nh_; ++p) s[p] = times_i(t[p] * c[p]);
    fft_.fft_backward_ext_destructive(term_hat_, term_work_);
    if (d == 0)
      for (std::size_t p = 0; p < nd_; ++p) sum[p] = a[p] * x[p];
    else
      for (std::size_t p = 0; p < nd_; ++p) sum[p] += a[p] * x[p];
  }
  // Operator after weight: G_j (a_j d/dx phi).
  for (int d = 0; d < 3; ++d) {
    const double* a = weights[d]->data();
    const double* q = ratios[d]->data();
    for (std::size_t p = 0; p < nd_; ++p) x[p] = a[p] * x1[p];
    fft_.fft_forward_ext_into(term_work_, term_hat_);
    for (std::size_t p = 0; p < nh_; ++p) s[p] = q[p] * s[p];
    fft_.fft_backward_ext_destructive(term_hat_, term_work_);
    for (std::size_t p = 0; p < nd_; ++p) sum[p] += x[p];
  }
  for (std::size_t p = 0; p < nd_; ++p) sum[p] *= 0.5;
  // D phi = -d/dx (sum).
  fft_.fft_forward_ext_into(term_sum_, term_hat_);
  for (std::size_t p = 0; p < nh_; ++p) s[p] = -times_i(k[p] * s[p]);
  fft_.fft_backward_ext_destructive(term_hat_, out);
}

void depth::vertical_velocity_vardepth2(std::span<double> w, const_field_view eta,
                                        const_spectrum_view psi_hat, int m) {
  assert(set_up_);
  if (m < 1) return;
  reserve_orders(m);
  assert(w.size() >= static_cast<std::size_t>(m) * nd_);
  assert(psi_hat.nx() == grid_.nxh && psi_hat.ny() == grid_.ny);
  std::fill(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(m) * nd_), 0.0);
  eta_terms(eta, m);
  std::copy(psi_hat.data(), psi_hat.data() + nh_, flat_[0].data());

  complex* s = derivative_hat_.data();
  const double* d = derivative_.data();
  double* r = next_order_.data();
  for (int order = 1; order <= m; ++order) {
    double* wm = w.data() + static_cast<std::size_t>(order - 1) * nd_;
    const bool next = order < m;
    if (next) std::fill(r, r + nd_, 0.0);
    for (int v = 0; v < order; ++v) {
      // Derivative v+1: the blended operator on |k|^v phi for odd derivatives (even v), the plain
      // |k|^(v+1) phi for even ones.
      const complex* phi = flat_[static_cast<std::size_t>(order - v - 1)].data();
      const bool odd_derivative = v % 2 == 0;
      const double* kf = k_power_[static_cast<std::size_t>(odd_derivative ? v : v + 1)].data();
      for (std::size_t p = 0; p < nh_; ++p) s[p] = kf[p] * phi[p];
      if (odd_derivative)
        vardepth2_term(derivative_hat_, derivative_);
      else
        fft_.fft_backward_ext_destructive(derivative_hat_, derivative_);
      if (v == 0) {
        for (std::size_t p = 0; p < nd_; ++p) wm[p] += d[p];
      } else {
        const double* ev = eta_terms_[static_cast<std::size_t>(v - 1)].data();
        for (std::size_t p = 0; p < nd_; ++p) wm[p] += ev[p] * d[p];
      }
      if (next) {
        const double* ev1 = eta_terms_[static_cast<std::size_t>(v)].data();
        for (std::size_t p = 0; p < nd_; ++p) r[p] -= ev1[p] * d[p];
      }
    }
    if (next) fft_.fft_forward_ext_into(next_order_, flat_[static_cast<std::size_t>(order)]);
  }
}

}  // namespace nerix
