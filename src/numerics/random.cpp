#include "numerics/random.hpp"

#include <chrono>
#include <cstdint>
#include <ctime>

#include "framework/fatal.hpp"
#include "framework/listing.hpp"

namespace nerix {
namespace {

// (x + y) mod 1 for x, y in [0, 1): the sum minus its integer part.
inline double mod_sum(double x, double y) {
  const double s = x + y;
  return s - static_cast<int>(s);
}

// A seed from the local wall clock: (second + 1000)*millisecond + 100*second + 10*minute.
int clock_seed() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  const int second = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second counts as 59
  return (second + 1000) * static_cast<int>(ms) + 100 * second + 10 * local.tm_min;
}

}  // namespace

void random_stream::random_init(int seed) {
  if (seed < 1) seed = clock_seed();
  random_start(seed);
  position_ = block_size;  // the first draw generates a fresh block
}

void random_stream::random_start(int seed) {
  constexpr int kk = long_lag, ll = short_lag;
  constexpr double ulp = 1.0 / 4503599627370496.0;  // 2^-52
  seed_ = seed;
  // Only the low 30 bits of the (two's-complement) seed are used.
  unsigned s = static_cast<std::uint32_t>(seed) & 0x3FFFFFFFu;

  double u[kk + kk - 1];
  double ss = 2.0 * ulp * (static_cast<double>(s) + 2.0);
  for (int j = 0; j < kk; ++j) {
    u[j] = ss;
    ss = ss + ss;
    if (ss >= 1.0) ss = (ss - 1.0) + 2.0 * ulp;
  }
  u[1] = u[1] + ulp;
  // Square and multiply by z in the polynomial ring of the recurrence, following the bits of the
  // seed, so that different seeds start far apart on the generator's cycle.
  for (int t = 69; t > 0;) {
    for (int j = kk - 1; j > 0; --j) {
      u[j + j] = u[j];
      u[j + j - 1] = 0.0;
    }
    for (int j = kk + kk - 2; j >= kk; --j) {
      u[j - (kk - ll)] = mod_sum(u[j - (kk - ll)], u[j]);
      u[j - kk] = mod_sum(u[j - kk], u[j]);
    }
    if (s % 2 == 1) {
      for (int j = kk; j > 0; --j) u[j] = u[j - 1];
      u[0] = u[kk];
      u[ll] = mod_sum(u[ll], u[kk]);
    }
    if (s != 0)
      s /= 2;
    else
      --t;
  }
  for (int j = 0; j < ll; ++j) state_[j + kk - ll] = u[j];
  for (int j = ll; j < kk; ++j) state_[j - ll] = u[j];
  seeded_ = true;
  for (int j = 0; j < 10; ++j) generate(u, kk + kk - 1);  // warm-up
}

void random_stream::generate(double* a, int n) {
  constexpr int kk = long_lag, ll = short_lag;
  int j = 0;
  for (; j < kk; ++j) a[j] = state_[j];
  for (; j < n; ++j) a[j] = mod_sum(a[j - kk], a[j - ll]);
  int i = 0;
  for (; i < ll; ++i, ++j) state_[i] = mod_sum(a[j - kk], a[j - ll]);
  for (; i < kk; ++i, ++j) state_[i] = mod_sum(a[j - kk], state_[i - ll]);
}

void random_stream::require_seeded() const {
  if (!seeded_) {
    print_line("Error: random numbers were requested before the random generator was seeded.");
    error_stop();
  }
}

double random_stream::random_uniform() {
  if (position_ >= block_size) {
    require_seeded();
    generate(block_.data(), block_size);
    position_ = 0;
  }
  return block_[position_++];
}

void random_stream::random_fill_1d(std::span<double> a) {
  for (double& v : a) v = random_uniform();
}

void random_stream::random_fill_2d(field_view a) {
  for (int i = 0; i < a.nx(); ++i)
    for (int j = 0; j < a.ny(); ++j) a(i, j) = random_uniform();
}

void random_stream::random_block(std::span<double> a) {
  require_seeded();
  if (a.size() < static_cast<std::size_t>(long_lag) || a.size() > 0x7FFFFFFFu) {
    print_line("Error: random_block needs between ", long_lag, " and 2147483647 values, not ",
               static_cast<long long>(a.size()), ".");
    error_stop();
  }
  generate(a.data(), static_cast<int>(a.size()));
}

}  // namespace nerix
