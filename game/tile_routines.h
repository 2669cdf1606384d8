// Picture sheets cut into numbered sprites, and rectangle outlines.
#pragma once

#include "runtime/core/string_type.h"

// Loads the picture into the scratch sprite 1000, draws it over the canvas
// cleared to the transparent colour, and grabs `count` tiles of
// tile_w x tile_h into sprites first_id.. : left to right while a whole tile
// still fits the picture's width, then the next row. The canvas keeps the
// picture; a picture that cannot be read gives tiles of the transparent
// colour only.
void load_tile_sheet(const String& file, float first_id, float count, float tile_w, float tile_h);
// The outline from (x, y) to (x + w, y + h) in the colour r, g, b (0..255).
void draw_outline_rect(float x, float y, float w, float h, float r, float g, float b);
