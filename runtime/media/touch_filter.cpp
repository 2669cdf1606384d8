// The touch filter: a weighted mean over the newest 13 or 14 accepted
// samples (the newest weighs 8, then 7 ... 1), with jump rejection: a sample
// more than 15 pixels from the filtered position on either axis is held
// apart, and nine of them in one poll re-centre the filter on the new place.
// Polls within 6 ms of the last real one answer its report again; the time
// is the runtime's monotonic tick count, compared as a wrapping difference.
#include "runtime/media/input_device.h"

#include <cstdlib>
#include <cstring>

#include "runtime/platform/platform_clock.h"
#include "runtime/platform/platform_input.h"

namespace {

constexpr int history_capacity = 25;
constexpr int32_t touch_weights[history_capacity] = {8, 7, 6, 5, 4, 3, 2, 1, 1, 1, 1, 1, 1,
                                                     1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
constexpr int report_samples = 13;  // the first report after touch-down waits for these
constexpr int kept_samples = 14;
constexpr int jump_distance = 15;
constexpr int jumps_to_recentre = 9;
constexpr uint32_t cache_ms = 6;

struct Point {
  int32_t x;
  int32_t y;
};

// Bounded list of samples, oldest first; a full list drops its oldest.
struct SampleList {
  Point items[history_capacity];
  int32_t count = 0;
  void push(Point p) {
    if (count == history_capacity) {
      std::memmove(items, items + 1, sizeof(Point) * (history_capacity - 1));
      --count;
    }
    items[count++] = p;
  }
  void keep_newest(int32_t n) {
    if (count <= n) return;
    std::memmove(items, items + (count - n), sizeof(Point) * n);
    count = n;
  }
};

struct TouchFilter {
  bool polled = false;
  uint32_t last_poll_ms = 0;
  MouseState last_report = {};
  SampleList history;
};
TouchFilter filter;

}  // namespace

int InputDevice::poll_touch(MouseState& out) {
  out = filter.last_report;
  const uint32_t now = platform_ticks_ms();
  if (filter.polled && now - filter.last_poll_ms < cache_ms) return 1;
  filter.polled = true;
  filter.last_poll_ms = now;
  out.button1 = out.button2 = out.button3 = out.dz = 0;
  if (state < 0) {
    out = {};
    return 0;
  }

  SampleList jumps;
  for (;;) {
    const PointerSample sample = platform_read_pointer();
    if ((sample.buttons & 1) == 0) {
      filter.history.count = 0;
      out.button1 = 0;
      filter.last_report = out;
      return 1;
    }
    if (sample.x >= 320 || sample.y >= 240) {
      out = filter.last_report;
      return 1;
    }
    const Point p = {sample.x, sample.y};
    filter.history.push(p);
    if (std::abs(p.x - touch_x) > jump_distance || std::abs(p.y - touch_y) > jump_distance) {
      jumps.push(p);
      if (jumps.count < jumps_to_recentre) continue;
      filter.history = jumps;
      touch_x = p.x;
      touch_y = p.y;
    }
    if (filter.history.count < report_samples) continue;
    filter.history.keep_newest(kept_samples);
    break;
  }

  const int32_t n = filter.history.count;
  int32_t sum_w = 0;
  int32_t sum_x = 0;
  int32_t sum_y = 0;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t w = touch_weights[n - 1 - k];
    sum_w += w;
    sum_x += w * filter.history.items[k].x;
    sum_y += w * filter.history.items[k].y;
  }
  const int32_t x = (sum_x * 256 / sum_w) >> 8;
  const int32_t y = (sum_y * 256 / sum_w) >> 8;

  out.button1 = 1;
  out.dx = static_cast<int16_t>(x - last_touch_x);
  out.dy = static_cast<int16_t>(y - last_touch_y);
  last_touch_x = static_cast<int16_t>(x);
  last_touch_y = static_cast<int16_t>(y);
  last_touch_z = out.dz;
  touch_x = x;
  touch_y = y;
  filter.last_report = out;
  return 1;
}

int InputDevice::is_touch_down() {
  MouseState report;
  poll_touch(report);
  return report.button1 != 0 || report.button2 != 0 || report.button3 != 0;
}
