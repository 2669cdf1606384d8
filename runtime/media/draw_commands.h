// The 2D drawing commands: thin entries over the graphics back-end that fix
// each command's argument types, conversions and clamps.
//
// Sprite numbers, frames, pixel positions, sizes and colours (0x00BBGGRR)
// are ints; angles (degrees), zooms, alpha and the frame rate are floats.
// Every float that becomes an int saturates (NaN gives 0). Sprite numbers
// outside 0..65535 draw nothing and their queries answer 0; font slots are
// clamped to 0..31. Nothing is done before start-up creates the back-end.
#pragma once

#include <cstdint>

#include "runtime/core/string_type.h"

// The font slot (0..31) that text is drawn with.
extern int32_t current_font;

// Drawing state.
// Frees the frame background (screen image 0) and clears the canvas to black.
void clear_screen();
// 0 draws plainly; below 0 blends and above 0 adds a x 255 (cut to 255) of
// each colour; textured polygons take |a|, at most 1, as their alpha.
void set_alpha_mode(float a);
void set_render_flag(int32_t flag);
void set_transparent_colour(int32_t colour);
void limit_fps(float fps);
int32_t is_fullscreen();
void set_viewport_rect(int32_t x, int32_t y, int32_t w, int32_t h);
void get_viewport_rect(float& x, float& y, float& w, float& h);
void get_viewport_rect_int(int32_t& x, int32_t& y, int32_t& w, int32_t& h);
void get_screen_size(float& w, float& h);
void get_screen_size_int(int32_t& w, int32_t& h);

// Sprites and frames.
void draw_sprite(int32_t sprite, int32_t x, int32_t y);
void draw_sprite_rotated(int32_t sprite, int32_t x, int32_t y, float angle);
void draw_sprite_rotozoom(int32_t sprite, int32_t x, int32_t y, float angle, float zoom);
void draw_sprite_stretched(int32_t sprite, int32_t x, int32_t y, int32_t w, int32_t h);
// Scaled about the sprite's centre: a w x h sprite at (x, y) becomes
// (w x zx) x (h x zy), moved up and left by half of what it grew.
void draw_sprite_zoomed(int32_t sprite, float x, float y, float zx, float zy);
void draw_anim_frame(int32_t sprite, int32_t frame, int32_t x, int32_t y);
void draw_anim_frame_rotozoom(int32_t sprite, int32_t frame, int32_t x, int32_t y, float angle, float zoom);
void draw_anim_frame_stretched(int32_t sprite, int32_t frame, int32_t x, int32_t y, int32_t w, int32_t h);
int32_t test_sprite_collision(int32_t a, int32_t ax, int32_t ay, int32_t b, int32_t bx, int32_t by);
int32_t test_anim_collision(int32_t a, int32_t frame_a, int32_t ax, int32_t ay, int32_t b, int32_t frame_b,
                            int32_t bx, int32_t by);
// The canvas rectangle becomes the sprite.
void grab_sprite(int32_t sprite, int32_t x, int32_t y, int32_t w, int32_t h);
// The canvas becomes the frame background.
void grab_background();
// Always 0 on this platform.
int32_t get_sprite_texture(int32_t sprite);
void get_sprite_size(float sprite, float& w, float& h);
void get_sprite_size_int(int32_t sprite, int32_t& w, int32_t& h);

// Lines, rectangles, pixels, polygons.
void draw_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour);
// Filled; a negative width or height extends left or up.
void draw_rect(int32_t x, int32_t y, int32_t w, int32_t h, int32_t colour);
void set_pixel(int32_t x, int32_t y, int32_t colour);
int32_t get_screen_pixel(int32_t x, int32_t y);
// sprite -1 for a polygon without texture.
void begin_polygon(int32_t sprite);
void add_polygon_vertex(int32_t x, int32_t y, int32_t tx, int32_t ty, int32_t colour);
void end_polygon();

// Text and fonts.
void set_font(int32_t index);
void get_font_size(float& w, float& h);
void get_font_size_int(int32_t& w, int32_t& h);
void print_text(const String& text, float x, float y);
void print_number(float value, float x, float y);

// Saving pictures: PNG for names ending in ".png", else 24-bit BMP. 1 or 0.
int32_t save_screen(const String& name);
int32_t save_sprite(const String& name, int32_t sprite);
