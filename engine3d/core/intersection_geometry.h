// Intersection geometry: does a sphere, box, segment or cone meet a triangle,
// a polygon, a plane or a box.
//
// Points and vectors are float[3]; a triangle is three points one after
// another (nine floats), a polygon n points whose edges run from point i to
// point (i + 1) mod n, a segment or line its start and end one after another.
// All arithmetic is single precision; the small thresholds are doubles that a
// float is compared with after widening. Normalising a vector divides it by
// its length only when its squared length exceeds 1e-7 and the root is not 0,
// and leaves it unchanged otherwise. No routine allocates or keeps state.
#pragma once

#include <cstdint>

// 1 when the sphere straddles the plane (|distance| < radius), 2 when it lies
// in front (distance > radius), else 0. The distance n.centre - n.point (n not
// normalised) is written to *distance.
int32_t classify_sphere_plane(const float centre[3], const float normal[3], const float point[3], float radius,
                              float* distance);

// No screen projection is available: both answer 0 and leave the outputs alone.
int32_t project_world_to_screen(float x, float y, float z, float* out_x, float* out_y, float* out_z);
int32_t project_screen_to_world(float screen_x, float screen_y, float depth, float* out_x, float* out_y,
                                float* out_z);

// The box [-hx, hx] x [-hy, hy] x [-hz, hz] against a sphere of squared
// radius around the point; touching counts.
int32_t sphere_hits_centred_box(const float point[3], float squared_radius, float hx, float hy, float hz);

// Angle-sum test: 1 when the angles the edges subtend at the point add up to
// at least 0.99 of a full turn. A point at a vertex answers 0.
int32_t point_in_polygon(const float point[3], const float* points, int32_t count);

// Separating axes of an oriented box (centre plus half-axis vectors U, V, W,
// not necessarily unit or orthogonal) and a triangle; touching counts.
int32_t triangle_hits_box(const float centre[3], const float u[3], const float v[3], const float w[3],
                          const float p0[3], const float p1[3], const float p2[3]);

// The line through two points against a triangle: the parameter t of the hit
// along first -> second (negative behind the first point, above 1 past the
// second), 0 for none. Edges and vertices belong to the triangle.
float segment_hits_triangle(const float triangle[9], const float first[3], const float second[3]);

// An infinite one-sided cone (apex, axis a, cosine c of the half angle)
// against a triangle: a point d from the apex is inside when a.d >= 0 and
// (a.d)^2 >= c^2 |d|^2. The axis need not be a unit vector: a longer one
// narrows the cone to the cosine |c| / |a|.
int32_t cone_hits_triangle(const float axis[3], const float apex[3], float cos_half_angle, const float triangle[9]);

// A segment that crosses the plane of the polygon's first three points (an
// end on the plane does not) at a point inside the polygon.
int32_t segment_hits_polygon(const float* points, const float segment[6], int32_t count);

// The point where the line (two points) meets the plane n.x + d = 0; the
// line's start when it runs parallel to the plane.
void intersect_line_plane(float out[3], const float normal[3], const float line[6], float d);

// The point of the segment a-b nearest to p; a for a segment shorter than 1e-8.
void closest_point_on_segment(float out[3], const float a[3], const float b[3], const float p[3]);

// A sphere against a triangle given as a polygon: it must straddle the plane,
// then either the centre projects inside or an edge passes closer than radius.
int32_t sphere_hits_triangle(const float* points, const float centre[3], int32_t count, float radius);

// 1 when some edge of the polygon passes closer than radius to the centre.
int32_t sphere_touches_polygon_edges(const float centre[3], const float* points, int32_t count, float radius);
