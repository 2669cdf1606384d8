#include <gtest/gtest.h>

#include <vector>

#include "runtime/media/canvas.h"
#include "runtime/media/image16.h"
#include "tests/runtime/media/canvas_support.h"

namespace {

class CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prepare_canvas(30, 20);
    set_canvas_viewport(4, 3, 20, 12);
  }
};

TEST_F(CaptureTest, WholeCanvas) {
  Image16 image;
  image.key_color = 0x1234;
  image.capture_canvas();
  ASSERT_EQ(image.width, 30);
  ASSERT_EQ(image.height, 20);
  EXPECT_EQ(image.has_key, 0);
  EXPECT_EQ(image.key_color, 0x1234);
  EXPECT_EQ(std::vector<uint16_t>(image.pixels, image.pixels + 600), canvas_pixels());
}

TEST_F(CaptureTest, RectangleInsideTheViewport) {
  canvas.color_buffer[(3 + 2) * 30 + 4 + 3] = 0xF810;  // viewport (3, 2)
  Image16 image;
  image.capture_canvas_rect(8, 5, 2, 1, 0x8000FF);  // corners in any order: 6 x 4 from (8, 5)
  ASSERT_EQ(image.width, 6);
  ASSERT_EQ(image.height, 4);
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 6; ++i) EXPECT_EQ(image.pixels[j * 6 + i], canvas.get_pixel(8 + i, 5 + j));
  }
  EXPECT_EQ(image.has_key, 0);
  EXPECT_EQ(image.key_color, 0xFFFF);

  image.capture_canvas_rect(1, 1, 5, 3, 0x8000FF);  // holds the key-coloured pixel
  EXPECT_EQ(image.has_key, 1);
  EXPECT_EQ(image.key_color, 0xF810);
  EXPECT_EQ(image.row_flags[0], 0);
  EXPECT_EQ(image.row_flags[1], 1);
}

// Rows of every width up to 72 (steps of 32 and 8 pixels and single ones),
// with one key pixel at each place in them or none: the pixels come over and
// the row is flagged exactly when it holds the key.
TEST_F(CaptureTest, KeyPixelFoundAnywhereInARow) {
  prepare_canvas(80, 3);
  set_canvas_viewport(2, 1, 76, 2);
  uint16_t* row = canvas.color_buffer + 1 * 80 + 2;  // viewport row 0
  for (int w = 1; w <= 72; ++w) {
    for (int key_at = -1; key_at < w; ++key_at) {
      const uint16_t kept = key_at >= 0 ? row[key_at] : 0;
      if (key_at >= 0) row[key_at] = 0xF810;
      Image16 image;
      image.capture_canvas_rect(0, 0, w, 1, 0x8000FF);
      ASSERT_EQ(image.width, w);
      ASSERT_EQ(std::vector<uint16_t>(image.pixels, image.pixels + w), std::vector<uint16_t>(row, row + w))
          << w << " " << key_at;
      ASSERT_EQ(image.row_flags[0], key_at >= 0 ? 1 : 0) << w << " " << key_at;
      ASSERT_EQ(image.has_key, key_at >= 0 ? 1 : 0) << w << " " << key_at;
      if (key_at >= 0) row[key_at] = kept;
    }
  }
}

TEST_F(CaptureTest, PartlyOutsideFillsWithKey) {
  Image16 image;
  image.capture_canvas_rect(-3, 10, 5, 14, 0x8000FF);  // 8 x 4, 3 columns left and 2 rows below the viewport
  ASSERT_EQ(image.width, 8);
  ASSERT_EQ(image.height, 4);
  EXPECT_EQ(image.has_key, 1);
  for (int j = 0; j < 4; ++j) {
    EXPECT_EQ(image.row_flags[j], 1);
    for (int i = 0; i < 8; ++i) {
      const bool inside = i >= 3 && j < 2;
      EXPECT_EQ(image.pixels[j * 8 + i], inside ? canvas.get_pixel(-3 + i, 10 + j) : 0xF810) << i << "," << j;
    }
  }
}

TEST_F(CaptureTest, WhollyOutsideKeepsASizeWithoutPixels) {
  struct Case { int x1, y1, x2, y2; };
  for (const Case& c : {Case{20, 0, 25, 5}, {-10, 0, -4, 5}, {0, 12, 5, 20}, {0, -9, 5, -4}}) {
    Image16 image;
    image.capture_canvas_rect(c.x1, c.y1, c.x2, c.y2, 0x8000FF);
    EXPECT_TRUE(image.empty());
    EXPECT_EQ(image.width, std::abs(c.x2 - c.x1));
    EXPECT_EQ(image.height, std::abs(c.y2 - c.y1));
    Image16 turned;
    image.rotate_into(30, turned);
    EXPECT_TRUE(turned.empty());
  }
  // Corners at the ends of the number range: no overflow, no giant image.
  Image16 image;
  image.capture_canvas_rect(INT32_MIN, 0, INT32_MAX, 5, 0x8000FF);
  EXPECT_TRUE(image.empty());
}

}  // namespace
