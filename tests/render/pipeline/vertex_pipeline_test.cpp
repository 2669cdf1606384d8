// The vertex pipeline's batch, projection and culling, and the vertex
// processors, against a rasterizer that records what it is handed.
#include "render/pipeline/vertex_pipeline.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "recording_rasterizer.h"
#include "render/pipeline/render_state.h"

namespace {

constexpr int32_t ONE = 0x10000;

class PipelineTest : public ::testing::Test {
 protected:
  RecordingRasterizer raster;
  std::unique_ptr<VertexPipeline> pipeline = std::make_unique<VertexPipeline>(&raster);

  void SetUp() override {
    raster.pipeline = pipeline.get();
    fixed_matrix_identity(render_state.combined);
    pipeline->install_vertex_processor_plain();
    pipeline->set_viewport(0, 0, 320, 240);
    pipeline->set_cull_mode(0);
  }

  // A new batch slot holding a clip-space vertex.
  int32_t put(int32_t x, int32_t y, int32_t z, int32_t w) {
    ScreenVertex* v = pipeline->new_vertex();
    *v = {x, y, z, w, {}};
    return static_cast<int32_t>(v - pipeline->vertices);
  }
  // Pushes a batch of primitives in `mode` and flushes it.
  void draw_batch(int32_t mode, const std::vector<int32_t>& slots) {
    pipeline->mode = mode;
    for (int32_t s : slots) ASSERT_EQ(pipeline->push_index(s), 0);
    pipeline->flush();
  }
};

TEST_F(PipelineTest, Projection) {
  struct Case {
    int32_t x, y, z, w;
    int32_t screen_x, screen_y, depth;
  };
  const Case cases[] = {
      {0, 0, 0, ONE, 2560, 1920, 0x1FFFFFFF},
      {ONE, ONE, -ONE, ONE, 5120, 0, 0},
      {-ONE, -ONE, ONE, ONE, 0, 3840, 0x3FFFFFFE},
      {ONE, 0, 0, 2 * ONE, 3840, 1920, 0x1FFFFFFF},
      {0, 0, 0, 0, 2560, 1920, 0x1FFFFFFF},  // w = 0 survives clipping and lands on the centre
  };
  std::vector<int32_t> slots;
  for (const Case& c : cases) slots.push_back(put(c.x, c.y, c.z, c.w));
  draw_batch(VertexPipeline::MODE_POINTS, slots);
  ASSERT_EQ(raster.points.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const ScreenVertex& v = raster.points[i].vertices[0];
    EXPECT_EQ(v.x, cases[i].screen_x) << i;
    EXPECT_EQ(v.y, cases[i].screen_y) << i;
    EXPECT_EQ(v.z, cases[i].depth) << i;
    EXPECT_EQ(v.w, cases[i].w) << i;
  }

  pipeline->set_viewport(0, 0, 321, 241);
  EXPECT_EQ(pipeline->half_width, 160);
  EXPECT_EQ(pipeline->half_height, 120);
  EXPECT_EQ(pipeline->centre_x, 160 * ONE);
  EXPECT_EQ(pipeline->centre_y, 120 * ONE);
  pipeline->set_depth_range(0, ONE);
  EXPECT_EQ(pipeline->depth_centre, 0x8000);
  EXPECT_EQ(pipeline->depth_half, 0x8000);
}

TEST_F(PipelineTest, CullModesAndTheOrderHandedOn) {
  // Ten pixels per clip unit around a centre at the origin: clip (1, 0) is
  // screen (10, 0), clip (0, -1) screen (0, 10).
  pipeline->set_viewport(-10, -10, 20, 20);
  struct Triangle {
    const char* what;
    int32_t x[3], y[3];
  };
  const Triangle clockwise{"clockwise", {0, ONE, 0}, {0, 0, -ONE}};
  const Triangle counter{"counter-clockwise", {0, 0, ONE}, {0, -ONE, 0}};
  const Triangle flat{"zero area", {0, ONE / 2, ONE}, {0, 0, 0}};
  const std::vector<int32_t> listed{0, 1, 2}, reversed{2, 1, 0}, none{};
  struct Case {
    Triangle triangle;
    int32_t cull_mode;
    std::vector<int32_t> drawn;
  };
  const Case cases[] = {
      {clockwise, 0, reversed}, {clockwise, 1, reversed}, {clockwise, 2, none},
      {counter, 0, listed},     {counter, 1, none},       {counter, 2, listed},
      {flat, 0, reversed},      {flat, 1, reversed},      {flat, 2, none},
  };
  for (const Case& c : cases) {
    raster.triangles.clear();
    pipeline->set_cull_mode(c.cull_mode);
    std::vector<int32_t> slots;
    for (int k = 0; k < 3; ++k) slots.push_back(put(c.triangle.x[k], c.triangle.y[k], 0, ONE));
    draw_batch(VertexPipeline::MODE_TRIANGLES, slots);
    const std::vector<int32_t> drawn = raster.triangles.empty() ? none : raster.triangles[0].slots;
    EXPECT_EQ(drawn, c.drawn) << c.triangle.what << ", cull mode " << c.cull_mode;
    EXPECT_LE(raster.triangles.size(), 1u);
  }
  // The clockwise triangle (0, 0), (10, 0), (0, 10) arrives as (R, Q, P).
  raster.triangles.clear();
  pipeline->set_cull_mode(0);
  draw_batch(VertexPipeline::MODE_TRIANGLES, {put(0, 0, 0, ONE), put(ONE, 0, 0, ONE), put(0, -ONE, 0, ONE)});
  ASSERT_EQ(raster.triangles.size(), 1u);
  const std::vector<ScreenVertex>& v = raster.triangles[0].vertices;
  EXPECT_EQ(std::vector<int32_t>({v[0].x, v[0].y, v[1].x, v[1].y, v[2].x, v[2].y}),
            std::vector<int32_t>({0, 160, 160, 0, 0, 0}));
}

TEST_F(PipelineTest, BatchesFlushWhenFull) {
  struct Case {
    int32_t mode, entries;
    const std::vector<RecordedPrimitive>* drawn;
    size_t primitives;
  };
  const Case cases[] = {{VertexPipeline::MODE_TRIANGLES, 96, &raster.triangles, 32},
                        {VertexPipeline::MODE_LINES, 64, &raster.lines, 32},
                        {VertexPipeline::MODE_POINTS, 32, &raster.points, 32}};
  for (const Case& c : cases) {
    pipeline->mode = c.mode;
    for (int32_t k = 1; k <= c.entries; ++k) {
      const int32_t flushed = pipeline->push_index(put(0, 0, 0, ONE));
      ASSERT_EQ(flushed, k == c.entries ? 1 : 0) << "mode " << c.mode << ", entry " << k;
    }
    EXPECT_EQ(pipeline->index_count, 0);
    EXPECT_EQ(pipeline->vertex_count, 0);
    EXPECT_EQ(c.drawn->size(), c.primitives);
  }
}

TEST_F(PipelineTest, ThreeHundredIndicesFlushInFourBatches) {
  std::vector<FixedVertex> input(300);
  std::vector<int32_t> indices(300);
  for (int32_t i = 0; i < 300; ++i) {
    input[i] = {(i % 17) * ONE / 20, (i % 13) * ONE / 20, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    indices[i] = i;
  }
  pipeline->set_vertex_array(0, sizeof(FixedVertex), input.data());
  pipeline->draw_triangles(300, indices.data());
  ASSERT_EQ(raster.triangles.size(), 100u);
  for (size_t t = 0; t < 100; ++t) {
    const int32_t expected = t < 96 ? 96 : 12;
    EXPECT_EQ(raster.triangles[t].batch_entries, expected) << t;
    EXPECT_EQ(raster.triangles[t].batch_slots, expected) << t;
  }
  EXPECT_EQ(pipeline->index_count, 0);
  EXPECT_EQ(pipeline->vertex_count, 0);

  // No indices: the final flush sees an empty batch. Entries after the last
  // whole triangle are dropped with the batch.
  raster.triangles.clear();
  pipeline->draw_triangles(0, nullptr);
  pipeline->draw_triangles(5, indices.data());
  EXPECT_EQ(raster.triangles.size(), 1u);
  EXPECT_EQ(pipeline->index_count, 0);
  EXPECT_EQ(pipeline->mode, VertexPipeline::MODE_TRIANGLES);

  // Without a processor the entries only set the mode.
  pipeline->vertex_processor = nullptr;
  pipeline->draw_lines(4, indices.data());
  pipeline->draw_points(4, indices.data());
  EXPECT_EQ(pipeline->mode, VertexPipeline::MODE_POINTS);
  EXPECT_TRUE(raster.lines.empty());
  EXPECT_TRUE(raster.points.empty());
}

TEST_F(PipelineTest, VertexCacheTransformsSharedVerticesOnce) {
  std::vector<FixedVertex> input(32);
  for (int32_t i = 0; i < 32; ++i) input[i] = {i * ONE / 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  pipeline->set_vertex_array(0, sizeof(FixedVertex), input.data());
  struct Case {
    std::vector<int32_t> indices, entries;
    int32_t slots;
  };
  // Mode 3 never flushes, so the batch can be read after the run.
  const Case cases[] = {{{5, 21, 5}, {0, 1, 2}, 3},  // 5 and 21 share cache entry 5
                        {{7, 7, 7}, {0, 0, 0}, 1},
                        {{1, 2, 1, 3, 2}, {0, 1, 0, 2, 1}, 3},
                        {{}, {}, 0}};
  for (const Case& c : cases) {
    pipeline->mode = 3;
    (pipeline.get()->*pipeline->vertex_processor)(static_cast<int32_t>(c.indices.size()), c.indices.data());
    EXPECT_EQ(std::vector<int32_t>(pipeline->indices, pipeline->indices + pipeline->index_count), c.entries);
    EXPECT_EQ(pipeline->vertex_count, c.slots);
    for (int32_t k = 0; k < pipeline->index_count; ++k)
      EXPECT_EQ(pipeline->vertices[pipeline->indices[k]].x, input[c.indices[k]].x);
    pipeline->index_count = pipeline->vertex_count = 0;
  }

  // After the flush of a full batch the cached vertex is transformed again.
  const std::vector<int32_t> sevens(99, 7);
  pipeline->draw_triangles(99, sevens.data());
  ASSERT_EQ(raster.triangles.size(), 33u);
  EXPECT_EQ(raster.triangles[0].batch_slots, 1);
  EXPECT_EQ(raster.triangles[32].batch_slots, 1);
  EXPECT_EQ(raster.triangles[32].slots, (std::vector<int32_t>{0, 0, 0}));
}

TEST_F(PipelineTest, SharedSlotIsProjectedOnceWhenAnotherTriangleIsClipped) {
  const int32_t a = put(0, 0, 0, ONE);
  const int32_t b = put(ONE / 2, 0, 0, ONE);
  const int32_t c = put(0, -ONE / 2, 0, ONE);
  const int32_t d = put(2 * ONE, 0, 0, ONE);  // beyond the right plane
  const int32_t e = put(0, ONE / 2, 0, ONE);
  draw_batch(VertexPipeline::MODE_TRIANGLES, {a, b, c, a, d, e});
  ASSERT_EQ(raster.triangles.size(), 3u);  // the kept one and the clipped one's two
  int32_t seen = 0;
  for (const RecordedPrimitive& t : raster.triangles) {
    for (size_t k = 0; k < 3; ++k) {
      if (t.slots[k] != a) continue;
      ++seen;
      EXPECT_EQ(t.vertices[k].x, 2560);
      EXPECT_EQ(t.vertices[k].y, 1920);
    }
  }
  EXPECT_EQ(seen, 3);
}

// The vertex every processor case transforms, under a translation by 2.0 in x.
FixedVertex processor_input() { return {ONE, 2 * ONE, 3 * ONE, 0, 0, ONE, 0x4000, 0x8000, 0xC000, 0x2000, 0x6000}; }

TEST_F(PipelineTest, ProcessorOutputsPerVertexConfiguration) {
  using Install = void (VertexPipeline::*)();
  using Transform = void (*)(const void* const*, ScreenVertex*);
  const int32_t light = 0x1F0000;  // normal along the light
  struct Case {
    const char* name;
    unsigned key;
    Install install;
    Transform transform;
    std::vector<int32_t> varyings;
  };
  const Case cases[] = {
      {"plain", 0, &VertexPipeline::install_vertex_processor_plain, transform_vertex_plain, {}},
      {"l", 2, &VertexPipeline::install_vertex_processor_l, transform_vertex_l, {light}},
      {"c", 4, &VertexPipeline::install_vertex_processor_c, transform_vertex_c, {0x4000, 0x8000, 0xC000}},
      {"cl", 6, &VertexPipeline::install_vertex_processor_cl, transform_vertex_cl, {0x4000, 0x8000, 0xC000, light}},
      {"t", 8, &VertexPipeline::install_vertex_processor_t, transform_vertex_t, {0x2000, 0x6000}},
      {"tl", 10, &VertexPipeline::install_vertex_processor_tl, transform_vertex_tl, {0x2000, 0x6000, light}},
      {"tc", 12, &VertexPipeline::install_vertex_processor_tc, transform_vertex_tc,
       {0x2000, 0x6000, 0x4000, 0x8000, 0xC000}},
      {"tcl", 14, &VertexPipeline::install_vertex_processor_tcl, transform_vertex_tcl,
       {0x2000, 0x6000, 0x4000, 0x8000, 0xC000, light}},
  };
  render_state.combined.m[3] = 2 * ONE;
  const int32_t saved_light[3] = {render_state.light_direction[0], render_state.light_direction[1],
                                  render_state.light_direction[2]};
  render_state.light_direction[0] = render_state.light_direction[1] = 0;
  render_state.light_direction[2] = ONE;
  const FixedVertex input = processor_input();
  pipeline->set_vertex_array(0, sizeof(FixedVertex), &input);
  for (const Case& c : cases) {
    (pipeline.get()->*c.install)();
    EXPECT_EQ(pipeline->vertex_processor, VertexPipeline::VERTEX_PROCESSORS[c.key / 2]) << c.name;
    ScreenVertex& out = pipeline->vertices[0];
    for (int32_t& v : out.varyings) v = 0x5A5A5A5A;
    pipeline->mode = 3;
    const int32_t index = 0;
    (pipeline.get()->*pipeline->vertex_processor)(1, &index);
    pipeline->index_count = pipeline->vertex_count = 0;

    EXPECT_EQ(std::vector<int32_t>({out.x, out.y, out.z, out.w}), std::vector<int32_t>({3 * ONE, 2 * ONE, 3 * ONE, ONE}))
        << c.name;
    std::vector<int32_t> expected = c.varyings;
    expected.resize(8, 0x5A5A5A5A);  // slots past the count are not written
    EXPECT_EQ(std::vector<int32_t>(out.varyings, out.varyings + 8), expected) << c.name;

    ScreenVertex free_standing{};
    const void* sources[3] = {&input, nullptr, nullptr};
    c.transform(sources, &free_standing);
    EXPECT_EQ(std::vector<int32_t>(free_standing.varyings, free_standing.varyings + c.varyings.size()), c.varyings)
        << c.name;
    EXPECT_EQ(free_standing.x, 3 * ONE) << c.name;
  }
  for (int i = 0; i < 3; ++i) render_state.light_direction[i] = saved_light[i];
}

TEST_F(PipelineTest, LightScale) {
  struct Case {
    int32_t normal_z, light[3], expected;
  };
  const Case cases[] = {{ONE, {0, 0, ONE}, 0x1F0000},
                        {ONE, {0, 0, -ONE}, 0},
                        {ONE, {ONE, 0, 0}, 0xF8000},
                        {2 * ONE, {0, 0, ONE}, 0x2E8000},  // not clamped
                        {INT32_MIN, {0, 0, INT32_MIN}, 0xF8000}};  // the dot product's low bits are 0
  FixedVertex input = processor_input();
  pipeline->set_vertex_array(0, sizeof(FixedVertex), &input);
  pipeline->install_vertex_processor_l();
  for (const Case& c : cases) {
    input.nz = c.normal_z;
    for (int i = 0; i < 3; ++i) render_state.light_direction[i] = c.light[i];
    pipeline->mode = 3;
    const int32_t index = 0;
    (pipeline.get()->*pipeline->vertex_processor)(1, &index);
    pipeline->index_count = pipeline->vertex_count = 0;
    EXPECT_EQ(pipeline->vertices[0].varyings[0], c.expected) << c.normal_z << " " << c.light[2];
  }
  for (int32_t& l : render_state.light_direction) l = 0;
}

TEST_F(PipelineTest, TransformWrapsLikeTheExactSum) {
  // A row sums three products of 2^62 and one of -2^47, beyond 64 signed
  // bits; the 32 bits kept after the shift are those of the exact sum.
  for (int32_t& e : render_state.combined.m) e = INT32_MIN;
  FixedVertex input = {INT32_MIN, INT32_MIN, INT32_MIN, 0, 0, 0, 0, 0, 0, 0, 0};
  ScreenVertex out{};
  const void* sources[3] = {&input, nullptr, nullptr};
  transform_vertex_plain(sources, &out);
  const uint64_t sum = 3 * (uint64_t{1} << 62) - (uint64_t{1} << 47);
  const auto expected = static_cast<int32_t>(static_cast<uint32_t>(sum >> 16));
  EXPECT_EQ(std::vector<int32_t>({out.x, out.y, out.z, out.w}), std::vector<int32_t>(4, expected));
}

}  // namespace
