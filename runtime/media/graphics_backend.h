// OpenGLRainbows: the runtime's one graphics back-end.
//
// It opens the 16-bit SDL video mode and sizes the canvas to it, holds every
// picture slot of the runtime (65536 sprites, 8 screen images, 32 fonts, 32
// off-screen screens), presents each finished frame and paces the frames,
// takes quit requests out of SDL's event queue and sets the viewport (which
// also sets the pipeline's 2D projection). Everything is drawn into the
// canvas in software. Colours are 0x00BBGGRR.
//
// Slot numbers outside their ranges (sprites 0..65535, screen images 0..7,
// fonts 0..31, screens 0..31) are ignored: nothing is drawn or changed and
// queries answer 0. Screen image 0 is the frame background, restored after
// every presented frame. Main thread only.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "runtime/core/growable_array.h"
#include "runtime/media/bitmap_font.h"
#include "runtime/media/image16.h"

// What the back-end knows of a sprite slot beside its image. texture_width
// and texture_height are -1 for an empty slot; width and height 0.
// frame_width and frame_height: the animation-frame size, 0 = no frames.
struct SpriteInfo {
  int32_t texture_handle;
  int32_t texture_handle2;
  int16_t texture_width;
  int16_t texture_height;
  int16_t width;
  int16_t height;
  int16_t frame_width;
  int16_t frame_height;
};

// An off-screen screen: the sprite whose image backs it, -1 until created.
struct ScreenTarget {
  int32_t reserved0 = 0;
  int32_t reserved1 = 0;
  int32_t sprite = -1;
};

inline constexpr int32_t sprite_slot_count = 65536;
inline constexpr int32_t screen_image_count = 8;
inline constexpr int32_t font_slot_count = 32;
inline constexpr int32_t screen_target_count = 32;
// The sprite slot that keeps the canvas corner an active screen covers.
inline constexpr int32_t SCRATCH_SPRITE_ID = 65503;

class OpenGLRainbows {
 public:
  OpenGLRainbows();
  virtual ~OpenGLRainbows();
  OpenGLRainbows(const OpenGLRainbows&) = delete;
  OpenGLRainbows& operator=(const OpenGLRainbows&) = delete;

  // Life and video. init_video opens the display first
  // (platform_display.h); a program that cannot show itself ends there with
  // status 1 and the line that says why, before it has written anything.
  int32_t init_video(void* ignored, int32_t width, int32_t height, int32_t ignored_depth, int32_t fps,
                     int32_t option);
  void set_frame_period(int32_t fps);
  int32_t set_fullscreen_flag();
  int32_t clear_fullscreen_flag();
  void change_video_mode(int32_t width, int32_t height, int32_t zero, int32_t fullscreen_request);
  void set_screen_size(int32_t width, int32_t height);

  // Frames, events and viewport (frame_pacing.cpp).
  double show_frame();
  int32_t poll_events();
  void apply_viewport(int32_t x, int32_t y, int32_t w, int32_t h);

  // Sprites.
  void blit_sprite(int32_t sprite, int32_t x, int32_t y);
  void blit_sprite_stretched(int32_t sprite, int32_t x, int32_t y, int32_t w, int32_t h);
  void blit_sprite_rotozoom(int32_t sprite, int32_t x, int32_t y, float angle, float zoom);
  void set_anim_frame_size(int32_t sprite, int32_t frame_width, int32_t frame_height);
  void blit_anim_frame(int32_t sprite, int32_t frame, int32_t x, int32_t y);
  int32_t capture_sprite(int32_t sprite, int32_t x, int32_t y, int32_t w, int32_t h);
  void free_sprite(int32_t sprite);
  void free_all_sprites();
  void query_sprite_size(int32_t sprite, int32_t& width, int32_t& height);
  int32_t collide_sprites(int32_t a, int32_t b, int32_t ax, int32_t ay, int32_t bx, int32_t by);
  int32_t collide_anim_frames(int32_t a, int32_t frame_a, int32_t ax, int32_t ay, int32_t b, int32_t frame_b,
                              int32_t bx, int32_t by);

