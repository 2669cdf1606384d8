// The array allocator of the canvas and image buffers and the display lists.
// A failed allocation answers null, so every caller can report it and stay
// consistent. The arrays are charged to the current load budget: a picture
// or a display list a load makes keeps within it.
#include <cstring>

#include "render/pipeline/render_state.h"
#include "runtime/core/load_budget.h"

void* alloc_array(int32_t bytes) {
  if (bytes < 0) return nullptr;
  return load_allocate(static_cast<size_t>(bytes));
}

void* alloc_zeroed_array(int32_t bytes) {
  void* array = alloc_array(bytes);
  if (array != nullptr) std::memset(array, 0, static_cast<size_t>(bytes));
  return array;
}

void free_array(void* array) { load_release(array); }
