// Compiling meshes: triangle lists from marked streams, the collision copy,
// bounding spheres and display lists (see rainbows3d.h).
#include <climits>
#include <cmath>
#include <memory>
#include <new>

#include "engine3d/core/display_list_pool.h"
#include "engine3d/core/model_storage.h"
#include "engine3d/core/rainbows3d.h"
#include "render/pipeline/render_state.h"

namespace {

constexpr int32_t PRIMITIVE_TRIANGLES = 4;
constexpr int32_t FLOATS_PER_VERTEX = 12;  // x y z, nx ny nz, u v, r g b, 1

// The stream as triangles: a list takes three vertices at a time, a strip
// every next vertex with the two before it (every second triangle with its
// first two corners swapped, so all keep one winding), a fan every next
// vertex with the first and the one before. Vertices before the first marker
// form a list; a run's leftover vertices form nothing. Without `triangles`
// the walk only counts them.
int32_t walk_stream(const GrowableArray<MeshVertex>& stream, const MaterialList& materials,
                    GrowableArray<MeshVertex>* triangles) {
  uint32_t mode = MATERIAL_TRIANGLES;
  int32_t held = 0;
  int32_t parity = 0;
  int32_t made = 0;
  const MeshVertex* h[3] = {};
  for (int32_t k = 0; k < stream.count; ++k) {
    const MeshVertex& vertex = stream.data[k];
    const uint32_t kind =
        vertex.material_index < static_cast<uint32_t>(materials.count) ? materials.data[vertex.material_index] : vertex.material;
    if (kind == MATERIAL_STRIP || kind == MATERIAL_TRIANGLES || kind == MATERIAL_FAN) {
      held = 0;
      if (kind == MATERIAL_STRIP) parity = 0;
      mode = kind;
      continue;
    }
    h[held++] = &vertex;
    if (held < 3) continue;
    ++made;
    if (triangles) {
      for (const MeshVertex* corner : h) triangles->data[triangles->count++] = *corner;
    }
    if (mode == MATERIAL_TRIANGLES) {
      held = 0;
    } else if (mode == MATERIAL_STRIP) {
      parity = 1 - parity;
      if (parity == 1) h[0] = h[2];
      else h[1] = h[2];
      held = 2;
    } else {
      h[1] = h[2];
      held = 2;
    }
  }
  return made;
}

// The frame's triangle list, in a block sized for it once (none when the
// stream forms no triangle). False when the block cannot be had.
bool triangulate(const GrowableArray<MeshVertex>& stream, const MaterialList& materials,
                 GrowableArray<MeshVertex>& triangles) {
  triangles.count = 0;
  const int64_t corners = int64_t{walk_stream(stream, materials, nullptr)} * 3;
  if (corners > INT32_MAX - 1 || !reserve_exactly(triangles, static_cast<int32_t>(corners))) return false;
  walk_stream(stream, materials, &triangles);
  return true;
}

}  // namespace

int32_t MeshObjectX::try_compile() {
  if (frames.count == 0) return 1;
  int32_t longest = 0;
  for (int32_t f = 0; f < frames.count; ++f) {
    MeshFrame& frame = frames.data[f];
    if (!triangulate(frame.stream, materials, frame.triangles)) return give_up();
    if (frame.triangles.count > longest) longest = frame.triangles.count;
  }
  has_colours = 0;
  for (int32_t m = 0; m < materials.count; ++m) {
    const uint32_t value = materials.data[m];
    if (value != 0x00FFFFFF && value < MATERIAL_PLAIN) has_colours = 1;
  }
  // The collision copy is taken after the lists are recorded and its old
  // block goes before, so it and the block of floats are never held at once.
  collision_triangles.release();
  if (!record_display_lists(longest)) return give_up();
  if (!copy_exactly(collision_triangles, frames.data[0].triangles)) return give_up();
  return 1;
}

bool MeshObjectX::record_display_lists(int32_t longest) {
  // One block for every frame, sized for the longest.
  GrowableArray<float> block;
  const int64_t floats = int64_t{longest} * FLOATS_PER_VERTEX;
  if (floats >= INT32_MAX || !reserve_exactly(block, static_cast<int32_t>(floats)) ||
      !reserve_exactly(display_lists, frames.count)) {
    return false;
  }
  assign_display_lists(display_lists, display_list_generation, frames.count);
  // Without a list for every frame the mesh would not draw whole.
  if (display_lists.count < frames.count) return false;
  for (int32_t f = 0; f < display_lists.count; ++f) {
    const GrowableArray<MeshVertex>& triangles = frames.data[f].triangles;
    float* out = block.data;
    int32_t colour_used = 0;
    for (int32_t i = 0; i < triangles.count; ++i) {
      const MeshVertex& v = triangles.data[i];
      const float values[FLOATS_PER_VERTEX] = {v.x, v.y, v.z, v.nx, v.ny, v.nz, v.u, v.v, v.r, v.g, v.b, 1.0f};
      for (float value : values) *out++ = value;
      if (v.r != 1.0f || v.g != 1.0f || v.b != 1.0f) colour_used = 1;
    }
    begin_display_list(display_lists.data[f]);
    // A frame without triangles records nothing: its list stays empty.
    if (triangles.count > 0) draw_vertex_array(PRIMITIVE_TRIANGLES, triangles.count, block.data, 1, 1, 1, colour_used, 1);
    end_display_list();
    // Short of memory the pipeline leaves the list empty.
    if (triangles.count > 0 && render_state.lists[display_lists.data[f]].vertex_count == 0) return false;
  }
  return true;
}

int32_t MeshObjectX::give_up() {
  clear(1);
  return 0;
}

void MeshObjectX::compute_bounding_spheres() {
  for (int32_t f = 0; f < frames.count; ++f) {
    MeshFrame& frame = frames.data[f];
    const GrowableArray<MeshVertex>& triangles = frame.triangles;
    const int32_t n = triangles.count;
    float centre[3] = {0.0f, 0.0f, 0.0f};
    for (int32_t i = 0; i < n; ++i) {
      centre[0] += triangles.data[i].x;
      centre[1] += triangles.data[i].y;
      centre[2] += triangles.data[i].z;
    }
    // No triangles: 0 * (1 / 0), not a number, as the centre says.
    const float scale = 1.0f / static_cast<float>(n);
    for (float& c : centre) c *= scale;
    float radius = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
      const float dx = triangles.data[i].x - centre[0];
      const float dy = triangles.data[i].y - centre[1];
      const float dz = triangles.data[i].z - centre[2];
      const float d2 = (dx * dx + dy * dy) + dz * dz;
      const float distance = static_cast<double>(d2) > 1e-7 ? std::sqrt(d2) : 0.0f;
      if (distance > radius) radius = distance;
    }
    frame.radius = std::fabs(radius);
    for (int axis = 0; axis < 3; ++axis) frame.centre[axis] = centre[axis];
  }
}

void resize_mesh_object_array(GrowableArray<MeshObjectX>& objects, int32_t n) { objects.reserve(n); }
