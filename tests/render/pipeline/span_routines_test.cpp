// Span routines: rows of the subdivided fill in blocks of 16 pixels, against
// a reference that computes every pixel on its own from the block it lies
// in. Under tz with the probe texture a pixel shows u's fraction and z >> 16.
#include "render/pipeline/span_routines.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/render/raster/guarded_target.h"
#include "tests/render/raster/raster_probe.h"

namespace {

constexpr int W = 48;

struct Span {
  int left_x, right_x, clip_x0, clip_x1;
  int32_t q, dq, z, dz, uq, duq;  // at the left edge's column, and per pixel
};

struct Pixel {
  int32_t u, z;
};

int32_t div16(int32_t v) { return (v < 0 ? v + 15 : v) >> 4; }

// Pixel x of the span: blocks of 16 from the first drawn column, values
// exact at both ends of a block and linear between.
Pixel reference(const Span& s, int x) {
  const int first = std::max(s.left_x, s.clip_x0);
  const int end = std::min(s.right_x, s.clip_x1);
  const int start = first + (x - first) / 16 * 16;
  const int n = std::min(16, end - start);
  const int32_t at = start - s.left_x;
  const int32_t q = s.q + at * s.dq, uq = s.uq + at * s.duq, z = s.z + at * s.dz;
  const int32_t u0 = fixed_mul(fixed_reciprocal(q), uq);
  const int32_t u1 = fixed_mul(fixed_reciprocal(q + n * s.dq), uq + n * s.duq);
  const int32_t rn = fixed_reciprocal(n << 16);
  const int32_t u_step = n == 16 ? div16(u1 - u0) : fixed_mul(u1 - u0, rn);
  const int32_t z_step = n == 16 ? div16(16 * s.dz) : fixed_mul(s.dz * n, rn);
  return {u0 + (x - start) * u_step, z + (x - start) * z_step};
}

void draw(const Span& s, unsigned key, int row) {
  SpanGradients g{};
  g.ddx[0] = s.dq;
  g.ddx[1] = s.dz;
  g.ddx[2] = s.duq;
  SpanEdge left{}, right{};
  left.x = s.left_x;
  left.y = row;
  left.values[0] = s.q;
  left.values[1] = s.z;
  left.values[2] = s.uq;
  left.values[3] = 0;
  left.gradients = &g;
  right.x = s.right_x;
  right.gradients = &g;
  if (key == 0) {
    left.draw_span_plain(&right, s.clip_x0, s.clip_x1);
  } else {
    left.draw_span_tz(&right, s.clip_x0, s.clip_x1);
  }
}

TEST(SpanRoutines, BlocksOfSixteenAgainstTheReference) {
  const Span spans[] = {
      {4, 4, 0, W, 0x10000, 0, 0, 0, 0x1000, 7},                  // 0 columns
      {4, 19, 0, W, 0x10000, 0x300, 5 << 16, 0x8000, 0x2000, 0x123},  // 15
      {4, 20, 0, W, 0x18000, -0x400, 5 << 16, 0x10000, 0x9000, -0x321},  // 16
      {4, 21, 0, W, 0xC000, 0x280, 0, 0x10000, 0x4000, 0x456},     // 17: a block and 1
      {2, 35, 0, W, 0x20000, -0x800, 100 << 16, -0x12345, 0x1000, 0x777},  // 33
      {-5, 30, 0, W, 0x10000, 0x200, 50 << 16, 0x4000, 0x3000, 0x222},     // starts 5 left of the clip
      {3, 45, 7, 40, 0x14000, 0x155, 9 << 16, 0x2000, 0x5000, -0x99},      // cut on both sides
      {30, 20, 0, W, 0x10000, 0, 0, 0, 0, 0},                     // crossed edges
      {10, 20, 20, W, 0x10000, 0, 0, 0, 0, 0},                    // right edge on clip_x0
      {40, 46, 0, 40, 0x10000, 0, 0, 0, 0, 0},                    // left edge on clip_x1
      {1, 17, 0, W, 16 << 16, 0, 0, 0, 0x10000 * 16, -15},        // u falls 15/65536: step 0
      {1, 17, 0, W, 16 << 16, 0, 0, 0, 0x10000 * 16, -17},        // falls 17/65536: step -1
  };
  GuardedTarget target(W, 3);
  for (const Span& s : spans) {
    target.bind();
    bind_probe_texture();
    target.clear(0, 0x7FFF);
    draw(s, 9, 1);
    const int first = std::max(s.left_x, s.clip_x0), end = std::min(s.right_x, s.clip_x1);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < W; ++x) {
        if (y == 1 && x >= first && x < end) {
          const Pixel p = reference(s, x);
          ASSERT_EQ(target.color(x, y), static_cast<uint16_t>(p.u)) << "span from " << s.left_x << " at " << x;
          ASSERT_EQ(target.depth(x, y), static_cast<int16_t>(p.z >> 16)) << "span from " << s.left_x << " at " << x;
        } else {
          ASSERT_EQ(target.color(x, y), 0) << "span from " << s.left_x << " at " << x << "," << y;
          ASSERT_EQ(target.depth(x, y), 0x7FFF);
        }
      }
    }
    ASSERT_TRUE(target.sentinels_intact());
    target.clear(0, 0x7FFF);
    draw(s, 0, 2);
    EXPECT_EQ(target.pixels_not(0).size(), static_cast<size_t>(std::max(0, end - first)));
  }
}

TEST(SpanRoutines, StepsOfTheSpecialBlocks) {
  GuardedTarget target(W, 1);
  target.bind();
  bind_probe_texture();
  // A partial block of 3 steps depth by 0xFFFF, a full block by 0x10000.
  draw(Span{0, 3, 0, W, 0x10000, 0, 0, 0x10000, 0, 0}, 9, 0);
  EXPECT_EQ(target.depth(1, 0), 0);
  EXPECT_EQ(target.depth(2, 0), 1);
  target.clear(0, 0x7FFF);
  draw(Span{0, 16, 0, W, 0x10000, 0, 0, 0x10000, 0, 0}, 9, 0);
  EXPECT_EQ(target.depth(15, 0), 15);
  // Truncation toward zero: a fall of 15/65536 over a block stays flat,
  // one of 17 falls a unit per pixel.
  target.clear(0, 0x7FFF);
  draw(Span{0, 16, 0, W, 16 << 16, 0, 0, 0, 0x10000 * 16 + 16 * 100, -15}, 9, 0);
  EXPECT_EQ(target.color(15, 0), 100);
  draw(Span{0, 16, 0, W, 16 << 16, 0, 0, 0, 0x10000 * 16 + 16 * 100, -17}, 9, 0);
  EXPECT_EQ(target.color(15, 0), 85);
}

}  // namespace
