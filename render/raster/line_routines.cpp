// Line routines: a projected line one pixel wide, one routine per shader
// configuration.
//
// Both ends go to the pixels that hold them (x >> 4, y >> 4); the walk runs
// along the major axis (x only when |dx| > |dy|) from the first end pixel,
// which is not drawn, to the last, which is. The minor coordinate, z and the
// varyings step by the floor quotient and remainder of their change over the
// major length n, so pixel k takes start + floor(k * change / n) exactly,
// without drift, and the last pixel the end's own values. Every pixel is
// tested against the line-skip mask and the clip rectangle on its own; the
// walk goes on past the pixels it skips. No perspective correction.
#include <cstdint>

#include "render/pipeline/fixed_math.h"
#include "render/pipeline/pixel_stage.h"
#include "render/pipeline/rasterizer.h"
#include "render/pipeline/wrapping_math.h"

namespace {

template <unsigned K>
void rasterize_line(const swr::IRasterizer& r, const ScreenVertex* start, const ScreenVertex* end) {
  constexpr ShaderConfig cfg{K};
  constexpr int Z = cfg.depth() ? 1 : 0;
  constexpr int CARRIED = 1 + Z + cfg.varyings();  // the minor coordinate, z, the varyings
  PixelTarget target;
  if (!target.bind(cfg)) return;
  const int32_t x0 = start->x >> 4, y0 = start->y >> 4;
  const int32_t dx = (end->x >> 4) - x0, dy = (end->y >> 4) - y0;
  if (dx == 0 && dy == 0) return;
  const int32_t abs_dx = dx < 0 ? -dx : dx, abs_dy = dy < 0 ? -dy : dy;
  const bool x_major = abs_dx > abs_dy;
  const int32_t n = x_major ? abs_dx : abs_dy;
  const int32_t major_step = (x_major ? dx : dy) > 0 ? 1 : -1;
  const int32_t major0 = x_major ? x0 : y0;

  // Steps whose major coordinate lies outside the clip rectangle draw
  // nothing: the walk starts at the first step inside it, with the values
  // that stepping there would give, and ends after the last.
  const int64_t lo = x_major ? r.clip_x0 : r.clip_y0, hi = x_major ? r.clip_x1 : r.clip_y1;
  const int64_t from_step = major_step > 0 ? lo - major0 : major0 - hi + 1;
  const int64_t to_step = major_step > 0 ? hi - 1 - major0 : major0 - lo;
  // Compared at full width: a clip rectangle far from the line gives step
  // counts beyond 32 bits. A range left lies within 1 .. n.
  const int64_t first_step = from_step > 1 ? from_step : 1;
  const int64_t last_step = to_step < n ? to_step : n;
  if (first_step > last_step) return;
  const int32_t first = static_cast<int32_t>(first_step);
  const int32_t last = static_cast<int32_t>(last_step);

  int32_t value[CARRIED], quotient[CARRIED], remainder[CARRIED], error[CARRIED] = {};
  value[0] = x_major ? y0 : x0;
  floor_div_mod(x_major ? dy : dx, n, &quotient[0], &remainder[0]);
  for (int j = 1; j < CARRIED; ++j) {
    const int32_t from = j == Z ? start->z : start->varyings[j - 1 - Z];
    const int32_t to = j == Z ? end->z : end->varyings[j - 1 - Z];
    value[j] = from;
    floor_div_mod(wrap_sub(to, from), n, &quotient[j], &remainder[j]);
  }
  const int32_t skipped = first - 1;
  for (int j = 0; j < CARRIED; ++j) {
    const int64_t share = int64_t{skipped} * remainder[j];
    const int32_t carries = static_cast<int32_t>(share / n);
    error[j] = static_cast<int32_t>(share - int64_t{carries} * n);
    value[j] = wrap_add(value[j], wrap_add(wrap_mul(skipped, quotient[j]), carries));
  }
  int32_t major = major0 + major_step * skipped;

  for (int32_t k = first; k <= last; ++k) {
    for (int j = 0; j < CARRIED; ++j) {
      value[j] = wrap_add(value[j], quotient[j]);
      error[j] += remainder[j];
      if (error[j] >= n) {
        value[j] = wrap_add(value[j], 1);
        error[j] -= n;
      }
    }
    major += major_step;
    const int32_t x = x_major ? major : value[0];
    const int32_t y = x_major ? value[0] : major;
    if ((wrap_add(y, r.line_skip_offset) & r.line_skip_mask) != 0) continue;
    if (x < r.clip_x0 || x >= r.clip_x1 || y < r.clip_y0 || y >= r.clip_y1) continue;
    shade_pixel<K>(target, target.index(x, y), value[Z], value + 1 + Z);
  }
}

}  // namespace

#define VESK_LINE_MEMBER(name, key)                                                                          \
  void swr::RasterizerTemplateShaderBase::draw_line_##name(const ScreenVertex* start, const ScreenVertex* end) { \
    rasterize_line<key>(*this, start, end);                                                                       \
  }
VESK_SHADER_CONFIGS(VESK_LINE_MEMBER)
#undef VESK_LINE_MEMBER
