// MeshBuffer storage: growth by the mesh rule, copies and release.
#include "render/pipeline/mesh_buffer.h"

#include <cstring>

#include "render/pipeline/render_state.h"

namespace {

// Grows `data` to room for n elements (see mesh_buffer.h); the `count`
// elements in use move over.
template <class T>
bool grow(T*& data, int32_t count, int32_t& capacity, int32_t step, int32_t first_capacity, int32_t n) {
  if (n < capacity) return true;
  const int64_t unit = step > 0 ? step : 1;
  const int64_t room = n <= first_capacity ? first_capacity : (n / unit + 1) * unit;
  const int64_t bytes = room * static_cast<int64_t>(sizeof(T));
  if (room < 0 || bytes > INT32_MAX) return false;
  T* block = static_cast<T*>(alloc_array(static_cast<int32_t>(bytes)));
  if (block == nullptr) return false;
  if (count > 0) std::memcpy(block, data, static_cast<size_t>(count) * sizeof(T));
  free_array(data);
  data = block;
  capacity = static_cast<int32_t>(room);
  return true;
}

}  // namespace

bool MeshBuffer::reserve_vertices(int32_t n) {
  return grow(vertices, vertex_count, vertex_capacity, vertex_step, vertex_first_capacity, n);
}

bool MeshBuffer::reserve_indices(int32_t n) {
  return grow(indices, index_count, index_capacity, index_step, index_first_capacity, n);
}

void MeshBuffer::copy_from(const MeshBuffer& source) {
  vertex_count = index_count = 0;
  if ((source.vertex_count > 0 && !grow(vertices, 0, vertex_capacity, 1, 1, source.vertex_count)) ||
      (source.index_count > 0 && !grow(indices, 0, index_capacity, 1, 1, source.index_count))) {
    has_texcoords = has_colors = has_normals = 0;
    return;
  }
  if (source.vertex_count > 0)
    std::memcpy(vertices, source.vertices, static_cast<size_t>(source.vertex_count) * sizeof(FixedVertex));
  if (source.index_count > 0)
    std::memcpy(indices, source.indices, static_cast<size_t>(source.index_count) * sizeof(int32_t));
  vertex_count = source.vertex_count;
  index_count = source.index_count;
  has_texcoords = source.has_texcoords;
  has_colors = source.has_colors;
  has_normals = source.has_normals;
}

void MeshBuffer::release() {
  free_array(indices);
  indices = nullptr;
  index_count = index_capacity = 0;
  free_array(vertices);
  vertices = nullptr;
  vertex_count = vertex_capacity = 0;
}
