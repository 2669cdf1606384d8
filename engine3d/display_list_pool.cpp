// The lists given back by meshes (see display_list_pool.h).
#include "engine3d/display_list_pool.h"

#include "render/pipeline/render_state.h"

namespace {

// Never destroyed: meshes may go after the other statics at exit.
GrowableArray<int32_t>& pool() {
  static GrowableArray<int32_t>* const ids = new GrowableArray<int32_t>(128, 512);
  return *ids;
}

bool names_a_list(int32_t id) { return id >= 0 && id < render_state.list_count; }

}  // namespace

void assign_display_lists(GrowableArray<int32_t>& ids, int32_t n) {
  if (n < 0) n = 0;
  int32_t kept = 0;
  for (int32_t i = 0; i < ids.count; ++i) {
    const int32_t id = ids.data[i];
    if (!names_a_list(id)) continue;
    if (kept < n) ids.data[kept++] = id;
    else pool().append(id);
  }
  ids.count = kept;
  if (kept == n) return;
  ids.reserve(n);
  GrowableArray<int32_t>& spare = pool();
  while (ids.count < n && spare.count > 0) {
    const int32_t id = spare.data[--spare.count];
    if (names_a_list(id)) ids.data[ids.count++] = id;
  }
  const int32_t missing = n - ids.count;
  if (missing == 0) return;
  const int32_t first = alloc_display_lists(missing);
  // The pipeline added nothing: its numbers from `first` on are the next
  // mesh's, so the mesh keeps only the lists it has.
  if (render_state.list_count - first < missing) return;
  for (int32_t i = 0; i < missing; ++i) ids.data[ids.count++] = first + i;
  // Given-back numbers from before a reset of the pipeline may now name the
  // new lists: they go.
  int32_t still = 0;
  for (int32_t i = 0; i < spare.count; ++i) {
    if (spare.data[i] < first) spare.data[still++] = spare.data[i];
  }
  spare.count = still;
}

void give_back_display_lists(GrowableArray<int32_t>& ids) {
  for (int32_t i = 0; i < ids.count; ++i) {
    if (ids.data[i] >= 0) pool().append(ids.data[i]);
  }
  ids.count = 0;
}

int32_t given_back_display_list_count() { return pool().count; }
