// The modelview stack, the projections and the look-at view. Floats from
// callers become 16.16 once, here (fixed_from_float).
#include "render/pipeline/fixed_math.h"
#include "render/pipeline/render_state.h"

namespace {

FixedMatrix& top() { return render_state.modelview_stack[render_state.stack_top]; }

int32_t from_int(int32_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v) << 16); }

// A vector scaled to length 1.0. Its squared length (the sum of the squares
// >> 16) must fit the reciprocal square root's 32-bit argument: a longer
// vector is halved first, which keeps its direction. A component of 2^24 or
// more alone makes the squared length too long, so those halvings come first
// and the squares that follow fit 64 bits.
void normalise(const int64_t in[3], int32_t out[3]) {
  int64_t v[3] = {in[0], in[1], in[2]};
  const auto large = [](int64_t c) { return c >= (int64_t{1} << 24) || c <= -(int64_t{1} << 24); };
  while (large(v[0]) || large(v[1]) || large(v[2])) {
    for (int64_t& c : v) c >>= 1;
  }
  int64_t n = 0;
  for (;;) {
    n = (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) >> 16;
    if (n <= INT32_MAX) break;
    for (int64_t& c : v) c >>= 1;
  }
  const int32_t scale = fixed_rsqrt(static_cast<int32_t>(n));
  for (int i = 0; i < 3; ++i) out[i] = static_cast<int32_t>((v[i] * scale) >> 16);
}

// (p - q) >> 16 for two products of 32-bit values, exactly: the difference
// can need 64 bits and a sign, so the shift is taken on each part and the
// borrow of the dropped low bits added back.
int64_t difference_shifted(int64_t p, int64_t q) {
  return (p >> 16) - (q >> 16) - ((p & 0xFFFF) < (q & 0xFFFF) ? 1 : 0);
}

// a x b, each component as the difference of its two products >> 16.
void cross(const int32_t a[3], const int32_t b[3], int64_t out[3]) {
  out[0] = difference_shifted(int64_t{a[1]} * b[2], int64_t{a[2]} * b[1]);
  out[1] = difference_shifted(int64_t{a[2]} * b[0], int64_t{a[0]} * b[2]);
  out[2] = difference_shifted(int64_t{a[0]} * b[1], int64_t{a[1]} * b[0]);
}

}  // namespace

void load_identity() { fixed_matrix_identity(top()); }

void push_matrix() {
  if (render_state.stack_top >= MODELVIEW_DEPTH - 1) return;  // no room left
  render_state.modelview_stack[render_state.stack_top + 1] = top();
  ++render_state.stack_top;
}

void pop_matrix() {
  if (render_state.stack_top > 0) --render_state.stack_top;
}

void multiply_matrix(const float m[16]) {
  FixedMatrix factor;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) factor.m[4 * i + j] = fixed_from_float(m[4 * j + i]);
  }
  top() = fixed_matrix_multiply(top(), factor);
}

void set_ortho(int32_t left, int32_t right, int32_t bottom, int32_t top_edge, float near, float far) {
  build_ortho_matrix(render_state.projection, from_int(left), from_int(right), from_int(bottom), from_int(top_edge),
                     fixed_from_float(near), fixed_from_float(far));
}

void set_frustum(float left, float right, float bottom, float top_edge, float near, float far) {
  build_frustum_matrix(render_state.projection, fixed_from_float(left), fixed_from_float(right),
                       fixed_from_float(bottom), fixed_from_float(top_edge), fixed_from_float(near),
                       fixed_from_float(far));
}

void set_perspective(float fov_y_degrees, float aspect, float near, float far) {
  build_perspective_matrix(render_state.projection, fixed_from_float(fov_y_degrees), fixed_from_float(aspect),
                           fixed_from_float(near), fixed_from_float(far));
}

void look_at(float eye_x, float eye_y, float eye_z, float centre_x, float centre_y, float centre_z, float up_x,
             float up_y, float up_z) {
  const int32_t eye[3] = {fixed_from_float(eye_x), fixed_from_float(eye_y), fixed_from_float(eye_z)};
  const int32_t up[3] = {fixed_from_float(up_x), fixed_from_float(up_y), fixed_from_float(up_z)};
  const int64_t forward[3] = {int64_t{fixed_from_float(centre_x)} - eye[0], int64_t{fixed_from_float(centre_y)} - eye[1],
                              int64_t{fixed_from_float(centre_z)} - eye[2]};
  int32_t f[3], s[3], u[3];
  normalise(forward, f);
  int64_t side[3];
  cross(f, up, side);
  normalise(side, s);
  int64_t upward[3];
  cross(s, f, upward);
  for (int i = 0; i < 3; ++i) u[i] = static_cast<int32_t>(upward[i]);

  // R x T, with R the rows s, u, -f and T the translation by -eye. Only bits
  // 16..47 of each sum are kept, and those are the same in its 64-bit wrap.
  const int64_t rows[3][3] = {{s[0], s[1], s[2]}, {u[0], u[1], u[2]}, {-int64_t{f[0]}, -int64_t{f[1]}, -int64_t{f[2]}}};
  FixedMatrix& out = top();
  for (int i = 0; i < 3; ++i) {
    uint64_t moved = 0;
    for (int j = 0; j < 3; ++j) {
      out.m[4 * i + j] = static_cast<int32_t>(rows[i][j]);
      moved -= static_cast<uint64_t>(rows[i][j] * eye[j]);
    }
    out.m[4 * i + 3] = static_cast<int32_t>(moved >> 16);
  }
  out.m[12] = out.m[13] = out.m[14] = 0;
  out.m[15] = FIXED_ONE;
}
