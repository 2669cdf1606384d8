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

#include <bit>
#include <cmath>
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
inline int32_t fixed_from_float(float value) {
  if (std::isnan(value)) return 0;
  // Scaling by a power of two is exact in single precision (past the float
  // range it saturates either way) and no float lies strictly between
  // 2^31 - 1 and 2^31: the same result as scaling in double precision.
  const float scaled = value * 65536.0f;
  if (scaled >= 2147483648.0f) return INT32_MAX;
  if (scaled <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(scaled);
}

namespace fixed_detail {

// Index of the seed tables: the three bits below the leading one of m, whose
// leading-zero count is z.
constexpr uint32_t seed_index(uint32_t m, int z) { return z > 28 ? 0u : (m >> (28 - z)) & 7u; }

// The reciprocal's seed and two Newton steps; G_BITS is the number of
// fraction bits of the correction factor (16, or 24 for fixed_reciprocal_24).
// Inline: it sits in the set-up of every vertex, triangle and span.
template <int G_BITS>
inline int32_t reciprocal_steps(int32_t a) {
  const bool negative = a < 0;
  const uint32_t m = negative ? 0u - static_cast<uint32_t>(a) : static_cast<uint32_t>(a);
  const int z = std::countl_zero(m);
  // The seed << 2 scaled by 2^(z - 16) either way, as one shift of 64 bits.
  const uint64_t scaled = (uint64_t{RECIPROCAL_SEED_TABLE[seed_index(m, z)]} << 2 << z) >> 16;
  int32_t r = static_cast<int32_t>(static_cast<uint32_t>(scaled));
  constexpr int64_t two = int64_t{2} << G_BITS;
  for (int step = 0; step < 2; ++step) {
    const auto mr = static_cast<int32_t>((static_cast<int64_t>(m) * r) >> (32 - G_BITS));
    const auto g = static_cast<int32_t>(two - mr);
    r = static_cast<int32_t>((static_cast<int64_t>(r) * g) >> G_BITS);
  }
  // Unsigned negation: -(-2^31) stays -2^31 without overflowing.
  return negative ? static_cast<int32_t>(0u - static_cast<uint32_t>(r)) : r;
}

}  // namespace fixed_detail

// 2^32 / a (a 16.16 argument gives its 16.16 reciprocal). 0 gives 0x7FFFFFFF.
inline int32_t fixed_reciprocal(int32_t a) {
  return a == 0 ? 0x7FFFFFFF : fixed_detail::reciprocal_steps<16>(a);
}
// The same with the Newton correction held in 8.24.
inline int32_t fixed_reciprocal_24(int32_t a) {
  return a == 0 ? 0x7FFFFFFF : fixed_detail::reciprocal_steps<24>(a);
}
// fixed_reciprocal without the zero test: 0 runs through (its seed shifts
// out of 32 bits) and gives 0.
inline int32_t fixed_reciprocal_unchecked(int32_t a) { return fixed_detail::reciprocal_steps<16>(a); }

// floor(n / d) and n - quotient * d (0 <= remainder < d) for d > 0 and every
// int32 n. A denominator of 0 or below gives quotient 0 and remainder n.
// Shift-and-subtract from the divisor's leading one aligned with the
// numerator's; each quotient bit is taken without a branch (a branch per bit
// mispredicts half the time).
inline void floor_div_mod(int32_t numerator, int32_t denominator, int32_t* quotient, int32_t* remainder) {
  if (denominator <= 0) {
    *quotient = 0;
    *remainder = numerator;
    return;
  }
  const bool negative = numerator < 0;
  uint32_t n = negative ? 0u - static_cast<uint32_t>(numerator) : static_cast<uint32_t>(numerator);
  const uint32_t d = static_cast<uint32_t>(denominator);
  uint32_t q = 0;
  const auto step = [&n, &q, d](int bit) {
    const uint32_t part = d << bit;
    const uint32_t fits = n >= part ? 1u : 0u;
    n -= part & (0u - fits);
    q |= fits << bit;
  };
  if (d <= 0x0FFFFFFFu && n < d << 4) {
    // Quotients below 16 (the usual edge set-up) take four fixed steps.
    step(3);
    step(2);
    step(1);
    step(0);
  } else {
    for (int bit = std::countl_zero(d) - std::countl_zero(n); bit >= 0; --bit) step(bit);
  }
  // n is the magnitude's remainder; a negative numerator with one left over
  // rounds its quotient down once more.
  const uint32_t down = negative && n != 0 ? 1u : 0u;
  *quotient = static_cast<int32_t>(negative ? 0u - q - down : q);
  *remainder = static_cast<int32_t>(down != 0 ? d - n : n);
}

// Sine and cosine of 16.16 radians, in 16.16 (peak 65534).
int32_t fixed_sin(int32_t angle);
int32_t fixed_cos(int32_t angle);

// 1 / sqrt(a) of a positive 16.16 value; 0 gives 0x7FFFFFFF, negative
// arguments give 0.
int32_t fixed_rsqrt(int32_t a);
// sqrt(a) of a 16.16 value after six Newton steps from (a + 1.0) / 2.
int32_t fixed_sqrt(int32_t a);
