// Mesh storage: emptying, copying frames, growing the frame array and the
// material list (see mesh_object.h).
#include "engine3d/core/mesh_object.h"

#include <utility>

#include "engine3d/core/display_list_pool.h"

void set_material_colour(MeshVertex& vertex, uint32_t material) {
  if (material >= MATERIAL_PLAIN) {
    vertex.r = vertex.g = vertex.b = 1.0f;
    return;
  }
  // Red sits in the lowest byte: 0x000080FF gives r = 1, g = 128 / 255, about 0.502, and b = 0.
  vertex.r = static_cast<float>((material & 0xFF) / 255.0);
  vertex.g = static_cast<float>(((material >> 8) & 0xFF) / 255.0);
  vertex.b = static_cast<float>(((material >> 16) & 0xFF) / 255.0);
}

MeshFrame& MeshFrame::assign(const MeshFrame& other) {
  // Zeroing both counts first makes an empty source leave an empty list here, since the copies
  // below are then skipped.
  stream.count = 0;
  triangles.count = 0;
  // Room for exactly the source's count when it does not fit, then every
  // vertex copied whole; an empty list takes no block.
  if (other.stream.count > 0) stream.copy_from(other.stream, other.stream.count);
  if (other.triangles.count > 0) triangles.copy_from(other.triangles, other.triangles.count);
  return *this;
}

MeshObject& MeshObject::operator=(MeshObject&& source) noexcept {
  if (&source != this) {
    // The ids held here must go back before the move below replaces them; the self-check keeps a
    // mesh from giving back lists it still uses.
    give_back_display_lists(display_lists, display_list_generation);
    frames = std::move(source.frames);
    collision_triangles = std::move(source.collision_triangles);
    materials = std::move(source.materials);
    normals_done = source.normals_done;
    uv_vectors_done = source.uv_vectors_done;
    display_lists = std::move(source.display_lists);
    // The generation travels with the ids, because both are handed over together when the lists
    // are given back.
    display_list_generation = source.display_list_generation;
  }
  return *this;
}

MeshObject::~MeshObject() {
  clear(1);
  // clear leaves the display lists alone, so they are given back here, while the array still holds
  // their ids.
  give_back_display_lists(display_lists, display_list_generation);
  display_lists.release();
  materials.release();
  collision_triangles.release();
  frames.release();
}

void MeshObject::clear(uint8_t free) {
  if (free) materials.release(); else materials.count = 0;
  if (free) collision_triangles.release(); else collision_triangles.count = 0;
  // This walk needs the old frame count, so the frames are released and their count zeroed only
  // afterwards.
  for (int32_t f = 0; f < frames.count; ++f) {
    MeshFrame& frame = frames.data[f];
    if (free) {
      frame.stream.release();
      frame.triangles.release();
    } else {
      frame.stream.count = 0;
      frame.triangles.count = 0;
    }
  }
  if (free) frames.release();
  uv_vectors_done = 0;
  frames.count = 0;
  normals_done = 0;
}

void MeshObject::build_material_list() {
  materials.count = 0;
  for (int32_t f = 0; f < frames.count; ++f) {
    GrowableArray<MeshVertex>& stream = frames.data[f].stream;
    for (int32_t i = 0; i < stream.count; ++i) {
      MeshVertex& vertex = stream.data[i];
      int32_t position = 0;
      while (position < materials.count && materials.data[position] != vertex.material) ++position;
      // A failed search ends with position equal to the count, which is the index the append below
      // fills. Stream materials A, B, A give the list A, B and indices 0, 1, 0.
      vertex.material_index = static_cast<uint32_t>(position);
      if (position == materials.count) materials.append(vertex.material, Growth::lengthening);
    }
  }
}

void resize_frame_array(GrowableArray<MeshFrame>& frames, int32_t n) { frames.reserve(n); }
