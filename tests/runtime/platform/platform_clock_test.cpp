#include "runtime/platform/platform_clock.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

TEST(PlatformClock, FakeClockAdvancesOnSleepAndPerRead) {
  platform_use_fake_clock(1000, 250);
  EXPECT_EQ(platform_ticks_ms(), 1000u);  // each read then moves on 0.25 ms
  EXPECT_EQ(platform_ticks_ms(), 1000u);
  EXPECT_EQ(platform_ticks_ms(), 1000u);
  EXPECT_EQ(platform_ticks_ms(), 1000u);
  EXPECT_EQ(platform_ticks_ms(), 1001u);
  platform_sleep_ns(9000000);
  EXPECT_EQ(platform_ticks_ms(), 1010u);
  platform_advance_fake_clock_us(5000);
  EXPECT_EQ(platform_ticks_ms(), 1015u);
  EXPECT_EQ(platform_fake_sleeps_ns(), std::vector<uint64_t>{9000000});
  platform_use_real_clock();
}

TEST(PlatformClock, RealClockCountsFromItsStartAndSleeps) {
  platform_use_real_clock();
  // The first reading is at most the time that has passed since the start,
  // however long this thread was kept from running in between.
  const auto started = std::chrono::steady_clock::now();
  platform_clock_start();
  const uint32_t before = platform_ticks_ms();
  const auto since = std::chrono::ceil<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  EXPECT_LE(static_cast<int64_t>(before), since.count());
  platform_sleep_ns(20000000);
  EXPECT_GE(platform_ticks_ms() - before, 20u);
}

}  // namespace
