/*
 * Stateless number functions. The float ones lean on the math library, with some awkward inputs
 * answered before the call; the integer ones step around operations that would overflow or trap.
 * The rectangle test turns each position and extent into a span of pixels, one per axis, and two
 * rectangles overlap when their spans meet on both axes.
 */
#include "runtime/core/math_commands.h"

#include <cmath>

namespace {

constexpr double degrees_to_radians = 0.017453292519943295;
constexpr double radians_to_degrees = 57.29577951308232;

// The pixels one rectangle covers along one axis, in 64 bits so that
// positions near the int32 limits do not wrap.
struct Span {
  // Both ends are inclusive, so a span holds at least one pixel.
  int64_t first, last;
};

// Position 10 with extent 3 gives 10..12, with -3 gives 8..10, and with 0 gives 10..10.
Span covered_span(int32_t position, int32_t extent) {
  if (extent > 0) return {position, int64_t{position} + extent - 1};
  if (extent < 0) return {int64_t{position} + extent + 1, position};
  return {position, position};
}

// The common part runs from the later start to the earlier end: 0..4 and 4..9 share pixel 4, while
// 0..4 and 5..9 give 5..4, which is empty.
bool spans_meet(Span a, Span b) {
  const int64_t first = a.first > b.first ? a.first : b.first;
  const int64_t last = a.last < b.last ? a.last : b.last;
  return first <= last;
}

}  // namespace

float sin_degrees(float x) { return static_cast<float>(std::sin(x * degrees_to_radians)); }
float cos_degrees(float x) { return static_cast<float>(std::cos(x * degrees_to_radians)); }
float tan_degrees(float x) { return static_cast<float>(std::tan(x * degrees_to_radians)); }

float asin_degrees(float x) {
  // A ratio rounded slightly past 1 would make asin return NaN. A NaN input fails both comparisons
  // and stays NaN.
  if (x >= 1.0f) return 90.0f;
  if (x <= -1.0f) return -90.0f;
  return static_cast<float>(std::asin(static_cast<double>(x)) * radians_to_degrees);
}

float acos_degrees(float x) {
  if (x >= 1.0f) return 0.0f;
  if (x <= -1.0f) return 180.0f;
  return static_cast<float>(std::acos(static_cast<double>(x)) * radians_to_degrees);
}

float atan_degrees(float y, float x) {
  return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)) * radians_to_degrees);
}

float power(float base, float exponent) {
  return static_cast<float>(std::pow(static_cast<double>(base), static_cast<double>(exponent)));
}

float square_root(float x) { return std::sqrt(x); }

float float_modulo(float a, float b) {
  if (b == 0.0f) return 0.0f;
  return static_cast<float>(std::fmod(static_cast<double>(a), static_cast<double>(b)));
}

int32_t int_modulo(int32_t a, int32_t b) {
  // b = -1 always leaves 0; INT32_MIN % -1 would trap.
  if (b == 0 || b == -1) return 0;
  return a % b;
}

float abs_value(float x) { return x < 0.0f ? -x : x; }

int32_t abs_int(int32_t a) {
  // Negated in uint32, so INT32_MIN wraps to itself without overflow.
  const uint32_t magnitude = a < 0 ? 0u - static_cast<uint32_t>(a) : static_cast<uint32_t>(a);
  return static_cast<int32_t>(magnitude);
}

int32_t rects_overlap(int32_t x1, int32_t y1, int32_t w1, int32_t h1, int32_t x2, int32_t y2, int32_t w2,
                      int32_t h2) {
  return spans_meet(covered_span(x1, w1), covered_span(x2, w2)) &&
                 spans_meet(covered_span(y1, h1), covered_span(y2, h2))
             ? 1
             : 0;
}
