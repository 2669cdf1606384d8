// FixedMatrix products and the projection builders (conventions in
// fixed_matrix.h).
#include "render/pipeline/fixed_matrix.h"

#include "render/pipeline/fixed_math.h"

namespace {

constexpr int32_t low32(int64_t v) { return static_cast<int32_t>(static_cast<uint64_t>(v)); }
constexpr int32_t low32(uint64_t v) { return static_cast<int32_t>(v); }

// Signed division truncated toward zero, low 32 bits; 0 for a zero
// denominator. Every numerator and denominator here fits 49 bits.
int32_t divide(int64_t numerator, int64_t denominator) {
  return denominator == 0 ? 0 : low32(numerator / denominator);
}

// The low 32 bits of x * 65536 / d truncated toward zero, for |x| <= 2^62 and
// d of at most 33 bits, without forming x * 65536: with x = q d + r (r of
// x's sign) the quotient is q * 65536 + (r * 65536) / d, both parts of one
// sign.
int32_t divide_scaled(int64_t x, int64_t d) {
  if (d == 0) return 0;
  const int64_t q = x / d;
  const int64_t r = x % d;
  return low32(static_cast<uint64_t>(q) * 65536u + static_cast<uint64_t>(r * 65536 / d));
}

// (2 f n) >> 16, an arithmetic shift of the exact product, as (f n) >> 15:
// f n fits 63 bits where 2 f n may not.
int64_t twice_product_shifted(int32_t f, int32_t n) { return (int64_t{f} * n) >> 15; }

void clear(FixedMatrix& out) {
  for (int32_t& e : out.m) e = 0;
}

}  // namespace

void fixed_matrix_identity(FixedMatrix& out) {
  clear(out);
  out.m[0] = out.m[5] = out.m[10] = out.m[15] = FIXED_ONE;
}

FixedMatrix fixed_matrix_multiply(const FixedMatrix& a, const FixedMatrix& b) {
  FixedMatrix p;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      // Bits 16..47 of the exact sum are the same in its 64-bit wrap.
      uint64_t sum = 0;
      for (int k = 0; k < 4; ++k) sum += static_cast<uint64_t>(int64_t{a.m[4 * i + k]} * b.m[4 * k + j]);
      p.m[4 * i + j] = low32(sum >> 16);
    }
  }
  return p;
}

void build_ortho_matrix(FixedMatrix& out, int32_t l, int32_t r, int32_t b, int32_t t, int32_t n, int32_t f) {
  clear(out);
  const int64_t two33 = int64_t{1} << 33;
  out.m[0] = divide(two33, int64_t{r} - l);
  out.m[3] = divide(-(int64_t{r} + l) * 65536, int64_t{r} - l);
  out.m[5] = divide(two33, int64_t{t} - b);
  out.m[7] = divide(-(int64_t{t} + b) * 65536, int64_t{t} - b);
  out.m[10] = divide(-two33, int64_t{f} - n);
  out.m[11] = divide(-(int64_t{f} + n) * 65536, int64_t{f} - n);
  out.m[15] = FIXED_ONE;
}

void build_frustum_matrix(FixedMatrix& out, int32_t l, int32_t r, int32_t b, int32_t t, int32_t n, int32_t f) {
  clear(out);
  const int64_t two_n = int64_t{2} * n;
  out.m[0] = divide(two_n * 65536, int64_t{r} - l);
  out.m[2] = divide((int64_t{r} + l) * 65536, int64_t{r} - l);
  out.m[5] = divide(two_n * 65536, int64_t{t} - b);
  out.m[6] = divide((int64_t{t} + b) * 65536, int64_t{t} - b);
  out.m[10] = divide(-(int64_t{f} + n) * 65536, int64_t{f} - n);
  out.m[11] = divide_scaled(-twice_product_shifted(f, n), int64_t{f} - n);
  out.m[14] = -FIXED_ONE;
}

void build_perspective_matrix(FixedMatrix& out, int32_t fov_y, int32_t aspect, int32_t n, int32_t f) {
  const int32_t half = fov_y / 2;
  const int32_t angle = low32((int64_t{half} * 1143) >> 16);  // 1143: pi / 180 in 16.16
  const int32_t sine = fixed_sin(angle);
  if (int64_t{f} - n == 0 || sine == 0 || aspect == 0) {
    fixed_matrix_identity(out);
    return;
  }
  clear(out);
  const int64_t cot = int64_t{fixed_cos(angle)} * 65536 / sine;
  out.m[0] = divide(cot * 65536, aspect);
  out.m[5] = low32(cot);
  out.m[10] = divide(-(int64_t{f} + n) * 65536, int64_t{f} - n);
  // (-2 n f) >> 16 is the floor of -(n f) / 2^15.
  out.m[11] = divide_scaled((-(int64_t{n} * f)) >> 15, int64_t{f} - n);
  out.m[14] = -FIXED_ONE;
}