  // Screen images, fonts, colours and primitives.
  void blit_screen_image(int32_t n);
  void capture_screen_image(int32_t n);
  void free_screen_image(int32_t n);
  void blit_font_text(int32_t font, const char* text, float x, float y);
  int32_t read_font_file(int32_t font, const char* file_name);
  void query_font_size(int32_t font, int32_t& char_width, int32_t& char_height);
  void install_builtin_font(int32_t font);
  void store_transparent_colour(int32_t colour);
  uint32_t get_quantised_key_colour();
  void fill_rect(int32_t x, int32_t y, int32_t w, int32_t h, int32_t colour);
  void plot_pixel(int32_t x, int32_t y, int32_t colour);
  void plot_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour);
  int32_t read_pixel(int32_t x, int32_t y);

  // Picture files of the slots (backend_picture_files.cpp): 1 or 0.
  int32_t read_sprite_file(int32_t sprite, const char* file_name, uint32_t key);
  int32_t read_screen_image_file(int32_t n, const char* file_name);
  int32_t write_rgb_file(const char* file_name, const uint8_t* pixels, int32_t w, int32_t h, int32_t row_length,
                         int32_t row_count, uint8_t top_down);
  int32_t write_sprite_file(int32_t sprite, const char* file_name);
  int32_t write_canvas_file(const char* file_name);

  // Textured polygons and animation frames through the rendering pipeline
  // (textured_polygons.cpp, anim_frames.cpp).
  void select_texture(int32_t sprite);
  void start_polygon(int32_t sprite);
  void append_polygon_vertex(int32_t x, int32_t y, float tx, float ty, int32_t colour);
  void render_polygon();
  void render_anim_frame_rotozoom(int32_t sprite, int32_t frame, int32_t x, int32_t y, float angle, float zoom);
  void render_anim_frame_stretched(int32_t sprite, int32_t frame, int32_t x, int32_t y, int32_t w, int32_t h);
  // The sprite's texture size when it has pixels and a texture size of at
  // least 1 x 1; false otherwise (drawn without texture coordinates).
  bool texture_size(int32_t sprite, float& width, float& height);

  // Off-screen screens (offscreen_screen.cpp).
  void create_screen_target(int32_t screen, int32_t sprite, int32_t w, int32_t h);
  void begin_screen_target(int32_t screen);
  void end_screen_target();

  // Without effect on this platform.
  template <class... Args>
  void apply_render_flag(Args&&...) {}
  template <class... Args>
  void print_text_3d(Args&&...) {}
  template <class... Args>
  void draw_sprite_3d(Args&&...) {}

  // The slot's image, or null for a number out of range.
  Image16* sprite_image(int32_t sprite);
  SpriteInfo* sprite_info(int32_t sprite);
  Image16* screen_image(int32_t n);
  BitmapFont* font(int32_t n);

  GrowableArray<int32_t> spare_list{128, 512};  // stays empty on this platform
  SpriteInfo* sprite_infos = nullptr;
  float alpha_factor = 0.0f;  // alpha of textured polygons; 1.0 after every frame step
  ScreenTarget screen_targets[screen_target_count];
  int32_t current_target = -1;  // the active off-screen screen, -1 for the canvas
  Image16 sprites[sprite_slot_count];
  Image16 screen_images[screen_image_count];
  BitmapFont fonts[font_slot_count];
  int32_t screen_width = 0;
  int32_t screen_height = 0;
  int32_t bits_per_pixel = 0;
  uint8_t fullscreen = 0;  // the video mode itself is never asked for full screen
  int32_t video_option = 0;
  int32_t viewport_x = 0, viewport_y = 0, viewport_width = 0, viewport_height = 0;
  int32_t transparent_colour = 0x8000FF;  // key colour of loaded sprites, captures and saved pictures
  int32_t font_load_colour = 0;           // key colour of loaded fonts
  uint8_t ready = 0;                      // 1 once the video is open
  double next_frame_ms = 0.0;             // the frame deadline
  double frame_period_ms = 0.0;
};

extern OpenGLRainbows* graphics_backend;

// 1 for an Escape key-down event and for a quit event.
int32_t is_quit_event(const SDL_Event& event);

// The off-screen screen commands: screen < 0 in use_screen gives the canvas back.
void create_screen(int32_t screen, int32_t sprite, int32_t w, int32_t h);
void use_screen(int32_t screen);
void set_up_fbo();
