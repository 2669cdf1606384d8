// GrowableArray<T>: the runtime's internal growable list.
//
// data[0] .. data[count - 1] are in use out of a block of `capacity`
// elements. Room for n elements changes nothing while n < capacity; otherwise
// the block becomes `minimum` elements when n <= minimum, else
// (n / step + 1) * step, and the elements move into it. Asking for exactly the
// capacity therefore reallocates once at the same size. The list never doubles.
//
// A list whose length its input decides, and which grows one element at a
// time (Growth::lengthening), takes whole steps of at least a quarter of its
// capacity whenever it must grow past its minimum, so each element moves a
// bounded number of times however long the list becomes. While a quarter of
// the capacity is less than two steps this is the rule above, capacity for
// capacity.
//
// Elements that are new to the block are value-initialised (zero numbers,
// default objects); the owner decides what they mean. An owner that writes
// them at once asks for NewElements::written: plain elements are then left as
// the block holds them, so a large block is not cleared only to be written.
//
// Trivially copyable elements move with their block through realloc, which
// extends it in place or remaps a large block's pages instead of copying
// them; those past count keep what they held. Other elements are moved one
// by one into a new block, and every element of the old one is ended.
//
// The owner keeps its indices inside count: there is no index check. Growth
// comes in two forms built on one: try_reserve and try_append answer false,
// the list as it was, when the block cannot be had (where input decides the
// size); reserve and append end the program with error 7 instead. A list is
// moved (its block changes hands) but never copied implicitly: `copy_from`
// copies.
//
// Every block is charged to the current load budget at the size the
// allocator hands out when it is taken, and given back when it is freed
// (load_budget.h), so a list a load fills keeps within the load's budget:
// past it, the block cannot be had. Blocks are taken and resized through
// `growable_realloc` (load_budget.h), which a test may count or refuse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "runtime/core/error_record.h"
#include "runtime/core/load_budget.h"

enum class Growth : uint8_t { by_rule, lengthening };
enum class NewElements : uint8_t { cleared, written };

// The growth rule (above): the capacity of a block of `capacity` elements
// with this step and minimum once it has room for n. Lists kept outside a
// GrowableArray (the pipeline's meshes and display lists) grow by it too.
constexpr int64_t growable_capacity(int64_t n, int64_t capacity, int32_t step, int32_t minimum,
                                    Growth growth = Growth::by_rule) {
  if (n < capacity) return capacity;
  const int64_t unit = step > 0 ? step : 1;
  int64_t wanted = n <= minimum ? minimum : (n / unit + 1) * unit;
  if (growth == Growth::lengthening && n > minimum) {
    const int64_t quarter = capacity / 4 / unit * unit;
    if (capacity + quarter > wanted) wanted = capacity + quarter;
  }
  return wanted;
}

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

  // Makes room for n elements; count does not change. False, with the list
  // as it was, when the block cannot be had or would pass INT32_MAX elements.
  bool try_reserve(int32_t n, Growth growth = Growth::by_rule, NewElements fresh = NewElements::cleared) {
    if (n < capacity) return true;
    const int64_t wanted = growable_capacity(n, capacity, step, minimum, growth);
    if (wanted > INT32_MAX) return false;
    const int32_t room = wanted > 0 ? static_cast<int32_t>(wanted) : 0;
    if (static_cast<size_t>(room) > SIZE_MAX / sizeof(T)) return false;
    const size_t bytes = block_bytes(room);
    if constexpr (moves_with_block()) {
      void* block = load_reallocate(data, bytes);
      if (block == nullptr) return false;
      data = static_cast<T*>(block);
      if (room > capacity) {
        if (fresh == NewElements::cleared) std::uninitialized_value_construct(data + capacity, data + room);
        else std::uninitialized_default_construct(data + capacity, data + room);
      }
    } else {
      T* block = static_cast<T*>(load_allocate(bytes));
      if (block == nullptr) return false;
      if (fresh == NewElements::cleared) std::uninitialized_value_construct(block, block + room);
      else std::uninitialized_default_construct(block, block + room);
      for (int32_t e = 0; e < count; ++e) block[e] = std::move(data[e]);
      destroy_block();
      data = block;
    }
    capacity = room;
    return true;
  }

  // As try_reserve, ending the program with error 7 when the block cannot be had.
  void reserve(int32_t n, Growth growth = Growth::by_rule, NewElements fresh = NewElements::cleared) {
    if (!try_reserve(n, growth, fresh)) end_with_error(7);
  }

  // Frees the block; step and minimum stay.
  void release() {
    destroy_block();
    data = nullptr;
    count = 0;
    capacity = 0;
  }

  // Room for count + 1, then the value goes into data[count]. Taken by value,
  // so an element of this list can be appended to it. False, nothing
  // appended, when the block cannot be had. A lengthening list leaves the
  // rest of a new block uncleared: its appends write each element in turn.
  bool try_append(T value, Growth growth = Growth::by_rule) {
    const NewElements fresh = growth == Growth::lengthening ? NewElements::written : NewElements::cleared;
    if (!try_reserve(count + 1, growth, fresh)) return false;
    data[count] = std::move(value);
    ++count;
    return true;
  }

  // As try_append, ending the program with error 7 when the block cannot be had.
  void append(T value, Growth growth = Growth::by_rule) {
    if (!try_append(std::move(value), growth)) end_with_error(7);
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
  // Every block comes from the C library's allocator: its alignment serves
  // every element. Plain elements move with their block.
  static_assert(alignof(T) <= alignof(std::max_align_t));
  static constexpr bool moves_with_block() { return std::is_trivially_copyable_v<T>; }

  // The bytes a block of n elements takes (an empty one still takes one).
  static constexpr size_t block_bytes(int32_t n) {
    return n > 0 ? static_cast<size_t>(n) * sizeof(T) : 1;
  }

  // Ends the block's elements (all `capacity` of them live) and frees it.
  void destroy_block() {
    if (!data) return;
    if constexpr (!std::is_trivially_destructible_v<T>) std::destroy(data, data + capacity);
    load_release(data);
  }

  void take(GrowableArray& source) noexcept {
    data = std::exchange(source.data, nullptr);
    count = std::exchange(source.count, 0);
    capacity = std::exchange(source.capacity, 0);
    step = source.step;
    minimum = source.minimum;
  }
};
