// Storage for what a model or world file holds (see model_storage.h).
#include "engine3d/model_storage.h"

#include <cstddef>

int64_t model_unit_budget(int64_t bytes) {
  const int64_t budget = MODEL_UNITS_PER_BYTE * (bytes > 0 ? bytes : 0) + MODEL_UNIT_ALLOWANCE;
  return budget < MODEL_UNIT_CEILING ? budget : MODEL_UNIT_CEILING;
}

int64_t model_units(const MeshObject& mesh) {
  int64_t units = mesh.frames.count;
  for (int32_t f = 0; f < mesh.frames.count; ++f) units += mesh.frames.data[f].stream.count;
  return units;
}

bool storage_available(int64_t bytes) {
  if (bytes < 0 || static_cast<uint64_t>(bytes) > SIZE_MAX / 2) return false;
  // Through a volatile pointer, so the compiler cannot drop the pair.
  static void* volatile probe = nullptr;
  probe = std::malloc(static_cast<size_t>(bytes));
  if (!probe) return false;
  std::free(probe);
  probe = nullptr;
  return true;
}
