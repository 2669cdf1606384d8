// Fuzzes the intersection routines with arbitrary floats (NaN, infinities,
// denormals and huge values included): the input is read as little-endian
// floats, missing ones are 0, and every routine runs on them. Answers must
// stay in their ranges.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine3d/core/intersection_geometry.h"

namespace {

constexpr size_t FLOATS = 40;

void expect(bool ok) {
  if (!ok) __builtin_trap();
}

bool is_flag(int32_t answer) { return answer == 0 || answer == 1; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  float f[FLOATS] = {};
  std::memcpy(f, data, size < sizeof f ? size : sizeof f);
  // The polygon count comes from the last input byte: 0..7 points of the
  // twelve the floats hold (count 8 would read past them).
  const int32_t count = size > sizeof f ? data[sizeof f] % 8 : 3;
  const float* polygon = f + 4;  // up to 7 points: f[4] .. f[24]
  const float* triangle = f + 4;
  const float* a = f + 25;
  const float* b = f + 28;
  const float* c = f + 31;
  const float* d = f + 34;
  const float* e = f + 37;
  float out[3] = {};
  float distance = 0.0f;

  const int32_t side = classify_sphere_plane(a, b, c, f[0], &distance);
  expect(side >= 0 && side <= 2);
  expect(project_world_to_screen(f[0], f[1], f[2], out, out + 1, out + 2) == 0);
  expect(project_screen_to_world(f[0], f[1], f[2], out, out + 1, out + 2) == 0);
  expect(is_flag(sphere_hits_centred_box(a, f[0], f[1], f[2], f[3])));
  expect(is_flag(point_in_polygon(a, polygon, count)));
  expect(is_flag(triangle_hits_box(a, b, c, d, triangle, triangle + 3, triangle + 6)));
  segment_hits_triangle(triangle, a, b);
  expect(is_flag(cone_hits_triangle(a, b, f[0], triangle)));
  const float segment[6] = {a[0], a[1], a[2], b[0], b[1], b[2]};
  expect(is_flag(segment_hits_polygon(polygon, segment, count)));
  intersect_line_plane(out, c, segment, f[0]);
  closest_point_on_segment(out, a, b, e);
  expect(is_flag(sphere_hits_triangle(polygon, a, count, f[0])));
  expect(is_flag(sphere_touches_polygon_edges(a, polygon, count, f[0])));
  return 0;
}
