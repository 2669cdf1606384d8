#include "engine3d/core/collision_queries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine3d/core/rainbows3d.h"
#include "render/pipeline/render_state.h"

namespace {

using P3 = std::array<float, 3>;

// Adds the quad a b c d (counter-clockwise) as two triangles.
void add_quad(Rainbows3D& scene, P3 a, P3 b, P3 c, P3 d) {
  for (const P3& p : {a, b, c, a, c, d}) scene.add_vertex(p[0], p[1], p[2], 0, 0, 0xFFFFFF);
}

// The cube [-0.5, 0.5]^3 as a triangle list in `slot`.
void build_unit_cube(Rainbows3D& scene, int32_t slot) {
  scene.begin_object(slot, 0);
  const float h = 0.5f;
  add_quad(scene, {-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h});
  add_quad(scene, {h, -h, -h}, {-h, -h, -h}, {-h, h, -h}, {h, h, -h});
  add_quad(scene, {h, -h, h}, {h, -h, -h}, {h, h, -h}, {h, h, h});
  add_quad(scene, {-h, -h, -h}, {-h, -h, h}, {-h, h, h}, {-h, h, -h});
  add_quad(scene, {-h, h, h}, {h, h, h}, {h, h, -h}, {-h, h, -h});
  add_quad(scene, {-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h});
  scene.end_object();
}

// The octahedron with vertices at distance 1 on the axes: bounding sphere
// centre (0, 0, 0), radius 1.
void build_octahedron(Rainbows3D& scene, int32_t slot) {
  scene.begin_object(slot, 0);
  const P3 axes[6] = {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (int k = 0; k < 4; ++k) {
    for (const P3& tip : {axes[4], axes[5]}) {
      for (const P3& p : {axes[k], axes[(k + 1) % 4], tip}) scene.add_vertex(p[0], p[1], p[2], 0, 0, 0xFFFFFF);
    }
  }
  scene.end_object();
}

// A square of side 20 in the plane z = depth, facing the origin.
void build_wall(Rainbows3D& scene, int32_t slot, float depth) {
  scene.begin_object(slot, 0);
  add_quad(scene, {-10, -10, depth}, {10, -10, depth}, {10, 10, depth}, {-10, 10, depth});
  scene.end_object();
}

class CollisionQueries : public testing::Test {
 protected:
  void SetUp() override {
    reset_render_state(nullptr, nullptr, 0, 0);
    scene->smoothing_mode = 0;
    scene->reset_transform_stack();
  }
  std::unique_ptr<Rainbows3D> scene = std::make_unique<Rainbows3D>(nullptr);
};

// `copy` becomes `frame` with a bounding sphere that rejects nothing: what
// the queries answer from the triangles alone.
void copy_unbounded(MeshFrame& copy, const MeshFrame& frame) {
  copy.assign(frame);
  copy.radius = INFINITY;
  std::copy(frame.centre, frame.centre + 3, copy.centre);
}

enum class Shape { sphere, box, ray, cone };

// A query in the cube's own coordinates: a point (centre, origin or apex),
// a size (radius, half size or half angle) and a direction (rays, cones).
struct Query {
  const char* what;
  Shape shape;
  P3 point;
  float size;
  P3 direction;
  float expected;  // 1 / 0, or the ray's distance
};

const Query CUBE_QUERIES[] = {
    {"sphere into a face", Shape::sphere, {0.1f, 0.2f, 0.9f}, 0.5f, {}, 1},
    {"sphere short of a face", Shape::sphere, {0.1f, 0.2f, 1.1f}, 0.5f, {}, 0},
    // The triangle test wants the sphere to cross the face's plane.
    {"sphere touching a face", Shape::sphere, {0.1f, 0.2f, 1.0f}, 0.5f, {}, 0},
    {"sphere around an edge", Shape::sphere, {0.7f, 0.7f, 0}, 0.3f, {}, 1},
    {"sphere beside an edge", Shape::sphere, {0.8f, 0.8f, 0}, 0.3f, {}, 0},
    {"box into a face", Shape::box, {0.9f, 0.1f, 0}, 0.5f, {}, 1},
    {"box short of a face", Shape::box, {1.1f, 0.1f, 0}, 0.5f, {}, 0},
    {"box touching a face", Shape::box, {1.0f, 0.1f, 0}, 0.5f, {}, 1},
    {"ray onto the top face", Shape::ray, {0.1f, 0.2f, 5}, 0, {0, 0, -1}, 4.5f},
    {"ray from inside", Shape::ray, {0.1f, 0.2f, 0}, 0, {0, 0, -3}, 0.5f},
    {"ray with the cube behind", Shape::ray, {0.1f, 0.2f, 2}, 0, {0, 0, 1}, -1.5f},
    {"ray beside", Shape::ray, {0.6f, 0.2f, 5}, 0, {0, 0, -1}, 0},
    {"ray along an edge", Shape::ray, {0.5f, 0.5f, 5}, 0, {0, 0, -1}, 4.5f},
    {"cone onto a face", Shape::cone, {0.2f, 0.1f, 5}, 5, {0, 0, -1}, 1},
    {"cone wide around the cube", Shape::cone, {3, 0.1f, 0}, 30, {-1, 0, 0}, 1},
    {"cone pointing away", Shape::cone, {0.2f, 0.1f, 5}, 30, {0, 0, 1}, 0},
    {"cone beside", Shape::cone, {1.5f, 0.1f, 5}, 5, {0, 0, -1}, 0},
    {"cone touching from a point of a face", Shape::cone, {0.5f, 0.1f, 0.2f}, 20, {1, 0, 0}, 1},
};

// Runs the query with its shape carried by M (column-major) from the cube's
// coordinates into the world.
float run(Rainbows3D& scene, int32_t slot, const Query& q, const float* m) {
  const auto carry = [&](P3 p) {
    return P3{((p[0] * m[0] + p[1] * m[4]) + p[2] * m[8]) + m[12], ((p[0] * m[1] + p[1] * m[5]) + p[2] * m[9]) + m[13],
              ((p[0] * m[2] + p[1] * m[6]) + p[2] * m[10]) + m[14]};
  };
  const P3 at = carry(q.point);
  const auto carry_direction = [&](P3 d) {
    const P3 end = carry({q.point[0] + d[0], q.point[1] + d[1], q.point[2] + d[2]});
    return P3{end[0] - at[0], end[1] - at[1], end[2] - at[2]};
  };
  const P3 d = carry_direction(q.direction);
  switch (q.shape) {
    case Shape::sphere:
      return static_cast<float>(scene.sphere_hits_object(slot, 0, q.size, at[0], at[1], at[2]));
    case Shape::box: {
      const P3 u = carry_direction({q.size, 0, 0}), v = carry_direction({0, q.size, 0}),
               w = carry_direction({0, 0, q.size});
      return static_cast<float>(scene.box_hits_object(slot, 0, at.data(), u.data(), v.data(), w.data()));
    }
    case Shape::ray:
      return scene.ray_hits_object(slot, 0, at[0], at[1], at[2], d[0], d[1], d[2]);
    case Shape::cone:
      return scene.cone_hits_object(slot, 0, at[0], at[1], at[2], d[0], d[1], d[2], q.size);
  }
  return -99;
}

const float IDENTITY[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

TEST_F(CollisionQueries, UnitCubeUnderTheIdentity) {
  build_unit_cube(*scene, 3);
  for (const Query& q : CUBE_QUERIES) EXPECT_EQ(run(*scene, 3, q, IDENTITY), q.expected) << q.what;
  EXPECT_EQ(scene->transform_stack[0].composed_valid, 1);
}

// Turned and moved, the cube is hit where it is drawn; the same queries
// placed where the cube's own coordinates put them find nothing there.
TEST_F(CollisionQueries, UnitCubeUnderRotationAndTranslation) {
  build_unit_cube(*scene, 3);
  scene->set_translation(10, -2, 4);
  scene->add_rotation(35, 1, 2, 0.5f);
  scene->add_rotation(90, 0, 1, 0);
  scene->compose_transform();
  const float* drawn = scene->transform_stack[0].composed;
  for (const Query& q : CUBE_QUERIES) {
    if (std::string(q.what).find("touch") != std::string::npos) continue;  // exact only without rounding
    if (q.shape == Shape::ray) {
      EXPECT_NEAR(run(*scene, 3, q, drawn), q.expected, 1e-4f) << q.what;
    } else {
      EXPECT_EQ(run(*scene, 3, q, drawn), q.expected) << q.what;
    }
    if (q.expected != 0) {
      EXPECT_EQ(run(*scene, 3, q, IDENTITY), 0.0f) << q.what << " at the untransformed place";
    }
  }
}

// A scale is not undone: the rigid inverse keeps the entry's scale, so a
// query's points are scaled up by it instead of down.
TEST_F(CollisionQueries, ScaleIsNotUndone) {
  build_unit_cube(*scene, 3);
  scene->set_scale(4, 4, 4);
  // Drawn, the cube reaches x = 2 and its top lies at z = 2; the queries see
  // the ray start at (4, 0, 20) or (0.4, 0, 20), stepping 4 per unit.
  EXPECT_EQ(scene->ray_hits_object(3, 0, 1, 0, 5, 0, 0, -1), 0.0f);
  EXPECT_EQ(scene->ray_hits_object(3, 0, 0.1f, 0, 5, 0, 0, -1), 4.875f);
}

TEST_F(CollisionQueries, RayDistancesCombineOverMeshes) {
  struct Case {
    float first, second, expected;
  };
  for (Case c : {Case{5, 3, 3}, Case{-2, -7, -2}, Case{-2, 4, 4}, Case{6, 6, 6}}) {
    build_wall(*scene, 1, c.first);
    build_wall(*scene, 2, c.second);
    ObjectSlot& both = scene->slots.data[0];
    resize_mesh_object_array(both.objects, 2);
    both.objects.data[0] = std::move(scene->slots.data[1].objects.data[0]);
    both.objects.data[1] = std::move(scene->slots.data[2].objects.data[0]);
    both.objects.count = 2;
    EXPECT_EQ(scene->ray_hits_object(0, 0, 0, 0, 0, 0, 0, 2), c.expected) << c.first << " " << c.second;
  }
}

TEST_F(CollisionQueries, FramesAndSlotsWithoutTrianglesHitNothing) {
  build_unit_cube(*scene, 3);
  const auto all_queries = [&](int32_t slot, int32_t frame) {
    const float centre[3] = {0, 0, 0}, u[3] = {2, 0, 0}, v[3] = {0, 2, 0}, w[3] = {0, 0, 2};
    return scene->sphere_hits_object(slot, frame, 2, 0, 0, 0) + scene->box_hits_object(slot, frame, centre, u, v, w) +
           scene->ray_hits_object(slot, frame, 0, 0, 5, 0, 0, -1) +
           scene->cone_hits_object(slot, frame, 0, 0, 5, 0, 0, -1, 10);
  };
  EXPECT_EQ(all_queries(3, 0), 3 + 4.5f);
  EXPECT_EQ(all_queries(3, 1), 0);
  EXPECT_EQ(all_queries(3, -1), 0);
  EXPECT_EQ(all_queries(4, 0), 0);  // an empty slot
  EXPECT_EQ(all_queries(-1, 0), 0);
  EXPECT_EQ(all_queries(OBJECT_SLOT_COUNT, 0), 0);
  MeshFrame& frame = scene->slots.data[3].objects.data[0].frames.data[0];
  for (int32_t vertices : {0, 1, 2}) {
    frame.triangles.count = vertices;
    EXPECT_EQ(all_queries(3, 0), 0) << vertices;
  }
}

// The bounding sphere rejects nothing the triangles would hit.
TEST_F(CollisionQueries, BoundingTestsKeepEveryHit) {
  build_octahedron(*scene, 5);
  const MeshFrame& frame = scene->slots.data[5].objects.data[0].frames.data[0];
  ASSERT_EQ(frame.radius, 1.0f);

  // The box of half size 0.5 at x = 1.4 holds the vertex (1, 0, 0). Its
  // squared distance 1.96 exceeds |U + V + W|^2 + R^2 = 1.75.
  const float centre[3] = {1.4f, 0, 0}, u[3] = {0.5f, 0, 0}, v[3] = {0, 0, 0.5f}, w[3] = {0, 0.5f, 0};
  EXPECT_EQ(scene->box_hits_object(5, 0, centre, u, v, w), 1);
  const float beyond[3] = {2.6f, 0, 0};
  EXPECT_EQ(scene->box_hits_object(5, 0, beyond, u, v, w), 0);

  struct Case {
    const char* what;
    P3 apex, direction;
    float degrees, expected;
  };
  const Case cones[] = {
      // The sphere's centre lies behind the apex and the apex outside the
      // sphere, yet the wide cone holds the vertex (0, 0, 1).
      {"centre behind the apex", {1.2f, 0, 0.3f}, {0, 0, 1}, 80, 1},
      // Beside the mantle by less than the radius: (-1, 0, 0) lies inside.
      {"centre just beside the mantle", {-3.3f, 0, -3}, {0, 0, 1}, 45, 1},
      {"centre well beside the mantle", {-4.5f, 0, -3}, {0, 0, 1}, 45, 0},
      {"sphere behind the apex", {0, 0, 1.5f}, {0, 0, 1}, 80, 0},
  };
  for (const Case& c : cones) {
    EXPECT_EQ(scene->cone_hits_object(5, 0, c.apex[0], c.apex[1], c.apex[2], c.direction[0], c.direction[1],
                                      c.direction[2], c.degrees),
              c.expected)
        << c.what;
  }
}

// On random queries the frame answers exactly what it answers with a
// bounding sphere too large to reject anything.
TEST_F(CollisionQueries, BoundingTestsAgreeWithTheTrianglesOnRandomQueries) {
  build_octahedron(*scene, 5);
  const MeshFrame& bounded = scene->slots.data[5].objects.data[0].frames.data[0];
  MeshFrame unbounded;
  copy_unbounded(unbounded, bounded);
  float inverse[16];
  std::copy(IDENTITY, IDENTITY + 16, inverse);
  scene->add_rotation(30, 1, 1, 0);
  scene->set_translation(0.5f, 0, 0);
  scene->compose_transform();
  std::copy(scene->transform_stack[0].composed, scene->transform_stack[0].composed + 16, inverse);
  invert_rigid_matrix(inverse);

  std::mt19937 random(7);
  const auto uniform = [&](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
  const auto point = [&](float extent) { return P3{uniform(-extent, extent), uniform(-extent, extent), uniform(-extent, extent)}; };
  int hits[3] = {};
  for (int i = 0; i < 3000; ++i) {
    const P3 at = point(3), u = point(1), v = point(1), w = point(1), d = point(1);
    const float size = uniform(0.01f, 1.5f);
    const int32_t box = box_hits_frame(bounded, inverse, at.data(), u.data(), v.data(), w.data());
    ASSERT_EQ(box, box_hits_frame(unbounded, inverse, at.data(), u.data(), v.data(), w.data())) << i;
    const int32_t sphere = sphere_hits_frame(bounded, inverse, size, at.data());
    ASSERT_EQ(sphere, sphere_hits_frame(unbounded, inverse, size, at.data())) << i;
    const float degrees = uniform(1, 89);
    const float cone = cone_hits_frame(bounded, inverse, at.data(), d.data(), degrees);
    ASSERT_EQ(cone, cone_hits_frame(unbounded, inverse, at.data(), d.data(), degrees)) << i;
    hits[0] += box;
    hits[1] += sphere;
    hits[2] += static_cast<int>(cone);
  }
  for (int kind = 0; kind < 3; ++kind) {
    EXPECT_GT(hits[kind], 150) << kind;
    EXPECT_LT(hits[kind], 2850) << kind;
  }
}

// The cone under random rotations, translations and scales: the carried axis
// is as long as the scale, and the bounding test must read the cone as the
// triangle test does, so the answers equal those without any bounding test.
TEST_F(CollisionQueries, ConeBoundingTestAgreesUnderScaledTransforms) {
  build_octahedron(*scene, 5);
  const MeshFrame& bounded = scene->slots.data[5].objects.data[0].frames.data[0];
  MeshFrame unbounded;
  copy_unbounded(unbounded, bounded);

  std::mt19937 random(11);
  const auto uniform = [&](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
  const auto point = [&](float extent) { return P3{uniform(-extent, extent), uniform(-extent, extent), uniform(-extent, extent)}; };
  std::normal_distribution<float> normal;
  int hits = 0;
  for (int i = 0; i < 12000; ++i) {
    // A uniform random rotation from a unit quaternion, then the scale.
    float q[4];
    for (float& part : q) part = normal(random);
    const float norm = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (float& part : q) part /= norm;
    const float w = q[0], x = q[1], y = q[2], z = q[3];
    const float scale = uniform(0.5f, 2.5f);
    const P3 shift = point(3);
    float m[16] = {1 - 2 * (y * y + z * z), 2 * (x * y + w * z),     2 * (x * z - w * y),     0,
                   2 * (x * y - w * z),     1 - 2 * (x * x + z * z), 2 * (y * z + w * x),     0,
                   2 * (x * z + w * y),     2 * (y * z - w * x),     1 - 2 * (x * x + y * y), 0,
                   shift[0],                shift[1],                shift[2],                1};
    for (int e = 0; e < 12; ++e) m[e] *= scale;
    invert_rigid_matrix(m);

    const P3 apex = point(4), d = point(1);
    const float degrees = uniform(1, 89);
    const float cone = cone_hits_frame(bounded, m, apex.data(), d.data(), degrees);
    ASSERT_EQ(cone, cone_hits_frame(unbounded, m, apex.data(), d.data(), degrees)) << i << " scale " << scale;
    hits += static_cast<int>(cone);
  }
  EXPECT_GT(hits, 1000);
  EXPECT_LT(hits, 11000);
}

TEST_F(CollisionQueries, SphereAgainstTheBoxAroundTheTransform) {
  scene->set_translation(5, 0, 0);
  struct Case {
    P3 centre;
    float radius;
    int32_t expected;
  };
  // The box of half sizes 1, 2, 3 around (5, 0, 0).
  for (Case c : {Case{{8, 0, 0}, 2, 1}, Case{{8.01f, 0, 0}, 2, 0}, Case{{5, 4, 0}, 2, 1}, Case{{5, 0, 0}, 0, 1},
                 Case{{0, 0, 0}, 2, 0}}) {
    EXPECT_EQ(scene->sphere_hits_box_at_transform(c.centre[0], c.centre[1], c.centre[2], c.radius, 1, 2, 3),
              c.expected)
        << c.centre[0] << " " << c.centre[1];
  }
  EXPECT_EQ(scene->transform_stack[0].composed_valid, 1);
}

TEST(RigidInverse, TransposesTheTurnAndUndoesTheMove) {
  // A quarter turn about z, then a move by (1, 2, 3).
  float m[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
  float p[3] = {1, 0, 0};
  transform_point(m, p);
  EXPECT_EQ((P3{p[0], p[1], p[2]}), (P3{1, 3, 3}));
  invert_rigid_matrix(m);
  EXPECT_EQ(std::vector<float>(m, m + 16), std::vector<float>({0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, -2, 1, -3, 1}));
  transform_point(m, p);
  EXPECT_EQ((P3{p[0], p[1], p[2]}), (P3{1, 0, 0}));
}

}  // namespace
