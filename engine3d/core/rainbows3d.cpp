// The scene object: construction, the slot table, the frame hooks and the
// command layer's state (see rainbows3d.h).
#include "engine3d/core/rainbows3d.h"

#include "render/pipeline/render_state.h"
#include "runtime/core/number_convert.h"

Rainbows3D* scene_3d = nullptr;
int32_t cmd3d_texture_a = -1;
int32_t cmd3d_texture_b = -1;
int32_t cmd3d_texture_mode = 0;

namespace {

constexpr int32_t CULL_FRONT = 0x404;
constexpr int32_t CULL_BACK = 0x405;

}  // namespace

void ObjectSlot::empty_with_freeing() {
  for (int32_t m = 0; m < objects.count; ++m) objects.data[m].clear(1);
  objects.release();  // destroys every mesh of the whole block, last to first
  loaded = 0;
  multi_object = 0;
  under_construction = 0;
  textures.release();
}

void TransformEntry::set_identity() {
  matrix_count = 0;
  rotation_count = 0;
  for (int axis = 0; axis < 3; ++axis) {
    scale[axis] = 1.0f;
    translation[axis] = 0.0f;
  }
  for (int e = 0; e < 16; ++e) composed[e] = e % 5 == 0 ? 1.0f : 0.0f;
  composed_valid = 1;
}

Rainbows3D::Rainbows3D(OpenGLRainbows* back_end_pointer) : back_end(back_end_pointer) {
  // Until the first projection or camera set-up the stack is one identity
  // entry, so composing it reads defined values.
  for (TransformEntry& entry : transform_stack) entry = TransformEntry{};
  transform_stack[0].set_identity();
  // Every slot starts empty: no mesh or frame exists until a slot is built into.
  slots.reserve(OBJECT_SLOT_COUNT);
  slots.count = OBJECT_SLOT_COUNT;
}

Rainbows3D::~Rainbows3D() {
  if (slots.data) {
    for (int32_t s = slots.capacity - 1; s >= 0; --s) slots.data[s].empty_with_freeing();
    slots.release();
  }
  slots.count = 0;
}

ObjectSlot* Rainbows3D::slot(int32_t number) {
  return number >= 0 && number < slots.count ? &slots.data[number] : nullptr;
}

void Rainbows3D::set_frame_flag(uint8_t flag) {
  if (frame_flag != flag) frame_flag = flag;
}

void Rainbows3D::set_pointer_pair(void* pointer, int32_t value) {
  user_pointer = pointer;
  user_value = value;
}

void Rainbows3D::set_cull_mode(int32_t mode) {
  cull_mode = static_cast<uint8_t>(mode & 0xFF);
  if (mode == 0) set_cull_face(0);
  else if (mode == 1) set_cull_face(CULL_BACK);
  else if (mode == -1) set_cull_face(CULL_FRONT);
}

void Rainbows3D::set_byte_array(uint8_t*, int32_t) {}
void Rainbows3D::draw_point(const float*, uint32_t, float) {}
void Rainbows3D::draw_line(const float*, const float*, uint32_t, float) {}
void Rainbows3D::draw_sphere(const float*, float, uint32_t, int32_t) {}
void Rainbows3D::draw_box(const float*, const float*, const float*, const float*, uint32_t, int32_t) {}
void Rainbows3D::ignore_int_pair(int32_t, uint32_t) {}
void Rainbows3D::ignore_nine_values(int32_t, uint32_t, float, float, float, float, float, float, float, int32_t) {}
void Rainbows3D::ignore_pointer_and_pair(void*, int32_t, int32_t) {}
void Rainbows3D::ignore_four_values(uint32_t, int32_t, float, float) {}

void look_at_forward(float eye_x, float eye_y, float eye_z, float centre_x, float centre_y, float centre_z,
                     float up_x, float up_y, float up_z) {
  look_at(eye_x, eye_y, eye_z, centre_x, centre_y, centre_z, up_x, up_y, up_z);
}

void cmd3d_set_texture_mode(float mode) { cmd3d_texture_mode = saturate_to_int32(mode); }
