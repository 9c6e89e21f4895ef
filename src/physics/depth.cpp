#include "physics/depth.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/fatal.hpp"
#include "framework/format.hpp"
#include "framework/listing.hpp"
#include "framework/stop_request.hpp"
#include "framework/text.hpp"
#include "numerics/dispersion.hpp"
#include "numerics/finite.hpp"
#include "physics/bathymetry.hpp"
#include "physics/blend_check.hpp"
#include "physics/series_check.hpp"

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

// The weights of method 2 come from the responses (tanh(kp h), frequency, group velocity) of the
// three depths by Cramer's rule, which loses about u/V of their accuracy to rounding, V being the
// determinant over the product of the column lengths (1 for orthogonal columns) and u the unit
// roundoff. Below this volume the weights could be wrong from the second digit on: the responses
// of the three depths are too alike to be told apart (a depth that varies too little, or water
// deep at all three depths for the peak wave).
constexpr double smallest_volume = 1e-14;

double length(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

}  // namespace

depth::depth(const input_parameters& input, const grid& plain, const grid& dealiased, fft_layer& fft)
    : input_(input),
      method_(input.NML.VARDEPTH == 1 ? 1 : 2),
      mb_built_(input.NML.VARDEPTH == 2 ? 0 : input.NML.MB),
      grid_(dealiased),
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
  bathymetry_on_grids bed = read_bathymetry(bathymetry_file_, plain, dealiased);
  for (int j = 0; j < dealiased.ny; ++j)
    for (int i = 0; i < dealiased.nx; ++i)
      depth_dealiased_(i, j) = bed.dealiased[static_cast<std::size_t>(i)];
  depth_x_ = std::move(bed.plain);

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

void depth::limit_series_terms(int mb) {
  assert(mb >= 0 && mb <= std::max(mb_built_, 0));
  mb_ = mb;
}

namespace {

// What the checks of a depth component's set-up depend on: the bed on the dealiased grid, both
// grids, the method with its terms or reference depth, gravity, TMAX, the peak frequency and the
// wave maker's damping. Not the random seed: the runs of a seed loop share them.
struct set_up_check_inputs {
  int method = 0, mb = 0, nx = 0, nxd = 0;
  double alpha = 0.0, g = 0.0, tmax = 0.0, omegap = 0.0, dx = 0.0;
  std::string file;
  std::vector<double> depths, damping;
  bool operator==(const set_up_check_inputs&) const = default;
};

// The inputs of the last set-up whose checks passed. State that outlives a run: the checks (the
// search for growing waves, the scan of the blend, the judgement of the wavelengths) are made once
// for the runs of a seed loop, which differ only in their seed and output names, and a later run
// with the same inputs passes without them (its listing does not repeat what the first one said).
std::optional<set_up_check_inputs>& last_checks_passed() {
  static std::optional<set_up_check_inputs> last;
  return last;
}

}  // namespace

void forget_passed_set_up_checks() { last_checks_passed().reset(); }

void depth::setup(double omegap, std::span<const double> damping) {
  const set_up_check_inputs inputs{method_,
                                   mb_,
                                   plain_.nx,
                                   grid_.nx,
                                   alpha_depth_,
                                   g_,
                                   input_.NML.TMAX,
                                   omegap,
                                   plain_.dx,
                                   bathymetry_file_,
                                   std::vector<double>(depth_dealiased_.begin(), depth_dealiased_.end()),
                                   std::vector<double>(damping.begin(), damping.end())};
  const bool checked = last_checks_passed() == inputs;
  if (method_ == 1) {
    if (!checked) check_bottom_series(*this, fft_, omegap, damping);
    last_checks_passed() = inputs;
    return;
  }
  if (!(omegap > 0.0) || !std::isfinite(omegap)) {
    print_line("Invalid peak frequency omegap, check initial condition or influxing signal.");
    error_stop();
  }
  const blend_depths d = three_depths();
  const weight_fit fit = fit_weights(omegap, d);
  if (fit.fault == weight_fit::fault::reference_at_end) {
    print_line(
        "Error: With vardepth = 2 the reference depth must differ from the smallest and the largest "
        "depth; alpha_depth must not be 0 or 1.");
    error_stop();
  }
  if (fit.fault == weight_fit::fault::alike) {
    print_line("Error: The depth in the bathymetry file ", bathymetry_file_,
               " cannot be weighted for vardepth = 2: at x = ", fit.x, " the depths ", d.hmin, " to ", d.hmax,
               " answer alike to the peak wave (the depth varies too little, or the water is deep for"
               " the peak wave at every depth); use vardepth = 1.");
    error_stop();
  }
  fill_flat_depth_tables(d);
  set_up_ = true;
  if (!checked) check_blend(*this, fft_, omegap, d, damping);
  last_checks_passed() = inputs;
}

bool depth::fit_blend_quietly(double omegap) {
  if (!(omegap > 0.0) || !std::isfinite(omegap)) return false;
  const blend_depths d = three_depths();
  if (fit_weights(omegap, d).fault != weight_fit::fault::none) return false;
  fill_flat_depth_tables(d);
  set_up_ = true;
  for (const field2d* a : {&coef_hmax_, &coef_href_, &coef_hmin_})
    for (double v : *a)
      if (!std::isfinite(v)) return false;
  return true;
}

blend_depths depth::three_depths() const {
  const auto [lowest, highest] = std::minmax_element(depth_dealiased_.begin(), depth_dealiased_.end());
  const double hmax = *highest;
  const double hmin = *lowest;
  return {hmax, (hmin - hmax) * alpha_depth_ + hmax, hmin};
}

depth::weight_fit depth::fit_weights(double omegap, const blend_depths& d) {
  const grid& gd = grid_;
  coef_hmax_.resize(gd.nx, gd.ny, 0.0);
  coef_href_.resize(gd.nx, gd.ny, 0.0);
  coef_hmin_.resize(gd.nx, gd.ny, 0.0);
  if (d.flat()) {
    // A flat bottom: the three flat responses coincide with the local one.
    coef_href_.fill(1.0);
    return {};
  }
  const double range = d.hmax - d.hmin;
  if (std::abs(d.href - d.hmax) <= singular_fraction * range ||
      std::abs(d.href - d.hmin) <= singular_fraction * range)
    return {weight_fit::fault::reference_at_end};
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
    if (!(std::abs(det) >= smallest_volume * length(col_max) * length(col_ref) * length(col_min)))
      return {weight_fit::fault::alike, gd.x[p]};
    coef_hmax_[p] = det3(rhs, col_ref, col_min) / det;
    coef_href_[p] = det3(col_max, rhs, col_min) / det;
    coef_hmin_[p] = det3(col_max, col_ref, rhs) / det;
  }
  return {};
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
