#include "numerics/grid.hpp"

#include <cmath>

#include "framework/fatal.hpp"
#include "framework/listing.hpp"
#include "framework/stop_request.hpp"
#include "numerics/size_check.hpp"

namespace nerix {
namespace {

constexpr double pi = 3.141592653589793;

// Spreads a vector of the first extent over every column j of an (m, n) array.
field2d spread_x(const std::vector<double>& v, int n) {
  const int m = static_cast<int>(v.size());
  field2d a(m, n);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < m; ++i) a(i, j) = v[i];
  return a;
}

// Spreads a vector of the second extent over every row i of an (m, n) array.
field2d spread_y(const std::vector<double>& v, int m) {
  const int n = static_cast<int>(v.size());
  field2d a(m, n);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < m; ++i) a(i, j) = v[j];
  return a;
}

std::vector<double> transform_order(int n, double d) {
  std::vector<double> v(n);
  for (int m = 0; m < n; ++m) v[m] = transform_order_wavenumber(m, n, d);
  return v;
}

std::vector<double> ramp(int n, double d) {
  std::vector<double> v(n);
  for (int m = 0; m < n; ++m) v[m] = m * d;
  return v;
}

// |k| from its components: |kx| in one dimension, sqrt(kx^2 + ky^2) in two.
field2d modulus(const field2d& kx, const field2d* ky) {
  field2d k(kx.nx(), kx.ny());
  for (std::size_t n = 0; n < k.size(); ++n)
    k[n] = ky == nullptr ? std::abs(kx[n]) : std::sqrt(kx[n] * kx[n] + (*ky)[n] * (*ky)[n]);
  return k;
}

// tanh(k h), or 1 at infinite depth (h <= 0) without evaluating k.
field2d depth_factor(double h, const field2d& k) {
  field2d t(k.nx(), k.ny(), 1.0);
  if (h > 0.0)
    for (std::size_t n = 0; n < t.size(); ++n) t[n] = std::tanh(k[n] * h);
  return t;
}

// sqrt(omega/(2g)) = (k T/(4 g))^(1/4), never forming omega first.
field2d sqrt_omega_2g_of(const field2d& k, const field2d& t, double g) {
  field2d r(k.nx(), k.ny());
  for (std::size_t n = 0; n < r.size(); ++n) r[n] = std::sqrt(std::sqrt(k[n] * t[n] / (4.0 * g)));
  return r;
}

// sqrt(g/(2 omega)) = (g/(k T 4))^(1/4) where k T > 0, else 0 (the mean and any mode with T = 0).
field2d sqrt_g_2omega_of(const field2d& k, const field2d& t, double g) {
  field2d r(k.nx(), k.ny());
  for (std::size_t n = 0; n < r.size(); ++n) {
    const double kt = k[n] * t[n];
    r[n] = kt > 0.0 ? std::sqrt(std::sqrt(g / (kt * 4.0))) : 0.0;
  }
  return r;
}

// omega = sqrt(k g T), the linear dispersion relation omega^2 = g k tanh(kh).
field2d omega_of(const field2d& k, const field2d& t, double g) {
  field2d r(k.nx(), k.ny());
  for (std::size_t n = 0; n < r.size(); ++n) r[n] = std::sqrt(k[n] * g * t[n]);
  return r;
}

}  // namespace

grid::grid(int nx_in, int ny_in, double kxmax_in, double kymax_in, int fx, int fy, double g_in, double h_in) {
  // x axis: a dealiasing factor f > 1 extends the wavenumber range to (f+1)/2 kmax with
  // n (f+1)/2 points (the integer division drops half a point for odd products).
  if (fx > 1) {
    kxmax = ((static_cast<double>(fx) + 1.0) * 0.5) * kxmax_in;  // fx + 1 may not fit an int
    nx = checked_size(static_cast<long long>(nx_in) * (static_cast<long long>(fx) + 1), "nx*(fx+1)") / 2;
  } else {
    kxmax = kxmax_in;
    nx = nx_in;
  }

  double ky_limit = kymax_in;
  int ny_candidate = ny_in;
  if (fy > 1) {
    ky_limit = ((static_cast<double>(fy) + 1.0) * 0.5) * kymax_in;
    ny_candidate =
        checked_size(static_cast<long long>(ny_in) * (static_cast<long long>(fy) + 1), "ny*(fy+1)") / 2;
  }
  if (ny_candidate <= 1) {
    ny = 1;
    ndim = 1;
    nyh = 1;
    dky = 1.0;
    dy = 1.0;
    kymax = 0.0;
    ly = 0.0;
    ny_even = false;
  } else {
    ny = ny_candidate;
    kymax = ky_limit;
    ndim = 2;
    nyh = ny / 2 + 1;
    dky = (kymax_in * 2.0) / ny_in;
    dy = pi / kymax;
    ly = ny * dy;
    ny_even = ny % 2 == 0;
  }

  dx = pi / kxmax;
  dkx = (2.0 * kxmax_in) / nx_in;
  lx = nx * dx;
  nxh = nx / 2 + 1;
  nxny = checked_size(static_cast<long long>(nx) * ny, "nx*ny");
  nxny2 = checked_size(2LL * nxny, "2*nx*ny");
  g = g_in;
  h = h_in;
  nx_even = nx % 2 == 0;

  // Each table is a pass over the grid, tens of millions of points for the dealiased grid of a
  // large run: a stop request is heard between them.
  kx = get_kx();
  ky = get_ky();
  kx_vector = get_kx_vector();
  ky_vector = get_ky_vector();
  kx_vector_full = get_kx_vector_full();
  poll_stop_request();
  k = get_k();
  poll_stop_request();
  tanhkh = get_tanhkh();
  poll_stop_request();
  x = get_x();
  y = get_y();
  x_vector = get_x_vector();
  y_vector = get_y_vector();
  poll_stop_request();
  sqrt_omega_2g_full = get_sqrt_omega_2g_full();
  poll_stop_request();
  sqrt_omega_2g = get_sqrt_omega_2g();
  poll_stop_request();
  sqrt_g_2omega_full = get_sqrt_g_2omega_full();
  poll_stop_request();
  sqrt_g_2omega = get_sqrt_g_2omega();
  poll_stop_request();
  omega_full = get_omega_full();
}

