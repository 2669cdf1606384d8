// Immediate drawing of float vertex arrays.
//
// The array is checked here, at the edge: a primitive other than a triangle
// list, strip or fan, a negative count or a missing array draws nothing.
// Triangles reach the buffers once the rasterizer is in place; until then a
// valid array is accepted and nothing is drawn.
#include "render/pipeline/render_state.h"

namespace {

constexpr int32_t PRIMITIVE_TRIANGLES = 4;
constexpr int32_t PRIMITIVE_FAN = 6;

}  // namespace

DrawVertexArrayObserver draw_vertex_array_observer = nullptr;

void draw_vertex_array(int32_t primitive, int32_t count, const float* data, [[maybe_unused]] int32_t has_z,
                       [[maybe_unused]] int32_t has_normal, [[maybe_unused]] int32_t has_uv,
                       [[maybe_unused]] int32_t has_color, [[maybe_unused]] int32_t color_slots) {
  if (draw_vertex_array_observer)
    draw_vertex_array_observer(primitive, count, data, has_z, has_normal, has_uv, has_color, color_slots);
  if (primitive < PRIMITIVE_TRIANGLES || primitive > PRIMITIVE_FAN) return;
  if (count < 3 || data == nullptr) return;
}
