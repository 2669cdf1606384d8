// The game's own glyph designs, codes 32..127, as rows of '#' (ink) and '.'
// (no ink). `top` is the art row of the first string. The game's texts use
// '#', '$' and '%' for a-umlaut, o-umlaut and u-umlaut, '(' for a double quote
// and '&' for a number sign, and these glyphs are drawn that way.
//
// Large art (8 x 16 fonts): art row 0 is cell row 3, capitals take art rows
// 0..8, descenders 9..11. Each design is widened by one pixel column when it
// is drawn (a bold stroke), unless its rows start with '!'. The designs keep
// the game's advances: ink is at most advance - 1 columns wide after widening.
//
// Small art (5 x 12 font): art row 0 is cell row 1, capitals and brackets
// take art rows 0..6, descenders 7..8; drawn as it stands. The ink stays in
// the upper part of the cell because the game draws button labels at y 24
// right above large text at y 30 (TEST MODE).
#pragma once

namespace content {

struct GlyphArt {
  int top;
  const char* rows;  // rows separated by '/'
};

extern const GlyphArt large_glyph_art[96];
extern const GlyphArt small_glyph_art[96];

// The plain ASCII glyphs of the codes the game's fonts redraw, for the
// runtime's start-up font, which prints any text: '#', '$', '%', '&', '(' and a
// rounder ')' than the game's narrow one.
struct PlainGlyph {
  char code;
  GlyphArt art;
};
extern const PlainGlyph small_plain_art[6];

}  // namespace content
