// Camera, projection and drawing of the scene object (see rainbows3d.h).
#include <cmath>

#include "engine3d/core/display_list_pool.h"
#include "engine3d/core/rainbows3d.h"
#include "render/pipeline/render_state.h"
#include "runtime/media/canvas.h"
#include "runtime/media/graphics_backend.h"

namespace {

// Sets the view and draws slots through the render pipeline's matrix and display-list calls.
// set_projection restores default camera, culling and texture state, and set_camera then builds
// the view from the stored up vector. Both reset the transform stack, so transforms belong after
// them and before draw_object, which passes meshes to draw_mesh_frame under the current stack
// entry.
constexpr float DEGREES_TO_RADIANS = 0.017453292f;

}  // namespace

// Takes effect at the next set_camera. set_projection puts (0, 1, 0) back, so a custom up vector
// is set between the two.
void Rainbows3D::set_up_vector(float x, float y, float z) {
  up[0] = x;
  up[1] = y;
  up[2] = z;
}

int32_t Rainbows3D::set_camera(float eye_x, float eye_y, float eye_z, float target_x, float target_y,
                               float target_z) {
  eye[0] = eye_x;
  eye[1] = eye_y;
  eye[2] = eye_z;
  target[0] = target_x;
  target[1] = target_y;
  target[2] = target_z;
  look_at(eye_x, eye_y, eye_z, target_x, target_y, target_z, up[0], up[1], up[2]);
  reset_transform_stack();
  return 1;
}

void Rainbows3D::set_projection(float near, float far, float fov_degrees) {
  set_frame_flag(0);
  // The stored tangent widens the view by 5 degrees, to at most 89.
  const float widened = fov_degrees + 5.0f;
  // Used for fov_tangent alone; the perspective below takes fov_degrees unwidened. 60 gives tan
  // 65, about 2.14; the cap stays clear of 90, where the tangent has no bound.
  const float angle = widened > 89.0f ? 89.0f * DEGREES_TO_RADIANS : widened * DEGREES_TO_RADIANS;
  set_up_vector(0.0f, 1.0f, 0.0f);
  near_plane = near;
  far_plane = far;
  fov_tangent = static_cast<float>(std::tan(static_cast<double>(angle)));
  // The casts avoid integer division: 800 x 600 gives 1.333, not 1.
  const float aspect = back_end ? static_cast<float>(back_end->viewport_width) /
                                      static_cast<float>(back_end->viewport_height)
                                : 1.0f;
  set_perspective(fov_degrees, aspect, near, far);
  set_depth_test(1);
  projection_flag_b = 0;
  spare_flag = 0;
  reset_transform_stack();
  cull_mode = 0;
  set_cull_face(0);
  user_pointer = nullptr;
  user_value = 0;
  if (back_end) back_end->select_texture(-1);
  eye[0] = eye[1] = eye[2] = 0.0f;
  target[0] = target[1] = 0.0f;
  target[2] = -1.0f;
  look_at(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, up[0], up[1], up[2]);
  reset_transform_stack();
}

void Rainbows3D::clear_depth_buffer() { canvas.clear_depth(); }

// The second frame, factor and flag are unnamed and unused: `frame` alone picks what is drawn,
// without blending.
void Rainbows3D::draw_mesh_frame(MeshObjectX* mesh, int32_t frame, int32_t, float, uint8_t) {
  if (!mesh || frame < 0 || frame >= mesh->frames.count) return;
  // A frame can be in range and still have no list to call; it is then skipped before the matrix
  // stack is touched.
  const int32_t list = current_display_list(mesh->display_lists, mesh->display_list_generation, frame);
  if (list < 0) return;
  push_matrix();
  compose_transform();
  // Multiplied between push and pop, so one mesh's transform does not pile onto the next.
  multiply_matrix(transform_stack[depth].composed);
  call_display_lists(list, 1);
  canvas.depth_dirty = 1;
  pop_matrix();
}

void Rainbows3D::draw_object(int32_t slot_number, int32_t frame, int32_t second_frame, float factor, uint8_t flag) {
  ObjectSlot* drawn = slot(slot_number);
  if (!drawn || drawn->objects.count == 0) return;
  if (!drawn->multi_object) {
    draw_mesh_frame(&drawn->objects.data[0], frame, second_frame, factor, flag);
    return;
  }
  // A world whose slot holds no texture handles draws untextured; otherwise
  // every mesh takes the texture the caller selected.
  for (int32_t m = 0; m < drawn->objects.count; ++m) {
    if (drawn->textures.count == 0 && back_end) back_end->select_texture(-1);
    draw_mesh_frame(&drawn->objects.data[m], frame, second_frame, factor, flag);
  }
}
