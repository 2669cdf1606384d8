/*
 * Exercises the global canvas and its helpers: colour conversion, the three pixel writers, clipped
 * fills, lines, the quarter turn of a frame and the copy to the SDL surface. Blends, fills and
 * lines are held against plain versions written here (plain_blend, reference_fill, walk_line).
 * reference_fill starts from the pixels, viewport and writer the canvas has at that moment, so it
 * has to run before the fill it predicts. The canvas outlives a test, so tests set the size and
 * viewport they need and leave alpha at 0.
 */
#include "runtime/media/canvas.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <random>
#include <set>
#include <utility>

#include "render/pipeline/render_state.h"
#include "runtime/media/line_walk.h"
#include "tests/runtime/media/canvas_support.h"

namespace {

// The fields are packed without masking: red at bit 11, green at bit 5, blue at bit 0. A value
// above 31 for red or blue, or above 63 for green, would spill out of its field.
constexpr uint16_t rgb(uint32_t r5, uint32_t g6, uint32_t b5) { return static_cast<uint16_t>(r5 << 11 | g6 << 5 | b5); }

TEST(CanvasColours, ConversionBothWays) {
  EXPECT_EQ(rgb565_from_colour(0xFFFFFF), 0xFFFF);
  // Colours hold red in the low byte and blue in the third: 0x8000FF gives red 31 and blue 16, and
  // 31 << 11 | 16 is 0xF810.
  EXPECT_EQ(rgb565_from_colour(0x8000FF), 0xF810);  // red 255, green 0, blue 128
  EXPECT_EQ(colour_from_rgb565(0xFFFF), 0xF8FCF8u);  // red and blue 248, green 252
  // The round trip holds when it starts from a 16-bit pixel. It does not hold from a 24-bit
  // colour, since the low bits are lost: 0xFFFFFF comes back as 0xF8FCF8.
  for (uint32_t p = 0; p <= 0xFFFF; ++p) ASSERT_EQ(rgb565_from_colour(colour_from_rgb565(p)), p);
}

TEST(CanvasWriters, AlphaSelectsTheWriter) {
  struct Case { int16_t a; int32_t alpha; PixelWriter writer; };
  // The sign picks the writer: negative blends, positive adds, 0 stores. The magnitude is cut at
  // 255, so -300 is held as -255.
  for (const Case& c : {Case{-300, -255, write_pixel_blend}, {300, 255, write_pixel_add}, {0, 0, write_pixel_store},
                        {-1, -1, write_pixel_blend}, {1, 1, write_pixel_add}}) {
    canvas.set_alpha(c.a);
    EXPECT_EQ(canvas.alpha, c.alpha);
    EXPECT_EQ(canvas.pixel_writer, c.writer);
  }
  canvas.set_alpha(0);
}

TEST(CanvasWriters, BlendAndAddValues) {
  struct Case { int16_t alpha; uint16_t old_pixel, colour, expected; };
  // At weight 255, white over black gives red 31 * 255 >> 8 = 30 and green 63 * 255 >> 8 = 62, so
  // a blend stops short of the full colour. Adding at 128 puts half the colour on top: red 10 + 2
  // = 12, green 20 + 4 = 24, and blue 30 + 15 is held at 31.
  const Case cases[] = {
      {-255, 0x0000, 0xFFFF, rgb(30, 62, 30)},  // one step below white in every field
      {-1, 0xFFFF, 0x0000, rgb(30, 62, 30)},
      {-128, 0x0000, 0xFFFF, rgb(15, 31, 15)},
      {255, 0xFFFF, 0xFFFF, 0xFFFF},             // saturates every field
      {128, rgb(10, 20, 30), rgb(4, 8, 31), rgb(12, 24, 31)},
      {255, rgb(31, 0, 0), rgb(0, 63, 0), rgb(31, 62, 0)},
  };
  for (const Case& c : cases) {
    canvas.set_alpha(c.alpha);
    uint16_t pixel = c.old_pixel;
    canvas.pixel_writer(&pixel, c.colour);
    EXPECT_EQ(pixel, c.expected) << "alpha " << c.alpha;
  }
  canvas.set_alpha(0);
}

// The blend as the writers' rule states it, field by field in place.
uint16_t plain_blend(uint16_t old, uint16_t colour, uint32_t a) {
  uint32_t out = 0;
  // The weights add up to 256, so no field can overflow into its neighbour. Blue loses its
  // fraction in each half before the sum, while red and green keep fraction bits below their field
  // that can still carry into it. With 31 over 31 at weight 128, blue gives 15 + 15 = 30 but red
  // gives 15.5 + 15.5 = 31. A faster form has to keep this difference.
  for (const uint32_t m : {0xF800u, 0x07E0u, 0x001Fu}) out |= ((((colour & m) * a) >> 8) + (((old & m) * (256 - a)) >> 8)) & m;
  return static_cast<uint16_t>(out);
}

TEST(CanvasWriters, BlendMatchesItsRuleForEveryWeightAndField) {
  for (uint32_t a = 1; a <= 255; ++a) {
    // 64 values cover the 6 bits of green; the & 31 below takes red and blue through their 32
    // values twice. The fourth pair gives the fields unlike values at the same time, so a carry
    // from one into another would show.
    for (uint32_t s = 0; s < 64; ++s) {
      for (uint32_t d = 0; d < 64; ++d) {
        // The fields one at a time (green takes 6 bits), then all three at once.
        for (const auto& [from, to] : {std::pair{rgb(s & 31, 0, 0), rgb(d & 31, 0, 0)},
                                       {rgb(0, s, 0), rgb(0, d, 0)},
                                       {rgb(0, 0, s & 31), rgb(0, 0, d & 31)},
                                       {rgb(s & 31, s, 31 - (s & 31)), rgb(31 - (d & 31), d, d & 31)}}) {
          ASSERT_EQ(blend_rgb565(to, from, a), plain_blend(to, from, a)) << a << " " << from << " over " << to;
        }
      }
    }
  }
  // The fixed seed repeats the same sequence on every run, so a failure can be reproduced. The
  // weight stays within 1..255.
  std::mt19937 random(7);
  for (int i = 0; i < 200000; ++i) {
    const uint16_t from = static_cast<uint16_t>(random()), to = static_cast<uint16_t>(random());
    const uint32_t a = 1 + random() % 255;
    ASSERT_EQ(blend_rgb565(to, from, a), plain_blend(to, from, a)) << a << " " << from << " over " << to;
  }
}

class CanvasTest : public ::testing::Test {
 protected:
  // Each test starts from a freshly patterned 40 x 30 canvas with a viewport over all of it; a
  // test about clipping narrows the viewport itself.
  void SetUp() override {
    prepare_canvas(40, 30);
    set_canvas_viewport(0, 0, 40, 30);
  }
  void TearDown() override { canvas.set_alpha(0); }
};

TEST_F(CanvasTest, ResizeBindsTheBuffers) {
  // A last argument of 1 swaps the sides: 64 x 48 becomes 48 wide and 64 high.
  canvas.resize(7, 64, 48, 1);
  int32_t w, h;
  canvas.get_size(w, h);
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(48, 64));
  canvas.resize(0, 64, 48, 0);
  canvas.get_size(w, h);
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(64, 48));
  EXPECT_EQ(canvas.pixel_count, 64 * 48);
  EXPECT_EQ(canvas.depth_dirty, 0);
  // 0x7F7F is also the value clear_depth writes. Below, render_state has to refer to the same two
  // buffers after the resize, with its pitch counted in pixels (64), not in bytes.
  for (int32_t i = 0; i < canvas.pixel_count; ++i) ASSERT_EQ(canvas.depth_buffer[i], 0x7F7F);
  EXPECT_EQ(render_state.color_buffer, canvas.color_buffer);
  EXPECT_EQ(render_state.depth_buffer, canvas.depth_buffer);
  EXPECT_EQ(render_state.pitch, 64);
  EXPECT_EQ(render_state.rows, 48);
  // A size that cannot be held leaves the canvas without size.
  canvas.resize(0, 70000, 70000, 0);
  // 70000 * 70000 is 4,900,000,000 pixels, more than 32 bits can count. The canvas then has no
  // buffer, and the calls that follow must still return, get_pixel with 0.
  EXPECT_EQ(canvas.color_buffer, nullptr);
  EXPECT_EQ(canvas.width, 0);
  EXPECT_EQ(canvas.get_pixel(0, 0), 0);
  canvas.fill_clipped_rect(0, 0, 5, 5, 1);
  canvas.trace_line(0, 0, 5, 5, 1);
  canvas.clear();
}

