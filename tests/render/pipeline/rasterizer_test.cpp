// The rasterizer object: forwarding to the installed routines, the routine
// table with a member for every configuration, the varying count and the
// clip rectangle.
#include "render/pipeline/rasterizer.h"

#include <gtest/gtest.h>

#include "render/pipeline/pixel_stage.h"
#include "tests/render/raster/guarded_target.h"
#include "tests/render/raster/raster_probe.h"

namespace {

struct Members {
  // The triangle routines belong to the subdividing class and the line and point routines to its
  // base, so the pointer types differ.
  void (swr::RasterizerSubdivAffine::*install)();
  swr::RasterizerSubdivAffine::TriangleRoutine triangle;
  swr::RasterizerTemplateShaderBase::LineRoutine line;
  swr::RasterizerTemplateShaderBase::PointRoutine point;
};
#define VESK_MEMBERS(name, key)                                                                      \
  {&swr::RasterizerSubdivAffine::install_shader_##name, &swr::RasterizerSubdivAffine::draw_triangle_##name, \
   &swr::RasterizerTemplateShaderBase::draw_line_##name, &swr::RasterizerTemplateShaderBase::draw_point_##name},
// The test below indexes this array by key, so VESK_SHADER_CONFIGS has to list the configurations
// in ascending key order without gaps; the macro itself ignores its key argument.
const Members MEMBERS[] = {VESK_SHADER_CONFIGS(VESK_MEMBERS)};
#undef VESK_MEMBERS

TEST(Rasterizer, AFreshObjectDrawsNothing) {
  GuardedTarget target(8, 8);
  target.bind();
  swr::RasterizerSubdivAffine r;
  // With a target bound and an open clip rectangle, nothing but the missing routines can keep the
  // pixels empty.
  r.set_viewport(0, 0, 8, 8);
  const ScreenVertex a = screen_vertex(0, 0), b = screen_vertex(0, 64), c = screen_vertex(64, 0);
  r.draw_triangle(&a, &b, &c);
  r.draw_line(&a, &c);
  r.draw_point(&b);
  EXPECT_TRUE(target.pixels_not(0).empty());
  EXPECT_EQ(r.varying_count(), 0);
}

// Every configuration installs its own named members, and each of them
// draws: a triangle, a line and a point with constant varyings store exactly
// what the configuration's pixel stage stores for those values.
TEST(Rasterizer, EveryConfigurationHasItsRoutines) {
  // The one-pixel target receives the direct call of the pixel stage, which supplies the expected
  // colour for the large one.
  GuardedTarget target(8, 8), stage(1, 1);
  uint16_t texels[6] = {0x1234, 0x4321, 0xBEEF, 0x0F0F, 0x7777, 0x0001};
  for (unsigned key = 0; key < ShaderConfig::COUNT; ++key) {
    const ShaderConfig cfg{key};
    swr::RasterizerSubdivAffine& r = render_state.rasterizer;
    // r refers to the global rasterizer, so this assignment clears the routines and settings left
    // by the previous key.
    r = swr::RasterizerSubdivAffine{};
    const Members& members = MEMBERS[key];
    (r.*members.install)();
    EXPECT_TRUE(r.triangle_routine == members.triangle && r.triangle_routine == swr::SHADER_ROUTINES[key].triangle)
        << key;
    EXPECT_TRUE(r.line_routine == members.line && r.line_routine == swr::SHADER_ROUTINES[key].line) << key;
    EXPECT_TRUE(r.point_routine == members.point && r.point_routine == swr::SHADER_ROUTINES[key].point) << key;
    EXPECT_EQ(r.varying_count(), cfg.varyings()) << key;

    // The configurations read the same slots differently: for l the first value is the light, for
    // t it is u, and for tcl the sixth is the light.
    ScreenVertex v = screen_vertex(0, 0, 3 << 16, {0x4000, 0x8000, 0x9000, 0xC000, 0x5000, 100 << 16});
    int32_t varyings[8];
    std::copy(std::begin(v.varyings), std::end(v.varyings), varyings);
    stage.bind();
    bind_texture(texels, 3, 2);
    stage.clear(0, 0x7FFF);
    switch (key) {
#define VESK_STAGE_CASE(name, k) \
  case k:                        \
    shade_pixel_##name(0, v.z, varyings); \
    break;
      VESK_SHADER_CONFIGS(VESK_STAGE_CASE)
#undef VESK_STAGE_CASE
    }
    const uint16_t expected = stage.color(0, 0);

    auto at = [&](int x, int y) {
      ScreenVertex p = v;
      // Whole pixels become 28.4 positions.
      p.x = 16 * x;
      p.y = 16 * y;
      return p;
    };
    // Drawing goes to the buffers bound last, so this has to follow the reference pass.
    target.bind();
    bind_texture(texels, 3, 2);
    (r.*members.install)();
    const ScreenVertex a = at(0, 0), b = at(0, 4), c = at(4, 0), d = at(7, 7), e = at(7, 5);
    r.draw_triangle(&a, &b, &c);
    r.draw_line(&d, &e);
    r.draw_point(&d);
    // The first three pixels belong to the triangle, (7, 6) is reached by the line alone, and (7,
    // 7) is where the point lands. With constant varyings, all must match the one expected colour.
    for (auto [x, y] : {std::pair{0, 0}, std::pair{3, 0}, std::pair{0, 3}, std::pair{7, 6}, std::pair{7, 7}}) {
      EXPECT_EQ(target.color(x, y), expected) << "key " << key << " at " << x << "," << y;
      if (cfg.depth()) {
        EXPECT_EQ(target.depth(x, y), 3);
      }
    }
  }
}

TEST(Rasterizer, VaryingCountAndInstallingTheBaseRoutines) {
  swr::RasterizerSubdivAffine r;
  r.install_shader_tc();
  // Two texture coordinates and three colour channels make 5, and light adds a sixth. Depth is no
  // varying, so z alone counts 0.
  EXPECT_EQ(r.varying_count(), 5);
  r.install_shader_tclz();
  EXPECT_EQ(r.varying_count(), 6);
  r.install_shader_z();
  EXPECT_EQ(r.varying_count(), 0);
  r.install_shader_tz();
  // The base installer replaces the line and point routines but leaves the triangle routine of tz
  // in place. The count is 2 for either configuration.
  r.install_shader_base_t();
  EXPECT_TRUE(r.triangle_routine == &swr::RasterizerSubdivAffine::draw_triangle_tz);
  EXPECT_TRUE(r.line_routine == &swr::RasterizerTemplateShaderBase::draw_line_t);
  EXPECT_TRUE(r.point_routine == &swr::RasterizerTemplateShaderBase::draw_point_t);
  EXPECT_EQ(r.varying_count(), 2);
}

TEST(Rasterizer, ClipRectangleOfTheViewport) {
  swr::RasterizerSubdivAffine r;
  // The right edge is -5 + 20 = 15. The bottom is 10 - 30 = -20, raised to 0, which lies above
  // clip_y0 and leaves an empty rectangle.
  r.set_viewport(-5, 10, 20, -30);
  EXPECT_EQ(r.clip_x0, 0);
  EXPECT_EQ(r.clip_y0, 10);
  EXPECT_EQ(r.clip_x1, 15);
  EXPECT_EQ(r.clip_y1, 0);
}

}  // namespace
