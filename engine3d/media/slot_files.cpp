// Loading a slot from a model or world file and saving its first mesh (see
// rainbows3d.h).
#include <cstdio>
#include <cstring>

#include "engine3d/core/ddd_file.h"
#include "engine3d/core/rainbows3d.h"
#include "engine3d/media/world_file.h"
#include "runtime/core/load_rules.h"
#include "runtime/files/file_names.h"
#include "runtime/files/file_stream.h"
#include "runtime/files/resource_resolver.h"
#include "runtime/media/graphics_backend.h"

namespace {

// Whether the open source begins with ";DDW". A source shorter than four
// bytes is no world.
bool is_world_file(FileStream& source) {
  char magic[4];
  return source.size >= 4 && stream_read(source, magic, 4) && std::memcmp(magic, ";DDW", 4) == 0;
}

}  // namespace

int32_t Rainbows3D::load_object(const char* path, int32_t slot_number, const char* folder_name) {
  ObjectSlot* target = slot(slot_number);
  if (!target) return 0;
  {
    // What the slot held was another load's: it gives this one no room.
    const LoadSetAside aside;
    target->empty_with_freeing();
  }
  // A name that opens nothing says so once, as every load does.
  char found[kPathSize];
  const bool opens = resolve_resource(nullptr, path, found, 1) != 0;
  FileStream probe;
  // A name that resolved but does not open now has said why.
  if (opens && !stream_open(probe, found)) return 0;
  const bool world = opens && is_world_file(probe);
  stream_close(probe);
  if (world) {
    const uint32_t key = back_end ? static_cast<uint32_t>(back_end->transparent_colour) : 0x8000FFu;
    return load_world_file(found, *target, key, folder_name ? folder_name : path);
  }
  // One load: the model and what compiling it makes. A load that fails
  // keeps nothing: the mesh, and the table it was put in.
  const LoadScope scope(MODEL_LOAD_RULE);
  const auto fail = [target] {
    target->empty_with_freeing();
    return 0;
  };
  if (!target->objects.try_reserve(1)) {
    report_load_failure(path, scope.refusal_reason());
    return 0;
  }
  target->objects.count = 1;
  MeshObjectX& mesh = target->objects.data[0];
  if (!opens || !mesh.load_ddd(found)) return fail();
  if (mesh.frames.count < 1 || mesh.frames.data[0].stream.count == 0) {
    report_load_failure(path, "its first frame is empty");
    return fail();
  }
  if (!mesh.try_compile()) {
    report_load_failure(path, scope.refused() ? scope.refusal_reason() : "out of memory");
    return fail();
  }
  target->multi_object = 0;
  target->loaded = 1;
  mesh.compute_bounding_spheres();
  return 1;
}

int32_t Rainbows3D::save_object(const char* path, int32_t slot_number) {
  const ObjectSlot* source = slot(slot_number);
  if (!source || source->objects.count == 0 || source->objects.data[0].frames.count == 0) {
    char why[64];
    std::snprintf(why, sizeof why, "slot %d holds no mesh with frames", slot_number);
    report_write_failure(path, why);
    return 0;
  }
  return source->objects.data[0].save_ddd(path);
}
