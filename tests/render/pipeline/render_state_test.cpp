/*
 * Calls the state-setting functions and then reads the global render_state back, checking the
 * 16.16 matrices, the matrix stack, clipping, switches and buffer bindings. That state outlives
 * each test, so the fixture binds new 320 by 240 buffers, returns to stack entry 0 and loads the
 * identity before every one of its tests. The buffers die with the fixture while the global keeps
 * their addresses, so a drawing test outside the fixture must bind its own. The last test needs no
 * state and checks only the array allocator.
 */
#include "render/pipeline/render_state.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class RenderStateTest : public ::testing::Test {
 protected:
  // The uniform fill lets a test detect any stray drawing.
  std::vector<uint16_t> colour = std::vector<uint16_t>(320 * 240, 0x1234);
  std::vector<int16_t> depth = std::vector<int16_t>(320 * 240, 0x7F7F);

  void SetUp() override {
    reset_render_state(colour.data(), depth.data(), 320, 240);
    // load_identity writes the current top entry, so the index must be set first.
    render_state.stack_top = 0;
    load_identity();
  }
  // The reference stays with the entry that was on top at the call; it doesn't follow later pushes
  // or pops.
  static const FixedMatrix& top() { return render_state.modelview_stack[render_state.stack_top]; }
};

// Elements are stored by rows, so a translation sits at 3, 7 and 11.
void expect_matrix(const FixedMatrix& m, const std::vector<int32_t>& expected) {
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], expected[i]) << "element " << i;
}

TEST_F(RenderStateTest, ResetRestoresDefaultsAndFreesDisplayLists) {
  // The reset takes over this array and the two blocks below and releases them, so they must come
  // from new[] and alloc_array, and the test must not free them itself.
  render_state.lists = new MeshBuffer[3];
  render_state.list_capacity = 3;
  render_state.list_count = 2;
  render_state.lists[1].vertices = static_cast<FixedVertex*>(alloc_array(44 * 4));
  render_state.lists[1].indices = static_cast<int32_t*>(alloc_array(4 * 6));
  render_state.open_list = 1;
  set_color_key(0x1111, 0);
  set_depth_test(1);
  render_state.rasterizer.subdivide = 1;
  uint16_t texel = 5;
  bind_texture(&texel, 1, 1);

  reset_render_state(colour.data(), depth.data(), 320, 240);
  EXPECT_EQ(render_state.color_key, 0xF810);
  EXPECT_EQ(render_state.color_key_enabled, 1);
  EXPECT_EQ(render_state.depth_test, 0);
  EXPECT_EQ(render_state.open_list, -1);
  EXPECT_EQ(render_state.lists, nullptr);
  EXPECT_EQ(render_state.list_count, 0);
  EXPECT_EQ(render_state.list_capacity, 0);
  EXPECT_EQ(render_state.pitch, 320);
  EXPECT_EQ(render_state.rasterizer.subdivide, 0);
  EXPECT_EQ(render_state.texture, &texel);  // the texture stays bound
  // The reset keeps the texture, so the pointer to the local texel has to be dropped before the
  // test returns.
  bind_texture(nullptr, 0, 0);

  std::vector<uint16_t> other(16);
  // Rebinding swaps only the buffers: a null depth buffer is accepted and the pitch remains that
  // of the reset.
  bind_render_buffers(other.data(), nullptr);
  EXPECT_EQ(render_state.color_buffer, other.data());
  EXPECT_EQ(render_state.depth_buffer, nullptr);
  EXPECT_EQ(render_state.pitch, 320);
}

TEST_F(RenderStateTest, OrthoForTheScreen) {
  // With bottom 240 and top 0 the y scale is negative: 2 / -240 in 16.16 is -546.13, truncated to
  // -546, and the y offset becomes +1.0.
  set_ortho(0, 320, 240, 0, -1.0f, 1.0f);
  expect_matrix(render_state.projection, {409, 0, 0, -0x10000, 0, -546, 0, 0x10000, 0, 0, -0x10000, 0, 0, 0, 0, 0x10000});
  // Bounds whose sum does not fit 32 bits still give the exact terms.
  set_ortho(20000, 30000, 20000, 30000, -1.0f, 1.0f);
  // The sum 50000.0 exceeds the 16.16 maximum of just under 32768, yet -50000 / 10000 must come
  // out as exactly -5.
  EXPECT_EQ(render_state.projection.m[3], -5 * 0x10000);
  EXPECT_EQ(render_state.projection.m[7], -5 * 0x10000);
}

