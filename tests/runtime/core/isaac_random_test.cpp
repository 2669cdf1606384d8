#include "runtime/core/isaac_random.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

std::vector<uint32_t> draws(int n) {
  std::vector<uint32_t> out;
  for (int i = 0; i < n; ++i) out.push_back(isaac_next());
  return out;
}

// The process's first seeding: the context is all zero before it.
void seed_fresh(uint32_t seed) {
  isaac_context = {};
  isaac_seed(seed);
}

// ISAAC's own initialisation (no seed words, four scrambles, the passes over
// the zero results and over the state), with the mixing step written as a
// table of shifts, for checking the batch against the published results.
void reference_init() {
  isaac_context = {};
  const int shifts[8] = {11, -2, 8, -16, 10, -4, 8, -9};  // above 0 left, below 0 right
  uint32_t w[8];
  for (uint32_t& word : w) word = 0x9e3779b9u;
  auto mix = [&] {
    for (int n = 0; n < 8; ++n) {
      const uint32_t next = w[(n + 1) % 8];
      w[n] ^= shifts[n] > 0 ? next << shifts[n] : next >> -shifts[n];
      w[(n + 3) % 8] += w[n];
      w[(n + 1) % 8] += w[(n + 2) % 8];
    }
  };
  for (int n = 0; n < 4; ++n) mix();
  for (const uint32_t* source : {isaac_context.randrsl, isaac_context.mem}) {
    for (int g = 0; g < 32; ++g) {
      for (int n = 0; n < 8; ++n) w[n] += source[8 * g + n];
      mix();
      std::memcpy(&isaac_context.mem[8 * g], w, sizeof w);
    }
  }
  isaac_next();
}

TEST(IsaacBatch, MatchesThePublishedResults) {
  reference_init();
  isaac_next();
  const uint32_t published[8] = {0xf650e4c8, 0xe448e96d, 0x98db2fb4, 0xf5fad54f,
                                 0x433f1afb, 0xedec154a, 0xd8370487, 0x46ca4f9a};
  for (int n = 0; n < 8; ++n) EXPECT_EQ(isaac_context.randrsl[n], published[n]) << n;
}

TEST(IsaacSeed, SameFirstSeedingSameSequence) {
  seed_fresh(12345);
  EXPECT_EQ(isaac_context.randcnt, 256u);
  const std::vector<uint32_t> first = draws(6);
  seed_fresh(12345);
  EXPECT_EQ(draws(6), first);
  seed_fresh(12346);
  EXPECT_NE(draws(6), first);
}

// Seeding again mixes in the results the last batch left in randrsl.
TEST(IsaacSeed, SecondSeedingWithTheSameSeedDiffers) {
  seed_fresh(777);
  const std::vector<uint32_t> first = draws(4);
  isaac_seed(777);
  const std::vector<uint32_t> second = draws(4);
  EXPECT_NE(second, first);
  seed_random(777);
  EXPECT_NE(draws(4), second);
}

TEST(RandomInt, RangeAndNoDrawForEmptyRanges) {
  seed_fresh(1);
  const IsaacContext before = isaac_context;
  EXPECT_EQ(random_int(0), 0);
  EXPECT_EQ(random_int(-5), 0);
  EXPECT_EQ(std::memcmp(&before, &isaac_context, sizeof before), 0);

  bool seen[2] = {false, false};
  for (int n = 0; n < 64; ++n) {
    const int32_t r = random_int(1);
    ASSERT_TRUE(r == 0 || r == 1) << r;
    seen[r] = true;
  }
  EXPECT_TRUE(seen[0] && seen[1]);

  // INT32_MAX: n + 1 is 2^31 as unsigned, so the draw keeps its low 31 bits.
  for (const int32_t n : {INT32_MAX, 6}) {
    const IsaacContext saved = isaac_context;
    const uint32_t raw = isaac_next();
    isaac_context = saved;
    EXPECT_EQ(random_int(n), static_cast<int32_t>(raw % (static_cast<uint32_t>(n) + 1u))) << n;
  }
}

}  // namespace
