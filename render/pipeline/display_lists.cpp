// Display lists: numbered meshes recorded by draw_vertex_array while a list
// is open and drawn later by call_display_lists. A list is named by its index
// in render_state.lists; numbers outside 0 .. list_count - 1 (never
// allocated, or dropped by a reset since) are ignored.
#include <cstddef>
#include <new>

#include "render/pipeline/render_state.h"

int32_t alloc_display_lists(int32_t n) {
  RenderState& s = render_state;
  const int32_t first = s.list_count;
  const int64_t needed = int64_t{first} + n;
  if (n < 0 || needed > INT32_MAX) return first;
  if (needed < s.list_capacity) {
    s.list_count = static_cast<int32_t>(needed);
    return first;
  }
  const int64_t step = s.list_step > 0 ? s.list_step : 1;
  const int64_t capacity = needed <= s.list_first_capacity ? s.list_first_capacity : (needed / step + 1) * step;
  if (capacity > INT32_MAX) return first;
  MeshBuffer* block = new (std::nothrow) MeshBuffer[static_cast<size_t>(capacity)];
  if (block == nullptr) return first;
  for (int32_t i = 0; i < first; ++i) block[i].copy_from(s.lists[i]);
  if (s.lists != nullptr) {
    for (int32_t i = s.list_capacity - 1; i >= 0; --i) s.lists[i].release();
    delete[] s.lists;
  }
  s.lists = block;
  s.list_capacity = static_cast<int32_t>(capacity);
  s.list_count = static_cast<int32_t>(needed);
  return first;
}

void begin_display_list(int32_t list) {
  if (list < 0 || list >= render_state.list_count) return;
  render_state.lists[list].vertex_count = 0;
  render_state.lists[list].index_count = 0;
  render_state.open_list = list;
}

void end_display_list() { render_state.open_list = -1; }

void call_display_lists(int32_t first, int32_t count) {
  int64_t end = int64_t{first} + count;
  if (end > render_state.list_count) end = render_state.list_count;
  for (int64_t list = first < 0 ? 0 : first; list < end; ++list) render_state.lists[list].draw();
}
