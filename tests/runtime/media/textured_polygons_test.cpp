// What the textured polygons and animation frames hand to the rendering
// pipeline: the calls to draw_vertex_array are recorded with their vertices.
#include "runtime/media/textured_polygons.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "backend_fixture.h"
#include "render/pipeline/render_state.h"
#include "runtime/media/rgba_buffer.h"

namespace {

// One observed call: the arguments as they were passed, and a copy of the vertex floats, so a test
// can compare them after the drawing function has returned. Each vertex takes four floats, x, y, u
// and v, followed by red, green, blue and alpha when the call carries colours.
struct DrawCall {
  int32_t primitive, count, has_z, has_normal, has_uv, has_color, color_slots;
  std::vector<float> data;
};
std::vector<DrawCall> calls;

void record(int32_t primitive, int32_t count, const float* data, int32_t has_z, int32_t has_normal, int32_t has_uv,
            int32_t has_color, int32_t color_slots) {
  // The vertex size follows from the colour arguments alone: three coloured vertices give 24
  // floats, four plain ones 16. A wrong size here would read past the caller's array or cut
  // vertices off.
  const int32_t floats = count * (has_color || color_slots ? 8 : 4);
  // A count of zero or less is stored as an empty vector, so the range never runs backwards.
  calls.push_back({primitive, count, has_z, has_normal, has_uv, has_color, color_slots,
                   std::vector<float>(data, data + (floats > 0 ? floats : 0))});
}

class TexturedDrawing : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    // Emptied before the observer is set, so a test's calls[0] is its own first draw.
    calls.clear();
    draw_vertex_array_observer = record;
  }
  // Without this, tests of other fixtures in the same program would go on recording here.
  void TearDown() override { draw_vertex_array_observer = nullptr; }

  // A w x h sprite whose first pixel is a key pixel.
  static void make_sprite(int32_t sprite, int32_t w, int32_t h) {
    RgbaBuffer picture;
    ASSERT_TRUE(picture.resize(w, h));
    // Starts at 1, so pixel 0 is the only one not given alpha 255; that makes it the key pixel.
    for (int32_t i = 1; i < w * h; ++i) picture.bytes[i * 4 + 3] = 255;
    backend().sprites[sprite].convert_from_rgba(picture, 0x8000FF, nullptr);
    SpriteInfo& info = backend().sprite_infos[sprite];
    // Texture coordinates are divided by these sizes, so they have to match the picture.
    info.texture_width = info.width = static_cast<int16_t>(w);
    info.texture_height = info.height = static_cast<int16_t>(h);
  }
  static void expect_vertices(const DrawCall& call, const std::vector<float>& expected) {
    // Stops this helper on a size mismatch, before the loop could index past the recorded floats.
    ASSERT_EQ(call.data.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(call.data[i], expected[i], 1e-4f) << "float " << i;
  }
};

// Colours hold red in the low byte: 0x0000FF becomes 1, 0, 0 and 0x33FF00 becomes 0, 1, 51/255.
// Alpha is fixed when a vertex is added, so the 0.5 set before the third vertex leaves the first
// at 1. The transparent colour keeps its red and blue but gets alpha 0.
TEST_F(TexturedDrawing, PolygonWithoutTextureHasColoursOnly) {
  begin_polygon(-1);
  add_polygon_vertex(10, 20, 5, 5, 0x0000FF);
  add_polygon_vertex(30, 20, 5, 5, 0x8000FF);  // the transparent colour
  set_alpha_mode(0.5f);
  add_polygon_vertex(30, 40, 5, 5, 0x33FF00);
  end_polygon();
  ASSERT_EQ(calls.size(), 1u);
  const DrawCall& call = calls[0];
  EXPECT_EQ(std::vector<int32_t>({call.primitive, call.count, call.has_z, call.has_normal, call.has_uv,
                                  call.has_color, call.color_slots}),
            std::vector<int32_t>({6, 3, 0, 0, 0, 1, 1}));
  const float s = 0x33 / 255.0f;
  // u and v mean nothing without a texture; they are handed over as 0.
  expect_vertices(call, {10, 20, 0, 0, 1, 0, 0, 1,  //
                         30, 20, 0, 0, 1, 0, 128 / 255.0f, 0,  //
                         30, 40, 0, 0, 0, 1, s, 0.5f});
  EXPECT_EQ(render_state.texture, nullptr);

  // The vertices stay until the next polygon starts.
  end_polygon();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].data, calls[0].data);
  // Starting a polygon drops the old vertices; ending it empty still makes a call, with count 0.
  begin_polygon(-1);
  end_polygon();
  EXPECT_EQ(calls[2].count, 0);
}