TEST_F(CanvasTest, ClearsAndPixels) {
  // depth_dirty decides whether clear_depth does any work: at 0 the planted 3 survives, at 1 the
  // buffer is refilled and the flag goes back to 0. Code that writes depth without setting the
  // flag would find its old values still there after a clear.
  canvas.depth_buffer[5] = 3;
  canvas.clear_depth();  // nothing drew with depth
  EXPECT_EQ(canvas.depth_buffer[5], 3);
  canvas.depth_dirty = 1;
  canvas.clear_depth();
  EXPECT_EQ(canvas.depth_buffer[5], 0x7F7F);
  EXPECT_EQ(canvas.depth_dirty, 0);

  set_canvas_viewport(10, 5, 20, 20);
  // get_pixel adds the viewport origin and checks against the canvas, not against the clip size.
  // With origin (10, 5), (-10, -5) is canvas pixel (0, 0) and (29, 24) is the last one, (39, 29),
  // though it lies outside the 20 x 20 viewport. (30, 0) falls on column 40 and gives 0.
  EXPECT_EQ(canvas.get_pixel(-10, -5), canvas.color_buffer[0]);
  EXPECT_EQ(canvas.get_pixel(29, 24), canvas.color_buffer[29 * 40 + 39]);
  EXPECT_EQ(canvas.get_pixel(30, 0), 0);
  EXPECT_EQ(canvas.get_pixel(-11, 0), 0);
  canvas.clear();
  for (uint16_t p : canvas_pixels()) ASSERT_EQ(p, 0);
}

