/*
 * Turns slot numbers into pictures and draws, measures, captures or collides them in software on
 * the shared canvas. Slot calls pass a range check that yields a pointer or null, then leave the
 * pixel work to Image16, BitmapFont or the canvas. A sprite lives in two parallel arrays, its
 * image in sprites and its recorded sizes in sprite_infos, so code that changes one has to keep
 * the other in step. init_video comes before drawing: it sizes the canvas, starts the frame
 * deadline and sets the viewport. The stored transparent colour feeds later captures and font
 * loads.
 */
#include "runtime/media/graphics_backend.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/pipeline/render_state.h"
#include "runtime/core/number_convert.h"
#include "runtime/core/frame_timer.h"
#include "runtime/media/canvas.h"
#include "runtime/media/rgba_buffer.h"
#include "runtime/platform/platform_display.h"

OpenGLRainbows* graphics_backend = nullptr;

namespace {

// start + size for a rectangle's far edge, held to the int32 range.
int32_t far_edge(int32_t start, int32_t size) { return saturate_to_int32(static_cast<double>(start) + size); }

}  // namespace

// The trailing () zeroes the array, which matters because free_sprite leaves the texture handles
// alone while ready is 0. The loop then gives each slot its empty marks, such as texture sizes of
// -1.
OpenGLRainbows::OpenGLRainbows() {
  sprite_infos = new SpriteInfo[sprite_slot_count]();
  for (int32_t i = 0; i < sprite_slot_count; ++i) free_sprite(i);
  for (Image16& image : screen_images) image.free_pixels();
}

// The active screen is ended first, while the sprite slots it relies on still hold their images.
// sprite_infos goes last because free_sprite writes to it.
OpenGLRainbows::~OpenGLRainbows() {
  end_screen_target();
  for (int32_t i = 0; i < sprite_slot_count; ++i) free_sprite(i);
  for (Image16& image : screen_images) image.free_pixels();
  delete[] sprite_infos;
  sprite_infos = nullptr;
}

// Null means only that the number is out of range; an empty slot still gives its image, which has
// no pixels.
Image16* OpenGLRainbows::sprite_image(int32_t sprite) {
  return sprite >= 0 && sprite < sprite_slot_count ? &sprites[sprite] : nullptr;
}

SpriteInfo* OpenGLRainbows::sprite_info(int32_t sprite) {
  return sprite >= 0 && sprite < sprite_slot_count ? &sprite_infos[sprite] : nullptr;
}

Image16* OpenGLRainbows::screen_image(int32_t n) {
  return n >= 0 && n < screen_image_count ? &screen_images[n] : nullptr;
}

BitmapFont* OpenGLRainbows::font(int32_t n) { return n >= 0 && n < font_slot_count ? &fonts[n] : nullptr; }

int32_t OpenGLRainbows::init_video(void*, int32_t width, int32_t height, int32_t, int32_t fps, int32_t option) {
  set_frame_period(fps);
  video_option = option;
  // The display first: a program that cannot show itself ends here, before
  // it writes anything, with the line that says why.
  if (!platform_open_display()) std::exit(1);
  if (SDL_Init(SDL_INIT_VIDEO) < 0) {
    std::fprintf(stderr, "Couldn't initialize SDL: %s\n", SDL_GetError());
    std::exit(1);
  }
  std::puts("Set Vidmode");
  SDL_Surface* surface = SDL_SetVideoMode(width, height, 16, SDL_DOUBLEBUF);
  if (surface == nullptr) {
    std::fprintf(stderr, "Couldn't set video mode: %s\n", SDL_GetError());
    std::exit(1);
  }
  std::printf("Screen BPP: %d\n\n", SDL_GetVideoSurface()->format->BitsPerPixel);
  bits_per_pixel = 16;
  screen_height = height;
  screen_width = width;
  fullscreen = 0;
  // Must precede apply_viewport below, whose zero size falls back to the canvas size.
  canvas.resize(0, width, height, 0);
  // The deadline grid starts at the present time, so the first show_frame has no full period to
  // wait for.
  next_frame_ms = get_ticks_ms();
  std::puts("FBO");
  set_up_fbo();
  std::puts("Viewport");
  apply_viewport(0, 0, 0, 0);
  std::puts("GFX seem OK");
  ready = 1;
  return 1;
}

