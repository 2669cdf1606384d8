// Collision queries against a mesh frame (see collision_queries.h).
#include "engine3d/core/collision_queries.h"

#include <algorithm>
#include <cmath>

#include "engine3d/core/intersection_geometry.h"
#include "engine3d/core/rainbows3d.h"
#include "engine3d/core/vec3.h"

namespace {

constexpr float DEGREES_TO_RADIANS = 0.017453292f;

using namespace vec3;

// Takes the point by value because transform_point overwrites its argument. A direction is carried
// as the difference of two carried points, which cancels the translation.
Vec3 carried(const float m[16], Vec3 p) {
  float point[3] = {p.x, p.y, p.z};
  transform_point(m, point);
  return load(point);
}

Vec3 centre_of(const MeshFrame& frame) { return load(frame.centre); }

// Position of triangle-list vertex i.
Vec3 corner(const MeshFrame& frame, int32_t i) {
  // The index is not checked here: callers keep it below the triangle list's count.
  const MeshVertex& v = frame.triangles.data[i];
  return {v.x, v.y, v.z};
}

// Packs the three corners one after another, so out, out + 3 and out + 6 each point at one
// corner's x, y, z.
void triangle_at(const MeshFrame& frame, int32_t first, float out[9]) {
  for (int k = 0; k < 3; ++k) {
    const Vec3 p = corner(frame, first + k);
    out[3 * k] = p.x;
    out[3 * k + 1] = p.y;
    out[3 * k + 2] = p.z;
  }
}

// Whether a sphere lies farther than its radius from the one-sided cone
// (apex, unit axis, half angle with cosine c and sine s, 0 <= c, s <= 1).
// A little slack keeps rounding from rejecting a sphere that touches.
bool sphere_clear_of_cone(Vec3 offset_from_apex, Vec3 axis, float c, float s, float radius) {
  const float along = dot(offset_from_apex, axis);
  const Vec3 lateral_vector = offset_from_apex - along * axis;
  const float lateral = std::sqrt(dot(lateral_vector, lateral_vector));
  const float distance_to_apex = std::sqrt(dot(offset_from_apex, offset_from_apex));
  // In the plane of the axis and the centre the mantle is the ray
  // (c, s); the nearest cone point is the apex when the centre projects
  // behind it, else the foot on that ray (none when the centre is inside).
  const float on_mantle = along * c + lateral * s;
  // With c = 0.8, s = 0.6 and a centre 5 to the side of the apex (along 0, lateral 5), on_mantle
  // is 3 and the distance 4, so a sphere of radius 3 is clear. A centre inside the cone gives a
  // negative distance, which no radius of 0 or more lets pass as clear.
  const float distance = on_mantle < 0.0f ? distance_to_apex : lateral * c - along * s;
  // The slack grows with the distance and the radius, since rounding error grows with the size of
  // the numbers.
  return distance > radius + 1e-4f * (distance_to_apex + std::fabs(radius));
}

}  // namespace

void invert_rigid_matrix(float m[16]) {
  // The result is built apart from m because the transpose and the translation still read entries
  // that writing in place would have overwritten.
  float s[16];
  s[0] = m[0];
  s[1] = m[4];
  s[2] = m[8];
  s[4] = m[1];
  s[5] = m[5];
  s[6] = m[9];
  s[8] = m[2];
  s[9] = m[6];
  s[10] = m[10];
  s[3] = s[7] = s[11] = 0.0f;
  // The new translation is minus the transposed rotation times the old one, so the transform's own
  // origin goes back to zero. A scale of 2 stays in and acts twice: mesh point (1, 0, 0) is (2, 0,
  // 0) in the world and comes back as (4, 0, 0).
  s[12] = -((m[0] * m[12] + m[1] * m[13]) + m[2] * m[14]);
  s[13] = -((m[4] * m[12] + m[5] * m[13]) + m[6] * m[14]);
  s[14] = -((m[8] * m[12] + m[9] * m[13]) + m[10] * m[14]);
  s[15] = 1.0f;
  std::copy(s, s + 16, m);
}

void transform_point(const float m[16], float p[3]) {
  // All three coordinates are saved first, since each row needs the original point and p is
  // overwritten row by row.
  const float x = p[0], y = p[1], z = p[2];
  p[0] = ((x * m[0] + y * m[4]) + z * m[8]) + m[12];
  p[1] = ((x * m[1] + y * m[5]) + z * m[9]) + m[13];
  p[2] = ((x * m[2] + y * m[6]) + z * m[10]) + m[14];
}

