// Fuzzes the PNG reader over memory blocks.
#include <cstddef>
#include <cstdint>

#include "fuzz_picture.h"
#include "runtime/files/memory_files.h"
#include "runtime/media/rgba_buffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > INT32_MAX) return 0;
  // The header chunk's width and height follow the 8-byte signature.
  if (size >= 24 && uint64_t{fuzz_be32(data + 16)} * fuzz_be32(data + 20) > uint64_t{kFuzzMaxPixels}) return 0;
  MemoryFile file(data, static_cast<int32_t>(size));
  RgbaBuffer picture;
  if (picture.load_png(file.name(), 0x8000FF)) fuzz_check_picture(picture);
  return 0;
}
