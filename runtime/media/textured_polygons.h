// The polygon that begin_polygon starts and end_polygon draws: its vertices
// in the float layout that the rendering pipeline reads.
#pragma once

#include <cstdint>

#include "runtime/core/growable_array.h"

// x, y: position; u, v: texture coordinates (only while a texture is
// selected); r, g, b: the colour's bytes / 255; a: 0 for the transparent
// colour, else the back-end's alpha factor.
struct PolygonVertex {
  float x, y, u, v, r, g, b, a;
};
static_assert(sizeof(PolygonVertex) == 8 * sizeof(float));

// The vertices since the last start_polygon; they stay for another render.
extern GrowableArray<PolygonVertex> polygon_buffer;
// The sprite last selected as texture, below 0 for none.
extern int32_t polygon_sprite;
