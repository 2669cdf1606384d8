/*
 * Draws and measures text as sprites, one per byte of the string. Drawing and measuring apply the
 * same advances and corrections in two separate loops, so a change to one must be made in the
 * other or widths stop matching what is drawn. The large fonts leave their loop state in
 * game.glyph_index and game.glyph_code, while the small font uses locals.
 */
#include "game/text_routines.h"

#include <cstdint>

#include "game/game_state.h"
#include "game/media_pictures.h"
#include "runtime/media/draw_commands.h"

namespace {

constexpr float large_glyph_width = 8;  // the glyphs of font3.png
constexpr float small_glyph_width = 5;  // the glyphs of the small font
constexpr float screen_width = 320;

// The one glyph loop of both fonts; `counter` and `glyph` are the caller's
// working variables.
template <size_t N>
void draw_glyphs(float x, float y, const String& text, float first_sprite, float advance,
                 const GlyphCorrection (&corrections)[N], float& counter, float& glyph) {
  counter = 0;
  for (uint32_t i = 0; i < text.get_length(); ++i) {
    // The cast keeps codes above 127 positive where char is signed.
    const int32_t code = static_cast<unsigned char>(text.data[i]);
    glyph = static_cast<float>(code - 31);
    // The counter supplies the fixed advance and x takes up only the corrections. In font 2, 'A'
    // (code 65) is glyph 34, sprite 2000 + 192 + 34 = 2226.
    draw_sprite(whole(first_sprite + glyph), whole(x + advance * counter), whole(y));
    x += static_cast<float>(glyph_correction(corrections, code));
    counter += 1;
  }
}

// How far the glyph loop moves from the first of the text's first `count`
// glyphs to the glyph after them.
template <size_t N>
float glyph_advance(const String& text, uint32_t count, int32_t advance, const GlyphCorrection (&corrections)[N]) {
  float moved = 0;
  for (uint32_t i = 0; i < count && i < text.get_length(); ++i) {
    moved += static_cast<float>(advance + glyph_correction(corrections, static_cast<unsigned char>(text.data[i])));
  }
  return moved;
}

}  // namespace

void draw_text(float x, float y, const String& text, float font) {
  draw_glyphs(x, y, text, 2000 + 96 * font, large_font_advance, large_font_corrections, game.glyph_index,
              game.glyph_code);
}

float text_advance(const String& text, uint32_t count) {
  return glyph_advance(text, count, large_font_advance, large_font_corrections);
}

float text_width(const String& text) {
  const uint32_t n = text.get_length();
  // The last glyph counts with its width instead of its advance: three uncorrected glyphs give 2 x
  // 7 + 8 = 22.
  return n == 0 ? 0 : text_advance(text, n - 1) + large_glyph_width;
}

float fit_small_text(float x, const String& text) {
  const uint32_t n = text.get_length();
  const float width = n == 0 ? 0 : glyph_advance(text, n - 1, small_font_advance, small_font_corrections) + small_glyph_width;
  const float room = screen_width - width;
  // Ten uncorrected glyphs are 50 wide, so x = 300 becomes 270. For text wider than the screen,
  // room is negative and x ends at 0.
  if (x > room) x = room;
  return x < 0 ? 0 : x;
}

void draw_small_text(float x, float y, const String& text) {
  float counter = 0;
  float glyph = 0;
  draw_glyphs(x, y, text, 0, small_font_advance, small_font_corrections, counter, glyph);
}

void draw_outlined_text(float x, float y, const String& text) {
  for (const float dy : {-1.0f, 1.0f}) {
    for (const float dx : {-1.0f, 0.0f, 1.0f}) draw_text(x + dx, y + dy, text, 2);
  }
  // Drawn last so that it covers the middle of the outline copies.
  draw_text(x, y, text, 3);
}

void draw_puzzle_number() { draw_outlined_text(295, 220, String(game.puzzle_number)); }
