// The fade adds both pictures, weighted f and 1 - f, onto a canvas that every
// present clears (screen image 0 stays empty meanwhile), with f falling from
// 0.9 toward 0 as the runtime's clock runs through the 1500 ms.
#include "app/background_fade.h"

#include "app/frame_step.h"
#include "runtime/core/frame_timer.h"
#include "runtime/core/load_rules.h"
#include "runtime/files/file_names.h"
#include "runtime/media/canvas.h"
#include "runtime/media/draw_commands.h"
#include "runtime/media/graphics_backend.h"
#include "runtime/media/media_loading.h"

namespace {

constexpr float fade_ms = 1500.0f;
constexpr int32_t old_screen = 2;
constexpr int32_t new_picture = 1;

}  // namespace

void fade_to_background(const String& name) {
  OpenGLRainbows* g = graphics_backend;
  if (g == nullptr) return;
  char path[kPathSize];
  {
    // One load from the name on: a member of the program's archive is
    // unpacked inside it. The screen's copy is not the picture's.
    const LoadScope scope(PICTURE_LOAD_RULE);
    if (!resolve_asset_name(name, path)) return;
    {
      const LoadSetAside aside;
      g->capture_screen_image(old_screen);
    }
    g->read_screen_image_file(new_picture, path);
  }
  g->free_screen_image(0);
  canvas.clear();

  const float end = get_elapsed_ms() + fade_ms;
  float f = 0.9f;
  do {
    set_alpha_mode(f);
    g->blit_screen_image(old_screen);
    set_alpha_mode(1.0f - f);
    g->blit_screen_image(new_picture);
    show_screen();
    f = (end - get_elapsed_ms()) / fade_ms;
  } while (f > 0.0f && f < 1.0f);

  g->free_screen_image(new_picture);
  g->free_screen_image(old_screen);
  g->read_screen_image_file(0, path);
  canvas.set_alpha(0);
  g->alpha_factor = 1.0f;
  g->blit_screen_image(0);
  show_screen();
}
