// Intersection geometry (see intersection_geometry.h).
#include "engine3d/core/intersection_geometry.h"

#include <algorithm>
#include <cmath>

#include "engine3d/core/vec3.h"

namespace {

using namespace vec3;

// The length when the squared length is above 1e-7, else 0.
float length_or_zero(Vec3 v) {
  const float squared = dot(v, v);
  // The cut is on the squared length, so a vector shorter than about 0.0003 counts as 0;
  // point_in_polygon then skips the pair instead of dividing by a product that is nearly 0.
  return static_cast<double>(squared) > 1e-7 ? std::sqrt(squared) : 0.0f;
}

// Projects p onto the line through a and b and holds the result to the segment. With a = (0,0,0),
// b = (4,0,0) and p = (6,3,0), t is 6, past the edge length 4, so b is returned.
Vec3 closest_point(Vec3 a, Vec3 b, Vec3 p) {
  const Vec3 edge = b - a;
  const float edge_length = length(edge);
  // Must precede the division below: an edge of almost no length has no direction, and its start
  // stands for all of it.
  if (static_cast<double>(edge_length) < 1e-8) return a;
  const Vec3 unit{edge.x / edge_length, edge.y / edge_length, edge.z / edge_length};
  const float t = dot(unit, p - a);
  if (t <= 0.0f) return a;
  if (t >= edge_length) return b;
  return a + t * unit;
}

// The index wraps, so the last point joins back to the first, and a single point is tested as an
// edge of no length. An edge at exactly `radius` is not closer.
bool some_edge_closer_than(Vec3 centre, const float* points, int32_t count, float radius) {
  for (int32_t i = 0; i < count; ++i) {
    const Vec3 a = load(points + 3 * i);
    const Vec3 b = load(points + 3 * ((i + 1) % count));
    if (length(centre - closest_point(a, b, centre)) < radius) return true;
  }
  return false;
}

// 0.99 of a full turn.
constexpr float FULL_TURN_SHARE = 6.2203536f;

}  // namespace

int32_t classify_sphere_plane(const float centre[3], const float normal[3], const float point[3], float radius,
                              float* distance) {
  const Vec3 n = load(normal);
  // A signed distance only when the normal has unit length, since `radius` is compared with it
  // directly; positive is the side the normal points to.
  const float d = dot(n, load(centre)) - dot(n, load(point));
  *distance = d;
  if (std::fabs(d) < radius) return 1;
  return d > radius ? 2 : 0;
}

int32_t project_world_to_screen(float, float, float, float*, float*, float*) { return 0; }
int32_t project_screen_to_world(float, float, float, float*, float*, float*) { return 0; }

// Sums the squared overshoot past the box on each axis, which is the squared distance to the box,
// so the radius must come in squared. For half sizes of 3 and the point (5,0,0), the overshoot is
// 2 and the sum 4: a squared radius of 4 still hits.
int32_t sphere_hits_centred_box(const float point[3], float squared_radius, float hx, float hy, float hz) {
  const float half[3] = {hx, hy, hz};
  float sum = 0.0f;
  for (int axis = 0; axis < 3; ++axis) {
    const float p = point[axis];
    const float h = half[axis];
    float excess = 0.0f;
    if (p < -h) {
      excess = p + h;
    } else if (p > h) {
      excess = p - h;
    } else {
      continue;
    }
    sum += excess * excess;
  }
  return sum <= squared_radius ? 1 : 0;
}

// Adds up the angles under which the edges are seen from the point. From the centre of a square
// they are four quarter turns, 6.283, which passes the threshold; a point outside, or off the
// plane, sees less than a full turn. The threshold's margin absorbs rounding in the angles.
int32_t point_in_polygon(const float point[3], const float* points, int32_t count) {
  if (count < 1) return 0;
  const Vec3 p = load(point);
  float sum = 0.0f;
  for (int32_t i = 0; i < count; ++i) {
    const Vec3 a = load(points + 3 * i) - p;
    const Vec3 b = load(points + 3 * ((i + 1) % count)) - p;
    const float lengths = length_or_zero(a) * length_or_zero(b);
    if (static_cast<double>(lengths) <= 1e-8) continue;
    // Rounding can carry the cosine of a straight angle past -1 (or of a
    // zero angle past 1); held to the range, acos never yields NaN.
    float cosine = dot(a, b) / lengths;
    if (cosine > 1.0f) cosine = 1.0f;
    else if (cosine < -1.0f) cosine = -1.0f;
    sum += std::acos(cosine);
  }
  return sum >= FULL_TURN_SHARE ? 1 : 0;
}

