// The text model reader on untrusted text, read from a memory block.
#include <cstdint>
#include <memory>

#include "engine3d/rainbows3d.h"
#include "fuzz_scratch_folder.h"
#include "runtime/files/memory_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  const InScratchFolder in_scratch;
  static const uint8_t none = 0;
  MemoryFile block(size ? data : &none, static_cast<int32_t>(size));
  auto mesh = std::make_unique<MeshObjectX>();
  mesh->load_ddd(block.name());
  mesh->build_material_list();
  return 0;
}
