#include "render/pipeline/vertex_pipeline.h"

void VertexPipeline::set_viewport(int32_t x, int32_t y, int32_t width, int32_t height) {
  half_width = width / 2;
  half_height = height / 2;
  centre_x = static_cast<int32_t>(static_cast<uint32_t>(int64_t{x} + half_width) << 16);
  centre_y = static_cast<int32_t>(static_cast<uint32_t>(int64_t{y} + half_height) << 16);
}

void VertexPipeline::set_depth_range(int32_t near, int32_t far) {
  depth_centre = static_cast<int32_t>((int64_t{near} + far) / 2);
  depth_half = static_cast<int32_t>((int64_t{far} - near) / 2);
}