// Fills by the plain rule: every pixel of the rectangle (negative sizes
// extend left and up) that lies inside the viewport.
std::vector<uint16_t> reference_fill(int32_t x, int32_t y, int32_t w, int32_t h, uint16_t colour) {
  // The writer works on this copy, so the canvas stays untouched and the caller can compare the
  // two later.
  std::vector<uint16_t> out = canvas_pixels();
  if (w < 0) x += w, w = -w;
  if (h < 0) y += h, h = -h;
  for (int32_t vy = y; vy < y + h; ++vy) {
    for (int32_t vx = x; vx < x + w; ++vx) {
      if (vx < 0 || vy < 0 || vx >= canvas.clip_width || vy >= canvas.clip_height) continue;
      uint16_t& p = out[static_cast<size_t>((canvas.origin_y + vy) * canvas.width + canvas.origin_x + vx)];
      canvas.pixel_writer(&p, colour);
    }
  }
  return out;
}

TEST_F(CanvasTest, FillClippedRectAgainstReference) {
  struct Case { int32_t x, y, w, h; };
  const Case cases[] = {{10, 10, -5, 3}, {2, 3, 4, 5},    {-3, -2, 6, 6}, {15, 12, 10, 10}, {20, 0, 5, 5},
                        {-10, 0, 5, 5},  {0, 0, 100, 100}, {5, 5, 0, 4},   {5, 5, -6, -6},   {19, 14, 1, 1}};
  for (int16_t alpha : {0, -100, 200}) {
    for (const Case& c : cases) {
      // Blend and add depend on the old pixels, so the pattern is laid anew for each case.
      // prepare_canvas also sets alpha to 0, which is why set_alpha has to come after it.
      prepare_canvas(40, 30);
      set_canvas_viewport(6, 4, 20, 15);  // guard pixels on every side
      canvas.set_alpha(alpha);
      const std::vector<uint16_t> expected = reference_fill(c.x, c.y, c.w, c.h, 0x1234);
      canvas.fill_clipped_rect(c.x, c.y, c.w, c.h, 0x1234);
      EXPECT_EQ(canvas_pixels(), expected) << c.x << "," << c.y << " " << c.w << "x" << c.h << " alpha " << alpha;
    }
  }
  // Rows of every width up to 72, from every start in the first 3 columns.
  for (int32_t w = 1; w <= 72; ++w) {
    for (int32_t x = 0; x < 3; ++x) {
      prepare_canvas(80, 3);
      // The widest row, 72 from column 2, ends at 74 and still fits the 78 columns, so nothing is
      // cut here. The canvas has a spare row above and below and a spare column on either side,
      // where a write past the ends would show.
      set_canvas_viewport(1, 1, 78, 1);
      const std::vector<uint16_t> expected = reference_fill(x, 0, w, 1, 0x1234);
      canvas.fill_clipped_rect(x, 0, w, 1, 0x1234);
      ASSERT_EQ(canvas_pixels(), expected) << x << " " << w;
    }
  }
  // Sums beyond 32 bits: from far left to column 8, and from far right.
  prepare_canvas(40, 30);
  set_canvas_viewport(6, 4, 20, 15);
  std::vector<uint16_t> expected = reference_fill(0, 0, 9, 3, 0x1234);
  // INT32_MIN + 10 + INT32_MAX is 9, so this fill ends before column 9, just as the small
  // reference rectangle does. In the next call the right edge does not fit in 32 bits; a wrapped
  // sum would be -2, and nothing may be drawn. The reference uses small numbers because its loop
  // would otherwise step through two billion columns.
  canvas.fill_clipped_rect(INT32_MIN + 10, 0, INT32_MAX, 3, 0x1234);
  canvas.fill_clipped_rect(INT32_MAX, 0, INT32_MAX, 3, 0x1234);
  EXPECT_EQ(canvas_pixels(), expected);

  // A negative width reaches back from x: columns 5..9 of rows 10..12.
  prepare_canvas(40, 30);
  set_canvas_viewport(0, 0, 40, 30);
  canvas.fill_clipped_rect(10, 10, -5, 3, 0x1234);
  // The window reaches past the rectangle on all sides. The pattern of prepare_canvas starts at
  // 0x4000 and stays far below 0xFFFF, so 0x1234 can come from the fill alone.
  for (int32_t y = 8; y < 15; ++y) {
    for (int32_t x = 3; x < 12; ++x) {
      EXPECT_EQ(canvas.get_pixel(x, y) == 0x1234, x >= 5 && x <= 9 && y >= 10 && y <= 12) << x << "," << y;
    }
  }
}

