// The 2D commands that start-up needs: the screen and the fonts. The rest of
// the 2D command set joins them here.
#pragma once

#include <cstdint>

#include "runtime/core/string_type.h"

// The font slot (0..31) that text is drawn with.
extern int32_t current_font;

// Frees the frame background (screen image 0) and clears the canvas to black.
void clear_screen();
void get_screen_size(float& w, float& h);
// Loads a font into slot min(max(slot, 0), 31), which becomes the current
// font; the built-in font when the name does not resolve or load.
void load_font(const String& name, int32_t slot);
void set_font(int32_t index);
void get_font_size(float& w, float& h);
void print_text(const String& text, float x, float y);
