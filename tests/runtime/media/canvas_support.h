// Helpers of the canvas and image tests: a canvas of a chosen size with a
// patterned colour buffer, the viewport set as the graphics back-end sets it,
// and images built from pixel lists.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/media/canvas.h"
#include "runtime/media/image16.h"

// A canvas of w x h whose every pixel holds a different value, in store mode.
inline void prepare_canvas(int32_t w, int32_t h) {
  canvas.resize(0, w, h, 0);
  canvas.set_alpha(0);
  for (int32_t i = 0; i < canvas.pixel_count; ++i) canvas.color_buffer[i] = static_cast<uint16_t>(0x4000 + i * 7);
}

inline void set_canvas_viewport(int32_t x, int32_t y, int32_t w, int32_t h) {
  canvas.origin_x = x;
  canvas.origin_y = y;
  canvas.clip_width = w;
  canvas.clip_height = h;
}

inline std::vector<uint16_t> canvas_pixels() {
  return std::vector<uint16_t>(canvas.color_buffer, canvas.color_buffer + canvas.pixel_count);
}

// An image of w x h with the given pixels; rows holding `key` are flagged
// when `flag_key_rows` is set.
inline void make_image(Image16& image, int32_t w, int32_t h, const std::vector<uint16_t>& pixels, uint16_t key,
                       bool flag_key_rows = true) {
  image.allocate(w, h);
  image.key_color = key;
  image.has_key = 0;
  for (int32_t y = 0; y < h; ++y) {
    image.row_flags[y] = 0;
    for (int32_t x = 0; x < w; ++x) {
      const uint16_t p = pixels[static_cast<size_t>(y * w + x)];
      image.pixels[y * w + x] = p;
      if (p == key && flag_key_rows) image.row_flags[y] = image.has_key = 1;
    }
  }
}

// An image whose pixel (x, y) is 0x100 * y + x + 1 (never 0), so any pixel's
// origin can be read from its value.
inline void make_index_image(Image16& image, int32_t w, int32_t h) {
  std::vector<uint16_t> p(static_cast<size_t>(w * h));
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) p[static_cast<size_t>(y * w + x)] = static_cast<uint16_t>(0x100 * y + x + 1);
  }
  make_image(image, w, h, p, 0xF810);
}
