// Scenes drawn through the 3D commands into the canvas: what drawing a slot
// does pixel for pixel, and a scene at frames 0, 30 and 60 checked against
// golden pictures in tests/engine3d/media/golden/. The canvas of a run is kept
// beside the test in the build folder; with VESK_UPDATE_GOLDENS=1 it
// becomes the golden.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine3d/media/cmd3d_commands.h"
#include "engine3d/core/rainbows3d.h"
#include "render/pipeline/render_state.h"
#include "runtime/media/bmp_writer.h"
#include "runtime/media/rgba_buffer.h"
#include "tests/runtime/files/resolver_fixture.h"
#include "tests/runtime/media/backend_fixture.h"
#include "tests/runtime/media/golden_pictures.h"

namespace {

constexpr int32_t KEYED_TEXTURE = 40;
constexpr uint32_t BACKGROUND = 0x402818;

enum Slot : int32_t { FACE_CUBE = 1, PYRAMID, RELOADED, WORLD, RED_CUBE, BLUE_CUBE, PLAIN_WORLD };

// A pyramid of two frames as text: a yellow base and four coloured sides;
// in frame 1 the base shrinks and the apex leans over.
const char* const PYRAMID_TEXT =
    "DDDA 1.0\n"
    "4  0 0  1 0  1 1  0 1\n"
    "5\n"
    "200 200 40 4  0 0  1 1  2 2  3 3\n"
    "220 40 40 3  0 0  4 3  1 1\n"
    "40 200 60 3  1 0  4 3  2 1\n"
    "60 80 230 3  2 0  4 3  3 1\n"
    "210 60 210 3  3 0  4 3  0 1\n"
    "2\n"
    "5  -0.8 -0.8 -0.8  0.8 -0.8 -0.8  0.8 -0.8 0.8  -0.8 -0.8 0.8  0 0.9 0\n"
    "5  -0.55 -0.8 -0.55  0.55 -0.8 -0.55  0.55 -0.8 0.55  -0.55 -0.8 0.55  0.5 1.2 0.3\n";

// A white square panel of side 2 facing +z, textured once over.
const char* const PANEL_TEXT =
    "DDDA 1.0 4  0 0  1 0  1 1  0 1  1 255 255 255 4  0 0  1 1  2 2  3 3\n"
    "1 4  -1 -1 0  1 -1 0  1 1 0  -1 1 0\n";

// A 32 x 32 picture of coloured stripes with round holes of the key colour.
void make_keyed_picture(RgbaBuffer& picture) {
  picture.resize(32, 32);
  for (int32_t y = 0; y < 32; ++y) {
    for (int32_t x = 0; x < 32; ++x) {
      const int32_t dx = x % 16 - 8, dy = y % 16 - 8;
      if (dx * dx + dy * dy < 20) continue;  // stays all zero: transparent
      uint8_t* p = picture.pixel(x, y);
      p[0] = static_cast<uint8_t>((x + y) % 8 < 4 ? 250 : 90);
      p[1] = static_cast<uint8_t>(8 * x);
      p[2] = static_cast<uint8_t>(255 - 8 * y);
      p[3] = 255;
    }
  }
}

class ScenePictures : public BackendTestOn<ResolverFolderTest> {
 protected:
  void SetUp() override {
    BackendTestOn<ResolverFolderTest>::SetUp();
    reset_render_state(canvas.color_buffer, canvas.depth_buffer, canvas.width, canvas.height);
    scene_3d = new Rainbows3D(graphics_backend);
    RgbaBuffer picture;
    make_keyed_picture(picture);
    graphics_backend->sprites[KEYED_TEXTURE].convert_from_rgba(picture, 0x8000FF, nullptr);
    std::vector<uint8_t> bgr;
    for (int32_t i = 0; i < 32 * 32; ++i) {
      const uint8_t* p = picture.bytes + 4 * i;
      const bool hole = p[3] == 0;
      bgr.insert(bgr.end(), {hole ? uint8_t{0xFF} : p[2], hole ? uint8_t{0x00} : p[1], hole ? uint8_t{0x80} : p[0]});
    }
    ASSERT_EQ(save_bmp_file("keyed.bmp", bgr.data(), 32, 32, 32 * 3), 1);
    write("pyramid.ddd", PYRAMID_TEXT);
    write("panel.ddd", PANEL_TEXT);
    write("world.ddw", ";DDW\n[textures]\ncount=1\n1=keyed.bmp\n[objects]\ncount=2\n1=panel.ddd\n2=pyramid.ddd\n1ta=1\n");
    write("plain.ddw", ";DDW\n[objects]\ncount=2\n1=panel.ddd\n2=pyramid.ddd\n");
  }
  void TearDown() override {
    delete scene_3d;
    scene_3d = nullptr;
    BackendTestOn<ResolverFolderTest>::TearDown();
  }

