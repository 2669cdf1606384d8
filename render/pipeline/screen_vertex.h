// ScreenVertex: one vertex of the pipeline's batch, twelve int32 values.
//
// Before projection x, y, z and w are clip-space 16.16; after projection x and
// y are 28.4 screen pixels (y growing downward), z is the 16.16 window depth
// and w stays the clip-space w. The varyings are 16.16 values of the draw's
// shader configuration, packed from slot 0 in the order u, v, r, g, b, light;
// slots past the configuration's count are not written.
#pragma once

#include <cstdint>

struct ScreenVertex {
  int32_t x, y, z, w;
  int32_t varyings[8];
};
static_assert(sizeof(ScreenVertex) == 48);
