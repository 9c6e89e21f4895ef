#pragma once
/// The periodic spectral grid of a run.
///
/// A run builds two grids from the same constructor: the plain grid (fx = fy = 1), which carries
/// every model state, and the dealiased grid (the input's FX, FY), on which the nonlinear products
/// are formed. Both share the wavenumber spacing dkx = 2*kxmax/nx (and dky = 2*kymax/ny); the
/// dealiased grid has (FX+1)/2 times the points and the wavenumber range.
///
/// Indices are 0-based, x fastest: element (i, j) of an (m, n) array lies at data[i + m*j].
///
/// Spectral layouts (the terms used by the whole program):
/// - half layout (nxh, ny): kx = i*dkx >= 0 along i; ky in transform order along j. For even nx
///   the last column holds the Nyquist kx = +(nx/2)*dkx; for even ny row ny/2 holds -(ny/2)*dky.
/// - full layout (nx, ny): kx and ky both in transform order.
/// - quarter layout (nxh, nyh): kx = i*dkx, ky = j*dky, both non-negative.
/// Transform order of n entries with spacing d: 0, d, ..., then the negative wavenumbers up to -d;
/// entry m holds m*d for m < n - n/2 and (m - n)*d otherwise (`transform_order_wavenumber`).
/// For even n entry n/2 (the Nyquist entry) is -(n/2)*d.
///
/// A grid is complete when constructed and read-only afterwards: components keep a const
/// reference to it and read its public fields and caches directly.
#include <optional>
#include <vector>

#include "numerics/array2d.hpp"

namespace nerix {

/// One periodic rectangular grid: sizes, spacings, gravity, depth, and the cached wavenumber,
/// dispersion and coordinate arrays. Depth h <= 0 means infinite depth (tanh(kh) taken as 1).
struct grid {
  /// Builds a grid. For the plain grid pass fx = fy = 1; for the dealiased grid the input's FX, FY.
  /// On each axis a factor f > 1 gives n*(f+1)/2 points (integer division) and a wavenumber limit
  /// (f+1)/2 times larger; f <= 1 keeps n and kmax. A y point count of 1 or less makes a
  /// one-dimensional grid (ny = 1, dky = dy = 1, kymax = ly = 0). dkx = 2*kxmax/nx and
  /// dky = 2*kymax/ny are taken from the arguments, so both grids of a run share them.
  /// Sizes whose products (nx*(fx+1), nx*ny, 2*nx*ny) do not fit a 32-bit integer end the run
  /// with a message on the listing.
  grid(int nx, int ny, double kxmax, double kymax, int fx, int fy, double g, double h);

  // Scalar fields.
  double dkx = 0.0;    ///< wavenumber spacing in x [rad/m]
  double dky = 0.0;    ///< wavenumber spacing in y; 1.0 on a one-dimensional grid
  double dx = 0.0;     ///< point spacing in x [m]
  double dy = 0.0;     ///< point spacing in y; 1.0 on a one-dimensional grid
  double kxmax = 0.0;  ///< largest x wavenumber of the grid
  double kymax = 0.0;  ///< largest y wavenumber; 0.0 on a one-dimensional grid
  double lx = 0.0;     ///< domain length in x (nx*dx)
  double ly = 0.0;     ///< domain length in y; 0.0 on a one-dimensional grid
  double g = 0.0;      ///< acceleration of gravity [m/s^2]
  double h = 0.0;      ///< water depth [m]; 0 or less means infinite depth
  int nx = 0;          ///< points in x
  int ny = 0;          ///< points in y; 1 on a one-dimensional grid
  int nxny = 0;        ///< nx*ny
  int nxny2 = 0;       ///< 2*nx*ny, the length of a state vector holding two fields of the grid
  int nxh = 0;         ///< nx/2 + 1, first extent of the half layout
  int nyh = 0;         ///< ny/2 + 1; 1 on a one-dimensional grid
  int ndim = 0;        ///< 1 (long-crested) or 2 (short-crested)
  bool nx_even = false;
  bool ny_even = false;  ///< false on a one-dimensional grid

  // The 16 caches, filled by the constructor from the accessors of the same name.
  field2d kx;                          ///< (nxh, ny): i*dkx
  field2d ky;                          ///< (nxh, ny): ky_vector[j]
  std::vector<double> kx_vector;       ///< (nxh): i*dkx
  std::vector<double> ky_vector;       ///< (ny): ky in transform order; all 0 when ndim = 1
  std::vector<double> kx_vector_full;  ///< (nx): kx in transform order
  field2d k;                           ///< (nxh, ny): |k|
  field2d tanhkh;                      ///< (nxh, ny): tanh(|k| h), 1 when h <= 0
  field2d x;                           ///< (nx, ny): i*dx
  field2d y;                           ///< (nx, ny): j*dy (0 when ndim = 1)
  std::vector<double> x_vector;        ///< (nx): i*dx
  std::vector<double> y_vector;        ///< (ny): j*dy
  field2d sqrt_g_2omega;               ///< (nxh, ny): sqrt(g/(2 omega)), 0 where k*T = 0
  field2d sqrt_omega_2g;               ///< (nxh, ny): sqrt(omega/(2 g))
  field2d sqrt_g_2omega_full;          ///< (nx, ny): as sqrt_g_2omega on the full layout
  field2d sqrt_omega_2g_full;          ///< (nx, ny): as sqrt_omega_2g on the full layout
  field2d omega_full;                  ///< (nx, ny): omega = sqrt(k g tanh(kh)) on the full layout

