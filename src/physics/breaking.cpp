#include "physics/breaking.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>

#include "framework/listing.hpp"

namespace nerix {
namespace {

// A local peak must stand this high above the still-water level [m].
constexpr double peak_threshold = 0.001;
// Damping factor of the peak treatment.
constexpr double peak_damping = 1.44;
// Offsets of the fitted breaking duration and height: 1.399999976158142 and 0.30000001192092896,
// the floats nearest 1.4 and 0.3. The eddy viscosity of every breaking crest is formed from them,
// so the breaking term, and the sea after it, depend on these exact values.
constexpr double duration_offset = 1.399999976158142;
constexpr double height_offset = 0.30000001192092896;

constexpr int none = -1;

// Position of the first maximum of row[first..last] (ties to the smaller position); `first`
// when the span is empty.
int first_max(const double* row, int first, int last) {
  int best = first;
  for (int i = first + 1; i <= last; ++i)
    if (row[i] > row[best]) best = i;
  return best;
}

// Minimum of row[first..last] (a non-empty span).
double min_over(const double* row, int first, int last) {
  assert(first <= last);
  double m = row[first];
  for (int i = first + 1; i <= last; ++i) m = std::min(m, row[i]);
  return m;
}

// -i z and i z.
complex times_minus_i(complex z) { return {z.imag(), -z.real()}; }
complex times_i(complex z) { return {-z.imag(), z.real()}; }

}  // namespace

breaking::breaking(const input_parameters& input, const grid& dealiased, fft_layer& fft)
    : grid_(dealiased),
      fft_(fft),
      ucratio_(input.NML.UCRATIO),
      h_(input.NML.H),
      g_(input.NML.G),
      alpha_br5_(input.NML.ALPHA_BR5),
      br_thresh_br4_(input.NML.BR_THRESH_BR4),
      end_time_(dealiased.nx, dealiased.ny, 0.0),
      rhs_term_(dealiased.nx, dealiased.ny, 0.0),
      peaks_(dealiased.nx, dealiased.ny),
      crests_(dealiased.nx, dealiased.ny),
      breaking_list_(dealiased.nx, dealiased.ny),
      spectrum_work_(dealiased.nxh, dealiased.ny),
      hilbert_(dealiased.nx, dealiased.ny),
      hilbert_x_(dealiased.nx, dealiased.ny),
      marker_(dealiased.nx, dealiased.ny),
      work_(dealiased.nx, dealiased.ny) {
  assert(fft.fft_nx_ext == dealiased.nx && fft.fft_ny_ext == dealiased.ny);
}

// ---- Detectors ----------------------------------------------------------------------------------

void breaking::find_local_peaks(const_field_view eta, row_lists& peaks) const {
  const int nx = eta.nx();
  const int ny = eta.ny();
  peaks.entry.fill(0);
  for (int j = 0; j < ny; ++j) {
    const double* e = eta.data() + static_cast<std::size_t>(nx) * j;
    int n = 0;
    for (int i = 0; i < nx; ++i) {
      const double left = e[i == 0 ? nx - 1 : i - 1];
      const double right = e[i == nx - 1 ? 0 : i + 1];
      if (e[i] > peak_threshold && e[i] > left && e[i] > right) peaks.entry(n++, j) = i;
    }
    peaks.count[j] = n;
  }
}

void breaking::find_crests(const_field_view eta, crest_lists& c) const {
  const int nx = eta.nx();
  const int ny = eta.ny();
  c.up.fill(0);
  c.down.fill(0);
  c.crest.fill(0);
  for (int j = 0; j < ny; ++j) {
    const double* e = eta.data() + static_cast<std::size_t>(nx) * j;
    int* up = &c.up(0, j);
    int* down = &c.down(0, j);
    int* crest = &c.crest(0, j);

    // Up-crossings, the one from the last sample to the first included; a sample that is
    // exactly 0 never makes a crossing.
    int n = 0;
    for (int i = 0; i + 1 < nx; ++i)
      if (e[i] < 0.0 && e[i + 1] > 0.0) up[n++] = i;
    if (e[nx - 1] < 0.0 && e[0] > 0.0) up[n++] = nx - 1;
    c.count[j] = n;
    if (n == 0) continue;

    // Each crest ends one sample before the surface turns negative again.
    for (int k = 0; k < n; ++k) {
      down[k] = none;
      for (int i = up[k] + 1; i < nx; ++i)
        if (e[i] < 0.0) {
          down[k] = i - 1;
          break;
        }
    }
    // The last crest may run past the end of the row and continue at its start.
    if (down[n - 1] == none) {
      int first_negative = none;
      for (int i = 0; i <= up[0]; ++i)
        if (e[i] < 0.0) {
          first_negative = i;
          break;
        }
      down[n - 1] = first_negative > 0 ? first_negative - 1 : nx - 1;
    }

    for (int k = 0; k + 1 < n; ++k) crest[k] = first_max(e, up[k] + 1, down[k]);
    const int u = up[n - 1];
    const int d = down[n - 1];
    if (u == nx - 1) {
      crest[n - 1] = first_max(e, 0, d);
    } else if (d > u) {
      crest[n - 1] = first_max(e, u + 1, d);
    } else {
      // The crest spans the end of the row: the stretch before the end wins only when higher.
      const int tail = first_max(e, u + 1, nx - 1);
      const int head = first_max(e, 0, d);
      crest[n - 1] = e[tail] > e[head] ? tail : head;
    }
  }
}

void breaking::crest_kinematics(const_field_view eta, const_spectrum_view eta_hat, const_field_view eta_x,
                                const_field_view psi_x, const std::vector<int>& count,
                                const array2d<int>& positions, row_lists& breaking_list) {
  const int ny = grid_.ny;
  const int nxh = grid_.nxh;
  assert(eta.nx() == grid_.nx && eta.ny() == ny && eta_hat.nx() == nxh && eta_hat.ny() == ny);

  // Hilbert transform H of eta (-i sgn(kx) in the spectrum, the mean removed) and its
  // x-derivative, kx eta_hat.
  complex* s = spectrum_work_.data();
  const complex* eh = eta_hat.data();
  const double* kx = grid_.kx.data();
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nxh; ++i) {
      const std::size_t p = static_cast<std::size_t>(i) + static_cast<std::size_t>(nxh) * j;
      s[p] = i == 0 ? complex(0.0, 0.0) : times_minus_i(eh[p]);
    }
  fft_.fft_backward_ext_destructive(spectrum_work_, hilbert_);
  const std::size_t nh = spectrum_work_.size();
  for (std::size_t p = 0; p < nh; ++p) s[p] = kx[p] * eh[p];
  fft_.fft_backward_ext_destructive(spectrum_work_, hilbert_x_);