TEST_F(RenderStateTest, FrustumAndPerspective) {
  // The depth terms are -(3 + 1) / (3 - 1) = -2 and -(2 * 3 * 1) / (3 - 1) = -3.
  set_frustum(-1, 1, -1, 1, 1, 3);
  expect_matrix(render_state.projection,
                {0x10000, 0, 0, 0, 0, 0x10000, 0, 0, 0, 0, -0x20000, -0x30000, 0, 0, -0x10000, 0});
  set_perspective(90, 1, 1, 100);
  const FixedMatrix& p = render_state.projection;
  EXPECT_NEAR(p.m[0], 0x10000, 128);  // cot 45 degrees from the sine table
  EXPECT_EQ(p.m[5], p.m[0]);
  // The exact value is -66859.96 units; the division truncates toward zero, so it isn't rounded to
  // -66860. The next element behaves alike.
  EXPECT_EQ(p.m[10], -66859);   // -(101 / 99)
  EXPECT_EQ(p.m[11], -132395);  // -(200 / 99)
  EXPECT_EQ(p.m[14], -0x10000);
  EXPECT_EQ(p.m[15], 0);
  // Degenerate projections give the identity.
  for (const auto& args : {std::vector<float>{60, 1.3f, 5, 5}, {60, 0, 1, 100}, {0, 1.3f, 1, 100}}) {
    // A valid matrix is loaded first, so the identity must have been written by the degenerate
    // call. The cases are equal near and far, a zero aspect and a zero angle.
    set_frustum(-1, 1, -1, 1, 1, 3);
    set_perspective(args[0], args[1], args[2], args[3]);
    expect_matrix(render_state.projection, {0x10000, 0, 0, 0, 0, 0x10000, 0, 0, 0, 0, 0x10000, 0, 0, 0, 0, 0x10000});
  }
}

TEST_F(RenderStateTest, ModelviewStack) {
  // The float input is stored by columns, with the translation at 12 to 14, so multiply_matrix has
  // to transpose it into the row order checked below.
  const float translate[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 3, 4, 1};
  multiply_matrix(translate);
  expect_matrix(top(), {0x10000, 0, 0, 0x20000, 0, 0x10000, 0, 0x30000, 0, 0, 0x10000, 0x40000, 0, 0, 0, 0x10000});

  push_matrix();
  EXPECT_EQ(render_state.stack_top, 1);
  EXPECT_EQ(top().m[3], 0x20000);
  // This overwrites only the pushed copy, so the pop must bring back the 2.0 underneath.
  load_identity();
  pop_matrix();
  EXPECT_EQ(top().m[3], 0x20000);
  // A pop at the bottom entry is ignored, and the index doesn't go negative.
  pop_matrix();
  EXPECT_EQ(render_state.stack_top, 0);

  // Sixteen entries: the fifteenth push is the last with room.
  for (int i = 0; i < 20; ++i) push_matrix();
  // The remaining pushes must leave the index at 15 and not write past the last entry.
  EXPECT_EQ(render_state.stack_top, 15);
  EXPECT_EQ(render_state.modelview_stack[15].m[3], 0x20000);
  render_state.stack_top = 0;
}

TEST_F(RenderStateTest, LookAt) {
  const float translate[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 3, 4, 1};
  // The earlier translation shows that look_at replaces the top matrix: had it multiplied, 2, 3
  // and 4 would remain in the result.
  multiply_matrix(translate);
  look_at(0, 0, 0, 0, 0, -1, 0, 1, 0);
  expect_matrix(top(), {0x10000, 0, 0, 0, 0, 0x10000, 0, 0, 0, 0, 0x10000, 0, 0, 0, 0, 0x10000});

  // Looking down -x from (5, 0, 0): x becomes depth, the eye moves to the origin.
  look_at(5, 0, 0, 0, 0, 0, 0, 1, 0);
  const FixedMatrix& m = top();
  // Three Newton steps of the reciprocal square root leave a few units.
  EXPECT_NEAR(m.m[2], -0x10000, 16);  // s = (0, 0, -1)
  EXPECT_NEAR(m.m[5], 0x10000, 16);   // u = (0, 1, 0)
  EXPECT_NEAR(m.m[8], 0x10000, 16);   // -f = (1, 0, 0)
  // The error of the row is multiplied by the eye's distance of 5, so 16 units can grow to 80;
  // hence the wider tolerance.
  EXPECT_NEAR(m.m[11], -5 * 0x10000, 128);

  // Far beyond 181 units the lengths no longer fit 32 bits; the view stays right.
  look_at(0, 0, 0, 0, 0, -1000, 0, 1000, 0);
  const int32_t expected[16] = {0x10000, 0, 0, 0, 0, 0x10000, 0, 0, 0, 0, 0x10000, 0, 0, 0, 0, 0x10000};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(top().m[i], expected[i], 160) << i;
}