const MeshFrame* collision_frame(const MeshObject& mesh, int32_t frame) {
  const uint32_t index = static_cast<uint32_t>(frame);
  // The count is tested for sign before its cast: a negative count would turn into a huge unsigned
  // one and let bad indices through.
  if (mesh.frames.count <= 0 || index >= static_cast<uint32_t>(mesh.frames.count)) return nullptr;
  const MeshFrame& f = mesh.frames.data[index];
  // At least one whole triangle is promised to the callers; sphere_hits_frame relies on it when it
  // reads vertex 0 before its loop.
  return f.triangles.count >= 3 ? &f : nullptr;
}

int32_t box_hits_frame(const MeshFrame& frame, const float inverse[16], const float centre[3], const float u[3],
                       const float v[3], const float w[3]) {
  const Vec3 c = load(centre);
  // The half-axes below are carried as end point minus centre, so they take the matrix's rotation
  // and scale but not its translation.
  const Vec3 m = carried(inverse, c);
  const Vec3 axes[3] = {carried(inverse, c + load(u)) - m, carried(inverse, c + load(v)) - m,
                        carried(inverse, c + load(w)) - m};
  // Every point of the box lies within its farthest corner of the centre, so
  // the box misses the frame's bounding sphere only beyond the sum of the
  // two radii (the half-axes need not be orthogonal: all corners count).
  const Vec3 corners[4] = {(axes[0] + axes[1]) + axes[2], (axes[0] + axes[1]) - axes[2],
                           (axes[0] - axes[1]) + axes[2], (axes[1] + axes[2]) - axes[0]};
  // Four corners are enough: the other four are their negatives and have the same lengths.
  float box_radius = 0.0f;
  for (const Vec3& k : corners) box_radius = std::max(box_radius, std::sqrt(dot(k, k)));
  const Vec3 apart = m - centre_of(frame);
  const float reach = box_radius + frame.radius;
  // Squares are compared to save a root. With half-axes of length 1 at right angles and a frame
  // radius of 2, reach is about 3.73 and its square 13.9, so centres 4 apart (16) miss. Spheres
  // that just touch go on to the triangles.
  if (dot(apart, apart) > reach * reach) return 0;

  const float mc[3] = {m.x, m.y, m.z};
  const float au[3] = {axes[0].x, axes[0].y, axes[0].z};
  const float av[3] = {axes[1].x, axes[1].y, axes[1].z};
  const float aw[3] = {axes[2].x, axes[2].y, axes[2].z};
  // Leftover vertices that do not fill a triangle are skipped: a count of 7 tests the triangles
  // starting at 0 and 3.
  for (int32_t i = 0; i + 2 < frame.triangles.count; i += 3) {
    float tri[9];
    triangle_at(frame, i, tri);
    if (triangle_hits_box(mc, au, av, aw, tri, tri + 3, tri + 6)) return 1;
  }
  return 0;
}

int32_t sphere_hits_frame(const MeshFrame& frame, const float inverse[16], float radius, const float centre[3]) {
  // Just the centre is carried; the radius is used as given, which fits a rigid transform because
  // it keeps lengths.
  const Vec3 m = carried(inverse, load(centre));
  const Vec3 apart = m - centre_of(frame);
  const float reach = radius + frame.radius;
  if (reach * reach < dot(apart, apart)) return 0;
  // A cheap way out before the loop: vertex 0 belongs to the first triangle, so a sphere that
  // reaches it hits the frame.
  const Vec3 first = m - corner(frame, 0);
  if (radius * radius >= dot(first, first)) return 1;
  const float mc[3] = {m.x, m.y, m.z};
  for (int32_t i = 0; i + 2 < frame.triangles.count; i += 3) {
    float tri[9];
    triangle_at(frame, i, tri);
    if (sphere_hits_triangle(tri, mc, 3, radius)) return 1;
  }
  return 0;
}

