// Point routines: the pixel that holds the 28.4 position, inside the clip
// rectangle and on a row the line skip admits.
#include <gtest/gtest.h>

#include "render/pipeline/render_state.h"
#include "tests/render/raster/guarded_target.h"
#include "tests/render/raster/raster_probe.h"

namespace {

// Sixteen units make a pixel and the position rounds down: 31 falls in pixel 1, while -1 falls in
// pixel -1 and not in pixel 0.
TEST(PointRoutines, ThePixelThatHoldsThePosition) {
  GuardedTarget target(12, 10);
  struct Case {
    int32_t x, y;                  // 28.4
    // The upper clip bounds are exclusive: x = 96 is pixel 6 and is cut by clip_x1 = 6. The skip
    // cases fit a row being drawn where (row + offset) & mask is 0, so offset 1 with mask 1 admits
    // row 3 and rejects row 4.
    int clip_x0, clip_y0, clip_x1, clip_y1, skip_offset, skip_mask;
    int pixel_x, pixel_y;          // -1: nothing drawn
  };
  const Case cases[] = {
      {16, 16, 0, 0, 12, 10, 0, 0, 1, 1},      {31, 31, 0, 0, 12, 10, 0, 0, 1, 1},
      {-1, 20, 0, 0, 12, 10, 0, 0, -1, -1},    {20, -16, 0, 0, 12, 10, 0, 0, -1, -1},
      {32, 48, 2, 3, 6, 8, 0, 0, 2, 3},        {96, 48, 2, 3, 6, 8, 0, 0, -1, -1},
      {80, 127, 2, 3, 6, 8, 0, 0, 5, 7},       {80, 128, 2, 3, 6, 8, 0, 0, -1, -1},
      {48, 47, 2, 3, 6, 8, 0, 0, -1, -1},      {48, 48, 0, 0, 12, 10, 1, 1, 3, 3},
      {48, 64, 0, 0, 12, 10, 1, 1, -1, -1},    {48, 64, 0, 0, 12, 10, 0, 1, 3, 4},
      {INT32_MAX, INT32_MIN, 0, 0, 12, 10, 0, 0, -1, -1},
  };
  for (const Case& k : cases) {
    target.bind();
    // The far depth lets the point's depth of 7 pass, and marks each pixel that stays untouched.
    target.clear(0, 0x7FFF);
    // The table holds corners, while set_viewport takes a width and height.
    render_state.rasterizer.set_viewport(k.clip_x0, k.clip_y0, k.clip_x1 - k.clip_x0, k.clip_y1 - k.clip_y0);
    render_state.rasterizer.line_skip_offset = k.skip_offset;
    render_state.rasterizer.line_skip_mask = k.skip_mask;
    draw_point(1, screen_vertex(k.x, k.y, 7 << 16));
    const auto drawn = target.depths_not(0x7FFF);
    if (k.pixel_x < 0) {
      EXPECT_TRUE(drawn.empty()) << k.x << "," << k.y;
    } else {
      // Comparing the whole set also catches extra pixels, not just a missing one.
      EXPECT_EQ(drawn, (std::set<std::pair<int, int>>{{k.pixel_x, k.pixel_y}})) << k.x << "," << k.y;
      EXPECT_EQ(target.depth(k.pixel_x, k.pixel_y), 7);
      EXPECT_EQ(target.color(k.pixel_x, k.pixel_y), 0xFFFF);
    }
    EXPECT_TRUE(target.sentinels_intact());
  }
}

// The vertex's own depth and varyings reach the pixel stage: a keyed texel
// under tz writes the depth and leaves the colour.
TEST(PointRoutines, KeyedTexelWritesDepthOnly) {
  GuardedTarget target(4, 4);
  target.bind();
  target.clear(0x0F0F, 0x7FFF);
  uint16_t texels[2] = {0xF810, 0x1234};
  bind_texture(texels, 2, 1);
  set_color_key(0xF810, 1);
  draw_point(9, screen_vertex(16, 16, 3 << 16, {0, 0}));
  EXPECT_EQ(target.color(1, 1), 0x0F0F);
  EXPECT_EQ(target.depth(1, 1), 3);
  set_color_key(0xF810, 0);
  // The depth is already 3 from the first draw, and an equal depth passes, so the colour is now
  // written.
  draw_point(9, screen_vertex(16, 16, 3 << 16, {0, 0}));
  EXPECT_EQ(target.color(1, 1), 0xF810);
}

}  // namespace
