// Fuzzes the PNG reader over memory blocks.
#include <cstddef>
#include <cstdint>

#include "fuzz_memory_limit.h"
#include "fuzz_picture.h"
#include "runtime/files/memory_files.h"
#include "runtime/media/rgba_buffer.h"

// Serves the input as an in-memory file, decodes it under a memory limit tied to its size, and
// checks the picture only when the reader accepts it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // MemoryFile takes an int32_t length, so a larger size would not survive the cast.
  if (size > INT32_MAX) return 0;
  MemoryFile file(data, static_cast<int32_t>(size));
  const MemoryLimit limit(size, PICTURE_FUZZ_RULE);
  const LoadScope load(PICTURE_LOAD_RULE);
  RgbaBuffer picture;
  if (picture.load_png(file.name(), 0x8000FF)) fuzz_check_picture(picture);
  return 0;
}
