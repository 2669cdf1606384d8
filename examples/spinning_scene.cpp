#include "examples/spinning_scene.h"

#include "engine3d/media/cmd3d_commands.h"
#include "app/frame_step.h"
#include "app/runtime_startup.h"
#include "runtime/core/end_program.h"
#include "runtime/core/project_settings.h"
#include "runtime/media/draw_commands.h"
#include "runtime/media/input_commands.h"
#include "runtime/media/media_loading.h"

namespace {

constexpr int32_t CRATE_SPRITE = 1;  // the cube's texture
constexpr float GEM_SLOT = 1;        // object slots of the scene object
constexpr float CUBE_SLOT = 2;

// A cube of side 2 centred on the origin, one strip of two triangles per
// face, the whole texture on each face. White vertices leave the texels as
// they are.
void build_cube(float slot) {
  static const float corner[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                     {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
  static const int faces[6][4] = {{4, 5, 7, 6}, {1, 0, 2, 3}, {5, 1, 6, 2}, {0, 4, 3, 7}, {7, 6, 3, 2}, {0, 1, 4, 5}};
  cmd3d_begin_object(slot);
  for (int f = 0; f < 6; ++f) {
    if (f > 0) cmd3d_new_strip();
    for (int k = 0; k < 4; ++k) {
      const float* p = corner[faces[f][k]];
      cmd3d_add_vertex(p[0], p[1], p[2], static_cast<float>(k & 1), static_cast<float>(k >> 1), 0xFFFFFF);
    }
  }
  cmd3d_end_object();
}

// Draws a slot at (x, y, z), turned by `angle` degrees about a tilted axis.
void draw_turned(float slot, float x, float y, float z, float angle) {
  cmd3d_push_transform();
  cmd3d_set_translation(x, y, z);
  cmd3d_add_rotation(angle, 0.3f, 1, 0.2f);
  cmd3d_draw_object(slot, 0);
  cmd3d_pop_transform();
}

}  // namespace

void spinning_scene(const char*) {
  project_settings = {320, 240, 60, 0, 0, 0, 0};  // 320 x 240, 60 fps, no grab, windowed
  runtime_startup("spinning_scene");              // the program's folder is now the current one

  cmd3d_load_object(String("media/gem.ddd"), GEM_SLOT);
  load_sprite(String("media/crate.png"), CRATE_SPRITE);
  build_cube(CUBE_SLOT);

  for (float angle = 0; is_key_pressed(key_enter) == 0; angle += 3) {
    draw_rect(0, 0, 320, 240, 0x603010);
    // Each frame starts in the 2D view: projection first, then the camera.
    cmd3d_clear_depth_buffer();
    cmd3d_set_projection(1, 100, 60);
    cmd3d_set_camera(0, 1.5f, 7, 0, 0, 0);
    cmd3d_set_textures(-1, -1);
    draw_turned(GEM_SLOT, -1.7f, 0, 0, angle);
    cmd3d_set_textures(CRATE_SPRITE, -1);
    draw_turned(CUBE_SLOT, 1.7f, 0, 0, -angle);
    // 2D over the 3D picture, in font 0.
    print_text(String("A PROGRAM OF ONE'S OWN"), 72, 24);
    print_text(String("ENTER OR ESCAPE ENDS IT"), 68, 208);
    show_screen();
  }
  end_program();
}