// Bresenham's walk, point by point, as the plain rule states it; the points
// that fall on the canvas (after the viewport origin) are kept.
std::set<std::pair<int, int>> walk_line(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  std::set<std::pair<int, int>> points;
  const auto keep = [&](int64_t x, int64_t y) {
    const int64_t px = x + canvas.origin_x, py = y + canvas.origin_y;
    if (px >= 0 && px < canvas.width && py >= 0 && py < canvas.height) points.emplace(px, py);
  };
  const int64_t dx = std::llabs(x2 - x1), dy = std::llabs(y2 - y1);
  const int64_t sx = (x2 > x1) - (x2 < x1), sy = (y2 > y1) - (y2 < y1);
  int64_t x = x1, y = y1;
  if (dx > dy) {
    // e decides the side step, and a tie (e == 0) goes straight on. From (0, 0) to (3, 1) e runs
    // -1, 1, -3, -1, which puts y at 0, 0, 1, 1.
    int64_t e = 2 * dy - dx;
    for (int64_t i = 0; i <= dx; ++i) {
      keep(x, y);
      if (e > 0) y += sy, e += 2 * dy - 2 * dx; else e += 2 * dy;
      x += sx;
    }
  } else {
    // Exact diagonals come here too, as dx > dy is false for them: (0, 0) to (2, 2) keeps e at 2
    // and steps x every time. A single point gives dx = dy = 0 and one pass of the loop.
    int64_t e = 2 * dx - dy;
    for (int64_t i = 0; i <= dy; ++i) {
      keep(x, y);
      if (e > 0) x += sx, e += 2 * dx - 2 * dy; else e += 2 * dx;
      y += sy;
    }
  }
  return points;
}

std::set<std::pair<int, int>> drawn_points() {
  std::set<std::pair<int, int>> points;
  for (int32_t i = 0; i < canvas.pixel_count; ++i) {
    // Pixels are recognised by the line colour alone, so the canvas has to be cleared before each
    // line; otherwise points of an earlier one are counted again.
    if (canvas.color_buffer[i] == 0xFFFF) points.emplace(i % canvas.width, i / canvas.width);
  }
  return points;
}

TEST_F(CanvasTest, LinesAreBresenhamWalks) {
  canvas.clear();
  canvas.trace_line(0, 0, 3, 1, 0xFFFF);
  EXPECT_EQ(drawn_points(), (std::set<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 1}, {3, 1}}));
  canvas.clear();
  canvas.trace_line(0, 0, 2, 2, 0xFFFF);
  EXPECT_EQ(drawn_points(), (std::set<std::pair<int, int>>{{0, 0}, {1, 1}, {2, 2}}));

  // Random lines, many reaching outside the canvas, against the walk; the
  // viewport origin moves them, its clip size does not cut them.
  std::mt19937 rng(5);
  std::uniform_int_distribution<int32_t> coord(-60, 100);
  for (int i = 0; i < 3000; ++i) {
    const int32_t x1 = coord(rng), y1 = coord(rng), x2 = coord(rng), y2 = coord(rng);
    canvas.clear();
    set_canvas_viewport(i % 7, i % 5, 3, 3);
    canvas.trace_line(x1, y1, x2, y2, 0xFFFF);
    ASSERT_EQ(drawn_points(), walk_line(x1, y1, x2, y2)) << x1 << "," << y1 << " - " << x2 << "," << y2;
  }
}

