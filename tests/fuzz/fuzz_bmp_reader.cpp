// Fuzzes the BMP reader over memory blocks.
#include <cstddef>
#include <cstdint>

#include "fuzz_picture.h"
#include "runtime/files/memory_files.h"
#include "runtime/media/rgba_buffer.h"

namespace {

bool declares_huge_picture(const uint8_t* data, size_t size) {
  // The fields read below end at byte 22 + 4 = 26.
  if (size < 26) return false;
  int64_t width, height;
  // A header size of 12 means the core header with unsigned 16-bit sides; otherwise the sides are
  // signed 32-bit, where a negative height means rows from the top down.
  if (fuzz_le32(data + 14) == 12) {
    width = data[18] | data[19] << 8;
    height = data[20] | data[21] << 8;
  } else {
    width = static_cast<int32_t>(fuzz_le32(data + 18));
    height = static_cast<int32_t>(fuzz_le32(data + 22));
  }
  // In 64 bits the largest product, 2^31 * 2^31 = 2^62, still fits.
  return fuzz_abs(width) * fuzz_abs(height) > kFuzzMaxPixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > INT32_MAX || declares_huge_picture(data, size)) return 0;
  MemoryFile file(data, static_cast<int32_t>(size));
  RgbaBuffer picture;
  if (picture.load_bmp(file.name(), 0x8000FF)) {
    fuzz_check_picture(picture);
  } else if (picture.bytes || picture.width || picture.capacity) {
    __builtin_trap();  // a failure leaves the buffer empty
  }
  return 0;
}
