#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "runtime/media/canvas.h"
#include "runtime/media/image16.h"
#include "tests/runtime/media/canvas_support.h"

namespace {

constexpr uint16_t KEY = 0xF810;

// A 10 x 6 sprite: rows 1 and 4 hold key pixels and are flagged; row 3 holds
// the key colour but is not flagged, so those pixels are drawn.
void make_sprite(Image16& image) {
  make_index_image(image, 10, 6);
  for (int x : {0, 4, 9}) image.pixels[1 * 10 + x] = KEY;
  for (int x : {2, 3}) image.pixels[4 * 10 + x] = KEY;
  image.pixels[3 * 10 + 5] = KEY;
  for (int y = 0; y < 6; ++y) image.row_flags[y] = (y == 1 || y == 4);
  image.has_key = 1;
}

// Paints the plain way: every source pixel of the rectangle that lies inside
// the image and lands inside the viewport and the canvas, key pixels of
// flagged rows skipped, through the canvas writer.
std::vector<uint16_t> reference_blit(const Image16& image, int x, int y, int sx1, int sy1, int sx2, int sy2) {
  std::vector<uint16_t> out = canvas_pixels();
  for (int sy = sy1; sy < sy2; ++sy) {
    for (int sx = sx1; sx < sx2; ++sx) {
      if (sx < 0 || sy < 0 || sx >= image.width || sy >= image.height) continue;
      const int vx = x + sx - sx1, vy = y + sy - sy1;
      if (vx < 0 || vy < 0 || vx >= canvas.clip_width || vy >= canvas.clip_height) continue;
      const int cx = canvas.origin_x + vx, cy = canvas.origin_y + vy;
      if (cx < 0 || cy < 0 || cx >= canvas.width || cy >= canvas.height) continue;
      const uint16_t p = image.pixels[sy * image.width + sx];
      if (image.has_key && image.row_flags[sy] && p == image.key_color) continue;
      canvas.pixel_writer(&out[static_cast<size_t>(cy * canvas.width + cx)], p);
    }
  }
  return out;
}

struct Placement { int x, y, sx1, sy1, sx2, sy2; };

// Inside, across every edge and corner of a 24 x 16 viewport, wholly outside,
// source rectangles that start before or end beyond the image, and visible
// rows of every width from 1 to 10.
const Placement PLACEMENTS[] = {
    {3, 2, 0, 0, 10, 6},    {-3, 2, 0, 0, 10, 6},   {2, -4, 0, 0, 10, 6},   {-9, -5, 0, 0, 10, 6},
    {20, 3, 0, 0, 10, 6},   {5, 13, 0, 0, 10, 6},   {18, 12, 0, 0, 10, 6},  {-8, 12, 0, 0, 10, 6},
    {20, -3, 0, 0, 10, 6},  {24, 0, 0, 0, 10, 6},   {0, 16, 0, 0, 10, 6},   {-10, 0, 0, 0, 10, 6},
    {0, -6, 0, 0, 10, 6},   {4, 4, 2, 1, 7, 5},     {4, 4, -3, -2, 14, 9},  {-2, -1, 3, 2, 20, 20},
    {4, 4, 5, 5, 5, 9},     {4, 4, 6, 1, 2, 5},     {-30, 40, 0, 0, 10, 6}, {23, 15, 0, 0, 10, 6},
    {21, 1, 0, 0, 10, 6},   {-2, 1, 0, 0, 10, 6},   {-1, 1, 0, 0, 10, 6}};

TEST(Image16Blit, MatchesReferenceOverPlacementsAndModes) {
  Image16 sprite;
  make_sprite(sprite);
  Image16 keyless;  // same pixels, no key: key-coloured pixels are drawn
  make_index_image(keyless, 10, 6);
  keyless.pixels[12] = KEY;
  for (const Image16* image : {&sprite, &keyless}) {
    for (int16_t alpha : {0, -90, 130}) {
      for (const auto& [ox, oy] : {std::pair{0, 0}, std::pair{5, 3}}) {
        for (const Placement& p : PLACEMENTS) {
          prepare_canvas(40, 26);
          set_canvas_viewport(ox, oy, 24, 16);  // guard pixels right and below, and left and above when moved
          canvas.set_alpha(alpha);
          const std::vector<uint16_t> expected = reference_blit(*image, p.x, p.y, p.sx1, p.sy1, p.sx2, p.sy2);
          image->blit(p.x, p.y, p.sx1, p.sy1, p.sx2, p.sy2);
          ASSERT_EQ(canvas_pixels(), expected) << "at " << p.x << "," << p.y << " source " << p.sx1 << "," << p.sy1
                                               << ".." << p.sx2 << "," << p.sy2 << " alpha " << alpha << " origin "
                                               << ox << "," << oy << (image == &sprite ? " keyed" : " keyless");
        }
      }
    }
  }
  canvas.set_alpha(0);
}

// The whole-image draw of small sprites (widths around those that take the
// copy without clipping) against the reference: inside, on every edge of
// the viewport and past it, with the viewport inside the canvas, reaching
// past its edges, keyed and in blend mode.
TEST(Image16Blit, WholeSmallSpritesMatchReference) {
  struct Viewport {
    int x, y, w, h;
  };
  const Viewport viewports[] = {{0, 0, 24, 16}, {5, 3, 24, 16}, {-2, -1, 24, 16}, {20, 12, 24, 16}};
  for (int w = 3; w <= 9; ++w) {
    Image16 opaque;
    make_index_image(opaque, w, 4);
    Image16 keyed;
    make_index_image(keyed, w, 4);
    keyed.pixels[w + 1] = KEY;
    keyed.row_flags[1] = keyed.has_key = 1;
    for (const Image16* image : {&opaque, &keyed}) {
      for (int16_t alpha : {0, -90}) {
        for (const Viewport& v : viewports) {
          for (const auto& [x, y] : {std::pair{3, 2}, std::pair{0, 0}, std::pair{24 - w, 12}, std::pair{25 - w, 5},
                                     std::pair{5, 13}, std::pair{-1, 4}, std::pair{4, -1}, std::pair{30, 30}}) {
            prepare_canvas(40, 26);
            set_canvas_viewport(v.x, v.y, v.w, v.h);
            canvas.set_alpha(alpha);
            const std::vector<uint16_t> expected = reference_blit(*image, x, y, 0, 0, w, 4);
            image->blit_whole(x, y);
            ASSERT_EQ(canvas_pixels(), expected) << "width " << w << " at " << x << "," << y << " viewport " << v.x
                                                 << "," << v.y << " alpha " << alpha
                                                 << (image == &keyed ? " keyed" : " opaque");
          }
        }
      }
    }
  }
  canvas.set_alpha(0);
}

// Blending keyed sprites of any colours over any canvas, against the blend
// rule written out field by field: rows of every length the blit's lanes
// split differently, key pixels among them, guard pixels around.
TEST(Image16Blit, BlendedKeyedSpritesFollowTheBlendRule) {
  std::mt19937 random(11);
  for (const int32_t w : {1, 7, 8, 9, 20, 37}) {
    std::vector<uint16_t> p(static_cast<size_t>(w * 4));
    for (uint16_t& v : p) v = random() % 5 == 0 ? KEY : static_cast<uint16_t>(random());
    Image16 sprite;
    make_image(sprite, w, 4, p, KEY);
    for (const int16_t alpha : {-1, -128, -200, -255}) {
      prepare_canvas(w + 4, 8);
      for (int32_t i = 0; i < canvas.pixel_count; ++i) canvas.color_buffer[i] = static_cast<uint16_t>(random());
      set_canvas_viewport(0, 0, w + 4, 8);
      std::vector<uint16_t> expected = canvas_pixels();
      const uint32_t a = static_cast<uint32_t>(-alpha);
      for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < w; ++x) {
          const uint32_t s = p[static_cast<size_t>(y * w + x)];
          if (s == KEY) continue;
          uint16_t& d = expected[static_cast<size_t>((y + 2) * (w + 4) + x + 2)];
          uint32_t out = 0;
          for (const uint32_t m : {0xF800u, 0x07E0u, 0x001Fu}) out |= ((((s & m) * a) >> 8) + (((d & m) * (256 - a)) >> 8)) & m;
          d = static_cast<uint16_t>(out);
        }
      }
      canvas.set_alpha(alpha);
      sprite.blit(2, 2, 0, 0, w, 4);
      canvas.set_alpha(0);
      ASSERT_EQ(canvas_pixels(), expected) << "width " << w << " alpha " << alpha;
    }
  }
}

