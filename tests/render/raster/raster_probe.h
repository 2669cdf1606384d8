// Helpers shared by the rasterizer tests: drawing through the rasterizer
// object of render_state, and a probe texture that makes the interpolated u
// visible: 65537 texels in one row, texel c holding c, so a textured pixel
// stores the 16-bit fraction of its u exactly.
#pragma once

#include <cstdint>
#include <vector>

#include "render/pipeline/rasterizer.h"
#include "render/pipeline/render_state.h"
#include "render/pipeline/screen_vertex.h"

inline void draw_triangle(unsigned key, const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c) {
  render_state.rasterizer.install_shader(ShaderConfig{key});
  render_state.rasterizer.draw_triangle(&a, &b, &c);
}

inline void draw_line(unsigned key, const ScreenVertex& a, const ScreenVertex& b) {
  render_state.rasterizer.install_shader(ShaderConfig{key});
  render_state.rasterizer.draw_line(&a, &b);
}

inline void draw_point(unsigned key, const ScreenVertex& a) {
  render_state.rasterizer.install_shader(ShaderConfig{key});
  render_state.rasterizer.draw_point(&a);
}

inline void bind_probe_texture() {
  static std::vector<uint16_t> texels = [] {
    std::vector<uint16_t> t(65537);
    for (size_t c = 0; c < t.size(); ++c) t[c] = static_cast<uint16_t>(c);
    return t;
  }();
  render_state.texture = texels.data();
  render_state.texture_width = 65537;
  render_state.texture_height = 1;
  render_state.color_key_enabled = 0;
}

// Twice the signed area of a triangle as the routines take it (28.4).
inline int64_t twice_area(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c) {
  return (int64_t{c.y} - a.y) * (int64_t{a.x} - b.x) - (int64_t{a.y} - b.y) * (int64_t{c.x} - a.x);
}
