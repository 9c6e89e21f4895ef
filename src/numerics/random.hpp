#pragma once
/// The random stream of the sea-state initial conditions.
///
/// A floating-point lagged-Fibonacci generator, X_n = (X_{n-100} + X_{n-37}) mod 1, seeded by
/// Knuth's procedure (seed separation 70, ten warm-up cycles; D. E. Knuth, The Art of Computer
/// Programming vol. 2, 3rd ed., section 3.6, the 2002 version of ranf_start) and delivered through
/// a block of 199 values. Every sum in the recurrence is exact (all values are multiples of
/// 2^-52 in [0, 1)), so the stream is reproducible bit for bit from its seed on any IEEE machine.
///
/// One object per run, owned by the run driver and seeded once with `RAND_SEED`.
#include <array>
#include <span>

#include "numerics/array2d.hpp"

namespace nerix {

/// Uniform deviates in [0, 1); 0 itself can occur.
class random_stream {
 public:
  /// An unseeded stream: drawing from it ends the run with a message.
  random_stream() = default;
  /// A stream seeded by `random_init(seed)`.
  explicit random_stream(int seed) { random_init(seed); }

  /// Seeds the stream and discards any block in hand. A seed below 1 is replaced by one from the
  /// local clock: (second + 1000)*millisecond + 100*second + 10*minute. Only the low 30 bits of
  /// the seed matter (seeds 1 and 2^30 + 1 give the same stream).
  void random_init(int seed);
  /// The seeding procedure of `random_init` with the seed used as given (no clock), leaving the
  /// block buffer and the position unchanged.
  void random_start(int seed);

  /// The next deviate.
  double random_uniform();
  /// a[0], a[1], ... receive successive deviates.
  void random_fill_1d(std::span<double> a);
  /// Fills an (m, n) array with successive deviates, the SECOND index fastest: a(0,0), a(0,1),
  /// ..., a(0,n-1), a(1,0), ... (the order in which the initial conditions expect them).
  void random_fill_2d(field_view a);
  /// Fills a[0 .. n-1] (n = a.size() >= 100) by one block generation straight from the state,
  /// bypassing the block buffer.
  void random_block(std::span<double> a);

  /// Whether `random_init` or `random_start` has been called.
  bool seeded() const { return seeded_; }
  /// The seed in use after the clock substitution of `random_init` (0 before seeding).
  int seed() const { return seed_; }

 private:
  static constexpr int long_lag = 100;
  static constexpr int short_lag = 37;
  static constexpr int block_size = 199;

  void generate(double* a, int n);
  void require_seeded() const;

  std::array<double, long_lag> state_{};
  std::array<double, block_size> block_{};
  int position_ = block_size;  // index of the next deviate in block_; block_size = spent
  int seed_ = 0;
  bool seeded_ = false;
};

}  // namespace nerix
