// Collision queries against one frame of a mesh, the query shape given in
// world coordinates and carried into the mesh's own coordinates through the
// rigid inverse of the transform the mesh is drawn under. The rigid inverse
// transposes the rotation part and undoes the translation only: a scale in
// the transform is not undone, and the queries use it all the same.
//
// Matrices are 16 floats, column-major (element 4j + i is row i, column j;
// 12, 13, 14 the translation). A frame's bounding sphere (centre, radius)
// rejects a query before any triangle is tested; every such rejection is
// conservative, so it never drops a hit that the triangle tests would find.
// The scene object's query members (rainbows3d.h) pick the frame, compose the
// current transform entry and call these.
#pragma once

#include <cstdint>

#include "engine3d/core/mesh_object.h"

// M becomes its rigid inverse, in place.
void invert_rigid_matrix(float matrix[16]);
// p becomes M p (a point: the translation applies), in place.
void transform_point(const float matrix[16], float point[3]);

// The frame a query tests: null when the index, taken as unsigned (so -1 is
// past every frame), is not below the frame count, or when the frame's
// triangle list holds fewer than 3 vertices.
const MeshFrame* collision_frame(const MeshObject& mesh, int32_t frame);

// `inverse` is the rigid inverse of the mesh's transform.
// An oriented box: centre plus half-axis vectors U, V, W. 1 on a hit.
int32_t box_hits_frame(const MeshFrame& frame, const float inverse[16], const float centre[3], const float u[3],
                       const float v[3], const float w[3]);
// A sphere. 1 on a hit.
int32_t sphere_hits_frame(const MeshFrame& frame, const float inverse[16], float radius, const float centre[3]);
// A ray: the signed distance along the normalised direction to the nearest
// hit in front of the origin, else the negative one nearest behind it, else 0.
float ray_hits_frame(const MeshFrame& frame, const float inverse[16], const float origin[3],
                     const float direction[3]);
// A one-sided infinite cone from the apex along the direction. 1.0 on a hit.
float cone_hits_frame(const MeshFrame& frame, const float inverse[16], const float apex[3],
                      const float direction[3], float half_angle_degrees);

// Combines ray distances: the smallest positive one, else the negative one
// nearest zero, else 0. NaN is ignored.
struct RayDistanceChoice {
  float best = 0.0f;    // smallest positive
  float behind = 0.0f;  // negative nearest zero
  void add(float t);
  float answer() const { return best != 0.0f ? best : behind; }
};