TEST_F(TexturedDrawing, PolygonTexturedWithASprite) {
  make_sprite(7, 64, 32);
  begin_polygon(7);
  // The texture and its key colour are already selected by begin_polygon, before any vertex is
  // added.
  EXPECT_EQ(render_state.texture, backend().sprites[7].pixels);
  EXPECT_EQ(render_state.texture_width, 64);
  EXPECT_EQ(render_state.color_key, backend().sprites[7].key_color);
  EXPECT_EQ(render_state.color_key_enabled, 1);
  // With a 64 x 32 texture, u = 16 / 64 = 0.25 and v = (32 - 8) / 32 = 0.75.
  add_polygon_vertex(0, 0, 16, 8, 0xFFFFFF);
  add_polygon_vertex(64, 0, 64, 0, 0xFFFFFF);
  add_polygon_vertex(64, 32, 64, 32, 0xFFFFFF);
  end_polygon();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].has_uv, 1);
  // u = tx / texture width, v = (height - ty) / texture height: counted from the bottom.
  expect_vertices(calls[0], {0, 0, 0.25f, 0.75f, 1, 1, 1, 1,  //
                             64, 0, 1, 1, 1, 1, 1, 1,         //
                             64, 32, 1, 0, 1, 1, 1, 1});
}

TEST_F(TexturedDrawing, SpritesWithoutAUsableTextureDrawWithoutTextureCoordinates) {
  make_sprite(8, 16, 16);
  backend().sprite_infos[8].texture_width = 0;
  backend().free_sprite(9);
  // Slot 8 has a picture but a texture width of 0, which u could not be divided by; slot 9 was
  // freed; 70000 was never set up. Each still draws its polygon, with u and v as 0.
  for (const int32_t sprite : {8, 9, 70000}) {
    calls.clear();
    begin_polygon(sprite);
    add_polygon_vertex(1, 2, 3, 4, 0);
    add_polygon_vertex(5, 6, 7, 8, 0);
    add_polygon_vertex(9, 9, 9, 9, 0);
    end_polygon();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].has_uv, 0) << "sprite " << sprite;
    EXPECT_EQ(calls[0].data[2], 0.0f);
    EXPECT_EQ(calls[0].data[3], 0.0f);
  }
  EXPECT_EQ(render_state.texture, nullptr);
}

// A 64 x 32 sprite with 16 x 16 frames: four frames a row, frame 5 is
// column 1 of row 1, the bottom-left quarter of the second column.
TEST_F(TexturedDrawing, StretchedFrameCell) {
  make_sprite(11, 64, 32);
  backend().set_anim_frame_size(11, 16, 16);
  draw_anim_frame_stretched(11, 5, 10, 20, 32, 16);
  ASSERT_EQ(calls.size(), 1u);
  const DrawCall& call = calls[0];
  EXPECT_EQ(std::vector<int32_t>({call.primitive, call.count, call.has_uv, call.has_color, call.color_slots}),
            std::vector<int32_t>({6, 4, 1, 0, 0}));
  // The corners run top left, bottom left, bottom right, top right. The right and bottom edges lie
  // 0.1 beyond the requested size: 10 + 32 + 0.1 = 42.1. Column 1 spans u 16/64 to 32/64, and the
  // lower row spans v 0.5 down to 0.
  expect_vertices(call, {10, 20, 0.25f, 0.5f,  //
                         10, 36.1f, 0.25f, 0,  //
                         42.1f, 36.1f, 0.5f, 0,  //
                         42.1f, 20, 0.5f, 0.5f});
  EXPECT_EQ(render_state.texture, backend().sprites[11].pixels);
}

