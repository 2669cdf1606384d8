// Drawing an Image16 into the canvas: plain, stretched and whole-canvas.
//
// With the canvas alpha at 0 pixels are stored directly: rows without key
// pixels as one copy, flagged rows with a select per pixel that keeps the
// canvas pixel under a key pixel. Blend and add modes apply the canvas
// writer's rule, inlined for the canvas's own writers. The row loops are
// written so that the compiler can vectorise them.
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "runtime/media/canvas.h"
#include "runtime/media/image16.h"

namespace {

// The new value of a pixel in each mode of the canvas.
struct StorePixel {
  uint16_t operator()(uint16_t, uint16_t colour) const { return colour; }
};
struct BlendPixel {
  uint32_t a;
  uint16_t operator()(uint16_t old, uint16_t colour) const { return blend_rgb565(old, colour, a); }
};
struct AddPixel {
  uint32_t a;
  uint16_t operator()(uint16_t old, uint16_t colour) const { return add_rgb565(old, colour, a); }
};
struct CallWriter {  // a writer the canvas does not know by name
  PixelWriter writer;
  uint16_t operator()(uint16_t old, uint16_t colour) const {
    writer(&old, colour);
    return old;
  }
};

// Runs `draw` with the pixel rule of the canvas's current mode.
template <typename Draw>
void with_canvas_writer(Draw&& draw) {
  if (canvas.alpha == 0) {
    draw(StorePixel{});
  } else if (canvas.pixel_writer == write_pixel_blend) {
    draw(BlendPixel{static_cast<uint32_t>(-canvas.alpha)});
  } else if (canvas.pixel_writer == write_pixel_add) {
    draw(AddPixel{static_cast<uint32_t>(canvas.alpha)});
  } else {
    draw(CallWriter{canvas.pixel_writer});
  }
}

// A row of 4 to 8 pixels as two overlapping 8-byte moves: in the rows of
// small sprites a call to memcpy costs more than the copy itself.
void copy_short_row(uint16_t* __restrict d, const uint16_t* __restrict s, int64_t n) {
  uint64_t head, tail;
  std::memcpy(&head, s, 8);
  std::memcpy(&tail, s + n - 4, 8);
  std::memcpy(d, &head, 8);
  std::memcpy(d + n - 4, &tail, 8);
}

// One row; in a keyed row a pixel equal to the key leaves the canvas pixel
// as it was (a select, not a branch, so the loop vectorises).
template <typename Put>
void put_row(uint16_t* __restrict d, const uint16_t* __restrict s, int64_t n, bool keyed, uint16_t key, Put put) {
  if (std::is_same_v<Put, StorePixel> && !keyed) {
    std::memcpy(d, s, static_cast<size_t>(n) * 2);
  } else if (keyed) {
    for (int64_t i = 0; i < n; ++i) d[i] = s[i] == key ? d[i] : put(d[i], s[i]);
  } else {
    for (int64_t i = 0; i < n; ++i) d[i] = put(d[i], s[i]);
  }
}

}  // namespace

void Image16::blit(int32_t x, int32_t y, int32_t sx1, int32_t sy1, int32_t sx2, int32_t sy2) const {
  if (pixels == nullptr || canvas.color_buffer == nullptr) return;
  // Canvas position of source column 0 and row 0.
  const int64_t ox = int64_t{canvas.origin_x} + x - sx1;
  const int64_t oy = int64_t{canvas.origin_y} + y - sy1;
  const CanvasBox box = canvas.viewport_box();
  const int64_t c0 = std::max<int64_t>({sx1, 0, box.x0 - ox});
  const int64_t c1 = std::min<int64_t>({sx2, width, box.x1 - ox});
  const int64_t r0 = std::max<int64_t>({sy1, 0, box.y0 - oy});
  const int64_t r1 = std::min<int64_t>({sy2, height, box.y1 - oy});
  if (c1 <= c0 || r1 <= r0) return;
  // Everything the rows need in locals: the row stores may not make the
  // compiler read the image and the canvas again for every row of a small
  // sprite.
  const int64_t n = c1 - c0;
  const int64_t source_stride = width;
  const int64_t canvas_stride = canvas.width;
  const uint8_t* keyed_rows = has_key ? row_flags : nullptr;
  const uint16_t key = key_color;
  const uint16_t* s = pixels + r0 * source_stride + c0;
  uint16_t* d = canvas.color_buffer + (oy + r0) * canvas_stride + ox + c0;
  if (canvas.alpha == 0 && keyed_rows == nullptr && n >= 4 && n <= 8) {  // small opaque sprites, mini tiles
    for (int64_t r = r0; r < r1; ++r, s += source_stride, d += canvas_stride) copy_short_row(d, s, n);
    return;
  }
  with_canvas_writer([&](auto put) {
    for (int64_t r = r0; r < r1; ++r, s += source_stride, d += canvas_stride) {
      put_row(d, s, n, keyed_rows && keyed_rows[r], key, put);
    }
  });
}

