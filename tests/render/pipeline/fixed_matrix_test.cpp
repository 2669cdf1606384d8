// The matrix products, projection builders and the look-at view computed in
// 64 bits agree with the same formulas taken at full width on random inputs
// over the whole 32-bit range (where the compiler has a 128-bit integer).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "render/pipeline/fixed_math.h"
#include "render/pipeline/fixed_matrix.h"
#include "render/pipeline/render_state.h"

#ifdef __SIZEOF_INT128__
namespace {

using wide = __int128;

// Going through uint64_t reduces the value modulo 2^64 first, so a result outside 32 bits wraps
// instead of saturating: 2^32 + 5 gives 5. Expected values must wrap in the same way as the code
// under test.
int32_t low32(wide v) { return static_cast<int32_t>(static_cast<uint64_t>(v)); }
// A zero divisor stands for two equal bounds, and the builders are expected to store 0 there.
// Other quotients truncate toward zero, so -7 / 2 gives -3, unlike the right shifts elsewhere in
// this test, which round down.
int32_t divide(wide n, wide d) { return d == 0 ? 0 : low32(n / d); }

struct Random {
  // The fixed seed gives each Random object the same sequence on every run, so a failing round can
  // be repeated. Adding or reordering draws changes all later inputs.
  std::mt19937_64 engine{20261212};
  int32_t any() { return static_cast<int32_t>(engine()); }
  // Mostly small values, sometimes any: the builders' interesting range.
  int32_t mixed() { return engine() % 4 == 0 ? any() : static_cast<int32_t>(engine() % 0x80000) - 0x40000; }
  // The bounds lie beyond the 16.16 range of about -32768 to 32768, so some inputs also exercise
  // the out-of-range conversion in fixed_from_float.
  float real() { return std::uniform_real_distribution<float>(-40000.0f, 40000.0f)(engine); }
};

TEST(FixedMatrixWide, ProductsKeepBits16To47OfTheExactSum) {
  Random random;
  for (int round = 0; round < 2000; ++round) {
    FixedMatrix a, b;
    for (int32_t& e : a.m) e = random.any();
    for (int32_t& e : b.m) e = random.any();
    const FixedMatrix p = fixed_matrix_multiply(a, b);
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) {
        // Each product can reach 2^62, so four of them can reach 2^64, which a signed 64-bit sum
        // can't hold.
        wide sum = 0;
        for (int k = 0; k < 4; ++k) sum += static_cast<wide>(a.m[4 * i + k]) * b.m[4 * k + j];
        ASSERT_EQ(p.m[4 * i + j], low32(sum >> 16));
      }
    }
  }
}

TEST(FixedMatrixWide, ProjectionBuilders) {
  Random random;
  for (int round = 0; round < 20000; ++round) {
    const int32_t l = random.mixed(), r = random.mixed(), b = random.mixed(), t = random.mixed();
    const int32_t n = random.mixed(), f = random.mixed();
    FixedMatrix ortho, frustum;
    build_ortho_matrix(ortho, l, r, b, t, n, f);
    build_frustum_matrix(frustum, l, r, b, t, n, f);
    // This is 2.0 in 16.16 (2^17) scaled by another 2^16, so dividing by a 16.16 width leaves a
    // 16.16 quotient. A width of 320.0 is 20971520, and 2^33 / 20971520 truncates to 409.
    const wide two33 = wide{1} << 33;
    // One operand is widened before each sum or difference, because two full-range bounds can lie
    // more than 32 bits apart.
    const int32_t ortho_expected[] = {divide(two33, wide{r} - l), divide(-(wide{r} + l) * 65536, wide{r} - l),
                                      divide(two33, wide{t} - b), divide(-(wide{t} + b) * 65536, wide{t} - b),
                                      divide(-two33, wide{f} - n), divide(-(wide{f} + n) * 65536, wide{f} - n)};
    const int32_t ortho_got[] = {ortho.m[0], ortho.m[3], ortho.m[5], ortho.m[7], ortho.m[10], ortho.m[11]};
    for (int i = 0; i < 6; ++i) ASSERT_EQ(ortho_got[i], ortho_expected[i]) << i;
    const wide two_n = wide{2} * n;
    // The last term shifts the product down to 16.16 before negating and scaling it, which drops
    // its low 16 bits. With n = 1.0 and f = 3.0 it is -6.0 / 2.0 = -3.0.
    const int32_t frustum_expected[] = {divide(two_n * 65536, wide{r} - l), divide((wide{r} + l) * 65536, wide{r} - l),
                                        divide(two_n * 65536, wide{t} - b), divide((wide{t} + b) * 65536, wide{t} - b),
                                        divide(-(wide{f} + n) * 65536, wide{f} - n),
                                        divide(-((wide{2} * f * n) >> 16) * 65536, wide{f} - n)};
    const int32_t frustum_got[] = {frustum.m[0], frustum.m[2], frustum.m[5], frustum.m[6], frustum.m[10], frustum.m[11]};
    for (int i = 0; i < 6; ++i) ASSERT_EQ(frustum_got[i], frustum_expected[i]) << i;

    const int32_t fov = random.mixed(), aspect = random.mixed();
    FixedMatrix perspective;
    build_perspective_matrix(perspective, fov, aspect, n, f);
    // The half angle is truncated before the multiplication: a fov of 90.0 gives 45 * 1143 =
    // 51435.
    const int32_t angle = low32((static_cast<wide>(fov / 2) * 1143) >> 16);
    const int32_t sine = fixed_sin(angle);
    // Sine divides on the next line, and the other two divide in the expectations, so a round with
    // a zero among them has no quotient to compare. Checks added below this line are skipped in
    // those rounds too.
    if (wide{f} - n == 0 || sine == 0 || aspect == 0) continue;
    // Kept wide because a tiny sine pushes the quotient past 32 bits: 65536 * 65536 / 1 is 2^32.
    const wide cot = static_cast<wide>(fixed_cos(angle)) * 65536 / sine;
    EXPECT_EQ(perspective.m[0], divide(cot * 65536, aspect));
    EXPECT_EQ(perspective.m[5], low32(cot));
    // Here the negation comes before the shift, unlike the frustum term, so the product rounds
    // toward minus infinity: a raw -2 shifts to -1, where 2 shifts to 0.
    EXPECT_EQ(perspective.m[11], divide(((wide{-2} * n * f) >> 16) * 65536, wide{f} - n));
  }
}

