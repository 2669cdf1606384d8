// The 3D commands (see cmd3d_commands.h).
#include "engine3d/media/cmd3d_commands.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine3d/core/intersection_geometry.h"
#include "engine3d/core/rainbows3d.h"
#include "runtime/core/load_rules.h"
#include "runtime/core/number_convert.h"
#include "runtime/core/project_settings.h"
#include "runtime/files/resource_resolver.h"
#include "runtime/media/draw_commands.h"
#include "runtime/media/graphics_backend.h"

// Turns the float arguments of program commands into the integers, colours and vectors that
// scene_3d and graphics_backend take, and forwards them when that object exists. Rounding and
// range rules sit in command_whole, command_colour and command_line_width. This cull mode and
// textures A and B outlive a command: sprites and draws change what is set further down, and it is
// put back from these copies. The projection is set first, since it clears them, then camera,
// textures and draws. Building an object runs begin, vertices with strip markers between, then
// end.
int32_t cmd3d_cull_mode = 0;

namespace {

constexpr int32_t NAME_SIZE = 1024;
// Colours are 0x00BBGGRR, so red is the low byte and yellow is green plus red.
constexpr uint32_t DEBUG_RED = 0x0000FF;
constexpr uint32_t DEBUG_GREEN = 0x00FF00;
constexpr uint32_t DEBUG_YELLOW = 0x00FFFF;

bool debug_views() { return project_settings.debug_mode != 0; }

// Passes on A alone; B is not selected here. Draw commands call this again each time because
// Rainbows3D::draw_object can leave the back-end with no texture after a world that has none.
void select_current_textures() {
  if (graphics_backend) graphics_backend->select_texture(cmd3d_texture_a);
}

// The frame's triangle list when the mesh has that frame.
const GrowableArray<MeshVertex>* triangles_of(const MeshObjectX& mesh, int32_t frame) {
  // Meshes of one slot may have different frame counts, so a frame found in one can be missing in
  // the next; callers skip a null answer and go on to the next mesh.
  if (frame < 0 || frame >= mesh.frames.count) return nullptr;
  return &mesh.frames.data[frame].triangles;
}

}  // namespace

// 2.9 gives 2 and -0.5 gives 0, so a slot of -0.5 still addresses slot 0.
int32_t command_whole(float value) { return saturate_to_int32(value); }

uint32_t command_colour(double value) {
  if (value != value) return 0;
  // As a double this literal rounds to 2^63, the first value too large for int64_t, so >= keeps
  // the cast below defined. The answer is the low 32 bits of the largest int64_t.
  if (value >= 9223372036854775807.0) return 0xFFFFFFFFu;
  if (value <= -9223372036854775808.0) return 0;
  // Casting a negative double straight to an unsigned type is undefined; going through int64_t
  // gives the wrap. -2.7 becomes -2, then 0xFFFFFFFE.
  return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(value)));
}

float command_line_width(float value) {
  if (value < 1.0f) return 1.0f;
  if (value > 512.0f) return 512.0f;
  return value;  // NaN passes
}

void cmd3d_restore_2d_view() {
  if (graphics_backend) graphics_backend->apply_viewport(0, 0, 0, 0);
}

void cmd3d_set_projection(float near, float far, float fov_degrees) {
  if (!scene_3d) return;
  scene_3d->set_projection(near, far, fov_degrees);
  // The remembered mode must follow the scene's: an old 1 left here would be put back by the next
  // cmd3d_draw_sprite and turn culling on again.
  cmd3d_cull_mode = 0;
  scene_3d->set_cull_mode(0);
  scene_3d->projection_flag_a = 0;
  scene_3d->projection_flag_b = 0;
  // Rainbows3D::set_projection already unselects the back-end's texture, but the draw commands
  // reselect A, so the old numbers must go too.
  cmd3d_texture_a = cmd3d_texture_b = -1;
  select_current_textures();
}

void cmd3d_set_up_vector(float x, float y, float z) {
  if (scene_3d) scene_3d->set_up_vector(x, y, z);
}

int32_t cmd3d_set_camera(float eye_x, float eye_y, float eye_z, float target_x, float target_y, float target_z) {
  return scene_3d ? scene_3d->set_camera(eye_x, eye_y, eye_z, target_x, target_y, target_z) : 0;
}

void cmd3d_set_culling(float value) {
  // The mode is remembered before the scene is checked, so it changes even when there is no scene
  // to pass it to.
  cmd3d_cull_mode = value == 0.0f ? 0 : value > 0.0f ? 1 : -1;
  if (scene_3d) scene_3d->set_cull_mode(cmd3d_cull_mode);
}

