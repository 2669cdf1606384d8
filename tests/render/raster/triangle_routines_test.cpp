// Triangle routines: coverage against an edge-function reference on random
// triangles for every configuration and both fills, watertight shared edges,
// the area threshold, and the values the fills hand to the pixel stage.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "render/pipeline/render_state.h"
#include "tests/render/raster/guarded_target.h"
#include "tests/render/raster/raster_probe.h"

namespace {

constexpr int W = 64;
constexpr int H = 48;

// The pixels whose centre (16x, 16y in 28.4) a triangle covers, by 64-bit
// edge functions: inside, or exactly on a left edge or a flat top edge.
// Nothing unless twice the area is at least 16.
std::vector<uint8_t> reference_coverage(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c) {
  std::vector<uint8_t> mask(W * H, 0);
  if (twice_area(a, b, c) < 16) return mask;
  const ScreenVertex* v[3] = {&a, &b, &c};
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      bool inside = true;
      for (int e = 0; e < 3 && inside; ++e) {
        const ScreenVertex& p = *v[e];
        const ScreenVertex& q = *v[(e + 1) % 3];
        const int64_t dx = int64_t{q.x} - p.x, dy = int64_t{q.y} - p.y;
        const int64_t f = dy * (16 * x - int64_t{p.x}) - dx * (16 * y - int64_t{p.y});
        const bool top_left = dy > 0 || (dy == 0 && dx < 0);
        inside = f > 0 || (f == 0 && top_left);
      }
      mask[y * W + x] = inside;
    }
  }
  return mask;
}

std::string describe(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c) {
  return "triangle (" + std::to_string(a.x) + "," + std::to_string(a.y) + ") (" + std::to_string(b.x) + "," +
         std::to_string(b.y) + ") (" + std::to_string(c.x) + "," + std::to_string(c.y) + ")";
}

// Random triangles in 28.4 of four kinds: a few pixels wide, around and
// beyond the target, slivers, and spans of up to 2000 pixels. Most run
// counter-clockwise; some are left as they fall, so the other winding shows.
class TriangleSource {
 public:
  explicit TriangleSource(uint32_t seed) : rng_(seed) {}

  void next(ScreenVertex& a, ScreenVertex& b, ScreenVertex& c) {
    const int kind = pick(0, 3);
    auto point = [&](int lo, int hi) { return screen_vertex(pick(lo, hi), pick(lo, hi)); };
    if (kind == 0) {
      a = point(-48, 16 * W + 48);
      b = screen_vertex(a.x + pick(-60, 60), a.y + pick(-60, 60));
      c = screen_vertex(a.x + pick(-60, 60), a.y + pick(-60, 60));
    } else if (kind == 1) {
      a = point(-16 * W, 32 * W);
      b = point(-16 * W, 32 * W);
      c = point(-16 * W, 32 * W);
    } else if (kind == 2) {
      a = point(-16 * W, 32 * W);
      b = point(-16 * W, 32 * W);
      const int t = pick(0, 256);
      c = screen_vertex(a.x + static_cast<int>((int64_t{b.x} - a.x) * t / 256) + pick(-20, 20),
                        a.y + static_cast<int>((int64_t{b.y} - a.y) * t / 256) + pick(-20, 20));
    } else {
      a = point(-16000, 16000);
      b = point(-16000, 16000);
      c = point(-16000, 16000);
    }
    if (twice_area(a, b, c) < 0 && pick(0, 7) != 0) std::swap(b, c);
  }

  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

 private:
  std::mt19937 rng_;
};

class TriangleRoutines : public ::testing::Test {
 protected:
  void SetUp() override { target.bind(); }
  GuardedTarget target{W, H};
};

TEST_F(TriangleRoutines, CoverageMatchesTheEdgeFunctionReference) {
  TriangleSource source(1);
  for (int i = 0; i < 4000; ++i) {
    ScreenVertex a, b, c;
    source.next(a, b, c);
    target.clear(0, 0x7FFF);
    draw_triangle(0, a, b, c);
    ASSERT_EQ(target.mask_not(0), reference_coverage(a, b, c)) << describe(a, b, c);
    ASSERT_TRUE(target.sentinels_intact()) << describe(a, b, c);
  }
}

