/*
 * Turns first-order amplitudes into amplitudes with their second-order bound waves, by one of two
 * paths. The constructor builds the symmetric mode table `modes_` and zeroes the work vectors.
 * `calc_coefficients` may then count each pair family, size its list and fill it in the same
 * enumeration order. Each amplitude call weighs `a1` into `w_`, clears the sum vectors and adds
 * into them, either from the stored lists or from coefficients evaluated on the fly. The sums and
 * `a1` are then combined. `precalc_` picks the path, and `w_` and the sum vectors are shared
 * scratch that every call overwrites.
 */
#include "second_order/second_order.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <new>
#include <stdexcept>
#include <string>

#include "framework/fatal.hpp"
#include "framework/listing.hpp"
#include "framework/platform.hpp"
#include "framework/stop_request.hpp"
#include "second_order/pair_enumeration.hpp"

namespace nerix {

namespace sk = second_order_kernels;

namespace {

// Full-layout index of mode m on an axis of n points (transform order).
int axis_index(int m, int n) { return m < 0 ? n + m : m; }

void count_line(const char* label, std::int64_t count) {
  print_record(std::string(label) + fmt_i(count, 15) + " interactions.");
}

// Sizes a coefficient list to `count` entries, a slice at a time with a safe point between the
// slices: the lists of a large grid take gigabytes, and touching them first takes a while.
template <class T>
void size_list(std::vector<T>& list, std::size_t count) {
  // The reserve comes first so that the sliced resizes below never reallocate. For example, a
  // count of 3,000,000 takes three resizes (1,048,576, 2,097,152 and 3,000,000 entries), with a
  // stop poll before each one. A reserve beyond the vector's limit or the memory available throws,
  // and the callers catch that.
  list.reserve(count);
  constexpr std::size_t slice = std::size_t{1} << 20;
  while (list.size() < count) {
    poll_stop_request();
    list.resize(std::min(count, list.size() + slice));
  }
}

// Each caller prints this note and then returns 1.
void storage_note() {
  print_line("Cannot allocate storage for second-order coefficients. The number of coefficients");
  print_line("is likely too large. Using alternative, but much slower method.");
}

}  // namespace

// ---- Construction ------------------------------------------------------------------------------

second_order::second_order(const grid& g, const_spectrum_view a, bool precalc)
    : nx_(g.nx),
      ny_(g.ny),
      g_(g.g),
      h_(g.h),
      gamma_(1.0 / std::sqrt(std::sqrt(g.g))),
      nx_even_(g.nx_even),
      ny_even_(g.ny_even),
      nmx_(g.nx / 2),
      mx_(2 * (g.nx / 2) + 1),
      nmy_(g.ny / 2),
      my_(2 * (g.ny / 2) + 1),
      omega_(g.omega_full.begin(), g.omega_full.end()),
      precalc_(precalc) {
  assert(a.nx() == nx_ && a.ny() == ny_);
  // The product is formed in `std::size_t` so that a large grid cannot overflow `int`. Every work
  // vector gets one zeroed entry per flat index.
  const std::size_t n = static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_);
  for (auto* v : {&w_, &s_plus_, &s_minus_, &d_, &s_plus_t_, &s_minus_t_, &d_t_}) v->assign(n, complex());

  // The symmetric mode table: x position s holds mode s - nmx, y position r mode r - nmy. Mode 0
  // sits in the middle of each axis, at the positions nmx and nmy.
  modes_.resize(static_cast<std::size_t>(mx_) * static_cast<std::size_t>(my_));
  // A one-dimensional grid gets ky = 0 for its single y mode, whatever `g.dky` holds.
  const double dky = g.ndim == 2 ? g.dky : 0.0;
  // With nx = 8, nmx = 4 and mx = 9, positions 0..8 stand for modes -4..4. `axis_index` maps both
  // -4 and +4 to column 4, so the Nyquist column appears twice in the table. Mode 0 maps to column
  // 0.
  for (int r = 0; r < my_; ++r) {
    const int my_mode = r - nmy_;
    const int j = axis_index(my_mode, ny_);
    for (int s = 0; s < mx_; ++s) {
      const int mx_mode = s - nmx_;
      const int i = axis_index(mx_mode, nx_);
      mode_entry& e = modes_[static_cast<std::size_t>(s + mx_ * r)];
      e.flat = i + nx_ * j;
      e.k = sk::make_wavenumber(mx_mode * g.dkx, my_mode * dky, h_);
      e.omega = omega_[static_cast<std::size_t>(e.flat)];
      // Mode (0, 0) and components whose constructor amplitude is below the threshold never take
      // part. The set of pairs is therefore fixed here, and later amplitudes cannot change it.
      e.active = (mx_mode != 0 || my_mode != 0) && std::abs(a(i, j)) >= second_order_participation_threshold;
    }
  }
}

