/*
 * Checks glyph building, text drawing and file loading of BitmapFont. The drawing tests share the
 * global canvas: the fixture paints it one colour and builds a font from the built-in picture,
 * then a test draws text and compares the 16-bit pixels, turned into rows of characters, with a
 * map in the source. The other tests need no canvas and look at the glyph cells themselves, cut
 * from plain pictures of several shapes or from a PNG written by the test.
 */
#include "runtime/media/bitmap_font.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runtime/media/canvas.h"
#include "runtime/media/png_writer.h"
#include "runtime/media/rgba_buffer.h"

namespace {

// Neither black, white nor the outline colour, so a pixel that drawing wrongly touched, even with
// black, shows up in the map.
constexpr uint16_t kBackground = 0x1234;
constexpr uint16_t kWhite = 0xFFFF;
// Packed as 5, 6 and 5 bits: 8 >> 3 = 1 for red and blue, 8 >> 2 = 2 for green.
constexpr uint16_t kOutline = (1 << 11) | (2 << 5) | 1;  // (8, 8, 8)

class BitmapFonts : public testing::Test {
 protected:
  void SetUp() override {
    // The canvas is global and outlives a test, so size, alpha and pixels are set anew each time;
    // the fill comes after the resize because it uses the new buffer and pixel count.
    canvas.resize(0, 40, 12, 0);
    canvas.set_alpha(0);
    std::fill(canvas.color_buffer, canvas.color_buffer + canvas.pixel_count, kBackground);
    RgbaBuffer picture;
    picture.build_builtin_font();
    font_.build_from_image(picture);
  }
  // The canvas as text: '#' white, 'o' outline, '.' untouched.
  static std::vector<std::string> canvas_map() {
    std::vector<std::string> rows;
    for (int32_t y = 0; y < canvas.height; ++y) {
      std::string row;
      for (int32_t x = 0; x < canvas.width; ++x) {
        uint16_t p = canvas.color_buffer[y * canvas.width + x];
        // A colour outside the three expected ones becomes '?', which no expected map contains, so
        // a blended or wrong shade fails the comparison.
        row += p == kWhite ? '#' : p == kOutline ? 'o' : p == kBackground ? '.' : '?';
      }
      rows.push_back(row);
    }
    return rows;
  }
  BitmapFont font_;
};

TEST_F(BitmapFonts, BuiltinTextDrawsCellByCell) {
  EXPECT_EQ(font_.glyph_count, 128);
  EXPECT_EQ(font_.char_width, 8);
  EXPECT_EQ(font_.char_height, 8);
  // 'A', a space, and byte 193 (glyph 65 of a 128-glyph font), cut by the
  // canvas edge at the right.
  font_.blit_string("A \xC1", 17, 2);
  // Cells are 8 wide, so the three glyphs start at x = 17, 25 and 33. The last covers columns 33
  // to 40 and the canvas ends at 39, so its final column must be dropped and not wrap into the
  // next row.
  EXPECT_EQ(canvas_map(), (std::vector<std::string>{
                              "........................................",
                              "........................................",
                              "...................ooo.............ooo..",
                              "..................o###o...........o###o.",
                              "..................o#o#o...........o#o#o.",
                              "..................o###o...........o###o.",
                              "..................o#o#o...........o#o#o.",
                              "..................o#o#o...........o#o#o.",
                              "...................o.o.............o.o..",
                              "........................................",
                              "........................................",
                              "........................................",
                          }));
}

TEST_F(BitmapFonts, EmptyTextAndEmptyFontDrawNothing) {
  font_.blit_string("", 0, 0);
  BitmapFont empty;
  empty.blit_string("AAAA", 0, 0);
  for (const std::string& row : canvas_map()) EXPECT_EQ(row, std::string(40, '.'));
}

TEST(BitmapFontCells, PictureShapeDecidesTheCells) {
  struct Case { int32_t w, h, count, cw, ch; };
  // A picture taller than wide holds 256 glyphs in 16 rows, the others 128 in 8 rows, with 16
  // columns either way. Divisions round down: 100 x 40 gives 100 / 16 = 6 by 40 / 8 = 5, and 10 x
  // 10 gives a width of 0.
  for (const Case c : {Case{256, 128, 128, 16, 16}, {128, 256, 256, 8, 16}, {100, 40, 128, 6, 5}, {10, 10, 128, 0, 1}}) {
    RgbaBuffer picture;
    ASSERT_TRUE(picture.resize(c.w, c.h));
    for (int32_t i = 0; i < c.w * c.h * 4; ++i) picture.bytes[i] = 200;
    BitmapFont font;
    EXPECT_EQ(font.build_from_image(picture), 1);
    EXPECT_EQ(font.glyph_count, c.count);
    EXPECT_EQ(font.char_width, c.cw);
    EXPECT_EQ(font.char_height, c.ch);
    EXPECT_EQ(font.glyphs[c.count - 1].width, c.cw) << c.w << " x " << c.h;
    // With a cell width of 0 the glyph image is empty on both sides, although char_height still
    // reads 1.
    EXPECT_EQ(font.glyphs[c.count - 1].height, c.cw ? c.ch : 0);
  }
}

TEST(BitmapFontFiles, LoadsAPictureAndFailsEmpty) {
  RgbaBuffer picture;
  picture.build_builtin_font();
  // The writer takes B, G, R, A.
  std::vector<uint8_t> bgra(picture.bytes, picture.bytes + picture.width * picture.height * 4);
  for (size_t i = 0; i < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
  ASSERT_EQ(save_png_file("font.png", bgra.data(), picture.width, picture.height), 1);
  BitmapFont font;
  // The file was saved as "font.png"; the other spelling checks that the lookup ignores case.
  ASSERT_EQ(font.load_file("FONT.png", kNoKeyColour), 1);
  EXPECT_EQ(font.char_width, 8);
  const Image16& a = font.glyphs['A'];
  ASSERT_EQ(a.width, 8);
  // Row 1, column 2 of the glyph, the first white pixel of the "o###o" row in the map above;
  // column 1 beside it is outline.
  EXPECT_EQ(a.pixels[1 * 8 + 2], kWhite);
  EXPECT_EQ(a.pixels[1 * 8 + 1], kOutline);
  EXPECT_EQ(a.key_color, 0);  // black: the glyphs' key
  EXPECT_EQ(a.row_flags[1], 1);

  // Captured only to keep the load failure's message out of the test log; the text itself is not
  // checked.
  testing::internal::CaptureStdout();
  EXPECT_EQ(font.load_file("missing.png", kNoKeyColour), 0);
  testing::internal::GetCapturedStdout();
  // The font still held the glyphs of the good load, so this shows that a failed load empties it
  // and doesn't keep the old ones.
  EXPECT_EQ(font.char_width, 0);
  EXPECT_EQ(font.glyphs['A'].pixels, nullptr);
  std::remove("font.png");
}

}  // namespace
