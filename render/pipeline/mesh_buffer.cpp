// MeshBuffer storage: growth by the rule of growable_array.h and release.
#include "render/pipeline/mesh_buffer.h"

#include <cstring>

#include "render/pipeline/render_state.h"
#include "runtime/core/growable_array.h"

namespace {

// Grows `data` to room for n elements by the rule with this step and first
// capacity; the `count` elements in use move over.
template <class T>
bool grow(T*& data, int32_t count, int32_t& capacity, int32_t step, int32_t first_capacity, int32_t n) {
  if (n < capacity) return true;
  const int64_t room = growable_capacity(n, capacity, step, first_capacity);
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

bool MeshBuffer::reserve_exactly(int32_t vertices_wanted, int32_t indices_wanted) {
  vertex_count = index_count = 0;
  return (vertices_wanted <= 0 || grow(vertices, 0, vertex_capacity, 1, 1, vertices_wanted)) &&
         (indices_wanted <= 0 || grow(indices, 0, index_capacity, 1, 1, indices_wanted));
}

void MeshBuffer::release() {
  free_array(indices);
  indices = nullptr;
  index_count = index_capacity = 0;
  free_array(vertices);
  vertices = nullptr;
  vertex_count = vertex_capacity = 0;
}