second_order_1d::second_order_1d(const grid& g, const_spectrum_view a, bool precalc)
    : second_order(g, a, precalc) {
  // Only the one-dimensional model checks that the grid has a single row.
  assert(g.ny == 1);
}

second_order_2d::second_order_2d(const grid& g, const_spectrum_view a, bool precalc)
    : second_order(g, a, precalc) {}

std::unique_ptr<second_order> make_second_order(const grid& g, const_spectrum_view a, bool precalc) {
  // Any `ndim` other than 1 gets the short-crested model.
  if (g.ndim == 1) return std::make_unique<second_order_1d>(g, a, precalc);
  return std::make_unique<second_order_2d>(g, a, precalc);
}

// ---- Coefficient lists -----------------------------------------------------------------------

bool second_order::fits_storage(std::int64_t count, std::size_t entry_size) const {
  // The lists are stored only when they fit in what the process may still use: the system grants
  // a larger allocation lazily and kills the run as the list is filled, where the slower road
  // (coefficients on the fly) would have finished.
  const std::uint64_t limit = std::min<std::uint64_t>(storage_limit_, memory_left(current_platform()));
  // The limit is divided by the entry size rather than multiplying the count, so a huge count
  // cannot overflow. For example, 1 GiB at 32 bytes per entry admits 33,554,432 pairs.
  return static_cast<std::uint64_t>(count) <= limit / entry_size;
}

int second_order::superharmonic_coefficients() {
  std::int64_t count = 0;
  // The first pass only counts, because the list is sized before it is filled. `n_super_` is set
  // even if storage then fails, so the on-the-fly sums do not print the count line again.
  for_each_super_pair([&](int, int, int, int, bool) { ++count; });
  n_super_ = count;
  count_line("Superharmonic:", count);
  try {
    // A refusal by the limit is thrown as `bad_alloc`, so it takes the same handler as a failed
    // reservation.
    if (!fits_storage(count, sizeof(super_entry))) throw std::bad_alloc();
    size_list(super_, static_cast<std::size_t>(count));
  } catch (const std::bad_alloc&) {
    storage_note();
    return 1;
  } catch (const std::length_error&) {
    storage_note();
    return 1;
  }
  // The second pass visits the pairs in the same order as the counting pass, so entry n is the
  // n-th pair and `n` never passes `count`.
  std::size_t n = 0;
  for_each_super_pair([&](int first, int second, int sum, int negsum, bool) {
    const sum_pair_coefficients c = sum_coefficients(first, second, sum);
    super_entry& entry = super_[n++];
    entry.coef_sum = c.sum;
    entry.coef_negsum = c.negsum;
    // The list stores flat indices of the full layout, so the amplitude loops can index `w_` and
    // the sum vectors without the mode table.
    entry.index1 = modes_[static_cast<std::size_t>(first)].flat;
    entry.index2 = modes_[static_cast<std::size_t>(second)].flat;
    entry.index_sum = modes_[static_cast<std::size_t>(sum)].flat;
    entry.index_negsum = modes_[static_cast<std::size_t>(negsum)].flat;
  });
  return 0;
}

int second_order::subharmonic_coefficients() {
  std::int64_t count = 0;
  // Counts the pairs as the superharmonic list does, with the same reason for setting `n_sub_`
  // before storage is tried.
  for_each_sub_pair([&](int, int, int) { ++count; });
  n_sub_ = count;
  count_line("Subharmonic:", count);
  try {
    // Each difference pair needs a coefficient and three indices (8 + 12 = 20 bytes). Both arrays
    // are checked together against that combined size.
    if (!fits_storage(count, sizeof(double) + sizeof(sub_indices))) throw std::bad_alloc();
    size_list(sub_coef_, static_cast<std::size_t>(count));
    size_list(sub_index_, static_cast<std::size_t>(count));
  } catch (const std::bad_alloc&) {
    storage_note();
    return 1;
  } catch (const std::length_error&) {
    storage_note();
    return 1;
  }
  std::size_t n = 0;
  for_each_sub_pair([&](int first, int second, int diff) {
    sub_coef_[n] = difference_coefficient(first, second, diff);
    sub_index_[n] = {modes_[static_cast<std::size_t>(first)].flat,
                     modes_[static_cast<std::size_t>(second)].flat,
                     modes_[static_cast<std::size_t>(diff)].flat};
    ++n;
  });
  return 0;
}

