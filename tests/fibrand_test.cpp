// Lagged Fibonacci generator: the seeded table, the first draws of two
// seeds, and the walk of the two lag positions.
#include <gtest/gtest.h>

#include "heuristics/heuristics.h"

TEST(FibRand, SeedZeroBuildsTheKnownTable) {
  FibSeed(0);
  EXPECT_EQ(nFibSeed, 1u);
  EXPECT_EQ(anFibCoef[0], 0x76D8B1D9u);
  EXPECT_EQ(anFibCoef[16], 0x72002E85u);
  EXPECT_EQ(iFib, 16);
  EXPECT_EQ(jFib, 4);
}

struct DrawCase {
  int seed;
  int draws[6];
};
// clang-format off
static const DrawCase kDraws[] = {
    {0, {444131777, 826346354, 165115599, 1020183086, 816004890, 661320990}},
    {1, {2131927227, 1528419122, 1046250888, 1855880939, 1577091785, 1511326424}}};
// clang-format on

TEST(FibRand, FirstDrawsOfSeedsZeroAndOne) {
  for (const DrawCase &c : kDraws) {
    SCOPED_TRACE(c.seed);
    FibSeed(c.seed);
    for (int d : c.draws) EXPECT_EQ(FibRand(), d);
  }
}

TEST(FibRand, ReseedingRepeatsTheSequence) {
  FibSeed(12345);
  int first[40];
  for (int &d : first) d = FibRand();
  FibSeed(12345);
  for (int d : first) EXPECT_EQ(FibRand(), d);
}

// The positions walk down together and wrap from 0 to 16, so after 17 draws
// they are back; every draw has its sign bit cleared, for seeds whose
// product with the multiplier wraps too.
TEST(FibRand, PositionsCycleAndDrawsStayNonNegative) {
  for (int seed : {0, 1, -1, 7, 2147483647, -2147483647 - 1}) {
    SCOPED_TRACE(seed);
    FibSeed(seed);
    for (int n = 1; n <= 17 * 20; n++) {
      ASSERT_GE(FibRand(), 0);
      ASSERT_TRUE(iFib >= 0 && iFib <= 16 && jFib >= 0 && jFib <= 16);
      ASSERT_EQ((iFib - jFib + 17) % 17, 12);
      if (n % 17 == 0) {
        EXPECT_EQ(iFib, 16);
        EXPECT_EQ(jFib, 4);
      }
    }
  }
}