TEST_F(RenderStateTest, ViewportClipIsCutToTheBuffers) {
  struct Case { int32_t x, y, w, h, x0, y0, x1, y1; };
  // In the first case the right edge is -10 + 100 = 90 and the bottom is -20 + 50 = 30. The
  // INT32_MAX case would wrap negative in a 32-bit sum; it must stop at the buffer's far corner,
  // which leaves an empty rectangle.
  const Case cases[] = {{-10, -20, 100, 50, 0, 0, 90, 30},
                        {0, 0, 320, 240, 0, 0, 320, 240},
                        {300, 200, 100, 100, 300, 200, 320, 240},
                        {-5, 10, 20, -30, 0, 10, 15, 0},
                        {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, 320, 240, 320, 240},
                        {INT32_MIN, 0, 10, 10, 0, 0, 0, 10}};
  for (const Case& c : cases) {
    set_viewport(c.x, c.y, c.w, c.h);
    const swr::IRasterizer& r = render_state.rasterizer;
    EXPECT_EQ(r.clip_x0, c.x0) << c.x << "," << c.y;
    EXPECT_EQ(r.clip_y0, c.y0) << c.x << "," << c.y;
    EXPECT_EQ(r.clip_x1, c.x1) << c.x << "," << c.y;
    EXPECT_EQ(r.clip_y1, c.y1) << c.x << "," << c.y;
  }
  // The pipeline's own viewport takes the values unchanged.
  set_viewport(-10, -20, 100, 50);
  // The centre comes from the uncut rectangle, -10 + 50 = 40 and -20 + 25 = 5, so clipping doesn't
  // shift or rescale the picture.
  EXPECT_EQ(render_state.pipeline.half_width, 50);
  EXPECT_EQ(render_state.pipeline.half_height, 25);
  EXPECT_EQ(render_state.pipeline.centre_x, 40 << 16);
  EXPECT_EQ(render_state.pipeline.centre_y, 5 << 16);
  // A smaller target cuts the rectangle too.
  set_viewport(0, 0, 320, 240);
  // No new set_viewport call follows, so the reset itself must bring the clip rectangle within the
  // smaller buffers.
  reset_render_state(colour.data(), depth.data(), 160, 100);
  EXPECT_EQ(render_state.rasterizer.clip_x1, 160);
  EXPECT_EQ(render_state.rasterizer.clip_y1, 100);
}

TEST_F(RenderStateTest, SwitchesAndTexture) {
  // 0x404 equals 1028, so that pair repeats the first. Values other than 1028 and 1029, such as 7,
  // switch culling off.
  const std::pair<int32_t, int32_t> faces[] = {{1028, 2}, {1029, 1}, {0, 0}, {0x404, 2}, {7, 0}};
  for (const auto& [face, mode] : faces) {
    set_cull_face(face);
    EXPECT_EQ(render_state.pipeline.cull_mode, mode) << face;
  }
  set_depth_test(5);
  // Any non-zero switch value is stored as 1.
  EXPECT_EQ(get_depth_test(), 1);
  set_depth_test(0);
  EXPECT_EQ(get_depth_test(), 0);

  uint16_t texels[16] = {};
  struct Case { uint16_t* texels; int32_t w, h; bool bound; };
  for (const Case& c : {Case{texels, 4, 4, true}, {texels, 0, 4, false}, {texels, 4, -1, false},
                        {nullptr, 4, 4, false}}) {
    bind_texture(c.texels, c.w, c.h);
    // One bad argument clears all three fields, so a valid pointer is not left beside an unusable
    // size.
    EXPECT_EQ(render_state.texture, c.bound ? texels : nullptr);
    EXPECT_EQ(render_state.texture_width, c.bound ? c.w : 0);
    EXPECT_EQ(render_state.texture_height, c.bound ? c.h : 0);
  }
}

TEST_F(RenderStateTest, DrawVertexArrayIgnoresBadInput) {
  set_ortho(0, 320, 240, 0, -1.0f, 1.0f);
  const float fan[] = {0, 0, 0, 0, 50, 0, 1, 0, 50, 50, 1, 1, 0, 50, 0, 1};
  // Each call has one bad argument: no vertex data, then the mode 9, then a negative count. None
  // of them may touch a pixel.
  draw_vertex_array(6, 100, nullptr, 0, 0, 1, 0, 0);
  draw_vertex_array(9, 4, fan, 0, 0, 1, 0, 0);
  draw_vertex_array(4, -3, fan, 0, 0, 1, 0, 0);
  for (uint16_t p : colour) ASSERT_EQ(p, 0x1234);
}

TEST(PipelineArrays, AllocateAndFree) {
  // A negative size yields null instead of turning into a huge unsigned request.
  EXPECT_EQ(alloc_array(-1), nullptr);
  auto* zeroed = static_cast<uint8_t*>(alloc_zeroed_array(64));
  ASSERT_NE(zeroed, nullptr);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(zeroed[i], 0);
  free_array(zeroed);
  // Freeing null must be harmless, so owners can release arrays they never allocated.
  free_array(nullptr);
}

}  // namespace
