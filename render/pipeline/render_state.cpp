// The global render state and the commands that set its targets, switches
// and viewport.
#include "render/pipeline/render_state.h"

#include "runtime/core/load_budget.h"

// Constant-initialized, so dynamic initializers elsewhere find it ready; its pipeline holds the
// address of the rasterizer inside this same object.
constinit RenderState render_state;

namespace {

// Releases every display list, last first, and the array that holds them;
// the numbers handed out so far name nothing from now on.
void release_display_lists() {
  // Advances even when no list exists, so a number from before a reset can be told from an equal
  // one handed out later.
  ++render_state.list_generation;
  if (render_state.lists != nullptr) {
    // Runs over the capacity, not the count; an entry never recorded into holds null arrays, for
    // which release does nothing. MeshBuffer has no destructor, so delete[] alone would leak the
    // vertex and index arrays.
    for (int32_t i = render_state.list_capacity - 1; i >= 0; --i) render_state.lists[i].release();
    load_refund(render_state.list_capacity * static_cast<int64_t>(sizeof(MeshBuffer)));
    delete[] render_state.lists;
    render_state.lists = nullptr;
    render_state.list_capacity = 0;
  }
  render_state.list_count = 0;
}

int32_t clamp_to(int64_t v, int32_t limit) {
  if (v < 0) return 0;
  return v > limit ? limit : static_cast<int32_t>(v);
}

// Keeps the clip rectangle inside the bound buffers.
void cut_clip_to_buffers() {
  swr::IRasterizer& r = render_state.rasterizer;
  // The right and bottom bounds are exclusive, so they may equal pitch and rows. With pitch 320,
  // columns 400 to 500 become 320 to 320, an empty range.
  r.clip_x0 = clamp_to(r.clip_x0, render_state.pitch);
  r.clip_x1 = clamp_to(r.clip_x1, render_state.pitch);
  r.clip_y0 = clamp_to(r.clip_y0, render_state.rows);
  r.clip_y1 = clamp_to(r.clip_y1, render_state.rows);
}

}  // namespace

RenderState::~RenderState() { release_display_lists(); }

void reset_render_state(uint16_t* color_buffer, int16_t* depth_buffer, int32_t pitch, int32_t rows) {
  render_state.color_key = DEFAULT_COLOR_KEY;
  render_state.color_key_enabled = 1;
  render_state.open_list = -1;
  render_state.depth_buffer = depth_buffer;
  render_state.color_buffer = color_buffer;
  render_state.pitch = pitch < 0 ? 0 : pitch;
  render_state.rows = rows < 0 ? 0 : rows;
  render_state.depth_test = 0;
  release_display_lists();
  render_state.rasterizer.subdivide = 0;
  // Needs the new pitch and rows stored above. It only narrows: a clip edge at 320 stays there
  // when the pitch grows to 640, until set_viewport runs.
  cut_clip_to_buffers();
}

// The clip rectangle is not cut again here, so the new buffers must hold the pitch and rows
// already set.
void bind_render_buffers(uint16_t* color_buffer, int16_t* depth_buffer) {
  render_state.color_buffer = color_buffer;
  render_state.depth_buffer = depth_buffer;
}

void set_color_key(uint16_t key, uint8_t enabled) {
  render_state.color_key = key;
  render_state.color_key_enabled = enabled;
}

void bind_texture(uint16_t* texels, int32_t width, int32_t height) {
  if (texels == nullptr || width < 1 || height < 1) {
    texels = nullptr;
    width = height = 0;
  }
  render_state.texture = texels;
  render_state.texture_width = width;
  render_state.texture_height = height;
}

void set_depth_test(int32_t flag) { render_state.depth_test = flag != 0 ? 1 : 0; }

int32_t get_depth_test() { return render_state.depth_test; }

void set_cull_face(int32_t face) {
  render_state.pipeline.set_cull_mode(face == 1028 ? 2 : face == 1029 ? 1 : 0);
}

void set_viewport(int32_t x, int32_t y, int32_t width, int32_t height) {
  render_state.pipeline.set_viewport(x, y, width, height);
  swr::IRasterizer& r = render_state.rasterizer;
  // Starts from the arguments rather than the old rectangle, so the clip can widen again. x = -10
  // with width 100 gives columns 0 to 89.
  r.clip_x0 = clamp_to(x, INT32_MAX);
  r.clip_y0 = clamp_to(y, INT32_MAX);
  r.clip_x1 = clamp_to(int64_t{x} + width, INT32_MAX);
  r.clip_y1 = clamp_to(int64_t{y} + height, INT32_MAX);
  cut_clip_to_buffers();
}

Canvas* notify_canvas_resize(Canvas* canvas) { return canvas; }

void notify_canvas_release() {}