// Vertex values under which every configuration writes a non-zero colour
// and, with the depth test, the depth 100.
ScreenVertex bright(unsigned key, const ScreenVertex& at, int32_t w) {
  const ShaderConfig cfg{key};
  ScreenVertex v = at;
  v.z = 100 << 16;
  v.w = w;
  int k = 0;
  if (cfg.texture()) {
    v.varyings[k++] = w * 3;
    v.varyings[k++] = -w;
  }
  if (cfg.color()) {
    for (int i = 0; i < 3; ++i) v.varyings[k++] = 0x10000;
  }
  if (cfg.light()) v.varyings[k++] = 255 << 16;
  return v;
}

TEST_F(TriangleRoutines, EveryConfigurationOnBothFillsCoversTheSamePixels) {
  const std::vector<uint16_t> white(6 * 5, 0xFFFF);
  TriangleSource source(2);
  for (int i = 0; i < 150; ++i) {
    ScreenVertex a, b, c;
    source.next(a, b, c);
    const std::vector<uint8_t> expected = reference_coverage(a, b, c);
    const int32_t w[3] = {source.pick(0x8000, 0x40000), source.pick(0x8000, 0x40000), source.pick(0x8000, 0x40000)};
    for (unsigned key = 0; key < ShaderConfig::COUNT; ++key) {
      for (uint8_t subdivide : {0, 1}) {
        target.clear(0, 0x7FFF);
        render_state.rasterizer.subdivide = subdivide;
        bind_texture(const_cast<uint16_t*>(white.data()), 6, 5);
        draw_triangle(key, bright(key, a, w[0]), bright(key, b, w[1]), bright(key, c, w[2]));
        ASSERT_EQ(target.mask_not(0), expected) << describe(a, b, c) << " key " << key << " subdivide " << +subdivide;
        if (ShaderConfig{key}.depth()) {
          ASSERT_EQ(target.depth_mask_not(0x7FFF), expected) << describe(a, b, c) << " key " << key;
        }
        ASSERT_TRUE(target.sentinels_intact()) << describe(a, b, c) << " key " << key;
      }
    }
  }
}

// Fans around a centre (every inner edge shared by two triangles, random
// radii, centres on and off the target) draw no pixel twice, and together
// exactly the pixels of their triangles' reference coverage.
TEST_F(TriangleRoutines, SharedEdgesDrawEveryPixelOnce) {
  TriangleSource source(3);
  for (int fan = 0; fan < 120; ++fan) {
    const ScreenVertex centre = screen_vertex(source.pick(-200, 16 * W + 200), source.pick(-200, 16 * H + 200));
    const int spokes = source.pick(3, 12);
    const double scale = fan % 3 == 0 ? 3000.0 : 600.0;
    std::vector<ScreenVertex> rim;
    for (int s = 0; s < spokes; ++s) {
      // Angles fall as the spokes go round, which keeps each triangle
      // (centre, rim[s], rim[s + 1]) counter-clockwise on the screen.
      const double angle = -2.0 * M_PI * (s + 0.1 * source.pick(0, 8)) / spokes;
      const double radius = scale * (0.2 + 0.1 * source.pick(0, 8));
      rim.push_back(screen_vertex(centre.x + static_cast<int>(radius * std::cos(angle)),
                                  centre.y + static_cast<int>(radius * std::sin(angle))));
    }
    std::vector<int> count(W * H, 0);
    std::vector<uint8_t> expected(W * H, 0);
    for (int s = 0; s < spokes; ++s) {
      const ScreenVertex& b = rim[s];
      const ScreenVertex& c = rim[(s + 1) % spokes];
      target.clear(0, 0x7FFF);
      draw_triangle(0, centre, b, c);
      const std::vector<uint8_t> drawn = target.mask_not(0);
      const std::vector<uint8_t> reference = reference_coverage(centre, b, c);
      for (int p = 0; p < W * H; ++p) {
        count[p] += drawn[p];
        expected[p] |= reference[p];
      }
    }
    for (int p = 0; p < W * H; ++p) {
      ASSERT_LE(count[p], 1) << "fan " << fan << " pixel " << p % W << "," << p / W;
      ASSERT_EQ(count[p], expected[p]) << "fan " << fan << " pixel " << p % W << "," << p / W;
    }
  }
}

