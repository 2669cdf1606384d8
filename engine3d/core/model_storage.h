// Storage for what a model or world file holds.
//
// A load sizes every list it fills to what the file holds: a block of just
// that many elements, none for an empty list (so an empty frame owns no
// block); a list read element by element (a binary model's frames) grows by
// a quarter at a time, never past the count its file declares, so an honest
// file ends with a block of its size. A block that cannot be had answers
// false instead of ending the program, and the load then fails with
// "# malloc error" as a bad file fails with "# read error". Each load also
// keeps within a budget counted in stream vertices plus frames (a frame
// costs about one vertex of storage even when empty): MODEL_UNITS_PER_BYTE
// for every byte of the files it read plus MODEL_UNIT_ALLOWANCE, at most
// MODEL_UNIT_CEILING; a file past it is refused with one line saying so. A
// binary file takes at least 4 bytes for every unit, so only its ceiling
// can bind, and its frames are counted as they are read; a text model
// repeats its polygons in every frame, and a world may name a model many
// times, which the budget keeps in proportion to the bytes.
#pragma once

#include <cstdint>

#include "engine3d/core/mesh_object.h"
#include "runtime/core/growable_array.h"

constexpr int64_t MODEL_UNITS_PER_BYTE = 2;
constexpr int64_t MODEL_UNIT_ALLOWANCE = int64_t{1} << 14;
constexpr int64_t MODEL_UNIT_CEILING = int64_t{1} << 22;

// The budget of a load that read `bytes` bytes.
int64_t model_unit_budget(int64_t bytes);
// Stream vertices plus frames of the mesh.
int64_t model_units(const MeshObject& mesh);
// A load refused by its budget: one line naming the file.
void print_over_budget(const char* path);

// Room for exactly n elements (n + 1 past one) that the caller writes at
// once: nothing for n = 0 or when the list has room. The list's step and
// minimum stay for later growth.
template <class T>
bool reserve_exactly(GrowableArray<T>& list, int32_t n) {
  if (n <= 0 || n < list.capacity) return true;
  const int32_t step = list.step;
  const int32_t minimum = list.minimum;
  list.step = 1;
  list.minimum = 1;
  const bool had = n < INT32_MAX && list.try_reserve(n, Growth::by_rule, NewElements::written);
  list.step = step;
  list.minimum = minimum;
  return had;
}

// Room for n elements in a list read element by element whose file declares
// `declared` of them: a quarter more at a time, never past the declared count.
template <class T>
bool reserve_growing(GrowableArray<T>& list, int32_t n, int32_t declared) {
  if (n < list.capacity) return true;
  const int64_t more = growable_capacity(n, list.capacity, 1, 1, Growth::lengthening);
  const int64_t wanted = more < declared ? more : declared;
  return reserve_exactly(list, static_cast<int32_t>(wanted > n ? wanted : n));
}

// `list` becomes a copy of `source` in a block of its size.
template <class T>
bool copy_exactly(GrowableArray<T>& list, const GrowableArray<T>& source) {
  list.count = 0;
  if (!reserve_exactly(list, source.count)) return false;
  for (int32_t e = 0; e < source.count; ++e) list.data[e] = source.data[e];
  list.count = source.count;
  return true;
}
