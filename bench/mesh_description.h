// A loaded mesh written out whole, one line per list and per vertex, every
// attribute of every vertex in full (positions, normals, texture coordinates
// and their directions, the material, its index and the colour), each float
// in hexadecimal so the text holds its exact bits:
//
//   mesh frames F materials M m1 .. mM normals_done N uv_vectors_done U
//   frame I stream S triangles T radius R centre X Y Z
//   frame I stream K x y z nx ny nz u v ud0 ud1 ud2 vd0 vd1 vd2 material index r g b
//   frame I triangles K ...           (the same attributes)
//   collision C
//   collision K ...
//
// bench_model_loads' workers print it for the mesh they loaded, built
// against this tree and against the tree before the load budget: it reads
// only what both trees' meshes have. meshes_agree (model_agreement.h) holds
// two of them against each other.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

#include "engine3d/core/mesh_object.h"

namespace mesh_description_detail {

inline void add(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
inline void add(std::string& out, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  out += text;
}

inline void add_vertices(std::string& out, const char* prefix, const GrowableArray<MeshVertex>& list) {
  for (int k = 0; k < list.count; ++k) {
    const MeshVertex& v = list.data[k];
    add(out, "%s %d %a %a %a %a %a %a %a %a %a %a %a %a %a %a %u %u %a %a %a\n", prefix, k, v.x, v.y, v.z, v.nx, v.ny,
        v.nz, v.u, v.v, v.u_direction[0], v.u_direction[1], v.u_direction[2], v.v_direction[0], v.v_direction[1],
        v.v_direction[2], v.material, v.material_index, v.r, v.g, v.b);
  }
}

}  // namespace mesh_description_detail

inline std::string mesh_description(const MeshObject& mesh) {
  using namespace mesh_description_detail;
  std::string out;
  add(out, "mesh frames %d materials %d", static_cast<int>(mesh.frames.count), static_cast<int>(mesh.materials.count));
  for (int m = 0; m < mesh.materials.count; ++m) add(out, " %u", mesh.materials.data[m]);
  add(out, " normals_done %d uv_vectors_done %d\n", static_cast<int>(mesh.normals_done),
      static_cast<int>(mesh.uv_vectors_done));
  for (int f = 0; f < mesh.frames.count; ++f) {
    const MeshFrame& frame = mesh.frames.data[f];
    add(out, "frame %d stream %d triangles %d radius %a centre %a %a %a\n", f, static_cast<int>(frame.stream.count),
        static_cast<int>(frame.triangles.count), frame.radius, frame.centre[0], frame.centre[1], frame.centre[2]);
    const std::string stream = "frame " + std::to_string(f) + " stream";
    const std::string triangles = "frame " + std::to_string(f) + " triangles";
    add_vertices(out, stream.c_str(), frame.stream);
    add_vertices(out, triangles.c_str(), frame.triangles);
  }
  add(out, "collision %d\n", static_cast<int>(mesh.collision_triangles.count));
  add_vertices(out, "collision", mesh.collision_triangles);
  return out;
}
