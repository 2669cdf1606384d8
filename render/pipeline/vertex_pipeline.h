// VertexPipeline: the stage between the draw dispatch and the rasterizer.
// It holds the viewport terms (centre in 16.16 pixels, half sizes in whole
// pixels), the depth range (16.16 window depth) and the cull mode:
// 0 draws every triangle, 1 drops those running counter-clockwise on the
// screen, 2 drops those running clockwise or without area.
#pragma once

#include <cstdint>

#include "render/pipeline/rasterizer.h"

class VertexPipeline {
 public:
  int32_t centre_x = 0;  // 16.16 pixels
  int32_t centre_y = 0;
  int32_t half_width = 0;  // pixels
  int32_t half_height = 0;
  int32_t depth_half = 0x1FFFFFFF;
  int32_t depth_centre = 0x1FFFFFFF;
  int32_t cull_mode = 2;
  swr::IRasterizer* rasterizer;

  constexpr explicit VertexPipeline(swr::IRasterizer* target) : rasterizer(target) {}

  void set_viewport(int32_t x, int32_t y, int32_t width, int32_t height);
  void set_depth_range(int32_t near, int32_t far);
  void set_cull_mode(int32_t mode) { cull_mode = mode; }
};
