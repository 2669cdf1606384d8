// Text in the game's bitmap fonts: one sprite per character, numbered by the
// character's code, drawn glyph after glyph from the top-left corner.
//
// The 8 x 16 fonts 0..4 are sprites 2000 + 96 x font + (code - 31) with a
// 7-pixel advance; the 5 x 12 small font is sprites code - 31 with a 5-pixel
// advance. Narrow and wide letters move every following glyph by a small
// correction, so corrections add up along the text. Codes outside 32..127
// address whatever sprite the formula gives.
#pragma once

#include <cstdint>

#include "runtime/core/string_type.h"

void draw_text(float x, float y, const String& text, float font);
void draw_small_text(float x, float y, const String& text);
// The left edge at which a label in the small font, wanted at x, ends
// inside the 320-pixel screen: x, or as far left of it as the label's width
// needs (never left of 0).
float fit_small_text(float x, const String& text);
// In the 8 x 16 fonts: how far draw_text moves from the first of the
// text's first `count` glyphs to the glyph after them, and the pixels from
// the first glyph's left edge to the last glyph's right edge (0 for an empty
// text).
float text_advance(const String& text, uint32_t count);
float text_width(const String& text);
// The text in font 3 at (x, y) inside a font 2 outline: three copies one
// pixel above it and three one pixel below (none beside it).
void draw_outlined_text(float x, float y, const String& text);
// puzzle_number outlined in the bottom-right corner, from (295, 220).
void draw_puzzle_number();
