// GrowableArray<T>: the runtime's internal growable list.
//
// data[0] .. data[count - 1] are in use out of a block of `capacity`
// elements. Room for n elements changes nothing while n < capacity; otherwise
// the block becomes `minimum` elements when n <= minimum, else
// (n / step + 1) * step, and the elements move into it. Asking for exactly the
// capacity therefore reallocates once at the same size. The list never doubles.
// Elements that are new to the block are value-initialised (zero numbers,
// default objects); the owner decides what they mean.
//
// Trivially copyable elements move with their block through realloc, which
// extends it in place or remaps a large block's pages instead of copying
// them, so a list built one element at a time costs little per step; only the
// elements the step adds are zeroed, those past count keep what they held.
// Other elements are moved one by one into a new value-initialised block.
//
// The owner keeps its indices inside count: there is no index check. A block
// that cannot be had ends the program with error 7. A list is moved (its
// block changes hands) but never copied implicitly: `copy_from` copies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "runtime/core/error_record.h"

// Resizes the blocks of trivially copyable elements; std::free releases
// them. A test may put a counting or refusing realloc here.
inline void* (*growable_realloc)(void* block, size_t bytes) = [](void* block, size_t bytes) {
  return std::realloc(block, bytes);
};

template <class T>
class GrowableArray {
 public:
  T* data = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
  int32_t step = 128;
  int32_t minimum = 512;

  constexpr GrowableArray() noexcept = default;
  constexpr GrowableArray(int32_t growth_step, int32_t first_capacity) noexcept
      : step(growth_step), minimum(first_capacity) {}
  GrowableArray(const GrowableArray&) = delete;
  GrowableArray& operator=(const GrowableArray&) = delete;
  GrowableArray(GrowableArray&& source) noexcept { take(source); }
  GrowableArray& operator=(GrowableArray&& source) noexcept {
    if (&source != this) {
      release();
      take(source);
    }
    return *this;
  }
  ~GrowableArray() { release(); }

  // Makes room for n elements; count does not change.
  void reserve(int32_t n) {
    if (n < capacity) return;
    const int64_t unit = step > 0 ? step : 1;
    const int64_t wanted = n <= minimum ? minimum : (n / unit + 1) * unit;
    if (wanted > INT32_MAX) end_with_error(7);
    const int32_t room = wanted > 0 ? static_cast<int32_t>(wanted) : 0;
    if constexpr (moves_with_block()) {
      if (static_cast<size_t>(room) > SIZE_MAX / sizeof(T)) end_with_error(7);
      const size_t bytes = static_cast<size_t>(room) * sizeof(T);
      // realloc may answer null for 0 bytes: an empty block is still a block.
      void* block = growable_realloc(data, bytes > 0 ? bytes : 1);
      if (block == nullptr) end_with_error(7);
      data = static_cast<T*>(block);
      if (room > capacity) std::uninitialized_value_construct(data + capacity, data + room);
    } else {
      T* block = new (std::nothrow) T[static_cast<size_t>(room)]();
      if (block == nullptr) end_with_error(7);
      for (int32_t e = 0; e < count; ++e) block[e] = std::move(data[e]);
      delete[] data;
      data = block;
    }
    capacity = room;
  }

  // Frees the block; step and minimum stay.
  void release() {
    if constexpr (moves_with_block()) std::free(data);
    else delete[] data;
    data = nullptr;
    count = 0;
    capacity = 0;
  }

  // Room for count + 1, then the value goes into data[count]. Taken by value,
  // so an element of this list can be appended to it.
  void append(T value) {
    reserve(count + 1);
    data[count] = std::move(value);
    ++count;
  }

  // Makes this list a copy of `source`: room for `room` elements (the owner
  // asks for the source's count or its capacity; never less than its count),
  // then every element assigned in order.
  void copy_from(const GrowableArray& source, int32_t room) {
    if (&source == this) return;
    reserve(room > source.count ? room : source.count);
    for (int32_t e = 0; e < source.count; ++e) data[e] = source.data[e];
    count = source.count;
  }

 private:
  // Bytes are the whole element, and malloc's alignment serves it.
  static constexpr bool moves_with_block() {
    return std::is_trivially_copyable_v<T> && alignof(T) <= alignof(std::max_align_t);
  }

  void take(GrowableArray& source) noexcept {
    data = std::exchange(source.data, nullptr);
    count = std::exchange(source.count, 0);
    capacity = std::exchange(source.capacity, 0);
    step = source.step;
    minimum = source.minimum;
  }
};
