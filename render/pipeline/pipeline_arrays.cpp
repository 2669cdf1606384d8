// The array allocator of the canvas and image buffers. A failed allocation
// answers null, so every caller can report it and stay consistent.
#include <cstring>
#include <new>

#include "render/pipeline/render_state.h"

void* alloc_array(int32_t bytes) {
  if (bytes < 0) return nullptr;
  return new (std::nothrow) uint8_t[static_cast<size_t>(bytes)];
}

void* alloc_zeroed_array(int32_t bytes) {
  void* array = alloc_array(bytes);
  if (array != nullptr) std::memset(array, 0, static_cast<size_t>(bytes));
  return array;
}

void free_array(void* array) { delete[] static_cast<uint8_t*>(array); }
