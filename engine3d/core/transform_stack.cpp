// The scene object's transform stack: 16 entries of translation, scale,
// rotations and matrices, each caching its composed matrix (column-major,
// element 4j + i is row i, column j). Products are current x new, so the
// newer factor acts on a vertex first; each element sums its four products
// left to right in single precision.
#include <cmath>

#include "engine3d/core/rainbows3d.h"
#include "render/pipeline/render_state.h"

namespace {

constexpr float DEGREES_TO_RADIANS = 0.017453292f;

using Matrix = float[16];

void set_identity_matrix(Matrix m) {
  // Multiples of 5 (0, 5, 10 and 15) are the diagonal of a 4x4 matrix stored in 16 floats.
  for (int e = 0; e < 16; ++e) m[e] = e % 5 == 0 ? 1.0f : 0.0f;
}

// p := p x m
void multiply_into(Matrix p, const Matrix m) {
  // The product is gathered apart because p is both a factor and the result; writing straight into
  // it would spoil elements that later columns still read.
  float product[16];
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) {
      product[4 * j + i] = ((p[i] * m[4 * j] + p[4 + i] * m[4 * j + 1]) + p[8 + i] * m[4 * j + 2]) +
                           p[12 + i] * m[4 * j + 3];
    }
  }
  for (int e = 0; e < 16; ++e) p[e] = product[e];
}

// Writes the 3x3 rows into a 4x4 matrix with no translation.
void set_rotation_rows(Matrix m, const float rows[3][3]) {
  set_identity_matrix(m);
  for (int i = 0; i < 3; ++i) {
    // Rows are written out as on paper and turned into column-major order here: rows[0][1] lands
    // in m[4], rows[1][0] in m[1].
    for (int j = 0; j < 3; ++j) m[4 * j + i] = rows[i][j];
  }
}

// The rotation by `angle` degrees about the axis; false when the axis is too
// short to give one. An axis along a coordinate axis takes a fixed form in
// which only its sign counts.
bool rotation_matrix(const TransformRotation& rotation, Matrix m) {
  const float a = rotation.angle * DEGREES_TO_RADIANS;
  const float sn = std::sin(a);
  const float cs = std::cos(a);
  float x = rotation.axis[0], y = rotation.axis[1], z = rotation.axis[2];
  // These three cases compare with exact zero and skip the length test below, so an axis such as
  // (0.00001, 0, 0) still rotates.
  if (x != 0.0f && y == 0.0f && z == 0.0f) {
    const float s = x > 0.0f ? sn : -sn;
    const float rows[3][3] = {{1, 0, 0}, {0, cs, -s}, {0, s, cs}};
    set_rotation_rows(m, rows);
    return true;
  }
  if (x == 0.0f && y != 0.0f && z == 0.0f) {
    const float s = y > 0.0f ? sn : -sn;
    const float rows[3][3] = {{cs, 0, s}, {0, 1, 0}, {-s, 0, cs}};
    set_rotation_rows(m, rows);
    return true;
  }
  if (x == 0.0f && y == 0.0f && z != 0.0f) {
    // Axis (0, 0, -2) at 90 degrees gives s = -1, which takes the point (1, 0, 0) to about (0, -1,
    // 0).
    const float s = z > 0.0f ? sn : -sn;
    const float rows[3][3] = {{cs, -s, 0}, {s, cs, 0}, {0, 0, 1}};
    set_rotation_rows(m, rows);
    return true;
  }
  const float length = std::sqrt(x * x + y * y + z * z);
  // Written as a negated comparison so that a NaN length is refused too; the zero axis ends here
  // before it could divide by zero.
  if (!(static_cast<double>(length) > 1e-4)) return false;
  x /= length;
  y /= length;
  z /= length;
  const float t = 1.0f - cs;
  const float rows[3][3] = {{cs + x * x * t, x * y * t - z * sn, x * z * t + y * sn},
                            {x * y * t + z * sn, cs + y * y * t, y * z * t - x * sn},
                            {x * z * t - y * sn, y * z * t + x * sn, cs + z * z * t}};
  set_rotation_rows(m, rows);
  return true;
}

}  // namespace

// Multiplies the entry's factors onto the seed already in `composed`: matrices in the order added,
// translation, rotations from last to first, scale. A vertex therefore meets them in reverse:
// scale, rotations in the order added, translation, the matrices from last to first, and finally
// the seed inherited from the parent entry.
void Rainbows3D::compose_transform() {
  TransformEntry& entry = transform_stack[depth];
  if (entry.composed_valid) return;
  float* p = entry.composed;
  for (int32_t k = 0; k < entry.matrix_count; ++k) multiply_into(p, entry.matrices[k]);
  const float* t = entry.translation;
  if (t[0] != 0.0f || t[1] != 0.0f || t[2] != 0.0f) {
    Matrix m;
    set_identity_matrix(m);
    m[12] = t[0];
    m[13] = t[1];
    m[14] = t[2];
    multiply_into(p, m);
  }
  // Runs backwards so that the rotation added first ends up rightmost: with A added before B the
  // product is B x A, and a vertex turns by A first. A rotation without a usable axis is left out.
  for (int32_t i = entry.rotation_count - 1; i >= 0; --i) {
    Matrix m;
    if (rotation_matrix(entry.rotations[i], m)) multiply_into(p, m);
  }
  const float* s = entry.scale;
  if (s[0] != 1.0f || s[1] != 1.0f || s[2] != 1.0f) {
    Matrix m;
    set_identity_matrix(m);
    m[0] = s[0];
    m[5] = s[1];
    m[10] = s[2];
    multiply_into(p, m);
  }
  entry.composed_valid = 1;
}

