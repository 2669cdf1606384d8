// A render target for rasterizer tests: the colour and depth buffers of a
// width x height target sit inside a larger block, GUARD pixels of sentinel
// on every side (the pitch includes the side guards), so a write outside the
// clip rectangle shows as a changed sentinel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <set>
#include <utility>
#include <vector>

#include "render/pipeline/render_state.h"
#include "render/pipeline/screen_vertex.h"

class GuardedTarget {
 public:
  static constexpr int GUARD = 24;
  static constexpr uint16_t COLOR_SENTINEL = 0x5A5A;
  static constexpr int16_t DEPTH_SENTINEL = 0x2A2A;

  GuardedTarget(int width, int height)
      : width_(width),
        height_(height),
        pitch_(width + 2 * GUARD),
        color_(static_cast<size_t>(pitch_) * (height + 2 * GUARD), COLOR_SENTINEL),
        depth_(color_.size(), DEPTH_SENTINEL) {
    clear(0, 0x7FFF);
  }

  int width() const { return width_; }
  int height() const { return height_; }

  // Binds the target to render_state with the whole target as the clip
  // rectangle, no texture, the colour key off and the affine fill path.
  void bind() {
    render_state.color_buffer = &color_[origin()];
    render_state.depth_buffer = &depth_[origin()];
    render_state.pitch = pitch_;
    render_state.rows = height_;
    render_state.texture = nullptr;
    render_state.texture_width = render_state.texture_height = 0;
    render_state.color_key_enabled = 0;
    swr::RasterizerSubdivAffine& r = render_state.rasterizer;
    r.set_viewport(0, 0, width_, height_);
    r.line_skip_offset = r.line_skip_mask = 0;
    r.subdivide = 0;
    r.subdivide_min_area = 0;
  }

  void clear(uint16_t color, int16_t depth) {
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        color_[at(x, y)] = color;
        depth_[at(x, y)] = depth;
      }
    }
  }

  uint16_t color(int x, int y) const { return color_[at(x, y)]; }
  int16_t depth(int x, int y) const { return depth_[at(x, y)]; }
  uint16_t& color_ref(int x, int y) { return color_[at(x, y)]; }
  int16_t& depth_ref(int x, int y) { return depth_[at(x, y)]; }

  // The pixels whose colour differs from `background`.
  std::set<std::pair<int, int>> pixels_not(uint16_t background) const {
    std::set<std::pair<int, int>> drawn;
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        if (color(x, y) != background) drawn.insert({x, y});
      }
    }
    return drawn;
  }

  // One byte per pixel, row after row: 1 where the colour differs from
  // `background`.
  std::vector<uint8_t> mask_not(uint16_t background) const {
    std::vector<uint8_t> mask(static_cast<size_t>(width_) * height_);
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) mask[static_cast<size_t>(y) * width_ + x] = color(x, y) != background;
    }
    return mask;
  }

  // 1 where the depth differs from `background`.
  std::vector<uint8_t> depth_mask_not(int16_t background) const {
    std::vector<uint8_t> mask(static_cast<size_t>(width_) * height_);
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) mask[static_cast<size_t>(y) * width_ + x] = depth(x, y) != background;
    }
    return mask;
  }

  // The colours of the target, row after row.
  std::vector<uint16_t> colors() const {
    std::vector<uint16_t> all;
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) all.push_back(color(x, y));
    }
    return all;
  }

  // The pixels whose depth differs from `background`.
  std::set<std::pair<int, int>> depths_not(int16_t background) const {
    std::set<std::pair<int, int>> drawn;
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        if (depth(x, y) != background) drawn.insert({x, y});
      }
    }
    return drawn;
  }

  // True when no sentinel around the target has changed.
  bool sentinels_intact() const {
    for (int y = -GUARD; y < height_ + GUARD; ++y) {
      for (int x = -GUARD; x < width_ + GUARD; ++x) {
        if (x >= 0 && x < width_ && y >= 0 && y < height_) continue;
        if (color_[at(x, y)] != COLOR_SENTINEL || depth_[at(x, y)] != DEPTH_SENTINEL) return false;
      }
    }
    return true;
  }

 private:
  size_t origin() const { return static_cast<size_t>(GUARD) * pitch_ + GUARD; }
  size_t at(int x, int y) const { return origin() + static_cast<ptrdiff_t>(y) * pitch_ + x; }

  int width_;
  int height_;
  int pitch_;
  std::vector<uint16_t> color_;
  std::vector<int16_t> depth_;
};

// A projected vertex at 28.4 position (x, y) with window depth z and the
// given varyings; w is 1.0.
inline ScreenVertex screen_vertex(int32_t x, int32_t y, int32_t z = 0, std::initializer_list<int32_t> varyings = {}) {
  ScreenVertex v{x, y, z, 0x10000, {}};
  int k = 0;
  for (int32_t value : varyings) v.varyings[k++] = value;
  return v;
}
