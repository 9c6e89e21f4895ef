#include "numerics/random.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/fatal.hpp"
#include "framework/listing.hpp"

namespace nerix {
namespace {

// Deviates worked out once by an independent computation of the recurrence and its seeding in
// exact integer arithmetic (every value is a multiple of 2^-52, so the floating-point sums are
// exact and the two must agree bit for bit). Index 199 is the first deviate of the second block.
struct stream_case {
  int seed;
  std::vector<double> first;  // deviates 0 .. 5
  double d199, d398, d419;
};

const stream_case streams[] = {
    {1,
     {0x1.71ea447b6fdc0p-2, 0x1.e63ec05e58d30p-4, 0x1.ce69a7f6fa678p-3, 0x1.92f5e32dc6798p-2,
      0x1.18e12b05fd100p-5, 0x1.cff224c781600p-7},
     0x1.4309a198bce60p-1,
     0x1.9c4c6fd64993cp-1,
     0x1.fe0aeb6da000ap-1},
    {42,
     {0x1.b183d21f47398p-2, 0x1.780badfe4f830p-1, 0x1.8c89e6a54654cp-1, 0x1.0ab3c07c74c60p-1,
      0x1.c03b1321fe5bep-1, 0x1.cdcf9a095fb90p-2},
     0x1.38401598772f8p-1,
     0x1.83078a699c398p-3,
     0x1.cda6fb6cc8096p-1},
    {123456789,
     {0x1.676de6aa7ae2ap-1, 0x1.a9266a65368e0p-5, 0x1.7b270a982f068p-2, 0x1.f86e2613e9d94p-1,
      0x1.5e043502e9f96p-1, 0x1.dbcfd6265fbf0p-3},
     0x1.e24aa700160bap-1,
     0x1.05f2b7ec4706cp-2,
     0x1.c4d1b1bc97030p-4},
};

TEST(RandomStream, MatchesIndependentlyComputedStream) {
  for (const auto& c : streams) {
    SCOPED_TRACE(c.seed);
    random_stream r(c.seed);
    std::vector<double> d(420);
    r.random_fill_1d(d);
    for (std::size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(d[i], c.first[i]) << i;
    EXPECT_EQ(d[199], c.d199);
    EXPECT_EQ(d[398], c.d398);
    EXPECT_EQ(d[419], c.d419);
    for (double v : d) {
      EXPECT_GE(v, 0.0);
      EXPECT_LT(v, 1.0);
    }
  }
}

// Knuth's published check of the generator (rng-double.c): after seeding with 310952 and 2009
// generations of 1009 values, the first state value is 0.36410514377569680455.
TEST(RandomStream, KnuthsPublishedCheckValue) {
  random_stream r;
  r.random_start(310952);
  std::vector<double> a(1009);
  for (int m = 0; m < 2009; ++m) r.random_block(a);
  std::vector<double> next(100);
  r.random_block(next);  // a block starts with the state
  EXPECT_EQ(next[0], 0.36410514377569680455);
}

TEST(RandomStream, OnlyTheLowThirtyBitsOfTheSeedMatter) {
  random_stream a(1), b((1 << 30) + 1);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(a.random_uniform(), b.random_uniform()) << i;
  // A negative seed given to random_start uses its low 30 bits (-5 -> 2^30 - 5).
  random_stream n;
  n.random_start(-5);
  EXPECT_EQ(n.random_uniform(), 0x1.69215e28e8bd0p-2);
  EXPECT_EQ(n.random_uniform(), 0x1.3f5b8a14ea3c0p-3);
  EXPECT_EQ(n.random_uniform(), 0x1.b39fe029f6780p-2);
}

TEST(RandomStream, ReseedingRestartsTheStream) {
  random_stream r(42);
  const double first = r.random_uniform();
  for (int i = 0; i < 250; ++i) r.random_uniform();  // part way into the second block
  r.random_init(42);
  EXPECT_EQ(r.random_uniform(), first);
}

TEST(RandomStream, Fill2dRunsTheSecondIndexFastest) {
  random_stream r(7), ref(7);
  field2d a(2, 3);
  r.random_fill_2d(a);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(a(i, j), ref.random_uniform()) << i << "," << j;
  field2d empty(0, 3);
  r.random_fill_2d(empty);  // draws nothing
  EXPECT_EQ(r.random_uniform(), ref.random_uniform());
}

TEST(RandomStream, ClockSeedForSeedsBelowOne) {
  for (int seed : {0, -3}) {
    random_stream r(seed);
    EXPECT_TRUE(r.seeded());
    EXPECT_GE(r.seed(), 0);
    EXPECT_LT(r.seed(), 1 << 30);
    const double v = r.random_uniform();
    EXPECT_GE(v, 0.0);
    EXPECT_LT(v, 1.0);
  }
}

TEST(RandomStream, DrawBeforeSeedingIsRefused) {
  random_stream r;
  EXPECT_FALSE(r.seeded());
  listing_capture capture;
  EXPECT_THROW(r.random_uniform(), fatal_stop);
  std::vector<double> a(100);
  EXPECT_THROW(r.random_block(a), fatal_stop);
  EXPECT_NE(capture.text().find("before the random generator was seeded"), std::string::npos);
}

TEST(RandomStream, ShortBlockIsRefused) {
  random_stream r(1);
  std::vector<double> a(99);
  listing_capture capture;
  EXPECT_THROW(r.random_block(a), fatal_stop);
  EXPECT_NE(capture.text().find("random_block"), std::string::npos);
}

}  // namespace
}  // namespace nerix
