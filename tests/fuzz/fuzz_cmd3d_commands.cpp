// Fuzzes the 3D commands that take slot, frame and face numbers: the input's
// first 32 bytes are eight little-endian floats (the slots to load into, to
// draw, to save and to read faces from, the frame, the second frame, the face
// index and a texture), the rest a model file (binary or text). The model
// is loaded, drawn into a small canvas, read back face by face, saved and
// loaded again, all with those numbers as they stand. An input of odd length
// runs with the debug setting on, so the queries request their debug views.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine3d/media/cmd3d_commands.h"
#include "engine3d/core/rainbows3d.h"
#include "fuzz_memory_limit.h"
#include "fuzz_scratch_folder.h"
#include "render/pipeline/render_state.h"
#include "runtime/core/project_settings.h"
#include "runtime/files/resource_resolver.h"
#include "runtime/media/canvas.h"
#include "runtime/media/graphics_backend.h"

namespace {

void set_up_once() {
  static const bool done = [] {
    create_resource_resolvers();
    graphics_backend = new OpenGLRainbows;
    canvas.resize(0, 64, 48, 0);
    reset_render_state(canvas.color_buffer, canvas.depth_buffer, canvas.width, canvas.height);
    graphics_backend->apply_viewport(0, 0, 0, 0);
    graphics_backend->sprites[1].allocate(4, 4);
    scene_3d = new Rainbows3D(graphics_backend);
    return true;
  }();
  (void)done;
}

void write_file(const char* name, const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(name, "wb");
  if (!file) std::abort();
  if (size) std::fwrite(data, size, 1, file);
  std::fclose(file);
}

// Empties the slot a number names, so memory does not pile up over inputs.
void forget(float number) {
  if (ObjectSlot* slot = scene_3d->slot(command_whole(number))) slot->empty_with_freeing();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 14)) return 0;
  set_up_once();
  const InScratchFolder in_scratch;
  float n[8] = {};
  std::memcpy(n, data, size < sizeof n ? size : sizeof n);
  const size_t head = size < sizeof n ? size : sizeof n;
  write_file("m.ddd", data + head, size - head);
  const MemoryLimit limit(size, TWO_MODELS_FUZZ_RULE);

  cmd3d_load_object(String("m.ddd"), n[0]);
  cmd3d_set_projection(1, 100, 60);
  cmd3d_set_camera(0, 0, 4, 0, 0, 0);
  cmd3d_set_textures(n[7], 0);
  cmd3d_draw_object(n[1], n[4]);
  cmd3d_draw_object_frames(n[1], n[4], n[5], 0.5f, 1);
  cmd3d_clear_depth_buffer();
  NumberArray<float> face;
  cmd3d_get_face(n[3], n[4], n[6], face);
  cmd3d_count_faces(n[3]);
  project_settings.debug_mode = static_cast<int32_t>(size & 1);
  cmd3d_ray_hits_object(n[1], n[4], 0, 0, 4, 0, 0, -1);
  cmd3d_sphere_hits_object(n[1], n[4], 1, 0, 0, 0);
  cmd3d_box_hits_object(n[1], n[4], 0, 0, 0, 1, 2, 3);
  project_settings.debug_mode = 0;
  if (cmd3d_save_object(String("s.ddd"), n[2])) cmd3d_load_object(String("s.ddd"), n[2]);
  cmd3d_restore_2d_view();
  forget(n[0]);
  forget(n[2]);
  std::remove("m.ddd");
  std::remove("s.ddd");
  return 0;
}
