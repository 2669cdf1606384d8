#include <gtest/gtest.h>

#include <vector>

#include "runtime/media/image16.h"
#include "tests/runtime/media/canvas_support.h"

namespace {

constexpr uint16_t K = 0xF810;
constexpr uint16_t S = 0x1111;  // a solid pixel

// 4 x 4, solid only at (3, 3).
void corner_dot(Image16& image) {
  std::vector<uint16_t> p(16, K);
  p[15] = S;
  make_image(image, 4, 4, p, K);
}

void solid(Image16& image, int w, int h) { make_image(image, w, h, std::vector<uint16_t>(static_cast<size_t>(w * h), S), 0xFFFF, false); }

TEST(Image16Collision, PixelExact) {
  Image16 dot, block, other_dot;
  corner_dot(dot);
  corner_dot(other_dot);
  solid(block, 2, 2);
  struct Case { const Image16* a; int ax, ay; const Image16* b; int bx, by; int expected; };
  const Case cases[] = {
      {&dot, 0, 0, &block, 3, 3, 1},       // the dot under the block
      {&dot, 0, 0, &block, 1, 1, 0},       // boxes overlap, the dot does not
      {&block, 3, 3, &dot, 0, 0, 1},       // keyless first, keyed second
      {&block, 1, 1, &dot, 0, 0, 0},
      {&dot, 0, 0, &other_dot, 0, 0, 1},
      {&dot, 0, 0, &other_dot, 1, 0, 0},
      {&block, 0, 0, &block, 2, 0, 1},     // keyless boxes that only touch collide
      {&block, 0, 0, &block, 3, 0, 0},
      {&dot, 0, 0, &block, 4, 4, 0},       // touching, but keyed
      {&block, 0, 0, &block, 1, 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a->test_collision(c.ax, c.ay, *c.b, c.bx, c.by), c.expected)
        << c.ax << "," << c.ay << " vs " << c.bx << "," << c.by;
  }
}

TEST(Image16Collision, ImagesWithoutPixelsNeverCollide) {
  Image16 sized, block;
  sized.width = sized.height = 10;  // a capture that lay outside the viewport
  solid(block, 4, 4);
  EXPECT_EQ(sized.test_collision(0, 0, block, 2, 2), 0);
  EXPECT_EQ(block.test_collision(2, 2, sized, 0, 0), 0);
  EXPECT_EQ(sized.test_collision(0, 0, sized, 0, 0), 0);
}

TEST(Image16Collision, CellsAndPositionsOutsideTheImage) {
  // A 4 x 2 sheet of two 2 x 2 frames: frame 0 solid, frame 1 keyed but for (3, 1).
  Image16 sheet, block;
  make_image(sheet, 4, 2, {S, S, K, K, S, S, K, S}, K);
  solid(block, 1, 1);
  // Frame 1 shown at (10, 10): only its pixel (1, 1) is solid.
  EXPECT_EQ(sheet.test_region_collision(10, 10, 2, 0, 2, 2, block, 11, 11, 0, 0, 1, 1), 1);
  EXPECT_EQ(sheet.test_region_collision(10, 10, 2, 0, 2, 2, block, 10, 10, 0, 0, 1, 1), 0);
  // Frame 0 is solid everywhere.
  EXPECT_EQ(sheet.test_region_collision(10, 10, 0, 0, 2, 2, block, 10, 10, 0, 0, 1, 1), 1);
  // A cell reaching past the sheet (a third frame that is not there) has
  // nothing solid out there, keyed or not.
  EXPECT_EQ(sheet.test_region_collision(10, 10, 4, 0, 2, 2, block, 10, 10, 0, 0, 1, 1), 0);
  Image16 keyless;
  solid(keyless, 4, 2);
  EXPECT_EQ(keyless.test_region_collision(10, 10, 4, 0, 2, 2, block, 10, 10, 0, 0, 1, 1), 0);
  EXPECT_EQ(keyless.test_region_collision(10, 10, 2, 0, 2, 2, block, 11, 11, 0, 0, 1, 1), 1);
  EXPECT_EQ(keyless.test_region_collision(10, 10, 0, 5, 2, 2, block, 10, 10, 0, 0, 1, 1), 0);
}

TEST(Image16Collision, LargeOverlapFindsAnyHit) {
  // 64 x 64 keyed images, one solid pixel each, at every parity.
  for (int hx = 0; hx < 2; ++hx) {
    for (int hy = 0; hy < 2; ++hy) {
      std::vector<uint16_t> p(64 * 64, K);
      const int x = 30 + hx, y = 40 + hy;
      p[static_cast<size_t>(y * 64 + x)] = S;
      Image16 a, b;
      make_image(a, 64, 64, p, K);
      make_image(b, 64, 64, p, K);
      EXPECT_EQ(a.test_collision(0, 0, b, 0, 0), 1) << hx << hy;
      EXPECT_EQ(a.test_collision(0, 0, b, 1, 0), 0) << hx << hy;
    }
  }
}

}  // namespace