// Separating axis test: the shapes are apart exactly when their projections on one of these axes
// are. The axes are the three box directions, the triangle's normal and the nine cross products of
// box and triangle edges. u, v and w run from the centre to the faces, so they carry the half
// sizes. Touching counts as a hit.
int32_t triangle_hits_box(const float centre[3], const float u[3], const float v[3], const float w[3],
                          const float p0[3], const float p1[3], const float p2[3]) {
  const Vec3 c = load(centre);
  const Vec3 box[3] = {load(u), load(v), load(w)};
  const Vec3 corner[3] = {load(p0), load(p1), load(p2)};
  const Vec3 edges[3] = {corner[1] - corner[0], corner[2] - corner[1], corner[0] - corner[2]};
  Vec3 axes[13] = {box[0], box[1], box[2], cross(edges[0], edges[1])};
  for (int b = 0; b < 3; ++b) {
    for (int e = 0; e < 3; ++e) axes[4 + 3 * b + e] = cross(box[b], edges[e]);
  }
  for (const Vec3& axis : axes) {
    // The box's half width on this axis. Axes need no normalising, as both projections scale
    // alike, and a zero axis from parallel edges makes every value 0 and so separates nothing.
    const float r = (std::fabs(dot(box[0], axis)) + std::fabs(dot(box[1], axis))) + std::fabs(dot(box[2], axis));
    const float m = dot(c, axis);
    const float q0 = dot(corner[0], axis);
    const float q1 = dot(corner[1], axis);
    const float q2 = dot(corner[2], axis);
    const float high = std::max(std::max(q0, q1), q2);
    const float low = std::min(std::min(q0, q1), q2);
    if (high < m - r || low > m + r) return 0;
  }
  return 1;
}

// Returns the fraction t of the way from `first` to `second` where the line meets the triangle,
// and 0 for no hit. t is not held to 0..1 here: values outside it lie on the line beyond the two
// points.
float segment_hits_triangle(const float triangle[9], const float first[3], const float second[3]) {
  const Vec3 p0 = load(triangle);
  const Vec3 e1 = load(triangle + 3) - p0;
  const Vec3 e2 = load(triangle + 6) - p0;
  const Vec3 n = cross(e1, e2);
  if (n.x == 0.0f && n.y == 0.0f && n.z == 0.0f) return 0.0f;
  const Vec3 start = load(first);
  const Vec3 d = load(second) - start;
  const float den = dot(n, d);
  if (den == 0.0f) return 0.0f;
  const float t = -dot(n, start - p0) / den;
  const Vec3 w = (start + t * d) - p0;
  const float uu = dot(e1, e1);
  const float uv = dot(e1, e2);
  const float vv = dot(e2, e2);
  const float wu = dot(e1, w);
  const float wv = dot(e2, w);
  // s and r weigh e1 and e2 in w. For e1 = (1,0,0), e2 = (0,1,0) and w = (0.25,0.5,0), D is -1, s
  // 0.25 and r 0.5; their sum 0.75 is within 1, so the point is inside.
  const float D = uv * uv - uu * vv;
  // A sliver whose D rounds to 0 gives weights that are not numbers: no hit.
  const float s = (uv * wv - vv * wu) / D;
  // Kept as a negated range test because comparisons with NaN are false; testing for s < 0 or s >
  // 1 would let NaN through.
  if (!(s >= 0.0f && s <= 1.0f)) return 0.0f;
  const float r = (uv * wu - uu * wv) / D;
  if (!(r >= 0.0f && s + r <= 1.0f)) return 0.0f;
  // For a sliver, D is mostly rounding and the weights can pass for a point
  // far from the triangle: the point must lie within the triangle's bounds,
  // up to rounding.
  const Vec3 hit = w + p0;
  const Vec3 p1 = load(triangle + 3), p2 = load(triangle + 6);
  const float at[3] = {hit.x, hit.y, hit.z};
  const float corners[3][3] = {{p0.x, p1.x, p2.x}, {p0.y, p1.y, p2.y}, {p0.z, p1.z, p2.z}};
  for (int axis = 0; axis < 3; ++axis) {
    const float* c = corners[axis];
    const float low = std::min(std::min(c[0], c[1]), c[2]);
    const float high = std::max(std::max(c[0], c[1]), c[2]);
    const float slack = 1e-4f * (((high - low) + std::fabs(low)) + (std::fabs(high) + std::fabs(at[axis])));
    if (at[axis] < low - slack || at[axis] > high + slack) return 0.0f;
  }
  return t;
}