TEST_F(TriangleRoutines, TwiceTheAreaMustReachSixteen) {
  struct Case {
    int32_t x2;
    bool counter_clockwise;
    bool drawn;
  };
  for (const Case& k : {Case{15, true, false}, Case{16, true, true}, Case{15, false, false}, Case{16, false, false}}) {
    for (uint8_t subdivide : {0, 1}) {
      target.clear(0, 0x7FFF);
      render_state.rasterizer.subdivide = subdivide;
      const ScreenVertex p0 = screen_vertex(0, 0), p1 = screen_vertex(0, 1), p2 = screen_vertex(k.x2, 0);
      if (k.counter_clockwise) {
        draw_triangle(0, p0, p1, p2);
      } else {
        draw_triangle(0, p0, p2, p1);
      }
      EXPECT_EQ(target.pixels_not(0).size(), k.drawn ? 1u : 0u) << "x2 " << k.x2 << " ccw " << k.counter_clockwise;
      if (k.drawn) {
        EXPECT_EQ(target.color(0, 0), 0xFFFF);
      }
    }
  }
}

// A triangle whose u and z change across it, drawn with the probe texture
// under tz: the colour holds u's fraction and the depth z >> 16.
struct ProbeTriangle {
  ScreenVertex a, b, c;
};

ProbeTriangle probe_triangle(int32_t wa, int32_t wb, int32_t wc) {
  ProbeTriangle t{screen_vertex(-5 * 16 - 7, 3 * 16 + 5, 10 << 16, {0x0CCC, 0}),
                  screen_vertex(30 * 16 + 3, 60 * 16 - 2, 3000 << 16, {0xE666, 0}),
                  screen_vertex(70 * 16 + 9, -4 * 16 + 1, 1500 << 16, {0x8000, 0})};
  t.a.w = wa;
  t.b.w = wb;
  t.c.w = wc;
  return t;
}

constexpr unsigned TZ = 9;

TEST_F(TriangleRoutines, ClipRectangleAndLineSkipLeaveTheDrawnValuesAsTheyAre) {
  struct Case {
    int x0, y0, x1, y1, skip_offset, skip_mask;
    bool affine_only;  // clipping columns moves the blocks of the subdivided fill
  };
  const Case cases[] = {
      {0, 17, W, 31, 0, 0, false}, {0, 0, W, H, 0, 1, false}, {0, 0, W, H, 1, 1, false},
      {0, 5, W, 40, 1, 3, false},  {9, 4, 40, 44, 0, 0, true},  {23, 0, 24, H, 0, 0, true},
  };
  for (uint8_t subdivide : {0, 1}) {
    target.bind();
    bind_probe_texture();
    render_state.rasterizer.subdivide = subdivide;
    const ProbeTriangle t = probe_triangle(0x10000, 0x28000, 0x18000);
    target.clear(0, 0x7FFF);
    draw_triangle(TZ, t.a, t.b, t.c);
    GuardedTarget full = target;
    for (const Case& k : cases) {
      if (k.affine_only && subdivide) continue;
      swr::RasterizerSubdivAffine& r = render_state.rasterizer;
      target.clear(0, 0x7FFF);
      r.set_viewport(k.x0, k.y0, k.x1 - k.x0, k.y1 - k.y0);
      r.line_skip_offset = k.skip_offset;
      r.line_skip_mask = k.skip_mask;
      draw_triangle(TZ, t.a, t.b, t.c);
      for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
          const bool kept = x >= k.x0 && x < k.x1 && y >= k.y0 && y < k.y1 && ((y + k.skip_offset) & k.skip_mask) == 0;
          ASSERT_EQ(target.color(x, y), kept ? full.color(x, y) : 0) << x << "," << y << " subdivide " << +subdivide;
          ASSERT_EQ(target.depth(x, y), kept ? full.depth(x, y) : 0x7FFF) << x << "," << y;
        }
      }
      ASSERT_TRUE(target.sentinels_intact());
    }
  }
}

