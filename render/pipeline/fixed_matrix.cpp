// FixedMatrix products and the projection builders (conventions in
// fixed_matrix.h).
#include "render/pipeline/fixed_matrix.h"

#include "render/pipeline/fixed_math.h"

namespace {

using wide = __int128;

constexpr int32_t low32(wide v) { return static_cast<int32_t>(static_cast<int64_t>(v)); }

// Signed division truncated toward zero; 0 for a zero denominator.
int32_t divide(wide numerator, wide denominator) {
  return denominator == 0 ? 0 : low32(numerator / denominator);
}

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
      wide sum = 0;
      for (int k = 0; k < 4; ++k) sum += static_cast<wide>(a.m[4 * i + k]) * b.m[4 * k + j];
      p.m[4 * i + j] = low32(sum >> 16);
    }
  }
  return p;
}

void build_ortho_matrix(FixedMatrix& out, int32_t l, int32_t r, int32_t b, int32_t t, int32_t n, int32_t f) {
  clear(out);
  const wide two33 = static_cast<wide>(1) << 33;
  out.m[0] = divide(two33, wide{r} - l);
  out.m[3] = divide(-(wide{r} + l) * 65536, wide{r} - l);
  out.m[5] = divide(two33, wide{t} - b);
  out.m[7] = divide(-(wide{t} + b) * 65536, wide{t} - b);
  out.m[10] = divide(-two33, wide{f} - n);
  out.m[11] = divide(-(wide{f} + n) * 65536, wide{f} - n);
  out.m[15] = FIXED_ONE;
}

void build_frustum_matrix(FixedMatrix& out, int32_t l, int32_t r, int32_t b, int32_t t, int32_t n, int32_t f) {
  clear(out);
  const wide two_n = wide{2} * n;
  out.m[0] = divide(two_n * 65536, wide{r} - l);
  out.m[2] = divide((wide{r} + l) * 65536, wide{r} - l);
  out.m[5] = divide(two_n * 65536, wide{t} - b);
  out.m[6] = divide((wide{t} + b) * 65536, wide{t} - b);
  out.m[10] = divide(-(wide{f} + n) * 65536, wide{f} - n);
  out.m[11] = divide(-((wide{2} * f * n) >> 16) * 65536, wide{f} - n);
  out.m[14] = -FIXED_ONE;
}

void build_perspective_matrix(FixedMatrix& out, int32_t fov_y, int32_t aspect, int32_t n, int32_t f) {
  const int32_t half = fov_y / 2;
  const int32_t angle = low32((static_cast<wide>(half) * 1143) >> 16);  // 1143: pi / 180 in 16.16
  const int32_t sine = fixed_sin(angle);
  if (wide{f} - n == 0 || sine == 0 || aspect == 0) {
    fixed_matrix_identity(out);
    return;
  }
  clear(out);
  const wide cot = static_cast<wide>(fixed_cos(angle)) * 65536 / sine;
  out.m[0] = divide(cot * 65536, aspect);
  out.m[5] = low32(cot);
  out.m[10] = divide(-(wide{f} + n) * 65536, wide{f} - n);
  out.m[11] = divide(((wide{-2} * n * f) >> 16) * 65536, wide{f} - n);
  out.m[14] = -FIXED_ONE;
}
