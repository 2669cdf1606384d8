// The back-end's picture files: sprite and screen-image slots loaded from BMP
// or PNG pictures, and sprites and the canvas written back.
//
// Pictures are written from 3 bytes per pixel (blue, green, red). A pixel of
// the transparent colour, as the canvas stores it, is written as alpha 0 in a
// PNG and as 0x8000FF in a BMP, so that it loads back as a key pixel.
#include <cstring>
#include <strings.h>
#include <vector>

#include "runtime/media/bmp_writer.h"
#include "runtime/media/canvas.h"
#include "runtime/media/graphics_backend.h"
#include "runtime/media/png_writer.h"
#include "runtime/media/rgba_buffer.h"

namespace {

bool is_png_name(const char* name) {
  const size_t n = std::strlen(name);
  return n > 4 && strcasecmp(name + n - 4, ".png") == 0;
}

}  // namespace

int32_t OpenGLRainbows::read_sprite_file(int32_t sprite, const char* file_name, uint32_t key) {
  if (sprite_info(sprite) == nullptr) return 0;
  free_sprite(sprite);
  Image16& image = sprites[sprite];
  image.load_file(file_name, key, nullptr);
  if (image.empty()) return 0;
  SpriteInfo& info = sprite_infos[sprite];
  info.texture_width = info.width = static_cast<int16_t>(image.width);
  info.texture_height = info.height = static_cast<int16_t>(image.height);
  return 1;
}

int32_t OpenGLRainbows::read_screen_image_file(int32_t n, const char* file_name) {
  Image16* image = screen_image(n);
  if (image == nullptr) return 0;
  image->load_file(file_name, kNoKeyColour, nullptr);
  return image->empty() ? 0 : 1;
}

int32_t OpenGLRainbows::write_rgb_file(const char* file_name, const uint8_t* pixels, int32_t w, int32_t h,
                                       int32_t row_length, int32_t row_count, uint8_t top_down) {
  // The picture must lie inside the rows the source holds.
  if (file_name == nullptr || pixels == nullptr || w < 1 || h < 1 || w > row_length || h > row_count) return 0;
  const uint32_t quantised = get_quantised_key_colour();
  const uint8_t kr = static_cast<uint8_t>(quantised >> 24);
  const uint8_t kg = static_cast<uint8_t>(quantised >> 16);
  const uint8_t kb = static_cast<uint8_t>(quantised >> 8);
  auto source_pixel = [&](int32_t row, int32_t x) {
    return pixels + (static_cast<size_t>(row) * row_length + x) * 3;
  };
  auto is_key = [&](const uint8_t* p) { return p[0] == kb && p[1] == kg && p[2] == kr; };

  if (is_png_name(file_name)) {
    std::vector<uint8_t> bgra(static_cast<size_t>(w) * h * 4);
    for (int32_t y = 0; y < h; ++y) {
      // Output row y from the top is row h - 1 - i with i = h - 1 - y.
      const int32_t i = h - 1 - y;
      const int32_t row = top_down ? row_count - 1 - i : i;
      for (int32_t x = 0; x < w; ++x) {
        const uint8_t* p = source_pixel(row, x);
        uint8_t* out = &bgra[(static_cast<size_t>(y) * w + x) * 4];
        std::memcpy(out, p, 3);
        out[3] = is_key(p) ? 0 : 255;
      }
    }
    return save_png_file(file_name, bgra.data(), w, h);
  }
  std::vector<uint8_t> bgr(static_cast<size_t>(w) * h * 3);
  for (int32_t y = 0; y < h; ++y) {
    const int32_t row = top_down ? y : h - 1 - y;
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* p = source_pixel(row, x);
      uint8_t* out = &bgr[(static_cast<size_t>(y) * w + x) * 3];
      static constexpr uint8_t key_bgr[3] = {128, 0, 255};
      std::memcpy(out, is_key(p) ? key_bgr : p, 3);
    }
  }
  return save_bmp_file(file_name, bgr.data(), w, h, int64_t{w} * 3);
}

int32_t OpenGLRainbows::write_sprite_file(int32_t sprite, const char* file_name) {
  const Image16* image = sprite_image(sprite);
  if (image == nullptr || image->empty()) return 0;
  // The rows handed over are the image's own, whatever texture size the slot records.
  const SpriteInfo& info = sprite_infos[sprite];
  const int32_t w = info.width < image->width ? info.width : image->width;
  const int32_t h = info.height < image->height ? info.height : image->height;
  const std::vector<uint8_t> bgr = image->bgr_bytes();
  return write_rgb_file(file_name, bgr.data(), w, h, image->width, image->height, 1);
}

int32_t OpenGLRainbows::write_canvas_file(const char* file_name) {
  Image16 scratch;
  scratch.capture_canvas_rect(0, 0, canvas.width, canvas.height, static_cast<uint32_t>(transparent_colour));
  if (scratch.empty()) return 0;
  // The screen's corner of the canvas, for either format: rows of the
  // canvas's own length (read at the screen's width they would shear), and
  // only the screen's rows (a PNG counts its rows from the last one given).
  const int32_t w = screen_width < scratch.width ? screen_width : scratch.width;
  const int32_t h = screen_height < scratch.height ? screen_height : scratch.height;
  const std::vector<uint8_t> bgr = scratch.bgr_bytes();
  return write_rgb_file(file_name, bgr.data(), w, h, scratch.width, h, 1);
}
