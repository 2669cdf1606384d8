// The rasterizer's routine table: the triangle, line and point routine of
// every shader configuration, in key order.
#include "render/pipeline/rasterizer.h"

#define VESK_ROUTINES(name, key)                                                               \
  {&swr::RasterizerSubdivAffine::draw_triangle_##name, &swr::RasterizerTemplateShaderBase::draw_line_##name, \
   &swr::RasterizerTemplateShaderBase::draw_point_##name},
constexpr swr::ShaderRoutines swr::SHADER_ROUTINES[ShaderConfig::COUNT] = {VESK_SHADER_CONFIGS(VESK_ROUTINES)};
#undef VESK_ROUTINES
