// ShaderConfig: the four switches chosen per draw, texture T, vertex colour
// C, light L and depth test Z, as one key 8T + 4C + 2L + Z (0..15). Every
// routine family has one member per key; its name carries the letters of the
// switches that are on, in the order t, c, l, z, or `plain`. A configuration
// interpolates 2T + 3C + L varyings, packed u, v, then r, g, b, then light.
#pragma once

#include <cstdint>

struct ShaderConfig {
  static constexpr unsigned TEXTURE = 8;
  static constexpr unsigned COLOR = 4;
  static constexpr unsigned LIGHT = 2;
  static constexpr unsigned DEPTH = 1;
  static constexpr unsigned COUNT = 16;

  unsigned key;

  constexpr bool texture() const { return (key & TEXTURE) != 0; }
  constexpr bool color() const { return (key & COLOR) != 0; }
  constexpr bool light() const { return (key & LIGHT) != 0; }
  constexpr bool depth() const { return (key & DEPTH) != 0; }
  constexpr int32_t varyings() const { return 2 * texture() + 3 * color() + light(); }
  // The vertex processors ignore the depth switch.
  constexpr unsigned vertex_key() const { return key & ~DEPTH; }
};

// X(name, key) for every configuration, in key order: the one list the named
// members of each routine family are generated from.
#define VESK_SHADER_CONFIGS(X)                                                                      \
  X(plain, 0) X(z, 1) X(l, 2) X(lz, 3) X(c, 4) X(cz, 5) X(cl, 6) X(clz, 7) X(t, 8) X(tz, 9) X(tl, 10) \
      X(tlz, 11) X(tc, 12) X(tcz, 13) X(tcl, 14) X(tclz, 15)
// X(name, key) for the vertex processors (the keys without the depth switch).
#define VESK_VERTEX_CONFIGS(X) X(plain, 0) X(l, 2) X(c, 4) X(cl, 6) X(t, 8) X(tl, 10) X(tc, 12) X(tcl, 14)