TEST_F(TexturedDrawing, RotozoomFrameKeepsHalfATexelInside) {
  make_sprite(11, 64, 32);
  backend().set_anim_frame_size(11, 16, 16);
  draw_anim_frame_rotozoom(11, 5, 10, 20, 0.0f, 1.0f);
  ASSERT_EQ(calls.size(), 1u);
  // Each edge moves half a texel into the frame: u runs from 0.2578 to 0.4922 instead of 0.25 to
  // 0.5, and v from 0.0156 to 0.4844. Unlike the stretched frame, the positions get no extra 0.1.
  const float l = 0.5f / 64 + 0.25f;
  const float b = 0.5f / 32;
  const float r = l + 0.25f - 1.0f / 64;
  const float t = b + 0.5f - 1.0f / 32;
  expect_vertices(calls[0], {10, 20, l, t, 10, 36, l, b, 26, 36, r, b, 26, 20, r, t});
}

TEST_F(TexturedDrawing, RotozoomTurnsCounterClockwiseAboutTheCentre) {
  make_sprite(12, 64, 32);
  backend().set_anim_frame_size(12, 16, 8);
  draw_anim_frame_rotozoom(12, 0, 100, 50, 90.0f, 2.0f);
  ASSERT_EQ(calls.size(), 1u);
  // Centre (108, 54); half sizes 16 and 8. The picture's top-left corner
  // comes to the bottom left.
  const std::vector<float> positions = {100, 70, 116, 70, 116, 38, 100, 38};
  // The top-left corner lies at (-16, -8) from the centre; a quarter turn on a screen whose y
  // grows downwards makes that (-8, 16), so (100, 70). Without colours a vertex is four floats
  // apart from the next.
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(calls[0].data[i * 4], positions[i * 2], 1e-3f);
    EXPECT_NEAR(calls[0].data[i * 4 + 1], positions[i * 2 + 1], 1e-3f);
  }
}

TEST_F(TexturedDrawing, FramesThatCannotBeDrawn) {
  make_sprite(13, 32, 32);
  // A frame width of 0 leaves no columns to find the frame in, so both functions must return
  // before selecting a texture.
  backend().set_anim_frame_size(13, 0, 16);
  polygon_sprite = -1;
  draw_anim_frame_stretched(13, 0, 0, 0, 8, 8);
  draw_anim_frame_rotozoom(13, 0, 0, 0, 0.0f, 1.0f);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(polygon_sprite, -1);  // no texture was selected

  backend().set_anim_frame_size(13, 16, 16);
  // A NaN angle or an infinite scale would spread into every corner, so nothing may be drawn.
  draw_anim_frame_rotozoom(13, 0, 0, 0, std::numeric_limits<float>::quiet_NaN(), 1.0f);
  draw_anim_frame_rotozoom(13, 0, 0, 0, 0.0f, std::numeric_limits<float>::infinity());
  draw_anim_frame_rotozoom(65536, 0, 0, 0, 0.0f, 1.0f);
  EXPECT_TRUE(calls.empty());

  // A slot without a picture but with a frame size: an untextured quad.
  backend().free_sprite(13);
  draw_anim_frame_stretched(13, 3, 0, 0, 8, 8);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].has_uv, 0);
  expect_vertices(calls[0], {0, 0, 0, 0, 0, 8.1f, 0, 0, 8.1f, 8.1f, 0, 0, 8.1f, 0, 0, 0});
}

}  // namespace