void Rainbows3D::apply_transform() {
  compose_transform();
  multiply_matrix(transform_stack[depth].composed);
}

void Rainbows3D::push_transform() {
  // The child's seed is the parent's finished product, so the parent must be composed before it is
  // copied.
  compose_transform();
  // The last usable depth is 15: there 15 + 1 reaches 16 and the push is only counted.
  if (depth + 1 >= TRANSFORM_DEPTH) {
    ++ignored_pushes;
    return;
  }
  const TransformEntry& parent = transform_stack[depth];
  TransformEntry& child = transform_stack[++depth];
  // Must come before the copy, since it overwrites `composed` with the identity. It also leaves
  // the child marked valid with no factors, so an untouched child stands for exactly its parent's
  // transform.
  child.set_identity();
  for (int e = 0; e < 16; ++e) child.composed[e] = parent.composed[e];
}

void Rainbows3D::pop_transform() {
  // Counted pushes are undone first to keep pairs matched: 17 pushes from depth 0 stop at depth 15
  // with 2 ignored, so the first two pops leave the depth alone and the third goes to 14.
  if (ignored_pushes > 0) {
    --ignored_pushes;
  } else if (depth > 0) {
    --depth;
  } else {
    transform_stack[0].set_identity();
  }
}

namespace {

// The restart of set_translation and set_scale: the seed again, nothing added.
void restart(TransformEntry* stack, int32_t depth) {
  TransformEntry& entry = stack[depth];
  if (depth > 0) {
    // The entry below still holds the product composed by the push, because these methods change
    // only the current entry.
    for (int e = 0; e < 16; ++e) entry.composed[e] = stack[depth - 1].composed[e];
  } else {
    set_identity_matrix(entry.composed);
  }
  // Scale and translation are not touched here, so each setter keeps the other's value:
  // set_scale(2, 2, 2) then set_translation(1, 2, 3) takes (1, 0, 0) to (3, 2, 3) at depth 0.
  // Rotations and matrices are dropped, so they have to be added after both setters.
  entry.composed_valid = 0;
  entry.rotation_count = 0;
  entry.matrix_count = 0;
}

}  // namespace

void Rainbows3D::set_translation(float x, float y, float z) {
  restart(transform_stack, depth);
  float* t = transform_stack[depth].translation;
  t[0] = x;
  t[1] = y;
  t[2] = z;
}

void Rainbows3D::set_scale(float x, float y, float z) {
  restart(transform_stack, depth);
  float* s = transform_stack[depth].scale;
  s[0] = x;
  s[1] = y;
  s[2] = z;
}

void Rainbows3D::add_rotation(float angle_degrees, float axis_x, float axis_y, float axis_z) {
  TransformEntry& entry = transform_stack[depth];
  entry.composed_valid = 0;
  if (entry.rotation_count >= 16) return;
  entry.rotations[entry.rotation_count++] = TransformRotation{angle_degrees, {axis_x, axis_y, axis_z}};
}

void Rainbows3D::add_matrix(const float matrix[16]) {
  TransformEntry& entry = transform_stack[depth];
  entry.composed_valid = 0;
  if (entry.matrix_count >= 16) return;
  float* target = entry.matrices[entry.matrix_count++];
  for (int e = 0; e < 16; ++e) target[e] = matrix[e];
}

void Rainbows3D::reset_transform_stack() {
  // Higher entries keep their old contents, which is harmless because a push gives its entry fresh
  // values before use.
  depth = 0;
  ignored_pushes = 0;
  transform_stack[0].set_identity();
}

void cmd3d_push_transform() {
  if (scene_3d) scene_3d->push_transform();
}

void cmd3d_pop_transform() {
  if (scene_3d) scene_3d->pop_transform();
}

void cmd3d_set_translation(float x, float y, float z) {
  if (scene_3d) scene_3d->set_translation(x, y, z);
}

void cmd3d_set_scale(float x, float y, float z) {
  if (scene_3d) scene_3d->set_scale(x, y, z);
}

void cmd3d_add_rotation(float angle_degrees, float axis_x, float axis_y, float axis_z) {
  if (scene_3d) scene_3d->add_rotation(angle_degrees, axis_x, axis_y, axis_z);
}

void cmd3d_multiply_matrix(const NumberArray<float>& matrix) {
  // add_matrix reads 16 floats without a check of its own, so the size and the pointer are tested
  // before the call.
  if (!scene_3d || matrix.size1 != 16 || matrix.size2 != 0 || matrix.data == nullptr) return;
  scene_3d->add_matrix(matrix.data);
}
