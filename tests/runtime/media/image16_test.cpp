// Image16 storage and conversions: RGBA pictures, copies, the transpose and
// the cross icon.
#include "runtime/media/image16.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/media/rgba_buffer.h"
#include "tests/runtime/media/canvas_support.h"

namespace {

void set_rgba(RgbaBuffer& b, int x, int y, uint8_t r, uint8_t g, uint8_t bl, uint8_t a) {
  uint8_t* p = b.pixel(x, y);
  p[0] = r, p[1] = g, p[2] = bl, p[3] = a;
}

// Pixel (1, 1) and pixel (2, 2) differ only by one step of alpha, so the pair pins the threshold:
// alpha 4 is replaced by the key colour, alpha 5 keeps its own colour.
TEST(Image16Convert, AlphaDecidesTheKeyPixels) {
  RgbaBuffer picture;
  ASSERT_TRUE(picture.resize(3, 3));
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 3; ++x) set_rgba(picture, x, y, 255, 128, 8, 255);
  }
  set_rgba(picture, 1, 1, 1, 2, 3, 4);  // alpha 4: transparent
  set_rgba(picture, 2, 2, 1, 2, 3, 5);  // alpha 5: opaque
  Image16 image;
  image.convert_from_rgba(picture, 0x00FF00, nullptr);
  ASSERT_EQ(image.width, 3);
  ASSERT_EQ(image.height, 3);
  EXPECT_EQ(image.key_color, 0x07E0);
  EXPECT_EQ(image.has_key, 1);
  // Each channel loses its low bits: 255 >> 3 = 31, 128 >> 2 = 32 and 8 >> 3 = 1.
  EXPECT_EQ(image.pixels[0], (31 << 11) | (32 << 5) | 1);
  EXPECT_EQ(image.pixels[4], 0x07E0);
  // The opaque 1, 2, 3 is less than one step in every channel, so it is stored as 0, not as the
  // key.
  EXPECT_EQ(image.pixels[8], 0);
  EXPECT_EQ(image.row_flags[0], 0);
  EXPECT_EQ(image.row_flags[1], 1);
  EXPECT_EQ(image.row_flags[2], 0);

  // Without any transparent pixel the key colour becomes 0xFFFF.
  set_rgba(picture, 1, 1, 255, 255, 255, 255);
  // The same image is converted again, so the key and flags of the first run must be replaced. The
  // white pixel now equals key_color, and only has_key 0 tells that it is not transparent.
  image.convert_from_rgba(picture, 0x00FF00, nullptr);
  EXPECT_EQ(image.key_color, 0xFFFF);
  EXPECT_EQ(image.has_key, 0);
  EXPECT_EQ(image.pixels[4], 0xFFFF);
}

TEST(Image16Convert, RectanglesAreCutToThePicture) {
  RgbaBuffer picture;
  ASSERT_TRUE(picture.resize(5, 4));
  for (int y = 0; y < 4; ++y) {
    // Steps of 8 in red and 4 in green are one unit each in 5-6-5, so a stored pixel spells out
    // the x and y it came from.
    for (int x = 0; x < 5; ++x) set_rgba(picture, x, y, static_cast<uint8_t>(x * 8), static_cast<uint8_t>(y * 4), 0, 255);
  }
  Image16 image;
  // The order is left, right, top, bottom, with both ends included: right 9 is cut to column 4,
  // giving 4 - 2 + 1 = 3 columns and 2 - 1 + 1 = 2 rows.
  ImageRect rect{2, 9, 1, 2};
  image.convert_from_rgba(picture, 0, &rect);
  EXPECT_EQ(rect.right, 4);  // written back
  EXPECT_EQ(rect.bottom, 2);
  ASSERT_EQ(image.width, 3);
  ASSERT_EQ(image.height, 2);
  EXPECT_EQ(image.pixels[0], (2 << 11) | (1 << 5));  // picture (2, 1)
  // Left 6 is already past the last column, 4, so cutting leaves nothing and the earlier 3 x 2
  // content must go too.
  ImageRect outside{6, 9, 0, 3};
  image.convert_from_rgba(picture, 0, &outside);
  EXPECT_TRUE(image.empty());
  EXPECT_EQ(image.width, 0);
}

TEST(Image16Storage, CopyAndFree) {
  Image16 source;
  make_image(source, 3, 2, {1, 0xF810, 3, 4, 5, 6}, 0xF810);
  Image16 copy;
  copy.copy_from(source);
  ASSERT_EQ(copy.width, 3);
  EXPECT_NE(copy.pixels, source.pixels);
  EXPECT_EQ(std::vector<uint16_t>(copy.pixels, copy.pixels + 6), std::vector<uint16_t>(source.pixels, source.pixels + 6));
  EXPECT_EQ(copy.row_flags[0], 1);
  EXPECT_EQ(copy.row_flags[1], 0);
  EXPECT_EQ(copy.has_key, 1);
  copy.key_color = 0x1234;
  copy.free_pixels();
  EXPECT_EQ(copy.width, 0);
  EXPECT_EQ(copy.has_key, 0);
  EXPECT_EQ(copy.key_color, 0x1234);  // freeing keeps the key colour
  copy.copy_from(copy);
  EXPECT_TRUE(copy.empty());
}

TEST(Image16Storage, TransposeRecomputesRowFlags) {
  // 3 x 2, key pixel at (1, 0) in a flagged row; the key colour at (2, 1) in
  // an unflagged row is an ordinary pixel.
  Image16 image;
  make_image(image, 3, 2, {1, 0xF810, 3, 4, 5, 0xF810}, 0xF810);
  image.row_flags[1] = 0;
  image.transpose();
  ASSERT_EQ(image.width, 2);
  ASSERT_EQ(image.height, 3);
  // The pixel at (x, y) moves to (y, x), so index 1 goes to index 2, while index 5 stays at 5.
  EXPECT_EQ(std::vector<uint16_t>(image.pixels, image.pixels + 6),
            (std::vector<uint16_t>{1, 4, 0xF810, 5, 3, 0xF810}));
  // New row 2 contains 0xF810 but stays unflagged, so comparing pixels with key_color is not
  // enough: the flag of the source row counts as well.
  EXPECT_EQ(image.row_flags[0], 0);
  EXPECT_EQ(image.row_flags[1], 1);
  EXPECT_EQ(image.row_flags[2], 0);
  EXPECT_EQ(image.has_key, 1);
  EXPECT_EQ(image.key_color, 0xF810);
}

TEST(Image16Storage, CrossIcon) {
  Image16 icon;
  icon.make_cross_icon();
  ASSERT_EQ(icon.width, 14);
  ASSERT_EQ(icon.height, 14);
  EXPECT_EQ(icon.key_color, 0xFFFF);
  EXPECT_EQ(icon.has_key, 0);
  int whites = 0;
  for (int y = 0; y < 14; ++y) {
    for (int x = 0; x < 14; ++x) {
      // One stroke is a single pixel wide and the other two, so row 4 is white at x = 4, 10 and
      // 11. Six rows of three make 18, less the shared pixel.
      const bool white = y >= 4 && y <= 9 && (x == y || x == 14 - y || x == 15 - y);
      EXPECT_EQ(icon.pixels[y * 14 + x], white ? 0xFFFF : 0x001F) << x << "," << y;
      whites += white;
    }
  }
  EXPECT_EQ(whites, 17);  // (7, 7) is on both strokes
}

}  // namespace