  // Accessors: each computes its array afresh from the scalar fields (never from a cache).
  // Omega is never formed before the fourth roots: sqrt(omega/(2g)) = (k T/(4 g))^(1/4) and
  // sqrt(g/(2 omega)) = (g/(k T 4))^(1/4), T = tanh(kh) or 1 at infinite depth.
  field2d get_kx() const;                             ///< (nxh, ny) kx_vector spread over j
  field2d get_ky() const;                             ///< (nxh, ny) ky_vector spread over i
  std::vector<double> get_kx_vector() const;          ///< (nxh) i*dkx
  std::vector<double> get_ky_vector() const;          ///< (ny) transform order; 0 when ndim = 1
  field2d get_kx_full() const;                        ///< (nx, ny) kx_vector_full spread over j
  field2d get_ky_full() const;                        ///< (nx, ny) ky_vector spread over i
  std::vector<double> get_kx_vector_full() const;     ///< (nx) transform order, any ndim
  field2d get_kx_quarter() const;                     ///< (nxh, nyh) i*dkx
  field2d get_ky_quarter() const;                     ///< (nxh, nyh) j*dky
  std::vector<double> get_ky_vector_quarter() const;  ///< (nyh) j*dky
  field2d get_k() const;                              ///< (nxh, ny) |kx| (ndim 1) or sqrt(kx^2 + ky^2)
  field2d get_tanhkh() const;                         ///< (nxh, ny) tanh(k h); 1 when h <= 0
  field2d get_omega() const;                          ///< (nxh, ny) sqrt(k g T)
  field2d get_x() const;                              ///< (nx, ny) i*dx
  field2d get_y() const;                              ///< (nx, ny) j*dy
  std::vector<double> get_x_vector() const;           ///< (nx) i*dx
  std::vector<double> get_y_vector() const;           ///< (ny) j*dy
  field2d get_sqrt_omega_2g() const;                  ///< (nxh, ny) sqrt(sqrt(k T/(4 g)))
  field2d get_sqrt_omega_2g_full() const;             ///< (nx, ny) as above on the full layout
  field2d get_sqrt_g_2omega() const;                  ///< (nxh, ny) sqrt(sqrt(g/(k T 4))), 0 where k T <= 0
  field2d get_sqrt_g_2omega_full() const;             ///< (nx, ny) as above on the full layout
  field2d get_k_full() const;                         ///< (nx, ny) |kx_full| or sqrt(kx_full^2 + ky_full^2)
  field2d get_tanhkh_full() const;                    ///< (nx, ny) tanh(k h) on the full layout
  field2d get_omega_full() const;                     ///< (nx, ny) sqrt(k g T) on the full layout

  /// Spectral breaking filter on the half layout (nxh, ny).
  /// breaking = 1 (elliptical cut-off, needs fc): weight 1 where
  ///   (kx/(fc (nx/2) dkx))^2 [+ (ky/(fc (ny/2) dky))^2 when ndim = 2] <= 1, else 0.
  /// breaking = 2 (exponential roll-off, needs kp, beta_1, beta_2): p = (k/(kp beta_1))^beta_2,
  ///   weight exp(-p), and exactly 0 where p > 30.
  /// A missing fc for type 1 ends through the run-time error stop; a missing kp/beta_1/beta_2 for
  /// type 2, or any other breaking value, prints a line and ends through `error_stop`.
  field2d get_kxky_filter(int breaking, std::optional<double> fc = std::nullopt,
                          std::optional<double> kp = std::nullopt,
                          std::optional<double> beta_1 = std::nullopt,
                          std::optional<double> beta_2 = std::nullopt) const;

  field2d get_sechkh() const;  ///< (nxh, ny) 1/cosh(k h); 0 when h <= 0
};

/// A wavenumber's ratio to the grid's spacing (k/dkx, k/dky) counts as a whole number when it lies
/// within this of one: the rounding of ratios formed from typed lengths (a domain of exactly one
/// peak wavelength, a Stokes wave of four wavelengths in the domain). Larger misfits are real and
/// judged by what they do to the sea the grid carries.
inline constexpr double grid_wavenumber_rounding = 1e-9;

/// Wavenumber of entry m (0-based) of a transform-order vector of n entries with spacing d:
/// m*d for m < n - n/2 (the non-negative half, n/2 integer division), (m - n)*d otherwise.
inline double transform_order_wavenumber(int m, int n, double d) {
  return m < n - n / 2 ? m * d : (m - n) * d;
}

}  // namespace nerix