void second_order::calc_coefficients() {
  platform& os = current_platform();
  const double t0 = os.cpu_seconds();
  print_record("Calculating coefficients for second-order theory...");
  // Both lists are attempted even when the first fails, so both count lines are always printed.
  const int status_super = superharmonic_coefficients();
  const int status_sub = subharmonic_coefficients();
  if (status_super != 0 || status_sub != 0) {
    // Whatever part was stored is of no use: the object now works on the fly.
    precalc_ = false;
    // After a failure, the partly filled lists are emptied and no timing line is written.
    super_ = {};
    sub_coef_ = {};
    sub_index_ = {};
    return;
  }
  precalc_ = true;
  const double t1 = os.cpu_seconds();
  print_record("   Done in" + fmt_i(whole_seconds(t1 - t0), 6) + " seconds.");
}

int second_order_1d::whole_seconds(double seconds) const {
  // Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
  return static_cast<int>(seconds >= 0.0 ? seconds + 0.5 : seconds - 0.5);
}

// A plain cast truncates toward zero: 2.9 gives 2.
int second_order_2d::whole_seconds(double seconds) const { return static_cast<int>(seconds); }

// ---- Amplitudes ----------------------------------------------------------------------------------

void second_order::weigh(const_spectrum_view a1) {
  assert(a1.nx() == nx_ && a1.ny() == ny_);
  // `w_` is a copy of `a1`, and only this copy is halved. The free part added at the end uses `a1`
  // unhalved.
  std::copy(a1.data(), a1.data() + a1.size(), w_.begin());
  // The Nyquist entry stands in the mode table twice (as -n/2 and +n/2), so each of its pairs
  // occurs twice and takes half the amplitude each time.
  if (nx_even_) {
    // With nx = 8, column 4 is halved in every row.
    for (int j = 0; j < ny_; ++j) w_[static_cast<std::size_t>(nx_ / 2 + nx_ * j)] *= 0.5;
  }
  // A single-row grid has no Nyquist row. On a grid with both axes even, the corner is halved
  // twice and ends at a quarter.
  if (ny_ > 1 && ny_even_) {
    const std::size_t row = static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_ / 2);
    for (int i = 0; i < nx_; ++i) w_[row + static_cast<std::size_t>(i)] *= 0.5;
  }
}

void second_order::clear_sums(bool derivatives) {
  std::fill(s_plus_.begin(), s_plus_.end(), complex());
  std::fill(s_minus_.begin(), s_minus_.end(), complex());
  std::fill(d_.begin(), d_.end(), complex());
  // Derivative sums are cleared only for the on-the-fly path. The list path of
  // `second_order_amplitudes` does not touch them.
  if (derivatives) {
    std::fill(s_plus_t_.begin(), s_plus_t_.end(), complex());
    std::fill(s_minus_t_.begin(), s_minus_t_.end(), complex());
    std::fill(d_t_.begin(), d_t_.end(), complex());
  }
}

void second_order::superharmonic_direct() {
  const complex* w = w_.data();
  complex* sp = s_plus_.data();
  complex* sm = s_minus_.data();
  complex* spt = s_plus_t_.data();
  complex* smt = s_minus_t_.data();
  std::int64_t count = 0;
  for_each_super_pair([&](int first, int second, int sum, int negsum, bool) {
    const mode_entry& e = modes_[static_cast<std::size_t>(first)];
    const mode_entry& j = modes_[static_cast<std::size_t>(second)];
    const mode_entry& s = modes_[static_cast<std::size_t>(sum)];
    const mode_entry& m = modes_[static_cast<std::size_t>(negsum)];
    const sum_pair_coefficients c = sum_coefficients(first, second, sum);
    const complex p = w[e.flat] * w[j.flat];
    // The bound wave at k1 + k2 turns with the sum of the two frequencies.
    const double omega = e.omega + j.omega;
    // p turns as exp(-i Omega t), its conjugate as exp(+i Omega t).
    const complex kp = c.sum * p;
    const complex jp = c.negsum * std::conj(p);
    sp[s.flat] += kp;
    sm[m.flat] += jp;
    // -i Omega (a + ib) = Omega b - i Omega a, which is the time derivative of a term turning as
    // exp(-i Omega t).
    spt[s.flat] += complex(omega * kp.imag(), -omega * kp.real());
    // +i Omega (a + ib) = -Omega b + i Omega a, for the conjugate term turning as exp(+i Omega t).
    smt[m.flat] += complex(-omega * jp.imag(), omega * jp.real());
    ++count;
  });
  // The count line is printed here only when no list counted the pairs first. A family with no
  // pairs at all therefore prints it on every call.
  if (n_super_ == 0) {
    n_super_ = count;
    count_line("Superharmonic:", count);
  }
}

