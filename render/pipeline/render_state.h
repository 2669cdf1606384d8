// The render state: every setting of the fixed-point pipeline in one global
// record, and the commands that change it.
//
// The colour buffer (RGB565) and the depth buffer (int16, smaller is nearer)
// are borrowed from the canvas: `pitch` pixels per row, `rows` rows, never
// freed here. Matrices are 16.16 (fixed_matrix.h); the modelview stack holds
// 16 entries, the current one at `stack_top`. The commands take OpenGL's
// values: faces 1028 front and 1029 back, matrices column-major for
// multiply_matrix, primitives 4 triangles, 5 strip, 6 fan.
//
// Every command runs on the main thread; the pipeline is not reentrant.
#pragma once

#include <cstdint>

#include "render/pipeline/fixed_matrix.h"
#include "render/pipeline/mesh_buffer.h"
#include "render/pipeline/rasterizer.h"
#include "render/pipeline/vertex_pipeline.h"

constexpr uint16_t DEFAULT_COLOR_KEY = 0xF810;
constexpr int32_t MODELVIEW_DEPTH = 16;

struct RenderState {
  int16_t* depth_buffer = nullptr;
  uint16_t* color_buffer = nullptr;
  int32_t pitch = 0;  // pixels per row of both buffers
  int32_t rows = 0;   // rows of both buffers
  swr::RasterizerSubdivAffine rasterizer;
  VertexPipeline pipeline;
  FixedMatrix projection{};
  FixedMatrix modelview_stack[MODELVIEW_DEPTH]{};
  FixedMatrix combined{};  // projection x top, computed at each draw
  int32_t light_direction[3]{};
  int32_t lighting = 0;
  int32_t depth_test = 0;
  int32_t stack_top = 0;
  int32_t open_list = -1;  // display list being recorded, -1 none
  MeshBuffer* lists = nullptr;  // made with array new, list_capacity entries
  int32_t list_count = 0;
  int32_t list_capacity = 0;
  int32_t list_step = 128;
  int32_t list_first_capacity = 512;
  // Counts the times every display list was dropped (reset, exit): a list
  // number holds only in the generation it was handed out in.
  uint32_t list_generation = 0;
  uint16_t* texture = nullptr;  // RGB565 texels, row-major; null = none
  uint16_t color_key = 0;
  uint8_t color_key_enabled = 0;
  int32_t texture_width = 0;
  int32_t texture_height = 0;

  constexpr RenderState() : pipeline(&rasterizer) {}
  ~RenderState();  // releases the display lists at exit
  RenderState(const RenderState&) = delete;
  RenderState& operator=(const RenderState&) = delete;
};

extern RenderState render_state;

// Render targets. reset_render_state binds new buffers, sets the colour key
// 0xF810 with its switch on, turns the depth test off, closes and frees every
// display list and takes triangles to the affine fill path; matrices, the
// texture and lighting keep their values, the clip rectangle is cut to the
// new buffers.
void reset_render_state(uint16_t* color_buffer, int16_t* depth_buffer, int32_t pitch, int32_t rows);
// Points the state at the buffers again; pitch and rows stay.
void bind_render_buffers(uint16_t* color_buffer, int16_t* depth_buffer);

// Texels equal to `key` are not drawn while `enabled` is set.
void set_color_key(uint16_t key, uint8_t enabled);
// Binds texels without copying them; null texels or a width or height below
// 1 mean no texture.
void bind_texture(uint16_t* texels, int32_t width, int32_t height);
void set_depth_test(int32_t flag);
int32_t get_depth_test();
// 1028 culls with mode 2, 1029 with mode 1, anything else draws both windings.
void set_cull_face(int32_t face);

// The modelview stack. push_matrix with all 16 entries in use and pop_matrix
// at entry 0 do nothing.
void load_identity();
void push_matrix();
void pop_matrix();
// top := top x M, M given as 16 floats in column-major order.
void multiply_matrix(const float m[16]);
// The top := the view from eye towards centre with the given up direction.
void look_at(float eye_x, float eye_y, float eye_z, float centre_x, float centre_y, float centre_z, float up_x,
             float up_y, float up_z);

// Projections: the bounds of set_ortho are whole numbers.
void set_ortho(int32_t left, int32_t right, int32_t bottom, int32_t top, float near, float far);
void set_frustum(float left, float right, float bottom, float top, float near, float far);
void set_perspective(float fov_y_degrees, float aspect, float near, float far);

// The pipeline's viewport (passed on unchanged) and the rasterizer's clip
// rectangle, cut to 0 below and to the bound buffers above.
void set_viewport(int32_t x, int32_t y, int32_t width, int32_t height);

// Hooks around the canvas buffers; they do nothing.
struct Canvas;
Canvas* notify_canvas_resize(Canvas* canvas);
void notify_canvas_release();

// Arrays of the canvas and image buffers: null when the memory is not there
// or the byte count is negative.
void* alloc_array(int32_t bytes);
void* alloc_zeroed_array(int32_t bytes);
void free_array(void* array);  // nothing for null

// Draws a float vertex array into the bound buffers, or records it into the
// open display list: primitive 4 triangles, 5 strip, 6 fan; per vertex x, y,
// [z], [nx, ny, [nz]], u, v, then r, g, b, a when has_color or color_slots is
// set. A negative count, or a missing array with a positive count, is
// ignored.
void draw_vertex_array(int32_t primitive, int32_t count, const float* data, int32_t has_z, int32_t has_normal,
                       int32_t has_uv, int32_t has_color, int32_t color_slots);
// Test seam: when set, every draw_vertex_array call is handed to it first,
// arguments unchanged.
using DrawVertexArrayObserver = void (*)(int32_t primitive, int32_t count, const float* data, int32_t has_z,
                                         int32_t has_normal, int32_t has_uv, int32_t has_color, int32_t color_slots);
extern DrawVertexArrayObserver draw_vertex_array_observer;

// Display lists. alloc_display_lists makes room for n more and answers the
// number of the first (the old list count; with no room to be had the count
// stays and no list is added); the lists live until the next
// reset_render_state, which starts a new list generation. begin_display_list
// empties list n and records every following draw_vertex_array into it (the
// last one stays, in storage of its size) until end_display_list. Numbers
// that do not name an existing list are ignored.
int32_t alloc_display_lists(int32_t n);
void begin_display_list(int32_t list);
void end_display_list();
// Draws lists first .. first + count - 1 in order with the current state.
void call_display_lists(int32_t first, int32_t count);
