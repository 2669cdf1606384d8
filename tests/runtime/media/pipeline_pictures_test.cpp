// Polygons and animation frames that the 2D commands draw through the
// rendering pipeline, checked pixel for pixel against golden pictures in
// tests/runtime/media/golden/. The canvas of a run is kept beside the test
// in the build folder; with VESK_UPDATE_GOLDENS=1 it becomes the golden.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "backend_fixture.h"
#include "tests/runtime/media/golden_pictures.h"
#include "runtime/media/rgba_buffer.h"

namespace {

// A 64 x 32 sprite of eight 16 x 16 frames: each a ring of colours that
// change with the frame, a bar across it, and key colour outside the ring.
void make_frames(int32_t sprite) {
  RgbaBuffer picture;
  ASSERT_TRUE(picture.resize(64, 32));
  for (int32_t y = 0; y < 32; ++y) {
    for (int32_t x = 0; x < 64; ++x) {
      const int32_t frame = (y / 16) * 4 + x / 16;
      const int32_t fx = x % 16, fy = y % 16;
      const int32_t dx = 2 * fx - 15, dy = 2 * fy - 15;
      const int32_t d = dx * dx + dy * dy;
      uint8_t* p = picture.pixel(x, y);
      if (d > 15 * 15) continue;  // transparent: becomes the key colour
      const bool bar = fy >= 6 && fy <= 8 && fx >= 2;
      p[0] = static_cast<uint8_t>(bar ? 255 : 40 + 25 * frame);
      p[1] = static_cast<uint8_t>(bar ? 255 : 8 * fx + 4 * fy);
      p[2] = static_cast<uint8_t>(bar ? 40 : d < 81 ? 220 : 60 + 16 * fy);
      p[3] = 255;
    }
  }
  OpenGLRainbows& b = *graphics_backend;
  b.sprites[sprite].convert_from_rgba(picture, 0x8000FF, nullptr);
  SpriteInfo& info = b.sprite_infos[sprite];
  info.texture_width = info.width = 64;
  info.texture_height = info.height = 32;
  b.set_anim_frame_size(sprite, 16, 16);
}

// A 32 x 32 checkerboard of 8-pixel squares in two greys, without key.
void make_checkers(int32_t sprite) {
  RgbaBuffer picture;
  ASSERT_TRUE(picture.resize(32, 32));
  for (int32_t y = 0; y < 32; ++y) {
    for (int32_t x = 0; x < 32; ++x) {
      const uint8_t v = ((x / 8 + y / 8) & 1) ? 250 : 120;
      uint8_t* p = picture.pixel(x, y);
      p[0] = p[1] = p[2] = v;
      p[3] = 255;
    }
  }
  OpenGLRainbows& b = *graphics_backend;
  b.sprites[sprite].convert_from_rgba(picture, kNoKeyColour, nullptr);
  SpriteInfo& info = b.sprite_infos[sprite];
  info.texture_width = info.width = 32;
  info.texture_height = info.height = 32;
}

std::string check_golden(const std::string& name) {
  return check_canvas(name + ".png", std::string(VESK_GOLDEN_DIR) + "/" + name + ".png");
}

using PipelinePictures = BackendTest;

TEST_F(PipelinePictures, ColouredPolygon) {
  begin_polygon(-1);
  add_polygon_vertex(40, 30, 0, 0, 0x0000FF);
  add_polygon_vertex(20, 150, 0, 0, 0x00FF00);
  add_polygon_vertex(160, 210, 0, 0, 0xFF0000);
  add_polygon_vertex(290, 120, 0, 0, 0xFFFFFF);
  add_polygon_vertex(200, 20, 0, 0, 0x00FFFF);
  end_polygon();
  EXPECT_EQ(check_golden("coloured_polygon"), "");
}

TEST_F(PipelinePictures, TintedTexturedPolygon) {
  make_checkers(20);
  begin_polygon(20);
  add_polygon_vertex(30, 20, 0, 0, 0xFFFFFF);
  add_polygon_vertex(50, 220, 0, 64, 0x4080FF);
  add_polygon_vertex(300, 200, 64, 64, 0xFF8040);
  add_polygon_vertex(270, 40, 64, 0, 0x80FF80);
  end_polygon();
  EXPECT_EQ(check_golden("tinted_textured_polygon"), "");
}

TEST_F(PipelinePictures, TurnedAndZoomedFrames) {
  make_frames(21);
  draw_anim_frame_rotozoom(21, 5, 60, 60, 30.0f, 4.0f);
  draw_anim_frame_rotozoom(21, 2, 200, 80, -100.0f, 2.5f);
  draw_anim_frame_rotozoom(21, 7, 250, 190, 180.0f, 1.0f);
  EXPECT_EQ(check_golden("turned_zoomed_frames"), "");
}

TEST_F(PipelinePictures, StretchedFrames) {
  make_frames(21);
  draw_anim_frame_stretched(21, 1, 10, 10, 150, 60);
  draw_anim_frame_stretched(21, 6, 180, 30, 40, 190);
  draw_anim_frame_stretched(21, 3, 20, 100, 100, 120);
  EXPECT_EQ(check_golden("stretched_frames"), "");
}

}  // namespace
