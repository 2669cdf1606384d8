/*
 * Checks the float and integer arithmetic helpers and the rectangle overlap test against tables of
 * worked results. The trigonometry works in degrees. In the float table the helpers run while the
 * rows are being built, so the loop only compares and names the failing row. Most of the rows sit
 * at edges: zero divisors, NaN, arguments outside a function's domain and values at the 32-bit
 * limits.
 */
#include "runtime/core/math_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr float nan_value = std::numeric_limits<float>::quiet_NaN();

TEST(MathDegrees, Table) {
  struct Case {
    const char* what;
    float result, expected;
  };
  // Arguments outside the domain of asin and acos are clamped: 1.5 counts as 1 and gives 90, -2
  // counts as -1 and gives 180. float_modulo keeps the dividend's sign, so -7.5 by 2 is -1.5, and
  // a zero divisor gives 0 even when the dividend is NaN.
  const Case cases[] = {
      {"sin 90", sin_degrees(90), 1.0f},
      {"cos 180", cos_degrees(180), -1.0f},
      {"tan 45", tan_degrees(45), 1.0f},
      {"sin 180", sin_degrees(180), static_cast<float>(std::sin(180 * 0.017453292519943295))},
      {"cos 90", cos_degrees(90), static_cast<float>(std::cos(90 * 0.017453292519943295))},
      {"asin 1", asin_degrees(1), 90.0f},
      {"asin 1.5", asin_degrees(1.5f), 90.0f},
      {"asin -3", asin_degrees(-3), -90.0f},
      {"asin .5", asin_degrees(0.5f), 30.0f},
      {"acos -2", acos_degrees(-2), 180.0f},
      {"acos 1", acos_degrees(1), 0.0f},
      {"acos 0", acos_degrees(0), 90.0f},
      {"atan 1,-1", atan_degrees(1, -1), 135.0f},
      {"atan 0,0", atan_degrees(0, 0), 0.0f},
      {"atan 0,-1", atan_degrees(0, -1), 180.0f},
      {"atan 1,0", atan_degrees(1, 0), 90.0f},
      {"power 2,10", power(2, 10), 1024.0f},
      {"power 9,.5", power(9, 0.5f), 3.0f},
      {"square_root 2", square_root(2), std::sqrt(2.0f)},
      {"float_modulo -7.5,2", float_modulo(-7.5f, 2), -1.5f},
      {"float_modulo 7.5,-2", float_modulo(7.5f, -2), 1.5f},
      {"float_modulo 5,0", float_modulo(5, 0), 0.0f},
      {"float_modulo NaN,0", float_modulo(nan_value, 0), 0.0f},
      {"abs_value -2.5", abs_value(-2.5f), 2.5f},
      {"abs_value 3", abs_value(3), 3.0f},
  };
  // The comparison allows 4 units in the last place, so results need not match bit for bit.
  for (const Case& c : cases) EXPECT_FLOAT_EQ(c.result, c.expected) << c.what;
  // The degree constants are rounded, so these are tiny but not 0.
  EXPECT_NEAR(sin_degrees(180), 1.2246e-16f, 1e-19f);
  EXPECT_NEAR(cos_degrees(90), 6.1232e-17f, 1e-20f);
}

TEST(MathDegrees, SignsAndNaN) {
  EXPECT_TRUE(std::signbit(abs_value(-0.0f)));  // the sign bit is cleared only below 0
  // The clamp must let NaN through instead of turning it into a limit such as 90.
  EXPECT_TRUE(std::isnan(asin_degrees(nan_value)));
  EXPECT_TRUE(std::isnan(acos_degrees(nan_value)));
  EXPECT_TRUE(std::isnan(square_root(-1)));
  EXPECT_TRUE(std::isnan(power(-8, 0.5f)));
}

TEST(MathIntegers, ModuloAndAbsolute) {
  struct Case {
    int32_t a, b, modulo;
  };
  // The remainder takes the dividend's sign, so -7 by 3 is -1, and a divisor of 0 gives 0.
  // INT32_MIN by -1 needs its own path, because the quotient 2147483648 does not fit and the plain
  // operator is undefined there.
  for (const Case c : {Case{7, 0, 0}, {-7, 3, -1}, {7, -3, 1}, {-7, -3, -1}, {9, 3, 0}, {INT32_MIN, -1, 0},
                       {INT32_MIN, 0, 0}, {INT32_MIN, 3, -2}, {INT32_MAX, INT32_MIN, INT32_MAX}}) {
    EXPECT_EQ(int_modulo(c.a, c.b), c.modulo) << c.a << " % " << c.b;
  }
  EXPECT_EQ(abs_int(-5), 5);
  EXPECT_EQ(abs_int(5), 5);
  EXPECT_EQ(abs_int(INT32_MAX), INT32_MAX);
  EXPECT_EQ(abs_int(-INT32_MAX), INT32_MAX);
  // 2147483648 has no int32_t form, so the smallest value comes back unchanged and the result is
  // negative.
  EXPECT_EQ(abs_int(INT32_MIN), INT32_MIN);
}

TEST(MathRectangles, OverlapTable) {
  struct Case {
    int32_t r1[4], r2[4];
    int32_t overlap;
  };
  // Each rectangle is x, y, width, height. Width 10 from 0 covers 0 .. 9, so a neighbour at 10
  // only touches. Near the limits a 32-bit end would wrap: INT32_MAX + INT32_MAX - 1 becomes -3,
  // which lies before the start.
  const Case cases[] = {
      {{0, 0, 10, 10}, {10, 0, 5, 5}, 0},  // touching only
      {{0, 0, 10, 10}, {9, 9, 5, 5}, 1},
      {{5, 0, 0, 10}, {0, 0, 10, 10}, 1},  // a width of 0 covers its own column
      {{10, 0, -3, 1}, {8, 0, 1, 1}, 1},   // a negative width covers columns 8 .. 10
      {{10, 0, -3, 1}, {7, 0, 1, 1}, 0},
      {{10, 0, -3, 1}, {11, 0, 1, 1}, 0},
      {{0, 0, 10, 10}, {0, 10, 10, 10}, 0},  // y alike
      {{0, 0, 10, 10}, {3, -5, 1, 6}, 1},
      {{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}, {INT32_MAX, INT32_MAX, 1, 1}, 1},  // no wrap near the limits
      {{INT32_MIN, 0, INT32_MIN, 1}, {INT32_MIN, 0, 1, 1}, 1},
      {{INT32_MIN, 0, INT32_MIN, 1}, {INT32_MAX, 0, 1, 1}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rects_overlap(c.r1[0], c.r1[1], c.r1[2], c.r1[3], c.r2[0], c.r2[1], c.r2[2], c.r2[3]), c.overlap)
        << c.r1[0] << "," << c.r1[1] << "," << c.r1[2] << "," << c.r1[3] << " / " << c.r2[0] << "," << c.r2[1];
    // Overlap is symmetric, so swapping the two rectangles must not change the answer.
    EXPECT_EQ(rects_overlap(c.r2[0], c.r2[1], c.r2[2], c.r2[3], c.r1[0], c.r1[1], c.r1[2], c.r1[3]), c.overlap);
  }
}

}  // namespace
