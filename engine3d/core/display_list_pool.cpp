// The lists given back by meshes (see display_list_pool.h).
#include "engine3d/core/display_list_pool.h"

#include "render/pipeline/render_state.h"

namespace {

struct Pool {
  GrowableArray<int32_t> ids{128, 512};
  uint32_t generation = 0;
};

// The given-back lists of the pipeline's current generation. Never
// destroyed (meshes may go after the other statics at exit), and made
// without allocating: the first mesh compiled asks nothing of the system.
GrowableArray<int32_t>& pool() {
  static union Holder {
    Pool pool;
    Holder() : pool() {}
    ~Holder() {}
  } holder;
  Pool& given_back = holder.pool;
  if (given_back.generation != render_state.list_generation) {
    given_back.ids.count = 0;
    given_back.generation = render_state.list_generation;
  }
  return given_back.ids;
}

bool current(uint32_t generation) { return generation == render_state.list_generation; }

bool names_a_list(int32_t id) { return id >= 0 && id < render_state.list_count; }

// A list the pool has no room for is dropped: its number is not taken
// again until a reset of the pipeline drops every list.
void give_back(int32_t id) { pool().try_append(id, Growth::lengthening); }

}  // namespace

void assign_display_lists(GrowableArray<int32_t>& ids, uint32_t& generation, int32_t n) {
  if (n < 0) n = 0;
  if (!current(generation)) ids.count = 0;
  generation = render_state.list_generation;
  int32_t kept = 0;
  for (int32_t i = 0; i < ids.count; ++i) {
    const int32_t id = ids.data[i];
    if (!names_a_list(id)) continue;
    if (kept < n) ids.data[kept++] = id;
    else give_back(id);
  }
  ids.count = kept;
  if (kept == n || !ids.try_reserve(n)) return;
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
}

void give_back_display_lists(GrowableArray<int32_t>& ids, uint32_t generation) {
  if (current(generation)) {
    for (int32_t i = 0; i < ids.count; ++i) {
      if (names_a_list(ids.data[i])) give_back(ids.data[i]);
    }
  }
  ids.count = 0;
}

int32_t current_display_list(const GrowableArray<int32_t>& ids, uint32_t generation, int32_t index) {
  if (!current(generation) || index < 0 || index >= ids.count) return -1;
  return ids.data[index];
}

int32_t given_back_display_list_count() { return pool().count; }