// 50 frames per second gives 20 ms. Zero or a negative rate gives 2 ms, so the period is positive
// once this has run.
void OpenGLRainbows::set_frame_period(int32_t fps) { frame_period_ms = fps > 0 ? 1000.0 / fps : 2.0; }

int32_t OpenGLRainbows::set_fullscreen_flag() {
  fullscreen = 1;
  return 1;
}

int32_t OpenGLRainbows::clear_fullscreen_flag() {
  fullscreen = 0;
  return 1;
}

void OpenGLRainbows::change_video_mode(int32_t, int32_t, int32_t, int32_t) {}

// Records the size without resizing the canvas; the viewport returns to the whole canvas, whatever
// size is passed.
void OpenGLRainbows::set_screen_size(int32_t width, int32_t height) {
  screen_width = width;
  screen_height = height;
  apply_viewport(0, 0, 0, 0);
}

// An empty size selects the canvas size. The viewport fields keep the rectangle as requested,
// while the canvas gets an origin of at least 0 and a clip size cut at its right and bottom edges.
void OpenGLRainbows::apply_viewport(int32_t x, int32_t y, int32_t w, int32_t h) {
  if (w <= 0 || h <= 0) {
    w = canvas.width;
    h = canvas.height;
  }
  viewport_x = x;
  viewport_y = y;
  viewport_width = w;
  viewport_height = h;
  canvas.origin_x = x > 0 ? x : 0;
  canvas.origin_y = y > 0 ? y : 0;
  // On a canvas 640 wide, x = 600 and w = 100 leave a clip width of 40.
  canvas.clip_width = canvas.origin_x + w > canvas.width ? canvas.width - canvas.origin_x : w;
  canvas.clip_height = canvas.origin_y + h > canvas.height ? canvas.height - canvas.origin_y : h;
  set_cull_face(0x404);
  load_identity();
  set_depth_test(0);
  set_viewport(x, y, w, h);
  set_ortho(0, w, h, 0, -1.0f, 1.0f);
}

void OpenGLRainbows::blit_sprite(int32_t sprite, int32_t x, int32_t y) {
  if (const Image16* image = sprite_image(sprite)) image->blit_whole(x, y);
}

// A negative size puts the far edge before the start, which blit_stretched accepts since it takes
// corners in any order.
void OpenGLRainbows::blit_sprite_stretched(int32_t sprite, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (const Image16* image = sprite_image(sprite)) image->blit_stretched(x, y, far_edge(x, w), far_edge(y, h));
}

void OpenGLRainbows::blit_sprite_rotozoom(int32_t sprite, int32_t x, int32_t y, float angle, float zoom) {
  static Image16 scratch;  // built at the first call, destroyed at process exit
  if (const Image16* image = sprite_image(sprite)) image->blit_rotozoom(x, y, angle, zoom, scratch);
}

// Sizes are stored in 16 bits, so they have to stay within 32767. A zero in either makes
// blit_anim_frame draw nothing.
void OpenGLRainbows::set_anim_frame_size(int32_t sprite, int32_t frame_width, int32_t frame_height) {
  if (SpriteInfo* info = sprite_info(sprite)) {
    info->frame_width = static_cast<int16_t>(frame_width);
    info->frame_height = static_cast<int16_t>(frame_height);
  }
}

// Frames are numbered along the rows of the sheet. With a sheet 100 wide and 32 x 32 frames, 3 fit
// in a row, so frame 7 is column 1, row 2 and its source corner is (32, 64); the 4 spare pixels on
// the right are unused.
void OpenGLRainbows::blit_anim_frame(int32_t sprite, int32_t frame, int32_t x, int32_t y) {
  const SpriteInfo* info = sprite_info(sprite);
  if (info == nullptr || info->frame_width == 0 || info->frame_height == 0) return;
  const int32_t fw = info->frame_width;
  const int32_t fh = info->frame_height;
  const int32_t per_row = info->width / fw;
  // A sheet narrower than one frame gives per_row 0; the test avoids dividing by it.
  const int32_t column = per_row > 0 ? frame % per_row : frame;
  const int32_t row = per_row > 0 ? frame / per_row : 0;
  sprites[sprite].blit(x, y, column * fw, row * fh, column * fw + fw, row * fh + fh);
}

