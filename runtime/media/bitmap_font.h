// BitmapFont: a fixed-cell font cut from one picture.
//
// The picture is 16 cells wide; a picture at least as wide as it is tall
// holds 8 rows of cells (codes 0..127), a taller one 16 rows (0..255). Code k
// sits in cell column k % 16, row k / 16. Glyphs take black as their key
// colour, so black pixels in a row that holds a transparent pixel are not
// drawn. Text advances by the same cell width for every byte.
#pragma once

#include <cstdint>

#include "runtime/media/image16.h"

struct RgbaBuffer;

struct BitmapFont {
  int16_t char_width = 0;
  int16_t char_height = 0;
  Image16 glyphs[256];
  int32_t glyph_count = 128;

  BitmapFont() = default;
  BitmapFont(const BitmapFont&) = delete;
  BitmapFont& operator=(const BitmapFont&) = delete;

  // Frees the glyphs in use; cell size 0 x 0.
  void clear();
  // Cuts the picture into glyphs; always 1.
  int32_t build_from_image(const RgbaBuffer& picture);
  // Decodes a BMP, else PNG picture with the key colour (0x00BBGGRR) and
  // builds the font; 0 and an empty font when neither decoder accepts it.
  int32_t load_file(const char* name, uint32_t key);
  // Draws the text with its top-left corner at viewport (x, y).
  void blit_string(const char* text, int32_t x, int32_t y) const;
};
