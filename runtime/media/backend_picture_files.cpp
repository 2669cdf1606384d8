// The back-end's picture files: sprite and screen-image slots loaded from BMP
// or PNG pictures, and sprites and the canvas written back.
//
// Pictures are written from 3 bytes per pixel (blue, green, red). A pixel of
// the transparent colour, as the canvas stores it, is written as alpha 0 in a
// PNG and as 0x8000FF in a BMP, so that it loads back as a key pixel.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <strings.h>

#include "runtime/files/file_names.h"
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
  if (file_name == nullptr) return 0;
  // The picture must lie inside the rows the source holds.
  if (pixels == nullptr || w < 1 || h < 1 || w > row_length || h > row_count) {
    report_write_failure(file_name, "no picture of a size a file holds");
    return 0;
  }
  const uint32_t quantised = get_quantised_key_colour();
  const uint8_t kr = static_cast<uint8_t>(quantised >> 24);
  const uint8_t kg = static_cast<uint8_t>(quantised >> 16);
  const uint8_t kb = static_cast<uint8_t>(quantised >> 8);
  auto source_pixel = [&](int32_t row, int32_t x) {
    return pixels + (static_cast<size_t>(row) * row_length + x) * 3;
  };
  auto is_key = [&](const uint8_t* p) { return p[0] == kb && p[1] == kg && p[2] == kr; };
  const bool png = is_png_name(file_name);
  const std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[static_cast<size_t>(w) * h * (png ? 4 : 3)]);
  if (!out) {
    report_write_failure(file_name, "out of memory");
    return 0;
  }

  if (png) {
    for (int32_t y = 0; y < h; ++y) {
      // Output row y from the top is row h - 1 - i with i = h - 1 - y.
      const int32_t i = h - 1 - y;
      const int32_t row = top_down ? row_count - 1 - i : i;
      for (int32_t x = 0; x < w; ++x) {
        const uint8_t* p = source_pixel(row, x);
        uint8_t* bgra = &out[(static_cast<size_t>(y) * w + x) * 4];
        std::memcpy(bgra, p, 3);
        bgra[3] = is_key(p) ? 0 : 255;
      }
    }
    return save_png_file(file_name, out.get(), w, h);
  }
  for (int32_t y = 0; y < h; ++y) {
    const int32_t row = top_down ? y : h - 1 - y;
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* p = source_pixel(row, x);
      static constexpr uint8_t key_bgr[3] = {128, 0, 255};
      std::memcpy(&out[(static_cast<size_t>(y) * w + x) * 3], is_key(p) ? key_bgr : p, 3);
    }
  }
  return save_bmp_file(file_name, out.get(), w, h, int64_t{w} * 3);
}

int32_t OpenGLRainbows::write_sprite_file(int32_t sprite, const char* file_name) {
  if (file_name == nullptr) return 0;
  const Image16* image = sprite_image(sprite);
  if (image == nullptr || image->empty()) {
    char why[64];
    std::snprintf(why, sizeof why, "sprite %d holds no picture", sprite);
    report_write_failure(file_name, why);
    return 0;
  }
  // The rows handed over are the image's own, whatever texture size the slot records.
  const SpriteInfo& info = sprite_infos[sprite];
  const int32_t w = info.width < image->width ? info.width : image->width;
  const int32_t h = info.height < image->height ? info.height : image->height;
  const std::unique_ptr<uint8_t[]> bgr = image->bgr_bytes();
  if (!bgr) {
    report_write_failure(file_name, "out of memory");
    return 0;
  }
  return write_rgb_file(file_name, bgr.get(), w, h, image->width, image->height, 1);
}

int32_t OpenGLRainbows::write_canvas_file(const char* file_name) {
  if (file_name == nullptr) return 0;
  const CanvasBox box = canvas.viewport_box();
  if (canvas.color_buffer == nullptr || box.empty()) {
    report_write_failure(file_name, "the canvas holds no picture");
    return 0;
  }
  // The screen's corner of the canvas, from the viewport's corner, as a
  // capture of the canvas holds it: what lies outside the viewport is the
  // transparent colour. Rows of the canvas's own length (read at the
  // screen's width they would shear), and only the screen's rows (a PNG
  // counts its rows from the last one given).
  const int32_t w = screen_width < canvas.width ? screen_width : canvas.width;
  const int32_t h = screen_height < canvas.height ? screen_height : canvas.height;
  const int32_t row_length = canvas.width;
  const std::unique_ptr<uint8_t[]> bgr(new (std::nothrow) uint8_t[static_cast<size_t>(row_length) * h * 3]);
  if (!bgr) {
    report_write_failure(file_name, "out of memory");
    return 0;
  }
  const uint16_t key = rgb565_from_colour(static_cast<uint32_t>(transparent_colour));
  for (int32_t y = 0; y < h; ++y) {
    const int64_t cy = int64_t{canvas.origin_y} + y;
    for (int32_t x = 0; x < row_length; ++x) {
      const int64_t cx = int64_t{canvas.origin_x} + x;
      const bool inside = cx >= box.x0 && cx < box.x1 && cy >= box.y0 && cy < box.y1;
      Image16::bgr_from_rgb565(inside ? canvas.color_buffer[cy * canvas.width + cx] : key,
                               &bgr[(static_cast<size_t>(y) * row_length + x) * 3]);
    }
  }
  return write_rgb_file(file_name, bgr.get(), w, h, row_length, h, 1);
}
