/*
 * Sizes, reuses, frees and doubles a picture's pixel array, passing each allocation and release
 * through one pair of helpers that keeps the load budget's charge in step. After reuse, capacity
 * may exceed what width and height need.
 */
#include "runtime/media/rgba_buffer.h"

#include <cstring>
#include <new>

#include "runtime/core/load_budget.h"

namespace {

// Pictures start on a cache line, so that wide stores of whole rows do not
// straddle lines.
constexpr std::align_val_t kPictureAlignment{64};

// Pictures are charged to the current load budget while they are held.
uint8_t* allocate_picture(size_t n) {
  if (!load_take(n)) return nullptr;
  auto* bytes = static_cast<uint8_t*>(::operator new[](n, kPictureAlignment, std::nothrow));
  load_taken(bytes, n);
  return bytes;
}
void free_picture(uint8_t* bytes) {
  if (!bytes) return;
  load_given_back(bytes);
  ::operator delete[](bytes, kPictureAlignment);
}

}  // namespace

bool RgbaBuffer::resize(int32_t w, int32_t h) {
  if (!set_size(w, h)) return false;
  std::memset(bytes, 0, static_cast<size_t>(w * h * 4));
  return true;
}

bool RgbaBuffer::set_size(int32_t w, int32_t h) {
  if (w < 1 || h < 1 || w > kMaxPictureSide || h > kMaxPictureSide) {
    release();
    return false;
  }
  int32_t needed = w * h * 4;  // at most 2^30
  if (capacity < needed) {
    // The old array goes first, so both are never charged at once; its pixels are lost even if the
    // new allocation fails.
    release();
    bytes = allocate_picture(static_cast<size_t>(needed));
    if (!bytes) return false;
    capacity = needed;
  }
  width = w;
  height = h;
  return true;
}

void RgbaBuffer::release() {
  free_picture(bytes);
  bytes = nullptr;
  width = 0;
  height = 0;
  capacity = 0;
}

void RgbaBuffer::double_size() {
  if (!bytes || width * 2 > kMaxPictureSide || height * 2 > kMaxPictureSide) return;
  int32_t w = width * 2, h = height * 2;
  // Old and new arrays are both held until the copy ends, and a refusal leaves the picture
  // unchanged.
  uint8_t* doubled = allocate_picture(static_cast<size_t>(w) * h * 4);
  if (!doubled) return;
  for (int32_t y = 0; y < h; ++y) {
    // Integer halving repeats each source pixel: columns 6 and 7 both read column 3.
    for (int32_t x = 0; x < w; ++x) std::memcpy(doubled + (static_cast<size_t>(y) * w + x) * 4, pixel(x / 2, y / 2), 4);
  }
  free_picture(bytes);
  bytes = doubled;
  width = w;
  height = h;
  capacity = w * h * 4;
}
