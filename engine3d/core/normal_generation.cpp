// Vertex normals and uv-direction vectors from the triangles of a mesh's
// marked streams.
//
// Every triangle adds its face normal (b x a for a = P1 - P0, b = P2 - P1,
// twice the triangle's area long, turned round on every second triangle of a
// strip) to one accumulator per corner; the sums are normalised and written
// back. A corner's accumulator is found by a key: its stream position
// (faceted normals), or, when merging by position, x * 256 + y * 65536 +
// z * 16777216 summed in single precision and turned into an integer through
// int64, modulo 2^32, the same on every platform. One table of accumulators
// serves every frame of a call and each frame normalises in place, so a later
// frame adds to what the earlier frames left. Every reserved material value
// starts a new run: fans are walked like strips, without the turn. A vertex
// of a reserved value gets no accumulator and keeps a zero normal.
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine3d/core/mesh_object.h"
#include "engine3d/core/vec3.h"

namespace {

constexpr uint32_t RUN_TRIANGLES = MATERIAL_TRIANGLES;
constexpr uint32_t RUN_STRIP = MATERIAL_STRIP;

struct Accumulator {
  uint32_t key;
  float normal[3];
  float u_direction[3];
  float v_direction[3];
};

// Accumulators in the order they were made, found by key through a hash;
// a key is made once, so the hash finds exactly what a search would.
class AccumulatorTable {
 public:
  explicit AccumulatorTable(int32_t expected) {
    entries_.reserve(expected, Growth::by_rule, NewElements::written);
    int32_t size = 16;
    while (size < 2 * expected && size < (1 << 30)) size *= 2;
    slots_.assign(static_cast<size_t>(size), -1);
  }

  int32_t find_or_add(uint32_t key) {
    size_t mask = slots_.size() - 1;
    for (size_t at = hash(key) & mask;; at = (at + 1) & mask) {
      const int32_t index = slots_[at];
      if (index < 0) break;
      if (entries_.data[index].key == key) return index;
    }
    if (2 * static_cast<size_t>(entries_.count + 1) > slots_.size()) grow();
    mask = slots_.size() - 1;
    size_t at = hash(key) & mask;
    while (slots_[at] >= 0) at = (at + 1) & mask;
    slots_[at] = entries_.count;
    entries_.append(Accumulator{key, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, Growth::lengthening);
    return entries_.count - 1;
  }

  Accumulator& operator[](int32_t index) { return entries_.data[index]; }

 private:
  static size_t hash(uint32_t key) { return (key * 0x9E3779B1u) ^ (key >> 16); }

  void grow() {
    std::vector<int32_t> old;
    old.swap(slots_);
    slots_.assign(old.size() * 2, -1);
    const size_t mask = slots_.size() - 1;
    for (int32_t index : old) {
      if (index < 0) continue;
      size_t at = hash(entries_.data[index].key) & mask;
      while (slots_[at] >= 0) at = (at + 1) & mask;
      slots_[at] = index;
    }
  }

  GrowableArray<Accumulator> entries_{128, 512};
  std::vector<int32_t> slots_;
};

// float -> int64 with NaN as 0 and the ends of the range held.
int64_t saturate_to_int64(float value) {
  if (value != value) return 0;
  if (value >= 9.2233720368547758e18f) return INT64_MAX;
  if (value <= -9.2233720368547758e18f) return INT64_MIN;
  return static_cast<int64_t>(value);
}

uint32_t position_key(const MeshVertex& vertex) {
  const float sum = (vertex.x * 256.0f + vertex.y * 65536.0f) + vertex.z * 16777216.0f;
  return static_cast<uint32_t>(static_cast<uint64_t>(saturate_to_int64(sum)));
}

void normalise(float* v) { vec3::store(v, vec3::normalised(vec3::load(v))); }

void add(float* sum, const float* v) {
  for (int axis = 0; axis < 3; ++axis) sum[axis] += v[axis];
}

void copy3(float* to, const float* from) {
  for (int axis = 0; axis < 3; ++axis) to[axis] = from[axis];
}

// The last three corners of a run: positions, accumulator slots and uvs.
struct CornerWindow {
  float position[3][3] = {};
  int32_t slot[3] = {};
  float uv[3][2] = {};

  void set(int32_t c, const MeshVertex& vertex, int32_t accumulator) {
    position[c][0] = vertex.x;
    position[c][1] = vertex.y;
    position[c][2] = vertex.z;
    uv[c][0] = vertex.u;
    uv[c][1] = vertex.v;
    slot[c] = accumulator;
  }

