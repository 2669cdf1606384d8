// The text model reader on untrusted text, read from a memory block, and the
// compile of what it read; memory in proportion to the bytes.
#include <cstdint>
#include <memory>

#include "engine3d/core/rainbows3d.h"
#include "fuzz_memory_limit.h"
#include "fuzz_scratch_folder.h"
#include "render/pipeline/render_state.h"
#include "runtime/files/memory_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  const InScratchFolder in_scratch;
  reset_render_state(nullptr, nullptr, 0, 0);
  const MemoryLimit limit(size, MODEL_BYTES_PER_INPUT_BYTE, MODEL_MEMORY_CONSTANT);
  static const uint8_t none = 0;
  MemoryFile block(size ? data : &none, static_cast<int32_t>(size));
  auto mesh = std::make_unique<MeshObjectX>();
  if (!mesh->load_ddd(block.name())) return 0;
  mesh->build_material_list();
  if (mesh->try_compile()) mesh->compute_bounding_spheres();
  return 0;
}
