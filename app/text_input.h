// Typing a line of text on screen with the emulated keys: the line is drawn
// in the current font over a saved copy of the screen (screen image 3, freed
// at the end) with a blinking "_" cursor, one presented frame at a time,
// until the newline key character arrives.
#pragma once

#include <cstdint>

#include "runtime/core/string_type.h"

// Edits the text in place at (x, y); it ends without the newline. Key
// character 8 erases the last character, any other is appended.
void input_text(String& text, int32_t x, int32_t y);
// "File:" edited at (0, 100); the whole line is the answer.
String input_file_name();
// An empty line edited at (x, y), read as a base-10 integer or as a float.
void input_integer(int32_t& out, int32_t x, int32_t y);
void input_float(float& out, int32_t x, int32_t y);