// A right triangle over 64 x 64 pixels with u = y / 128 and z = x: powers of
// two all through, so both come out exact.
TEST_F(TriangleRoutines, ValuesLieOnThePlaneOfTheVertices) {
  bind_probe_texture();
  const ScreenVertex a = screen_vertex(0, 0, 0, {0, 0});
  const ScreenVertex b = screen_vertex(0, 64 * 16, 0, {0x8000, 0});
  const ScreenVertex c = screen_vertex(64 * 16, 0, 64 << 16, {0, 0});
  for (uint8_t subdivide : {0, 1}) {
    target.clear(0, 0x7FFF);
    render_state.rasterizer.subdivide = subdivide;
    draw_triangle(TZ, a, b, c);
    int drawn = 0;
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) {
        if (x + y >= 64) continue;
        ++drawn;
        ASSERT_EQ(target.color(x, y), y * 512) << x << "," << y;
        // The subdivided fill steps depth by 1/n in its last, shorter block.
        ASSERT_LE(target.depth(x, y), x);
        ASSERT_GE(target.depth(x, y), subdivide ? x - 1 : x) << x << "," << y;
      }
    }
    EXPECT_EQ(target.depths_not(0x7FFF).size(), static_cast<size_t>(drawn));
  }
}

// The exact values at a pixel centre: u interpolated linearly, u
// perspective-correct, and z.
struct ExactValues {
  double linear, perspective, depth;
};

ExactValues exact_values(const ProbeTriangle& t, double x, double y) {
  const ScreenVertex* v[3] = {&t.a, &t.b, &t.c};
  const double area = static_cast<double>(twice_area(t.a, t.b, t.c));
  ExactValues e{0, 0, 0};
  double over_w = 0, one_over_w = 0;
  for (int i = 0; i < 3; ++i) {
    const ScreenVertex& p = *v[(i + 1) % 3];
    const ScreenVertex& q = *v[(i + 2) % 3];
    const double lambda = ((p.y - 16.0 * y) * (q.x - p.x) - (q.y - p.y) * (p.x - 16.0 * x)) / area;
    e.linear += lambda * v[i]->varyings[0];
    over_w += lambda * v[i]->varyings[0] / v[i]->w;
    one_over_w += lambda / v[i]->w;
    e.depth += lambda * v[i]->z / 65536.0;
  }
  e.perspective = over_w / one_over_w;
  return e;
}

// The subdivided fill is exact at both ends of every 16-pixel block of a row
// (counted from the row's first pixel) and linear between them; the affine
// fill is linear in screen space.
TEST_F(TriangleRoutines, SubdividedFillCorrectsForPerspective) {
  bind_probe_texture();
  const ProbeTriangle t = probe_triangle(0x10000, 0x40000, 0x20000);
  for (uint8_t subdivide : {0, 1}) {
    target.clear(0, 0x7FFF);
    render_state.rasterizer.subdivide = subdivide;
    draw_triangle(TZ, t.a, t.b, t.c);
    double worst = 0, widest_gap = 0;
    for (int y = 0; y < H; ++y) {
      int first = W, last = -1;
      for (int x = 0; x < W; ++x) {
        if (target.depth(x, y) == 0x7FFF) continue;
        first = std::min(first, x);
        last = x;
      }
      for (int x = first; x <= last; ++x) {
        const ExactValues e = exact_values(t, x, y);
        double expected = e.linear;
        if (subdivide) {
          const int start = first + (x - first) / 16 * 16;
          const int n = std::min(16, last + 1 - start);
          const double u0 = exact_values(t, start, y).perspective, u1 = exact_values(t, start + n, y).perspective;
          expected = u0 + (u1 - u0) * (x - start) / n;
        }
        worst = std::max(worst, std::abs(target.color(x, y) - expected));
        widest_gap = std::max(widest_gap, std::abs(e.perspective - e.linear));
        ASSERT_NEAR(target.depth(x, y), e.depth, 3.0) << x << "," << y << " subdivide " << +subdivide;
      }
    }
    // The 8.24 reciprocal of the area and the 16.16 1/w bound the precision.
    EXPECT_LT(worst, subdivide ? 300 : 64) << "subdivide " << +subdivide;
    EXPECT_GT(widest_gap, 10000);
  }
}

