// The pictures the build made: sizes and tile layouts the game cuts them by,
// the key colour, the fonts' advances and the holes the game draws through.
#include <gtest/gtest.h>

#include <string>

#include "game/media_pictures.h"
#include "tools/png_file.h"

using namespace content;

namespace {

const std::string run_dir = CONTENT_RUN_DIR;

RgbImage load(const std::string& file) {
  RgbImage img;
  EXPECT_TRUE(read_png(run_dir + "/" + file, img)) << file;
  return img;
}

TEST(MediaPictures, SizesLayoutsAndKeyColour) {
  for (const MediaPicture& picture : media_pictures) {
    SCOPED_TRACE(picture.file);
    const RgbImage img = load(picture.file);
    ASSERT_EQ(img.width(), picture.width);
    ASSERT_EQ(img.height(), picture.height);
    EXPECT_LE(img.width(), 320);
    EXPECT_LE(img.height(), 240);
    if (picture.count > 0) {
      EXPECT_EQ(img.width() % picture.tile_w, 0);
      EXPECT_GE((img.width() / picture.tile_w) * (img.height() / picture.tile_h), picture.count);
    }
    const bool font_key = picture.first_sprite == 0;  // the runtime's font
    int odd = 0, shown = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const Rgb c = img.get(x, y);
        if (font_key) {
          // Black is the runtime font's key: a visible pixel must not turn black in RGB565.
          if (c != Rgb{0, 0, 0} && to_rgb565(c) == 0) ++odd;
          if (c != Rgb{0, 0, 0}) ++shown;
        } else {
          if (c != key_colour && to_rgb565(c) == key_rgb565) ++odd;
          if (c != key_colour) ++shown;
        }
      }
    EXPECT_EQ(odd, 0) << "visible pixels that would turn into the key";
    EXPECT_GT(shown, 0);
  }
}

// The widest ink column of glyph `code`, or -1 for none.
int ink_right(const RgbImage& sheet, int index, int per_row, int w, int h) {
  int right = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (!sheet.transparent((index % per_row) * w + x, (index / per_row) * h + y)) right = std::max(right, x);
  return right;
}

int large_advance(char ch) {
  return large_font_advance + glyph_correction(large_font_corrections, static_cast<unsigned char>(ch));
}

int small_advance(char ch) {
  return small_font_advance + glyph_correction(small_font_corrections, static_cast<unsigned char>(ch));
}

TEST(MediaPictures, FontInkFitsTheAdvances) {
  const RgbImage large = load("media/font3.png");
  const RgbImage small = load("media/font4.png");
  for (int code = 33; code < 127; ++code) {
    const char ch = static_cast<char>(code);
    SCOPED_TRACE(std::string("glyph ") + ch);
    for (int font = 0; font < 5; ++font) {
      if (font == 4 && code >= 64) break;
      const int right = ink_right(large, 96 * font + code - 32, 32, 8, 16);
      EXPECT_GE(right, 0) << "font " << font << " has no ink";
      EXPECT_LE(right, large_advance(ch) - 2) << "font " << font;
    }
    const int right = ink_right(small, code - 32, 32, 5, 12);
    EXPECT_GE(right, 0);
    EXPECT_LE(right, small_advance(ch) - 2);
  }
  // The narrow glyphs start at the cell's left edge.
  auto left_column_inked = [](const RgbImage& sheet, int index, int w, int h) {
    for (int y = 0; y < h; ++y)
      if (!sheet.transparent((index % 32) * w, (index / 32) * h + y)) return true;
    return false;
  };
  for (char ch : {'I', 'i', 'l', '!'}) {
    EXPECT_TRUE(left_column_inked(large, ch - 32, 8, 16)) << ch;
    EXPECT_TRUE(left_column_inked(small, ch == '!' ? 'I' - 32 : ch - 32, 5, 12)) << ch;
  }
}

TEST(MediaPictures, HolesTheGameDrawsThroughAreClear) {
  const RgbImage cursors = load("media/cursors.png");
  for (int tile = 0; tile < 5; ++tile)
    for (int y = 8; y < 28; ++y)
      for (int x = 8; x < 28; ++x) ASSERT_TRUE(cursors.transparent(36 * tile + x, y)) << tile << " " << x << "," << y;
  const RgbImage select = load("media/select.png");
  for (int tile = 0; tile < 2; ++tile)
    for (int y = 2; y <= 43; ++y)
      for (int x = 2; x <= 63; ++x) ASSERT_TRUE(select.transparent(68 * tile + x, y)) << tile;
  for (int y = 1; y <= 44; ++y)
    for (int x = 1; x <= 64; ++x) ASSERT_TRUE(select.transparent(x, y)) << "the thumbnail frame covers the board";
}

TEST(MediaPictures, WallsReachTheCellEdgeExactlyWhereTheyJoin) {
  const RgbImage walls = load("media/walls4.png");
  for (int n = 0; n < 16; ++n) {
    SCOPED_TRACE("wall " + std::to_string(n));
    auto at = [&](int x, int y) { return walls.get(20 * n + x, y); };
    // A joined side continues the stone to the edge; an open side ends in
    // the dark outline. Compare the middle of each edge with its neighbour's.
    const Rgb outline = at(0, 10) == at(19, 10) && !(n & 2) && !(n & 8) ? at(0, 10) : Rgb{34, 34, 56};
    EXPECT_EQ(at(10, 0) == outline, !(n & 1));
    EXPECT_EQ(at(19, 10) == outline, !(n & 2));
    EXPECT_EQ(at(10, 19) == outline, !(n & 4));
    EXPECT_EQ(at(0, 10) == outline, !(n & 8));
    EXPECT_EQ(walls.transparent(20 * n, 0), !(n & 1) && !(n & 8)) << "only open corners are rounded";
  }
}

}  // namespace