float ray_hits_frame(const MeshFrame& frame, const float inverse[16], const float origin[3],
                     const float direction[3]) {
  const Vec3 o = load(origin);
  // The ray becomes two points, its origin and the point one unit along it, so the length of the
  // given direction does not matter: (0, 0, 5) from the origin gives (0, 0, 1). Both go through
  // the same matrix.
  const Vec3 q = o + normalised(load(direction));
  const Vec3 o2 = carried(inverse, o);
  const Vec3 q2 = carried(inverse, q);
  const float first[3] = {o2.x, o2.y, o2.z};
  const float second[3] = {q2.x, q2.y, q2.z};
  RayDistanceChoice choice;
  // No bounding sphere test comes first here, and the loop does not stop at a hit, because a later
  // triangle may be nearer.
  for (int32_t i = 0; i + 2 < frame.triangles.count; i += 3) {
    float tri[9];
    triangle_at(frame, i, tri);
    choice.add(segment_hits_triangle(tri, first, second));
  }
  return choice.answer();
}

float cone_hits_frame(const MeshFrame& frame, const float inverse[16], const float apex[3],
                      const float direction[3], float half_angle_degrees) {
  const float angle = half_angle_degrees * DEGREES_TO_RADIANS;
  const float cos_angle = std::cos(angle);
  const Vec3 a = load(apex);
  const Vec3 given = load(direction);
  const Vec3 apex2 = carried(inverse, a);
  // Left at its carried length on purpose: the triangle test below takes this same axis, and the
  // bounding test divides the length out itself.
  const Vec3 axis2 = carried(inverse, a + normalised(given)) - apex2;

  // The triangle test holds d when a.d >= 0 and (a.d)^2 >= cos^2 |d|^2 for
  // the carried axis a, whose length is the transform's scale: its cone lies
  // around a / |a| with the cosine |cos| / |a|, only the axis ray once that
  // reaches 1. The bounding sphere is tested against that same cone;
  // an axis too short to give a direction is left to the triangles.
  const float axis_length = length(axis2);
  const float ratio = std::fabs(cos_angle) / axis_length;
  // The self-comparison is false for NaN, which a NaN or infinite half angle gives; the sphere
  // test is then skipped.
  if (axis_length > 1e-3f && ratio == ratio) {
    // For a half angle of 60 degrees, an axis of length 1 gives c = 0.5, and one of length 2 gives
    // c = 0.25, a wider cone. The clamp to 1 keeps the root below real.
    const float c = std::min(1.0f, ratio);
    const float s = std::sqrt(std::max(0.0f, 1.0f - c * c));
    const Vec3 unit_axis = (1.0f / axis_length) * axis2;
    if (sphere_clear_of_cone(centre_of(frame) - apex2, unit_axis, c, s, frame.radius)) return 0.0f;
  }

  const float ax[3] = {axis2.x, axis2.y, axis2.z};
  const float ap[3] = {apex2.x, apex2.y, apex2.z};
  for (int32_t i = 0; i + 2 < frame.triangles.count; i += 3) {
    float tri[9];
    triangle_at(frame, i, tri);
    if (cone_hits_triangle(ax, ap, cos_angle, tri)) return 1.0f;
  }
  return 0.0f;
}

void RayDistanceChoice::add(float t) {
  // Zero stands for no hit and is dropped, so a stored 0 can mean that nothing was found yet.
  // Adding 5, -2, 3, -1 leaves best 3 and behind -1, and the answer is 3.
  if (t > 0.0f) {
    if (best == 0.0f || t < best) best = t;
  } else if (t < 0.0f) {
    if (behind == 0.0f || t > behind) behind = t;
  }
}

void Rainbows3D::current_inverse(float inverse[16]) {
  // Must come before the copy, which reads the composed matrix. The inversion then works on the
  // caller's copy and leaves the stack entry as it was.
  compose_transform();
  std::copy(transform_stack[depth].composed, transform_stack[depth].composed + 16, inverse);
  invert_rigid_matrix(inverse);
}

int32_t Rainbows3D::box_hits_mesh(const MeshObjectX& mesh, int32_t frame, const float centre[3], const float u[3],
                                  const float v[3], const float w[3]) {
  const MeshFrame* tested = collision_frame(mesh, frame);
  // A frame that cannot be tested counts as a miss, before any matrix work is done.
  if (!tested) return 0;
  float inverse[16];
  current_inverse(inverse);
  return box_hits_frame(*tested, inverse, centre, u, v, w);
}