  // A cube of side 1.6 of strips, one per face, coloured per face or all
  // in `colour` when it is given.
  static void build_cube(int32_t slot, int64_t colour = -1) {
    static const float corner[8][3] = {{-0.8f, -0.8f, -0.8f}, {0.8f, -0.8f, -0.8f}, {0.8f, 0.8f, -0.8f},
                                       {-0.8f, 0.8f, -0.8f},  {-0.8f, -0.8f, 0.8f}, {0.8f, -0.8f, 0.8f},
                                       {0.8f, 0.8f, 0.8f},    {-0.8f, 0.8f, 0.8f}};
    static const int faces[6][4] = {{4, 5, 7, 6}, {1, 0, 2, 3}, {5, 1, 6, 2}, {0, 4, 3, 7}, {7, 6, 3, 2}, {0, 1, 4, 5}};
    static const float colours[6] = {0x0000E0, 0x00C000, 0xE00000, 0x00D0F0, 0xF000F0, 0xF0F000};
    cmd3d_begin_object(static_cast<float>(slot));
    for (int f = 0; f < 6; ++f) {
      if (f > 0) cmd3d_new_strip();
      for (int k = 0; k < 4; ++k) {
        const float* p = corner[faces[f][k]];
        cmd3d_add_vertex(p[0], p[1], p[2], static_cast<float>(k & 1), static_cast<float>(k >> 1),
                         colour >= 0 ? static_cast<float>(colour) : colours[f]);
      }
    }
    cmd3d_end_object();
  }

  static void load(const char* name, int32_t slot) {
    testing::internal::CaptureStdout();
    cmd3d_load_object(String(name), static_cast<float>(slot));
    testing::internal::GetCapturedStdout();
  }

  // A fresh picture: background, depth buffer cleared, projection and camera.
  static void begin_frame() {
    graphics_backend->fill_rect(0, 0, 320, 240, BACKGROUND);
    canvas.depth_dirty = 1;
    cmd3d_clear_depth_buffer();
    cmd3d_set_projection(1, 100, 60);
    cmd3d_set_camera(0, 2.5f, 9, 0, 0, 0);
  }

  // Draws the slot at (x, y, z) turned by `angle` about a tilted axis.
  static void draw_at(int32_t slot, float frame, float x, float y, float z, float angle) {
    cmd3d_set_translation(x, y, z);
    cmd3d_add_rotation(angle, 1, 0.6f, 0.2f);
    cmd3d_draw_object(static_cast<float>(slot), frame);
  }

