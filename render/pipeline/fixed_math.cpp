// The pipeline's shared fixed-point routines (units: fixed_math.h).
#include "render/pipeline/fixed_math.h"

#include <bit>
#include <cmath>

namespace {

// Low 32 bits of a wider result, the truncation every fixed-point step uses.
constexpr int32_t low32(int64_t v) { return static_cast<int32_t>(v); }

// Index of the seed tables: the three bits below the leading one of m.
uint32_t seed_index(uint32_t m, int z) {
  return z > 28 ? 0u : (m >> (28 - z)) & 7u;
}

// The reciprocal's seed and two Newton steps; `g_bits` is the number of
// fraction bits of the correction factor (16, or 24 for fixed_reciprocal_24).
int32_t reciprocal_steps(int32_t a, int g_bits) {
  const bool negative = a < 0;
  const uint32_t m = negative ? 0u - static_cast<uint32_t>(a) : static_cast<uint32_t>(a);
  const int z = std::countl_zero(m);
  uint32_t seed = static_cast<uint32_t>(RECIPROCAL_SEED_TABLE[seed_index(m, z)]) << 2;
  if (z > 16) {
    seed <<= z - 16;
  } else {
    seed >>= 16 - z;
  }
  int32_t r = static_cast<int32_t>(seed);
  const int64_t two = int64_t{2} << g_bits;
  for (int step = 0; step < 2; ++step) {
    const int32_t mr = low32((static_cast<int64_t>(m) * r) >> (32 - g_bits));
    const int32_t g = low32(two - mr);
    r = low32((static_cast<int64_t>(r) * g) >> g_bits);
  }
  // Unsigned negation: -(-2^31) stays -2^31 without overflowing.
  return negative ? static_cast<int32_t>(0u - static_cast<uint32_t>(r)) : r;
}

}  // namespace

int32_t fixed_from_float(float value) {
  if (std::isnan(value)) return 0;
  const double scaled = static_cast<double>(value) * 65536.0;
  if (scaled >= 2147483647.0) return INT32_MAX;
  if (scaled <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(scaled);
}

int32_t fixed_reciprocal(int32_t a) {
  if (a == 0) return 0x7FFFFFFF;
  return reciprocal_steps(a, 16);
}

int32_t fixed_reciprocal_24(int32_t a) {
  if (a == 0) return 0x7FFFFFFF;
  return reciprocal_steps(a, 24);
}

int32_t fixed_reciprocal_unchecked(int32_t a) {
  // A zero argument shifts its seed out of 32 bits and ends as 0.
  return reciprocal_steps(a, 16);
}

void floor_div_mod(int32_t numerator, int32_t denominator, int32_t* quotient, int32_t* remainder) {
  if (denominator <= 0) {
    *quotient = 0;
    *remainder = numerator;
    return;
  }
  const bool negative = numerator < 0;
  uint32_t n = negative ? 0u - static_cast<uint32_t>(numerator) : static_cast<uint32_t>(numerator);
  const uint32_t d = static_cast<uint32_t>(denominator);
  uint32_t q = 0;
  if (n >= d) {
    // Shift-and-subtract from the divisor's leading one aligned with the
    // numerator's; each step takes the divisor where it fits, without a
    // branch (a branch per quotient bit mispredicts half the time).
    for (int bit = std::countl_zero(d) - std::countl_zero(n); bit >= 0; --bit) {
      const uint32_t part = d << bit;
      const uint32_t fits = n >= part ? 1u : 0u;
      n -= part & (0u - fits);
      q |= fits << bit;
    }
  }
  // n now holds the remainder of the magnitude.
  if (!negative) {
    *quotient = static_cast<int32_t>(q);
    *remainder = static_cast<int32_t>(n);
  } else if (n == 0) {
    *quotient = static_cast<int32_t>(0u - q);
    *remainder = 0;
  } else {
    *quotient = static_cast<int32_t>(0u - q - 1u);
    *remainder = static_cast<int32_t>(d - n);
  }
}

namespace {

// t: the angle in 1/65536 turns.
int32_t sine_of_turns(int32_t t) {
  const int32_t s = t >> 4;  // 1/4096 turns: only the low 12 bits count
  int32_t index = s & 0x3FF;
  if (s & 0x400) index = 1023 - index;
  const int32_t v = QUARTER_SINE_TABLE[index];
  return (s & 0x800) ? -v : v;
}

int32_t angle_to_turns(int32_t a) {
  while (a < 0) a += FIXED_TWO_PI;
  return low32((static_cast<int64_t>(a) * FIXED_TURN_SCALE) >> 16);
}

}  // namespace

int32_t fixed_sin(int32_t angle) { return sine_of_turns(angle_to_turns(angle)); }

int32_t fixed_cos(int32_t angle) { return sine_of_turns(angle_to_turns(angle) + 0x4000); }

int32_t fixed_rsqrt(int32_t a) {
  if (a == 0) return 0x7FFFFFFF;
  if (a < 0) return 0;
  if (a == FIXED_ONE) return FIXED_ONE;
  const uint32_t m = static_cast<uint32_t>(a);
  const int z = std::countl_zero(m);
  const int e = z - 16;
  uint32_t y = static_cast<uint32_t>(RSQRT_SEED_TABLE[seed_index(m, z)]) << 1;
  if (e > 0) {
    y <<= (e >> 1) + (e & 1);
  } else {
    y >>= (-e) >> 1;
  }
  int32_t r = static_cast<int32_t>(y);
  if (e & 1) r = low32((static_cast<int64_t>(r) * 46340) >> 16);  // 1/sqrt(2)
  for (int step = 0; step < 3; ++step) {
    int32_t p = low32((static_cast<int64_t>(r) * a) >> 16);
    p = low32((static_cast<int64_t>(r) * p) >> 16);
    const int32_t g = low32(int64_t{0x30000} - p);
    r = low32((static_cast<int64_t>(r >> 1) * g) >> 16);
  }
  return r;
}

int32_t fixed_sqrt(int32_t a) {
  int32_t r = low32((static_cast<int64_t>(a) + FIXED_ONE) >> 1);
  for (int step = 0; step < 6; ++step) {
    const int32_t high = r >> 24;
    const bool large = high != 0 && high != -1;  // |r| beyond 256.0
    const int32_t x = large ? r >> 8 : r;
    const int32_t n = large ? a >> 8 : a;
    const int32_t q = fixed_reciprocal_unchecked(x);
    const int32_t nq = low32((static_cast<int64_t>(n) * q) >> 16);
    r = low32((static_cast<int64_t>(nq) + r) >> 1);
  }
  return r;
}
