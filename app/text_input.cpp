/*
 * Runs a blocking edit loop: each pass takes one key character, changes the text, redraws it over
 * the saved screen and presents a frame. The number readers start from an empty text and convert
 * what the loop leaves.
 */
#include "app/text_input.h"

#include <cstring>

#include "app/frame_step.h"
#include "runtime/core/string_append.h"
#include "runtime/media/draw_commands.h"
#include "runtime/media/graphics_backend.h"
#include "runtime/media/input_device.h"

namespace {

constexpr int32_t saved_screen = 3;
// Frames without a key character before the cursor blinks.
constexpr int32_t blink_frames = 20;

}  // namespace

void input_text(String& text, int32_t x, int32_t y) {
  OpenGLRainbows* g = graphics_backend;
  // Without a device no newline can ever arrive.
  if (g == nullptr || input_device == nullptr) return;
  const float fx = static_cast<float>(x);
  const float fy = static_cast<float>(y);
  // Captured before any text is drawn, so blitting it wipes the previous pass's line and cursor.
  g->capture_screen_image(saved_screen);
  g->blit_screen_image(saved_screen);
  g->blit_font_text(current_font, text.data, fx, fy);
  show_screen();
  int32_t blink = 0;
  int32_t idle_frames = 0;
  for (;;) {
    const int key = input_device->read_key_char();
    // A key does not reset the count: the 21st keyless frame flips the cursor, even if keys came
    // between.
    if (key == 0 && ++idle_frames > blink_frames) {
      idle_frames = 0;
      blink ^= 1;
    }
    if (key == 10) break;
    if (key == 8) {
      const size_t n = std::strlen(text.data);
      if (n > 0) text.truncate(static_cast<int32_t>(n - 1));
    } else if (key != 0) {
      const char typed[2] = {static_cast<char>(key), '\0'};
      string_append_text(text, typed);
    }
    g->blit_screen_image(saved_screen);
    // The cursor goes onto a copy, which keeps "_" out of the caller's text.
    String shown(text);
    if (blink) string_append_text(shown, "_");
    print_text(shown, fx, fy);
    show_screen();
  }
  g->free_screen_image(saved_screen);
}

String input_file_name() {
  // The prompt is part of the edited text, so key character 8 can erase it too.
  String text("File:");
  input_text(text, 0, 100);
  return text;
}

void input_integer(int32_t& out, int32_t x, int32_t y) {
  String text;
  input_text(text, x, y);
  out = text.to_int();
}

void input_float(float& out, int32_t x, int32_t y) {
  String text;
  input_text(text, x, y);
  out = text.to_float();
}
