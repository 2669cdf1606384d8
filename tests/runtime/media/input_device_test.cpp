#include "runtime/media/input_device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/platform/platform_clock.h"
#include "runtime/platform/platform_input.h"

namespace {

constexpr uint32_t bit(int n) { return 1u << n; }

JoystickState decode(uint32_t word) {
  InputDevice device;
  device.button_word = word;
  JoystickState pad;
  EXPECT_EQ(device.decode_buttons(pad, 7), 1);
  return pad;
}

TEST(DecodeButtons, PadDirections) {
  struct Case { uint32_t word; int x, y; };
  const Case cases[] = {
      {0, 0, 0},
      {bit(0), 0, -1},                 // up
      {bit(6), 1, 0},                  // right
      {bit(1), -1, -1},                // up-left alone stays diagonal
      {bit(0) | bit(1), 0, -1},        // up with up-left: straight up wins
      {bit(2) | bit(1), -1, 0},        // left with up-left: straight left wins
      {bit(0) | bit(2), -1, -1},       // up and left: the diagonal stays
      {bit(5) | bit(4) | bit(6), 1, 1},  // both straight ones: the diagonal stays
      {bit(0) | bit(4), 0, 0},         // up and down cancel
      {bit(7), 1, -1},
  };
  for (const Case& c : cases) {
    const JoystickState pad = decode(c.word);
    EXPECT_EQ(pad.x, c.x) << std::hex << c.word;
    EXPECT_EQ(pad.y, c.y) << std::hex << c.word;
  }
}

TEST(DecodeButtons, ButtonsAxesAndRest) {
  const int button_bits[11] = {12, 13, 14, 15, 18, 8, 9, 17, 16, 10, 11};
  for (int b = 0; b < 11; ++b) {
    const JoystickState pad = decode(bit(button_bits[b]) | 0xFFF80000u);  // bits 19..31 mean nothing
    for (int i = 0; i < 32; ++i) EXPECT_EQ(pad.buttons[i], i == b) << "button " << b << " index " << i;
    EXPECT_EQ(pad.x, 0);
    EXPECT_EQ(pad.z + pad.ry + pad.slider[0] + pad.slider[1], 0);
    for (uint32_t pov : pad.pov) EXPECT_EQ(pov, pov_centred);
  }
  const JoystickState both = decode(bit(16) | bit(17));  // buttons 8 and 7: the quit combination
  EXPECT_TRUE(both.buttons[7] && both.buttons[8]);
  EXPECT_EQ(both.rz, 0);
  EXPECT_EQ(decode(bit(17)).rz, 1);
  EXPECT_EQ(decode(bit(16)).rz, -1);
  EXPECT_EQ(decode(bit(11)).rx, 1);
  EXPECT_EQ(decode(bit(10)).rx, -1);
}

TEST(ScanCodes, TableAndKeyCharacters) {
  struct Case { uint32_t word; std::vector<int> down; };
  const Case cases[] = {
      {bit(12), {30, 44}},       {bit(13), {32, 45}},  {bit(14), {29, 31}}, {bit(15), {17, 58}},
      {bit(18), {57}},           {bit(8), {28}},       {bit(9), {15}},      {bit(17), {209}},
      {bit(16), {201}},          {bit(10), {42}},      {bit(11), {54}},     {bit(16) | bit(17), {1, 201, 209}},
      {bit(0), {200}},           {bit(2), {203}},      {bit(6), {205}},     {bit(4), {208}},
      {bit(7), {200, 205}},
  };
  for (const Case& c : cases) {
    const JoystickState pad = decode(c.word);
    std::vector<int> down;
    for (int code = 0; code < 256; ++code)
      if (is_scan_code_down(pad, code)) down.push_back(code);
    EXPECT_EQ(down, c.down) << std::hex << c.word;
  }
  const std::pair<int, int> chars[] = {{14, 8},   {28, 10}, {156, 10}, {29, 0},  {42, 0},   {56, 0},
                                       {69, 0},   {221, 0}, {1, 0},    {30, 0},  {8, 8},    {10, 10},
                                       {32, ' '}, {44, ','}, {57, '9'}, {201, 201}, {255, 255}};
  for (const auto& [code, ch] : chars) EXPECT_EQ(key_code_to_char(code), ch) << code;
}

class ScriptedInput : public ::testing::Test {
 protected:
  void SetUp() override { platform_use_fake_clock(1000, 0); }
  void TearDown() override {
    platform_end_scripts();
    platform_use_real_clock();
  }
  InputDevice device_;
};

TEST_F(ScriptedInput, KeyCharacterOncePerPress) {
  // frame: 0 button 0 held, 1 still held, 2 released, 3 pressed again, 4 buttons 0 and 1
  platform_script_buttons({{0, bit(12)}, {2, 0}, {3, bit(12)}, {4, bit(12) | bit(13)}, {5, bit(16) | bit(17)}});
  const int expected[] = {',', 0, 0, ',', ' ', 201};
  for (int frame = 0; frame < 6; ++frame) {
    EXPECT_EQ(device_.read_key_char(), expected[frame]) << "frame " << frame;
    if (frame == 0) {
      EXPECT_EQ(device_.read_key_char(), 0) << "held: answered once";
    }
    platform_next_frame();
  }
}

// Touch reports through the filter, with samples scripted per frame and the clock moved by hand.
class TouchFilterTest : public ScriptedInput {
 protected:
  void SetUp() override {
    ScriptedInput::SetUp();
    device_.state = 1;
    // The filter lives for the whole process: an untouched screen empties it.
    platform_script_touch({{0, false, 0, 0}});
    platform_advance_fake_clock_us(500000);
    poll();
    platform_end_scripts();
  }
  MouseState poll() {
    MouseState m;
    EXPECT_EQ(device_.poll_touch(m), 1);
    platform_advance_fake_clock_us(10000);  // the next poll is a real one
    platform_next_frame();
    return m;
  }
  static std::vector<ScriptedTouch> samples(uint32_t frame, int count, uint16_t x, uint16_t y) {
    return std::vector<ScriptedTouch>(count, ScriptedTouch{frame, true, x, y});
  }
};

TEST_F(TouchFilterTest, FirstReportWaitsForThirteenSamples) {
  std::vector<ScriptedTouch> s;
  for (int i = 0; i < 13; ++i) s.push_back({0, true, static_cast<uint16_t>(100 + i), 100});
  s.push_back({0, true, 500, 500});  // a 14th sample must not be taken in the same poll
  platform_script_touch(s);
  const MouseState m = poll();
  // weights 1 for the oldest up to 8 for the newest (sum 41): x = 4756 / 41
  int32_t wx = 0;
  for (int k = 0; k < 13; ++k) wx += (k < 5 ? 1 : k - 4) * (100 + k);
  EXPECT_EQ(m.button1, 1);
  EXPECT_EQ(device_.touch_x, wx * 256 / 41 >> 8);
  EXPECT_EQ(device_.touch_y, 100);
  EXPECT_EQ(m.dx, device_.touch_x);  // from the last position (0, 0)
}

TEST_F(TouchFilterTest, NineFarSamplesRecentreAStrayOneIsOutvoted) {
  std::vector<ScriptedTouch> s = samples(0, 14, 100, 100);
  s.push_back({1, true, 130, 100});          // frame 1: one stray sample, then back
  s.push_back({1, true, 100, 100});
  s.push_back({2, true, 100, 100});
  for (int i = 0; i < 13; ++i) s.push_back({3, true, 200, 150});  // frame 3: a new place
  platform_script_touch(s);
  poll();
  poll();  // frame 1 is tracking: the stray enters with its weight
  // 14 kept: 12 at 100, the stray (weight 7), 100 (weight 8): 100 + 30 * 7 / 42 = 105
  EXPECT_EQ(device_.touch_x, 105);
  poll();
  const MouseState moved = poll();
  EXPECT_EQ(device_.touch_x, 200);
  EXPECT_EQ(device_.touch_y, 150);
  EXPECT_EQ(moved.dy, 50);
}

TEST_F(TouchFilterTest, CachedReportsOutsideTouchesAndClosedDevice) {
  std::vector<ScriptedTouch> s = samples(0, 13, 319, 239);  // the corner is inside
  s.push_back({1, true, 320, 0});
  s.push_back({2, false, 0, 0});
  platform_script_touch(s);
  MouseState m;
  ASSERT_EQ(device_.poll_touch(m), 1);
  EXPECT_EQ(device_.touch_x, 319);
  EXPECT_EQ(device_.touch_y, 239);
  platform_next_frame();
  platform_advance_fake_clock_us(5000);
  MouseState cached;
  device_.poll_touch(cached);  // within 6 ms: the same report, no sample taken
  EXPECT_EQ(std::memcmp(&cached, &m, sizeof m), 0);
  platform_advance_fake_clock_us(1000);
  MouseState outside;
  device_.poll_touch(outside);  // (320, 0) repeats the last report
  EXPECT_EQ(outside.button1, 1);
  EXPECT_EQ(device_.touch_x, 319);
  platform_next_frame();
  platform_advance_fake_clock_us(6000);
  EXPECT_EQ(device_.is_touch_down(), 0);
  device_.state = -1;
  platform_advance_fake_clock_us(6000);
  MouseState closed;
  EXPECT_EQ(device_.poll_touch(closed), 0);
  EXPECT_EQ(closed.button1 | closed.dx | closed.dy, 0);
}

TEST_F(TouchFilterTest, CacheSurvivesTheTickCounterWrapping) {
  platform_use_fake_clock(0xFFFFFFFDu, 0);
  std::vector<ScriptedTouch> s = samples(0, 13, 100, 100);
  s.push_back({0, false, 0, 0});
  platform_script_touch(s);
  MouseState m;
  device_.poll_touch(m);
  EXPECT_EQ(m.button1, 1);
  platform_advance_fake_clock_us(4000);  // the count wraps to 1: still within 6 ms
  device_.poll_touch(m);
  EXPECT_EQ(m.button1, 1);
  platform_advance_fake_clock_us(2000);
  device_.poll_touch(m);
  EXPECT_EQ(m.button1, 0);
}

TEST_F(TouchFilterTest, WildSamplesNeverOverrunTheHistory) {
  std::vector<ScriptedTouch> s;
  for (int i = 0; i < 400; ++i) s.push_back({0, true, static_cast<uint16_t>(i % 2 ? 10 : 300), static_cast<uint16_t>(i * 7 % 240)});
  platform_script_touch(s);
  for (int i = 0; i < 20; ++i) {
    MouseState m;
    EXPECT_EQ(device_.poll_touch(m), 1);
    platform_advance_fake_clock_us(6000);
    EXPECT_GE(device_.touch_x, 0);
    EXPECT_LT(device_.touch_x, 320);
  }
}

}  // namespace
