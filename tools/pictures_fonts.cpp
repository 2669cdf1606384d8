// Fonts drawn from the glyph art of font_art.h. Fonts 0..3 of font3.png share
// one design and differ in colour: 0 dark text, 1 highlight (drawn over 0),
// 2 dark outline and 3 bright fill (drawn over copies of 2 around it); font 4
// holds the bright digits of the top bar with a shadow below each stroke.
#include <algorithm>
#include <string>
#include <vector>

#include "game/media_pictures.h"
#include "tools/font_art.h"
#include "tools/pictures.h"
#include "tools/pixel_style.h"

namespace content {

namespace {

struct GlyphMask {
  int width = 0;
  std::vector<std::vector<bool>> rows;  // art rows from row 0
  bool ink(int x, int row) const {
    return row >= 0 && row < static_cast<int>(rows.size()) && x >= 0 &&
           x < static_cast<int>(rows[row].size()) && rows[row][x];
  }
};

GlyphMask read_art(const GlyphArt& art, bool widen) {
  std::string text = art.rows;
  if (!text.empty() && text[0] == '!') {
    text.erase(0, 1);
    widen = false;
  }
  GlyphMask mask;
  mask.rows.resize(art.top);
  size_t start = 0;
  while (start <= text.size() && !text.empty()) {
    size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    std::vector<bool> row(end - start + (widen ? 1 : 0), false);
    for (size_t i = start; i < end; ++i)
      if (text[i] == '#') {
        row[i - start] = true;
        if (widen) row[i - start + 1] = true;
      }
    mask.width = std::max(mask.width, static_cast<int>(row.size()));
    mask.rows.push_back(std::move(row));
    start = end + 1;
  }
  return mask;
}

constexpr int large_top = 3;  // cell row of large art row 0
constexpr int small_top = 1;  // cell row of small art row 0

// Draws glyph `code` into the cell at (cx, cy) with colour(cell_row).
template <typename ColourOf>
void draw_glyph(RgbImage& img, const GlyphMask& g, int cx, int cy, int top, ColourOf colour) {
  for (size_t row = 0; row < g.rows.size(); ++row)
    for (int x = 0; x < static_cast<int>(g.rows[row].size()); ++x)
      if (g.rows[row][x]) img.set(cx + x, cy + top + static_cast<int>(row), colour(top + static_cast<int>(row)));
}

Rgb large_font_colour(int font, int cell_row) {
  const double t = (cell_row - large_top) / 11.0;
  switch (font) {
    case 0: return mix(Rgb{40, 44, 86}, Rgb{22, 22, 44}, t);
    case 1: return mix(Rgb{244, 112, 44}, Rgb{196, 44, 24}, t);
    case 2: return palette::outline;
    case 3: return mix(palette::white, Rgb{255, 214, 96}, t);
    default: return mix(palette::white, Rgb{176, 226, 255}, t);
  }
}

}  // namespace

RgbImage make_large_fonts() {
  RgbImage sheet(256, 208);
  for (int index = 0; index < 416; ++index) {
    const int font = index / 96, code = 32 + index % 96;
    const int cx = (index % 32) * 8, cy = (index / 32) * 16;
    const GlyphMask g = read_art(large_glyph_art[code - 32], true);
    if (font == 4) {
      // The shadow first, one pixel below every stroke; the stroke over it.
      draw_glyph(sheet, g, cx, cy + 1, large_top, [](int) { return Rgb{10, 14, 36}; });
    }
    draw_glyph(sheet, g, cx, cy, large_top, [font](int row) { return large_font_colour(font, row); });
  }
  return sheet;
}

RgbImage make_small_font() {
  RgbImage sheet(160, 36);
  for (int k = 0; k < 96; ++k) {
    const GlyphMask g = read_art(small_glyph_art[k], false);
    draw_glyph(sheet, g, (k % 32) * 5, (k / 32) * 12, small_top,
               [](int row) { return mix(Rgb{44, 48, 92}, Rgb{24, 24, 48}, (row - small_top) / 8.0); });
  }
  return sheet;
}

RgbImage make_runtime_font() {
  // 16 x 8 cells of 8 x 12: codes 0..127, white strokes in a dark outline on
  // black, the runtime's key for fonts. The outline is not black in RGB565.
  RgbImage sheet(128, 96, Rgb{0, 0, 0});
  for (int code = 32; code < 128; ++code) {
    GlyphArt art = small_glyph_art[code - 32];
    for (const PlainGlyph& plain : small_plain_art)
      if (plain.code == code) art = plain.art;
    const GlyphMask g = read_art(art, false);
    const int cx = (code % 16) * 8 + 1, cy = (code / 16) * 12;
    for (int y = -1; y <= 12; ++y)
      for (int x = -1; x <= g.width; ++x) {
        if (g.ink(x, y - small_top)) continue;
        bool near = false;
        for (int d = 0; d < 4; ++d) {
          static constexpr int dx[] = {1, -1, 0, 0}, dy[] = {0, 0, 1, -1};
          near = near || g.ink(x + dx[d], y + dy[d] - small_top);
        }
        if (near) sheet.set(cx + x, cy + y, Rgb{40, 40, 56});
      }
    draw_glyph(sheet, g, cx, cy, small_top, [](int) { return Rgb{250, 250, 250}; });
  }
  return sheet;
}

int small_text_width(const std::string& text) {
  int w = 0;
  for (char ch : text) w += small_font_advance + glyph_correction(small_font_corrections, static_cast<unsigned char>(ch));
  return w;
}

RgbImage make_small_text(const std::string& text, int width, Rgb ink) {
  RgbImage img(width, 12);
  int x = 0;
  for (char ch : text) {
    const int code = static_cast<unsigned char>(ch);
    if (code >= 32 && code < 128)
      draw_glyph(img, read_art(small_glyph_art[code - 32], false), x, 0, small_top,
                 [ink](int) { return ink; });
    x += small_text_width(std::string(1, ch));
  }
  return img;
}

}  // namespace content
