#include "runtime/media/rgba_buffer.h"

#include <cstring>
#include <new>

bool RgbaBuffer::resize(int32_t w, int32_t h) {
  if (w < 1 || h < 1 || w > kMaxPictureSide || h > kMaxPictureSide) {
    release();
    return false;
  }
  int32_t needed = w * h * 4;  // at most 2^30
  if (capacity < needed) {
    release();
    bytes = new (std::nothrow) uint8_t[static_cast<size_t>(needed)];
    if (!bytes) return false;
    capacity = needed;
  }
  width = w;
  height = h;
  std::memset(bytes, 0, static_cast<size_t>(needed));
  return true;
}

void RgbaBuffer::release() {
  delete[] bytes;
  bytes = nullptr;
  width = 0;
  height = 0;
  capacity = 0;
}

void RgbaBuffer::double_size() {
  if (!bytes || width * 2 > kMaxPictureSide || height * 2 > kMaxPictureSide) return;
  int32_t w = width * 2, h = height * 2;
  uint8_t* doubled = new (std::nothrow) uint8_t[static_cast<size_t>(w) * h * 4];
  if (!doubled) return;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) std::memcpy(doubled + (static_cast<size_t>(y) * w + x) * 4, pixel(x / 2, y / 2), 4);
  }
  delete[] bytes;
  bytes = doubled;
  width = w;
  height = h;
  capacity = w * h * 4;
}