// Small opaque sprites drawn whole inside a viewport that lies inside the
// canvas (mini tiles, board cells) need no clipping: their rows are copied
// at once, without the set-up of the general path; a row of 4 pixels is one
// move.
void Image16::blit_whole(int32_t x, int32_t y) const {
  const Canvas& c = canvas;
  const int32_t w = width, h = height;
  const int32_t cw = c.clip_width, ch = c.clip_height, ox = c.origin_x, oy = c.origin_y;
  const bool small_opaque = (c.alpha | has_key) == 0 && static_cast<uint32_t>(w - 4) <= 4u;
  if (!small_opaque || pixels == nullptr || c.color_buffer == nullptr || (x | y | ox | oy) < 0 || x > cw - w ||
      y > ch - h || ox > c.width - cw || oy > c.height - ch) {
    blit(x, y, 0, 0, w, h);
    return;
  }
  const int64_t stride = c.width;
  uint16_t* d = c.color_buffer + (int64_t{oy} + y) * stride + ox + x;
  const uint16_t* s = pixels;
  if (w == 4 && h == 4) {  // a mini tile: four moves
    std::memcpy(d, s, 8);
    std::memcpy(d + stride, s + 4, 8);
    std::memcpy(d + 2 * stride, s + 8, 8);
    std::memcpy(d + 3 * stride, s + 12, 8);
  } else if (w == 4) {
    for (int32_t r = 0; r < h; ++r, s += 4, d += stride) std::memcpy(d, s, 8);
  } else {
    for (int32_t r = 0; r < h; ++r, s += w, d += stride) copy_short_row(d, s, w);
  }
}

void Image16::blit_stretched(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  if (pixels == nullptr || canvas.color_buffer == nullptr) return;
  const int64_t left = std::min(x1, x2);
  const int64_t top = std::min(y1, y2);
  const int64_t w = std::abs(int64_t{x2} - x1);
  const int64_t h = std::abs(int64_t{y2} - y1);
  if (w == 0 || h == 0) return;
  // Visible target columns j and rows i, and where they land on the canvas.
  const int64_t ox = int64_t{canvas.origin_x} + left;
  const int64_t oy = int64_t{canvas.origin_y} + top;
  const CanvasBox box = canvas.viewport_box();
  const int64_t j0 = std::max<int64_t>(0, box.x0 - ox);
  const int64_t j1 = std::min<int64_t>(w, box.x1 - ox);
  const int64_t i0 = std::max<int64_t>(0, box.y0 - oy);
  const int64_t i1 = std::min<int64_t>(h, box.y1 - oy);
  if (j1 <= j0 || i1 <= i0) return;
  // 16.16 steps: target (j, i) samples column (j * width * step_x) >> 16.
  const int64_t step_x = 65536 / w;
  const int64_t step_y = 65536 / h;
  // Blend and add modes skip the key colour whatever has_key says.
  const bool keyed = has_key || canvas.alpha != 0;
  with_canvas_writer([&](auto put) {
    for (int64_t i = i0; i < i1; ++i) {
      const uint16_t* src = pixels + ((i * height * step_y) >> 16) * width;
      uint16_t* d = canvas.color_buffer + (oy + i) * canvas.width + ox;
      int64_t sample = j0 * width * step_x;
      for (int64_t j = j0; j < j1; ++j, sample += width * step_x) {
        const uint16_t p = src[sample >> 16];
        if (!keyed || p != key_color) d[j] = put(d[j], p);
      }
    }
  });
}

void Image16::copy_to_canvas() const {
  if (pixels == nullptr || canvas.color_buffer == nullptr) return;
  if (width == canvas.width && height == canvas.height) {
    std::memcpy(canvas.color_buffer, pixels, static_cast<size_t>(canvas.pixel_count) * 2);
  } else {
    blit(0, 0, 0, 0, width, height);
  }
}
