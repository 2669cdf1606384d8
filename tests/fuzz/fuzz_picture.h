// What the picture readers' fuzz targets share. They skip inputs that
// declare pictures of more than 4 million pixels: such a picture is valid,
// but clearing and filling it takes long enough to stall a short run. The
// readers' own limits (sides of 16384) are tested by the unit tests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/media/rgba_buffer.h"

constexpr int64_t kFuzzMaxPixels = int64_t{1} << 22;

inline int64_t fuzz_abs(int64_t v) { return v < 0 ? -v : v; }

inline uint32_t fuzz_le32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline uint32_t fuzz_be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

// Reads every byte of a decoded picture, so that a buffer smaller than its
// size shows under the address sanitizer.
inline void fuzz_check_picture(const RgbaBuffer& picture) {
  uint32_t sum = 0;
  for (int32_t i = 0; i < picture.width * picture.height * 4; ++i) sum += picture.bytes[i];
  if (picture.width < 1 || picture.height < 1 || sum == 0xFFFFFFFFu) __builtin_trap();
}
