// Software rotation of an Image16, and the turned and zoomed blit built on it.
//
// Sine and cosine come once per call from a polynomial in single-precision
// floats (exact 0 and +-1.0 at right angles) as 16.16 integers; every target
// pixel is then found in 16.16 integer arithmetic.
#include <algorithm>
#include <cmath>
#include <utility>

#include "runtime/media/image16.h"

namespace {

// Sine of an angle in degrees, 16.16. The angle is brought into 0..360
// (angles above 360 into (0, 360]), folded into -180..180 keeping its sine,
// and approximated by a parabola with one correction step. Every operation
// rounds to float on its own (the project builds with -ffp-contract=off, so no
// multiply and add are fused), which keeps the result the same on every
// compiler and processor.
int32_t rotation_sine(float angle) {
  float a = std::fmod(angle, 360.0f);
  if (a == 0.0f && angle >= 360.0f) a = 360.0f;
  if (a < 0.0f) a += 360.0f;
  if (a > 180.0f) a = 180.0f - a;
  const float x = a / 57.296f;
  const float ax = std::fabs(x);
  const float linear = 1.2732446f * x;
  const float square = -0.40528795f * x;
  const float squared = square * ax;
  float s = linear + squared;
  const float as = std::fabs(s);
  const float bend = s * as;
  const float correction = 0.225f * (bend - s);
  s = s + correction;
  return static_cast<int32_t>(s * 65536.0f);
}

int32_t saturate32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

void Image16::rotate_into(float angle, Image16& target) const {
  if (&target == this) {  // turning an image into itself: build the result apart
    Image16 turned;
    rotate_into(angle, turned);
    std::swap(target.width, turned.width);
    std::swap(target.height, turned.height);
    std::swap(target.key_color, turned.key_color);
    std::swap(target.has_key, turned.has_key);
    std::swap(target.pixels, turned.pixels);
    std::swap(target.row_flags, turned.row_flags);
    return;
  }
  if (pixels == nullptr) {  // nothing to turn, also for a size without pixels
    target.free_pixels();
    return;
  }
  const int32_t n = static_cast<int32_t>(int64_t{std::max(width, height)} * 142 / 100);
  const bool reuse = target.pixels != nullptr && target.width >= n && target.height >= n;
  if (!reuse && !target.allocate(n, n)) return;
  target.width = target.height = n;
  target.key_color = key_color;
  target.has_key = 0;

  // Whole turns come off at once (exactly), so any angle costs the same and
  // the cosine's quarter turn is added to a small number.
  angle = std::isfinite(angle) ? std::fmod(angle, 360.0f) : 0.0f;
  const int64_t sine = rotation_sine(angle);
  const int64_t cosine = rotation_sine(angle + 90.0f);
  const int64_t half = n >> 1;
  const int64_t half_w = width / 2;
  const int64_t half_h = height / 2;
  for (int64_t ty = 0; ty < n; ++ty) {
    const int64_t row_sin = ((ty - half) * sine) >> 16;
    const int64_t row_cos = ((ty - half) * cosine) >> 16;
    int64_t col_cos = -half * cosine;  // (tx - half) * cos, stepped per column
    int64_t col_sin = -half * sine;
    uint16_t* out = target.pixels + ty * n;
    uint8_t flag = 0;
    for (int64_t tx = 0; tx < n; ++tx, col_cos += cosine, col_sin += sine) {
      const int64_t sx = (col_cos >> 16) - row_sin + half_w;
      const int64_t sy = (col_sin >> 16) + row_cos + half_h;
      const uint16_t p = (sx >= 0 && sx < width && sy >= 0 && sy < height) ? pixels[sy * width + sx] : key_color;
      out[tx] = p;
      flag |= p == key_color;
    }
    target.row_flags[ty] = flag;
    target.has_key |= flag;
  }
}

void Image16::blit_rotozoom(int32_t x, int32_t y, float angle, float zoom, Image16& scratch) const {
  rotate_into(angle, scratch);
  const int64_t sw = scratch.width;
  const int64_t sh = scratch.height;
  if (zoom == 1.0f) {
    scratch.blit(saturate32(x - (sw - width) / 2), saturate32(y - (sh - height) / 2), 0, 0, scratch.width,
                 scratch.height);
    return;
  }
  if (!std::isfinite(zoom)) return;
  const auto scaled = [zoom](int64_t side) {
    return static_cast<int64_t>(std::min(std::fabs(zoom * static_cast<float>(side)), 2147483520.0f));
  };
  const int64_t w = scaled(sw);
  const int64_t h = scaled(sh);
  const int64_t left = x - (w - width) / 2;
  const int64_t top = y - (h - height) / 2;
  scratch.blit_stretched(saturate32(left), saturate32(top), saturate32(left + w), saturate32(top + h));
}
