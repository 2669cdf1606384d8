// Lines: Bresenham's walk along the major axis (y on diagonals), every point
// through the pixel writer and clipped to the whole canvas.
//
// Only the steps whose major coordinate lies inside the canvas are walked:
// the walk's state at its first such step comes from a closed form, so a
// line between far-away end points costs no more than one across the canvas
// (line_walk.h).
#include <algorithm>

#include "runtime/media/canvas.h"
#include "runtime/media/line_walk.h"

namespace {

int sign(int64_t v) { return (v > 0) - (v < 0); }

}  // namespace

void Canvas::trace_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t colour) {
  const int64_t dx = std::abs(int64_t{x2} - x1);
  const int64_t dy = std::abs(int64_t{y2} - y1);
  const auto plot = [&](int64_t px, int64_t py) {
    if (px >= 0 && px < width && py >= 0 && py < height) pixel_writer(color_buffer + py * width + px, colour);
  };
  if (dx == 0 && dy == 0) {
    plot(int64_t{x1} + origin_x, int64_t{y1} + origin_y);
    return;
  }
  const bool x_major = dx > dy;
  const int64_t major = x_major ? dx : dy;
  const int64_t minor = x_major ? dy : dx;
  const int step_a = x_major ? sign(int64_t{x2} - x1) : sign(int64_t{y2} - y1);
  const int step_b = x_major ? sign(int64_t{y2} - y1) : sign(int64_t{x2} - x1);
  // Start of each axis in canvas pixels, and the canvas extent along it.
  const int64_t a0 = x_major ? int64_t{x1} + origin_x : int64_t{y1} + origin_y;
  const int64_t b0 = x_major ? int64_t{y1} + origin_y : int64_t{x1} + origin_x;
  const int64_t a_limit = x_major ? width : height;
  const int64_t b_limit = x_major ? height : width;

  // Steps i in [first, last] have their major coordinate inside the canvas.
  const int64_t first = std::max<int64_t>(0, step_a > 0 ? -a0 : a0 - (a_limit - 1));
  const int64_t last = std::min<int64_t>(major, step_a > 0 ? a_limit - 1 - a0 : a0);
  if (first > last) return;

  auto [k, e] = line_walk_at(minor, major, first);
  for (int64_t i = first; i <= last; ++i) {
    const int64_t a = a0 + step_a * i;
    const int64_t b = b0 + step_b * k;
    if (b >= 0 && b < b_limit) {
      if (x_major) {
        plot(a, b);
      } else {
        plot(b, a);
      }
    }
    if (e > 0) {
      ++k;
      e += 2 * minor - 2 * major;
    } else {
      e += 2 * minor;
    }
  }
}