int32_t Rainbows3D::box_hits_object(int32_t slot_number, int32_t frame, const float centre[3], const float u[3],
                                    const float v[3], const float w[3]) {
  const ObjectSlot* tested = slot(slot_number);
  if (!tested) return 0;
  // The same frame index goes to each mesh of the slot; a mesh without that frame counts as a miss
  // and the search goes on.
  for (int32_t m = 0; m < tested->objects.count; ++m) {
    if (box_hits_mesh(tested->objects.data[m], frame, centre, u, v, w)) return 1;
  }
  return 0;
}

int32_t Rainbows3D::sphere_hits_mesh(const MeshObjectX& mesh, int32_t frame, float radius, float x, float y,
                                     float z) {
  const MeshFrame* tested = collision_frame(mesh, frame);
  if (!tested) return 0;
  float inverse[16];
  current_inverse(inverse);
  const float centre[3] = {x, y, z};
  return sphere_hits_frame(*tested, inverse, radius, centre);
}

int32_t Rainbows3D::sphere_hits_object(int32_t slot_number, int32_t frame, float radius, float x, float y,
                                       float z) {
  const ObjectSlot* tested = slot(slot_number);
  if (!tested) return 0;
  for (int32_t m = 0; m < tested->objects.count; ++m) {
    if (sphere_hits_mesh(tested->objects.data[m], frame, radius, x, y, z)) return 1;
  }
  return 0;
}

float Rainbows3D::ray_hits_mesh(const MeshObjectX& mesh, int32_t frame, float x, float y, float z, float dx,
                                float dy, float dz) {
  const MeshFrame* tested = collision_frame(mesh, frame);
  if (!tested) return 0.0f;
  float inverse[16];
  current_inverse(inverse);
  const float origin[3] = {x, y, z};
  const float direction[3] = {dx, dy, dz};
  return ray_hits_frame(*tested, inverse, origin, direction);
}

float Rainbows3D::ray_hits_object(int32_t slot_number, int32_t frame, float x, float y, float z, float dx, float dy,
                                  float dz) {
  const ObjectSlot* tested = slot(slot_number);
  if (!tested) return 0.0f;
  RayDistanceChoice choice;
  for (int32_t m = 0; m < tested->objects.count; ++m) {
    // Choosing among the meshes' answers equals choosing among all their triangles, since a mesh
    // answers with a negative distance only when it has no positive one. Answers of 7, -1 and 4
    // give 4.
    choice.add(ray_hits_mesh(tested->objects.data[m], frame, x, y, z, dx, dy, dz));
  }
  return choice.answer();
}

float Rainbows3D::cone_hits_mesh(const MeshObjectX& mesh, int32_t frame, float x, float y, float z, float dx,
                                 float dy, float dz, float half_angle_degrees) {
  const MeshFrame* tested = collision_frame(mesh, frame);
  if (!tested) return 0.0f;
  float inverse[16];
  current_inverse(inverse);
  const float apex[3] = {x, y, z};
  const float direction[3] = {dx, dy, dz};
  return cone_hits_frame(*tested, inverse, apex, direction, half_angle_degrees);
}

float Rainbows3D::cone_hits_object(int32_t slot_number, int32_t frame, float x, float y, float z, float dx,
                                   float dy, float dz, float half_angle_degrees) {
  const ObjectSlot* tested = slot(slot_number);
  if (!tested) return 0.0f;
  for (int32_t m = 0; m < tested->objects.count; ++m) {
    // The exact comparison is sound because the mesh query returns either 0.0 or 1.0.
    if (cone_hits_mesh(tested->objects.data[m], frame, x, y, z, dx, dy, dz, half_angle_degrees) != 0.0f) {
      return 1.0f;
    }
  }
  return 0.0f;
}

int32_t Rainbows3D::sphere_hits_box_at_transform(float x, float y, float z, float radius, float hx, float hy,
                                                 float hz) {
  float inverse[16];
  current_inverse(inverse);
  float centre[3] = {x, y, z};
  // Moves the sphere's centre to where the box is centred on the origin: under a plain translation
  // of (10, 0, 0), a sphere at (12, 0, 0) is tested at (2, 0, 0).
  transform_point(inverse, centre);
  // The box test takes the radius squared, unlike the mesh queries above.
  return sphere_hits_centred_box(centre, radius * radius, hx, hy, hz);
}