  static std::vector<uint16_t> pixels() { return std::vector<uint16_t>(canvas.color_buffer, canvas.color_buffer + canvas.pixel_count); }
};

std::string check_golden(const std::string& name) {
  return check_canvas(std::string(VESK_PICTURE_DIR) + "/" + name + ".png",
                      std::string(VESK_GOLDEN_DIR) + "/" + name + ".png");
}

// The pyramid from its text and the same saved in the binary form and
// loaded again draw the same pixels, in both frames.
TEST_F(ScenePictures, SavedAndReloadedModelDrawsTheSame) {
  load("pyramid.ddd", PYRAMID);
  ASSERT_EQ(cmd3d_save_object(String("pyramid_binary.ddd"), PYRAMID), 1);
  load("pyramid_binary.ddd", RELOADED);
  for (const float frame : {0.0f, 1.0f}) {
    std::vector<uint16_t> drawn[2];
    for (int k = 0; k < 2; ++k) {
      begin_frame();
      draw_at(k == 0 ? PYRAMID : RELOADED, frame, 0, 0, 0, 30);
      drawn[k] = pixels();
    }
    EXPECT_EQ(drawn[0], drawn[1]) << frame;
    begin_frame();
    EXPECT_NE(drawn[0], pixels()) << frame;  // something was drawn
  }
}

// The second frame, the factor and the flag change nothing; frames and
// slots that do not exist draw nothing.
TEST_F(ScenePictures, DrawingReplaysTheFrameAsked) {
  load("pyramid.ddd", PYRAMID);
  begin_frame();
  draw_at(PYRAMID, 1, 0, 0, 0, 30);
  const std::vector<uint16_t> frame_1 = pixels();
  begin_frame();
  cmd3d_add_rotation(30, 1, 0.6f, 0.2f);
  cmd3d_draw_object_frames(PYRAMID, 1, 0, 0.7f, 1);
  EXPECT_EQ(pixels(), frame_1);
  EXPECT_EQ(canvas.depth_dirty, 1);
  begin_frame();
  draw_at(PYRAMID, 0, 0, 0, 0, 30);
  EXPECT_NE(pixels(), frame_1);

  begin_frame();
  const std::vector<uint16_t> empty = pixels();
  for (const float frame : {2.0f, -1.0f, 1e10f}) cmd3d_draw_object_frames(PYRAMID, frame, 0, 0, 0);
  for (const float slot : {-1.0f, 4096.0f, 9.0f}) cmd3d_draw_object(slot, 0);
  EXPECT_EQ(pixels(), empty);
  EXPECT_EQ(canvas.depth_dirty, 0);
}

// A world whose slot holds no texture handles draws untextured whatever
// texture is selected; one that lists textures takes the selected one.
TEST_F(ScenePictures, WorldsDrawWithTheSelectedTextureOnlyWhenTheyListTextures) {
  load("world.ddw", WORLD);
  load("plain.ddw", PLAIN_WORLD);
  ASSERT_EQ(scene_3d->slots.data[WORLD].objects.count, 2);
  ASSERT_EQ(scene_3d->slots.data[PLAIN_WORLD].textures.count, 0);
  const auto draw = [&](int32_t slot, float texture) {
    begin_frame();
    cmd3d_set_textures(texture, -1);
    draw_at(slot, 0, 0, 0, 0, 30);
    return pixels();
  };
  const std::vector<uint16_t> untextured = draw(PLAIN_WORLD, -1);
  EXPECT_EQ(draw(PLAIN_WORLD, KEYED_TEXTURE), untextured);
  EXPECT_EQ(draw(WORLD, -1), untextured);
  EXPECT_NE(draw(WORLD, KEYED_TEXTURE), untextured);
}

// The scene: a cube of coloured faces, the pyramid of two frames as text
// and as its binary copy, a world of a keyed panel and a pyramid, and two
// cubes that pass through each other.
TEST_F(ScenePictures, GoldenScene) {
  build_cube(FACE_CUBE);
  build_cube(RED_CUBE, 0x2020D0);
  build_cube(BLUE_CUBE, 0xD06020);
  load("pyramid.ddd", PYRAMID);
  ASSERT_EQ(cmd3d_save_object(String("pyramid_binary.ddd"), PYRAMID), 1);
  load("pyramid_binary.ddd", RELOADED);
  load("world.ddw", WORLD);
  for (const int frame : {0, 30, 60}) {
    begin_frame();
    const float angle = 20.0f + 2.0f * static_cast<float>(frame);
    const float mesh_frame = static_cast<float>((frame / 30) % 2);
    draw_at(FACE_CUBE, 0, -3.2f, 1.6f, 0, angle);
    draw_at(PYRAMID, mesh_frame, 0, 1.6f, 0, -angle);
    draw_at(RELOADED, mesh_frame, 3.2f, 1.6f, 0, 0.5f * angle);
    draw_at(RED_CUBE, 0, 2.2f, -1.8f, 0, angle);
    draw_at(BLUE_CUBE, 0, 3.0f, -1.5f, 0.4f, -1.5f * angle);
    cmd3d_set_textures(KEYED_TEXTURE, -1);
    draw_at(WORLD, mesh_frame, -2.2f, -1.4f, 2.5f, 0.25f * angle);
    cmd3d_set_textures(-1, -1);
    char name[32];
    std::snprintf(name, sizeof name, "scene_frame_%02d", frame);
    EXPECT_EQ(check_golden(name), "");
  }
}

}  // namespace