void cmd3d_clear_depth_buffer() {
  if (scene_3d) scene_3d->clear_depth_buffer();
}

int32_t cmd3d_world_to_screen(float x, float y, float z, float& out_x, float& out_y, float& out_z) {
  float projected[3] = {};
  // Results land in a local array first, so the caller's outputs change only when the answer is
  // nonzero.
  const int32_t answer = project_world_to_screen(x, y, z, &projected[0], &projected[1], &projected[2]);
  if (answer) {
    out_x = projected[0];
    out_y = projected[1];
    out_z = projected[2];
  }
  return answer;
}

int32_t cmd3d_screen_to_world(float screen_x, float screen_y, float depth, float& out_x, float& out_y,
                              float& out_z) {
  const int32_t height = graphics_backend ? graphics_backend->screen_height : 0;
  // With a height of 600, a screen_y of 0 becomes 599 and 599 becomes 0. Without a back-end the
  // height counts as 0, giving -1 - screen_y.
  const float from_bottom = static_cast<float>(height - 1) - screen_y;
  float projected[3] = {};
  const int32_t answer =
      project_screen_to_world(screen_x, from_bottom, depth, &projected[0], &projected[1], &projected[2]);
  if (answer) {
    out_x = projected[0];
    out_y = projected[1];
    out_z = projected[2];
  }
  return answer;
}

void cmd3d_set_smoothing(float mode) {
  // The remainder keeps the sign of the mode: 5 gives 2, -4 gives -1.
  if (scene_3d) scene_3d->smoothing_mode = command_whole(mode) % 3;
}

void cmd3d_begin_object(float slot) {
  if (scene_3d) scene_3d->begin_object(command_whole(slot), 1);
}

// A float holds whole numbers up to 2^24 exactly, so a 24-bit colour arrives intact; larger ones
// may already be rounded before command_colour sees them.
void cmd3d_add_vertex(float x, float y, float z, float u, float v, float colour) {
  if (scene_3d) scene_3d->add_vertex(x, y, z, u, v, command_colour(colour));
}

void cmd3d_new_strip() {
  if (scene_3d) scene_3d->add_marker(1);
}

void cmd3d_end_object() {
  if (scene_3d) scene_3d->end_object();
}

void cmd3d_set_textures(float a, float b) {
  cmd3d_texture_a = command_whole(a);
  cmd3d_texture_b = command_whole(b);
  select_current_textures();
}

void cmd3d_draw_object(float slot, float frame) {
  select_current_textures();
  // The same frame goes in as first and second with factor 0, so no second pose is asked for.
  if (scene_3d) scene_3d->draw_object(command_whole(slot), command_whole(frame), command_whole(frame), 0.0f, 0);
}

void cmd3d_draw_object_frames(float slot, float frame, float second_frame, float factor, float flag) {
  select_current_textures();
  if (scene_3d) scene_3d->draw_object(command_whole(slot), command_whole(frame), command_whole(second_frame), factor, flag != 0.0f ? 1 : 0);
}

void cmd3d_draw_line(float x1, float y1, float z1, float x2, float y2, float z2, float width, float colour) {
  const float from[3] = {x1, y1, z1};
  const float to[3] = {x2, y2, z2};
  if (scene_3d) scene_3d->draw_line(from, to, command_colour(colour), command_line_width(width));
}

void cmd3d_draw_point(float x, float y, float z, float size, float colour) {
  const float position[3] = {x, y, z};
  if (scene_3d) scene_3d->draw_point(position, command_colour(colour), command_line_width(size));
}

void cmd3d_draw_sprite(float sprite, float q1, float q2, float q3, float q4) {
  if (!scene_3d) return;
  // Set on the scene directly: cmd3d_set_culling would overwrite the remembered mode, which the
  // last line needs to restore.
  scene_3d->set_cull_mode(-1);
  if (graphics_backend) graphics_backend->draw_sprite_3d(static_cast<int16_t>(command_whole(sprite)), q1, q2, q3, q4);
  scene_3d->set_cull_mode(cmd3d_cull_mode);
}

void cmd3d_draw_text(const String& text, float q1, float q2, float q3, float q4) {
  if (graphics_backend) graphics_backend->print_text_3d(current_font, text.data, q1, q2, q3, q4);
}

