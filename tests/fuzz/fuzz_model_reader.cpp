// A model reader on untrusted bytes, read from a memory block, and the
// compile of what it read; memory in proportion to the bytes. The loader
// tells the binary form from the text form by the bytes themselves, so one
// target serves both: fuzz_ddd_reader starts from binary seeds and
// fuzz_ddda_reader from text ones.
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
  const MemoryLimit limit(size, MODEL_FUZZ_RULE);
  static const uint8_t none = 0;
  MemoryFile block(size ? data : &none, static_cast<int32_t>(size));
  auto mesh = std::make_unique<MeshObjectX>();
  if (mesh->load_ddd(block.name()) && mesh->try_compile()) mesh->compute_bounding_spheres();
  return 0;
}