// The recorded sizes are refreshed from the image because the frame lookups divide info.width. The
// frame size is kept, so a recaptured sheet is cut as before.
int32_t OpenGLRainbows::capture_sprite(int32_t sprite, int32_t x, int32_t y, int32_t w, int32_t h) {
  Image16* image = sprite_image(sprite);
  if (image == nullptr) return 0;
  image->capture_canvas_rect(x, y, far_edge(x, w), far_edge(y, h), static_cast<uint32_t>(transparent_colour));
  // The size captured (a negative size is taken as its magnitude).
  SpriteInfo& info = sprite_infos[sprite];
  info.texture_width = info.width = static_cast<int16_t>(image->width);
  info.texture_height = info.height = static_cast<int16_t>(image->height);
  return 1;
}

// Works on an empty slot too, as the constructor needs. The animation-frame size survives, so a
// picture put in the slot later keeps its frame layout.
void OpenGLRainbows::free_sprite(int32_t sprite) {
  SpriteInfo* info = sprite_info(sprite);
  if (info == nullptr) return;
  if (ready) info->texture_handle = info->texture_handle2 = 0;
  info->texture_width = info->texture_height = -1;
  info->width = info->height = 0;
  sprites[sprite].free_pixels();
}

// Screen image 0 goes as well, so show_frame clears the canvas after presenting instead of
// restoring a background. Fonts stay.
void OpenGLRainbows::free_all_sprites() {
  for (int32_t i = 0; i < sprite_slot_count; ++i) free_sprite(i);
  for (Image16& image : screen_images) image.free_pixels();
}

// Reads the image rather than the 16-bit sizes in SpriteInfo, and sets both outputs even for a bad
// number.
void OpenGLRainbows::query_sprite_size(int32_t sprite, int32_t& width, int32_t& height) {
  const Image16* image = sprite_image(sprite);
  width = image ? image->width : 0;
  height = image ? image->height : 0;
}

int32_t OpenGLRainbows::collide_sprites(int32_t a, int32_t b, int32_t ax, int32_t ay, int32_t bx, int32_t by) {
  const Image16* image_a = sprite_image(a);
  const Image16* image_b = sprite_image(b);
  if (image_a == nullptr || image_b == nullptr) return 0;
  return image_a->test_collision(ax, ay, *image_b, bx, by);
}

namespace {

// The cell of one animation frame; frame 0 of a sprite without frames is the whole sprite.
struct FrameCell {
  int32_t x, y, w, h;
};

// With a sheet 100 wide and 32 x 32 frames, frame 4 is the cell at (32, 32). A sheet narrower than
// a frame counts as one frame per row, which also keeps the divisions valid.
FrameCell frame_cell(const SpriteInfo& info, int32_t frame) {
  if (info.frame_width == 0) return {0, 0, info.width, info.height};
  int32_t per_row = info.width / info.frame_width;
  if (per_row == 0) per_row = 1;
  return {frame % per_row * info.frame_width, frame / per_row * info.frame_height, info.frame_width,
          info.frame_height};
}

}  // namespace

// sprite_image serves purely as the range test here, and has to pass before either array is
// indexed. Empty images need no test, since they never collide.
int32_t OpenGLRainbows::collide_anim_frames(int32_t a, int32_t frame_a, int32_t ax, int32_t ay, int32_t b,
                                            int32_t frame_b, int32_t bx, int32_t by) {
  if (sprite_image(a) == nullptr || sprite_image(b) == nullptr) return 0;
  const FrameCell ca = frame_cell(sprite_infos[a], frame_a);
  const FrameCell cb = frame_cell(sprite_infos[b], frame_b);
  return sprites[a].test_region_collision(ax, ay, ca.x, ca.y, ca.w, ca.h, sprites[b], bx, by, cb.x, cb.y, cb.w,
                                          cb.h);
}

