// The handheld's buttons and touch screen, and the PC keyboard, joystick and
// mouse that games expect of them.
//
// The button word (one 32-bit read of "/dev/GPIO", from the handheld layer)
// is decoded into a pad state; emulated PC keys are set-1 scan codes (the
// cursor keys with their extended 0xC8..0xD1 codes). The touch screen is
// smoothed by a weighted filter over recent samples, with jump rejection.
// Everything here runs on the main thread.
#pragma once

#include <cstdint>

// The pad state decoded from a button word. Hat directions are hundredths of
// a degree (0 up, 9000 right, 18000 down, 27000 left); pov_centred otherwise.
struct JoystickState {
  int32_t x, y, z, rx, ry, rz;
  int32_t slider[2];
  uint32_t pov[4];
  uint8_t buttons[32];
};
inline constexpr uint32_t pov_centred = 0xFFFFFFFFu;

// One touch report: button1 while the screen is touched; dx, dy the movement
// of the filtered position since the previous report.
struct MouseState {
  int16_t button1, button2, button3;
  int16_t dx, dy, dz;
};

class InputDevice {
 public:
  int32_t touch_x = 100;  // filtered pointer position
  int32_t touch_y = 100;
  uint32_t button_word = 0;  // last word read; 0 when a read fails
  int32_t gpio_fd = -1;
  int32_t state = -1;          // -1 closed, 1 open (with or without the button device)
  uint8_t pointer_visible = 0;  // kept for the program; open() asks to hide the system pointer
  int32_t joystick_count = 0;
  int16_t last_touch_x = 0, last_touch_y = 0, last_touch_z = 0;

  void open();
  void close();
  void read_buttons();
  int decode_buttons(JoystickState& out, int joystick) const;
  int poll_touch(MouseState& out);  // touch_filter.cpp
  int is_touch_down();
  int read_key_char();
  int has_key_char();
  int count_joysticks() const { return joystick_count; }
  void copy_joystick_name(char* out, int index) const;
  void ignore_command(float, float, float, float) {}
};

extern InputDevice* input_device;

// Whether an emulated key (scan code) is down in a decoded pad state.
bool is_scan_code_down(const JoystickState& pad, int code);
// A scan code's key character: 0 for keys without one.
int key_code_to_char(int code);
