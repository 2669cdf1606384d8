// The rasterizer object of the pipeline (namespace swr).
//
// The vertex pipeline hands finished points, lines and triangles to a
// rasterizer through swr::IRasterizer. The one concrete rasterizer,
// swr::RasterizerSubdivAffine, lives by value inside render_state and draws
// nothing itself: it holds the clip rectangle (columns clip_x0 .. clip_x1 - 1,
// rows clip_y0 .. clip_y1 - 1), the line-skip test, the varying count and the
// switch of the subdivided fill path, and forwards each primitive to the
// routine installed for the draw's shader configuration (a null routine drops
// the primitive).
#pragma once

#include <cstdint>

#include "render/pipeline/screen_vertex.h"
#include "render/pipeline/shader_config.h"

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
  virtual void draw_triangle(const ScreenVertex* p0, const ScreenVertex* p1, const ScreenVertex* p2) = 0;
  virtual void draw_line(const ScreenVertex* start, const ScreenVertex* end) = 0;
  virtual void draw_point(const ScreenVertex* point) = 0;
};

class RasterizerTemplateShaderBase : public IRasterizer {
 public:
  using LineRoutine = void (RasterizerTemplateShaderBase::*)(const ScreenVertex*, const ScreenVertex*);
  using PointRoutine = void (RasterizerTemplateShaderBase::*)(const ScreenVertex*);

  int32_t num_varyings = 0;  // varyings of the installed configuration, 0..6
  LineRoutine line_routine = nullptr;
  PointRoutine point_routine = nullptr;

  constexpr RasterizerTemplateShaderBase() = default;
  int32_t varying_count() const override { return num_varyings; }
  // The clip rectangle: max(x, 0), max(y, 0), max(x + width, 0),
  // max(y + height, 0). No upper limit: the front end's set_viewport also
  // keeps it inside the bound buffers.
  void set_viewport(int32_t x, int32_t y, int32_t width, int32_t height) override;
  void draw_line(const ScreenVertex* start, const ScreenVertex* end) override {
    if (line_routine) (this->*line_routine)(start, end);
  }
  void draw_point(const ScreenVertex* point) override {
    if (point_routine) (this->*point_routine)(point);
  }
  // Installs the line and point routines and the varying count of `config`;
  // the triangle routine stays.
  void install_shader_base(ShaderConfig config);

  // The members of every configuration: lines (render/raster) and points.
#define VESK_BASE_MEMBERS(name, key)                                         \
  void draw_line_##name(const ScreenVertex* start, const ScreenVertex* end); \
  void draw_point_##name(const ScreenVertex* point);                         \
  void install_shader_base_##name() { install_shader_base(ShaderConfig{key}); }
  VESK_SHADER_CONFIGS(VESK_BASE_MEMBERS)
#undef VESK_BASE_MEMBERS
};

class RasterizerSubdivAffine : public RasterizerTemplateShaderBase {
 public:
  using TriangleRoutine = void (RasterizerSubdivAffine::*)(const ScreenVertex*, const ScreenVertex*,
                                                           const ScreenVertex*);

  TriangleRoutine triangle_routine = nullptr;
  uint8_t subdivide = 1;           // subdivided (span-based) fill path switch
  int32_t subdivide_min_area = 0;  // smallest twice-area, 28.4 x 28.4, taking that path

  constexpr RasterizerSubdivAffine() = default;
  void draw_triangle(const ScreenVertex* p0, const ScreenVertex* p1, const ScreenVertex* p2) override {
    if (triangle_routine) (this->*triangle_routine)(p0, p1, p2);
  }
  // Installs the triangle, line and point routines and the varying count of
  // `config`.
  void install_shader(ShaderConfig config);

  // The triangle routines of every configuration (render/raster).
#define VESK_TRIANGLE_MEMBERS(name, key)                                                          \
  void draw_triangle_##name(const ScreenVertex* p0, const ScreenVertex* p1, const ScreenVertex* p2); \
  void install_shader_##name() { install_shader(ShaderConfig{key}); }
  VESK_SHADER_CONFIGS(VESK_TRIANGLE_MEMBERS)
#undef VESK_TRIANGLE_MEMBERS
};

// The routines of one configuration, as the draw dispatch installs them.
struct ShaderRoutines {
  RasterizerSubdivAffine::TriangleRoutine triangle;
  RasterizerTemplateShaderBase::LineRoutine line;
  RasterizerTemplateShaderBase::PointRoutine point;
};
// The routine table of the rasterizer, one entry per configuration key
// (render/raster).
extern const ShaderRoutines SHADER_ROUTINES[ShaderConfig::COUNT];

}  // namespace swr