// Unlike the background restore in show_frame, this draws through the viewport and skips key
// pixels.
void OpenGLRainbows::blit_screen_image(int32_t n) {
  if (const Image16* image = screen_image(n)) image->blit(0, 0, 0, 0, image->width, image->height);
}

// Slot 0 becomes the background that show_frame restores. The rectangle starts at the viewport's
// corner, so with a smaller or shifted viewport the part outside it is stored as key pixels.
void OpenGLRainbows::capture_screen_image(int32_t n) {
  if (Image16* image = screen_image(n))
    image->capture_canvas_rect(0, 0, canvas.width, canvas.height, static_cast<uint32_t>(transparent_colour));
}

void OpenGLRainbows::free_screen_image(int32_t n) {
  if (Image16* image = screen_image(n)) image->free_pixels();
}

void OpenGLRainbows::blit_font_text(int32_t n, const char* text, float x, float y) {
  if (const BitmapFont* f = font(n)) f->blit_string(text, saturate_to_int32(x), saturate_to_int32(y));
}

int32_t OpenGLRainbows::read_font_file(int32_t n, const char* file_name) {
  BitmapFont* f = font(n);
  return f ? f->load_file(file_name, static_cast<uint32_t>(font_load_colour)) : 0;
}

void OpenGLRainbows::query_font_size(int32_t n, int32_t& char_width, int32_t& char_height) {
  const BitmapFont* f = font(n);
  char_width = f ? f->char_width : 0;
  char_height = f ? f->char_height : 0;
}

void OpenGLRainbows::install_builtin_font(int32_t n) {
  BitmapFont* f = font(n);
  if (f == nullptr) return;
  RgbaBuffer picture;
  picture.build_builtin_font();
  f->build_from_image(picture);
}

// Affects later loads and captures; images already held keep their own key colour. Until the first
// call the two colours differ.
void OpenGLRainbows::store_transparent_colour(int32_t colour) {
  transparent_colour = colour;
  font_load_colour = colour;
}

uint32_t OpenGLRainbows::get_quantised_key_colour() {
  return canvas.quantise_colour(static_cast<uint32_t>(transparent_colour));
}

void OpenGLRainbows::fill_rect(int32_t x, int32_t y, int32_t w, int32_t h, int32_t colour) {
  if (w < 0) {
    // The start pixel stays inside the rectangle: x = 10 with w = -3 becomes x = 8, w = 3,
    // covering 8 to 10. INT32_MIN has no positive counterpart, hence the special case below.
    x = far_edge(x, w + 1);
    w = w == INT32_MIN ? INT32_MAX : -w;
  }
  if (h < 0) {
    y = far_edge(y, h + 1);
    h = h == INT32_MIN ? INT32_MAX : -h;
  }
  canvas.fill_clipped_rect(x, y, w, h, rgb565_from_colour(static_cast<uint32_t>(colour)));
}

void OpenGLRainbows::plot_pixel(int32_t x, int32_t y, int32_t colour) {
  // Summed in 64 bits so that an extreme position cannot overflow before the bounds test.
  const int64_t px = static_cast<int64_t>(canvas.origin_x) + x;
  const int64_t py = static_cast<int64_t>(canvas.origin_y) + y;
  if (canvas.color_buffer == nullptr || px < 0 || py < 0 || px >= canvas.width || py >= canvas.height) return;
  canvas.pixel_writer(&canvas.color_buffer[py * canvas.width + px], rgb565_from_colour(static_cast<uint32_t>(colour)));
}

void OpenGLRainbows::plot_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour) {
  canvas.trace_line(x1, y1, x2, y2, rgb565_from_colour(static_cast<uint32_t>(colour)));
}

// The canvas holds 5, 6 and 5 bits per channel, so a colour read back can differ from the one
// drawn.
int32_t OpenGLRainbows::read_pixel(int32_t x, int32_t y) {
  return static_cast<int32_t>(colour_from_rgb565(canvas.get_pixel(x, y)));
}
