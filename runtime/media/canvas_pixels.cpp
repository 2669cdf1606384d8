// The pixel writers (their rules: blend_rgb565 and add_rgb565 in canvas.h,
// with the weight read from the global canvas at each call) and the
// rectangle fill.
#include <algorithm>
#include <cstring>

#include "runtime/media/canvas.h"

void write_pixel_store(uint16_t* pixel, uint16_t colour) { *pixel = colour; }

void write_pixel_blend(uint16_t* pixel, uint16_t colour) {
  *pixel = blend_rgb565(*pixel, colour, static_cast<uint32_t>(-canvas.alpha));
}

void write_pixel_add(uint16_t* pixel, uint16_t colour) {
  *pixel = add_rgb565(*pixel, colour, static_cast<uint32_t>(canvas.alpha));
}

namespace {

// A row of n pixels of one colour, 32 a step, then 8, then one.
void fill_row(uint16_t* p, int64_t n, uint16_t colour) {
  using Lanes = uint16_t __attribute__((vector_size(16)));
  const Lanes lanes = Lanes{} + colour;
  int64_t i = 0;
  for (; i + 32 <= n; i += 32) {
    std::memcpy(p + i, &lanes, 16);
    std::memcpy(p + i + 8, &lanes, 16);
    std::memcpy(p + i + 16, &lanes, 16);
    std::memcpy(p + i + 24, &lanes, 16);
  }
  for (; i + 8 <= n; i += 8) std::memcpy(p + i, &lanes, 16);
  for (; i < n; ++i) p[i] = colour;
}

}  // namespace

void Canvas::fill_clipped_rect(int32_t x, int32_t y, int32_t w, int32_t h, uint16_t colour) {
  if (width == 0 || height == 0) return;
  int64_t left = x, top = y, cols = w, rows = h;
  if (cols < 0) {
    left += cols;
    cols = -cols;
  }
  if (rows < 0) {
    top += rows;
    rows = -rows;
  }
  if (left < 0) {
    cols += left;
    left = 0;
  }
  if (top < 0) {
    rows += top;
    top = 0;
  }
  left += origin_x;
  top += origin_y;
  const CanvasBox box = viewport_box();
  const int64_t x0 = std::max<int64_t>(left, box.x0);
  const int64_t y0 = std::max<int64_t>(top, box.y0);
  const int64_t x1 = std::min<int64_t>(left + cols, box.x1);
  const int64_t y1 = std::min<int64_t>(top + rows, box.y1);
  if (x1 <= x0 || y1 <= y0) return;
  for (int64_t row = y0; row < y1; ++row) {
    uint16_t* p = color_buffer + row * width + x0;
    if (alpha == 0) {
      fill_row(p, x1 - x0, colour);
    } else {
      for (int64_t i = 0; i < x1 - x0; ++i) pixel_writer(p + i, colour);
    }
  }
}