// Tries the cheapest proof first: a vertex inside the cone, then an edge crossing it, then the
// axis passing through the triangle. The later steps rely on the earlier ones having found every
// vertex outside. `axis` must have unit length, and squaring the cosine loses its sign, so the
// half angle may not pass 90 degrees.
int32_t cone_hits_triangle(const float axis[3], const float apex[3], float cos_half_angle, const float triangle[9]) {
  const Vec3 a = load(axis);
  const Vec3 apex_point = load(apex);
  const float cs = cos_half_angle * cos_half_angle;
  const Vec3 p0 = load(triangle);
  const Vec3 e0 = load(triangle + 3) - p0;
  const Vec3 e1 = load(triangle + 6) - p0;
  // Whether a vertex on the cone's side of the apex plane lies outside the
  // cone: flag 1 for P0, 2 for P1, 4 for P2.
  int flags = 0;
  const Vec3 d0 = p0 - apex_point;
  const float ad0 = dot(a, d0);
  float t0 = 0.0f;
  if (ad0 >= 0.0f) {
    // Not negative means inside. With the axis along z, cs = 0.5 and d0 = (1,0,2), this is 4 - 0.5
    // * 5 = 1.5: inside.
    t0 = ad0 * ad0 - cs * dot(d0, d0);
    if (t0 >= 0.0f) return 1;
    flags |= 1;
  }
  const Vec3 d1 = d0 + e0;
  const float ad1 = dot(a, d1);
  float t1 = 0.0f;
  if (ad1 >= 0.0f) {
    t1 = ad1 * ad1 - cs * dot(d1, d1);
    if (t1 >= 0.0f) return 1;
    flags |= 2;
  }
  const Vec3 d2 = d0 + e1;
  const float ad2 = dot(a, d2);
  if (ad2 >= 0.0f) {
    const float t2 = ad2 * ad2 - cs * dot(d2, d2);
    if (t2 >= 0.0f) return 1;
    flags |= 4;
  }

  // An edge from S (offset ds, axial ads, value ts, its flag) along e to an
  // end of axial ade and flag: the edge crosses the cone where the quadratic
  // along it reaches 0 within the edge.
  const auto edge_hits = [&](Vec3 ds, float ads, float& ts, bool start_flag, Vec3 e, float ade,
                             bool end_flag) -> bool {
    const float ae = ade - ads;
    const float c2 = ae * ae - cs * dot(e, e);
    // With c2 at 0 or above the quadratic has no peak between its ends, and it is not positive at
    // the outside vertices or on the apex plane, so the edge cannot enter the cone.
    if (!(c2 < 0.0f)) return false;
    const float c1 = ae * ads - cs * dot(e, ds);
    if (!start_flag) {
      // The peak lies at -c1 / c2 along the edge. These tests keep it before the edge's end and on
      // the cone's side of the apex plane; the discriminant then tells whether it reaches 0. ts is
      // worked out here because a start behind the apex plane skipped it.
      if (c1 <= -c2 && ads * c2 <= ae * c1) {
        ts = ads * ads - cs * dot(ds, ds);
        return c1 * c1 >= c2 * ts;
      }
      return false;
    }
    if (!end_flag) return c1 >= 0.0f && ads * c2 <= ae * c1 && c1 * c1 >= ts * c2;
    return c1 >= 0.0f && c1 <= -c2 && c1 * c1 >= ts * c2;
  };
  const bool f1 = (flags & 1) != 0;
  const bool f2 = (flags & 2) != 0;
  const bool f4 = (flags & 4) != 0;
  if ((f1 || f2) && edge_hits(d0, ad0, t0, f1, e0, ad1, f2)) return 1;
  if ((f1 || f4) && edge_hits(d0, ad0, t0, f1, e1, ad2, f4)) return 1;
  if ((f2 || f4) && edge_hits(d1, ad1, t1, f2, e1 - e0, ad2, f4)) return 1;

  if (flags != 0) {
    // The axis pierces the triangle's interior, in front of the apex: the
    // axis line behind the apex is no part of the cone.
    const Vec3 n = cross(e0, e1);
    const float na = dot(n, a);
    const float nd = dot(n, d0);
    if (na >= 0.0f ? nd < 0.0f : nd > 0.0f) return 0;
    // k0 and k1 are the pierce point's weights for e1 and e0, scaled by -bound and bound. The sign
    // tests thus ask for weights of at least 0, and k1 - k0 against `bound` for a sum of at most
    // 1; a negative na turns each comparison round.
    const Vec3 k = cross(n, nd * a - na * d0);
    const float k0 = dot(k, e0);
    const float bound = na * dot(n, n);
    if (na >= 0.0f) {
      if (k0 <= 0.0f) {
        const float k1 = dot(k, e1);
        if (k1 >= 0.0f) return (k1 - k0) <= bound ? 1 : 0;
      }
    } else if (k0 >= 0.0f) {
      const float k1 = dot(k, e1);
      if (k1 <= 0.0f) return (k1 - k0) >= bound ? 1 : 0;
    }
  }
  return 0;
}

