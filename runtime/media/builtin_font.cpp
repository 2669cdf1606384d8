// The built-in 8 x 8 font: a 128 x 64 RGBA picture of 16 x 8 cells, codes
// 0..127, made from one 32-bit word per code 32..127. Bit 5r + q of a word is
// the glyph pixel in column q (0..4) and row r (0..5), drawn at cell pixel
// (1 + q, 1 + r) in white; its empty 4-neighbours are outline pixels of the
// darkest grey that is not black in RGB565, so black stays the glyphs' key.
#include <cstdint>

#include "runtime/media/rgba_buffer.h"

namespace {

constexpr uint32_t kGlyphWords[96] = {
    0x00000000, 0x08021080, 0x00002940, 0x15F57D40, 0x08E619C4, 0x14222140, 0x0ED114E0, 0x00001080,
    0x08210880, 0x04421040, 0x09575480, 0x08471080, 0x04400000, 0x00070000, 0x08000000, 0x04222100,
    0x00E5294E, 0x004210C4, 0x00E1390E, 0x00E4390E, 0x0084394A, 0x00E4384E, 0x00E5384E, 0x0042210E,
    0x00E5394E, 0x00E4394E, 0x00020080, 0x00220080, 0x00820888, 0x000701C0, 0x00222082, 0x0040310E,
    0x00E0B526, 0x00A5394E, 0x00E5194E, 0x00E5094E, 0x00E52946, 0x00E1384E, 0x0021384E, 0x00E5284E,
    0x00A5394A, 0x00E2108E, 0x00E5210C, 0x00A5194A, 0x00E10842, 0x015AD6BF, 0x00A5294E, 0x00E5294E,
    0x0021394E, 0x00F294A7, 0x00A5194E, 0x00E4384E, 0x0042108E, 0x00E5294A, 0x0045294A, 0x01FAD6B5,
    0x00A5114A, 0x0042394A, 0x00E1110E, 0x00610846, 0x01041041, 0x00621086, 0x00000144, 0x00E00000,
    0x00000082, 0x00E53000, 0x00E53842, 0x00E13800, 0x00E53908, 0x08273800, 0x00423888, 0x08873800,
    0x00A51842, 0x00421004, 0x04421004, 0x00A32842, 0x00421084, 0x015ABC00, 0x00A51800, 0x00E53800,
    0x04E51800, 0x10E53000, 0x00253800, 0x00E409C0, 0x00C23884, 0x00C52800, 0x00452800, 0x00EAD400,
    0x00A22800, 0x1C872800, 0x00E121C0, 0x00821888, 0x00421084, 0x00223082, 0x0002A800, 0x3F18C63F,
};

// Is cell pixel (column, row) a glyph pixel of the word?
bool glyph_pixel(uint32_t word, int column, int row) {
  int q = column - 1, r = row - 1;
  return q >= 0 && q < 5 && r >= 0 && r < 6 && (word >> (5 * r + q) & 1);
}

}  // namespace

void RgbaBuffer::build_builtin_font() {
  if (!resize(128, 64)) return;
  for (int code = 32; code < 128; ++code) {
    uint32_t word = kGlyphWords[code - 32];
    int left = code % 16 * 8, top = code / 16 * 8;
    for (int row = 0; row < 8; ++row) {
      for (int column = 0; column < 7; ++column) {
        uint8_t* out = pixel(left + column, top + row);
        if (glyph_pixel(word, column, row)) {
          out[0] = out[1] = out[2] = out[3] = 255;
        } else if (glyph_pixel(word, column - 1, row) || glyph_pixel(word, column + 1, row) ||
                   glyph_pixel(word, column, row - 1) || glyph_pixel(word, column, row + 1)) {
          out[0] = out[1] = out[2] = 8;
          out[3] = 255;
        }
      }
    }
  }
}
