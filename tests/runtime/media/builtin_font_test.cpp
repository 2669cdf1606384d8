/*
 * Checks the picture that build_builtin_font paints into an RgbaBuffer. cell_map turns the 8 x 8
 * cell of one character code into eight strings, and the test compares these with drawings for two
 * characters, with blank cells and with one row of the full block.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/media/rgba_buffer.h"

namespace {

// '#' glyph (white), 'o' outline (8, 8, 8), '.' transparent.
std::vector<std::string> cell_map(const RgbaBuffer& font, int code) {
  std::vector<std::string> rows;
  for (int y = 0; y < 8; ++y) {
    std::string row;
    for (int x = 0; x < 8; ++x) {
      // Cells lie 16 to a row, so a code splits into column code % 16 and row code / 16. 'A' is
      // 65, column 1 of row 4, so its cell starts at pixel (8, 32).
      const uint8_t* p = font.pixel(code % 16 * 8 + x, code / 16 * 8 + y);
      // All four bytes have to match, alpha included. A pixel of another value becomes '?', which
      // no expected drawing contains, so a wrong shade fails the comparison.
      if (p[0] == 255 && p[1] == 255 && p[2] == 255 && p[3] == 255) row += '#';
      else if (p[0] == 8 && p[1] == 8 && p[2] == 8 && p[3] == 255) row += 'o';
      else if (p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0) row += '.';
      else row += '?';
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(BuiltinFont, GlyphsAndOutlines) {
  RgbaBuffer font;
  font.build_builtin_font();
  // 128 x 64 pixels hold 16 x 8 cells, codes 0 to 127; at 4 bytes a pixel that makes 32768 bytes.
  ASSERT_EQ(font.width, 128);
  ASSERT_EQ(font.height, 64);
  EXPECT_EQ(font.capacity, 32768);
  // 'A', word 0x00A5394E.
  EXPECT_EQ(cell_map(font, 'A'), (std::vector<std::string>{
                                     "..ooo...",
                                     ".o###o..",
                                     ".o#o#o..",
                                     ".o###o..",
                                     ".o#o#o..",
                                     ".o#o#o..",
                                     "..o.o...",
                                     "........",
                                 }));
  // '1', word 0x004210C4: a stem with a flag.
  EXPECT_EQ(cell_map(font, '1'), (std::vector<std::string>{
                                     "...o....",
                                     "..o#o...",
                                     ".o##o...",
                                     "..o#o...",
                                     "..o#o...",
                                     "..o#o...",
                                     "...o....",
                                     "........",
                                 }));
  const std::vector<std::string> empty(8, "........");
  for (int code : {0, 31, 32}) EXPECT_EQ(cell_map(font, code), empty) << code;
  // Column 7 of every cell stays empty, even for the full block of code 127.
  for (int code = 32; code < 128; ++code)
    for (const std::string& row : cell_map(font, code)) EXPECT_EQ(row[7], '.') << code;
  // The block is five pixels wide, columns 1 to 5, with its outline in columns 0 and 6.
  EXPECT_EQ(cell_map(font, 127)[6], "o#####o.");
}

}  // namespace
