/*
 * Checks the tick count, frame delta and waits against a fake clock, so no test depends on real
 * time. The clock and the timer variables are shared by the whole process, so the fixture puts the
 * real clock back after each test.
 */
#include "runtime/core/frame_timer.h"

#include <gtest/gtest.h>

#include "runtime/platform/platform_clock.h"

namespace {

class FakeClock : public ::testing::Test {
 protected:
  void TearDown() override { platform_use_real_clock(); }
};

TEST_F(FakeClock, TicksStayPositivePastTwoToThe31) {
  // This is 2147483653, which a signed 32-bit count would show as negative.
  platform_use_fake_clock(0x80000005u, 0);
  EXPECT_EQ(get_ticks_ms(), 2147483653.0);
  platform_advance_fake_clock_us(1000);
  EXPECT_EQ(get_ticks_ms(), 2147483654.0);
}

TEST_F(FakeClock, FrameDeltaIsNeverZeroOrNegative) {
  // Differences of 0 and -10 both become 1; 16.5 passes unchanged.
  for (const auto& [last, previous, delta] :
       {std::tuple(100.0, 100.0, 1.0f), std::tuple(90.0, 100.0, 1.0f), std::tuple(116.5, 100.0, 16.5f)}) {
    last_frame_ms = last;
    previous_frame_ms = previous;
    EXPECT_EQ(get_frame_delta_ms(), delta);
  }
}

TEST_F(FakeClock, SleepsAndBusyWaits) {
  platform_use_fake_clock(500, 100);
  sleep_ms(1500);
  EXPECT_EQ(platform_fake_sleeps_ns(), std::vector<uint64_t>{1500000000u});
  timer_base_ms = 2000.0;
  const float start = get_elapsed_ms();
  busy_wait_ms(3.0f);  // spins on the clock alone
  EXPECT_GE(get_elapsed_ms() - start, 3.0f);
  EXPECT_EQ(platform_fake_sleeps_ns().size(), 1u);
  timer_base_ms = 0.0;
}

}  // namespace