  // Local wavenumber and phase speed at each candidate; a kappa that is not a number never
  // breaks.
  for (int j = 0; j < ny; ++j) {
    int nbreak = 0;
    for (int k = 0; k < count[j]; ++k) {
      const int i = positions(k, j);
      const double e = eta(i, j);
      const double hh = hilbert_(i, j);
      const double kappa = (e * hilbert_x_(i, j) - eta_x(i, j) * hh) / (e * e + hh * hh);
      if (!(kappa > 0.0)) continue;
      const double c = h_ <= 0.0 ? std::sqrt(g_ / kappa) : std::sqrt(g_ * std::tanh(h_ * kappa) / kappa);
      if (psi_x(i, j) > ucratio_ * c) breaking_list.entry(nbreak++, j) = k;
    }
    breaking_list.count[j] = nbreak;
  }
}

crest_scales breaking::crest_geometry(const double* e, int down_prev, int up, int down, int up_next) const {
  const int nx = grid_.nx;
  const std::vector<double>& x = grid_.x_vector;
  const double dx = x[1];
  const double length = x[nx - 1] + dx;

  // Depth of the trough from the end `from` of one crest to the up-crossing `to` of the next.
  auto trough = [&](int from, int to) {
    if (from < to) return std::abs(min_over(e, from + 1, to));
    if (from < nx - 1) return std::max(std::abs(min_over(e, from + 1, nx - 1)), std::abs(min_over(e, 0, to)));
    return std::abs(min_over(e, 0, to));
  };
  const double d1 = trough(down_prev, up);
  const double d2 = trough(down, up_next);
  // The crossing from the last sample to the first lies one step beyond x(nx-1).
  auto crossing_after = [&](int i) {
    return i < nx - 1 ? zero_crossing(x[i], x[i + 1], e[i], e[i + 1])
                      : x[nx - 1] - dx * e[nx - 1] / (e[0] - e[nx - 1]);
  };
  const double x_up = crossing_after(up);

  int c = 0;
  if (up < down) {
    c = first_max(e, up + 1, down);
  } else if (up < nx - 1) {
    const int tail = first_max(e, up + 1, nx - 1);
    const int head = first_max(e, 0, down);
    c = e[head] > e[tail] ? head : tail;
  } else {
    c = first_max(e, 0, down);
  }
  const double a_c = e[c];
  const double x_c = x[c];

  double o = crossing_after(down) - x_up;  // width of the crest between its zero crossings
  if (down < nx - 1 && o < 0.0) o += length;
  // Distance of the maximum from the up-crossing, along the periodic row: a crest whose maximum
  // lies past the seam is as far from its up-crossing as anywhere else.
  double rise = x_c - x_up;
  if (rise < 0.0) rise += length;

  const double k_c = std::numbers::pi / o;
  const double omega_c = h_ <= 0.0 ? std::sqrt(g_ * k_c) : std::sqrt(g_ * k_c * std::tanh(h_ * k_c));
  const double steepness = k_c * (d1 + d2 + 2.0 * a_c) / 4.0;

  crest_scales s;
  s.length = std::max(0.0, (24.3 * steepness - 1.5) / k_c);
  s.duration = (18.4 * steepness + duration_offset) / omega_c;
  s.height = std::max(0.0, (0.87 * rise / o - height_offset) / k_c);
  s.viscosity = alpha_br5_ * s.length * s.height / s.duration;
  return s;
}

