// The 3D commands of the game language: thin entries that turn a program's
// numbers into what the scene object (scene_3d) and the graphics back-end
// (graphics_backend) take, and hand back their answers. This header gives a
// program every cmd3d_ command: the transform and texture-mode commands,
// which the scene object's library holds, come with it (rainbows3d.h).
//
// Numbers arrive as floats. Where a slot, frame, index, count or mode is
// meant, the float is truncated toward zero to int32 (saturating; NaN gives
// 0); a colour becomes an unsigned 0x00BBGGRR value by truncation, a
// negative number wrapping to its two's complement (-1 gives 0xFFFFFFFF).
// Every slot, frame and face index is checked: one outside what the slot
// holds draws nothing and answers 0. Without a scene object (or back-end)
// the commands do nothing and answer 0.
//
// Kept between commands: the current textures A and B (sprite numbers, -1
// none, rainbows3d.h), the texture mode and the remembered cull mode, which
// the sprite command restores. With the project's debug setting on, the
// collision commands also request debug views of their query (which draw
// nothing on this platform). Main thread only.
#pragma once

#include <cstdint>

#include "engine3d/core/rainbows3d.h"
#include "runtime/core/number_array.h"
#include "runtime/core/record_array.h"
#include "runtime/core/string_type.h"

// The cull mode last set through cmd3d_set_culling or cmd3d_set_projection.
extern int32_t cmd3d_cull_mode;

// Views and projection.
void cmd3d_restore_2d_view();
// Perspective for the viewport (see Rainbows3D::set_projection), then no
// culling and no texture.
void cmd3d_set_projection(float near, float far, float fov_degrees);
void cmd3d_set_up_vector(float x, float y, float z);
int32_t cmd3d_set_camera(float eye_x, float eye_y, float eye_z, float target_x, float target_y, float target_z);
// 0 no culling, above 0 back faces, below 0 (and NaN) front faces.
void cmd3d_set_culling(float value);
void cmd3d_clear_depth_buffer();
// No screen projection is available: both answer 0 and leave the outputs
// alone. Screen y counts from the bottom line of the screen upwards.
int32_t cmd3d_world_to_screen(float x, float y, float z, float& out_x, float& out_y, float& out_z);
int32_t cmd3d_screen_to_world(float screen_x, float screen_y, float depth, float& out_x, float& out_y,
                              float& out_z);

// Building objects.
// The smoothing mode of later objects: int(mode) mod 3, with the sign of the mode.
void cmd3d_set_smoothing(float mode);
// A new object in the slot whose stream opens with a triangle strip.
void cmd3d_begin_object(float slot);
void cmd3d_add_vertex(float x, float y, float z, float u, float v, float colour);
void cmd3d_new_strip();
void cmd3d_end_object();

// Textures and drawing.
// Sprite numbers used as textures from now on, and selected at once.
void cmd3d_set_textures(float a, float b);
void cmd3d_draw_object(float slot, float frame);
void cmd3d_draw_object_frames(float slot, float frame, float second_frame, float factor, float flag);
// Widths and sizes are held to 1 .. 512 (NaN passes). These draw nothing on
// this platform.
void cmd3d_draw_line(float x1, float y1, float z1, float x2, float y2, float z2, float width, float colour);
void cmd3d_draw_point(float x, float y, float z, float size, float colour);
void cmd3d_draw_sprite(float sprite, float q1, float q2, float q3, float q4);
void cmd3d_draw_text(const String& text, float q1, float q2, float q3, float q4);

// Files. The path is resolved through the asset resolver (files on disk or
// members of the program's archive); a path that resolves to nothing, or
// does not fit 1024 bytes, leaves the slot untouched.
void cmd3d_load_object(const String& path, float slot);
// 1 when the slot's first mesh was written as a binary model, else 0.
int32_t cmd3d_save_object(const String& path, float slot);

// Collision queries against the slot's meshes as drawn under the current
// transform entry. The query shape is carried into the meshes' coordinates
// by the entry's rigid inverse, which undoes turns and moves but not a
// scale: under a scaled entry the queries do not see the meshes as drawn.
int32_t cmd3d_sphere_hits_object(float slot, float frame, float radius, float x, float y, float z);
// The box of the given full sizes, centred on (x, y, z), axis-aligned.
int32_t cmd3d_box_hits_object(float slot, float frame, float x, float y, float z, float width, float height,
                              float depth);
int32_t cmd3d_sphere_hits_box(float x, float y, float z, float radius, float width, float height, float depth);
float cmd3d_ray_hits_object(float slot, float frame, float x, float y, float z, float dx, float dy, float dz);

// Face readers. out becomes a 3 x 9 array: per vertex x, y, z, u, v (v as
// stored), material, nx, ny, nz of triangle `index` of the slot's meshes
// counted in order (frame `frame` of each); all 0 for an index no mesh has.
void cmd3d_get_face(float slot, float frame, float index, NumberArray<float>& out);
// The triangles of frame 0 of every mesh of the slot.
int32_t cmd3d_count_faces(float slot);

// The values as bytes (fill_byte_array), handed to the engine. An
// undimensioned or empty array ends the program with error 9.
void cmd3d_set_byte_array(NumberArray<float>& values);
// Dimensions a byte array as the runtime's record arrays are dimensioned.
void dim_byte_array(RecordArray<uint8_t>& bytes, int32_t s1, int32_t s2, int32_t s3, int32_t s4);
// One byte per element of the values' first dimension: value x 255 (in
// double precision), truncated and wrapped to 32 bits, its low 8 bits; so
// 0, 0.5 and 1 give 0, 127 and 255.
void fill_byte_array(RecordArray<uint8_t>& bytes, NumberArray<float>& values);

// The conversions the commands apply to numbers: whole numbers truncated
// toward zero (saturating, NaN 0); colours truncated and wrapped to 32 bits
// (NaN 0, beyond the 64-bit range its ends); line widths and point sizes
// held to 1 .. 512 (NaN passes).
int32_t command_whole(float value);
uint32_t command_colour(double value);
float command_line_width(float value);

// Entries with no effect on this platform; only their arguments are fixed.
void cmd3d_set_pointer_pair(void* pointer, int32_t value);
void cmd3d_set_spare_flag(float value);
void cmd3d_ignore_int_pair(float a, float b);
void cmd3d_ignore_nine_values(float a, float b, float c, float d, float e, float f, float g, float h, float i);
void cmd3d_ignore_pointer_and_pair(void* pointer, int32_t a, int32_t b);
void cmd3d_ignore_four_values(float q1, float q2, float q3, float q4);
void cmd3d_ignore_pointer_value(void* pointer, float value);
void cmd3d_ignore_pointer_value_b(void* pointer, float value);
int32_t cmd3d_answer_zero();
// With the debug setting on: the text and a line feed on standard output.
void debug_print_line(const char* text);
