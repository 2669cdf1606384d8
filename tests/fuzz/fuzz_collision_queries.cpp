// Fuzzes the collision queries with arbitrary floats (NaN, infinities and
// huge values included) for the transform and the query shapes, and with
// arbitrary slot and frame numbers: a cube in slot 0 and a slot of two
// meshes (the cube and a mesh without frames) in slot 1. The input is read
// as little-endian floats, missing ones are 0; the last two ints are the
// slot and the frame.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "engine3d/core/rainbows3d.h"
#include "render/pipeline/render_state.h"

namespace {

constexpr size_t FLOATS = 40;

Rainbows3D& scene() {
  static std::unique_ptr<Rainbows3D> made = [] {
    reset_render_state(nullptr, nullptr, 0, 0);
    auto s = std::make_unique<Rainbows3D>(nullptr);
    s->smoothing_mode = 0;
    s->begin_object(0, 1);  // a strip around the cube's sides, then the caps
    const float ring[][3] = {{-1, -1, -1}, {-1, 1, -1}, {1, -1, -1}, {1, 1, -1}, {1, -1, 1},
                             {1, 1, 1},    {-1, -1, 1}, {-1, 1, 1}, {-1, -1, -1}, {-1, 1, -1}};
    for (const auto& p : ring) s->add_vertex(p[0], p[1], p[2], 0, 0, 0xFFFFFF);
    s->add_marker(2);
    for (const auto& p : {ring[1], ring[3], ring[5], ring[7]}) s->add_vertex(p[0], p[1], p[2], 0, 0, 0xFFFFFF);
    s->end_object();
    ObjectSlot& two = s->slots.data[1];
    resize_mesh_object_array(two.objects, 2);
    s->begin_object(2, 1);
    for (const auto& p : ring) s->add_vertex(p[0], p[1], p[2], 0, 0, 0xFFFFFF);
    s->end_object();
    two.objects.data[1] = std::move(s->slots.data[2].objects.data[0]);
    two.objects.count = 2;
    return s;
  }();
  return *made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  float f[FLOATS] = {};
  std::memcpy(f, data, size < sizeof f ? size : sizeof f);
  int32_t numbers[2] = {0, 0};
  if (size > sizeof f) {
    const size_t rest = size - sizeof f;
    std::memcpy(numbers, data + sizeof f, rest < sizeof numbers ? rest : sizeof numbers);
  }
  Rainbows3D& s = scene();
  // An odd number is the slot as it stands; an even one picks slot 0 or 1.
  const int32_t slot = numbers[0] & 1 ? numbers[0] : (numbers[0] >> 1) & 1;
  const int32_t frame = numbers[1];

  s.reset_transform_stack();
  s.set_scale(f[0], f[1], f[2]);
  s.set_translation(f[3], f[4], f[5]);
  s.add_rotation(f[6], f[7], f[8], f[9]);
  if (numbers[1] & 2) s.add_matrix(f + 24);
  if (numbers[1] & 4) s.push_transform();

  const float* p = f + 10;
  s.sphere_hits_object(slot, frame, p[0], p[1], p[2], p[3]);
  s.box_hits_object(slot, frame, p, p + 3, p + 6, p + 9);
  s.ray_hits_object(slot, frame, p[0], p[1], p[2], p[3], p[4], p[5]);
  s.cone_hits_object(slot, frame, p[0], p[1], p[2], p[3], p[4], p[5], p[6]);
  s.sphere_hits_box_at_transform(p[0], p[1], p[2], p[3], p[4], p[5], p[6]);
  // The same with frame 0 of the cube, so the triangle tests run.
  s.sphere_hits_object(0, 0, p[0], p[1], p[2], p[3]);
  s.box_hits_object(0, 0, p, p + 3, p + 6, p + 9);
  s.ray_hits_object(1, 0, p[0], p[1], p[2], p[3], p[4], p[5]);
  s.cone_hits_object(0, 0, p[0], p[1], p[2], p[3], p[4], p[5], p[6]);
  return 0;
}
