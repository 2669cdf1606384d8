// A rasterizer that draws nothing and records every primitive it is handed:
// the slot numbers of its vertices in the pipeline, copies of the vertices,
// and the pipeline's batch size at that moment.
#pragma once

#include <initializer_list>
#include <vector>

#include "render/pipeline/rasterizer.h"
#include "render/pipeline/vertex_pipeline.h"

struct RecordedPrimitive {
  std::vector<int32_t> slots;
  std::vector<ScreenVertex> vertices;
  int32_t batch_entries;  // index_count of the flush that drew it
  int32_t batch_slots;    // vertex_count of that flush
};

class RecordingRasterizer : public swr::IRasterizer {
 public:
  const VertexPipeline* pipeline = nullptr;
  const swr::IRasterizer* varyings_from = nullptr;  // else `varyings`
  int32_t varyings = 0;
  std::vector<RecordedPrimitive> triangles, lines, points;

  int32_t varying_count() const override { return varyings_from ? varyings_from->varying_count() : varyings; }
  void set_viewport(int32_t, int32_t, int32_t, int32_t) override {}
  void draw_triangle(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c) override {
    triangles.push_back(record({a, b, c}));
  }
  void draw_line(const ScreenVertex* a, const ScreenVertex* b) override { lines.push_back(record({a, b})); }
  void draw_point(const ScreenVertex* a) override { points.push_back(record({a})); }

 private:
  RecordedPrimitive record(std::initializer_list<const ScreenVertex*> vertices) const {
    RecordedPrimitive p{{}, {}, pipeline ? pipeline->index_count : -1, pipeline ? pipeline->vertex_count : -1};
    for (const ScreenVertex* v : vertices) {
      p.slots.push_back(pipeline ? static_cast<int32_t>(v - pipeline->vertices) : -1);
      p.vertices.push_back(*v);
    }
    return p;
  }
};