TEST(LineWalk, ClosedFormMatchesTheWalkAndTheWideFormula) {
  // Against the walk itself for short lines: every step's state.
  for (int64_t major = 1; major <= 40; ++major) {
    for (int64_t minor = 0; minor <= major; ++minor) {
      // k counts the side steps made before point i and e is the decision value at that point, as
      // in walk_line. For minor 1 and major 3 the pairs (k, e) are (0, -1), (0, 1), (1, -3), (1,
      // -1). line_walk_at has to give them directly from i.
      int64_t k = 0, e = 2 * minor - major;
      for (int64_t i = 0; i <= major; ++i) {
        const LineWalkState state = line_walk_at(minor, major, i);
        ASSERT_EQ(state.k, k) << minor << "/" << major << " at " << i;
        ASSERT_EQ(state.e, e) << minor << "/" << major << " at " << i;
        if (e > 0) {
          ++k;
          e += 2 * minor - 2 * major;
        } else {
          e += 2 * minor;
        }
      }
    }
  }
#ifdef __SIZEOF_INT128__
  // Against the formula at full width over the whole range of line lengths.
  using wide = __int128;
  std::mt19937_64 rng(7);
  for (int round = 0; round < 100000; ++round) {
    // major runs from 1 to 2^32 - 1, the greatest distance between two int32 values; minor and i
    // run from 0 to major. 2 * minor * i can then reach about 2^65, hence the 128-bit type.
    const int64_t major = static_cast<int64_t>(rng() % 0xFFFFFFFFu) + 1;
    const int64_t minor = static_cast<int64_t>(rng() % static_cast<uint64_t>(major + 1));
    const int64_t i = static_cast<int64_t>(rng() % static_cast<uint64_t>(major + 1));
    const wide n = wide{2} * minor * i - major, d = wide{2} * major;
    // k is n / d rounded up. Division cuts towards zero, which already rounds a negative n up, so
    // 1 is added just for a positive n with a remainder. Minor 1, major 3, i = 2 gives n = 1, d =
    // 6, k = 1 and e = 6 - 3 - 6 = -3.
    const wide k = n / d + (n % d != 0 && n > 0 ? 1 : 0);
    const LineWalkState state = line_walk_at(minor, major, i);
    ASSERT_EQ(state.k, static_cast<int64_t>(k));
    ASSERT_EQ(state.e, static_cast<int64_t>(wide{2} * minor * (i + 1) - major - d * k));
  }
#endif
}

TEST_F(CanvasTest, FarEndPointsDrawOnlyTheVisiblePart) {
  // Long lines, still short enough to check against the walk.
  const std::pair<std::pair<int32_t, int32_t>, std::pair<int32_t, int32_t>> long_lines[] = {
      {{-100000, -70001}, {100000, 70003}}, {{35, -300000}, {-2, 300000}}, {{400000, 29}, {-300000, 1}}};
  for (const auto& [from, to] : long_lines) {
    canvas.clear();
    canvas.trace_line(from.first, from.second, to.first, to.second, 0xFFFF);
    EXPECT_EQ(drawn_points(), walk_line(from.first, from.second, to.first, to.second)) << from.first << "," << from.second;
  }
  // End points at the ends of the number range: the diagonal, the top row
  // and a column.
  canvas.clear();
  // This line has 2^32 points, too many for walk_line, so the expected points are listed directly.
  // On the diagonal x equals y, and the 30 rows end it before the 40 columns do.
  canvas.trace_line(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0xFFFF);
  std::set<std::pair<int, int>> expected;
  for (int i = 0; i < 30; ++i) expected.emplace(i, i);
  EXPECT_EQ(drawn_points(), expected);
  canvas.clear();
  canvas.trace_line(INT32_MIN, 0, INT32_MAX, 0, 0xFFFF);
  expected.clear();
  for (int i = 0; i < 40; ++i) expected.emplace(i, 0);
  EXPECT_EQ(drawn_points(), expected);
  canvas.clear();
  canvas.trace_line(5, INT32_MAX, 5, INT32_MIN, 0xFFFF);
  expected.clear();
  for (int i = 0; i < 30; ++i) expected.emplace(5, i);
  EXPECT_EQ(drawn_points(), expected);
}