int32_t segment_hits_polygon(const float* points, const float segment[6], int32_t count) {
  if (count < 3) return 0;  // no plane without three points
  const Vec3 q0 = load(points);
  const Vec3 n = normalised(cross(load(points + 6) - q0, load(points + 3) - q0));
  const float d = -dot(n, q0);
  const Vec3 start = load(segment);
  const Vec3 end = load(segment + 3);
  const float s0 = dot(n, start) + d;
  const float s1 = dot(n, end) + d;
  // Only ends strictly on opposite sides go on, so a segment that merely touches the plane or lies
  // in it is no hit.
  if (s0 * s1 >= 0.0f) return 0;
  float normal[3];
  store(normal, n);
  float test[3];
  intersect_line_plane(test, normal, segment, d);
  return point_in_polygon(test, points, count);
}

// Works on the endless line, not the segment, for the plane n.p + d = 0; a line parallel to the
// plane gives its start. segment_hits_polygon checks the sides first for that reason.
void intersect_line_plane(float out[3], const float normal[3], const float line[6], float d) {
  const Vec3 n = load(normal);
  const Vec3 start = load(line);
  const Vec3 dir = normalised(load(line + 3) - start);
  const float den = dot(n, dir);
  if (den == 0.0f) {
    store(out, start);
    return;
  }
  const float t = -(dot(n, start) + d) / den;
  store(out, start + t * dir);
}

void closest_point_on_segment(float out[3], const float a[3], const float b[3], const float p[3]) {
  store(out, closest_point(load(a), load(b), load(p)));
}

int32_t sphere_hits_triangle(const float* points, const float centre[3], int32_t count, float radius) {
  if (count < 3) return 0;  // no plane without three points
  const Vec3 q0 = load(points);
  const Vec3 n = normalised(cross(load(points + 6) - q0, load(points + 3) - q0));
  float normal[3];
  store(normal, n);
  float distance = 0.0f;
  if (classify_sphere_plane(centre, normal, points, radius, &distance) != 1) return 0;
  const Vec3 c = load(centre);
  float foot[3];
  // The centre dropped onto the plane, which needs the unit normal. If this foot is outside the
  // polygon the sphere can still overlap its rim, hence the edge test after it.
  store(foot, c - distance * n);
  if (point_in_polygon(foot, points, count)) return 1;
  return some_edge_closer_than(c, points, count, radius) ? 1 : 0;
}

// Looks at the outline only: a sphere through the middle of a large polygon, clear of its edges,
// gives 0.
int32_t sphere_touches_polygon_edges(const float centre[3], const float* points, int32_t count, float radius) {
  if (count < 1) return 0;
  return some_edge_closer_than(load(centre), points, count, radius) ? 1 : 0;
}
