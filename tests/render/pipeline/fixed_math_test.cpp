/*
 * Pins the fixed-point helpers to exact integer results, where 0x10000 stands for 1.0. The lookup
 * tables are recomputed from closed formulas, the functions are checked against listed values, and
 * the reciprocals and floor division also against floating point over random inputs. The
 * generators have fixed seeds, so a failure repeats, and no test depends on another having run.
 */
#include "render/pipeline/fixed_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

TEST(FixedTables, FollowTheirRules) {
  for (int i = 0; i < 8; ++i) {
    // Entry i belongs to a leading value of 8 + i, so the seeds fall from 32768 at i = 0 to 17476
    // at i = 7.
    EXPECT_EQ(RECIPROCAL_SEED_TABLE[i], (1 << 18) / (8 + i)) << i;
    EXPECT_EQ(RSQRT_SEED_TABLE[i], static_cast<int>(std::floor(131072.0L / std::sqrt(8.0L + i)))) << i;
  }
  for (int k = 0; k < 1024; ++k) {
    // The step is pi / 2046, so k = 1023 lands on a quarter turn; the cap below keeps that peak at
    // 65534.
    const long double v = std::floor(65535.0L * std::sin(k * 3.14159265358979323846L / 2046.0L));
    EXPECT_EQ(QUARTER_SINE_TABLE[k], std::min(65534, static_cast<int>(v))) << k;
  }
  // Literal ends hold the table in place without relying on the host's sine.
  const uint16_t head[] = {0, 100, 201, 301, 402, 503, 603, 704};
  const uint16_t tail[] = {65531, 65532, 65533, 65533, 65534, 65534, 65534, 65534};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(QUARTER_SINE_TABLE[i], head[i]);
    EXPECT_EQ(QUARTER_SINE_TABLE[1016 + i], tail[i]);
  }
}

TEST(FixedReciprocal, KnownValues) {
  struct Case { int32_t a, expected; };
  const Case cases[] = {{0, 0x7FFFFFFF}, {0x10000, 0x10000}, {0x20000, 0x8000},   {0x8000, 0x20000},
                        {0x30000, 0x5555}, {-0x10000, -0x10000}, {-0x40000, -0x4000}, {0x640000, 0x28F},
                        // Below 8 the true result does not fit: 1 gives 0, 2 gives -2^31.
                        {1, 0}, {2, INT32_MIN}, {-2, INT32_MIN}};
  for (const Case& c : cases) EXPECT_EQ(fixed_reciprocal(c.a), c.expected) << c.a;
}

TEST(FixedReciprocal, VariantsAgree) {
  EXPECT_EQ(fixed_reciprocal_unchecked(0), 0);
  EXPECT_EQ(fixed_reciprocal_24(0), 0x7FFFFFFF);
  std::mt19937 rng(7);
  std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
  for (int i = 0; i < 20000; ++i) {
    // The first two rounds force the extremes, which random draws would hardly ever hit.
    const int32_t a = i < 2 ? (i == 0 ? INT32_MIN : INT32_MAX) : any(rng);
    // Zero is left out because the variants differ there: 0 from the unchecked one, 0x7FFFFFFF
    // from the others.
    if (a == 0) continue;
    EXPECT_EQ(fixed_reciprocal_unchecked(a), fixed_reciprocal(a)) << a;
    // Both come close to 2^32 / a where that fits.
    const double exact = 4294967296.0 / a;
    // The lower bound admits only |a| below 2^26, about one draw in 32.
    if (std::fabs(exact) < 2e9 && std::fabs(exact) > 64) {
      EXPECT_NEAR(fixed_reciprocal(a), exact, std::fabs(exact) * 1e-3 + 2) << a;
      EXPECT_NEAR(fixed_reciprocal_24(a), exact, std::fabs(exact) * 1e-3 + 2) << a;
    }
  }
}

