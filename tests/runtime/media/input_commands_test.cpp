/*
 * Runs the key, joystick and pointer commands against scripted hardware and a fake clock. The
 * commands take no device argument: they work through the global input_device, which the fixture
 * creates anew for each test and deletes afterwards. Button words are scripted and read into the
 * device before the key and joystick commands are asked, while the pointer tests set the device's
 * state by hand and script an untouched screen.
 */
#include "runtime/media/input_commands.h"

#include <gtest/gtest.h>

#include "runtime/media/input_device.h"
#include "runtime/platform/platform_clock.h"
#include "runtime/platform/platform_input.h"

namespace {

constexpr uint32_t bit(int n) { return 1u << n; }

class InputCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_use_fake_clock(1000, 0);
    input_device = new InputDevice;
  }
  void TearDown() override {
    delete input_device;
    input_device = nullptr;
    platform_end_scripts();
    platform_use_real_clock();
  }
  // The new script replaces the earlier one, so a bit left out of word counts as released.
  static void hold(uint32_t word) {
    platform_script_buttons({{0, word}});
    input_device->read_buttons();  // what the frame step does once a frame
  }
};

TEST_F(InputCommands, KeysByScanCode) {
  hold(bit(12));
  EXPECT_EQ(is_key_pressed(30), 1);
  EXPECT_EQ(is_key_pressed(44), 1);
  EXPECT_EQ(is_key_pressed(300), 1);  // 300 & 0xFF is 44
  EXPECT_EQ(is_key_pressed(1), 0);
  // Code 1 has no button of its own: it needs bits 16 and 17 together, and letting go of either
  // one releases it.
  hold(bit(16) | bit(17));
  EXPECT_EQ(is_key_pressed(1), 1);
  hold(bit(17));
  EXPECT_EQ(is_key_pressed(1), 0);
  // 209 is 0xD1. A held key is handed out once per press, so the second read is empty.
  EXPECT_EQ(read_key_string().data, std::string("\xD1"));  // Page Down, code 209
  EXPECT_EQ(read_key_string().length, 0u);
}

TEST_F(InputCommands, JoystickFromThePad) {
  hold(bit(6) | bit(13));
  EXPECT_FLOAT_EQ(get_joystick_x(0), 1.0f / 32767.0f);
  // The 9s show that the call really writes its outputs, zeros included.
  float x = 9, y = 9, b0 = 9, b1 = 9;
  get_joystick_state(x, y, b0, b1);
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(b0, 0.0f);
  EXPECT_EQ(b1, 1.0f);
  EXPECT_EQ(get_joystick_button(0, 1), 1);
  // The pad has 32 buttons, 0 to 31, so 32 and -1 are the nearest indexes outside it.
  EXPECT_EQ(get_joystick_button(0, 32), 0);
  EXPECT_EQ(get_joystick_button(0, -1), 0);
  EXPECT_EQ(get_joystick_hat_x(0), 0.0f);
  EXPECT_EQ(get_joystick_hat_y(0), 0.0f);

  EXPECT_EQ(get_joystick_name(0).length, 0u);  // not open yet
  EXPECT_EQ(get_joystick_count(), 0.0f);
  input_device->open();
  EXPECT_STREQ(get_joystick_name(0).data, "WIZ");
  EXPECT_EQ(get_joystick_name(1).length, 0u);
  EXPECT_EQ(get_joystick_count(), 1.0f);
  input_device->close();
}

TEST_F(InputCommands, PointerIsClampedIntoTheScreenAndStoredBack) {
  input_device->state = 1;
  platform_script_touch({{0, false, 0, 0}});
  set_mouse_position(500, 500);
  float x = 0, y = 0, b1 = 9, b2 = 9;
  read_mouse(x, y, b1, b2);
  EXPECT_EQ(x, 319.0f);
  EXPECT_EQ(y, 239.0f);
  EXPECT_EQ(b1, 0.0f);
  EXPECT_EQ(input_device->touch_x, 319);
  set_mouse_position(-5, 7);
  int32_t ix = 0, iy = 0, ib1 = 9, ib2 = 9;
  read_mouse_int(ix, iy, ib1, ib2);
  EXPECT_EQ(ix, 0);
  EXPECT_EQ(iy, 7);
  EXPECT_EQ(get_mouse_axis(6), 0);
  EXPECT_EQ(get_mouse_axis(-1), 0);
  input_device->state = -1;
  // 10 ms is beyond the 6 ms for which a touch report is reused, so an old report cannot supply
  // the answer.
  platform_advance_fake_clock_us(10000);
  EXPECT_EQ(get_mouse_axis(3), 0);  // a closed device answers 0 for every axis
}

TEST_F(InputCommands, PollAnyInputGivesUpAfterFifteenPasses) {
  input_device->state = 1;
  platform_script_touch({{0, false, 0, 0}});
  platform_script_buttons({{0, 0}});
  poll_any_input();
  EXPECT_EQ(platform_fake_sleeps_ns(), std::vector<uint64_t>(15, 5000));
  platform_script_buttons({{0, bit(18)}});
  poll_any_input();  // Space is down: returns in its first pass
  // The sleep list runs on across calls, so a count still at 15 means the second call did not
  // sleep.
  EXPECT_EQ(platform_fake_sleeps_ns().size(), 15u);
}

}  // namespace
