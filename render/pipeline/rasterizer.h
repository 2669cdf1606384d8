// The rasterizer object of the pipeline (namespace swr).
//
// The vertex pipeline hands finished points, lines and triangles to a
// rasterizer through swr::IRasterizer. The one concrete rasterizer,
// swr::RasterizerSubdivAffine, lives by value inside render_state. It holds
// the clip rectangle (columns clip_x0 .. clip_x1 - 1, rows clip_y0 ..
// clip_y1 - 1), the line-skip test and the switch of the subdivided fill
// path; the routines of each shader configuration are installed into it per
// draw.
#pragma once

#include <cstdint>

namespace swr {

class IRasterizer {
 public:
  int32_t clip_x0 = 0;
  int32_t clip_y0 = 0;
  int32_t clip_x1 = 0;  // exclusive
  int32_t clip_y1 = 0;  // exclusive
  int32_t line_skip_offset = 0;
  int32_t line_skip_mask = 0;  // row y is drawn when ((y + offset) & mask) == 0

  constexpr IRasterizer() = default;
  virtual ~IRasterizer() = default;
  virtual int32_t varying_count() const = 0;
  virtual void set_viewport(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
};

class RasterizerTemplateShaderBase : public IRasterizer {
 public:
  int32_t num_varyings = 0;  // varyings of the installed configuration, 0..6

  constexpr RasterizerTemplateShaderBase() = default;
  int32_t varying_count() const override { return num_varyings; }
  // The clip rectangle: max(x, 0), max(y, 0), max(x + width, 0),
  // max(y + height, 0). No upper limit: the front end's set_viewport also
  // keeps it inside the bound buffers.
  void set_viewport(int32_t x, int32_t y, int32_t width, int32_t height) override;
};

class RasterizerSubdivAffine : public RasterizerTemplateShaderBase {
 public:
  uint8_t subdivide = 1;           // subdivided (span-based) fill path switch
  int32_t subdivide_min_area = 0;  // smallest twice-area, 28.4 x 28.4, taking that path

  constexpr RasterizerSubdivAffine() = default;
};

}  // namespace swr
