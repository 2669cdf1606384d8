// Display lists: numbered meshes recorded by draw_vertex_array while a list
// is open and drawn later by call_display_lists. A list is named by its index
// in render_state.lists; numbers outside 0 .. list_count - 1 (never
// allocated, or dropped by a reset since) are ignored.
//
// The table grows as a list that its callers lengthen (growable_array.h):
// a quarter of its capacity or more at a time, the lists moving into the new
// block with their storage, never copied. When the new block cannot be had
// the table stays as it was and no list is added.
#include <cstddef>
#include <new>
#include <utility>

#include "render/pipeline/render_state.h"
#include "runtime/core/growable_array.h"
#include "runtime/core/load_budget.h"

int32_t alloc_display_lists(int32_t n) {
  RenderState& s = render_state;
  const int32_t first = s.list_count;
  const int64_t needed = int64_t{first} + n;
  if (n < 0 || needed > INT32_MAX) return first;
  if (needed < s.list_capacity) {
    s.list_count = static_cast<int32_t>(needed);
    return first;
  }
  const int64_t capacity =
      growable_capacity(needed, s.list_capacity, s.list_step, s.list_first_capacity, Growth::lengthening);
  if (capacity > INT32_MAX) return first;
  // The table is charged to the current load budget, as its lists' arrays are.
  const int64_t bytes = capacity * static_cast<int64_t>(sizeof(MeshBuffer));
  if (!load_charge(bytes)) return first;
  MeshBuffer* block = new (std::nothrow) MeshBuffer[static_cast<size_t>(capacity)];
  if (block == nullptr) {
    load_refund(bytes);
    load_out_of_memory();
    return first;
  }
  for (int32_t i = 0; i < first; ++i) block[i] = std::exchange(s.lists[i], MeshBuffer{});
  if (s.lists) load_refund(s.list_capacity * static_cast<int64_t>(sizeof(MeshBuffer)));
  delete[] s.lists;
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
