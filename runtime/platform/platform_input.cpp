/*
 * Answers reads of the buttons and the pointer either from the real sources or from scripts keyed
 * to a frame counter. Each read checks its own script flag first, so buttons can be scripted while
 * touch stays real, and the other way round. Installing a script does not reset the counter; only
 * platform_end_scripts does, so a script installed later must count its frames from
 * platform_frame_count.
 */
#include "runtime/platform/platform_input.h"

#include <SDL.h>
#include <unistd.h>

#include "runtime/platform/platform_process.h"

namespace {

uint32_t frame_count = 0;

bool buttons_scripted = false;
std::vector<ScriptedButtons>& button_script() {
  static std::vector<ScriptedButtons>* script = new std::vector<ScriptedButtons>;
  return *script;
}

bool touch_scripted = false;
size_t touch_cursor = 0;
PointerSample last_scripted_touch = {0, 0, 0};
std::vector<ScriptedTouch>& touch_script() {
  static std::vector<ScriptedTouch>* script = new std::vector<ScriptedTouch>;
  return *script;
}

// Walks the script from its start on each read, so reading changes nothing. The break relies on
// frame order: with entries at frames 2 and 5, frame 4 gives the first word, and frames 0 and 1
// give 0.
uint32_t scripted_button_word() {
  uint32_t word = 0;
  for (const ScriptedButtons& entry : button_script()) {
    if (entry.frame > frame_count) break;
    word = entry.word;
  }
  return word;
}

PointerSample scripted_pointer() {
  const std::vector<ScriptedTouch>& script = touch_script();
  // With samples at frames 3, 3 and 5, two reads in frame 3 give the first and then the second. If
  // nothing is read until frame 4, the loop passes both and gives the second.
  while (touch_cursor < script.size() && script[touch_cursor].frame <= frame_count) {
    const ScriptedTouch& entry = script[touch_cursor++];
    last_scripted_touch = {entry.down ? 1u : 0u, entry.x, entry.y};
    // A sample of this very frame is handed out now; older ones were missed.
    if (entry.frame == frame_count) break;
  }
  return last_scripted_touch;
}

}  // namespace

int platform_read_button_word(int fd, uint32_t& word) {
  if (buttons_scripted) {
    word = scripted_button_word();
    return 4;
  }
#ifndef VESK_HANDHELD
  if (fd < 0) {
    word = platform_keyboard_button_word();
    return 4;
  }
#endif
  // A short or failed read is passed on as its count or -1, so the caller must check for 4 before
  // using the word.
  const ssize_t n = read(fd, &word, sizeof word);
  return static_cast<int>(n);
}

void platform_close_gpio_device(int fd) {
  if (fd >= 0) close(fd);
}

uint32_t platform_keyboard_button_word() {
  // Arrows are the pad; the buttons follow the emulated keys where they can
  // (Z, X, S are button 0, 1, 2 there too; Page Down/Up are buttons 7/8).
  static constexpr struct { SDLKey key; uint8_t bit; } keys[] = {
      {SDLK_UP, 0},      {SDLK_LEFT, 2},    {SDLK_DOWN, 4},     {SDLK_RIGHT, 6},
      {SDLK_z, 12},      {SDLK_x, 13},      {SDLK_s, 14},       {SDLK_a, 15},
      {SDLK_SPACE, 18},  {SDLK_RETURN, 8},  {SDLK_TAB, 9},      {SDLK_PAGEDOWN, 17},
      {SDLK_PAGEUP, 16}, {SDLK_LSHIFT, 10}, {SDLK_RSHIFT, 11},
  };
  int count = 0;
  const Uint8* state = SDL_GetKeyState(&count);
  uint32_t word = 0;
  for (const auto& k : keys) {
    // SDL's array has `count` entries; a key beyond them counts as not held. Up and Right together
    // give bits 0 and 6, 0x41.
    if (state && k.key < count && state[k.key]) word |= 1u << k.bit;
  }
  return word;
}

PointerSample platform_read_pointer() {
  if (touch_scripted) return scripted_pointer();
  SDL_PumpEvents();
  int x = 0;
  int y = 0;
  const Uint8 buttons = SDL_GetMouseState(&x, &y);
  return {buttons, static_cast<uint16_t>(x), static_cast<uint16_t>(y)};
}

// The pointer starts shown and input free; a request that changes either is
// recorded (and carried out on the handheld), a repeated one is not.
void platform_show_pointer(bool visible) {
  static bool shown = true;
  if (visible == shown) return;
  shown = visible;
  platform_record_request(visible ? "pointer: shown" : "pointer: hidden");
#ifdef VESK_HANDHELD
  SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
#endif
}

void platform_grab_input(bool on) {
  static bool grabbed = false;
  if (on == grabbed) return;
  grabbed = on;
  platform_record_request(on ? "input grab: on" : "input grab: off");
#ifdef VESK_HANDHELD
  SDL_WM_GrabInput(on ? SDL_GRAB_ON : SDL_GRAB_OFF);
#endif
}

uint32_t platform_frame_count() { return frame_count; }

void platform_next_frame() { ++frame_count; }

void platform_script_buttons(std::vector<ScriptedButtons> script) {
  button_script() = std::move(script);
  buttons_scripted = true;
}

void platform_script_touch(std::vector<ScriptedTouch> script) {
  touch_script() = std::move(script);
  // Without this reset a second script would start where the last one stopped; until its first
  // entry, reads give an untouched pointer at (0, 0).
  touch_cursor = 0;
  last_scripted_touch = {0, 0, 0};
  touch_scripted = true;
}

void platform_end_scripts() {
  buttons_scripted = false;
  touch_scripted = false;
  button_script().clear();
  touch_script().clear();
  frame_count = 0;
}
