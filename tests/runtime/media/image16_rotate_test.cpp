#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "runtime/media/canvas.h"
#include "runtime/media/image16.h"
#include "tests/runtime/media/canvas_support.h"

namespace {

constexpr uint16_t K = 0xF810;  // the key colour, in the maps below

// 4 x 2 pixels numbered 1..8: rows {1 2 3 4} and {5 6 7 8}.
void make_small(Image16& image) { make_image(image, 4, 2, {1, 2, 3, 4, 5, 6, 7, 8}, K); }

std::vector<uint16_t> pixels_of(const Image16& image) {
  return std::vector<uint16_t>(image.pixels, image.pixels + image.width * image.height);
}

TEST(Image16Rotate, RightAnglesAgainstHandMadeMaps) {
  // The target is 5 x 5 (4 * 142 / 100); the picture turns counter-clockwise
  // on the screen about its centre.
  struct Case { float angle; std::vector<uint16_t> map; };
  const Case cases[] = {
      {0, {K, K, K, K, K,  1, 2, 3, 4, K,  5, 6, 7, 8, K,  K, K, K, K, K,  K, K, K, K, K}},
      {90, {K, K, K, K, K,  K, 4, 8, K, K,  K, 3, 7, K, K,  K, 2, 6, K, K,  K, 1, 5, K, K}},
      {180, {K, K, K, K, K,  K, K, K, K, K,  K, 8, 7, 6, 5,  K, 4, 3, 2, 1,  K, K, K, K, K}},
      {270, {K, K, 5, 1, K,  K, K, 6, 2, K,  K, K, 7, 3, K,  K, K, 8, 4, K,  K, K, K, K, K}},
      {-90, {K, K, 5, 1, K,  K, K, 6, 2, K,  K, K, 7, 3, K,  K, K, 8, 4, K,  K, K, K, K, K}},
      {810, {K, K, K, K, K,  K, 4, 8, K, K,  K, 3, 7, K, K,  K, 2, 6, K, K,  K, 1, 5, K, K}},
      {std::numeric_limits<float>::infinity(), {K, K, K, K, K,  1, 2, 3, 4, K,  5, 6, 7, 8, K,  K, K, K, K, K,  K, K, K, K, K}},
      {std::numeric_limits<float>::quiet_NaN(), {K, K, K, K, K,  1, 2, 3, 4, K,  5, 6, 7, 8, K,  K, K, K, K, K,  K, K, K, K, K}},
  };
  Image16 source;
  make_small(source);
  for (const Case& c : cases) {
    Image16 target;
    source.rotate_into(c.angle, target);
    ASSERT_EQ(target.width, 5);
    ASSERT_EQ(target.height, 5);
    EXPECT_EQ(pixels_of(target), c.map) << c.angle;
    EXPECT_EQ(target.key_color, K);
    EXPECT_EQ(target.has_key, 1);
    for (int y = 0; y < 5; ++y) {
      bool keyed = false;
      for (int x = 0; x < 5; ++x) keyed |= c.map[static_cast<size_t>(y * 5 + x)] == K;
      EXPECT_EQ(target.row_flags[y], keyed) << c.angle << " row " << y;
    }
  }
}

TEST(Image16Rotate, SizeCentringAndReducedAngles) {
  Image16 source;
  make_index_image(source, 10, 20);
  Image16 target;
  source.rotate_into(0, target);
  ASSERT_EQ(target.width, 28);
  ASSERT_EQ(target.height, 28);
  // Centred: source (0, 0) lands at (9, 4); the margins are key pixels.
  EXPECT_EQ(target.pixels[4 * 28 + 9], source.pixels[0]);
  EXPECT_EQ(target.pixels[23 * 28 + 18], source.pixels[19 * 10 + 9]);
  EXPECT_EQ(target.pixels[4 * 28 + 8], K);
  EXPECT_EQ(target.pixels[3 * 28 + 9], K);

  Image16 a, b;
  source.rotate_into(370, a);
  source.rotate_into(10, b);
  EXPECT_EQ(pixels_of(a), pixels_of(b));
  // Very large angles are reduced at once, not turn by turn.
  source.rotate_into(1e30f, a);
  source.rotate_into(std::fmod(1e30f, 360.0f), b);
  EXPECT_EQ(pixels_of(a), pixels_of(b));
  source.rotate_into(-1e30f, a);
  source.rotate_into(std::fmod(-1e30f, 360.0f) + 360.0f, b);
  EXPECT_EQ(pixels_of(a), pixels_of(b));
}

TEST(Image16Rotate, TargetArraysAndEmptySources) {
  Image16 source;
  make_small(source);
  Image16 big;
  make_index_image(big, 12, 12);
  const uint16_t* kept = big.pixels;
  source.rotate_into(90, big);  // large enough: its arrays are reused
  EXPECT_EQ(big.pixels, kept);
  EXPECT_EQ(big.width, 5);

  Image16 sized;  // a size without pixels turns into nothing
  sized.width = 30;
  sized.height = 30;
  sized.rotate_into(45, big);
  EXPECT_EQ(big.pixels, nullptr);
  EXPECT_EQ(big.width, 0);

  Image16 self;
  make_small(self);
  self.rotate_into(90, self);
  EXPECT_EQ(self.width, 5);
  EXPECT_EQ(self.pixels[1 * 5 + 1], 4);
}

TEST(Image16Rotate, KeylessSourceFlagsItsMargins) {
  Image16 white;
  make_image(white, 2, 2, {0xFFFF, 1, 2, 3}, 0xFFFF, false);
  white.key_color = 0xFFFF;
  Image16 turned;
  white.rotate_into(0, turned);  // 2 x 2 becomes 2 x 2: (2 * 142) / 100
  ASSERT_EQ(turned.width, 2);
  Image16 wide;
  make_image(wide, 4, 4, std::vector<uint16_t>(16, 0x1234), 0xFFFF, false);
  wide.pixels[5] = 0xFFFF;  // white inside a keyless picture
  wide.rotate_into(0, turned);
  ASSERT_EQ(turned.width, 5);
  EXPECT_EQ(turned.key_color, 0xFFFF);
  EXPECT_EQ(turned.has_key, 1);
  // Every row touches the margin, so the white pixel is skipped when drawn.
  prepare_canvas(8, 8);
  set_canvas_viewport(0, 0, 8, 8);
  const std::vector<uint16_t> before = canvas_pixels();
  turned.blit(0, 0, 0, 0, 5, 5);
  int whites = 0;
  for (uint16_t p : canvas_pixels()) whites += p == 0xFFFF;
  EXPECT_EQ(whites, 0);
  EXPECT_NE(canvas_pixels(), before);
}

TEST(Image16Rotate, RotozoomAtZeroDrawsLikeABlit) {
  Image16 sprite;
  make_index_image(sprite, 10, 20);
  sprite.pixels[33] = K;
  sprite.row_flags[3] = sprite.has_key = 1;
  Image16 scratch;
  prepare_canvas(48, 40);
  set_canvas_viewport(3, 2, 40, 36);
  sprite.blit(-2, 7, 0, 0, 10, 20);
  const std::vector<uint16_t> expected = canvas_pixels();
  prepare_canvas(48, 40);
  set_canvas_viewport(3, 2, 40, 36);
  sprite.blit_rotozoom(-2, 7, 0.0f, 1.0f, scratch);
  EXPECT_EQ(canvas_pixels(), expected);
  EXPECT_EQ(scratch.width, 28);

  // Zoomed by a half: the 28 x 28 square becomes 14 x 14 about the same
  // centre, from (8, 13); target (7, 7) samples square (13, 13), which holds
  // sprite pixel (4, 9).
  prepare_canvas(48, 40);
  sprite.blit_rotozoom(10, 10, 0.0f, 0.5f, scratch);
  EXPECT_EQ(canvas.get_pixel(8 + 7, 13 + 7), sprite.pixels[9 * 10 + 4]);
  const std::vector<uint16_t> before = canvas_pixels();
  sprite.blit_rotozoom(10, 10, 30.0f, std::numeric_limits<float>::quiet_NaN(), scratch);
  sprite.blit_rotozoom(10, 10, 30.0f, 1e30f, scratch);
  EXPECT_EQ(canvas_pixels().size(), before.size());
}


// The sine as written: a parabola with one correction step, each operation
// rounded to float on its own. Every intermediate passes through a volatile
// store, so no compiler can fuse two operations here whatever its flags.
int32_t written_sine(float angle) {
  volatile float a = std::fmod(angle, 360.0f);
  if (a == 0.0f && angle >= 360.0f) a = 360.0f;
  if (a < 0.0f) a = a + 360.0f;
  if (a > 180.0f) a = 180.0f - a;
  const volatile float x = a / 57.296f;
  const volatile float linear = 1.2732446f * x;
  const volatile float square = -0.40528795f * x;
  const volatile float squared = square * std::fabs(x);
  const volatile float s1 = linear + squared;
  const volatile float bend = s1 * std::fabs(s1);
  const volatile float difference = bend - s1;
  const volatile float correction = 0.225f * difference;
  const volatile float s = s1 + correction;
  return static_cast<int32_t>(s * 65536.0f);
}

TEST(Image16Rotate, FractionalAnglesFollowTheWrittenFormula) {
  // A unit more or less in a sine moves whole rows and columns of a large
  // picture by a pixel, so these angles (where a fused multiply-add changes
  // the sine) show it; the others are ordinary fractional angles.
  EXPECT_EQ(written_sine(23.3f), 25890);
  const int32_t w = 1500, h = 1400;
  std::vector<uint16_t> noise(static_cast<size_t>(w * h));
  uint32_t state = 12345;
  for (uint16_t& p : noise) {
    state = state * 1664525u + 1013904223u;
    p = static_cast<uint16_t>(state >> 16) & 0x7FFF;  // never the key colour
  }
  Image16 source;
  make_image(source, w, h, noise, K);
  for (float angle : {23.3f, 52.4f, 112.5f, 157.6f, 292.5f, 0.1f, 44.9f, -77.7f}) {
    Image16 target;
    source.rotate_into(angle, target);
    const int64_t n = target.width, half = n >> 1;
    const int64_t sine = written_sine(angle), cosine = written_sine(angle + 90.0f);
    int64_t differing = 0;
    for (int64_t ty = 0; ty < n; ++ty) {
      for (int64_t tx = 0; tx < n; ++tx) {
        const int64_t sx = (((tx - half) * cosine) >> 16) - (((ty - half) * sine) >> 16) + w / 2;
        const int64_t sy = (((tx - half) * sine) >> 16) + (((ty - half) * cosine) >> 16) + h / 2;
        const uint16_t expected = sx >= 0 && sx < w && sy >= 0 && sy < h ? noise[static_cast<size_t>(sy * w + sx)] : K;
        differing += target.pixels[ty * n + tx] != expected;
      }
    }
    EXPECT_EQ(differing, 0) << angle;
  }
}

}  // namespace