TEST(Image16Blit, NegativeXDrawsTheRightColumns) {
  Image16 sprite;
  make_index_image(sprite, 10, 1);
  prepare_canvas(20, 4);
  set_canvas_viewport(0, 0, 20, 4);
  sprite.blit(-3, 0, 0, 0, 10, 1);
  for (int x = 0; x < 7; ++x) EXPECT_EQ(canvas.get_pixel(x, 0), x + 3 + 1) << x;
  EXPECT_NE(canvas.get_pixel(7, 0), 11);
}

TEST(Image16Blit, ImagesWithoutPixelsDrawNothing) {
  Image16 sized;
  sized.width = 10;  // a size without pixels
  sized.height = 10;
  prepare_canvas(20, 20);
  set_canvas_viewport(0, 0, 20, 20);
  const std::vector<uint16_t> before = canvas_pixels();
  sized.blit(0, 0, 0, 0, 10, 10);
  sized.blit_stretched(0, 0, 15, 15);
  sized.copy_to_canvas();
  EXPECT_EQ(canvas_pixels(), before);
}

// Stretching the plain way: target (j, i) samples source column
// (j * width * (65536 / W)) >> 16 and row likewise.
std::vector<uint16_t> reference_stretch(const Image16& image, int x1, int y1, int x2, int y2) {
  std::vector<uint16_t> out = canvas_pixels();
  const int left = std::min(x1, x2), top = std::min(y1, y2);
  const int w = std::abs(x2 - x1), h = std::abs(y2 - y1);
  if (w == 0 || h == 0) return out;
  for (int i = 0; i < h; ++i) {
    for (int j = 0; j < w; ++j) {
      const int vx = left + j, vy = top + i;
      if (vx < 0 || vy < 0 || vx >= canvas.clip_width || vy >= canvas.clip_height) continue;
      const int sx = (j * image.width * (65536 / w)) >> 16, sy = (i * image.height * (65536 / h)) >> 16;
      const uint16_t p = image.pixels[sy * image.width + sx];
      const bool skip = (canvas.alpha == 0 ? image.has_key : true) && p == image.key_color;
      if (!skip) canvas.pixel_writer(&out[static_cast<size_t>((canvas.origin_y + vy) * canvas.width + canvas.origin_x + vx)], p);
    }
  }
  return out;
}