// The view as formulated at full width.
void wide_normalise(const int64_t in[3], int32_t out[3]) {
  int64_t v[3] = {in[0], in[1], in[2]};
  wide n;
  for (;;) {
    n = (static_cast<wide>(v[0]) * v[0] + static_cast<wide>(v[1]) * v[1] + static_cast<wide>(v[2]) * v[2]) >> 16;
    // fixed_rsqrt takes 32 bits, so all three components are halved together until the squared
    // length fits, which keeps the direction. For (0, 0, -1000.0) that takes three halvings, down
    // to -125.0.
    if (n <= INT32_MAX) break;
    for (int64_t& c : v) c >>= 1;
  }
  // The scale belongs to the halved vector, so it must multiply v and not in. An all-zero vector
  // stays zero whatever the scale is.
  const int32_t scale = fixed_rsqrt(static_cast<int32_t>(n));
  for (int i = 0; i < 3; ++i) out[i] = static_cast<int32_t>((static_cast<wide>(v[i]) * scale) >> 16);
}

void wide_cross(const int32_t a[3], const int32_t b[3], int64_t out[3]) {
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3, k = (i + 2) % 3;
    // The products are subtracted at full width and shifted once, so their fractions are not
    // rounded separately. The result needs up to 48 bits, hence the 64-bit output.
    out[i] = static_cast<int64_t>((static_cast<wide>(a[j]) * b[k] - static_cast<wide>(a[k]) * b[j]) >> 16);
  }
}

FixedMatrix wide_look_at(const float values[9]) {
  int32_t e[3], c[3], up[3];
  for (int i = 0; i < 3; ++i) {
    e[i] = fixed_from_float(values[i]);
    c[i] = fixed_from_float(values[3 + i]);
    up[i] = fixed_from_float(values[6 + i]);
  }
  // The difference of two 32-bit coordinates can need 33 bits.
  const int64_t forward[3] = {int64_t{c[0]} - e[0], int64_t{c[1]} - e[1], int64_t{c[2]} - e[2]};
  int32_t f[3], s[3];
  int64_t side[3], upward[3];
  wide_normalise(forward, f);
  wide_cross(f, up, side);
  wide_normalise(side, s);
  wide_cross(s, f, upward);
  // The upward row is cut to 32 bits and not normalised again. The forward row is widened before
  // negation so that even INT32_MIN could be negated.
  const int64_t rows[3][3] = {{s[0], s[1], s[2]},
                              {static_cast<int32_t>(upward[0]), static_cast<int32_t>(upward[1]),
                               static_cast<int32_t>(upward[2])},
                              {-int64_t{f[0]}, -int64_t{f[1]}, -int64_t{f[2]}}};
  FixedMatrix out{};
  for (int i = 0; i < 3; ++i) {
    wide moved = 0;
    for (int j = 0; j < 3; ++j) {
      out.m[4 * i + j] = static_cast<int32_t>(rows[i][j]);
      // The translation is minus the row times the eye, shifted only after all three products are
      // summed: a row of (1, 0, 0) and an eye at x = 5.0 give -5.0.
      moved -= static_cast<wide>(rows[i][j]) * e[j];
    }
    out.m[4 * i + 3] = low32(moved >> 16);
  }
  out.m[15] = FIXED_ONE;
  return out;
}

TEST(FixedMatrixWide, LookAt) {
  Random random;
  for (int round = 0; round < 5000; ++round) {
    float values[9];
    for (float& v : values) v = random.real();
    if (round % 5 == 0) {  // nearly degenerate: the centre a hair from the eye, up along the view
      // The offset is just under one 16.16 unit (0.98 of it), and float rounding loses it entirely
      // for coordinates of 512 and more, so forward is often exactly zero.
      for (int i = 0; i < 3; ++i) values[3 + i] = values[i] + (round % 2 ? 1.5e-5f : 0.0f);
      for (int i = 0; i < 3; ++i) values[6 + i] = values[3 + i] - values[i];
    }
    // look_at replaces the top matrix, and the comparison below reads entry 0.
    render_state.stack_top = 0;
    look_at(values[0], values[1], values[2], values[3], values[4], values[5], values[6], values[7], values[8]);
    const FixedMatrix expected = wide_look_at(values);
    for (int i = 0; i < 16; ++i) ASSERT_EQ(render_state.modelview_stack[0].m[i], expected.m[i]) << round << " " << i;
  }
}

}  // namespace
#endif
