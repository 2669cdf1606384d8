// The world loader over files taken from untrusted bytes: the input is cut
// at every "@@@@" into the world file "w" and the files "f1" .. "f7" beside
// it, which the world may list as models and pictures. Memory stays in
// proportion to the input's bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "engine3d/media/world_file.h"
#include "fuzz_memory_limit.h"
#include "fuzz_scratch_folder.h"
#include "render/pipeline/render_state.h"
#include "runtime/files/resource_resolver.h"

namespace {

constexpr int kMaxFiles = 8;

std::string file_name(int i) { return i == 0 ? "w" : "f" + std::to_string(i); }

void write_file(const std::string& name, const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(name.c_str(), "wb");
  if (!file) std::abort();
  if (size) std::fwrite(data, size, 1, file);
  std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 14)) return 0;
  const InScratchFolder in_scratch;
  if (!asset_resolver) create_resource_resolvers();
  int files = 0;
  size_t start = 0;
  for (size_t at = 0; files < kMaxFiles - 1 && at + 4 <= size; ++at) {
    if (std::memcmp(data + at, "@@@@", 4) != 0) continue;
    write_file(file_name(files++), data + start, at - start);
    start = at + 4;
    at += 3;
  }
  write_file(file_name(files++), data + start, size - start);

  reset_render_state(nullptr, nullptr, 0, 0);
  const MemoryLimit limit(size, WORLD_FUZZ_RULE);
  auto slot = std::make_unique<ObjectSlot>();
  load_world_file("w", *slot, 0x8000FF, "w");
  for (int i = 0; i < files; ++i) std::remove(file_name(i).c_str());
  return 0;
}
