// Point routines: a projected vertex drawn as the one pixel that holds its
// 28.4 position (x >> 4, y >> 4), inside the clip rectangle and on a row the
// line-skip test admits, with the vertex's own depth and varyings.
#include "render/pipeline/pixel_stage.h"
#include "render/pipeline/rasterizer.h"
#include "render/pipeline/wrapping_math.h"

namespace {

template <unsigned K>
void rasterize_point(const swr::IRasterizer& r, const ScreenVertex* vertex) {
  PixelTarget target;
  if (!target.bind(ShaderConfig{K})) return;
  const int32_t x = vertex->x >> 4;
  const int32_t y = vertex->y >> 4;
  if (x < r.clip_x0 || x >= r.clip_x1 || y < r.clip_y0 || y >= r.clip_y1) return;
  if ((wrap_add(y, r.line_skip_offset) & r.line_skip_mask) != 0) return;
  shade_pixel<K>(target, target.index(x, y), vertex->z, vertex->varyings);
}

}  // namespace

#define VESK_POINT_MEMBER(name, key)                                                       \
  void swr::RasterizerTemplateShaderBase::draw_point_##name(const ScreenVertex* vertex) { \
    rasterize_point<key>(*this, vertex);                                                        \
  }
VESK_SHADER_CONFIGS(VESK_POINT_MEMBER)
#undef VESK_POINT_MEMBER
