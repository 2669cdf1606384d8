// What the picture readers' fuzz targets share: a decoded picture is read
// byte for byte and converted as a loader converts it, and what the reader
// held stays within the pictures' rule (fuzz_memory_limit.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/core/load_rules.h"
#include "runtime/media/image16.h"
#include "runtime/media/rgba_buffer.h"

// Reads every byte of a decoded picture, so that a buffer smaller than its
// size shows under the address sanitizer, then converts it.
inline void fuzz_check_picture(const RgbaBuffer& picture) {
  uint32_t sum = 0;
  for (int32_t i = 0; i < picture.width * picture.height * 4; ++i) sum += picture.bytes[i];
  if (picture.width < 1 || picture.height < 1 || int64_t{picture.width} * picture.height > PICTURE_MOST_PIXELS ||
      sum == 0xFFFFFFFFu) {
    __builtin_trap();
  }
  Image16 image;
  image.convert_from_rgba(picture, 0x8000FF, nullptr);
  if (image.empty()) __builtin_trap();
}
