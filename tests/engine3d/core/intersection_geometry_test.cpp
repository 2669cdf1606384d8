/*
 * Checks the float intersection routines for spheres, boxes, cones, segments, polygons and
 * triangles in two ways. Tables of hand-worked cases fix what happens on the boundaries: touching,
 * parallel, degenerate and empty input. The later tests draw random input and compare each answer
 * with a separate calculation in double precision. Cases so near a boundary that rounding could
 * decide them are skipped, and counts of compared cases and hits at the end make sure enough real
 * ones were left.
 */
#include "engine3d/core/intersection_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace {

using P3 = std::array<float, 3>;
using Tri = std::array<float, 9>;

// Lays the corners out as nine floats in a row, so corner k starts at index 3 * k.
Tri triangle(P3 a, P3 b, P3 c) { return {a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]}; }

// ---- boundary tables -------------------------------------------------------

TEST(IntersectionGeometry, SpherePlaneClassesAtTheRadius) {
  // With this normal the reported distance is 2 * (z - 1), so z = 2.5 gives 3. Class 2 is in front
  // beyond the radius and class 1 is nearer than the radius; exactly at the radius on either side,
  // or farther behind, the class is 0.
  const P3 normal{0, 0, 2};  // not normalised: distances count twice
  const P3 on_plane{5, 5, 1};
  struct Case {
    float z, radius;
    int32_t expected;
    float distance;
  };
  for (Case c : {Case{2.0f, 2.0f, 0, 2.0f}, Case{2.5f, 2.0f, 2, 3.0f}, Case{1.5f, 2.0f, 1, 1.0f},
                 Case{0.0f, 2.0f, 0, -2.0f}, Case{-1.0f, 2.0f, 0, -4.0f}, Case{1.0f, 0.0f, 0, 0.0f}}) {
    const P3 centre{7, -3, c.z};
    // A value no case expects, so a distance that was not written shows up. It is wanted for class
    // 0 as well.
    float distance = -99.0f;
    EXPECT_EQ(classify_sphere_plane(centre.data(), normal.data(), on_plane.data(), c.radius, &distance), c.expected)
        << c.z;
    EXPECT_EQ(distance, c.distance) << c.z;
  }
}

TEST(IntersectionGeometry, ScreenProjectionsAreNotAvailable) {
  float x = 1, y = 2, z = 3;
  EXPECT_EQ(project_world_to_screen(4, 5, 6, &x, &y, &z), 0);
  EXPECT_EQ(project_screen_to_world(4, 5, 6, &x, &y, &z), 0);
  // One sum checks all three outputs: 1 + 20 + 300 is 321 only while x, y and z keep their
  // starting values.
  EXPECT_EQ(x + 10 * y + 100 * z, 321.0f);
}

// The box reaches 1, 2 and 3 from the origin along x, y and z. Only the part of a coordinate
// beyond its half size counts, and the sum of those squares is held against the squared radius,
// equality included.
TEST(IntersectionGeometry, CentredBoxTouchingAtTheRadiusCounts) {
  struct Case {
    P3 point;
    float squared_radius;
    int32_t expected;
  };
  const Case cases[] = {
      {{3, 0, 0}, 4.0f, 1},          // exactly radius 2 from the face x = 1
      {{3.001f, 0, 0}, 4.0f, 0},     // just beyond
      {{0, -2, 0}, 0.0f, 1},         // on the face y = -2, radius 0
      {{0.5f, 1.5f, -2.5f}, 0, 1},   // inside
      {{4, 5, 0}, 25.0f, 1},         // corner region: excesses 3 and 3, 18 <= 25
      {{4, 5, 0}, 17.9f, 0},
      {{-4, -5, -6}, 50.0f, 1},      // excesses 3, 3, 3: 27
      {{-4, -5, -6}, 26.9f, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sphere_hits_centred_box(c.point.data(), c.squared_radius, 1, 2, 3), c.expected)
        << c.point[0] << " " << c.point[1] << " " << c.point[2];
  }
}

