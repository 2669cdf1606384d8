/*
 * A flat set of drawing commands that forward to graphics_backend and, for clearing and alpha,
 * also to the global canvas. The backend pointer is tested on each use, so without a backend draws
 * do nothing and queries give 0. The float versions of the queries call the integer ones and
 * convert. The state kept here is the current font slot, which the text commands pass along;
 * viewport, polygon and sprite data are reached through the backend.
 */
#include "runtime/media/draw_commands.h"

#include <cmath>

#include "runtime/core/number_convert.h"
#include "runtime/media/canvas.h"
#include "runtime/media/graphics_backend.h"

// The slot used by print_text and get_font_size_int; set_font keeps it within 0..31.
int32_t current_font = 0;

namespace {

// Out-of-range numbers go to the nearest end instead of being refused: -3 gives 0 and 40 gives 31.
int32_t font_slot(int32_t index) { return index < 0 ? 0 : index > 31 ? 31 : index; }

}  // namespace

// Also frees screen image 0, the one grab_background captures, so a grabbed background does not
// outlive a clear. The canvas is cleared even without a backend, and over its whole area, not just
// the viewport.
void clear_screen() {
  if (graphics_backend) graphics_backend->free_screen_image(0);
  canvas.clear();
}

// Sets the same transparency in two forms: a signed weight of -255..255 for the canvas and a
// positive factor for the backend. Below 0 blends, above 0 adds, and 0 stores plainly.
void set_alpha_mode(float a) {
  // NaN fails both comparisons below and would reach alpha_factor as NaN, so it is turned into 0,
  // the plain store.
  if (std::isnan(a)) a = 0.0f;
  // Clamped to the canvas's range before it is narrowed, so 200 stays "add 255".
  int32_t alpha = 0;
  // A tiny negative value must stay a blend: -0.001 scales to -0.255, and if that converts to 0 it
  // is moved to -1, since 0 would select plain stores.
  if (a < 0.0f) {
    const int32_t scaled = saturate_to_int32(static_cast<double>(a) * 255.0);
    alpha = scaled < -255 ? -255 : scaled > -1 ? -1 : scaled;
  } else if (a > 0.0f) {
    // The mirror case: small positive values become at least 1, so they still add.
    const int32_t scaled = saturate_to_int32(static_cast<double>(a) * 255.0);
    alpha = scaled > 255 ? 255 : scaled < 1 ? 1 : scaled;
  }
  canvas.set_alpha(static_cast<int16_t>(alpha));
  const float magnitude = std::fabs(a);
  // The factor stays above 0 and at most 1: -0.5 gives 0.5, while both 0 and 200 give 1. The sign
  // is dropped here and survives only in the canvas's alpha.
  if (graphics_backend) graphics_backend->alpha_factor = a == 0.0f || magnitude > 1.0f ? 1.0f : magnitude;
}

void set_render_flag(int32_t flag) {
  if (graphics_backend) graphics_backend->apply_render_flag(flag != 0);
}

void set_transparent_colour(int32_t colour) {
  if (graphics_backend) graphics_backend->store_transparent_colour(colour);
}

void limit_fps(float fps) {
  if (graphics_backend) graphics_backend->set_frame_period(saturate_to_int32(fps));
}

int32_t is_fullscreen() { return graphics_backend ? graphics_backend->fullscreen : 0; }

void set_viewport_rect(int32_t x, int32_t y, int32_t w, int32_t h) {
  if (graphics_backend) graphics_backend->apply_viewport(x, y, w, h);
}

// The four outputs are written even without a backend, so callers need not preset them.
void get_viewport_rect_int(int32_t& x, int32_t& y, int32_t& w, int32_t& h) {
  const OpenGLRainbows* g = graphics_backend;
  x = g ? g->viewport_x : 0;
  y = g ? g->viewport_y : 0;
  w = g ? g->viewport_width : 0;
  h = g ? g->viewport_height : 0;
}

