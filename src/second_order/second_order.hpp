#pragma once
/// Second-order bound waves of a field of free waves.
///
/// `second_order` turns the complex amplitudes of first-order (free) waves on the periodic
/// wavenumber grid into amplitudes that include the bound waves every pair of them forces at
/// second order: a sum term at k1 + k2, its conjugate partner at -(k1 + k2), and a difference
/// term at k2 - k1 (the kernels are in second_order/interaction_kernels.hpp). It also gives the
/// time derivative of those amplitudes when every free amplitude turns as exp(-i omega t).
///
/// Amplitudes are on the full layout (nx, ny) of the plain grid: kx and ky both in transform
/// order, x fastest, so both propagation directions of every wavenumber are present (see
/// `wave_model::amplitudes_to_spectral` for what an amplitude means).
///
/// Pairs. Mode numbers run from -nx/2 to nx/2 on x and -ny/2 to ny/2 on y (a symmetric mode
/// table; for even n the Nyquist entry appears as both -n/2 and +n/2 and takes part in a pair with
/// half its amplitude each time). A component takes part when it is not k = 0 and the modulus of
/// its amplitude given to the constructor is at least `second_order_participation_threshold`; the set of
/// pairs is fixed then. Sum and difference wavenumbers beyond the table are dropped, not folded back. Each
/// unordered pair gives one sum entry (the diagonal pair with half weight), each ordered pair of distinct
/// components one difference entry.
///
/// Two roads with the same results to rounding: the interaction coefficients worked out once
/// into lists (`calc_coefficients`; 32 bytes per sum pair and 20 per difference pair, a number of
/// pairs growing as the square of the number of components), or evaluated again at every call.
/// A refused list allocation turns the object to the second road for good.
///
/// The extensions `second_order_1d` (long-crested grids) and `second_order_2d` (short-crested
/// grids) give the kernels for scalar and vector wavenumbers and the rounding of the timing line;
/// the mode tables and the enumeration of pairs are shared (a one-dimensional grid is the case of
/// a single y mode, and its pairs come in the same order).
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "numerics/array2d.hpp"
#include "numerics/grid.hpp"
#include "second_order/interaction_kernels.hpp"

namespace nerix {

/// Smallest amplitude modulus with which a component takes part in pairs.
inline constexpr double second_order_participation_threshold = 2.220446049250313e-13;

/// Abstract second-order interaction object (see the file comment).
class second_order {
 public:
  virtual ~second_order() = default;
  second_order(const second_order&) = delete;
  second_order& operator=(const second_order&) = delete;

  /// Works out and stores the coefficient lists, writing "Calculating coefficients for
  /// second-order theory...", the two count lines and the "   Done in" timing line on the
  /// listing. When a list cannot be stored (two-line note) the object works on the fly from then
  /// on: `precalc()` becomes false. Call at most once, when precalculation was requested.
  void calc_coefficients();

  /// a := a1 + the second-order terms of a1 (all (nx, ny) full layout). a1: the first-order
  /// amplitudes at the wanted time; their moduli are expected to be those given to the
  /// constructor, which chose the pairs. a_t: the time derivative of a when `precalc()` is
  /// false (coefficients evaluated on the fly), zero when it is true (then use
  /// `second_order_amplitudes_t`). No allocation.
  void second_order_amplitudes(const_spectrum_view a1, spectrum_view a, spectrum_view a_t);

  /// a_t := the time derivative of `second_order_amplitudes` of a1 from the stored lists. Only
  /// with `precalc()` true; otherwise prints "Use second_order_amplitudes for time derivative
  /// when precalc = False." and ends the run through `error_stop`.
  void second_order_amplitudes_t(const_spectrum_view a1, spectrum_view a_t);

