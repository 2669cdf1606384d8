/*
 * Checks the scripted input that replaces real buttons and touch. A script lists entries by frame
 * number, platform_next_frame moves to the next frame, and reads answer from the entries reached
 * so far. Scripts outlast a test, so the fixture ends them.
 */
#include "runtime/platform/platform_input.h"

#include <gtest/gtest.h>

namespace {

class Scripts : public ::testing::Test {
 protected:
  void TearDown() override { platform_end_scripts(); }
  static uint32_t word() {
    // A junk start value shows that the read really stored a word, even with -1 as the descriptor.
    uint32_t w = 0xDEAD;
    EXPECT_EQ(platform_read_button_word(-1, w), 4);
    return w;
  }
};

TEST_F(Scripts, ButtonWordHoldsFromItsFrameOn) {
  platform_script_buttons({{2, 0x1000}, {4, 0x30000}});
  const uint32_t expected[] = {0, 0, 0x1000, 0x1000, 0x30000, 0x30000};
  for (uint32_t frame = 0; frame < 6; ++frame) {
    EXPECT_EQ(word(), expected[frame]) << "frame " << frame;
    EXPECT_EQ(word(), expected[frame]) << "a second read in the same frame";
    platform_next_frame();
  }
}

TEST_F(Scripts, TouchSamplesAreHandedOutInOrderThenTheLastRepeats) {
  platform_script_touch({{0, true, 10, 20}, {0, true, 11, 21}, {1, true, 50, 60}, {3, false, 0, 0}, {3, true, 7, 8}});
  auto sample = [] {
    const PointerSample s = platform_read_pointer();
    return std::tuple(s.buttons, s.x, s.y);
  };
  EXPECT_EQ(sample(), std::tuple(1u, 10, 20));
  EXPECT_EQ(sample(), std::tuple(1u, 11, 21));
  EXPECT_EQ(sample(), std::tuple(1u, 11, 21));
  platform_next_frame();
  platform_next_frame();  // frame 2 has no samples: frame 1's is missed, then repeats
  EXPECT_EQ(sample(), std::tuple(1u, 50, 60));
  platform_next_frame();
  // Frame 3 has two samples, so the release is seen before the new press.
  EXPECT_EQ(sample(), std::tuple(0u, 0, 0));
  EXPECT_EQ(sample(), std::tuple(1u, 7, 8));
  EXPECT_EQ(sample(), std::tuple(1u, 7, 8));
}

}  // namespace
