// The runtime's number commands: trigonometry with angles in degrees, power,
// square root, absolute values, the two modulo commands and the rectangle
// overlap test.
//
// Programs pass and receive 32-bit floats. The trigonometric functions, the
// power and the float modulo widen to double, call the math library and
// narrow back to float; the square root is computed in float. Degrees become
// radians by multiplying with the double nearest pi/180 before sin, cos and
// tan, so sin_degrees(180) is about 1.2e-16, not 0. Nothing fails: both
// modulo commands answer 0 for a zero divisor, and domain errors give the
// math library's NaN.
#pragma once

#include <cstdint>

float sin_degrees(float x);
float cos_degrees(float x);
float tan_degrees(float x);
float asin_degrees(float x);      // 90 for x >= 1, -90 for x <= -1
float acos_degrees(float x);      // 0 for x >= 1, 180 for x <= -1
float atan_degrees(float y, float x);  // the angle of the point (x, y), -180 .. 180
float power(float base, float exponent);
float square_root(float x);
float float_modulo(float a, float b);       // sign of a; 0 when b is 0
int32_t int_modulo(int32_t a, int32_t b);   // truncating, sign of a; 0 when b is 0
float abs_value(float x);                   // negative zero stays negative zero
int32_t abs_int(int32_t a);                 // INT32_MIN stays INT32_MIN

// 1 when the two rectangles share at least one pixel. A width of 0 covers the
// column x alone, a negative width the columns x + w + 1 .. x; heights alike.
int32_t rects_overlap(int32_t x1, int32_t y1, int32_t w1, int32_t h1, int32_t x2, int32_t y2, int32_t w2,
                      int32_t h2);
