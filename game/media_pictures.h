// The game's pictures and the advances of its fonts: one list that the game
// loads, the content tools draw and the tests check.
//
// Pictures come in the game's load order; every tile sheet passes through
// the scratch sprite 1000, which keeps the last one. A picture of count 0 is
// one sprite; the others are cut into `count` tiles of tile_w x tile_h, left
// to right, then top to bottom, wrapping where the next tile no longer fits
// the picture's width. The last entry (first sprite 0) is the runtime's
// start-up font, which the game does not load; black is its key. The build
// reads the file names from this list, so each entry keeps a line of its own
// that starts with its file name.
#pragma once

#include <cstddef>
#include <cstdint>

struct MediaPicture {
  const char* file;  // relative to the folder the game runs from
  int32_t first_sprite;
  int32_t count;  // tiles; 0 for one sprite of the whole picture
  int32_t tile_w, tile_h;
  int32_t width, height;  // the exact size of the picture
};

inline constexpr MediaPicture media_pictures[] = {
    // file, first sprite, count, tile w, tile h, width, height
    {"media/high.png", 200, 0, 0, 0, 20, 20},
    {"media/shadow.png", 300, 0, 0, 0, 22, 22},
    {"media/board2.png", 1100, 8, 40, 40, 320, 40},
    {"media/font4.png", 1, 96, 5, 12, 160, 36},
    {"media/font3.png", 2001, 416, 8, 16, 256, 208},
    {"media/cursors.png", 101, 5, 36, 36, 180, 36},
    {"media/icons4.png", 106, 24, 20, 20, 240, 40},
    {"media/vesk.png", 201, 5, 18, 18, 90, 18},
    {"media/walls4.png", 401, 16, 20, 20, 320, 20},
    {"media/star.png", 500, 6, 22, 22, 132, 22},
    {"media/mini2.png", 700, 10, 4, 4, 40, 4},
    {"media/select.png", 850, 2, 68, 48, 136, 48},
    {"media/splash.png", 999, 0, 0, 0, 160, 120},
    {"media/mouse.png", 1002, 0, 0, 0, 12, 18},
    {"media/bar.png", 1005, 0, 0, 0, 20, 20},
    {"media/rainbow.png", 1006, 0, 0, 0, 96, 16},
    {"media/bg2.png", 1007, 0, 0, 0, 16, 240},
    {"media/copy.png", 997, 0, 0, 0, 100, 12},
    {"media/music.png", 998, 0, 0, 0, 64, 12},
    {"media/warn.png", 995, 0, 0, 0, 34, 32},
    {"media/gui.png", 994, 0, 0, 0, 244, 124},
    {"media/star2.png", 993, 0, 0, 0, 32, 32},
    {"media/flags2.png", 1020, 2, 120, 60, 240, 60},
    {"smalfont.png", 0, 128, 8, 12, 128, 96},
};

// The fonts move each glyph's successor by the advance plus the glyph's
// correction, so corrections add up along a text: the 8 x 16 fonts 0..4
// advance 7 pixels, the 5 x 12 small font 5.
struct GlyphCorrection {
  const char* characters;
  int32_t dx;
};
inline constexpr int32_t large_font_advance = 7;
inline constexpr GlyphCorrection large_font_corrections[] = {
    {"fst", -1}, {"!().l", -3}, {"Ii", -4}, {"N", 1}, {"MWmw&", 2}};
inline constexpr int32_t small_font_advance = 5;
inline constexpr GlyphCorrection small_font_corrections[] = {{"(", -2}, {"Ii)l", -3}, {"Mm", 1}};

// The correction of character `code` in a table, 0 for a character it does
// not name.
template <size_t N>
constexpr int32_t glyph_correction(const GlyphCorrection (&table)[N], int32_t code) {
  for (const GlyphCorrection& c : table) {
    for (const char* p = c.characters; *p != '\0'; ++p) {
      if (static_cast<unsigned char>(*p) == code) return c.dx;
    }
  }
  return 0;
}
