/*
 * Checks how normals and texture directions are computed for a mesh from its vertex stream. Small
 * streams, led by a marker that says how their vertices form triangles, go into a mesh that counts
 * its compiles instead of performing them. The tests then call generate_normals, whose three
 * arguments here choose the normals, their merging by position and the texture pass, and read the
 * results back from the stream. The mesh's done flags persist between calls, so the order of calls
 * within a test matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine3d/core/mesh_object.h"
#include "engine3d/core/normal_table.h"
#include "model_bytes.h"

namespace {

// Counts its compiles.
class CountingMesh : public MeshObject {
 public:
  // Replaces the real compile, so the tests need no render pipeline and can tell whether a pass
  // changed the mesh or returned early.
  void compile() override { ++compiles; }
  int compiles = 0;
};

// Plain floats without padding, which lets a test compare two of them byte by byte.
struct V3 {
  float x, y, z;
};

MeshVertex at(V3 p) { return mesh_vertex(p.x, p.y, p.z); }

// One frame of the stream, its material list rebuilt.
CountingMesh mesh_of(const std::vector<MeshVertex>& stream, int frames = 1) {
  // The material list is built after the last frame is added, since it writes an index into the
  // stream vertices that are there.
  CountingMesh mesh;
  for (int f = 0; f < frames; ++f) add_frame(mesh, stream);
  mesh.build_material_list();
  return mesh;
}

// The index k counts stream entries, markers included, so the first real vertex is 1.
V3 normal_of(const MeshObject& mesh, int frame, int k) {
  const MeshVertex& v = mesh.frames.data[frame].stream.data[k];
  return {v.nx, v.ny, v.nz};
}

void expect_near(V3 got, V3 want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-6) << what;
  EXPECT_NEAR(got.y, want.y, 1e-6) << what;
  EXPECT_NEAR(got.z, want.z, 1e-6) << what;
}

// The vector must not be zero, as its length is the divisor.
V3 unit(V3 v) {
  const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / l, v.y / l, v.z / l};
}

TEST(NormalTable, HoldsUnitVectors) {
  // The table's components have six decimals, so a length can miss 1 by a little; the tolerance
  // leaves room for that rounding.
  for (int i = 0; i < NORMAL_TABLE_SIZE; ++i) {
    const float* t = NORMAL_TABLE[i];
    EXPECT_NEAR(std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]), 1.0, 2e-6) << i;
  }
  EXPECT_EQ(NORMAL_TABLE[0][0], -0.525731f);
  EXPECT_EQ(NORMAL_TABLE[0][1], 0.0f);
  EXPECT_EQ(NORMAL_TABLE[0][2], 0.850651f);
  EXPECT_EQ(NORMAL_TABLE[5][2], 1.0f);
  EXPECT_EQ(NORMAL_TABLE[161][0], -0.688191f);
  EXPECT_EQ(NORMAL_TABLE[161][1], -0.587785f);
  EXPECT_EQ(NORMAL_TABLE[161][2], -0.425325f);
}

TEST(NormalGeneration, ListsAndStripsFaceTheSameWay) {
  for (const uint32_t run : {MATERIAL_TRIANGLES, MATERIAL_STRIP}) {
    // The same four points serve both kinds. As a list they give one triangle and a leftover
    // fourth vertex, so only three corners are checked. As a strip they give a second triangle,
    // whose corners must be taken in swapped order; in plain order it would face +z and cancel the
    // first at the corners they share.
    MeshVertex marker = mesh_vertex(0, 0, 0, run);
    marker.nx = 5.0f;  // a marker keeps a zero normal
    auto mesh = mesh_of({marker, at({0, 0, 0}), at({1, 0, 0}), at({0, 1, 0}), at({1, 1, 0})});
    mesh.generate_normals(1, 0, 0);
    const int corners = run == MATERIAL_STRIP ? 4 : 3;
    for (int k = 1; k <= corners; ++k) expect_near(normal_of(mesh, 0, k), {0, 0, -1}, "corner");
    expect_near(normal_of(mesh, 0, 0), {0, 0, 0}, "marker");
    EXPECT_EQ(mesh.compiles, 1);
    EXPECT_EQ(mesh.normals_done, 1);
  }
}

TEST(NormalGeneration, FacetedAgainstMergedByPosition) {
  // Two triangles share the corner (0, 0, 0) through separate stream vertices;
  // the second is twice as large and faces along x.
  const V3 first = {0, 0, -1};
  // With a = (0, 2, 0) and b = (0, 0, 2), b x a is (0 * 0 - 2 * 2, 0, 0) = (-4, 0, 0).
  const V3 second = {-4, 0, 0};  // b x a for the second triangle, twice its area
  const std::vector<MeshVertex> stream = {mesh_vertex(0, 0, 0, MATERIAL_TRIANGLES),
                                          at({0, 0, 0}), at({1, 0, 0}), at({0, 1, 0}),
                                          at({0, 0, 0}), at({0, 2, 0}), at({0, 0, 2})};
  auto faceted = mesh_of(stream);
  faceted.generate_normals(1, 0, 0);
  expect_near(normal_of(faceted, 0, 1), unit(first), "faceted first");
  expect_near(normal_of(faceted, 0, 4), unit(second), "faceted second");

  auto merged = mesh_of(stream);
  merged.generate_normals(1, 1, 0);
  // The face normals are added at full length, so larger triangles weigh more: (-4, 0, -1) scaled
  // to length 1 is about (-0.97, 0, -0.24). Averaging unit normals would give (-0.71, 0, -0.71)
  // instead.
  const V3 shared = unit({first.x + second.x, first.y + second.y, first.z + second.z});
  expect_near(normal_of(merged, 0, 1), shared, "merged first");
  expect_near(normal_of(merged, 0, 4), shared, "merged second");
  expect_near(normal_of(merged, 0, 2), unit(first), "unshared");
}

TEST(NormalGeneration, MergeKeysTruncateThroughInt64) {
  // (0.5, 0, 0) and (0.5001, 0, 0) both give key 128; (-0.001, 0, 0) gives
  // 0 like the origin, (-1, 0, 0) gives 2^32 - 256 and merges with nothing.
  struct Case {
    V3 other;
    bool merges;
  };
  for (const Case c : {Case{{0.5001f, 0, 0}, true}, Case{{-0.001f, 0, 0}, true}, Case{{-1, 0, 0}, false},
                       Case{{1e30f, 0, 0}, false}, Case{{NAN, 0, 0}, true}}) {
    // Only the 0.5001 case needs a partner at 0.5, where 0.5001 * 256 = 128.03 truncates to the
    // same 128; the others are measured against the origin.
    const V3 base = c.other.x == 0.5001f ? V3{0.5f, 0, 0} : V3{0, 0, 0};
    // The two triangles lie in different planes, so their first corners can have equal normals
    // only if they were merged.
    auto mesh = mesh_of({mesh_vertex(0, 0, 0, MATERIAL_TRIANGLES), at(base), at({3, 0, 0}), at({0, 3, 0}),
                         at(c.other), at({0, 0, 5}), at({0, 5, 0})});
    mesh.generate_normals(1, 1, 0);
    const V3 a = normal_of(mesh, 0, 1), b = normal_of(mesh, 0, 4);
    // Comparing bytes lets a NaN result match itself, which == would not.
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a) == 0, c.merges) << c.other.x;
  }
}

TEST(NormalGeneration, EqualFramesGiveEqualNormals) {
  auto mesh = mesh_of({mesh_vertex(0, 0, 0, MATERIAL_STRIP), at({0, 0, 0}), at({2, 0, 0}), at({0, 1, 0}),
                       at({2, 1, 1})},
                      2);
  // Sums left over from the first frame would show up as a difference in the second.
  mesh.generate_normals(1, 0, 0);
  for (int k = 0; k < 5; ++k) {
    const V3 a = normal_of(mesh, 0, k), b = normal_of(mesh, 1, k);
    EXPECT_FLOAT_EQ(a.x, b.x) << k;
    EXPECT_FLOAT_EQ(a.y, b.y) << k;
    EXPECT_FLOAT_EQ(a.z, b.z) << k;
  }
}

TEST(NormalGeneration, DegenerateTrianglesGiveZero) {
  // Three equal corners give a cross product of length zero. Dividing by it would yield NaN, which
  // fails the comparison below.
  auto mesh = mesh_of({mesh_vertex(0, 0, 0, MATERIAL_TRIANGLES), at({1, 1, 1}), at({1, 1, 1}), at({1, 1, 1})});
  mesh.generate_normals(1, 0, 0);
  expect_near(normal_of(mesh, 0, 2), {0, 0, 0}, "degenerate");
}

TEST(NormalGeneration, EachPassRunsOnce) {
  auto mesh = mesh_of({mesh_vertex(0, 0, 0, MATERIAL_TRIANGLES), at({0, 0, 0}), at({1, 0, 0}), at({0, 1, 0})});
  mesh.generate_normals(1, 0, 0);
  // A value no pass would compute, planted to reveal whether the normals are written again.
  mesh.frames.data[0].stream.data[1].nz = 7.0f;
  mesh.generate_normals(1, 1, 0);  // normals are done: nothing, no compile
  EXPECT_EQ(mesh.frames.data[0].stream.data[1].nz, 7.0f);
  EXPECT_EQ(mesh.compiles, 1);

  // The uv pass still runs once: u grows along x, v along y.
  mesh.frames.data[0].stream.data[2].u = 1.0f;
  mesh.frames.data[0].stream.data[3].v = 1.0f;
  mesh.generate_normals(1, 0, 1);
  EXPECT_EQ(mesh.compiles, 2);
  EXPECT_EQ(mesh.uv_vectors_done, 1);
  const MeshVertex& v = mesh.frames.data[0].stream.data[1];
  EXPECT_EQ(v.nz, 7.0f);
  // The x step from corner 1 to corner 2 raises u by 1 and the y step to corner 3 raises v by 1,
  // so the directions are the x and y axes.
  EXPECT_FLOAT_EQ(v.u_direction[0], 1.0f);
  EXPECT_FLOAT_EQ(v.v_direction[1], 1.0f);
  EXPECT_EQ(v.u_direction[1] + v.v_direction[0], 0.0f);
  mesh.generate_normals(1, 1, 1);
  EXPECT_EQ(mesh.compiles, 2);

  // A mesh without frames is not even marked as done, so normals can still be generated once it
  // has some.
  CountingMesh empty;
  empty.generate_normals(1, 1, 1);
  EXPECT_EQ(empty.compiles + empty.normals_done, 0);
}

}  // namespace
