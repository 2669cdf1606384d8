/*
 * Saturates clip rectangles to non-negative int32 bounds and switches the rasterizer to the member
 * routines that SHADER_ROUTINES lists for a configuration key.
 */
#include "render/pipeline/rasterizer.h"

namespace {

int32_t at_least_zero(int64_t v) { return static_cast<int32_t>(v < 0 ? 0 : v > INT32_MAX ? INT32_MAX : v); }

}  // namespace

void swr::RasterizerTemplateShaderBase::set_viewport(int32_t x, int32_t y, int32_t width, int32_t height) {
  clip_x0 = at_least_zero(x);
  clip_y0 = at_least_zero(y);
  // Summed in 64 bits: x = 2147483647 with width 1 gives 2147483648, which saturates to INT32_MAX
  // instead of overflowing.
  clip_x1 = at_least_zero(int64_t{x} + width);
  clip_y1 = at_least_zero(int64_t{y} + height);
}

void swr::RasterizerTemplateShaderBase::install_shader_base(ShaderConfig config) {
  const ShaderRoutines& routines = SHADER_ROUTINES[config.key % ShaderConfig::COUNT];
  line_routine = routines.line;
  point_routine = routines.point;
  num_varyings = config.varyings();
}

void swr::RasterizerSubdivAffine::install_shader(ShaderConfig config) {
  install_shader_base(config);
  triangle_routine = SHADER_ROUTINES[config.key % ShaderConfig::COUNT].triangle;
}