void second_order::subharmonic_direct() {
  const complex* w = w_.data();
  complex* d = d_.data();
  complex* dt = d_t_.data();
  std::int64_t count = 0;
  for_each_sub_pair([&](int first, int second, int diff) {
    const mode_entry& k = modes_[static_cast<std::size_t>(first)];
    const mode_entry& l = modes_[static_cast<std::size_t>(second)];
    const mode_entry& dm = modes_[static_cast<std::size_t>(diff)];
    const double c = difference_coefficient(first, second, diff);
    const complex r = c * std::conj(w[k.flat]) * w[l.flat];
    // conj(w1) w2 turns as exp(+i (omega1 - omega2) t).
    const double omega = k.omega - l.omega;
    d[dm.flat] += r;
    // This derivative is +i (omega1 - omega2) r, split as (-omega Im r, omega Re r).
    dt[dm.flat] += complex(-omega * r.imag(), omega * r.real());
    ++count;
  });
  if (n_sub_ == 0) {
    n_sub_ = count;
    count_line("Subharmonic:", count);
  }
}

void second_order::second_order_amplitudes(const_spectrum_view a1, spectrum_view a, spectrum_view a_t) {
  assert(a.nx() == nx_ && a.ny() == ny_ && a_t.nx() == nx_ && a_t.ny() == ny_);
  weigh(a1);
  const std::size_t n = w_.size();
  if (precalc_) {
    // The list path leaves the derivative sums untouched and returns a zero `a_t`. The time
    // derivative then needs `second_order_amplitudes_t`.
    clear_sums(false);
    const complex* w = w_.data();
    for (const super_entry& e : super_) {
      const complex p = w[e.index1] * w[e.index2];
      s_plus_[static_cast<std::size_t>(e.index_sum)] += e.coef_sum * p;
      s_minus_[static_cast<std::size_t>(e.index_negsum)] += e.coef_negsum * std::conj(p);
    }
    for (std::size_t l = 0; l < sub_coef_.size(); ++l) {
      const sub_indices& e = sub_index_[l];
      // Subharmonic lists are two parallel arrays of equal length, and entry l of each belongs to
      // the same pair.
      d_[static_cast<std::size_t>(e.index_diff)] += sub_coef_[l] * std::conj(w[e.index1]) * w[e.index2];
    }
    std::fill(a_t.data(), a_t.data() + n, complex());
  } else {
    clear_sums(true);
    superharmonic_direct();
    subharmonic_direct();
    for (std::size_t i = 0; i < n; ++i) {
      // The free part of the derivative uses the unhalved `a1`.
      const complex free_t(omega_[i] * a1[i].imag(), -omega_[i] * a1[i].real());  // -i omega a1
      // The grouping of this sum is the same as in `second_order_amplitudes_t`.
      a_t[i] = ((s_plus_t_[i] + free_t) + d_t_[i]) + s_minus_t_[i];
    }
  }
  // The second-order sums are added to the free amplitudes in the same grouping on both paths.
  for (std::size_t i = 0; i < n; ++i) a[i] = ((a1[i] + s_plus_[i]) + d_[i]) + s_minus_[i];
}

