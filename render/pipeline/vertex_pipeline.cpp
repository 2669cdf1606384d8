// The vertex pipeline's batch, projection and culling (conventions in
// vertex_pipeline.h; clipping in vertex_clipper.cpp).
#include "render/pipeline/vertex_pipeline.h"

#include "render/pipeline/fixed_math.h"
#include "render/pipeline/wrapping_math.h"

// A draw call records its primitive mode before running the installed processor, because the batch
// limit and the flush are both chosen by that mode. Each flush clips first, then projects in
// place, since projection overwrites the clip-space x, y and z that clipping reads. It then
// submits the surviving primitives and zeroes both counts, so the next batch starts at slot 0. The
// viewport and depth setters only store terms that projection reads at flush time.
void VertexPipeline::set_viewport(int32_t x, int32_t y, int32_t width, int32_t height) {
  half_width = width / 2;
  half_height = height / 2;
  centre_x = static_cast<int32_t>(static_cast<uint32_t>(int64_t{x} + half_width) << 16);
  centre_y = static_cast<int32_t>(static_cast<uint32_t>(int64_t{y} + half_height) << 16);
}

void VertexPipeline::set_depth_range(int32_t near, int32_t far) {
  // Sum and difference are taken in 64 bits before halving; near 0 and far 0x10000 give 0x8000 for
  // both terms, so z/w from -1.0 to 1.0 maps to 0 to 0x10000.
  depth_centre = static_cast<int32_t>((int64_t{near} + far) / 2);
  depth_half = static_cast<int32_t>((int64_t{far} - near) / 2);
}

void VertexPipeline::set_vertex_array(int32_t slot, int32_t stride, const void* base) {
  if (slot >= 0 && slot < 8) arrays[slot] = {stride, base};
}

void VertexPipeline::draw_triangles(int32_t count, const int32_t* indices_in) {
  mode = MODE_TRIANGLES;
  if (vertex_processor) (this->*vertex_processor)(count, indices_in);
}

void VertexPipeline::draw_lines(int32_t count, const int32_t* indices_in) {
  mode = MODE_LINES;
  if (vertex_processor) (this->*vertex_processor)(count, indices_in);
}

void VertexPipeline::draw_points(int32_t count, const int32_t* indices_in) {
  mode = MODE_POINTS;
  if (vertex_processor) (this->*vertex_processor)(count, indices_in);
}

void VertexPipeline::flush() {
  if (mode == MODE_TRIANGLES) {
    flush_triangles();
  } else if (mode == MODE_LINES) {
    flush_lines();
  } else if (mode == MODE_POINTS) {
    flush_points();
  }
}

void VertexPipeline::project_vertices() {
  bool projected[VERTEX_CAPACITY];
  for (int32_t s = 0; s < vertex_count; ++s) projected[s] = false;
  for (int32_t i = 0; i < index_count; ++i) {
    const int32_t s = indices[i];
    // A slot shared by several primitives must be divided only once, as a second pass would take
    // its pixels for clip coordinates.
    if (s < 0 || s >= vertex_count || projected[s]) continue;
    ScreenVertex& v = vertices[s];
    // w = 1.0 (every parallel projection) is its own reciprocal.
    const int32_t q = v.w == FIXED_ONE ? FIXED_ONE : fixed_reciprocal(v.w);
    const int32_t xn = fixed_mul(v.x, q);
    const int32_t yn = fixed_mul(v.y, q);
    const int32_t zn = fixed_mul(v.z, q);
    // Whole pixels times 16.16 stay 16.16, and the shift by 12 leaves 28.4: half width 320, centre
    // 320.0 and xn 0.5 give 480.0, stored as 7680.
    v.x = wrap_add(wrap_mul(half_width, xn), centre_x) >> 12;
    v.y = wrap_sub(centre_y, wrap_mul(half_height, yn)) >> 12;
    v.z = wrap_add(depth_centre, fixed_mul(zn, depth_half));
    projected[s] = true;
  }
}

void VertexPipeline::flush_triangles() {
  clip_triangles();
  project_vertices();
  for (int32_t i = 0; i + 3 <= index_count; i += 3) {
    // Clipping drops a triangle by setting all three entries to -1, so testing the first is
    // enough.
    if (indices[i] < 0) continue;
    const ScreenVertex* p = &vertices[indices[i]];
    const ScreenVertex* q = &vertices[indices[i + 1]];
    const ScreenVertex* r = &vertices[indices[i + 2]];
    // Twice the screen area, positive counter-clockwise on the screen, in the
    // triangle routines' own 32-bit arithmetic, so they see the same sign.
    const int32_t area = wrap_sub(wrap_mul(wrap_sub(r->y, q->y), wrap_sub(p->x, q->x)),
                                  wrap_mul(wrap_sub(p->y, q->y), wrap_sub(r->x, q->x)));
    if (area <= 0) {
      // Swapping p and r negates the area, so the rasterizer gets zero or a positive value.
      if (cull_mode != 2) rasterizer->draw_triangle(r, q, p);
    } else if (cull_mode != 1) {
      rasterizer->draw_triangle(p, q, r);
    }
  }
  vertex_count = index_count = 0;
}

void VertexPipeline::flush_lines() {
  clip_lines();
  project_vertices();
  for (int32_t i = 0; i + 2 <= index_count; i += 2) {
    if (indices[i] >= 0) rasterizer->draw_line(&vertices[indices[i]], &vertices[indices[i + 1]]);
  }
  vertex_count = index_count = 0;
}

void VertexPipeline::flush_points() {
  // Points are never cut, so this adds no slots.
  cull_points();
  project_vertices();
  for (int32_t i = 0; i < index_count; ++i) {
    if (indices[i] >= 0) rasterizer->draw_point(&vertices[indices[i]]);
  }
  vertex_count = index_count = 0;
}
