// Clipping of the vertex pipeline's batch against the view volume
// -w <= x, y, z <= w: triangles as polygons cut plane by plane and fanned
// back into triangles, lines by a parameter from each end, points dropped
// when outside.
//
// Planes, in the order they are applied, with their outcode bits: 0x01 w - x,
// 0x02 w + x, 0x04 w - y, 0x08 w + y, 0x10 w - z, 0x20 w + z; a vertex is
// outside a plane when its distance is below 0. Distances are taken in 64
// bits, so outcodes are right for every 16.16 value. Clip space is usable up
// to +-8192.0 on every axis: there each distance and each difference of two
// fits 32 bits, and a cut lies where the 16.16 reciprocal of that difference
// puts it. Beyond, both distances are halved until their difference fits,
// which moves the cut by a few units in the last place, never off its edge.
//
// Cut parameters t are 8.24 (1.0 = 0x1000000), measured from the end that is
// strictly outside, so triangles sharing an edge cut it at the same point,
// and held to 0 .. 1.0, so a cut never leaves its edge.
#include "render/pipeline/fixed_math.h"
#include "render/pipeline/vertex_pipeline.h"

namespace {

constexpr int32_t CLIP_ONE = 0x1000000;  // 1.0 in 8.24

int64_t plane_distance(const ScreenVertex& v, int plane) {
  const int32_t c = plane < 2 ? v.x : plane < 4 ? v.y : v.z;
  return (plane & 1) != 0 ? int64_t{v.w} + c : int64_t{v.w} - c;
}

uint32_t outcode(const ScreenVertex& v) {
  const int64_t w = v.w, x = v.x, y = v.y, z = v.z;
  return (w - x < 0 ? 0x01u : 0u) | (w + x < 0 ? 0x02u : 0u) | (w - y < 0 ? 0x04u : 0u) |
         (w + y < 0 ? 0x08u : 0u) | (w - z < 0 ? 0x10u : 0u) | (w + z < 0 ? 0x20u : 0u);
}

// t from the end at distance d_from toward the end at d_to, the two on
// different sides of the plane (or one on it).
int32_t cut_parameter(int64_t d_from, int64_t d_to) {
  int64_t numerator = d_from;
  int64_t denominator = d_from - d_to;
  while (denominator > INT32_MAX || denominator < -INT32_MAX) {
    numerator >>= 1;
    denominator >>= 1;
  }
  const int64_t t = (numerator * fixed_reciprocal(static_cast<int32_t>(denominator))) >> 8;
  // The reciprocal of a difference below 8 raw units is coarse (that of 2
  // even has the wrong sign); held to 0 .. 1.0 the cut stays on its edge.
  return t < 0 ? 0 : t > CLIP_ONE ? CLIP_ONE : static_cast<int32_t>(t);
}

int32_t interpolate(int32_t from, int32_t to, int32_t t) {
  return static_cast<int32_t>(from + (((int64_t{to} - from) * t) >> 24));
}

}  // namespace

int32_t VertexPipeline::add_clip_vertex(int32_t t, int32_t from, int32_t to) {
  if (vertex_count >= VERTEX_CAPACITY) return -1;
  const ScreenVertex& a = vertices[from];
  const ScreenVertex& b = vertices[to];
  ScreenVertex& out = vertices[vertex_count];
  out.x = interpolate(a.x, b.x, t);
  out.y = interpolate(a.y, b.y, t);
  out.z = interpolate(a.z, b.z, t);
  out.w = interpolate(a.w, b.w, t);
  int32_t n = rasterizer->varying_count();
  if (n > 8) n = 8;
  for (int32_t k = 0; k < n; ++k) out.varyings[k] = interpolate(a.varyings[k], b.varyings[k], t);
  return vertex_count++;
}