void second_order::second_order_amplitudes_t(const_spectrum_view a1, spectrum_view a_t) {
  assert(a_t.nx() == nx_ && a_t.ny() == ny_);
  if (!precalc_) {
    // `error_stop` ends the run, so nothing below runs without lists.
    print_line("Use second_order_amplitudes for time derivative when precalc = False.");
    error_stop();
  }
  weigh(a1);
  std::fill(s_plus_t_.begin(), s_plus_t_.end(), complex());
  std::fill(s_minus_t_.begin(), s_minus_t_.end(), complex());
  std::fill(d_t_.begin(), d_t_.end(), complex());
  const complex* w = w_.data();
  for (const super_entry& e : super_) {
    const complex p = w[e.index1] * w[e.index2];
    // `omega_` is indexed by flat index, which is what the lists store, so no mode table lookup is
    // needed.
    const double omega =
        omega_[static_cast<std::size_t>(e.index1)] + omega_[static_cast<std::size_t>(e.index2)];
    const complex kp = e.coef_sum * p;
    const complex jp = e.coef_negsum * std::conj(p);
    s_plus_t_[static_cast<std::size_t>(e.index_sum)] += complex(omega * kp.imag(), -omega * kp.real());
    s_minus_t_[static_cast<std::size_t>(e.index_negsum)] += complex(-omega * jp.imag(), omega * jp.real());
  }
  for (std::size_t l = 0; l < sub_coef_.size(); ++l) {
    const sub_indices& e = sub_index_[l];
    const double omega =
        omega_[static_cast<std::size_t>(e.index1)] - omega_[static_cast<std::size_t>(e.index2)];
    const complex r = sub_coef_[l] * std::conj(w[e.index1]) * w[e.index2];
    d_t_[static_cast<std::size_t>(e.index_diff)] += complex(-omega * r.imag(), omega * r.real());
  }
  const std::size_t n = w_.size();
  for (std::size_t i = 0; i < n; ++i) {
    const complex free_t(omega_[i] * a1[i].imag(), -omega_[i] * a1[i].real());
    a_t[i] = ((s_plus_t_[i] + free_t) + d_t_[i]) + s_minus_t_[i];
  }
}

// ---- Kernels for scalar and vector wavenumbers ---------------------------------------------------

namespace {
using kernel_of_three = double (*)(const sk::wavenumber&, const sk::wavenumber&, const sk::wavenumber&);

// `kernel` of the wave vectors a, b, c given by their components, at depth h.
double of_vectors(kernel_of_three kernel, double h, double ax, double ay, double bx, double by, double cx,
                  double cy) {
  // Builds the three wavenumbers at the model's depth and applies the given kernel. The
  // one-dimensional wrappers below pass 0 for every y component.
  return kernel(sk::make_wavenumber(ax, ay, h), sk::make_wavenumber(bx, by, h),
                sk::make_wavenumber(cx, cy, h));
}
}  // namespace

double second_order_1d::qk(double k) const { return sk::qk(k, 0.0, h()); }
double second_order_1d::kernel_super_diff(double ka, double kb, double kc) const {
  return of_vectors(sk::kernel_super_diff, h(), ka, 0.0, kb, 0.0, kc, 0.0);
}
double second_order_1d::kernel_sub(double ka, double kb, double kc) const {
  return of_vectors(sk::kernel_sub, h(), ka, 0.0, kb, 0.0, kc, 0.0);
}
double second_order_1d::kernel_super_sum(double ka, double kb, double kc) const {
  return of_vectors(sk::kernel_super_sum, h(), ka, 0.0, kb, 0.0, kc, 0.0);
}
double second_order_1d::interaction_v(double k1, double k2, double k3) const {
  return of_vectors(sk::interaction_v, h(), k1, 0.0, k2, 0.0, k3, 0.0);
}
double second_order_1d::interaction_w(double k1, double k2, double k3) const {
  return of_vectors(sk::interaction_w, h(), k1, 0.0, k2, 0.0, k3, 0.0);
}

// The short-crested wrappers pass both components of each wave vector unchanged.
double second_order_2d::qk(double kx, double ky) const { return sk::qk(kx, ky, h()); }
double second_order_2d::kernel_super_diff(double kax, double kay, double kbx, double kby, double kcx,
                                          double kcy) const {
  return of_vectors(sk::kernel_super_diff, h(), kax, kay, kbx, kby, kcx, kcy);
}
double second_order_2d::kernel_sub(double kax, double kay, double kbx, double kby, double kcx,
                                   double kcy) const {
  return of_vectors(sk::kernel_sub, h(), kax, kay, kbx, kby, kcx, kcy);
}
double second_order_2d::kernel_super_sum(double kax, double kay, double kbx, double kby, double kcx,
                                         double kcy) const {
  return of_vectors(sk::kernel_super_sum, h(), kax, kay, kbx, kby, kcx, kcy);
}
double second_order_2d::interaction_v(double k1x, double k1y, double k2x, double k2y, double k3x,
                                      double k3y) const {
  return of_vectors(sk::interaction_v, h(), k1x, k1y, k2x, k2y, k3x, k3y);
}
double second_order_2d::interaction_w(double k1x, double k1y, double k2x, double k2y, double k3x,
                                      double k3y) const {
  return of_vectors(sk::interaction_w, h(), k1x, k1y, k2x, k2y, k3x, k3y);
}

}  // namespace nerix
