// The handheld's buttons and touch screen, as the input device reads them.
//
// The button word is the 32-bit word "/dev/GPIO" gives per read (bits 0..7
// the pad, the buttons above them). On the handheld it comes from the device
// only. On a PC, where there is no such device, the keyboard stands in (the
// keys are listed in README.md). The touch screen is SDL's mouse on both.
//
// The program hides the system pointer and grabs input, as the handheld
// wants. Both requests are recorded (platform_requests: "pointer: hidden",
// "input grab: on"), but only the handheld build carries them out: on a PC the
// mouse stands in for the touch screen, so its pointer stays visible and free
// to leave the window, and a click acts where the pointer is.
//
// Tests replace both sources with scripts keyed to the frame count, which the
// frame step advances once per presented frame.
#pragma once

#include <cstdint>
#include <vector>

// Reads one button word into `word` from the device `fd` (as opened by
// platform_open_gpio_device); answers the number of bytes read, 4 when whole.
// A PC without the device (fd -1) answers the keyboard's word.
int platform_read_button_word(int fd, uint32_t& word);
void platform_close_gpio_device(int fd);

// The PC keyboard's button word (SDL key state of the last event pump).
uint32_t platform_keyboard_button_word();

// One touch-screen sample: SDL's mouse after an event pump. `buttons` is
// SDL's button mask (bit 0 the left button, the touch itself).
struct PointerSample {
  uint32_t buttons;
  uint16_t x;
  uint16_t y;
};
PointerSample platform_read_pointer();

void platform_show_pointer(bool visible);  // "pointer: shown" / "pointer: hidden"
void platform_grab_input(bool on);         // "input grab: on" / "input grab: off"

// Frames counted by the frame step, from 0.
uint32_t platform_frame_count();
void platform_next_frame();

// Test hooks. A scripted button word holds from its frame on, until the next
// entry. Touch samples of a frame are handed out one per read, in order; once
// a frame's samples are used up (or a frame has none) the latest sample given
// repeats. Entries are in frame order. `platform_end_scripts` gives the real
// sources back and sets the frame count to 0.
struct ScriptedButtons {
  uint32_t frame;
  uint32_t word;
};
struct ScriptedTouch {
  uint32_t frame;
  bool down;
  uint16_t x;
  uint16_t y;
};
void platform_script_buttons(std::vector<ScriptedButtons> script);
void platform_script_touch(std::vector<ScriptedTouch> script);
void platform_end_scripts();
