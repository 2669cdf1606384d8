// NumberArray<T>: the runtime's array of 4-byte numbers (float or int), up to
// four dimensions, with an index check on every access (array_shape.h).
//
// Up to 16 elements live in the inline buffer inside the object, so short
// number arrays need no heap block; `data` then points into the object
// itself, which is why an array is copied only through `copy_from` (the C++
// copies go through it too) and is never moved field by field. Dimensioning
// takes exactly (total / 8) * 8 + 8 elements, reuses the block while that
// fits, and zero-fills the whole block. Faults end the program: error 7 for a
// block that cannot be had (try_dimension answers false instead), 9 for an
// index outside the array.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "runtime/core/array_shape.h"
#include "runtime/core/error_record.h"

template <class T>
struct NumberArrayData {
  static constexpr int32_t inline_capacity = 16;

  T* data = nullptr;
  T inline_buffer[inline_capacity] = {};
};

template <class T>
class NumberArray : public NumberArrayData<T>, public ArrayShape {
  static_assert(std::is_arithmetic_v<T> && sizeof(T) == 4, "NumberArray holds 4-byte numbers");

 public:
  using NumberArrayData<T>::inline_capacity;
  using NumberArrayData<T>::data;
  using NumberArrayData<T>::inline_buffer;

  constexpr NumberArray() noexcept = default;
  NumberArray(const NumberArray& source) { copy_from(source); }
  NumberArray& operator=(const NumberArray& source) { return copy_from(source); }
  ~NumberArray() { release_heap(); }

  // New sizes (0 = dimension absent); the whole block is zero-filled.
  void dimension(int32_t s1, int32_t s2 = 0, int32_t s3 = 0, int32_t s4 = 0) {
    if (!try_dimension(s1, s2, s3, s4)) end_with_error(7);
  }

  // The same, but when the block cannot be had the answer is false and the
  // array is left as it was: the new block is had before the old one goes.
  bool try_dimension(int32_t s1, int32_t s2 = 0, int32_t s3 = 0, int32_t s4 = 0) {
    const int32_t first = s1 > 0 ? s1 : 0;
    const int32_t cap = array_shape::capacity_for(array_shape::element_total(first, s2, s3, s4), 8);
    if (s1 < 1 || cap > capacity) {
      T* const block = cap <= inline_capacity ? inline_buffer : allocate_heap(cap);
      if (block == nullptr) return false;
      release_heap();
      capacity = cap;
      data = block;
    }
    std::memset(data, 0, static_cast<size_t>(capacity) * sizeof(T));
    array_shape::set_shape(*this, first, s2, s3, s4);
    return true;
  }

  T* element_at(int32_t i, int32_t j = 0, int32_t k = 0, int32_t l = 0) {
    return data + array_shape::checked_offset(*this, i, j, k, l);
  }
  const T* element_at(int32_t i, int32_t j = 0, int32_t k = 0, int32_t l = 0) const {
    return data + array_shape::checked_offset(*this, i, j, k, l);
  }

  // New sizes keeping the elements inside both the old and the new sizes, in
  // all four dimensions. size1 below 1 only empties the shape.
  void resize(int32_t s1, int32_t s2 = 0, int32_t s3 = 0, int32_t s4 = 0) {
    if (s1 < 1) {
      array_shape::clear_shape(*this);
      return;
    }
    NumberArray fresh;
    fresh.dimension(s1, s2, s3, s4);
    const int32_t m1 = size1 < s1 ? size1 : s1;
    if (dims > 0 && m1 > 0) {
      // A common size of 0 copies index 0 of that dimension; a negative one
      // copies nothing below it.
      const int32_t n2 = copy_count(size2, s2), n3 = copy_count(size3, s3), n4 = copy_count(size4, s4);
      for (int32_t i = 0; i < m1; ++i) {
        for (int32_t j = 0; j < n2; ++j) {
          for (int32_t k = 0; k < n3; ++k) {
            for (int32_t l = 0; l < n4; ++l) *fresh.element_at(i, j, k, l) = *element_at(i, j, k, l);
          }
        }
      }
    }
    if (data == inline_buffer || fresh.data == fresh.inline_buffer) {
      copy_from(fresh);
      return;
    }
    release_heap();
    data = fresh.data;
    fresh.data = nullptr;
    static_cast<ArrayShape&>(*this) = fresh;
  }

  // Makes this array an element-for-element copy of `source`. Copying an
  // array onto itself leaves it as it is.
  NumberArray& copy_from(const NumberArray& source) {
    if (&source == this) return *this;
    dimension(source.size1, source.size2, source.size3, source.size4);
    const int64_t total = array_shape::element_total(source.size1, source.size2, source.size3, source.size4);
    if (total > 0) std::memcpy(data, source.data, static_cast<size_t>(total) * sizeof(T));
    return *this;
  }

  // Dimensions the array to [n] and stores the n values in order.
  void assign_list(int32_t n, const T* values) {
    dimension(n, 0, 0, 0);
    for (int32_t i = 0; i < n; ++i) *element_at(i, 0, 0, 0) = values[i];
  }

  // size1 .. size4 for n = 0 .. 3; 0 for any other n.
  int32_t dimension_size(int32_t n) const {
    switch (n) {
      case 0: return size1;
      case 1: return size2;
      case 2: return size3;
      case 3: return size4;
      default: return 0;
    }
  }

 private:
  static int32_t copy_count(int32_t old_size, int32_t new_size) {
    const int32_t common = old_size < new_size ? old_size : new_size;
    return common > 0 ? common : common == 0 ? 1 : 0;
  }

  // A heap block of `count` numbers, or null when the memory cannot be had.
  static T* allocate_heap(int32_t count) {
    if (static_cast<size_t>(count) > SIZE_MAX / sizeof(T)) return nullptr;
    return static_cast<T*>(::operator new(static_cast<size_t>(count) * sizeof(T), std::nothrow));
  }

  void release_heap() {
    if (data != nullptr && data != inline_buffer) ::operator delete(data);
    data = nullptr;
  }
};
