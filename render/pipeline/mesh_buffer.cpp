#include "render/pipeline/mesh_buffer.h"

#include "render/pipeline/render_state.h"

void MeshBuffer::release() {
  free_array(indices);
  indices = nullptr;
  index_count = index_capacity = 0;
  free_array(vertices);
  vertices = nullptr;
  vertex_count = vertex_capacity = 0;
}
