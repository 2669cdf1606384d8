// Helpers for the model-file tests: little-endian byte strings built field by
// field, and meshes built from plain vertex lists.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine3d/core/mesh_object.h"

struct Bytes {
  std::string data;

  Bytes& u8(uint32_t v) {
    data += static_cast<char>(v & 0xFF);
    return *this;
  }
  Bytes& u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) u8(v >> (8 * i));
    return *this;
  }
  Bytes& f32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return u32(bits);
  }
  Bytes& f64(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    u32(static_cast<uint32_t>(bits));
    return u32(static_cast<uint32_t>(bits >> 32));
  }
  // Magic, version and the three counts.
  Bytes& header(double version, int32_t frames, int32_t materials, int32_t uvs) {
    u32(0x00C6B317).f64(version);
    return u32(static_cast<uint32_t>(frames)).u32(static_cast<uint32_t>(materials)).u32(static_cast<uint32_t>(uvs));
  }
};

inline MeshVertex mesh_vertex(float x, float y, float z, uint32_t material = 0x0000FF) {
  MeshVertex v{};
  v.x = x;
  v.y = y;
  v.z = z;
  v.material = material;
  set_material_colour(v, material);
  return v;
}

// Appends a frame holding `vertices` to the mesh.
inline void add_frame(MeshObject& mesh, const std::vector<MeshVertex>& vertices) {
  resize_frame_array(mesh.frames, mesh.frames.count + 1);
  MeshFrame& frame = mesh.frames.data[mesh.frames.count++];
  for (const MeshVertex& v : vertices) frame.stream.append(v);
}