field2d grid::get_kx() const { return spread_x(get_kx_vector(), ny); }
field2d grid::get_ky() const { return spread_y(get_ky_vector(), nxh); }
std::vector<double> grid::get_kx_vector() const { return ramp(nxh, dkx); }

std::vector<double> grid::get_ky_vector() const {
  if (ndim != 2) return std::vector<double>(ny, 0.0);
  return transform_order(ny, dky);
}

field2d grid::get_kx_full() const { return spread_x(get_kx_vector_full(), ny); }
field2d grid::get_ky_full() const { return spread_y(get_ky_vector(), nx); }
std::vector<double> grid::get_kx_vector_full() const { return transform_order(nx, dkx); }
field2d grid::get_kx_quarter() const { return spread_x(get_kx_vector(), nyh); }
field2d grid::get_ky_quarter() const { return spread_y(get_ky_vector_quarter(), nxh); }
std::vector<double> grid::get_ky_vector_quarter() const { return ramp(nyh, dky); }

field2d grid::get_k() const {
  if (ndim == 2) {
    const field2d kyv = get_ky();
    return modulus(get_kx(), &kyv);
  }
  return modulus(get_kx(), nullptr);
}

field2d grid::get_tanhkh() const {
  if (h <= 0.0) return field2d(nxh, ny, 1.0);
  return depth_factor(h, get_k());
}

field2d grid::get_omega() const { return omega_of(get_k(), get_tanhkh(), g); }
field2d grid::get_x() const { return spread_x(get_x_vector(), ny); }
field2d grid::get_y() const { return spread_y(get_y_vector(), nx); }
std::vector<double> grid::get_x_vector() const { return ramp(nx, dx); }
std::vector<double> grid::get_y_vector() const { return ramp(ny, dy); }
field2d grid::get_sqrt_omega_2g() const { return sqrt_omega_2g_of(get_k(), get_tanhkh(), g); }
field2d grid::get_sqrt_omega_2g_full() const { return sqrt_omega_2g_of(get_k_full(), get_tanhkh_full(), g); }
field2d grid::get_sqrt_g_2omega() const { return sqrt_g_2omega_of(get_k(), get_tanhkh(), g); }
field2d grid::get_sqrt_g_2omega_full() const { return sqrt_g_2omega_of(get_k_full(), get_tanhkh_full(), g); }

field2d grid::get_k_full() const {
  if (ndim == 2) {
    const field2d kyv = get_ky_full();
    return modulus(get_kx_full(), &kyv);
  }
  return modulus(get_kx_full(), nullptr);
}

field2d grid::get_tanhkh_full() const {
  if (h <= 0.0) return field2d(nx, ny, 1.0);
  return depth_factor(h, get_k_full());
}

field2d grid::get_omega_full() const { return omega_of(get_k_full(), get_tanhkh_full(), g); }

field2d grid::get_kxky_filter(int breaking, std::optional<double> fc, std::optional<double> kp,
                              std::optional<double> beta_1, std::optional<double> beta_2) const {
  if (breaking == 1) {
    // Elliptical cut-off with semi-axes fc times the largest resolved kx and ky.
    if (!fc) runtime_error_stop(": Missing input arguments in grid::get_kxky_filter.");
    const double a = ((nx / 2) * dkx) * *fc;
    const field2d kxa = get_kx();
    field2d q(nxh, ny);
    for (std::size_t n = 0; n < q.size(); ++n) {
      const double t = kxa[n] / a;
      q[n] = t * t;
    }
    if (ndim == 2) {
      const double b = *fc * ((ny / 2) * dky);
      const field2d kya = get_ky();
      for (std::size_t n = 0; n < q.size(); ++n) {
        const double t = kya[n] / b;
        q[n] = t * t + q[n];
      }
    }
    for (double& v : q) v = v <= 1.0 ? 1.0 : 0.0;
    return q;
  }
  if (breaking == 2) {
    // Smooth roll-off exp(-(k/(kp beta_1))^beta_2), set to exactly 0 far in the tail.
    if (!kp || !beta_1 || !beta_2) {
      print_line(": Missing input arguments in grid::get_kxky_filter.");
      error_stop();
    }
    field2d w = get_k();
    const double kc = *kp * *beta_1;
    for (double& v : w) {
      const double p = std::pow(v / kc, *beta_2);
      v = p > 30.0 ? 0.0 : std::exp(-p);
    }
    return w;
  }
  print_line(":Illegal value of breaking in grid::get_kxky_filter.");
  error_stop();
}

field2d grid::get_sechkh() const {
  if (h <= 0.0) return field2d(nxh, ny, 0.0);
  field2d s = get_k();
  for (double& v : s) v = 1.0 / std::cosh(v * h);
  return s;
}

}  // namespace nerix