  /// Expected variance [m^2] of the elevation of the second-order part of
  /// `second_order_amplitudes` when the components that take part have the moduli of `a_rms`
  /// (nx, ny, full layout) and independent phases uniform over [0, 2 pi): the sum of the squared
  /// moduli of the bound waves that are coherent in phase, that is, per pair of components the
  /// sum wave (its sum and conjugate terms together) and the difference wave (both orders of the
  /// pair together), with the halved Nyquist amplitudes and the pairs as enumerated. Needs no
  /// random numbers and, for random phases, is the mean over the realisations of the variance
  /// that a call gives. Uses the stored lists when there are any; costs about one amplitude call
  /// on the fly. No listing lines.
  double expected_bound_variance(const_spectrum_view a_rms) const;

  /// Whether the coefficient lists are stored and used.
  bool precalc() const { return precalc_; }
  /// Number of sum (superharmonic) pairs; 0 until counted.
  std::int64_t n_super() const { return n_super_; }
  /// Number of difference (subharmonic) pairs; 0 until counted.
  std::int64_t n_sub() const { return n_sub_; }
  int nx() const { return nx_; }
  int ny() const { return ny_; }

  /// Refuses coefficient lists larger than `bytes` as if their allocation had failed (tests of
  /// the fallback to the on-the-fly road). Unlimited unless set; lists larger than the memory the
  /// process may still use (`memory_left`) are refused in any case.
  void set_list_storage_limit(std::size_t bytes) { storage_limit_ = bytes; }

 protected:
  /// Takes the sizes, gravity, depth and frequencies of `g`, builds the mode tables (nx/2 x modes
  /// and ny/2 y modes on each side of 0; a one-dimensional grid has the y mode 0 alone) and marks
  /// which components of `a` (nx, ny) take part in pairs. No coefficient is computed.
  second_order(const grid& g, const_spectrum_view a, bool precalc);

  /// Whole seconds of processor time written in the timing line.
  virtual int whole_seconds(double seconds) const = 0;

  double h() const { return h_; }

 private:
  // One position of the mode table: x position + mx*y position.
  struct mode_entry {
    second_order_kernels::wavenumber k;
    int flat = 0;         // flat index i + nx*j of the full layout
    double omega = 0.0;   // angular frequency of the component
    bool active = false;  // takes part in pairs
  };
  struct super_entry {
    double coef_sum;     // coefficient of w1 w2 at the sum wavenumber
    double coef_negsum;  // coefficient of conj(w1 w2) at minus the sum
    std::int32_t index1, index2, index_sum, index_negsum;
  };
  struct sub_indices {
    std::int32_t index1, index2, index_diff;
  };

  // Table positions that stand for the same component as a position, itself first: two for the
  // Nyquist entry of an even axis, four for the corner of two even axes.
  struct twin_positions {
    int count = 0;
    int position[4] = {};
  };
  twin_positions twins(int position) const;
  bool has_twin(int position) const;
  // Table position of the sum of two positions, or of the difference (second minus first); -1
  // when the pair is not one that the enumeration visits.
  int sum_position(int first, int second) const;
  int difference_position(int first, int second) const;
  // The coefficients of a sum pair (first no earlier than second, `sum` its table position):
  // K of w1 w2 at the sum and J of conj(w1 w2) at minus the sum, both halved on the diagonal;
  // and the coefficient of conj(w1) w2 of an ordered difference pair. The stored lists and the
  // sums on the fly take them from here (defined inline in pair_enumeration.hpp).
  struct sum_pair_coefficients {
    double sum;
    double negsum;
  };
  sum_pair_coefficients sum_coefficients(int first, int second, int sum) const;
  double difference_coefficient(int first, int second, int diff) const;
  // Squared moduli of the weighted amplitudes w of `a_rms` at every table position.
  std::vector<double> weighted_squares(const_spectrum_view a_rms) const;
  // Per table position, what the expected bound-wave variance reads: the squared weighted
  // amplitude, twice (the wave at k and at -k) the elevation factor omega/2g as a target, and
  // whether the position has a twin.
  struct variance_tables {
    std::vector<double> w2;
    std::vector<double> twice_factor;
    std::vector<char> twin;
  };
  // The expected variances of the sum waves and of the difference waves, added to `variance`.
  void add_expected_sum_variance(const variance_tables& t, double& variance) const;
  void add_expected_difference_variance(const variance_tables& t, double& variance) const;