// Inside, the edges subtend a full turn: from (2, 2, 0) four angles of 90 degrees. From (2, 2, 3)
// each is about 58 degrees, 232 in all, so a point off the plane fails without a separate plane
// test.
TEST(IntersectionGeometry, PointInPolygonByAngleSum) {
  const float square[] = {0, 0, 0, 4, 0, 0, 4, 4, 0, 0, 4, 0};
  struct Case {
    P3 point;
    int32_t expected;
  };
  const Case cases[] = {
      {{2, 2, 0}, 1}, {{0.1f, 3.9f, 0}, 1},
      {{0, 0, 0}, 0},   // at a vertex: the pair that touches it adds nothing
      {{4, 4, 0}, 0},
      {{2, 2, 3}, 0},   // well off the plane
      {{5, 2, 0}, 0}, {{-1, -1, 0}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(point_in_polygon(c.point.data(), square, 4), c.expected) << c.point[0];
  const P3 centre{2, 2, 0};
  // No edges means no angles, so an empty or negative count is a miss.
  EXPECT_EQ(point_in_polygon(centre.data(), square, 0), 0);
  EXPECT_EQ(point_in_polygon(centre.data(), square, -3), 0);
}

TEST(IntersectionGeometry, PointOnAnEdgeWhoseCosineRoundsPastMinusOneIsInside) {
  // From (0.5, 0.5) both ends of the diagonal lie at 0.70710677, whose square
  // rounds below 0.5: the straight angle's cosine computes as -1.0000001.
  const float ends[] = {-0.5f, -0.5f, 0, 0.5f, 0.5f, 0};
  const float lengths = std::sqrt(ends[0] * ends[0] + ends[1] * ends[1]) * std::sqrt(ends[3] * ends[3] + ends[4] * ends[4]);
  // Proves that the rounding this test depends on really happens here; without it the check below
  // would pass without exercising the case.
  ASSERT_LT((ends[0] * ends[3] + ends[1] * ends[4]) / lengths, -1.0f);

  const float tri[] = {0, 0, 0, 1, 1, 0, 1, 0, 0};
  const P3 on_diagonal{0.5f, 0.5f, 0};
  // The diagonal gives 180 degrees and the other two edges 90 each, a full turn. An acos of a
  // value below -1 is NaN and would spoil that sum, so the cosine has to be limited first.
  EXPECT_EQ(point_in_polygon(on_diagonal.data(), tri, 3), 1);
}

// The box is given by its centre and three half-axes. Touching counts as a hit, so an axis
// separates only when there is a real gap between the two projections.
TEST(IntersectionGeometry, TriangleAgainstBoxSeparatingAxes) {
  const P3 centre{0, 0, 0}, u{1, 0, 0}, v{0, 1, 0}, w{0, 0, 1};
  struct Case {
    const char* what;
    Tri tri;
    int32_t expected;
  };
  // In the last case the edge (5, 5, -2) crossed with the x axis gives (0, -2, -5). On that axis
  // the box reaches 7 while the triangle starts at 11, though no box axis shows a gap and the
  // triangle's plane runs through the centre.
  const Case cases[] = {
      {"flat just above the top face", triangle({-1, -1, 1.01f}, {1, -1, 1.01f}, {0, 1, 1.01f}), 0},
      {"lying on the top face", triangle({-1, -1, 1}, {1, -1, 1}, {0, 1, 1}), 1},
      {"touching an edge with a vertex", triangle({1, 1, 0}, {3, 1, 0}, {3, 3, 0}), 1},
      {"through the middle", triangle({-5, -5, 0}, {5, -5, 0}, {0, 5, 0}), 1},
      {"inside", triangle({-0.1f, 0, 0}, {0.1f, 0, 0}, {0, 0.1f, 0}), 1},
      // Its plane x + y + z = 3.2 passes beside the corner (1, 1, 1) although
      // its projections cover the box on all three box axes.
      {"plane beside the corner", triangle({3.2f, 0, 0}, {0, 3.2f, 0}, {0, 0, 3.2f}), 0},
      {"plane through the corner", triangle({3, 0, 0}, {0, 3, 0}, {0, 0, 3}), 1},
      // Touches the plane z = -1 only beside the box; only an edge axis separates.
      {"beside, separated by an edge axis", triangle({-3, -3, -3}, {-3, -3, -1}, {2, 2, -3}), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(triangle_hits_box(centre.data(), u.data(), v.data(), w.data(), &c.tri[0], &c.tri[3], &c.tri[6]),
              c.expected)
        << c.what;
  }
  // A zero half-axis makes a flat box; a zero axis never separates.
  const P3 none{0, 0, 0};
  const Tri across = triangle({-5, -5, 0}, {5, -5, 0}, {0, 5, 0});
  EXPECT_EQ(triangle_hits_box(centre.data(), u.data(), v.data(), none.data(), &across[0], &across[3], &across[6]), 1);
}

// The result is the parameter t of first + t * (second - first) where the line meets the triangle.
// It is not limited to 0..1: going from z = 4 to z = 2 gives 2, and a triangle behind the first
// point gives a negative t. A caller that wants the segment alone must check the range itself.
TEST(IntersectionGeometry, SegmentAgainstTriangle) {
  const Tri tri = triangle({0, 0, 0}, {2, 0, 0}, {0, 2, 0});
  struct Case {
    const char* what;
    Tri tri;
    P3 first, second;
    float expected;
  };
  // 0 stands for a miss, and a hit exactly at the first point gives 0 too, so the two cannot be
  // told apart from the result. Borders count as hits, while a line lying in the plane does not.
  const Case cases[] = {
      {"through the middle", tri, {0.5f, 0.5f, 4}, {0.5f, 0.5f, 2}, 2.0f},
      {"behind the first point", tri, {0.5f, 0.5f, -1}, {0.5f, 0.5f, -3}, -0.5f},
      {"past the second point", tri, {0.5f, 0.5f, 8}, {0.5f, 0.5f, 6}, 4.0f},
      {"on an edge", tri, {1, 0, 1}, {1, 0, -1}, 0.5f},
      {"on the hypotenuse", tri, {1, 1, 1}, {1, 1, -1}, 0.5f},
      {"on a vertex", tri, {2, 0, 1}, {2, 0, -1}, 0.5f},
      {"beside", tri, {1.5f, 1.5f, 1}, {1.5f, 1.5f, -1}, 0.0f},
      {"parallel to the plane", tri, {0.5f, 0.5f, 1}, {1.5f, 0.5f, 1}, 0.0f},
      {"in the plane", tri, {-1, 0.5f, 0}, {3, 0.5f, 0}, 0.0f},
      // Its normal is a denormal, D underflows to 0 and the weights come out
      // as 0 / 0: the line passes far beside it.
      {"sliver far beside the line", triangle({0, 0, 0}, {1e-20f, 0, 0}, {0, 1e-20f, 0}), {5, 5, 1}, {5, 5, -1}, 0.0f},
      // A needle from a sphere's pole: its weights round into range for a
      // crossing of its plane 17 units away.
      {"needle far beside the line",
       triangle({0x1.3b3178p-4f, -0x1.fe6bf4p-1f, -0x1.f591p-7f}, {-0x1.704366p-24f, -1, 0x1.250222p-26f},
                {-0x1.75ab82p-24f, -1, 0x1.266cd4p-27f}),
       {0, 3, 0}, {0x1.f57478p-1f, 0x1.66ed6p+1f, 0x1.9129fap-5f}, 0.0f},
      {"degenerate triangle", triangle({0, 0, 0}, {1, 1, 1}, {2, 2, 2}), {1, 1, 2}, {1, 1, -2}, 0.0f},
      {"hit at the first point", tri, {0.5f, 0.5f, 0}, {0.5f, 0.5f, -1}, 0.0f},
      {"zero direction", tri, {0.5f, 0.5f, 1}, {0.5f, 0.5f, 1}, 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(segment_hits_triangle(c.tri.data(), c.first.data(), c.second.data()), c.expected) << c.what;
  }
}

// The half angle is 45 degrees, so at height z the cone is z wide on each side: at z = 5 a corner
// at x = 8 is outside. The routine takes the cosine of the half angle, not the angle.
TEST(IntersectionGeometry, ConeAgainstTriangle) {
  const P3 apex{0, 0, 0}, axis{0, 0, 1};
  const float cos45 = std::cos(0.7853982f);
  struct Case {
    const char* what;
    Tri tri;
    int32_t expected;
  };
  // The last case needs the edge cut at the apex plane: it starts behind the apex at z = -1, yet
  // halfway along it is at (0, 0, 2), on the axis.
  const Case cases[] = {
      {"a vertex inside", triangle({0, 0, 5}, {10, 0, 5}, {10, 10, 5}), 1},
      {"an edge crosses, both ends outside", triangle({-10, 0, 5}, {10, 0, 5}, {10, 10, 5}), 1},
      {"the axis pierces the interior", triangle({-20, -20, 5}, {20, -20, 5}, {0, 20, 5}), 1},
      {"pierced, tilted", triangle({-20, -20, 2}, {20, -20, 8}, {0, 20, 5}), 1},
      // The axis line meets the triangle at z = -2, behind the apex.
      {"pierced only by the axis behind the apex", triangle({10, 0, 1}, {-10, 10, -5}, {-10, -10, -5}), 0},
      {"entirely behind the apex plane", triangle({-10, -10, -1}, {10, -10, -1}, {0, 10, -1}), 0},
      {"beside the cone", triangle({8, 0, 5}, {10, 0, 5}, {10, 10, 5}), 0},
      {"across the apex plane, outside", triangle({8, 0, -5}, {9, 0, 5}, {10, 10, 0}), 0},
      {"an edge from behind the apex plane through the cone", triangle({6, 0, -1}, {-6, 0, 5}, {10, 10, 0}), 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cone_hits_triangle(axis.data(), apex.data(), cos45, c.tri.data()), c.expected) << c.what;
  }
}

// The two ends must lie strictly on opposite sides of the plane; an end on the plane is a miss.
// The first case crosses at (1.5, 2, 0), inside the square.
TEST(IntersectionGeometry, SegmentAgainstPolygon) {
  const float square[] = {0, 0, 0, 4, 0, 0, 4, 4, 0, 0, 4, 0};
  struct Case {
    const char* what;
    std::array<float, 6> segment;
    int32_t count;
    int32_t expected;
  };
  const Case cases[] = {
      {"crossing inside", {1, 1, 1, 2, 3, -1}, 4, 1},
      {"crossing outside", {5, 1, 1, 5, 1, -1}, 4, 0},
      {"both ends above", {1, 1, 1, 1, 1, 2}, 4, 0},
      {"an end on the plane", {1, 1, 0, 1, 1, -2}, 4, 0},
      {"the other end on the plane", {1, 1, 3, 1, 1, 0}, 4, 0},
      {"too few points for a plane", {1, 1, 1, 1, 1, -1}, 2, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(segment_hits_polygon(square, c.segment.data(), c.count), c.expected) << c.what;
  }
}

TEST(IntersectionGeometry, LinePlaneAndClosestPoint) {
  const P3 normal{0, 0, 1};
  float out[3];
  const float line[] = {1, 2, 5, 1, 2, 3};
  // The plane is normal . p + d = 0, so d = -1 with normal z means z = 1. The crossing lies past
  // the second point, at t = 2, and is still returned.
  intersect_line_plane(out, normal.data(), line, -1.0f);  // the plane z = 1
  EXPECT_EQ((P3{out[0], out[1], out[2]}), (P3{1, 2, 1}));
  const float parallel[] = {1, 2, 5, 3, 2, 5};
  // A parallel line has no crossing, and the output is then the line's first point.
  intersect_line_plane(out, normal.data(), parallel, -1.0f);
  EXPECT_EQ((P3{out[0], out[1], out[2]}), (P3{1, 2, 5}));

  const P3 a{0, 0, 0}, b{4, 0, 0};
  struct Case {
    P3 p, expected;
  };
  // The projection is held to the segment: x = -1 gives t = -0.25 and ends at a, x = 9 gives t =
  // 2.25 and ends at b.
  for (Case c : {Case{{2, 3, 0}, {2, 0, 0}}, Case{{-1, 1, 1}, {0, 0, 0}}, Case{{9, 1, 0}, {4, 0, 0}},
                 Case{{4, 1, 0}, {4, 0, 0}}}) {
    closest_point_on_segment(out, a.data(), b.data(), c.p.data());
    EXPECT_EQ((P3{out[0], out[1], out[2]}), c.expected) << c.p[0];
  }
  // A segment this short is treated as the single point a. Projecting would give t near 5e9, held
  // to 1, and the answer would be the other end.
  const P3 p{5, 5, 5}, near_a{1e-9f, 0, 0};
  closest_point_on_segment(out, a.data(), near_a.data(), p.data());
  EXPECT_EQ((P3{out[0], out[1], out[2]}), a);
}

TEST(IntersectionGeometry, SphereAgainstTriangleAndEdges) {
  const float tri[] = {0, 0, 0, 4, 0, 0, 0, 4, 0};
  struct Case {
    const char* what;
    P3 centre;
    float radius;
    int32_t expected;
  };
  // The plane must be nearer than the radius; a sphere that just touches it misses. When the
  // centre projects outside, the edges decide: (-0.5, -0.5, 0.1) is about 0.714 from the corner,
  // within 0.75.
  const Case cases[] = {
      {"over the interior", {1, 1, 0.5f}, 1.0f, 1},
      {"projects outside, within radius of an edge", {2, -0.5f, 0.5f}, 1.0f, 1},
      {"projects outside, near a vertex", {-0.5f, -0.5f, 0.1f}, 0.75f, 1},
      {"does not reach the plane, near an edge", {2, -0.1f, 1.5f}, 1.0f, 0},
      {"touches the plane exactly", {1, 1, 1}, 1.0f, 0},
      {"reaches the plane beside the triangle", {6, 6, 0.5f}, 1.0f, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(sphere_hits_triangle(tri, c.centre.data(), 3, c.radius), c.expected) << c.what;

  // The nearest edge is sqrt(0.25 + 9), about 3.04, away, which falls between the two radii. With
  // a count of 0 there is no edge to touch, however large the radius.
  const P3 beside{2, -0.5f, 3};
  EXPECT_EQ(sphere_touches_polygon_edges(beside.data(), tri, 3, 3.1f), 1);
  EXPECT_EQ(sphere_touches_polygon_edges(beside.data(), tri, 3, 2.9f), 0);
  EXPECT_EQ(sphere_touches_polygon_edges(beside.data(), tri, 0, 100.0f), 0);
}

// ---- double-precision references on random inputs --------------------------

struct D3 {
  // Vector in double precision for the references. They start from the same floats as the tested
  // routine, so a disagreement comes from the calculation and not from the input.
  double x, y, z;
};
D3 d3(const float* p) { return {p[0], p[1], p[2]}; }
D3 operator+(D3 a, D3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
D3 operator-(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 operator*(double s, D3 v) { return {s * v.x, s * v.y, s * v.z}; }
double dot(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 cross(D3 a, D3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double norm(D3 v) { return std::sqrt(dot(v, v)); }

// The seed is fixed and each test makes its own generator, so a run repeats and the index printed
// on failure leads back to the same input.
struct Random {
  std::mt19937 engine{20240611};
  float uniform(float low, float high) { return std::uniform_real_distribution<float>(low, high)(engine); }
  P3 point(float extent) { return {uniform(-extent, extent), uniform(-extent, extent), uniform(-extent, extent)}; }
  Tri tri(float extent) {
    // Separate declarations draw the corners in a fixed order; as arguments of one call their
    // order of evaluation would be unspecified.
    const P3 a = point(extent), b = point(extent), c = point(extent);
    return triangle(a, b, c);
  }
  D3 unit() {
    // Draws from the cube and keeps only points within the unit ball, since the cube's corners
    // would otherwise favour some directions. Very short vectors are dropped because dividing by
    // their length magnifies error.
    for (;;) {
      const P3 p = point(1);
      const D3 v = d3(p.data());
      const double n = norm(v);
      if (n > 0.1 && n <= 1) return (1 / n) * v;
    }
  }
};

// The line first + t (second - first) against the triangle: t and the two
// barycentric weights of the crossing, or false when parallel.
bool line_crossing(const Tri& tri, D3 first, D3 second, double& t, double& b1, double& b2) {
  const D3 p0 = d3(&tri[0]);
  const D3 e1 = d3(&tri[3]) - p0, e2 = d3(&tri[6]) - p0;
  const D3 dir = second - first;
  const D3 h = cross(dir, e2);
  const double det = dot(e1, h);
  // The determinant vanishes when the line runs parallel to the plane or the triangle has no area.
  // t, b1 and b2 are then left unset, so callers must look at the result first.
  if (std::fabs(det) < 1e-12) return false;
  const D3 s = first - p0;
  b1 = dot(s, h) / det;
  const D3 q = cross(s, e1);
  b2 = dot(dir, q) / det;
  t = dot(e2, q) / det;
  return true;
}

TEST(IntersectionGeometryReference, SegmentMatchesOnRandomInputs) {
  Random random;
  int compared = 0, hits = 0;
  for (int i = 0; i < 20000; ++i) {
    const Tri tri = random.tri(4);
    const P3 first = random.point(6), second = random.point(6);
    const D3 f = d3(first.data()), s = d3(second.data());
    double t = 0, b1 = 0, b2 = 0;
    if (!line_crossing(tri, f, s, t, b1, b2)) continue;
    const D3 n = cross(d3(&tri[3]) - d3(&tri[0]), d3(&tri[6]) - d3(&tri[0]));
    // Sine of the angle between the line and the triangle's plane; near 0 a tiny rounding error
    // moves the crossing a long way.
    const double sine = std::fabs(dot(n, s - f)) / (norm(n) * norm(s - f));
    // The smallest of the three corner weights: positive inside the triangle, negative outside,
    // near 0 at an edge.
    const double margin = std::min({b1, b2, 1 - b1 - b2});
    // Small t is skipped as well, because the routine's 0 also means a miss.
    if (sine < 1e-2 || std::fabs(margin) < 1e-3 || std::fabs(t) < 1e-3) continue;  // near a boundary
    ++compared;
    const float got = segment_hits_triangle(tri.data(), first.data(), second.data());
    if (margin > 0) {
      ++hits;
      ASSERT_NEAR(got, t, 1e-3 * std::max(1.0, std::fabs(t))) << i;
    } else {
      ASSERT_EQ(got, 0.0f) << i;
    }
  }
  // Guards against the skips above growing until hardly anything is tested.
  EXPECT_GT(compared, 15000);
  EXPECT_GT(hits, 1000);
}

// Whether the triangle meets the box centre + a U + b V + g W (|a|, |b|, |g|
// <= scale): clips the triangle, taken into box coordinates, by the six faces.
bool box_reference(D3 centre, const D3 axes[3], const Tri& tri, double scale) {
  const D3 c0{axes[0].x, axes[0].y, axes[0].z}, c1 = axes[1], c2 = axes[2];
  const double det = dot(c0, cross(c1, c2));
  // These vectors undo the axes: the dot product of r0 with a U + b V + g W is a, and likewise for
  // the others. The axes must be independent, or det is 0.
  const D3 r0 = (1 / det) * cross(c1, c2), r1 = (1 / det) * cross(c2, c0), r2 = (1 / det) * cross(c0, c1);
  std::vector<D3> polygon;
  for (int k = 0; k < 3; ++k) {
    const D3 p = d3(&tri[3 * k]) - centre;
    polygon.push_back({dot(r0, p), dot(r1, p), dot(r2, p)});
  }
  // Faces come in pairs, 0 and 1 for the first axis, with the sign choosing the side. Each pass
  // cuts away what lies beyond one face and hands the rest to the next.
  for (int face = 0; face < 6; ++face) {
    const int axis = face / 2;
    const double sign = face % 2 ? -1.0 : 1.0;
    const auto inside = [&](D3 p) { return sign * (axis == 0 ? p.x : axis == 1 ? p.y : p.z) - scale; };  // <= 0 inside
    std::vector<D3> kept;
    for (size_t k = 0; k < polygon.size(); ++k) {
      const D3 a = polygon[k], b = polygon[(k + 1) % polygon.size()];
      const double da = inside(a), db = inside(b);
      if (da <= 0) kept.push_back(a);
      // The cut divides the edge by its two distances: da = -1 and db = 3 put it a quarter of the
      // way along. The strict comparisons keep a corner lying on the face from being added twice.
      if ((da < 0 && db > 0) || (da > 0 && db < 0)) kept.push_back(a + (da / (da - db)) * (b - a));
    }
    polygon = kept;
    // A polygon shrunk to a point or a line still counts as a hit; only an empty one is a miss.
    if (polygon.empty()) return false;
  }
  return true;
}

TEST(IntersectionGeometryReference, BoxMatchesOnRandomInputs) {
  Random random;
  int compared = 0, hits = 0;
  for (int i = 0; i < 20000; ++i) {
    const P3 centre = random.point(2);
    // The face axes U, V, W stand for the box's face normals, which holds
    // for a rectangular box.
    const D3 first = random.unit();
    const D3 across = cross(first, random.unit());
    // The length is the sine of the angle between the two directions; nearly parallel ones give a
    // poor perpendicular.
    if (norm(across) < 0.1) continue;
    const D3 second = (1 / norm(across)) * across;
    const D3 frame[3] = {first, second, cross(first, second)};
    P3 axes[3];
    D3 d_axes[3];
    for (int k = 0; k < 3; ++k) {
      const double half = random.uniform(0.1f, 1.5f);
      axes[k] = {static_cast<float>(half * frame[k].x), static_cast<float>(half * frame[k].y),
                 static_cast<float>(half * frame[k].z)};
      // Taken back from the rounded floats, so the reference tests the very box the routine gets.
      d_axes[k] = d3(axes[k].data());
    }
    const Tri tri = random.tri(4);
    const D3 c = d3(centre.data());
    const bool hit = box_reference(c, d_axes, tri, 1.0);
    // If a box one percent smaller or larger changes the answer, the case is too close to the
    // surface to compare.
    if (hit != box_reference(c, d_axes, tri, 0.99) || hit != box_reference(c, d_axes, tri, 1.01)) continue;
    ++compared;
    hits += hit;
    ASSERT_EQ(triangle_hits_box(centre.data(), axes[0].data(), axes[1].data(), axes[2].data(), &tri[0], &tri[3],
                                &tri[6]),
              hit ? 1 : 0)
        << i;
  }
  EXPECT_GT(compared, 15000);
  EXPECT_GT(hits, 3000);
  // Wants plenty of misses too, so a routine with a constant answer could not pass.
  EXPECT_LT(hits, compared - 3000);
}

// Distance from a point to a triangle.
double triangle_distance(const Tri& tri, D3 p) {
  const D3 a = d3(&tri[0]), b = d3(&tri[3]), c = d3(&tri[6]);
  const D3 n = cross(b - a, c - a);
  const double nn = dot(n, n);
  // Foot of the perpendicular on the triangle's plane. The triangle must have an area, as nn
  // divides here.
  const D3 foot = p - (dot(n, p - a) / nn) * n;
  const double wa = dot(cross(c - b, foot - b), n), wb = dot(cross(a - c, foot - c), n),
               wc = dot(cross(b - a, foot - a), n);
  // All three signs agree only when the foot is inside, and then the distance to the plane is the
  // answer. Otherwise the nearest point lies on one of the edges.
  if (wa >= 0 && wb >= 0 && wc >= 0) return std::fabs(dot(n, p - a)) / std::sqrt(nn);
  const auto to_segment = [&](D3 s, D3 e) {
    const double t = std::clamp(dot(p - s, e - s) / dot(e - s, e - s), 0.0, 1.0);
    return norm(p - (s + t * (e - s)));
  };
  return std::min({to_segment(a, b), to_segment(b, c), to_segment(c, a)});
}

// Sum of the angles the triangle's edges subtend at a point.
double angle_sum(const Tri& tri, D3 p) {
  double sum = 0;
  for (int k = 0; k < 3; ++k) {
    const D3 a = d3(&tri[3 * k]) - p, b = d3(&tri[3 * ((k + 1) % 3)]) - p;
    // Held to -1..1 because rounding can push the cosine just past it, where acos gives NaN.
    sum += std::acos(std::clamp(dot(a, b) / (norm(a) * norm(b)), -1.0, 1.0));
  }
  return sum;
}

TEST(IntersectionGeometryReference, SphereMatchesOnRandomInputs) {
  Random random;
  int compared = 0, hits = 0;
  for (int i = 0; i < 20000; ++i) {
    const Tri tri = random.tri(3);
    const P3 centre = random.point(4);
    const float radius = random.uniform(0.1f, 3);
    const D3 c = d3(centre.data());
    const double distance = triangle_distance(tri, c);
    if (std::fabs(distance - radius) < 1e-3 * radius) continue;  // near the surface
    // The angle-sum test takes a foot just outside an edge, within 1% of a
    // full turn, for inside; such cases are near its boundary.
    const D3 a = d3(&tri[0]);
    const D3 n = cross(d3(&tri[3]) - a, d3(&tri[6]) - a);
    const D3 foot = c - (dot(n, c - a) / dot(n, n)) * n;
    const double sum = angle_sum(tri, foot);
    // Skips sums from about 354.6 degrees up to just short of a full turn. Feet truly inside reach
    // the full turn within 1e-6 and stay in the comparison.
    if (sum > 0.985 * 2 * M_PI && sum < 2 * M_PI - 1e-6) continue;
    ++compared;
    const bool hit = distance < radius;
    hits += hit;
    ASSERT_EQ(sphere_hits_triangle(tri.data(), centre.data(), 3, radius), hit ? 1 : 0) << i;
  }
  EXPECT_GT(compared, 15000);
  EXPECT_GT(hits, 3000);
  EXPECT_LT(hits, compared - 3000);
}

// Whether the one-sided cone (apex, unit axis, half angle) meets the triangle:
// a vertex inside, an edge through the mantle, or the axis through the face.
bool cone_reference(D3 apex, D3 axis, double half_angle, const Tri& tri) {
  const double cs = std::cos(half_angle) * std::cos(half_angle);
  // Not negative inside the cone, but the square gives the same value for the mirrored cone behind
  // the apex. Callers therefore also need axis . d >= 0.
  const auto value = [&](D3 d) { return dot(axis, d) * dot(axis, d) - cs * dot(d, d); };
  D3 corners[3];
  for (int k = 0; k < 3; ++k) {
    corners[k] = d3(&tri[3 * k]) - apex;
    if (dot(axis, corners[k]) >= 0 && value(corners[k]) >= 0) return true;
  }
  for (int k = 0; k < 3; ++k) {
    const D3 s = corners[k], e = corners[(k + 1) % 3] - corners[k];
    double low = 0, high = 1;
    const double as = dot(axis, s), ae = dot(axis, e);
    // Keeps only the part of the edge in front of the apex plane. For the edge (6, 0, -1) to (-6,
    // 0, 5) seen from the origin along z, as = -1 and ae = 6, so low is 1/6.
    if (ae > 0) low = std::max(low, -as / ae);
    else if (ae < 0) high = std::min(high, -as / ae);
    else if (as < 0) continue;
    if (low > high) continue;
    const double c2 = ae * ae - cs * dot(e, e);
    const double c1 = as * ae - cs * dot(s, e);
    const auto at = [&](double t) { return value(s + t * e); };
    // Along the edge the value is c2 t^2 + 2 c1 t plus a constant. Opening upwards it is largest
    // at an end, otherwise at -c1 / c2 held to the range. For the edge above at 45 degrees c2 =
    // -54 and c1 = 33, so the peak is at t = 0.61 and lies inside the cone.
    const double best = c2 >= 0 ? std::max(at(low), at(high)) : at(std::clamp(-c1 / c2, low, high));
    if (best >= 0) return true;
  }
  double t = 0, b1 = 0, b2 = 0;
  // With no corner or edge inside, the cone can still pass through the middle of the face, and
  // then its axis does too. t >= 0 rules out a crossing behind the apex.
  return line_crossing(tri, apex, apex + axis, t, b1, b2) && t >= 0 && b1 >= 0 && b2 >= 0 && b1 + b2 <= 1;
}

TEST(IntersectionGeometryReference, ConeMatchesOnRandomInputs) {
  Random random;
  int compared = 0, hits = 0;
  for (int i = 0; i < 20000; ++i) {
    const P3 apex = random.point(5);
    const D3 axis = random.unit();
    const float degrees = random.uniform(5, 60);
    const double half_angle = degrees * M_PI / 180;
    const Tri tri = random.tri(5);
    const D3 a = d3(apex.data());
    const bool hit = cone_reference(a, axis, half_angle, tri);
    // Drops cases whose answer changes when the half angle shrinks or grows by half a percent.
    if (hit != cone_reference(a, axis, half_angle * 0.995, tri) ||
        hit != cone_reference(a, axis, half_angle * 1.005, tri)) {
      continue;
    }
    ++compared;
    hits += hit;
    const float unit_axis[3] = {static_cast<float>(axis.x), static_cast<float>(axis.y), static_cast<float>(axis.z)};
    ASSERT_EQ(cone_hits_triangle(unit_axis, apex.data(), static_cast<float>(std::cos(half_angle)), tri.data()),
              hit ? 1 : 0)
        << i << " apex " << apex[0] << "," << apex[1] << "," << apex[2] << " axis " << axis.x << "," << axis.y << ","
        << axis.z << " deg " << degrees << " tri " << tri[0] << "," << tri[1] << "," << tri[2] << " " << tri[3] << ","
        << tri[4] << "," << tri[5] << " " << tri[6] << "," << tri[7] << "," << tri[8];
  }
  EXPECT_GT(compared, 15000);
  EXPECT_GT(hits, 3000);
  EXPECT_LT(hits, compared - 3000);
}

}  // namespace
