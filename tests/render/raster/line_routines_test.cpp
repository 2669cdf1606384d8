// Line routines: the pixels of a walk, the values it carries, shared ends of
// a polyline, and clipping and line skip that only leave pixels out.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "render/pipeline/render_state.h"
#include "tests/render/raster/guarded_target.h"
#include "tests/render/raster/raster_probe.h"

namespace {

using Pixels = std::set<std::pair<int, int>>;

constexpr int W = 40;
constexpr int H = 30;
constexpr int O = 10;  // the origin of the cases, in pixels
constexpr unsigned TZ = 9;

class LineRoutines : public ::testing::Test {
 protected:
  void SetUp() override { target.bind(); }

  // Draws a line between 28.4 points given relative to the origin pixel.
  void line(unsigned key, int x0, int y0, int x1, int y1, int32_t z0 = 0, int32_t z1 = 0, int32_t u0 = 0,
            int32_t u1 = 0) {
    draw_line(key, screen_vertex(16 * O + x0, 16 * O + y0, z0, {u0, 0}), screen_vertex(16 * O + x1, 16 * O + y1, z1, {u1, 0}));
  }

  Pixels drawn() const {
    Pixels pixels;
    for (auto [x, y] : target.depths_not(0x7FFF)) pixels.insert({x - O, y - O});
    return pixels;
  }

