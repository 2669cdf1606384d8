// The global canvas: its buffers, size, viewport box and clears.
#include "runtime/media/canvas.h"

#include <algorithm>
#include <cstdio>

#include "render/pipeline/render_state.h"

// Constant-initialised, so code that runs during the start-up of other globals already finds a
// valid, empty canvas.
constinit Canvas canvas;

Canvas::~Canvas() {
  free_buffers();
  notify_canvas_release();
}

// The buffer pointers are simply overwritten, so buffers still held must go through free_buffers
// first or they leak.
void Canvas::init() {
  pixel_writer = write_pixel_store;
  width = height = 0;
  origin_x = origin_y = 0;
  clip_width = clip_height = 0;
  depth_buffer = nullptr;
  depth_dirty = 0;
  setup_value = 0;
  orientation = 1;
  color_buffer = nullptr;
  alpha = 0;
  pixel_count = 0;
}

void Canvas::free_buffers() {
  free_array(color_buffer);
  free_array(depth_buffer);
  color_buffer = nullptr;
  depth_buffer = nullptr;
}

// Frees the old buffers before allocating, so a failure ends with an empty canvas, not the
// previous one. Negative sizes count as 0.
void Canvas::resize(int32_t setup, int32_t w, int32_t h, uint8_t turned) {
  notify_canvas_resize(this);
  free_buffers();
  w = std::max(w, 0);
  h = std::max(h, 0);
  // Computed in 64 bits: 40000 x 40000 needs 3200000000 bytes, which fails the test below and
  // takes the out-of-memory path.
  const int64_t bytes = int64_t{w} * h * 2;
  if (bytes <= INT32_MAX) {
    color_buffer = static_cast<uint16_t*>(alloc_array(static_cast<int32_t>(bytes)));
    depth_buffer = static_cast<int16_t*>(alloc_array(static_cast<int32_t>(bytes)));
  }
  if (color_buffer == nullptr || depth_buffer == nullptr) {
    std::printf("Out of memory\n");
    // One of the two allocations may have succeeded; releasing it keeps the rule that both buffers
    // exist or neither does.
    free_buffers();
    w = h = 0;
  }
  pixel_count = w * h;
  origin_x = origin_y = 0;
  setup_value = setup;
  orientation = turned;
  clip_width = width = w;
  clip_height = height = h;
  reset_render_state(color_buffer, depth_buffer, width, height);
  // clear_depth returns at once when the flag is 0, so it is raised first to make the new buffer
  // get its fill.
  depth_dirty = 1;
  clear_depth();
}

// Clamping never changes the sign, so testing the unclamped value still picks the matching writer:
// -300 becomes -255 and blends.
void Canvas::set_alpha(int16_t a) {
  alpha = std::clamp<int32_t>(a, -255, 255);
  pixel_writer = a == 0 ? write_pixel_store : a > 0 ? write_pixel_add : write_pixel_blend;
}

void Canvas::get_size(int32_t& w, int32_t& h) const {
  w = orientation ? height : width;
  h = orientation ? width : height;
}

// The sums are 64-bit so a far-off coordinate cannot wrap into range; a canvas without size fails
// the test before the null buffer is read.
uint16_t Canvas::get_pixel(int32_t x, int32_t y) const {
  const int64_t px = int64_t{origin_x} + x;
  const int64_t py = int64_t{origin_y} + y;
  if (px < 0 || px >= width || py < 0 || py >= height) return 0;
  return color_buffer[py * width + px];
}

void Canvas::clear() {
  if (color_buffer != nullptr) std::fill_n(color_buffer, pixel_count, uint16_t{0});
}

void Canvas::clear_depth() {
  if (depth_dirty == 0) return;
  if (depth_buffer != nullptr) std::fill_n(depth_buffer, pixel_count, int16_t{0x7F7F});
  depth_dirty = 0;
}

// With plain stores, pure red 0x0000FF is kept as 0xF800 and comes back as 0xF8000000. While alpha
// is not 0, the answer also depends on what the probed pixel holds.
uint32_t Canvas::quantise_colour(uint32_t colour) {
  if (colour == 0) return 0;
  const int64_t px = int64_t{origin_x} + 4;
  const int64_t py = int64_t{origin_y} + 4;
  if (px < 0 || px >= width || py < 0 || py >= height) return 0;
  uint16_t* probe = color_buffer + py * width + px;
  const uint16_t old = *probe;
  pixel_writer(probe, rgb565_from_colour(colour));
  const uint16_t stored = *probe;
  *probe = old;  // a direct store: a blend or add writer would not give it back
  return (((stored >> 11) << 3) << 24) | ((((stored >> 5) & 0x3Fu) << 2) << 16) | (((stored & 0x1Fu) << 3) << 8);
}
