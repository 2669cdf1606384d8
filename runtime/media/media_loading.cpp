/*
 * Loads pictures by name into sprites, fonts and the background through the graphics back-end.
 * Each loader empties its target first, then resolves the name and reads the file within one load
 * scope, so a failed load never leaves the old picture behind. Fonts and backgrounds then take a
 * fallback; a sprite stays empty.
 */
#include "runtime/media/media_loading.h"

#include "runtime/core/load_rules.h"
#include "runtime/files/file_names.h"
#include "runtime/files/resource_resolver.h"
#include "runtime/media/canvas.h"
#include "runtime/media/draw_commands.h"
#include "runtime/media/graphics_backend.h"

namespace {

constexpr uint32_t string_sprite_key = 0x8000FF;

void load_keyed_sprite(const String& name, int32_t sprite, uint32_t key) {
  OpenGLRainbows* g = graphics_backend;
  // A slot without sprite info is refused here, before anything is freed.
  if (g == nullptr || g->sprite_info(sprite) == nullptr) return;
  g->free_sprite(sprite);
  // One load from the name on: a member of the program's archive is
  // unpacked inside it.
  const LoadScope scope(PICTURE_LOAD_RULE);
  char path[kPathSize];
  if (resolve_asset_name(name, path)) g->read_sprite_file(sprite, path, key);
}

}  // namespace

bool resolve_asset_name(const String& name, char* out) {
  return resolve_resource(asset_resolver, name.data, out, 1) == 1;
}

void load_sprite(const String& name, int32_t sprite) {
  // The back-end is checked here as well because its transparent colour is read before
  // load_keyed_sprite makes its own check.
  if (graphics_backend) load_keyed_sprite(name, sprite, static_cast<uint32_t>(graphics_backend->transparent_colour));
}

void load_sprite_from_string(const String& name, int32_t sprite) { load_keyed_sprite(name, sprite, string_sprite_key); }

void load_animation(const String& name, int32_t sprite, int32_t frame_w, int32_t frame_h) {
  load_sprite(name, sprite);
  int32_t w = 0;
  int32_t h = 0;
  get_sprite_size_int(sprite, w, h);
  // w keeps its 0 unless a size is reported, so a failed load sets no frame size.
  if (w > 0) graphics_backend->set_anim_frame_size(sprite, frame_w, frame_h);
}

void load_font(const String& name, int32_t slot) {
  // From here on current_font is used in place of slot, which may lie outside the range of fonts.
  set_font(slot);
  OpenGLRainbows* g = graphics_backend;
  if (g == nullptr) return;
  // What the font and the screen image held go before their loads begin:
  // they were other loads'.
  if (BitmapFont* font = g->font(current_font)) font->clear();
  bool read = false;
  {
    const LoadScope scope(PICTURE_LOAD_RULE);
    char path[kPathSize];
    read = resolve_asset_name(name, path) && g->read_font_file(current_font, path) != 0;
  }
  // Reached both when the name is not found and when the file is refused.
  if (!read) g->install_builtin_font(current_font);
}

void load_background(const String& name) {
  OpenGLRainbows* g = graphics_backend;
  if (g == nullptr) return;
  g->free_screen_image(0);
  bool read = false;
  {
    const LoadScope scope(PICTURE_LOAD_RULE);
    char path[kPathSize];
    read = resolve_asset_name(name, path) && g->read_screen_image_file(0, path);
  }
  if (read) {
    g->blit_screen_image(0);
    return;
  }
  canvas.clear();
}