// Goes through the integer version, so both report the same box; whole numbers up to 16777216
// convert to float exactly.
void get_viewport_rect(float& x, float& y, float& w, float& h) {
  int32_t ix = 0, iy = 0, iw = 0, ih = 0;
  get_viewport_rect_int(ix, iy, iw, ih);
  x = static_cast<float>(ix);
  y = static_cast<float>(iy);
  w = static_cast<float>(iw);
  h = static_cast<float>(ih);
}

void get_screen_size_int(int32_t& w, int32_t& h) {
  w = graphics_backend ? graphics_backend->screen_width : 0;
  h = graphics_backend ? graphics_backend->screen_height : 0;
}

void get_screen_size(float& w, float& h) {
  int32_t iw = 0, ih = 0;
  get_screen_size_int(iw, ih);
  w = static_cast<float>(iw);
  h = static_cast<float>(ih);
}

void draw_sprite(int32_t sprite, int32_t x, int32_t y) {
  if (graphics_backend) graphics_backend->blit_sprite(sprite, x, y);
}

// The same backend call as draw_sprite_rotozoom, with the zoom fixed at 1.
void draw_sprite_rotated(int32_t sprite, int32_t x, int32_t y, float angle) {
  if (graphics_backend) graphics_backend->blit_sprite_rotozoom(sprite, x, y, angle, 1.0f);
}

void draw_sprite_rotozoom(int32_t sprite, int32_t x, int32_t y, float angle, float zoom) {
  if (graphics_backend) graphics_backend->blit_sprite_rotozoom(sprite, x, y, angle, zoom);
}

void draw_sprite_stretched(int32_t sprite, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (graphics_backend) graphics_backend->blit_sprite_stretched(sprite, x, y, w, h);
}

// Zooms about the sprite's centre, not its top-left corner, by moving the corner back half of the
// growth. For width 32, x = 100 and zx = 2, the width becomes 64 and x becomes 100 - 16 = 84, so
// the centre stays at 116.
void draw_sprite_zoomed(int32_t sprite, float x, float y, float zx, float zy) {
  const SpriteInfo* info = graphics_backend ? graphics_backend->sprite_info(sprite) : nullptr;
  // A missing backend also leaves info null, so this one test covers the backend call below as
  // well.
  if (info == nullptr) return;
  const float w = info->width;
  const float h = info->height;
  const float zoomed_w = w * zx;
  const float zoomed_h = h * zy;
  graphics_backend->blit_sprite_stretched(sprite, saturate_to_int32(x + (zoomed_w - w) * -0.5f),
                                          saturate_to_int32(y + (zoomed_h - h) * -0.5f),
                                          saturate_to_int32(zoomed_w), saturate_to_int32(zoomed_h));
}

void draw_anim_frame(int32_t sprite, int32_t frame, int32_t x, int32_t y) {
  if (graphics_backend) graphics_backend->blit_anim_frame(sprite, frame, x, y);
}

void draw_anim_frame_rotozoom(int32_t sprite, int32_t frame, int32_t x, int32_t y, float angle, float zoom) {
  if (graphics_backend) graphics_backend->render_anim_frame_rotozoom(sprite, frame, x, y, angle, zoom);
}

void draw_anim_frame_stretched(int32_t sprite, int32_t frame, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (graphics_backend) graphics_backend->render_anim_frame_stretched(sprite, frame, x, y, w, h);
}

// The command keeps each sprite next to its position, but collide_sprites takes both sprite
// numbers first, so the arguments are reordered here. collide_anim_frames below keeps the grouped
// order.
int32_t test_sprite_collision(int32_t a, int32_t ax, int32_t ay, int32_t b, int32_t bx, int32_t by) {
  return graphics_backend ? graphics_backend->collide_sprites(a, b, ax, ay, bx, by) : 0;
}

int32_t test_anim_collision(int32_t a, int32_t frame_a, int32_t ax, int32_t ay, int32_t b, int32_t frame_b,
                            int32_t bx, int32_t by) {
  return graphics_backend ? graphics_backend->collide_anim_frames(a, frame_a, ax, ay, b, frame_b, bx, by) : 0;
}

