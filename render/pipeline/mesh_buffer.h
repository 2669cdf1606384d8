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

// Both arrays are owned and made with alloc_array; they grow by a step of
// 128 from a first capacity of 512.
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

  // Releases both arrays; counts and capacities become 0.
  void release();
};