TEST(Image16Blit, StretchedMatchesReference) {
  Image16 sprite;
  make_sprite(sprite);
  Image16 white;  // no key pixels: key colour 0xFFFF, a white pixel inside
  make_index_image(white, 10, 6);
  white.key_color = 0xFFFF;
  white.pixels[0] = 0xFFFF;
  struct Rect { int x1, y1, x2, y2; };
  const Rect rects[] = {{2, 2, 22, 14}, {22, 14, 2, 2}, {-5, -3, 30, 20}, {3, 3, 8, 5},  {0, 0, 1, 1},
                        {4, 4, 4, 9},   {4, 4, 9, 4},   {20, 10, 60, 40}, {-40, 2, -1, 9}, {1, 1, 101, 3}};
  for (const Image16* image : {&sprite, &white}) {
    for (int16_t alpha : {0, -128, 60}) {
      for (const Rect& r : rects) {
        prepare_canvas(40, 26);
        set_canvas_viewport(5, 3, 24, 16);
        canvas.set_alpha(alpha);
        const std::vector<uint16_t> expected = reference_stretch(*image, r.x1, r.y1, r.x2, r.y2);
        image->blit_stretched(r.x1, r.y1, r.x2, r.y2);
        ASSERT_EQ(canvas_pixels(), expected) << r.x1 << "," << r.y1 << ".." << r.x2 << "," << r.y2 << " alpha "
                                             << alpha;
      }
    }
  }
  canvas.set_alpha(0);
  // In blend and add modes an image without key pixels loses its white.
  prepare_canvas(40, 26);
  set_canvas_viewport(0, 0, 40, 26);
  const uint16_t under = canvas.get_pixel(0, 0);
  canvas.set_alpha(-255);
  white.blit_stretched(0, 0, 10, 6);
  EXPECT_EQ(canvas.get_pixel(0, 0), under);
  canvas.set_alpha(0);
  white.blit_stretched(0, 0, 10, 6);
  EXPECT_EQ(canvas.get_pixel(0, 0), 0xFFFF);
}

TEST(Image16Blit, CanvasSizedCopyIgnoresViewportAndKey) {
  prepare_canvas(16, 8);
  Image16 frame;
  frame.capture_canvas();
  frame.pixels[3] = KEY;
  frame.row_flags[0] = frame.has_key = 1;
  canvas.clear();
  set_canvas_viewport(4, 2, 5, 5);
  frame.copy_to_canvas();
  for (int i = 0; i < 16 * 8; ++i) ASSERT_EQ(canvas.color_buffer[i], frame.pixels[i]) << i;

  // Another size is a plain blit at viewport (0, 0).
  Image16 small;
  make_sprite(small);
  prepare_canvas(16, 8);
  const std::vector<uint16_t> expected = reference_blit(small, 0, 0, 0, 0, 10, 6);
  small.copy_to_canvas();
  EXPECT_EQ(canvas_pixels(), expected);
}

}  // namespace
