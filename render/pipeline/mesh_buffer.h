// Meshes of the pipeline: the FixedVertex input record and the MeshBuffer
// that holds one mesh (the scratch mesh of draw_vertex_array and every
// display list). All values 16.16.
#pragma once

#include <cstdint>

struct FixedVertex {
  int32_t x, y, z;
  int32_t nx, ny, nz;  // used as stored: neither normalised nor transformed
  int32_t r, g, b;     // 1.0 = full intensity
  int32_t u, v;        // 1.0 = one texture width or height
};
static_assert(sizeof(FixedVertex) == 44);

// Both arrays are owned and made with alloc_array. Room for n elements
// changes nothing while n is below the capacity; otherwise the array grows by
// the rule of growable_array.h with first capacity 512 and step 128, and the
// elements in use move over. When memory is short an array keeps what it had
// and the caller stores nothing. A mesh is moved (its arrays change hands
// with its fields), never copied.
struct MeshBuffer {
  FixedVertex* vertices = nullptr;
  int32_t vertex_count = 0;
  int32_t vertex_capacity = 0;
  int32_t vertex_step = 128;
  int32_t vertex_first_capacity = 512;
  int32_t* indices = nullptr;  // three per triangle
  int32_t index_count = 0;
  int32_t index_capacity = 0;
  int32_t index_step = 128;
  int32_t index_first_capacity = 512;
  int32_t has_texcoords = 0;
  int32_t has_colors = 0;
  int32_t has_normals = 0;

  // Room for n elements by the rule above; false when memory is short.
  bool reserve_vertices(int32_t n);
  bool reserve_indices(int32_t n);
  // Room for exactly this many vertices and indices (n + 1 past one), the
  // elements in use dropped: a recorded list costs what it holds, however
  // large the meshes drawn before it. False when memory is short.
  bool reserve_exactly(int32_t vertices_wanted, int32_t indices_wanted);
  // Releases both arrays; counts and capacities become 0.
  void release();
  // Draws the mesh's whole triangles with the shader configuration its
  // attributes and the render switches choose.
  void draw() const;
};
