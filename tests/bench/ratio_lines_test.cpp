// The ratio a comparison prints: each round's peer time over ours, then the
// median and quartiles of those ratios.
#include "ratio_lines.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(PairedRatio, EachRoundIsOneRatio) {
  struct Case {
    const char* what;
    std::vector<double> ours, peer;
    double value, low, high;
  };
  const Case cases[] = {
      // The load doubles both times of rounds 2 and 3 and ours alone in
      // round 4: the rounds say 3, 3, 3, 1.5, 3. Each side's median on its
      // own would say 3 / 2.
      {"load that comes and goes", {1, 2, 2, 2, 1}, {3, 6, 6, 3, 3}, 3, 3, 3},
      // Rounds whose order by ours is not their order by the peer: the
      // rounds say 3, 1, 4, 1, 4. Pairing the sorted times (1 with 3, 2 with
      // 3, 3 with 5, 4 with 8, 5 with 16) would say 1.5, 1.67, 2, 3, 3.2.
      {"rounds in another order on each side", {1, 3, 2, 5, 4}, {3, 3, 8, 5, 16}, 3, 1, 4},
      {"five rounds, sorted ratios 1 2 3 4 5", {1, 1, 1, 1, 1}, {5, 1, 4, 2, 3}, 3, 2, 4},
      // Between neighbours: a quarter of the way through 1 2 3 4 is 1.75.
      {"four rounds", {1, 1, 1, 1}, {4, 3, 2, 1}, 2.5, 1.75, 3.25},
      {"one round", {2}, {1}, 0.5, 0.5, 0.5},
  };
  for (const Case& c : cases) {
    const PairedOrReason r = paired_ratio(c.ours, c.peer);
    ASSERT_EQ(r.reason, "") << c.what;
    EXPECT_DOUBLE_EQ(r.ratio.value, c.value) << c.what;
    EXPECT_DOUBLE_EQ(r.ratio.low, c.low) << c.what;
    EXPECT_DOUBLE_EQ(r.ratio.high, c.high) << c.what;
  }
}

TEST(PairedRatio, RoundsThatCannotBePairedGiveNoValue) {
  struct Case {
    std::vector<double> ours, peer;
    const char* reason;
  };
  const Case cases[] = {
      {{}, {}, "no round ran"},
      {{1, 1}, {1}, "ours ran 2 rounds and the peer 1"},
      {{1, 0}, {1, 1}, "no time was measured"},
      {{1, 1}, {1, -1}, "no time was measured"},
  };
  for (const Case& c : cases) EXPECT_EQ(paired_ratio(c.ours, c.peer).reason, c.reason);
}

}  // namespace
