// Capturing the canvas into an Image16.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "runtime/media/canvas.h"
#include "runtime/media/image16.h"

namespace {

// Copies n pixels and answers whether any of them is the key: one pass
// over the canvas row, which a whole-screen capture makes 240 times, 32
// pixels a step, then 8, then one.
bool copy_row_finding_key(uint16_t* __restrict d, const uint16_t* __restrict s, int64_t n, uint16_t key) {
  using Lanes = uint16_t __attribute__((vector_size(16)));
  const Lanes keys = Lanes{} + key;
  Lanes found = {};
  const auto step = [&](int64_t at) {
    Lanes v;
    std::memcpy(&v, s + at, sizeof v);
    std::memcpy(d + at, &v, sizeof v);
    found |= reinterpret_cast<Lanes>(v == keys);
  };
  int64_t i = 0;
  for (; i + 32 <= n; i += 32) {
    step(i);
    step(i + 8);
    step(i + 16);
    step(i + 24);
  }
  for (; i + 8 <= n; i += 8) step(i);
  uint64_t halves[2];
  std::memcpy(halves, &found, sizeof halves);
  bool any = (halves[0] | halves[1]) != 0;
  for (; i < n; ++i) {
    d[i] = s[i];
    any |= s[i] == key;
  }
  return any;
}

}  // namespace

void Image16::capture_canvas() {
  free_pixels();
  if (canvas.color_buffer == nullptr || !allocate(canvas.width, canvas.height)) return;
  std::memset(row_flags, 0, static_cast<size_t>(height));
  std::memcpy(pixels, canvas.color_buffer, static_cast<size_t>(canvas.pixel_count) * 2);
}

void Image16::capture_canvas_rect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t key) {
  free_pixels();
  // The size is the magnitude of each difference; the rectangle starts at
  // (x1, y1) whatever the order of the corners.
  const int64_t w = std::abs(int64_t{x2} - x1);
  const int64_t h = std::abs(int64_t{y2} - y1);
  if (w > INT32_MAX || h > INT32_MAX) {
    std::printf("Out of memory\n");
    return;
  }
  const int64_t clip_w = canvas.clip_width;
  const int64_t clip_h = canvas.clip_height;
  if (x1 + w < 0 || x1 >= clip_w || y1 + h < 0 || y1 >= clip_h) {
    width = static_cast<int32_t>(w);  // wholly outside: a size without pixels
    height = static_cast<int32_t>(h);
    return;
  }
  key_color = rgb565_from_colour(key);
  const bool outside = x1 < 0 || x1 + w > clip_w || y1 < 0 || y1 + h > clip_h;
  if (w == 0 || h == 0) {  // nothing to hold
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    key_color = 0xFFFF;
    return;
  }
  if (!allocate(static_cast<int32_t>(w), static_cast<int32_t>(h))) return;
  // The part inside the viewport (and the canvas), in canvas pixels.
  const CanvasBox box = canvas.viewport_box();
  const int64_t ox = int64_t{canvas.origin_x} + x1;
  const int64_t oy = int64_t{canvas.origin_y} + y1;
  const int64_t i0 = std::max<int64_t>(0, box.x0 - ox);
  const int64_t i1 = std::min<int64_t>(w, box.x1 - ox);
  const int64_t j0 = std::max<int64_t>(0, box.y0 - oy);
  const int64_t j1 = std::min<int64_t>(h, box.y1 - oy);
  // Only what the copy leaves uncovered needs its fill.
  if (i0 > 0 || i1 < w || j0 > 0 || j1 < h) std::fill_n(pixels, w * h, outside ? key_color : uint16_t{0});
  std::fill_n(row_flags, h, uint8_t{outside});
  has_key = outside;
  const uint16_t key16 = key_color;  // a local, so the row stores cannot change it
  for (int64_t j = j0; j < j1 && i0 < i1; ++j) {
    const uint16_t* src = canvas.color_buffer + (oy + j) * canvas.width + ox + i0;
    const uint8_t flag = copy_row_finding_key(pixels + j * w + i0, src, i1 - i0, key16) ? 1 : 0;
    row_flags[j] |= flag;
    has_key |= flag;
  }
  if (!has_key) key_color = 0xFFFF;
}
