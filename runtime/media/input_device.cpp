/*
 * Turns the 32-bit button word into a pad state, and that state into emulated keys and key
 * characters. read_buttons stores the word, decode_buttons expands it without changing the device,
 * and is_scan_code_down looks only at the expanded state, so fresh keys need a read before the
 * decode. read_key_char runs that whole path itself and keeps its last answer in last_key_char.
 */
#include "runtime/media/input_device.h"

#include <cstdio>
#include <cstring>

#include "runtime/media/key_codes.h"
#include "runtime/platform/platform_devices.h"
#include "runtime/platform/platform_input.h"

InputDevice* input_device = nullptr;

namespace {

// The key character answered last, so that a held key yields it once.
uint8_t last_key_char = 0;

inline int bit(uint32_t word, int n) { return (word >> n) & 1; }

}  // namespace

void InputDevice::open() {
  joystick_count = 1;
  gpio_fd = platform_open_gpio_device();
  if (gpio_fd < 0) std::printf("GPIO device not present\n");
  button_word = 0;
  pointer_visible = 0;
  platform_show_pointer(false);
  state = 1;
}

void InputDevice::close() {
  pointer_visible = 1;
  platform_close_gpio_device(gpio_fd);
  state = -1;
  gpio_fd = -1;
}

void InputDevice::read_buttons() {
  button_word = 0;
  if (platform_read_button_word(gpio_fd, button_word) != 4) std::printf("GPIO READ ERROR\n");
}

int InputDevice::decode_buttons(JoystickState& out, int) const {
  const uint32_t w = button_word;
  std::memset(&out, 0, sizeof out);
  // Bits 0 to 7 run counter-clockwise from up; the odd ones are diagonals and count on both axes,
  // so bit 3 alone gives x = -1, y = 1.
  out.x = (bit(w, 5) | bit(w, 6) | bit(w, 7)) - (bit(w, 1) | bit(w, 2) | bit(w, 3));
  out.y = (bit(w, 3) | bit(w, 4) | bit(w, 5)) - (bit(w, 0) | bit(w, 1) | bit(w, 7));
  // Up with up-left (bits 0 and 1) first gives -1, -1; dropping x leaves plain up.
  if (out.x != 0 && out.y != 0) {
    // A straight direction held with a diagonal wins over it.
    const bool vertical = bit(w, 0) | bit(w, 4);
    const bool horizontal = bit(w, 2) | bit(w, 6);
    if (vertical && !horizontal) {
      out.x = 0;
    } else if (horizontal && !vertical) {
      out.y = 0;
    }
  }
  out.rx = bit(w, 11) - bit(w, 10);
  out.rz = bit(w, 17) - bit(w, 16);
  static constexpr int button_bits[11] = {12, 13, 14, 15, 18, 8, 9, 17, 16, 10, 11};
  // Buttons 7 to 10 share their bits with rz and rx: button 7 also makes rz +1.
  for (int i = 0; i < 11; ++i) out.buttons[i] = static_cast<uint8_t>(bit(w, button_bits[i]));
  for (uint32_t& pov : out.pov) pov = pov_centred;
  return 1;
}

bool is_scan_code_down(const JoystickState& pad, int code) {
  const uint8_t* b = pad.buttons;
  switch (code) {
    case key_escape: return b[7] && b[8];
    case key_tab: return b[6];
    case key_w: return b[3];
    case key_enter: return b[5];
    case key_left_ctrl: return b[2];
    case key_a: return b[0];
    case key_s: return b[2];
    case key_d: return b[1];
    case key_left_shift: return b[9];
    case key_z: return b[0];
    case key_x: return b[1];
    case key_right_shift: return b[10];
    case key_space: return b[4];
    case key_caps_lock: return b[3];
    case key_up: return pad.y < 0;
    case key_page_up: return b[8];
    case key_left: return pad.x < 0;
    case key_right: return pad.x > 0;
    case key_down: return pad.y > 0;
    case key_page_down: return b[7];
    default: return false;
  }
}

int key_code_to_char(int code) {
  switch (code) {
    case 14: return 8;
    case 28:
    case 156: return 10;
    case 29:
    case 42:
    case 54:
    case 56:
    case 58:
    case 69:
    case 221: return 0;
    default: break;
  }
  if (code < 32 && code != 8 && code != 10) return 0;
  return code & 0xFF;
}

// Stops at the lowest held code that has a character: button 0 holds codes 30 and 44, 30 gives 0,
// so the answer is 44.
int InputDevice::read_key_char() {
  read_buttons();
  JoystickState pad;
  decode_buttons(pad, 0);
  int found = 0;
  for (int code = 0; code <= 254 && found == 0; ++code) {
    if (is_scan_code_down(pad, code)) found = key_code_to_char(code);
  }
  if (found == last_key_char) return 0;
  // Finding nothing stores 0, which lets a released key be answered again.
  last_key_char = static_cast<uint8_t>(found);
  return found;
}

// Uses up the press it finds: read_key_char then answers 0 while that key stays held.
int InputDevice::has_key_char() { return read_key_char() != 0; }

void InputDevice::copy_joystick_name(char* out, int index) const {
  if (index >= 0 && index < joystick_count) {
    std::memcpy(out, "WIZ", 4);
  } else {
    out[0] = '\0';
  }
}
