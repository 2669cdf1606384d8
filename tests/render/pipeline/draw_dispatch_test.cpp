// The draw dispatch through the global render state: the configuration a
// mesh and the switches choose, what gets installed, the combined matrix,
// and the triangles the pipeline hands to a recording rasterizer.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "recording_rasterizer.h"
#include "render/pipeline/render_state.h"

namespace {

constexpr int32_t ONE = 0x10000;

class DrawDispatch : public ::testing::Test {
 protected:
  std::vector<uint16_t> colour = std::vector<uint16_t>(320 * 240, 0x1234);
  std::vector<int16_t> depth = std::vector<int16_t>(320 * 240, 0x7F7F);
  uint16_t texels[4] = {1, 2, 3, 4};
  RecordingRasterizer raster;

  void SetUp() override {
    reset_render_state(colour.data(), depth.data(), 320, 240);
    raster.pipeline = &render_state.pipeline;
    raster.varyings_from = &render_state.rasterizer;
    render_state.pipeline.rasterizer = &raster;
    set_cull_face(0);
    set_viewport(0, 0, 320, 240);
    set_ortho(0, 320, 240, 0, -1.0f, 1.0f);
    render_state.stack_top = 0;
    load_identity();
  }
  void TearDown() override {
    render_state.pipeline.rasterizer = &render_state.rasterizer;
    render_state.lighting = 0;
    bind_texture(nullptr, 0, 0);
    reset_render_state(nullptr, nullptr, 0, 0);
  }
};

// A triangle of test-owned arrays; the dispatch never frees them.
struct TestMesh {
  FixedVertex vertices[3] = {{10 * ONE, 10 * ONE, 0, 0, 0, ONE, ONE / 4, ONE / 2, ONE, ONE / 8, ONE / 16},
                             {100 * ONE, 10 * ONE, 0, 0, 0, ONE, ONE / 4, ONE / 2, ONE, ONE / 8, ONE / 16},
                             {10 * ONE, 100 * ONE, 0, 0, 0, ONE, ONE / 4, ONE / 2, ONE, ONE / 8, ONE / 16}};
  int32_t indices[3] = {0, 1, 2};
  MeshBuffer mesh;
  TestMesh(int32_t texcoords, int32_t colours, int32_t normals) {
    mesh.vertices = vertices;
    mesh.vertex_count = 3;
    mesh.indices = indices;
    mesh.index_count = 3;
    mesh.has_texcoords = texcoords;
    mesh.has_colors = colours;
    mesh.has_normals = normals;
  }
};

TEST_F(DrawDispatch, ConfigurationFromTheMeshAndTheSwitches) {
  struct Case {
    int32_t texcoords, colours, normals;
    bool texture_bound;
    int32_t lighting, depth_test;
    unsigned key;
    std::vector<int32_t> varyings;
  };
  const int32_t light = 0x1F0000;
  const Case cases[] = {
      {0, 0, 0, false, 0, 0, 0, {}},
      {1, 0, 0, false, 0, 0, 0, {}},  // texture coordinates without a texture: untextured
      {1, 1, 0, false, 0, 1, 5, {ONE / 4, ONE / 2, ONE}},
      {1, 0, 0, true, 0, 0, 8, {ONE / 8, ONE / 16}},
      {1, 1, 0, true, 0, 1, 13, {ONE / 8, ONE / 16, ONE / 4, ONE / 2, ONE}},
      {0, 0, 1, false, 0, 1, 1, {}},  // normals without lighting
      {0, 1, 1, false, 1, 0, 6, {ONE / 4, ONE / 2, ONE, light}},
      {1, 1, 1, true, 1, 1, 15, {ONE / 8, ONE / 16, ONE / 4, ONE / 2, ONE, light}},
  };
  render_state.light_direction[2] = ONE;
  for (const Case& c : cases) {
    bind_texture(c.texture_bound ? texels : nullptr, 2, 2);
    render_state.lighting = c.lighting;
    set_depth_test(c.depth_test);
    raster.triangles.clear();
    TestMesh m(c.texcoords, c.colours, c.normals);
    m.mesh.draw();

    const swr::RasterizerSubdivAffine& r = render_state.rasterizer;
    const ShaderConfig config{c.key};
    EXPECT_EQ(r.num_varyings, config.varyings()) << c.key;
    EXPECT_EQ(r.triangle_routine, swr::SHADER_ROUTINES[c.key].triangle) << c.key;
    EXPECT_EQ(r.line_routine, swr::SHADER_ROUTINES[c.key].line) << c.key;
    EXPECT_EQ(r.point_routine, swr::SHADER_ROUTINES[c.key].point) << c.key;
    EXPECT_EQ(render_state.pipeline.vertex_processor, VertexPipeline::VERTEX_PROCESSORS[config.vertex_key() / 2]);
    ASSERT_EQ(raster.triangles.size(), 1u) << c.key;
    const ScreenVertex& v = raster.triangles[0].vertices[0];
    EXPECT_EQ(std::vector<int32_t>(v.varyings, v.varyings + config.varyings()), c.varyings) << c.key;
  }
  render_state.light_direction[2] = 0;
}

TEST_F(DrawDispatch, CombinedMatrixAndOneTrianglePerCall) {
  const float move[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 7, 0, 1};
  multiply_matrix(move);
  // A coloured fan of five corners: three triangles, in fan order.
  const float fan[] = {10, 10, 0, 0, 1, 0, 0, 1,   40, 10, 0, 0, 0, 1, 0, 1,  40, 40, 0, 0, 0, 0, 1, 1,
                       25, 50, 0, 0, 1, 1, 0, 1,   10, 40, 0, 0, 0, 1, 1, 1};
  draw_vertex_array(6, 5, fan, 0, 0, 0, 1, 1);
  const FixedMatrix expected = fixed_matrix_multiply(render_state.projection, render_state.modelview_stack[0]);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(render_state.combined.m[i], expected.m[i]) << i;

  ASSERT_EQ(raster.triangles.size(), 3u);
  // Each triangle arrives alone in its batch, in fan order, turned to the
  // order of non-negative area on the screen (y grows downward). Corners in
  // whole pixels, moved by (5, 7); the ortho matrix's truncated scale leaves
  // a unit or two of 28.4.
  const int32_t corners[3][3][2] = {{{45, 47}, {45, 17}, {15, 17}},
                                    {{30, 57}, {45, 47}, {15, 17}},
                                    {{15, 47}, {30, 57}, {15, 17}}};
  for (int t = 0; t < 3; ++t) {
    EXPECT_EQ(raster.triangles[t].batch_entries, 3);
    for (int k = 0; k < 3; ++k) {
      const ScreenVertex& v = raster.triangles[t].vertices[k];
      EXPECT_NEAR(v.x, 16 * corners[t][k][0], 2) << t << "," << k;
      EXPECT_NEAR(v.y, 16 * corners[t][k][1], 2) << t << "," << k;
    }
  }
}

TEST_F(DrawDispatch, CalledListsDrawUnderTheCurrentMatrix) {
  const int32_t first = alloc_display_lists(2);
  const float triangle[] = {10, 10, 0, 0, 10, 30, 0, 0, 30, 10, 0, 0};
  const float other[] = {50, 50, 0, 0, 50, 60, 0, 0, 60, 50, 0, 0};
  begin_display_list(first);
  draw_vertex_array(4, 3, triangle, 0, 0, 0, 0, 0);
  begin_display_list(first + 1);
  draw_vertex_array(4, 3, other, 0, 0, 0, 0, 0);
  end_display_list();
  EXPECT_TRUE(raster.triangles.empty());

  call_display_lists(first, 0);
  EXPECT_TRUE(raster.triangles.empty());
  call_display_lists(first, 2);
  push_matrix();
  const float move[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 100, 0, 0, 1};
  multiply_matrix(move);
  call_display_lists(first, 1);
  pop_matrix();
  call_display_lists(first + 1, 5);  // lists past the last are ignored
  ASSERT_EQ(raster.triangles.size(), 4u);
  // First corner as listed; the ortho scale's truncation grows with x.
  const int32_t first_x[] = {10, 50, 110, 50};
  for (int t = 0; t < 4; ++t) EXPECT_NEAR(raster.triangles[t].vertices[0].x, 16 * first_x[t], 4) << t;
}

TEST_F(DrawDispatch, NothingWithoutTargetsOrTriangles) {
  EXPECT_EQ(std::make_unique<RenderState>()->open_list, -1);  // before the first reset

  TestMesh m(0, 1, 0);
  render_state.pipeline.vertex_processor = nullptr;
  m.mesh.index_count = 0;
  m.mesh.draw();
  EXPECT_EQ(render_state.pipeline.vertex_processor, nullptr);
  m.mesh.index_count = 3;

  bind_render_buffers(nullptr, depth.data());
  m.mesh.draw();
  bind_render_buffers(colour.data(), nullptr);
  set_depth_test(1);
  m.mesh.draw();
  EXPECT_TRUE(raster.triangles.empty());
  EXPECT_EQ(render_state.pipeline.vertex_processor, nullptr);
  set_depth_test(0);
  m.mesh.draw();
  EXPECT_EQ(raster.triangles.size(), 1u);

  // A triple naming a vertex the mesh does not hold is skipped.
  raster.triangles.clear();
  m.indices[1] = 3;
  m.mesh.draw();
  m.indices[1] = -1;
  m.mesh.draw();
  EXPECT_TRUE(raster.triangles.empty());
}

}  // namespace
