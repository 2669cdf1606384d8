#include "game/text_routines.h"

#include <cstdint>

#include "game/game_state.h"
#include "runtime/media/draw_commands.h"

namespace {

struct Correction {
  const char* characters;
  float dx;
};

constexpr Correction large_corrections[] = {{"fst", -1}, {"!().l", -3}, {"Ii", -4}, {"N", 1}, {"MWmw&", 2}};
constexpr Correction small_corrections[] = {{"(", -2}, {"Ii)l", -3}, {"Mm", 1}};

template <size_t N>
float correction_of(const Correction (&table)[N], int32_t code) {
  for (const Correction& c : table) {
    for (const char* p = c.characters; *p != '\0'; ++p) {
      if (static_cast<unsigned char>(*p) == code) return c.dx;
    }
  }
  return 0;
}

// The one glyph loop of both fonts; `counter` and `glyph` are the caller's
// working variables.
template <size_t N>
void draw_glyphs(float x, float y, const String& text, float first_sprite, float advance,
                 const Correction (&corrections)[N], float& counter, float& glyph) {
  counter = 0;
  for (uint32_t i = 0; i < text.get_length(); ++i) {
    const int32_t code = static_cast<unsigned char>(text.data[i]);
    glyph = static_cast<float>(code - 31);
    draw_sprite(whole(first_sprite + glyph), whole(x + advance * counter), whole(y));
    x += correction_of(corrections, code);
    counter += 1;
  }
}

}  // namespace

void draw_text(float x, float y, const String& text, float font) {
  draw_glyphs(x, y, text, 2000 + 96 * font, 7, large_corrections, game.glyph_index, game.glyph_code);
}

void draw_small_text(float x, float y, const String& text) {
  float counter = 0;
  float glyph = 0;
  draw_glyphs(x, y, text, 0, 5, small_corrections, counter, glyph);
}

void draw_outlined_text(float x, float y, const String& text) {
  for (const float dy : {-1.0f, 1.0f}) {
    for (const float dx : {-1.0f, 0.0f, 1.0f}) draw_text(x + dx, y + dy, text, 2);
  }
  draw_text(x, y, text, 3);
}

void draw_puzzle_number() { draw_outlined_text(295, 220, String(game.puzzle_number)); }
