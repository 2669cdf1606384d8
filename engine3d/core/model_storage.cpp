// Storage for what a model or world file holds (see model_storage.h).
#include "engine3d/core/model_storage.h"

#include <cstdio>

int64_t model_unit_budget(int64_t bytes) {
  // A negative size counts as 0, leaving the allowance alone, still held to the ceiling.
  const int64_t budget = MODEL_UNITS_PER_BYTE * (bytes > 0 ? bytes : 0) + MODEL_UNIT_ALLOWANCE;
  return budget < MODEL_UNIT_CEILING ? budget : MODEL_UNIT_CEILING;
}

int64_t model_units(const MeshObject& mesh) {
  // Each frame costs one unit besides its stream vertices: two frames of 300 and 500 make 802.
  int64_t units = mesh.frames.count;
  for (int32_t f = 0; f < mesh.frames.count; ++f) units += mesh.frames.data[f].stream.count;
  return units;
}

void print_over_budget(const char* path) {
  std::printf("can't load %s: it holds more vertices and frames than its size allows\n", path);
}