TEST_F(CanvasTest, QuantiseColourRestoresItsProbe) {
  set_canvas_viewport(3, 2, 30, 20);
  const uint16_t before = canvas.get_pixel(4, 4);
  // The answer has red in the top byte, then green, then blue, and a low byte of 0. Colour
  // 0x8000FF, red 0xFF and blue 0x80, therefore gives 0xF8008000.
  EXPECT_EQ(canvas.quantise_colour(0xFFFFFF), 0xF8FCF800u);
  EXPECT_EQ(canvas.quantise_colour(0x8000FF), 0xF8008000u);
  EXPECT_EQ(canvas.quantise_colour(0), 0u);
  canvas.set_alpha(-128);  // a blend writer could not give the old pixel back
  canvas.quantise_colour(0xFFFFFF);
  EXPECT_EQ(canvas.get_pixel(4, 4), before);
  // With the origin at column 37, viewport column 4 is canvas column 41 of 40, so there is no
  // pixel to probe and the answer is 0.
  set_canvas_viewport(37, 0, 3, 30);
  EXPECT_EQ(canvas.quantise_colour(0xFFFFFF), 0u);  // (4, 4) is outside the canvas
}

TEST_F(CanvasTest, RotateFrameQuarterTurn) {
  canvas.resize(0, 3, 2, 0);
  int16_t pixels[6] = {1, 2, 3, 4, 5, 6};  // rows {1 2 3} {4 5 6}
  rotate_frame_90(pixels);
  // Source column x becomes row width - 1 - x, and source row y becomes column y: the last column,
  // 3 and 6, is now the first row. The call takes no size, so the resize before it has to match
  // the buffer.
  const int16_t expected[6] = {3, 6, 2, 5, 1, 4};  // 2 wide, 3 tall
  for (int i = 0; i < 6; ++i) EXPECT_EQ(pixels[i], expected[i]) << i;
  canvas.resize(0, 320, 240, 0);
  std::vector<int16_t> frame(320 * 240);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<int16_t>(i);
  rotate_frame_90(frame.data());
  // Source pixel (10, 7) holds 7 * 320 + 10 and lands in row 309, column 7 of a picture 240 wide.
  // Indices above 32767 wrap in the int16 cast, so both sides are cast alike.
  EXPECT_EQ(frame[(319 - 10) * 240 + 7], static_cast<int16_t>(7 * 320 + 10));
}

class CanvasPresent : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
  void TearDown() override { SDL_Quit(); }

  // The surface row y, column x.
  static uint16_t surface_pixel(SDL_Surface* s, int x, int y) {
    // The pitch counts bytes and may be more than twice the width, so the row offset is added to a
    // byte pointer before the cast to 16-bit pixels.
    return *reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch + x * 2);
  }
};

TEST_F(CanvasPresent, CopiesRowByRowWithThePitch) {
  struct Case { int canvas_w, canvas_h, screen_w, screen_h; };
  // The three cases are equal sizes with an odd width, a canvas larger than the screen and a
  // canvas smaller than it. In the last, the screen pixels outside the canvas must keep the fill
  // value 0x0821.
  for (const Case& c : {Case{41, 30, 41, 30}, {40, 30, 33, 21}, {20, 10, 45, 25}}) {
    SDL_Surface* screen = SDL_SetVideoMode(c.screen_w, c.screen_h, 16, SDL_SWSURFACE);
    ASSERT_NE(screen, nullptr);
    SDL_FillRect(screen, nullptr, 0x0821);
    prepare_canvas(c.canvas_w, c.canvas_h);
    canvas.set_alpha(-100);
    canvas.present();
    EXPECT_EQ(canvas.alpha, 0);
    EXPECT_EQ(canvas.pixel_writer, write_pixel_store);
    EXPECT_EQ(render_state.color_buffer, canvas.color_buffer);
    ASSERT_EQ(SDL_LockSurface(screen), 0);
    for (int y = 0; y < c.screen_h; ++y) {
      for (int x = 0; x < c.screen_w; ++x) {
        const bool shared = x < c.canvas_w && y < c.canvas_h;
        ASSERT_EQ(surface_pixel(screen, x, y), shared ? canvas.color_buffer[y * c.canvas_w + x] : 0x0821)
            << x << "," << y << " screen pitch " << screen->pitch;
      }
    }
    SDL_UnlockSurface(screen);
  }
}

TEST(CanvasPresentDeath, WithoutVideoSurfaceTheProgramEnds) {
  // The threadsafe style starts the test program again for the child, so no video mode set by an
  // earlier test is in force there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(canvas.present(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