void cmd3d_load_object(const String& path, float slot) {
  // Refused before the slot is touched; 1023 characters plus the terminator is the longest path
  // that fits.
  if (!scene_3d || std::strlen(path.data) >= static_cast<size_t>(NAME_SIZE)) return;
  // One load from the name on (a world's joins it with its own rule): a
  // member of the program's archive is unpacked inside it.
  const LoadScope scope(MODEL_LOAD_RULE);
  char resolved[NAME_SIZE];
  if (!resolve_resource(asset_resolver, path.data, resolved, 1)) return;
  // The name as given stays the folder of a world's listed files: an archive
  // member resolves to a memory-file name, which has none.
  scene_3d->load_object(resolved, command_whole(slot), path.data);
  resolver_release_load_block(asset_resolver);
}

int32_t cmd3d_save_object(const String& path, float slot) {
  return scene_3d ? scene_3d->save_object(path.data, command_whole(slot)) : 0;
}

int32_t cmd3d_sphere_hits_object(float slot, float frame, float radius, float x, float y, float z) {
  if (!scene_3d) return 0;
  const int32_t hit = scene_3d->sphere_hits_object(command_whole(slot), command_whole(frame), radius, x, y, z);
  // Drawn after the query so that colour and thickness can show its answer: red and 5 for a hit,
  // green and 1 for a miss.
  if (debug_views()) {
    const float centre[3] = {x, y, z};
    scene_3d->draw_sphere(centre, radius, hit ? DEBUG_RED : DEBUG_GREEN, hit ? 5 : 1);
  }
  return hit;
}

int32_t cmd3d_box_hits_object(float slot, float frame, float x, float y, float z, float width, float height,
                              float depth) {
  if (!scene_3d) return 0;
  const float centre[3] = {x, y, z};
  // Half extents from the centre along each axis; v carries the depth and w the height. A box of
  // width 2, height 4 and depth 6 gives u (1, 0, 0), v (0, 0, 3) and w (0, 2, 0).
  const float u[3] = {width / 2.0f, 0.0f, 0.0f};
  const float v[3] = {0.0f, 0.0f, depth / 2.0f};
  const float w[3] = {0.0f, height / 2.0f, 0.0f};
  const int32_t hit = scene_3d->box_hits_object(command_whole(slot), command_whole(frame), centre, u, v, w);
  if (debug_views()) scene_3d->draw_box(centre, u, v, w, hit ? DEBUG_RED : DEBUG_GREEN, hit ? 5 : 1);
  return hit;
}

int32_t cmd3d_sphere_hits_box(float x, float y, float z, float radius, float width, float height, float depth) {
  if (!scene_3d) return 0;
  // Half sizes again, but as plain numbers in the order width, height, depth. No slot takes part,
  // and no debug view is requested.
  return scene_3d->sphere_hits_box_at_transform(x, y, z, radius, width / 2.0f, height / 2.0f, depth / 2.0f);
}

float cmd3d_ray_hits_object(float slot, float frame, float x, float y, float z, float dx, float dy, float dz) {
  if (!scene_3d) return 0.0f;
  const float distance = scene_3d->ray_hits_object(command_whole(slot), command_whole(frame), x, y, z, dx, dy, dz);
  if (debug_views()) {
    // From the origin along the direction, as far as the hit (1000 without one).
    const float length = distance != 0.0f ? distance : 1000.0f;
    const float squared = (dx * dx + dy * dy) + dz * dz;
    // Scales the direction, which need not have length 1, to the wanted length. A miss along (0,
    // 0, 2) gives 1000 / 2 = 500, so the line ends 1000 away. A zero direction gets scale 0
    // instead of a division by zero, and a negative distance draws backwards.
    const float scale = squared > 0.0f ? length / std::sqrt(squared) : 0.0f;
    const float from[3] = {x, y, z};
    const float to[3] = {x + dx * scale, y + dy * scale, z + dz * scale};
    // Red marks a miss here, whereas the sphere and box views use it for a hit; yellow is a
    // negative distance.
    const uint32_t colour = distance == 0.0f ? DEBUG_RED : distance < 0.0f ? DEBUG_YELLOW : DEBUG_GREEN;
    scene_3d->draw_line(from, to, colour, distance == 0.0f ? 1.0f : 5.0f);
  }
  return distance;
}

