// The pixel stage: the last step of every point, line, span and triangle
// routine, one instance per shader configuration, expanded in place.
//
// In order: the depth test (Z: z >> 16 against the stored int16, equal
// passes, the depth written at once), the texel fetch (T: only the 16-bit
// fraction of u and v counts; column ((W - 1) * fu) >> 16, row
// (H - 1) - (((H - 1) * fv) >> 16), so v = 0 is the last stored row) with the
// colour-key skip, then the colour. Colour fields are added, not OR-ed: a
// field past its width carries into the one above and bits above 15 are
// lost. Colour varyings below 0 count as 0. The light varying's integer part
// counts in 1/255 of full brightness, clamped to 0..255; t and tl write the
// texel unchanged.
//
// Routines take a PixelTarget once per primitive; it refuses to draw when a
// buffer or the texture the configuration needs is missing, so a texel read
// never leaves the bound texture's W x H block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/pipeline/render_state.h"
#include "render/pipeline/shader_config.h"

struct PixelTarget {
  uint16_t* color = nullptr;
  int16_t* depth = nullptr;
  const uint16_t* texture = nullptr;
  uint32_t texture_width = 0;
  uint32_t last_column = 0;  // W - 1
  uint32_t last_row = 0;     // H - 1
  int32_t pitch = 0;
  uint16_t color_key = 0;
  bool key_enabled = false;

  // The bound buffers and texture of render_state; false when `config` needs
  // something that is not there.
  bool bind(ShaderConfig config) {
    const RenderState& s = render_state;
    color = s.color_buffer;
    depth = s.depth_buffer;
    pitch = s.pitch;
    if (color == nullptr || (config.depth() && depth == nullptr)) return false;
    if (config.texture()) {
      if (s.texture == nullptr || s.texture_width < 1 || s.texture_height < 1) return false;
      texture = s.texture;
      texture_width = static_cast<uint32_t>(s.texture_width);
      last_column = texture_width - 1;
      last_row = static_cast<uint32_t>(s.texture_height) - 1;
      color_key = s.color_key;
      key_enabled = s.color_key_enabled != 0;
    }
    return true;
  }

  ptrdiff_t index(int32_t x, int32_t y) const {
    return static_cast<ptrdiff_t>(y) * pitch + x;
  }

  uint16_t texel(int32_t u, int32_t v) const {
    const uint32_t column = (last_column * (static_cast<uint32_t>(u) & 0xFFFFu)) >> 16;
    const uint32_t row = last_row - ((last_row * (static_cast<uint32_t>(v) & 0xFFFFu)) >> 16);
    return texture[static_cast<size_t>(row) * texture_width + column];
  }
};

namespace pixel_detail {

// A colour varying as the colour formulas take it: negatives count as 0.
inline uint32_t intensity(int32_t c) { return c < 0 ? 0u : static_cast<uint32_t>(c); }

// The light level: the integer part, clamped to 0..255.
inline uint32_t light_level(int32_t light) {
  const int32_t l = light >> 16;
  return l < 0 ? 0u : l > 255 ? 255u : static_cast<uint32_t>(l);
}

// a when the flag (0 or 1) is 1, else b, by a mask: the compiler keeps it
// free of branches.
inline uint16_t select(uint32_t flag, uint16_t a, uint16_t b) {
  return static_cast<uint16_t>(b ^ ((a ^ b) & (0u - flag)));
}

inline uint16_t pack(uint32_t r, uint32_t g, uint32_t b) {
  return static_cast<uint16_t>((r << 11) + (g << 5) + b);
}

}  // namespace pixel_detail

// Whether shade_pixel takes the depth test and the colour key by branches
// (a hidden or keyed pixel costs nothing more) or by selects between the new
// and the stored value (no branch to mispredict where the outcome changes
// every few pixels, as on short runs).
enum class PixelTests { BRANCH, SELECT };

// One pixel of configuration K at buffer index i. `z` is read with the depth
// test only; `varyings` holds the configuration's varyings in the order
// u, v, r, g, b, light.
template <unsigned K, PixelTests TESTS = PixelTests::BRANCH>
inline void shade_pixel(const PixelTarget& t, ptrdiff_t i, int32_t z, const int32_t* varyings) {
  using namespace pixel_detail;
  constexpr ShaderConfig cfg{K};
  constexpr bool SELECT = TESTS == PixelTests::SELECT;
  uint32_t visible = 1;
  if constexpr (cfg.depth()) {
    const int32_t zi = z >> 16;
    const int16_t stored = t.depth[i];
    visible = zi <= stored ? 1u : 0u;
    if constexpr (SELECT) {
      t.depth[i] = static_cast<int16_t>(zi < stored ? zi : stored);  // the nearer: zi where it passes
    } else {
      if (visible == 0) return;
      t.depth[i] = static_cast<int16_t>(zi);
    }
  }
  constexpr int c = cfg.texture() ? 2 : 0;      // first colour varying
  constexpr int l = c + (cfg.color() ? 3 : 0);  // the light varying
  uint16_t color = 0xFFFF;
  uint32_t r = 0, g = 0, b = 0;
  if constexpr (cfg.texture()) {
    const uint16_t texel = t.texel(varyings[0], varyings[1]);
    const uint32_t keyed = t.key_enabled & (texel == t.color_key);
    if constexpr (SELECT) {
      visible &= keyed ^ 1u;
    } else if (keyed != 0) {
      return;
    }
    if constexpr (!cfg.color()) {
      color = texel;
    } else {
      r = (intensity(varyings[c]) * ((texel >> 11) * 8u)) >> 16;
      g = (intensity(varyings[c + 1]) * (((texel >> 5) & 63u) * 4u)) >> 16;
      b = (intensity(varyings[c + 2]) * ((texel & 31u) * 8u)) >> 16;
    }
  } else if constexpr (cfg.color()) {
    r = (intensity(varyings[c]) * 255u) >> 16;
    g = (intensity(varyings[c + 1]) * 255u) >> 16;
    b = (intensity(varyings[c + 2]) * 255u) >> 16;
  } else if constexpr (cfg.light()) {
    r = g = b = light_level(varyings[l]) * 255u;
  }
  // r, g and b hold 8-bit channels (more when a varying exceeds 1.0).
  if constexpr (cfg.color() && cfg.light()) {
    const uint32_t level = light_level(varyings[l]);
    color = pack((level * r) >> 11, (level * g) >> 10, (level * b) >> 11);
  } else if constexpr (cfg.light() && !cfg.texture()) {
    color = pack(r >> 11, g >> 10, b >> 11);
  } else if constexpr (cfg.color()) {
    color = pack(r >> 3, g >> 2, b >> 3);
  }
  if constexpr (SELECT && (cfg.depth() || cfg.texture())) {
    t.color[i] = select(visible, color, t.color[i]);
  } else {
    t.color[i] = color;
  }
}

// The stage of each configuration on the buffers of render_state.
#define VESK_SHADE_PIXEL(name, key)                                                   \
  inline void shade_pixel_##name(ptrdiff_t i, int32_t z, const int32_t* varyings) { \
    PixelTarget target;                                                               \
    if (target.bind(ShaderConfig{key})) shade_pixel<key>(target, i, z, varyings);    \
  }
VESK_SHADER_CONFIGS(VESK_SHADE_PIXEL)
#undef VESK_SHADE_PIXEL
