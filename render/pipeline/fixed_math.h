// Fixed-point arithmetic shared by the whole rendering pipeline.
//
// Units (all signed 32-bit):
//   16.16  value * 65536  positions, normals, matrix elements, colours
//                         (1.0 = full), texture coordinates (only the fraction
//                         counts), depth, reciprocals of w, radians
//   28.4   pixels * 16    projected screen x and y; the pixel holding v is
//                         v >> 4, the first whole pixel at or after it
//                         (v + 15) >> 4
//   8.24   value * 2^24   clip parameters along an edge, 0..1.0
// A product of two fixed-point values is the full signed 64-bit product,
// shifted right (arithmetically) by the fraction bits to drop and truncated
// to 32 bits: no rounding, no saturation. Floats enter only at the
// pipeline's commands, multiplied by 65536 and truncated toward zero.
//
// None of these routines uses floating point or a division instruction:
// reciprocals start from an 8-entry seed table and take Newton steps, floor
// division is shift-and-subtract, sine and cosine are one table look-up.
#pragma once

#include <cstdint>

constexpr int32_t FIXED_ONE = 0x10000;
constexpr int32_t FIXED_TWO_PI = 411774;    // 2 pi in 16.16, truncated
constexpr int32_t FIXED_TURN_SCALE = 10430;  // 65536 / (2 pi): radians to 1/65536 turns

// Entry i = floor(2^18 / (8 + i)).
extern const uint16_t RECIPROCAL_SEED_TABLE[8];
// Entry i = floor(2^17 / sqrt(8 + i)).
extern const uint16_t RSQRT_SEED_TABLE[8];
// Entry k = min(65534, floor(65535 * sin(k * pi / 2046))): both ends of the
// quarter turn are in the table, and its peak is 65534.
extern const uint16_t QUARTER_SINE_TABLE[1024];

// The 16.16 product of two 16.16 values.
constexpr int32_t fixed_mul(int32_t a, int32_t b) {
  return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 16);
}

// A caller's float in 16.16: times 65536, truncated toward zero. Values
// beyond the 32-bit range saturate and NaN gives 0, so no conversion is
// undefined.
int32_t fixed_from_float(float value);

// 2^32 / a (a 16.16 argument gives its 16.16 reciprocal). 0 gives 0x7FFFFFFF.
int32_t fixed_reciprocal(int32_t a);
// The same with the Newton correction held in 8.24.
int32_t fixed_reciprocal_24(int32_t a);
// fixed_reciprocal without the zero test: 0 runs through and gives 0.
int32_t fixed_reciprocal_unchecked(int32_t a);

// floor(n / d) and n - quotient * d (0 <= remainder < d) for d > 0 and every
// int32 n. A denominator of 0 or below gives quotient 0 and remainder n.
void floor_div_mod(int32_t numerator, int32_t denominator, int32_t* quotient, int32_t* remainder);

// Sine and cosine of 16.16 radians, in 16.16 (peak 65534).
int32_t fixed_sin(int32_t angle);
int32_t fixed_cos(int32_t angle);

// 1 / sqrt(a) of a positive 16.16 value; 0 gives 0x7FFFFFFF, negative
// arguments give 0.
int32_t fixed_rsqrt(int32_t a);
// sqrt(a) of a 16.16 value after six Newton steps from (a + 1.0) / 2.
int32_t fixed_sqrt(int32_t a);