void cmd3d_get_face(float slot, float frame, float index, NumberArray<float>& out) {
  // Dimensioned before the slot is looked up, so the caller gets a 3 x 9 array even when the slot
  // is missing.
  out.dimension(3, 9);
  const ObjectSlot* source = scene_3d ? scene_3d->slot(command_whole(slot)) : nullptr;
  if (!source) return;
  const int32_t f = command_whole(frame);
  int64_t total = 0;
  for (int32_t m = 0; m < source->objects.count; ++m) {
    const GrowableArray<MeshVertex>* triangles = triangles_of(source->objects.data[m], f);
    if (!triangles) continue;
    const int64_t before = total;
    total += triangles->count / 3;
    // With meshes of 10 and 4 triangles, index 12 passes the first (10 > 12 fails) and stops in
    // the second (14 > 12), where k = 12 - 10 = 2. A NaN index fails every comparison and ends the
    // loop with nothing written.
    if (!(static_cast<float>(total) > index)) continue;
    // Inside this mesh; a negative index names no triangle.
    const int32_t k = command_whole(index - static_cast<float>(before));
    // Above 2^24 the float forms of total and before may be rounded, so k is checked against this
    // mesh again before it is used as an index.
    if (k < 0 || k >= triangles->count / 3) return;
    for (int32_t corner = 0; corner < 3; ++corner) {
      // Three vertices in a row form a triangle, so triangle 2 starts at vertex 6.
      const MeshVertex& vertex = triangles->data[3 * k + corner];
      const float fields[9] = {vertex.x, vertex.y, vertex.z, vertex.u, vertex.v, static_cast<float>(vertex.material),
                               vertex.nx, vertex.ny, vertex.nz};
      for (int32_t field = 0; field < 9; ++field) *out.element_at(corner, field) = fields[field];
    }
    return;
  }
}

int32_t cmd3d_count_faces(float slot) {
  const ObjectSlot* source = scene_3d ? scene_3d->slot(command_whole(slot)) : nullptr;
  if (!source) return 0;
  // Summed in 64 bits so that many large meshes cannot overflow the sum; the answer is then held
  // to INT32_MAX.
  int64_t vertices = 0;
  for (int32_t m = 0; m < source->objects.count; ++m) {
    const GrowableArray<MeshVertex>* triangles = triangles_of(source->objects.data[m], 0);
    if (triangles) vertices += triangles->count;
  }
  const int64_t faces = vertices / 3;
  return faces > INT32_MAX ? INT32_MAX : static_cast<int32_t>(faces);
}

void cmd3d_set_byte_array(NumberArray<float>& values) {
  RecordArray<uint8_t> bytes;
  fill_byte_array(bytes, values);
  uint8_t* first = bytes.element_at(0);  // an empty array ends the program here
  if (scene_3d) scene_3d->set_byte_array(first, values.size1);
}

void fill_byte_array(RecordArray<uint8_t>& bytes, NumberArray<float>& values) {
  const int32_t n = values.size1;
  dim_byte_array(bytes, n, 0, 0, 0);
  for (int32_t i = 0; i < n; ++i) {
    // Values outside 0 .. 1 wrap rather than being held: 2 gives 510, low byte 254, and -1 gives
    // -255, low byte 1.
    const double product = static_cast<double>(*values.element_at(i, 0, 0, 0)) * 255.0;
    *bytes.element_at(i) = static_cast<uint8_t>(command_colour(product) & 0xFF);
  }
}

void dim_byte_array(RecordArray<uint8_t>& bytes, int32_t s1, int32_t s2, int32_t s3, int32_t s4) {
  bytes.dimension(s1, s2, s3, s4);
}

void cmd3d_set_pointer_pair(void* pointer, int32_t value) {
  if (scene_3d) scene_3d->set_pointer_pair(pointer, value);
}

void cmd3d_set_spare_flag(float value) {
  if (scene_3d) scene_3d->spare_flag = value != 0.0f ? 1 : 0;
}

void cmd3d_ignore_int_pair(float a, float b) {
  if (scene_3d) scene_3d->ignore_int_pair(command_whole(a), command_colour(b));
}

void cmd3d_ignore_nine_values(float a, float b, float c, float d, float e, float f, float g, float h, float i) {
  if (scene_3d) scene_3d->ignore_nine_values(command_whole(a), command_colour(b), c, d, e, f, g, h, i, project_settings.debug_mode);
}

void cmd3d_ignore_pointer_and_pair(void* pointer, int32_t a, int32_t b) {
  if (scene_3d) scene_3d->ignore_pointer_and_pair(pointer, a, b);
}

void cmd3d_ignore_four_values(float q1, float q2, float q3, float q4) {
  // The colour comes first and the whole number second, the reverse of cmd3d_ignore_int_pair.
  if (scene_3d) scene_3d->ignore_four_values(command_colour(q1), command_whole(q2), q3, q4);
}

void cmd3d_ignore_pointer_value(void*, float) {}
void cmd3d_ignore_pointer_value_b(void*, float) {}
int32_t cmd3d_answer_zero() { return 0; }

void debug_print_line(const char* text) {
  // The text is an argument, not the format, so percent signs in it print as they are.
  if (project_settings.debug_mode) std::printf("%s\n", text);
}
