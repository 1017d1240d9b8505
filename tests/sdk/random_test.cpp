#include <gtest/gtest.h>

#include <cstdint>

#include "sdk/random.hpp"

namespace {

// The first values for a few seeds: stored documents draw their random trails and particle
// clouds from exactly these sequences.
TEST(Random, SeededSequencesAreTheFifteenBitOnes) {
  const struct {
    uint32_t seed;
    int32_t first[8];
  } cases[] = {{1, {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358}},
               {0, {38, 7719, 21238, 2437, 8855, 11797, 8365, 32285}},
               {2048, {6726, 359, 5205, 1031, 30511, 25580, 25673, 1002}},
               {0xFFFFFFFFu, {35, 29739, 3374, 11141, 31308, 7870, 5253, 2445}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seed);
    RandomC seeded(c.seed);
    RandomC reseeded(12345);
    reseeded.next();
    reseeded.seed(c.seed);
    for (int32_t expected : c.first) {
      EXPECT_EQ(seeded.next(), expected);
      EXPECT_EQ(reseeded.next(), expected);
    }
  }
  // Unseeded, it starts as seed 1 does.
  RandomC fresh;
  EXPECT_EQ(fresh.next(), 41);
}

TEST(Random, ResultsStayWithinFifteenBits) {
  RandomC random(0xFFFFFFFFu);
  int32_t lowest = RandomC::MAX, highest = 0;
  for (int i = 0; i < 200000; ++i) {
    const int32_t r = random.next();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, RandomC::MAX);
    lowest = r < lowest ? r : lowest;
    highest = r > highest ? r : highest;
  }
  EXPECT_EQ(lowest, 0);
  EXPECT_EQ(highest, RandomC::MAX);
}

}  // namespace