  template <class Visit>
  void for_each_super_pair(Visit&& visit) const;
  template <class Visit>
  void for_each_sub_pair(Visit&& visit) const;

  // The list operations; 0 on success, 1 when the list could not be stored.
  int superharmonic_coefficients();
  int subharmonic_coefficients();
  // The sums with coefficients evaluated on the fly, with their time derivatives.
  void superharmonic_direct();
  void subharmonic_direct();
  // w := a1 with the Nyquist column and row halved.
  void weigh(const_spectrum_view a1);
  void clear_sums(bool derivatives);
  bool fits_storage(std::int64_t count, std::size_t entry_size) const;

  int nx_, ny_;
  double g_;
  double h_;
  double gamma_;  // g^(-1/4)
  bool nx_even_, ny_even_;
  int nmx_, mx_, nmy_, my_;
  std::vector<mode_entry> modes_;  // mx*my positions
  std::vector<double> omega_;      // omega of every flat index
  bool precalc_;
  std::int64_t n_super_ = 0;
  std::int64_t n_sub_ = 0;
  std::vector<super_entry> super_;
  // Difference pairs: the coefficient of conj(w1) w2 at the difference wavenumber, and the three
  // indices, in two arrays (20 bytes a pair).
  std::vector<double> sub_coef_;
  std::vector<sub_indices> sub_index_;
  std::size_t storage_limit_ = std::numeric_limits<std::size_t>::max();
  // Work vectors of nx*ny entries: weighted amplitudes, sum, conjugate and difference terms and
  // their time derivatives.
  std::vector<complex> w_, s_plus_, s_minus_, d_, s_plus_t_, s_minus_t_, d_t_;
};

/// Second-order interactions on a long-crested grid (ny = 1): scalar wavenumbers kx.
class second_order_1d final : public second_order {
 public:
  /// `a`: first-order amplitudes (nx, 1) on the full layout; `precalc`: the request to store
  /// coefficient lists (the caller then calls `calc_coefficients`).
  second_order_1d(const grid& g, const_spectrum_view a, bool precalc);

  /// |k| tanh(h |k|), or |k| at infinite depth.
  double qk(double k) const;
  double kernel_super_diff(double ka, double kb, double kc) const;
  double kernel_sub(double ka, double kb, double kc) const;
  double kernel_super_sum(double ka, double kb, double kc) const;
  double interaction_v(double k1, double k2, double k3) const;
  double interaction_w(double k1, double k2, double k3) const;

 private:
  // Rounded to the nearest second, halves away from zero.
  int whole_seconds(double seconds) const override;
};

/// Second-order interactions on a short-crested grid (ny > 1): vector wavenumbers (kx, ky).
class second_order_2d final : public second_order {
 public:
  second_order_2d(const grid& g, const_spectrum_view a, bool precalc);

  double qk(double kx, double ky) const;
  double kernel_super_diff(double kax, double kay, double kbx, double kby, double kcx, double kcy) const;
  double kernel_sub(double kax, double kay, double kbx, double kby, double kcx, double kcy) const;
  double kernel_super_sum(double kax, double kay, double kbx, double kby, double kcx, double kcy) const;
  double interaction_v(double k1x, double k1y, double k2x, double k2y, double k3x, double k3y) const;
  double interaction_w(double k1x, double k1y, double k2x, double k2y, double k3x, double k3y) const;

 private:
  // Truncated toward zero.
  int whole_seconds(double seconds) const override;
};


/// The interaction object of grid `g`: `second_order_1d` when `g.ndim` is 1, `second_order_2d`
/// when it is 2. Does not compute coefficients.
std::unique_ptr<second_order> make_second_order(const grid& g, const_spectrum_view a, bool precalc);

}  // namespace nerix