void VertexPipeline::clip_triangles() {
  uint32_t mask = 0;
  for (int32_t s = 0; s < vertex_count; ++s) mask |= outcode(vertices[s]);
  if (mask == 0) return;

  const int32_t whole = index_count;  // appended triangles are not clipped again
  for (int32_t i = 0; i + 3 <= whole; i += 3) {
    int32_t buffers[2][CLIP_POLYGON_CAPACITY];
    int32_t* polygon = buffers[0];
    int32_t* cut = buffers[1];
    int32_t corners = 3;
    for (int k = 0; k < 3; ++k) {
      polygon[k] = indices[i + k];
      indices[i + k] = -1;
    }
    if (polygon[0] < 0 || polygon[1] < 0 || polygon[2] < 0) continue;

    bool kept = true;
    for (int plane = 0; plane < 6 && kept; ++plane) {
      if ((mask & (1u << plane)) == 0) continue;
      int64_t distance[CLIP_POLYGON_CAPACITY];
      for (int32_t k = 0; k < corners; ++k) distance[k] = plane_distance(vertices[polygon[k]], plane);
      int32_t out = 0;
      for (int32_t k = 0; k < corners && kept; ++k) {
        const int32_t next = k + 1 < corners ? k + 1 : 0;
        const int32_t a = polygon[k], b = polygon[next];
        const int64_t da = distance[k], db = distance[next];
        if (da >= 0) {
          kept = out < CLIP_POLYGON_CAPACITY;
          if (kept) cut[out++] = a;
        }
        if (kept && (da > 0) != (db > 0)) {
          const int32_t slot = db < 0 ? add_clip_vertex(cut_parameter(db, da), b, a)
                                      : add_clip_vertex(cut_parameter(da, db), a, b);
          kept = slot >= 0 && out < CLIP_POLYGON_CAPACITY;
          if (kept) cut[out++] = slot;
        }
      }
      kept = kept && out >= 3;
      corners = out;
      int32_t* swap = polygon;
      polygon = cut;
      cut = swap;
    }
    // Too many corners or slots for the batch: the triangle is dropped.
    if (!kept || index_count + 3 * (corners - 3) > INDEX_CAPACITY) continue;

    for (int k = 0; k < 3; ++k) indices[i + k] = polygon[k];
    for (int32_t k = 3; k < corners; ++k) {
      indices[index_count++] = polygon[0];
      indices[index_count++] = polygon[k - 1];
      indices[index_count++] = polygon[k];
    }
  }
}

void VertexPipeline::clip_lines() {
  uint8_t codes[VERTEX_CAPACITY];
  uint32_t mask = 0;
  for (int32_t s = 0; s < vertex_count; ++s) {
    codes[s] = static_cast<uint8_t>(outcode(vertices[s]));
    mask |= codes[s];
  }
  if (mask == 0) return;

  const int32_t whole = index_count;
  for (int32_t i = 0; i + 2 <= whole; i += 2) {
    const int32_t a = indices[i], b = indices[i + 1];
    indices[i] = indices[i + 1] = -1;
    if (a < 0 || b < 0) continue;
    int32_t ta = 0, tb = 0;
    bool kept = true;
    for (int plane = 0; plane < 6 && kept; ++plane) {
      if ((mask & (1u << plane)) == 0) continue;
      const int64_t da = plane_distance(vertices[a], plane);
      const int64_t db = plane_distance(vertices[b], plane);
      if (da < 0 && db < 0) {
        kept = false;
        break;
      }
      if (da < 0) {
        const int32_t t = cut_parameter(da, db);
        if (t > ta) ta = t;
      }
      if (db < 0) {
        const int32_t t = cut_parameter(db, da);
        if (t > tb) tb = t;
      }
      kept = int64_t{ta} + tb <= 0xFFFFFF;  // 1.0 or more: nothing remains
    }
    if (!kept) continue;
    const int32_t start = codes[a] != 0 ? add_clip_vertex(ta, a, b) : a;
    const int32_t end = codes[b] != 0 ? add_clip_vertex(tb, b, a) : b;
    if (start < 0 || end < 0) continue;
    indices[i] = start;
    indices[i + 1] = end;
  }
}

void VertexPipeline::cull_points() {
  for (int32_t i = 0; i < index_count; ++i) {
    const int32_t s = indices[i];
    if (s >= 0 && outcode(vertices[s]) != 0) indices[i] = -1;
  }
}
