// Storage for what a model or world file holds.
//
// A load sizes every list it fills to what the file holds: a block of just
// that many elements, none for an empty list (so an empty frame owns no
// block); a list read element by element (a binary model's frames) grows by
// a quarter at a time, never past the count its file declares, so an honest
// file ends with a block of its size. Every block is charged to the load's
// budget (load_budget.h, MODEL_LOAD_RULE of load_rules.h): a block past it,
// or one the system refuses, answers false instead of ending the program,
// and the load fails with one line saying which.
#pragma once

#include <cstdint>

#include "engine3d/core/mesh_object.h"
#include "runtime/core/growable_array.h"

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
