// VertexPipeline: the stage between the draw dispatch and the rasterizer.
//
// A draw installs a vertex processor (one per vertex configuration, the
// configuration keys without the depth switch) and hands over index lists
// into vertex array 0. The processor transforms each referenced vertex once
// into a clip-space ScreenVertex slot and pushes slot numbers into the batch;
// a full batch (96 triangle, 64 line or 32 point entries) and the end of
// every run are flushed: clipped against -w <= x, y, z <= w, projected (each
// referenced slot once), culled by screen winding and handed to the
// rasterizer. Between draws the batch is empty.
//
// Viewport terms: centre in 16.16 pixels, half sizes in whole pixels; depth
// range in 16.16 window depth. Cull mode 0 draws every triangle, 1 drops
// those running counter-clockwise on the screen (y growing downward), 2 drops
// those running clockwise or without area. Every triangle reaches the
// rasterizer in the order in which its twice-area is zero or positive.
#pragma once

#include <cstdint>

#include "render/pipeline/rasterizer.h"
#include "render/pipeline/screen_vertex.h"
#include "render/pipeline/shader_config.h"

// One input array: element i starts at base + i * stride bytes.
struct VertexArray {
  int32_t stride;
  const void* base;
};

class VertexPipeline {
 public:
  using Processor = void (VertexPipeline::*)(int32_t count, const int32_t* indices);

  static constexpr int32_t MODE_TRIANGLES = 0;
  static constexpr int32_t MODE_LINES = 1;
  static constexpr int32_t MODE_POINTS = 2;
  static constexpr int32_t TRIANGLE_BATCH = 96;
  static constexpr int32_t LINE_BATCH = 64;
  static constexpr int32_t POINT_BATCH = 32;
  // Clipping keeps a triangle's polygon convex, so each plane adds at most
  // two corners (two where a corner lies on the plane): at most 15 corners,
  // two new slots per plane and 3 x 12 appended entries per triangle.
  static constexpr int32_t CLIP_POLYGON_CAPACITY = 3 + 2 * 6;
  static constexpr int32_t VERTEX_CAPACITY = TRIANGLE_BATCH + TRIANGLE_BATCH / 3 * 2 * 6;
  static constexpr int32_t INDEX_CAPACITY = TRIANGLE_BATCH + TRIANGLE_BATCH / 3 * 3 * (CLIP_POLYGON_CAPACITY - 3);

  VertexArray arrays[8]{};
  Processor vertex_processor = nullptr;
  int32_t mode = 0;
  ScreenVertex vertices[VERTEX_CAPACITY]{};
  int32_t vertex_count = 0;
  int32_t indices[INDEX_CAPACITY]{};  // slot numbers; -1 = dropped by clipping
  int32_t index_count = 0;
  int32_t centre_x = 0;  // 16.16 pixels
  int32_t centre_y = 0;
  int32_t half_width = 0;  // pixels
  int32_t half_height = 0;
  int32_t depth_half = 0x1FFFFFFF;
  int32_t depth_centre = 0x1FFFFFFF;
  int32_t cull_mode = 2;
  swr::IRasterizer* rasterizer;

  constexpr explicit VertexPipeline(swr::IRasterizer* target) : rasterizer(target) {}

  void set_viewport(int32_t x, int32_t y, int32_t width, int32_t height);
  void set_depth_range(int32_t near, int32_t far);
  void set_cull_mode(int32_t mode_value) { cull_mode = mode_value; }
  // Slots outside 0..7 are ignored.
  void set_vertex_array(int32_t slot, int32_t stride, const void* base);

  // Set the mode and run the installed processor (nothing more without one).
  void draw_triangles(int32_t count, const int32_t* indices_in);
  void draw_lines(int32_t count, const int32_t* indices_in);
  void draw_points(int32_t count, const int32_t* indices_in);

  // The processors: one template, the named members generated from the list
  // of vertex configurations. `VERTEX_PROCESSORS[key / 2]` is the member of
  // a vertex key.
  template <unsigned VertexKey>
  void process_vertices(int32_t count, const int32_t* indices_in);
#define VESK_VERTEX_PROCESSOR_MEMBERS(name, key)                  \
  void process_vertices_##name(int32_t count, const int32_t* in); \
  void install_vertex_processor_##name();
  VESK_VERTEX_CONFIGS(VESK_VERTEX_PROCESSOR_MEMBERS)
#undef VESK_VERTEX_PROCESSOR_MEMBERS
  static const Processor VERTEX_PROCESSORS[ShaderConfig::COUNT / 2];

  // Batch steps the processors call.
  void prepare() {}
  ScreenVertex* new_vertex() { return &vertices[vertex_count++]; }
  // Appends a slot number; flushes a full batch and then returns 1. Inline:
  // the processors call it for every index.
  int32_t push_index(int32_t vertex) {
    indices[index_count++] = vertex;
    if (mode == MODE_TRIANGLES && index_count >= TRIANGLE_BATCH) {
      flush_triangles();
    } else if (mode == MODE_LINES && index_count >= LINE_BATCH) {
      flush_lines();
    } else if (mode == MODE_POINTS && index_count >= POINT_BATCH) {
      flush_points();
    } else {
      return 0;
    }
    return 1;
  }
  void flush();
  void flush_triangles();
  void flush_lines();
  void flush_points();
  void project_vertices();

  // Clipping. add_clip_vertex appends the slot from + t (to - from), t in
  // 8.24, and answers its number, or -1 when every slot is taken.
  int32_t add_clip_vertex(int32_t t, int32_t from, int32_t to);
  void clip_triangles();
  void clip_lines();
  void cull_points();
};

// The per-vertex step of each processor as a free function: `sources` holds
// the current elements of arrays 0, 1 and 2; only the first, a FixedVertex,
// is read.
#define VESK_TRANSFORM_VERTEX(name, key) void transform_vertex_##name(const void* const* sources, ScreenVertex* out);
VESK_VERTEX_CONFIGS(VESK_TRANSFORM_VERTEX)
#undef VESK_TRANSFORM_VERTEX
