/*
 * Answers queries about keys, pointer and joysticks from one shared input_device, and gives
 * neutral values when there is none. Key and joystick queries read a snapshot made by decoded(),
 * while pointer reads go through clamped_pointer(), which also corrects the position held in the
 * device. The blocking waits repeat poll_any_input(), which handles window events and returns on
 * input or after a bounded number of passes, so they test their own end condition again each time.
 */
#include "runtime/media/input_commands.h"

#include <cmath>

#include "runtime/core/error_record.h"
#include "runtime/core/project_settings.h"
#include "runtime/core/runtime_commands.h"
#include "runtime/media/graphics_backend.h"
#include "runtime/media/input_device.h"
#include "runtime/platform/platform_clock.h"

namespace {

JoystickState decoded(int32_t joystick) {
  JoystickState pad{};
  if (input_device) {
    input_device->decode_buttons(pad, joystick);
  } else {
    // A zeroed hat would read as a direction, since get_joystick_hat_y turns 0 into -1.
    for (uint32_t& pov : pad.pov) pov = pov_centred;
  }
  return pad;
}

float axis_value(int32_t axis) {
  // -32768 would give slightly less than -1, so the result is clamped; 16384 gives about 0.5.
  const double v = axis / 32767.0;
  return static_cast<float>(v < -1.0 ? -1.0 : v > 1.0 ? 1.0 : v);
}

struct PointerReport {
  int32_t x, y;
  bool b1, b2;
};

// One touch poll; the filtered position is clamped into the screen and
// written back into the device (upper bound first, then 0).
PointerReport clamped_pointer() {
  PointerReport report = {0, 0, false, false};
  if (input_device == nullptr) return report;
  MouseState m{};
  input_device->poll_touch(m);
  const int32_t w = graphics_backend ? graphics_backend->screen_width : project_settings.screen_width;
  const int32_t h = graphics_backend ? graphics_backend->screen_height : project_settings.screen_height;
  int32_t& x = input_device->touch_x;
  int32_t& y = input_device->touch_y;
  // Lowering first and raising to 0 last keeps the result at 0 even for a screen size of 0. With a
  // width of 640, 700 becomes 639.
  if (x > w - 1) x = w - 1;
  if (x < 0) x = 0;
  if (y > h - 1) y = h - 1;
  if (y < 0) y = 0;
  return {x, y, m.button1 != 0, m.button2 != 0};
}

// The caller must have checked input_device. An axis counts from 3277 upwards in magnitude (3277 /
// 32767 is just over 0.1), and a hat angle between the four directions, such as 4500, does not
// count.
bool any_joystick_input() {
  for (int32_t j = input_device->joystick_count - 1; j >= 0; --j) {
    const JoystickState pad = decoded(j);
    for (uint8_t held : pad.buttons)
      if (held) return true;
    for (int32_t axis : {pad.x, pad.y, pad.z})
      if (std::fabs(axis_value(axis)) > 0.1f) return true;
    const uint32_t hat = pad.pov[0];
    if (hat == 9000 || hat == 27000 || hat == 0 || hat == 18000) return true;
  }
  return false;
}

}  // namespace

int32_t is_key_pressed(int32_t code) {
  if (input_device == nullptr) return 0;
  input_device->read_buttons();
  // Key codes wrap to one byte, so 286 tests code 30. The keys come from the same decoded state as
  // joystick 0, refreshed by read_buttons just before.
  return is_scan_code_down(decoded(0), code & 0xFF) ? 1 : 0;
}

String read_key_string() {
  const int k = input_device ? input_device->read_key_char() : 0;
  if (k == 0) return String();
  const char text[2] = {static_cast<char>(k), '\0'};
  return String(text);
}

void read_mouse(float& x, float& y, float& b1, float& b2) {
  const PointerReport p = clamped_pointer();
  x = static_cast<float>(p.x);
  y = static_cast<float>(p.y);
  b1 = p.b1 ? 1.0f : 0.0f;
  b2 = p.b2 ? 1.0f : 0.0f;
}

void read_mouse_int(int32_t& x, int32_t& y, int32_t& b1, int32_t& b2) {
  const PointerReport p = clamped_pointer();
  x = p.x;
  y = p.y;
  b1 = p.b1;
  b2 = p.b2;
}

// Each call polls anew, so asking for dx and then dy takes them from two different polls.
int32_t get_mouse_axis(int32_t index) {
  MouseState m{};
  if (input_device == nullptr || input_device->poll_touch(m) == 0) return 0;
  switch (index) {
    case 0: return m.dx;
    case 1: return m.dy;
    case 2: return m.dz;
    case 3: return m.button1 != 0;
    case 4: return m.button2 != 0;
    case 5: return m.button3 != 0;
    default: return 0;
  }
}