// The subdivided fill takes triangles whose twice-area reaches the
// threshold; smaller ones take the affine fill.
TEST_F(TriangleRoutines, AreaThresholdChoosesTheFill) {
  bind_probe_texture();
  const ProbeTriangle t = probe_triangle(0x10000, 0x40000, 0x20000);
  const int32_t area = static_cast<int32_t>(twice_area(t.a, t.b, t.c));
  auto drawn = [&](uint8_t subdivide, int32_t min_area) {
    render_state.rasterizer.subdivide = subdivide;
    render_state.rasterizer.subdivide_min_area = min_area;
    target.clear(0, 0x7FFF);
    draw_triangle(TZ, t.a, t.b, t.c);
    return target.colors();
  };
  const std::vector<uint16_t> affine = drawn(0, 0), subdivided = drawn(1, 0);
  EXPECT_NE(affine, subdivided);
  EXPECT_EQ(drawn(1, area), subdivided);
  EXPECT_EQ(drawn(1, area + 1), affine);
  EXPECT_EQ(drawn(0, -5), affine);
}

// With r = g = b = 1.0 (affine fill) or any light, the textured stages
// store the texel as t does: same pixels, same colour key.
TEST_F(TriangleRoutines, FullColourAndAnyLightLeaveTheTexel) {
  std::mt19937 rng(5);
  std::vector<uint16_t> texels(7 * 5);
  for (uint16_t& t : texels) t = static_cast<uint16_t>(rng() % 4 == 0 ? 0xF810 : rng());
  TriangleSource source(6);
  for (int i = 0; i < 200; ++i) {
    ScreenVertex a, b, c;
    source.next(a, b, c);
    ScreenVertex* v[3] = {&a, &b, &c};
    for (ScreenVertex* p : v) {
      p->w = source.pick(0x8000, 0x30000);
      p->varyings[0] = source.pick(-0x30000, 0x30000);
      p->varyings[1] = source.pick(-0x30000, 0x30000);
    }
    for (uint8_t subdivide : {0, 1}) {
      render_state.rasterizer.subdivide = subdivide;
      bind_texture(texels.data(), 7, 5);
      set_color_key(0xF810, 1);
      target.clear(0, 0x7FFF);
      draw_triangle(8, a, b, c);
      const std::vector<uint16_t> texel_colors = target.colors();
      auto with = [&](unsigned key, std::initializer_list<int32_t> extra) {
        ScreenVertex m[3] = {a, b, c};
        for (ScreenVertex& p : m) {
          int k = 2;
          for (int32_t e : extra) p.varyings[k++] = e == -1 ? source.pick(-0x1000000, 0x1000000) : e;
        }
        target.clear(0, 0x7FFF);
        draw_triangle(key, m[0], m[1], m[2]);
        return target.colors() == texel_colors;
      };
      ASSERT_TRUE(with(10, {-1})) << describe(a, b, c) << " tl, subdivide " << +subdivide;
      if (!subdivide) {
        ASSERT_TRUE(with(12, {0x10000, 0x10000, 0x10000})) << describe(a, b, c) << " tc";
      }
    }
  }
}

}  // namespace