  GuardedTarget target{W, H};
};

TEST_F(LineRoutines, PixelsOfTheWalk) {
  struct Case {
    int x0, y0, x1, y1;  // 28.4
    Pixels expected;
  };
  const Case cases[] = {
      {0, 0, 64, 16, {{1, 0}, {2, 0}, {3, 0}, {4, 1}}},
      {0, 16, 64, 0, {{1, 0}, {2, 0}, {3, 0}, {4, 0}}},
      {0, 0, 48, 48, {{1, 1}, {2, 2}, {3, 3}}},
      {0, 0, 48, 0, {{1, 0}, {2, 0}, {3, 0}}},
      {48, 0, 0, 0, {{2, 0}, {1, 0}, {0, 0}}},
      {0, 0, 48, 16, {{1, 0}, {2, 0}, {3, 1}}},
      {0, 0, 48, -16, {{1, -1}, {2, -1}, {3, -1}}},
      {0, 0, 0, -48, {{0, -1}, {0, -2}, {0, -3}}},
      {0, 0, 16, 0, {{1, 0}}},
      {16, 16, 31, 31, {}},
      {-80, -80, -66, -66, {}},
      {15, 15, 16, 16, {{1, 1}}},
      {-1, 0, 16, 0, {{0, 0}, {1, 0}}},
  };
  for (const Case& k : cases) {
    target.clear(0, 0x7FFF);
    line(1, k.x0, k.y0, k.x1, k.y1);
    EXPECT_EQ(drawn(), k.expected) << k.x0 << "," << k.y0 << " -> " << k.x1 << "," << k.y1;
  }
}

// z and u (through the probe texture) take start + floor(k * change / n) at
// step k.
TEST_F(LineRoutines, ValuesStepByTheFloorOfTheirShare) {
  bind_probe_texture();
  struct Value {
    int x, y, value;
  };
  struct Case {
    int x1, y1;  // 28.4, from (0, 0)
    int32_t change;
    std::vector<Value> expected;
  };
  const Case cases[] = {
      {48, 0, 10, {{1, 0, 3}, {2, 0, 6}, {3, 0, 10}}},
      {48, 0, -10, {{1, 0, -4}, {2, 0, -7}, {3, 0, -10}}},
      {0, 48, 10, {{0, 1, 3}, {0, 2, 6}, {0, 3, 10}}},
      {0, -48, -10, {{0, -1, -4}, {0, -2, -7}, {0, -3, -10}}},
      {-64, 16, 7, {{-1, 0, 1}, {-2, 0, 3}, {-3, 0, 5}, {-4, 1, 7}}},
  };
  for (const Case& k : cases) {
    target.clear(0, 0x7FFF);
    line(TZ, 0, 0, k.x1, k.y1, 100 << 16, (100 + k.change) << 16, 0x4000, 0x4000 + k.change);
    EXPECT_EQ(drawn().size(), k.expected.size());
    for (const Value& v : k.expected) {
      EXPECT_EQ(target.depth(O + v.x, O + v.y), 100 + v.value) << k.x1 << "," << k.y1 << " at " << v.x << "," << v.y;
      EXPECT_EQ(target.color(O + v.x, O + v.y), 0x4000 + v.value) << k.x1 << "," << k.y1 << " at " << v.x << "," << v.y;
    }
  }
}

TEST_F(LineRoutines, APolylineDrawsItsSharedEndOnce) {
  target.clear(0, 0x7FFF);
  line(1, 0, 0, 80, 32);
  const Pixels first = drawn();
  target.clear(0, 0x7FFF);
  line(1, 80, 32, 16, 96);
  const Pixels second = drawn();
  EXPECT_TRUE(first.count({5, 2}));
  for (const auto& p : second) EXPECT_FALSE(first.count(p)) << p.first << "," << p.second;
}

// A clip rectangle near either end of the 32-bit range, far from any line:
// the step counts it gives do not fit 32 bits, and nothing is drawn.
TEST_F(LineRoutines, AClipRectangleNearTheEndsOfTheRangeDrawsNothing) {
  constexpr int32_t top = INT32_MAX, bottom = INT32_MIN;
  struct Band {
    int32_t from, to;  // clip columns or rows from .. to - 1
  };
  struct Line {
    int x0, y0, x1, y1;  // pixels
  };
  const Band bands[] = {{top - 16, top - 1}, {top - 1, top}, {bottom, bottom + 16}, {bottom, bottom + 1}};
  const Line lines[] = {{-100, 5, 100, 5}, {100, 5, -100, 5}, {5, -100, 5, 100}, {5, 100, 5, -100}, {-100, -90, 100, 80}};
  for (const Band& band : bands) {
    for (const bool across_x : {true, false}) {
      for (const Line& l : lines) {
        target.clear(0, 0x7FFF);
        swr::RasterizerSubdivAffine& r = render_state.rasterizer;
        r.set_viewport(0, 0, W, H);
        if (across_x) {
          r.clip_x0 = band.from;
          r.clip_x1 = band.to;
        } else {
          r.clip_y0 = band.from;
          r.clip_y1 = band.to;
        }
        draw_line(1, screen_vertex(16 * l.x0, 16 * l.y0, 0), screen_vertex(16 * l.x1, 16 * l.y1, 0));
        ASSERT_TRUE(target.sentinels_intact());
        EXPECT_TRUE(target.pixels_not(0).empty())
            << band.from << ".." << band.to << (across_x ? " columns " : " rows ") << l.x0 << "," << l.y0;
      }
    }
  }
}

// Random lines from far outside the target: every configuration draws the
// same pixels, inside the target only; a smaller clip rectangle or the line
// skip leaves the pixels they keep exactly as they were.
TEST_F(LineRoutines, ClipRectangleAndLineSkipOnlyLeavePixelsOut) {
  std::mt19937 rng(7);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::vector<uint16_t> texels(5 * 3);
  for (uint16_t& t : texels) t = static_cast<uint16_t>(rng() | 1);
  for (int i = 0; i < 150; ++i) {
    ScreenVertex a = screen_vertex(pick(-400, 16 * W + 400), pick(-400, 16 * H + 400), pick(0, 0x7FFF) << 8);
    ScreenVertex b = screen_vertex(pick(-400, 16 * W + 400), pick(-400, 16 * H + 400), pick(0, 0x7FFF) << 8);
    for (int k = 0; k < 6; ++k) {
      a.varyings[k] = pick(-0x20000, 0x20000) * 8;
      b.varyings[k] = pick(-0x20000, 0x20000) * 8;
    }
    Pixels plain;
    for (unsigned key = 0; key < ShaderConfig::COUNT; ++key) {
      target.bind();
      bind_texture(texels.data(), 5, 3);
      target.clear(0, 0x7FFF);
      draw_line(key, a, b);
      ASSERT_TRUE(target.sentinels_intact());
      if (key == 0) plain = target.pixels_not(0);
      if (key == 1 || key == 15) {
        ASSERT_EQ(target.depths_not(0x7FFF), plain) << "key " << key;
      }
      const GuardedTarget full = target;
      struct Clip {
        int x0, y0, x1, y1, offset, mask;
      };
      for (const Clip& c : {Clip{7, 3, 30, 25, 0, 0}, Clip{0, 0, W, H, 0, 1}, Clip{0, 0, W, H, 1, 1}}) {
        target.clear(0, 0x7FFF);
        render_state.rasterizer.set_viewport(c.x0, c.y0, c.x1 - c.x0, c.y1 - c.y0);
        render_state.rasterizer.line_skip_offset = c.offset;
        render_state.rasterizer.line_skip_mask = c.mask;
        draw_line(key, a, b);
        for (int y = 0; y < H; ++y) {
          for (int x = 0; x < W; ++x) {
            const bool kept = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1 && ((y + c.offset) & c.mask) == 0;
            ASSERT_EQ(target.color(x, y), kept ? full.color(x, y) : 0) << "key " << key;
            ASSERT_EQ(target.depth(x, y), kept ? full.depth(x, y) : 0x7FFF) << "key " << key;
          }
        }
      }
    }
  }
}

}  // namespace