void grab_sprite(int32_t sprite, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (graphics_backend) graphics_backend->capture_sprite(sprite, x, y, w, h);
}

// Captures into image 0, which clear_screen frees; a grab has to come after the clear to be kept.
void grab_background() {
  if (graphics_backend) graphics_backend->capture_screen_image(0);
}

// Gives 0 both without a backend and when the backend has no info for the sprite.
int32_t get_sprite_texture(int32_t sprite) {
  const SpriteInfo* info = graphics_backend ? graphics_backend->sprite_info(sprite) : nullptr;
  return info ? info->texture_handle : 0;
}

// The outputs are zeroed first, so they hold 0 when there is no backend to fill them.
void get_sprite_size_int(int32_t sprite, int32_t& w, int32_t& h) {
  w = h = 0;
  if (graphics_backend) graphics_backend->query_sprite_size(sprite, w, h);
}

// The sprite number itself arrives as a float here and is saturated to an integer before the
// lookup.
void get_sprite_size(float sprite, float& w, float& h) {
  int32_t iw = 0, ih = 0;
  get_sprite_size_int(saturate_to_int32(sprite), iw, ih);
  w = static_cast<float>(iw);
  h = static_cast<float>(ih);
}

void draw_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour) {
  if (graphics_backend) graphics_backend->plot_line(x1, y1, x2, y2, colour);
}

void draw_rect(int32_t x, int32_t y, int32_t w, int32_t h, int32_t colour) {
  if (graphics_backend) graphics_backend->fill_rect(x, y, w, h, colour);
}

void set_pixel(int32_t x, int32_t y, int32_t colour) {
  if (graphics_backend) graphics_backend->plot_pixel(x, y, colour);
}

int32_t get_screen_pixel(int32_t x, int32_t y) { return graphics_backend ? graphics_backend->read_pixel(x, y) : 0; }

// A polygon takes a sequence of calls: this one names the sprite, add_polygon_vertex adds one
// corner per call, and end_polygon renders the result.
void begin_polygon(int32_t sprite) {
  if (graphics_backend) graphics_backend->start_polygon(sprite);
}

// Positions stay integers, while the tx and ty values are passed on as floats.
void add_polygon_vertex(int32_t x, int32_t y, int32_t tx, int32_t ty, int32_t colour) {
  if (graphics_backend)
    graphics_backend->append_polygon_vertex(x, y, static_cast<float>(tx), static_cast<float>(ty), colour);
}

void end_polygon() {
  if (graphics_backend) graphics_backend->render_polygon();
}

// Works without a backend, because the slot is kept here and read only when text is measured or
// drawn.
void set_font(int32_t index) { current_font = font_slot(index); }

// Measures the font chosen by the last set_font, so the font must be set before the size is asked
// for.
void get_font_size_int(int32_t& w, int32_t& h) {
  w = h = 0;
  if (graphics_backend) graphics_backend->query_font_size(current_font, w, h);
}

void get_font_size(float& w, float& h) {
  int32_t iw = 0, ih = 0;
  get_font_size_int(iw, ih);
  w = static_cast<float>(iw);
  h = static_cast<float>(ih);
}

void print_text(const String& text, float x, float y) {
  if (graphics_backend) graphics_backend->blit_font_text(current_font, text.data, x, y);
}

// The temporary String lives until print_text has returned, so the data pointer handed to the
// backend stays valid for that call.
void print_number(float value, float x, float y) { print_text(String(value), x, y); }

int32_t save_screen(const String& name) {
  return graphics_backend ? graphics_backend->write_canvas_file(name.data) : 0;
}

// The name comes first here but second in write_sprite_file; without a backend nothing is written
// and the result is 0.
int32_t save_sprite(const String& name, int32_t sprite) {
  return graphics_backend ? graphics_backend->write_sprite_file(sprite, name.data) : 0;
}
