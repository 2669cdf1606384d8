/*
 * Checks how scale, rotations, matrices and translation combine into the composed matrix of a
 * stack entry, by sending a point through it and comparing coordinates. Factors are set first;
 * place() then composes the entry at the current depth and reads it. The kinds act in a fixed
 * order, whatever the order of the calls: rotations, then matrices, then translation. The last
 * test drives the same stack through the commands, which work on the global scene_3d.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "engine3d/core/rainbows3d.h"

namespace {

struct V3 {
  float x, y, z;
};

// The current entry's composed matrix applied to a point.
V3 place(Rainbows3D& scene, V3 p) {
  // Composing must come before the read, since the factors set so far may not be in the matrix
  // yet. The matrix is stored column by column, so elements 12 to 14 hold the translation.
  scene.compose_transform();
  const float* m = scene.transform_stack[scene.depth].composed;
  return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
          m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

void expect_near(V3 got, V3 want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, 1e-5) << what;
  EXPECT_NEAR(got.y, want.y, 1e-5) << what;
  EXPECT_NEAR(got.z, want.z, 1e-5) << what;
}

class TransformStack : public testing::Test {
 protected:
  std::unique_ptr<Rainbows3D> scene = std::make_unique<Rainbows3D>(nullptr);
};

// Two cases traced: a 90 degree turn about x takes (0, 1, 0) to (0, 0, 1), and the later one about
// y takes that to (1, 0, 0). In the mixed case (1, 0, 0) turns to (0, 1, 0), the matrix moves it
// to (1, 3, 3) and the translation, though set first, ends at (1, 3, 13). An axis of zero or
// nearly zero length adds no turn.
TEST_F(TransformStack, FactorsActInTheirOrder) {
  struct Case {
    const char* what;
    std::function<void(Rainbows3D&)> build;
    V3 from, to;
  };
  float translate_123[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
  const Case cases[] = {
      {"scale, then translation", [](Rainbows3D& s) { s.set_scale(2, 2, 2); s.set_translation(5, 0, 0); },
       {1, 0, 0}, {7, 0, 0}},
      {"translation kept by a later scale", [](Rainbows3D& s) { s.set_translation(1, 2, 3); s.set_scale(1, 1, 1); },
       {0, 0, 0}, {1, 2, 3}},
      {"x rotation acts first", [](Rainbows3D& s) { s.add_rotation(90, 1, 0, 0); s.add_rotation(90, 0, 1, 0); },
       {0, 1, 0}, {1, 0, 0}},
      {"z rotation", [](Rainbows3D& s) { s.add_rotation(90, 0, 0, 1); }, {1, 0, 0}, {0, 1, 0}},
      {"z rotation, negative axis", [](Rainbows3D& s) { s.add_rotation(90, 0, 0, -5); }, {1, 0, 0}, {0, -1, 0}},
      {"zero axis", [](Rainbows3D& s) { s.add_rotation(90, 0, 0, 0); }, {1, 0, 0}, {1, 0, 0}},
      {"short axis", [](Rainbows3D& s) { s.add_rotation(90, 5e-5f, 5e-5f, 0); }, {1, 0, 0}, {1, 0, 0}},
      {"a matrix", [&](Rainbows3D& s) { s.add_matrix(translate_123); }, {1, 1, 1}, {2, 3, 4}},
      {"matrix before translation",
       [&](Rainbows3D& s) { s.set_translation(0, 0, 10); s.add_matrix(translate_123); s.add_rotation(90, 0, 0, 1); },
       {1, 0, 0}, {1, 3, 13}},
      {"pushed child on its parent",
       [](Rainbows3D& s) { s.set_translation(1, 0, 0); s.push_transform(); s.set_translation(0, 0, -10); },
       {0, 0, 0}, {1, 0, -10}},
      {"pop restores the parent",
       [](Rainbows3D& s) { s.set_translation(1, 0, 0); s.push_transform(); s.set_scale(3, 3, 3); s.pop_transform(); },
       {1, 1, 1}, {2, 1, 1}},
      {"pop at depth 0 resets", [](Rainbows3D& s) { s.set_translation(4, 0, 0); s.add_rotation(30, 1, 1, 0); s.pop_transform(); },
       {1, 2, 3}, {1, 2, 3}},
      // A composed entry given a rotation starts again from its own product:
      // the translation counts twice.
      {"recomposition", [](Rainbows3D& s) { s.set_translation(1, 0, 0); s.compose_transform(); s.add_rotation(0, 1, 0, 0); },
       {0, 0, 0}, {2, 0, 0}},
  };
  for (const Case& c : cases) {
    // One scene serves the whole table, so what a case leaves on the stack must be dropped before
    // the next.
    scene->reset_transform_stack();
    c.build(*scene);
    expect_near(place(*scene, c.from), c.to, c.what);
  }
}

// The fixed forms for rotations about a coordinate axis equal the general
// formula with that unit axis, for both signs.
TEST_F(TransformStack, AxisRotationsMatchTheGeneralFormula) {
  for (int axis = 0; axis < 3; ++axis) {
    for (const float sign : {1.0f, -1.0f}) {
      for (const float angle : {30.0f, -75.0f, 200.0f}) {
        float a[3] = {0, 0, 0};
        a[axis] = sign;
        scene->reset_transform_stack();
        // The axis is given three times too long: the result matches the unit axis only if the
        // length is divided out.
        scene->add_rotation(angle, a[0] * 3, a[1] * 3, a[2] * 3);
        scene->compose_transform();
        const float* m = scene->transform_stack[0].composed;
        const double r = angle * 0.017453292, cs = std::cos(r), sn = std::sin(r), t = 1 - cs;
        const double x = a[0], y = a[1], z = a[2];
        const double rows[3][3] = {{cs + x * x * t, x * y * t - z * sn, x * z * t + y * sn},
                                   {x * y * t + z * sn, cs + y * y * t, y * z * t - x * sn},
                                   {x * z * t - y * sn, y * z * t + x * sn, cs + z * z * t}};
        for (int i = 0; i < 3; ++i) {
          // The expected matrix is indexed by row and column, the composed one runs down its
          // columns, so row i, column j is element 4 * j + i.
          for (int j = 0; j < 3; ++j) EXPECT_NEAR(m[4 * j + i], rows[i][j], 1e-6) << axis << sign << angle;
        }
      }
    }
  }
}

TEST_F(TransformStack, FullStackIgnoresWhatItCannotHoldAndStaysBalanced) {
  scene->set_translation(1, 0, 0);
  // Of the 20 pushes 15 move the depth and five find the stack full. Those five are still counted,
  // so that each push keeps its matching pop.
  for (int i = 0; i < 20; ++i) scene->push_transform();
  EXPECT_EQ(scene->depth, TRANSFORM_DEPTH - 1);
  // An entry holds 16 rotations and, separately, 16 matrices; the 17th of each is dropped.
  for (int i = 0; i < 17; ++i) scene->add_rotation(10, 0, 0, 1);
  EXPECT_EQ(scene->transform_stack[scene->depth].rotation_count, 16);
  float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  for (int i = 0; i < 17; ++i) scene->add_matrix(identity);
  EXPECT_EQ(scene->transform_stack[scene->depth].matrix_count, 16);
  for (int i = 0; i < 5; ++i) scene->pop_transform();  // the five ignored pushes
  EXPECT_EQ(scene->depth, TRANSFORM_DEPTH - 1);
  // Exactly 15 pops lead back to depth 0. One more would reset entry 0 and lose the translation
  // checked below.
  for (int i = 0; i < 15; ++i) scene->pop_transform();
  EXPECT_EQ(scene->depth, 0);
  expect_near(place(*scene, {0, 0, 0}), {1, 0, 0}, "entry 0 kept");
}

TEST_F(TransformStack, CommandsTakeOnlyAFlatArrayOf16) {
  Rainbows3D* saved = scene_3d;
  // The commands reach the scene through this global, so it points at the fixture's scene for the
  // length of the test and must be put back before that scene is destroyed.
  scene_3d = scene.get();
  NumberArray<float> matrix;
  matrix.dimension(16);
  for (int e = 0; e < 16; ++e) *matrix.element_at(e) = e % 5 == 0 ? 1.0f : 0.0f;
  *matrix.element_at(12) = 1;
  NumberArray<float> square;
  square.dimension(4, 4);
  NumberArray<float> short_array;
  short_array.dimension(15);
  // The 4 by 4 array also has 16 elements, so it is turned down for its shape, not its size.
  cmd3d_multiply_matrix(square);
  cmd3d_multiply_matrix(short_array);
  EXPECT_EQ(scene->transform_stack[0].matrix_count, 0);
  cmd3d_multiply_matrix(matrix);
  cmd3d_push_transform();
  cmd3d_set_scale(2, 2, 2);
  cmd3d_add_rotation(90, 0, 0, 1);
  // The point is scaled to (2, 0, 0) and turned to (0, 2, 0); the parent's matrix then adds 1 to
  // x.
  expect_near(place(*scene, {1, 0, 0}), {1, 2, 0}, "commands");
  cmd3d_pop_transform();
  // The new translation replaces what the entry had: the matrix's shift of 1 in x no longer shows.
  cmd3d_set_translation(0, 0, 1);
  expect_near(place(*scene, {0, 0, 0}), {0, 0, 1}, "restarted");
  scene_3d = saved;
}

}  // namespace