// The position is stored as given; the next clamped_pointer() call brings whatever the device then
// holds into the screen.
void set_mouse_position(int32_t x, int32_t y) {
  if (input_device == nullptr) return;
  input_device->touch_x = x;
  input_device->touch_y = y;
}

void set_system_pointer(float flag) {
  if (input_device) input_device->pointer_visible = flag != 0.0f;
}

float get_joystick_count() { return input_device ? static_cast<float>(input_device->count_joysticks()) : 0.0f; }

String get_joystick_name(int32_t joystick) {
  String name;
  char* buffer = name.get_buffer(522);
  // Ending the buffer here leaves an empty name when there is no device. The text is written past
  // the String's own bookkeeping, hence recompute_length afterwards.
  buffer[0] = '\0';
  if (input_device) input_device->copy_joystick_name(buffer, joystick);
  name.recompute_length();
  return name;
}

// Returns the stored byte itself, which is not reduced to 0 or 1.
int32_t get_joystick_button(int32_t joystick, int32_t button) {
  if (button < 0 || button > 31) return 0;
  return decoded(joystick).buttons[button];
}

float get_joystick_hat_x(int32_t joystick) {
  const uint32_t hat = decoded(joystick).pov[0];
  return hat == 9000 ? 1.0f : hat == 27000 ? -1.0f : 0.0f;
}

float get_joystick_hat_y(int32_t joystick) {
  const uint32_t hat = decoded(joystick).pov[0];
  return hat == 0 ? -1.0f : hat == 18000 ? 1.0f : 0.0f;
}

void get_joystick_state(float& x, float& y, float& b0, float& b1) {
  const JoystickState pad = decoded(0);
  // Integer division makes the stick digital: 29999 gives 0, 30000 gives 1 and -30000 gives -1.
  x = static_cast<float>(pad.x / 30000);
  y = static_cast<float>(pad.y / 30000);
  b0 = pad.buttons[0] ? 1.0f : 0.0f;
  b1 = pad.buttons[1] ? 1.0f : 0.0f;
}

float get_joystick_x(int32_t joystick) { return axis_value(decoded(joystick).x); }
float get_joystick_y(int32_t joystick) { return axis_value(decoded(joystick).y); }
float get_joystick_z(int32_t joystick) { return axis_value(decoded(joystick).z); }
float get_joystick_rx(int32_t joystick) { return axis_value(decoded(joystick).rx); }
float get_joystick_ry(int32_t joystick) { return axis_value(decoded(joystick).ry); }
float get_joystick_rz(int32_t joystick) { return axis_value(decoded(joystick).rz); }

void ignore_input_command(float a, float b, float c, float d) {
  if (input_device) input_device->ignore_command(a, b, c, d);
}

// Returns nothing, so a caller cannot tell input from running out of passes. The pointer is
// compared with its state on entry, so slow movement adds up across passes.
void poll_any_input() {
  if (input_device == nullptr) return;
  const PointerReport before = clamped_pointer();
  for (int pass = 0; pass < 15; ++pass) {
    if (graphics_backend && graphics_backend->poll_events() == 0) end_program();
    input_device->read_buttons();
    if (quit_check_enabled) {
      // Tested before the key scan, because a held key would return from there first.
      const JoystickState pad = decoded(0);
      if (pad.buttons[7] && pad.buttons[8]) end_program();
    }
    for (int32_t code = 0; code <= 254; ++code)
      if (is_key_pressed(code)) return;
    const PointerReport now = clamped_pointer();
    if (now.x != before.x || now.y != before.y || now.b1 != before.b1 || now.b2 != before.b2) return;
    if (any_joystick_input()) return;
    platform_sleep_ns(5000);
  }
}

void wait_any_input() {
  if (input_device == nullptr) return;
  // Uses up characters already waiting, so an earlier key press cannot end the wait below.
  while (input_device->has_key_char()) {
  }
  while (!input_device->has_key_char()) {
    if (graphics_backend && graphics_backend->poll_events() == 0) end_program();
    // Pointer or joystick input only ends this one call; the loop goes on until a key character
    // arrives.
    poll_any_input();
  }
  while (input_device->has_key_char()) {
  }
}

void wait_key() {
  if (input_device == nullptr) return;
  // Waits for a touch, not a key: an earlier touch must be lifted first, then a new one must begin
  // and end.
  while (input_device->is_touch_down()) {
  }
  while (!input_device->is_touch_down()) poll_any_input();
  while (input_device->is_touch_down()) {
  }
}
