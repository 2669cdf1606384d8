// A model loaded from untrusted bytes (either form), compiled, given normals
// and uv directions, saved and loaded again must come back as it was saved:
// the same frames, positions, materials and texture coordinates, and each
// normal as its table entry.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine3d/core/ddd_file.h"
#include "engine3d/core/normal_table.h"
#include "engine3d/core/rainbows3d.h"
#include "fuzz_memory_limit.h"
#include "fuzz_scratch_folder.h"
#include "render/pipeline/render_state.h"
#include "runtime/files/memory_files.h"

namespace {

// Compares bit patterns, so a NaN matches an identical NaN, which == would deny, while 0.0f and
// -0.0f count as different.
bool same(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void check(bool condition) {
  if (!condition) std::abort();
}

// Counts are checked before each loop because the loops index the loaded arrays by the saved
// model's counts.
void compare(const MeshObject& saved, const MeshObject& loaded) {
  check(loaded.frames.count == saved.frames.count);
  check(loaded.materials.count == saved.materials.count);
  for (int32_t m = 0; m < saved.materials.count; ++m) check(loaded.materials.data[m] == saved.materials.data[m]);
  const GrowableArray<MeshVertex>& first = saved.frames.data[0].stream;
  for (int32_t f = 0; f < saved.frames.count; ++f) {
    const GrowableArray<MeshVertex>& a = saved.frames.data[f].stream;
    const GrowableArray<MeshVertex>& b = loaded.frames.data[f].stream;
    check(a.count == b.count);
    for (int32_t k = 0; k < a.count; ++k) {
      const MeshVertex& s = a.data[k];
      const MeshVertex& l = b.data[k];
      check(same(s.x, l.x) && same(s.y, l.y) && same(s.z, l.z));
      check(s.material == l.material && s.material_index == l.material_index);
      // Saving keeps a normal only as a table index, so the expected value is the entry nearest
      // the rule of quantise_normal, not the saved float itself.
      const float* n = NORMAL_TABLE[quantise_normal(s.nx, s.ny, s.nz)];
      check(same(l.nx, n[0]) && same(l.ny, n[1]) && same(l.nz, n[2]));
      // Every frame is expected to carry frame 0's texture coordinates, matched by vertex index;
      // with 3 vertices in frame 0 and 5 in a later one, vertices 3 and 4 must read 0.
      const bool paired = k < first.count;
      check(same(l.u, paired ? first.data[k].u : 0.0f) && same(l.v, paired ? first.data[k].v : 0.0f));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 14)) return 0;
  const InScratchFolder in_scratch;
  reset_render_state(nullptr, nullptr, 0, 0);
  // Declared before both meshes, so it outlives them and counts the two while they are held
  // together.
  const MemoryLimit limit(size, TWO_MODELS_FUZZ_RULE);
  static const uint8_t none = 0;
  auto mesh = std::make_unique<MeshObjectX>();
  {
    MemoryFile block(size ? data : &none, static_cast<int32_t>(size));
    if (!mesh->load_ddd(block.name())) return 0;
  }
  mesh->compile();
  mesh->compute_bounding_spheres();
  // The input size's parity picks the middle argument, so both values get exercised.
  mesh->generate_normals(1, size & 1, 1);
  if (!mesh->save_ddd("model.ddd")) {
    // A refused save is accepted only for a model without frames or with more than 256 materials;
    // any other refusal aborts.
    check(mesh->frames.count == 0 || mesh->materials.count > 256);
    return 0;
  }
  auto again = std::make_unique<MeshObjectX>();
  check(again->load_ddd("model.ddd") == 1);
  compare(*mesh, *again);
  again->compile();
  return 0;
}
