// Off-screen screens, emulated in the canvas itself: while a screen is
// active, drawing is clipped to the canvas's top-left corner of the screen's
// size. The corner is saved in the scratch sprite first and put back after
// the corner's content has been captured into the screen's sprite, where
// undrawn pixels (still in the transparent colour) become key pixels.
#include <algorithm>

#include "runtime/media/canvas.h"
#include "runtime/media/graphics_backend.h"
#include "runtime/media/rgba_buffer.h"

namespace {

// Largest screen side: its power-of-two texture size must fit the sprite table.
constexpr int32_t max_screen_side = 16384;

bool is_screen_number(int32_t screen) { return static_cast<uint32_t>(screen) < screen_target_count; }

int32_t power_of_two_above(int32_t n) {
  int32_t p = 2;
  while (p < n) p *= 2;
  return p;
}

// Whether `image`, stored at viewport (0, 0), hides every pixel that a fill
// of w x h there sets: then the fill under it can be left out. Only in plain
// store mode, without key pixels, and as large as the fill's visible part.
bool hides_fill(const Image16& image, int32_t w, int32_t h) {
  return canvas.alpha == 0 && !image.empty() && !image.has_key && image.width >= std::min(w, canvas.clip_width) &&
         image.height >= std::min(h, canvas.clip_height);
}

}  // namespace

void set_up_fbo() {}

void OpenGLRainbows::create_screen_target(int32_t screen, int32_t sprite, int32_t w, int32_t h) {
  if (!is_screen_number(screen) || sprite_image(sprite) == nullptr) return;
  if (w > max_screen_side || h > max_screen_side) return;
  const int32_t tw = power_of_two_above(w);
  const int32_t th = power_of_two_above(h);
  free_sprite(sprite);
  RgbaBuffer empty;  // every byte 0: alpha 0 makes every pixel a key pixel
  if (empty.resize(tw, th)) sprites[sprite].convert_from_rgba(empty, static_cast<uint32_t>(transparent_colour), nullptr);
  screen_targets[screen].sprite = sprite;
  SpriteInfo& info = sprite_infos[sprite];
  info.texture_width = static_cast<int16_t>(tw);
  info.texture_height = static_cast<int16_t>(th);
  info.width = static_cast<int16_t>(w);
  info.height = static_cast<int16_t>(h);
}

void OpenGLRainbows::begin_screen_target(int32_t screen) {
  // A screen that was never created has no sprite to draw into.
  if (!is_screen_number(screen) || screen_targets[screen].sprite < 0) return;
  if (current_target >= 0) end_screen_target();
  current_target = screen;
  const int32_t sprite = screen_targets[screen].sprite;
  const int32_t w = sprite_infos[sprite].width;
  const int32_t h = sprite_infos[sprite].height;
  apply_viewport(0, 0, w, h);
  capture_sprite(SCRATCH_SPRITE_ID, 0, 0, w, h);
  if (!hides_fill(sprites[sprite], w, h)) fill_rect(0, 0, w, h, transparent_colour);
  blit_sprite(sprite, 0, 0);
}

void OpenGLRainbows::end_screen_target() {
  if (current_target >= 0) {
    const int32_t sprite = screen_targets[current_target].sprite;
    capture_sprite(sprite, 0, 0, sprite_infos[sprite].width, sprite_infos[sprite].height);
    // Under the saved corner's key pixels lies their own colour, so the
    // corner comes back exactly.
    const Image16& saved = sprites[SCRATCH_SPRITE_ID];
    const int32_t tw = sprite_infos[sprite].texture_width;
    const int32_t th = sprite_infos[sprite].texture_height;
    if (!hides_fill(saved, tw, th)) fill_rect(0, 0, tw, th, static_cast<int32_t>(colour_from_rgb565(saved.key_color)));
    blit_sprite(SCRATCH_SPRITE_ID, 0, 0);
  }
  apply_viewport(0, 0, 0, 0);
  current_target = -1;
}

void create_screen(int32_t screen, int32_t sprite, int32_t w, int32_t h) {
  if (graphics_backend) graphics_backend->create_screen_target(screen, sprite, w, h);
}

void use_screen(int32_t screen) {
  if (graphics_backend == nullptr) return;
  if (screen < 0) {
    graphics_backend->end_screen_target();
  } else {
    graphics_backend->begin_screen_target(screen);
  }
}
