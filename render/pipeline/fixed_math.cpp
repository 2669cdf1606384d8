// The pipeline's shared fixed-point routines (units: fixed_math.h).
#include "render/pipeline/fixed_math.h"

#include <bit>
#include <cmath>

namespace {

// Low 32 bits of a wider result, the truncation every fixed-point step uses.
constexpr int32_t low32(int64_t v) { return static_cast<int32_t>(v); }

// t: the angle in 1/65536 turns.
int32_t sine_of_turns(int32_t t) {
  const int32_t s = t >> 4;  // 1/4096 turns: only the low 12 bits count
  int32_t index = s & 0x3FF;
  // The second and fourth quarters read the table backwards: at a quarter turn, t = 0x4000, index
  // 0 becomes 1023, the peak.
  if (s & 0x400) index = 1023 - index;
  const int32_t v = QUARTER_SINE_TABLE[index];
  return (s & 0x800) ? -v : v;
}

// Negative angles rise one turn per pass, so large ones cost more; positive ones stay unreduced,
// since sine_of_turns masks off whole turns.
int32_t angle_to_turns(int32_t a) {
  while (a < 0) a += FIXED_TWO_PI;
  return low32((static_cast<int64_t>(a) * FIXED_TURN_SCALE) >> 16);
}

}  // namespace

int32_t fixed_sin(int32_t angle) { return sine_of_turns(angle_to_turns(angle)); }

// A quarter turn ahead of the sine, so angle 0 gives 65534, not FIXED_ONE.
int32_t fixed_cos(int32_t angle) { return sine_of_turns(angle_to_turns(angle) + 0x4000); }

int32_t fixed_rsqrt(int32_t a) {
  if (a == 0) return 0x7FFFFFFF;
  if (a < 0) return 0;
  // The truncating steps below would turn 1.0 into 65534.
  if (a == FIXED_ONE) return FIXED_ONE;
  const uint32_t m = static_cast<uint32_t>(a);
  const int z = std::countl_zero(m);
  const int e = z - 16;
  uint32_t y = static_cast<uint32_t>(RSQRT_SEED_TABLE[fixed_detail::seed_index(m, z)]) << 1;
  // Scales the seed by 2^(e/2), an odd e leaving 1/sqrt(2) for later: for 4.0, e = -3 takes 92680
  // to 46340, then 32766.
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
    // Newton's r * (3 - a * r * r) / 2, halving r first.
    r = low32((static_cast<int64_t>(r >> 1) * g) >> 16);
  }
  return r;
}

int32_t fixed_sqrt(int32_t a) {
  int32_t r = low32((static_cast<int64_t>(a) + FIXED_ONE) >> 1);
  for (int step = 0; step < 6; ++step) {
    const int32_t high = r >> 24;
    const bool large = high != 0 && high != -1;  // |r| beyond 256.0
    // Shifting both keeps the quotient but gives the reciprocal more significant bits: for 512.0,
    // 32768 instead of 128.
    const int32_t x = large ? r >> 8 : r;
    const int32_t n = large ? a >> 8 : a;
    const int32_t q = fixed_reciprocal_unchecked(x);
    const int32_t nq = low32((static_cast<int64_t>(n) * q) >> 16);
    r = low32((static_cast<int64_t>(nq) + r) >> 1);
  }
  return r;
}