  // The two newest corners become the first two of the next triangle.
  void shift() {
    for (int c = 0; c < 2; ++c) {
      copy3(position[c], position[c + 1]);
      slot[c] = slot[c + 1];
      uv[c][0] = uv[c + 1][0];
      uv[c][1] = uv[c + 1][1];
    }
  }
};

// The face normal b x a (a = P1 - P0, b = P2 - P1), turned round when
// `flip`, added to each corner's accumulator.
void add_face_normal(AccumulatorTable& table, const CornerWindow& w, bool flip) {
  const float (*p)[3] = w.position;
  const float a[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
  const float b[3] = {p[2][0] - p[1][0], p[2][1] - p[1][1], p[2][2] - p[1][2]};
  float n[3] = {a[2] * b[1] - a[1] * b[2], a[0] * b[2] - a[2] * b[0], a[1] * b[0] - a[0] * b[1]};
  if (flip) {
    for (float& component : n) component = -component;
  }
  for (int c = 2; c >= 0; --c) add(table[w.slot[c]].normal, n);
}

// The directions in which u and v grow across the triangle, added to each
// corner's accumulators. A triangle whose uvs give no direction (their
// determinant near 0) adds the last directions found again.
void add_uv_directions(AccumulatorTable& table, const CornerWindow& w, float* u_direction, float* v_direction) {
  float e1[3], e2[3];
  for (int axis = 0; axis < 3; ++axis) {
    e1[axis] = w.position[1][axis] - w.position[0][axis];
    e2[axis] = w.position[2][axis] - w.position[0][axis];
  }
  const float du1 = w.uv[1][0] - w.uv[0][0], dv1 = w.uv[1][1] - w.uv[0][1];
  const float du2 = w.uv[2][0] - w.uv[0][0], dv2 = w.uv[2][1] - w.uv[0][1];
  const float det = du1 * dv2 - dv1 * du2;
  if (std::fabs(det) > 1e-5f) {
    for (int axis = 0; axis < 3; ++axis) {
      u_direction[axis] = (dv2 * e1[axis] - dv1 * e2[axis]) / det;
      v_direction[axis] = (du1 * e2[axis] - du2 * e1[axis]) / det;
    }
  }
  for (int c = 2; c >= 0; --c) {
    add(table[w.slot[c]].v_direction, v_direction);
    add(table[w.slot[c]].u_direction, u_direction);
  }
}

// Normalises each vertex's sums in place and writes them to the vertex; a
// vertex without an accumulator gets zeros.
void write_back(GrowableArray<MeshVertex>& stream, const std::vector<int32_t>& vertex_slot, AccumulatorTable& table,
                bool normals, bool uv_vectors) {
  for (int32_t k = 0; k < stream.count; ++k) {
    MeshVertex& vertex = stream.data[k];
    const int32_t slot = vertex_slot[static_cast<size_t>(k)];
    if (slot < 0) {
      if (normals) vertex.nx = vertex.ny = vertex.nz = 0.0f;
      if (uv_vectors) {
        for (int axis = 0; axis < 3; ++axis) vertex.u_direction[axis] = vertex.v_direction[axis] = 0.0f;
      }
      continue;
    }
    Accumulator& sum = table[slot];
    if (normals) {
      normalise(sum.normal);
      vertex.nx = sum.normal[0];
      vertex.ny = sum.normal[1];
      vertex.nz = sum.normal[2];
    }
    if (uv_vectors) {
      normalise(sum.v_direction);
      normalise(sum.u_direction);
      copy3(vertex.u_direction, sum.u_direction);
      copy3(vertex.v_direction, sum.v_direction);
    }
  }
}

// The passes over every frame (see the top of this file). The work tables
// live only here, so they are gone before the compile step takes its blocks.
void accumulate(MeshObject& mesh, bool normals, bool merge_by_position, bool uv_vectors) {
  AccumulatorTable table(mesh.frames.data[0].stream.count + 1);
  std::vector<int32_t> vertex_slot;
  CornerWindow window;
  float u_direction[3] = {}, v_direction[3] = {};
  uint32_t run = RUN_TRIANGLES;

  for (int32_t f = 0; f < mesh.frames.count; ++f) {
    GrowableArray<MeshVertex>& stream = mesh.frames.data[f].stream;
    vertex_slot.assign(static_cast<size_t>(stream.count), -1);
    int32_t corners = 0;
    int32_t parity = 0;
    for (int32_t k = 0; k < stream.count; ++k) {
      const MeshVertex& vertex = stream.data[k];
      if (vertex.material >= MATERIAL_PLAIN) {
        corners = 0;
        parity = 0;
        run = vertex.material;
        continue;
      }
      const uint32_t key = merge_by_position ? position_key(vertex) : static_cast<uint32_t>(k);
      vertex_slot[static_cast<size_t>(k)] = table.find_or_add(key);
      window.set(corners, vertex, vertex_slot[static_cast<size_t>(k)]);
      if (++corners < 3) continue;

      bool flip = false;
      if (run == RUN_TRIANGLES) {
        corners = 0;
        parity = 0;
      } else {
        corners = 2;
        flip = run == RUN_STRIP && parity == 1;
        parity ^= 1;
      }
      if (normals) add_face_normal(table, window, flip);
      if (uv_vectors) add_uv_directions(table, window, u_direction, v_direction);
      window.shift();
    }
    write_back(stream, vertex_slot, table, normals, uv_vectors);
    if (uv_vectors) mesh.uv_vectors_done = 1;
  }
}

}  // namespace

void MeshObject::generate_normals(uint8_t want_normals, uint8_t merge_by_position, uint8_t want_uv_vectors) {
  if (frames.count == 0 || frames.data[0].stream.count == 0) return;
  const bool normals = want_normals && !normals_done;
  const bool uv_vectors = want_uv_vectors && !uv_vectors_done;
  if (!normals && !uv_vectors) return;
  normals_done = 1;
  accumulate(*this, normals, merge_by_position != 0, uv_vectors);
  compile();
}