// Quotients round toward minus infinity, so the remainder stays in 0 to d - 1: -7 / 2 gives -4 and
// 1.
TEST(FloorDivMod, KnownValuesAndEveryKindOfNumerator) {
  struct Case { int32_t n, d, q, r; };
  const Case cases[] = {{7, 2, 3, 1}, {-7, 2, -4, 1}, {-8, 2, -4, 0}, {-1, 16, -1, 15}, {0, 5, 0, 0},
                        {INT32_MIN, 1, INT32_MIN, 0}, {INT32_MIN, 3, -715827883, 1},
                        {INT32_MAX, 1, INT32_MAX, 0}, {INT32_MAX, INT32_MAX, 1, 0}, {5, INT32_MAX, 0, 5}};
  for (const Case& c : cases) {
    int32_t q = 99, r = 99;
    floor_div_mod(c.n, c.d, &q, &r);
    EXPECT_EQ(q, c.q) << c.n << " / " << c.d;
    EXPECT_EQ(r, c.r) << c.n << " / " << c.d;
  }
  std::mt19937 rng(11);
  std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
  std::uniform_int_distribution<int32_t> small(1, 1000);
  for (int i = 0; i < 20000; ++i) {
    const int32_t n = any(rng);
    // Odd rounds use small divisors, even ones the whole positive range; the mask drops the sign
    // and max rules out zero.
    const int32_t d = (i & 1) ? small(rng) : std::max(1, any(rng) & INT32_MAX);
    int32_t q, r;
    floor_div_mod(n, d, &q, &r);
    const int64_t eq = static_cast<int64_t>(std::floor(static_cast<long double>(n) / d));
    ASSERT_EQ(q, eq) << n << " / " << d;
    // Needs 64 bits: for INT32_MIN / 3, eq * d is -2147483649.
    ASSERT_EQ(r, int64_t{n} - eq * d) << n << " / " << d;
  }
}

// Angles are radians in 16.16: 102943 is pi / 2, 34314 is pi / 6.
TEST(FixedTrig, KnownValues) {
  struct Case { int32_t angle, sine, cosine; };
  const Case cases[] = {{0, 0, 65534},       {102943, 65534, 0},  {205887, 0, -65534}, {-102943, -65534, 0},
                        {411774, 0, 65534},  {34314, 32767, 56754}};
  for (const Case& c : cases) {
    EXPECT_EQ(fixed_sin(c.angle), c.sine) << c.angle;
    EXPECT_EQ(fixed_cos(c.angle), c.cosine) << c.angle;
  }
}

TEST(FixedRoots, KnownValues) {
  struct Case { int32_t a, expected; };
  for (const Case& c : {Case{0x10000, 0x10000}, {0x40000, 32767}, {0x20000, 46341}, {0x4000, 0x20000},
                        {0x640000, 6553}, {0, 0x7FFFFFFF}}) {
    EXPECT_EQ(fixed_rsqrt(c.a), c.expected) << c.a;
  }
  for (const Case& c : {Case{0, 512}, {0x10000, 0x10000}, {0x4000, 0x8000}, {0x40000, 131069}, {0x20000, 92682},
                        {10000 << 16, 7650514}}) {
    EXPECT_EQ(fixed_sqrt(c.a), c.expected) << c.a;
  }
}

TEST(FixedFromFloat, TruncatesAndSaturates) {
  EXPECT_EQ(fixed_from_float(1.5f), 0x18000);
  // Scaled, this is about -65536.66; rounding down would give -65537.
  EXPECT_EQ(fixed_from_float(-1.00001f), -65536);
  EXPECT_EQ(fixed_from_float(40000.0f), INT32_MAX);
  EXPECT_EQ(fixed_from_float(-40000.0f), INT32_MIN);
  EXPECT_EQ(fixed_from_float(std::numeric_limits<float>::infinity()), INT32_MAX);
  EXPECT_EQ(fixed_from_float(std::numeric_limits<float>::quiet_NaN()), 0);
}

}  // namespace
