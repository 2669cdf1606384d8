// The resource resolver over a program file with whatever is appended to it,
// read from disk and from a memory block, members kept and extracted.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "fuzz_scratch_folder.h"
#include "runtime/core/load_budget.h"
#include "runtime/files/extraction_folder.h"
#include "runtime/files/file_stream.h"
#include "runtime/files/memory_files.h"
#include "runtime/files/resource_resolver.h"

namespace {

void read_all(const char* name) {
  FileStream stream;
  if (!stream_open(stream, name)) std::abort();  // an answered name must open
  static uint8_t buffer[4096];
  for (int32_t left = stream.size; left > 0; left -= 4096) {
    stream_read(stream, buffer, left < 4096 ? left : 4096);
  }
}

void resolve_all(ResourceResolver& context) {
  // A member is unpacked only inside a load.
  const LoadScope load(LoadRule{256, int64_t{64} << 20});
  char out[1024];
  for (const char* name : {"a", "dir/HELLO.TXT"}) {
    for (const int32_t keep : {1, 0}) {
      if (resolve_resource(&context, name, out, keep)) read_all(out);
    }
  }
  context.reset();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const InScratchFolder in_scratch;
  std::FILE* program = std::fopen("program", "wb");
  if (!program) std::abort();
  if (size) std::fwrite(data, size, 1, program);
  std::fclose(program);

  auto context = std::make_unique<ResourceResolver>();
  std::strcpy(context->archive_path, "program");
  resolve_all(*context);

  static const uint8_t none = 0;
  MemoryFile block(size ? data : &none, static_cast<int32_t>(size));
  std::strcpy(context->archive_path, block.name());
  resolve_all(*context);
  remove_extraction_folder();
  return 0;
}