int breaking::nearest_position(double length) const {
  const std::vector<double>& x = grid_.x_vector;
  int best = 0;
  for (int i = 1; i < grid_.nx; ++i)
    if (std::abs(x[i] - length) < std::abs(x[best] - length)) best = i;
  return best;
}

// ---- Peak treatment -----------------------------------------------------------------------------

void breaking::mark_peak_regions(const_field_view psi_x) {
  const int nx = grid_.nx;
  marker_.fill(0.0);
  for (int j = 0; j < grid_.ny; ++j) {
    const int b = breaking_list_.count[j];
    const double* px = psi_x.data() + static_cast<std::size_t>(nx) * j;
    double* m = &marker_(0, j);
    for (int k = 0; k < b; ++k) {
      const int p = peaks_.entry(breaking_list_.entry(k, j), j);
      const double threshold = br_thresh_br4_ * px[p];
      // The region runs from the peak in +x until the surface velocity has dropped below the
      // threshold; the last one may continue across the end of the row.
      int end = none;
      for (int i = p + 1; i < nx; ++i)
        if (px[i] < threshold) {
          end = i - 1;
          break;
        }
      if (end == none && k == b - 1) {
        if (px[0] <= threshold) {
          end = nx - 1;
        } else {
          for (int i = 1; i < nx; ++i)
            if (px[i] <= threshold) {
              end = i - 1;
              break;
            }
        }
      }
      // A velocity that never drops below the threshold: the region ends with the row.
      if (end == none) end = nx - 1;
      if (end >= p) {
        std::fill(m + p, m + end + 1, 1.0);
      } else {
        std::fill(m + p, m + nx, 1.0);
        std::fill(m, m + end + 1, 1.0);
      }
    }
  }
}

