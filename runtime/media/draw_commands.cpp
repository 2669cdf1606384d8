#include "runtime/media/draw_commands.h"

#include "runtime/files/resource_resolver.h"
#include "runtime/media/canvas.h"
#include "runtime/media/graphics_backend.h"

int32_t current_font = 0;

namespace {

int32_t font_slot(int32_t index) { return index < 0 ? 0 : index > 31 ? 31 : index; }

}  // namespace

void clear_screen() {
  if (graphics_backend) graphics_backend->free_screen_image(0);
  canvas.clear();
}

void get_screen_size(float& w, float& h) {
  w = graphics_backend ? static_cast<float>(graphics_backend->screen_width) : 0.0f;
  h = graphics_backend ? static_cast<float>(graphics_backend->screen_height) : 0.0f;
}

void load_font(const String& name, int32_t slot) {
  current_font = font_slot(slot);
  if (graphics_backend == nullptr) return;
  char resolved[1024];
  if (resolve_resource(asset_resolver, name.data, resolved, 1) == 0 ||
      graphics_backend->read_font_file(current_font, resolved) == 0) {
    graphics_backend->install_builtin_font(current_font);
  }
}

void set_font(int32_t index) { current_font = font_slot(index); }

void get_font_size(float& w, float& h) {
  int32_t cw = 0;
  int32_t ch = 0;
  if (graphics_backend) graphics_backend->query_font_size(current_font, cw, ch);
  w = static_cast<float>(cw);
  h = static_cast<float>(ch);
}

void print_text(const String& text, float x, float y) {
  if (graphics_backend) graphics_backend->blit_font_text(current_font, text.data, x, y);
}
