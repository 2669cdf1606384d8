// Image16 storage: allocation, freeing, copies and the transpose.
#include "runtime/media/image16.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "render/pipeline/render_state.h"
#include "runtime/core/load_budget.h"

void Image16::free_pixels() {
  free_array(pixels);
  free_array(row_flags);
  pixels = nullptr;
  row_flags = nullptr;
  width = height = 0;
  has_key = 0;
}

bool Image16::allocate(int32_t w, int32_t h) {
  free_pixels();
  if (w <= 0 || h <= 0) return false;
  const int64_t bytes = int64_t{w} * h * 2;
  if (bytes <= INT32_MAX) {
    pixels = static_cast<uint16_t*>(alloc_array(static_cast<int32_t>(bytes)));
    row_flags = static_cast<uint8_t*>(alloc_array(h));
  }
  if (pixels == nullptr || row_flags == nullptr) {
    // A load says in its own line that the memory was not there.
    if (!current_load_budget()) std::printf("Out of memory\n");
    free_pixels();
    return false;
  }
  width = w;
  height = h;
  return true;
}

void Image16::copy_from(const Image16& other) {
  if (&other == this) return;
  free_pixels();
  key_color = other.key_color;
  if (other.pixels == nullptr) {
    width = other.width;  // a size without pixels stays that
    height = other.height;
    return;
  }
  if (!allocate(other.width, other.height)) return;
  std::memcpy(pixels, other.pixels, static_cast<size_t>(width) * height * 2);
  std::memcpy(row_flags, other.row_flags, static_cast<size_t>(height));
  has_key = other.has_key;
}

void Image16::transpose() {
  if (pixels == nullptr) return;
  const int32_t w = width;  // old size; the new image is h x w
  const int32_t h = height;
  Image16 turned;
  if (!turned.allocate(h, w)) {
    free_pixels();
    return;
  }
  // New row k is old column k. A pixel stays a key pixel when its old row
  // was flagged, so the new flag of row k is set when such a pixel lands in it.
  for (int32_t k = 0; k < w; ++k) {
    uint16_t* out = turned.pixels + static_cast<size_t>(k) * h;
    uint8_t flag = 0;
    for (int32_t j = 0; j < h; ++j) {
      const uint16_t p = pixels[static_cast<size_t>(j) * w + k];
      out[j] = p;
      flag |= has_key && row_flags[j] && p == key_color;
    }
    turned.row_flags[k] = flag;
  }
  std::swap(pixels, turned.pixels);
  std::swap(row_flags, turned.row_flags);
  width = h;
  height = w;
}
