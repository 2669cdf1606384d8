// RecordArray<T>: the runtime's array of records and `String`s, up to four
// dimensions, with an index check on every access (array_shape.h).
//
// The array owns a block of `capacity` elements, every one of them in a
// defined state: a record holds zeros or a former value, a String is a
// constructed String. Dimensioning takes exactly (total / 64) * 64 + 64
// elements and reuses the block while that fits; resize and append always
// build a new block and copy into it, so the block never holds spare room
// beyond that rule.
//
// A record type T brings `static T& T::assign(T& destination, const T& source)`
// that copies every field; a String is assigned by copy and exchange
// (String::operator=). Faults end the program: error 7 for a block that cannot
// be had, 8 for an append to a two-dimensional array, 9 for an index outside
// the array.
//
// Copies between arrays are not C++ copies: the array is neither copyable nor
// movable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "runtime/core/array_shape.h"
#include "runtime/core/error_record.h"

template <class T>
struct RecordArrayData {
  T* data = nullptr;
};

template <class T>
class RecordArray : public RecordArrayData<T>, public ArrayShape {
 public:
  using AssignFunction = T& (*)(T&, const T&);
  using RecordArrayData<T>::data;

  constexpr RecordArray() noexcept = default;
  RecordArray(const RecordArray&) = delete;
  RecordArray& operator=(const RecordArray&) = delete;
  ~RecordArray() {
    release_block(data, capacity);
    data = nullptr;
  }

  // New sizes (0 = dimension absent); every element up to the new capacity
  // returns to the zero state, the contents are not kept.
  void dimension(int32_t s1, int32_t s2 = 0, int32_t s3 = 0, int32_t s4 = 0) {
    const int32_t first = s1 > 0 ? s1 : 0;
    const int32_t cap = array_shape::capacity_for(array_shape::element_total(first, s2, s3, s4), 64);
    if (s1 < 1 || cap > capacity) {
      release_block(data, capacity);
      capacity = cap;
      data = allocate_block(cap);
    } else {
      // The block stays with its larger capacity; elements from cap on keep
      // what they hold, out of reach.
      for (int32_t n = 0; n < cap; ++n) data[n] = T{};
    }
    if (data == nullptr) end_with_error(7);
    array_shape::set_shape(*this, first, s2, s3, s4);
  }

  // New sizes keeping the elements (i, j, 0, 0) that lie inside both the old
  // and the new sizes. size1 below 1 only empties the shape; the block stays.
  void resize(int32_t s1, int32_t s2 = 0, int32_t s3 = 0, int32_t s4 = 0) {
    if (s1 < 1) {
      array_shape::clear_shape(*this);
      return;
    }
    RecordArray fresh;
    fresh.dimension(s1, s2, s3, s4);
    const int32_t m1 = size1 < s1 ? size1 : s1;
    const int32_t m2 = size2 < s2 ? size2 : s2;
    if (dims > 0 && m1 > 0 && m2 >= 0) {
      for (int32_t i = 0; i < m1; ++i) {
        for (int32_t j = 0; j < (m2 > 0 ? m2 : 1); ++j) assign_element(*fresh.element_at(i, j), *element_at(i, j));
      }
    }
    swap_contents(fresh);  // fresh now holds the old block and releases it
  }

  // Adds one element at the end of a one-dimensional array. The value may be
  // an element of this array: it is copied before the array moves.
  void append(const T& value) {
    if (size2 != 0) end_with_error(8);
    T held(value);
    resize(size1 + 1, 0, 0, 0);
    using std::swap;
    swap(*element_at(size1 - 1, 0), held);
  }

  // Assigns first-index slice s onto slice d (for every second index of a
  // two-dimensional array); a negative d or s counts from the end once.
  void copy_element(int32_t d, int32_t s, AssignFunction assign) {
    if (size2 < 0) return;
    for (int32_t j = 0; j < (size2 > 0 ? size2 : 1); ++j) assign(*element_at(d, j), *element_at(s, j));
  }

  T* element_at(int32_t i, int32_t j = 0) { return data + array_shape::checked_offset(*this, i, j, 0, 0); }
  const T* element_at(int32_t i, int32_t j = 0) const {
    return data + array_shape::checked_offset(*this, i, j, 0, 0);
  }

 private:
  static void assign_element(T& destination, const T& source) {
    if constexpr (requires { T::assign(destination, source); }) {
      T::assign(destination, source);
    } else {
      destination = source;
    }
  }

  // A block of `count` elements in the zero state, or null when the memory
  // cannot be had.
  static T* allocate_block(int32_t count) {
    if (static_cast<size_t>(count) > SIZE_MAX / sizeof(T)) return nullptr;
    T* block = static_cast<T*>(::operator new(static_cast<size_t>(count) * sizeof(T), std::nothrow));
    if (block != nullptr) std::uninitialized_value_construct_n(block, count);
    return block;
  }

  // Destroys the elements from the last to the first, then frees the block.
  static void release_block(T* block, int32_t count) {
    if (block == nullptr) return;
    for (int32_t n = count; n-- > 0;) block[n].~T();
    ::operator delete(block);
  }

  void swap_contents(RecordArray& other) noexcept {
    std::swap(data, other.data);
    std::swap(static_cast<ArrayShape&>(*this), static_cast<ArrayShape&>(other));
  }
};