void breaking::breaking_from_peaks(const_field_view eta, const_spectrum_view eta_hat, const_field_view eta_x,
                                   const_field_view psi_x, const_field_view eta_t) {
  find_local_peaks(eta, peaks_);
  for (int j = 0; j < grid_.ny; ++j) {
    if (peaks_.count[j] == 0) {
      print_line("Warning: No local peaks are found in surface elevation. Something is likely wrong!");
      rhs_term_.fill(0.0);
      return;
    }
  }
  crest_kinematics(eta, eta_hat, eta_x, psi_x, peaks_.count, peaks_.entry, breaking_list_);
  mark_peak_regions(psi_x);

  const std::size_t n = rhs_term_.size();
  const double* m = marker_.data();
  const double* e = eta.data();
  const double* et = eta_t.data();
  double* term = rhs_term_.data();
  if (h_ <= 0.0) {
    for (std::size_t p = 0; p < n; ++p) term[p] = -peak_damping * m[p] * et[p];
    return;
  }
  // Finite depth: the damping acts on the flux F = -1.44 (eta + h) eta_t; the term is the
  // zero-mean x-integral of (dF/dx)/(eta + h).
  double* f = work_.data();
  for (std::size_t p = 0; p < n; ++p) f[p] = -peak_damping * m[p] * (e[p] + h_) * et[p];
  fft_.fft_forward_ext_into(work_, spectrum_work_);
  complex* s = spectrum_work_.data();
  const double* kx = grid_.kx.data();
  const std::size_t nh = spectrum_work_.size();
  for (std::size_t p = 0; p < nh; ++p) s[p] = times_i(kx[p] * s[p]);
  fft_.fft_backward_ext_destructive(spectrum_work_, work_);
  for (std::size_t p = 0; p < n; ++p) f[p] = f[p] / (e[p] + h_);
  fft_.fft_forward_ext_into(work_, spectrum_work_);
  const double* k = grid_.k.data();
  const int nxh = grid_.nxh;
  s[0] = 0.0;
  for (int j = 0; j < grid_.ny; ++j)
    for (int i = 1; i < nxh; ++i) {
      const std::size_t p = static_cast<std::size_t>(i) + static_cast<std::size_t>(nxh) * j;
      s[p] = times_minus_i(s[p]) / k[p];
    }
  fft_.fft_backward_ext_destructive(spectrum_work_, rhs_term_);
}

// ---- Crest treatment ----------------------------------------------------------------------------

void breaking::breaking_from_crests(double t, const_field_view eta, const_spectrum_view eta_hat,
                                    const_field_view eta_x, const_field_view psi_x) {
  // Repeated or earlier trial times of the integrator reuse the events found before.
  if (t <= last_time_) return;
  last_time_ = t;
  find_crests(eta, crests_);
  for (int j = 0; j < grid_.ny; ++j) {
    if (crests_.count[j] == 0) {
      print_line(
          "Warning: No zero-crossing crests are found in surface elevation. Something is likely wrong!");
      return;
    }
  }
  crest_kinematics(eta, eta_hat, eta_x, psi_x, crests_.count, crests_.crest, breaking_list_);

  const int nx = grid_.nx;
  for (int j = 0; j < grid_.ny; ++j) {
    const int n = crests_.count[j];
    const double* e = eta.data() + static_cast<std::size_t>(nx) * j;
    double* term = &rhs_term_(0, j);
    double* end = &end_time_(0, j);
    for (int i = 0; i < nx; ++i)
      if (end[i] > 0.0 && end[i] <= t) {
        end[i] = 0.0;
        term[i] = 0.0;
      }
    for (int b = 0; b < breaking_list_.count[j]; ++b) {
      const int w = breaking_list_.entry(b, j);
      const int c = crests_.crest(w, j);
      if (term[c] > 0.0) continue;  // inside an active event
      const int down_prev = crests_.down(w == 0 ? n - 1 : w - 1, j);
      const int up_next = crests_.up(w == n - 1 ? 0 : w + 1, j);
      const crest_scales s = crest_geometry(e, down_prev, crests_.up(w, j), crests_.down(w, j), up_next);
      const double t_end = t + s.duration;

      // The event covers the crest and the breaking length ahead of it (the position number of
      // the grid x nearest to L_br, counted from 1, is the offset), then tapers to 0 over the
      // points of L_br/4 on both sides.
      const int offset = nearest_position(s.length) + 1;
      const int taper = nearest_position(s.length / 4.0) + 1;
      int last = c + offset;
      if (last >= nx) last -= nx;
      auto set = [&](int i, double value) {
        term[i] = value;
        end[i] = t_end;
      };
      if (c < last) {
        for (int i = c; i <= last; ++i) set(i, 2.0 * s.viscosity);
      } else {
        for (int i = c; i < nx; ++i) set(i, 2.0 * s.viscosity);
        for (int i = 0; i <= last; ++i) set(i, 2.0 * s.viscosity);
      }
      for (int m = 1; m <= taper; ++m) {
        const double value =
            (1.0 - std::cos((static_cast<double>(m) / taper - 1.0) * std::numbers::pi)) * s.viscosity;
        int ahead = last + m;
        if (ahead >= nx) ahead -= nx;
        int behind = c - m;
        if (behind < 0) behind += nx;
        set(ahead, value);
        set(behind, value);
      }
    }
  }
}

}  // namespace nerix
