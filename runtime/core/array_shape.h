// The shape of a record or number array, shared by `RecordArray` and
// `NumberArray`.
//
// Both keep nine int32 header fields, `ArrayShape`, after their data pointer
// (and the number array's inline buffer): stride1, stride2, stride3,
// size1 .. size4, dims and capacity. Element (i, j, k, l)
// lies at i + j * stride1 + k * stride2 + l * stride3: the first index varies
// fastest. A size of 0 means the dimension is absent; sizes are stored exactly
// as passed (size1 below 0 is stored as 0), and the strides are products of
// the sizes as passed.
//
// Element totals, strides and offsets are computed in 64 bits. A shape whose
// element total or block capacity leaves the int32 range is refused with
// error 7 instead of wrapping to a small block. The strides of a shape with a
// negative size are clamped to the int32 range; no index passes the check in
// such a shape, so they never address anything.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "runtime/core/error_record.h"

// The nine header fields. Each array derives from its data part first and
// from this second, so the fields lie after the data pointer.
struct ArrayShape {
  int32_t stride1 = 0;
  int32_t stride2 = 0;
  int32_t stride3 = 0;
  int32_t size1 = 0;
  int32_t size2 = 0;
  int32_t size3 = 0;
  int32_t size4 = 0;
  int32_t dims = 0;
  int32_t capacity = 0;
};

namespace array_shape {

// Stands for every element total above INT32_MAX.
inline constexpr int64_t too_many = int64_t{INT32_MAX} + 1;

// size1 (0 when negative) times the other three sizes raised to at least 1.
constexpr int64_t element_total(int32_t s1, int32_t s2, int32_t s3, int32_t s4) {
  int64_t total = s1 > 0 ? s1 : 0;
  for (const int32_t s : {s2, s3, s4}) {
    total *= s > 1 ? s : 1;
    if (total > INT32_MAX) return too_many;
  }
  return total;
}

// The block for `total` elements: rounded down to a multiple of `unit`, plus
// one unit (64 for records, 8 for numbers). Ends the program with error 7 when
// that does not fit the int32 capacity field.
inline int32_t capacity_for(int64_t total, int32_t unit) {
  const int64_t capacity = total / unit * unit + unit;
  if (capacity > INT32_MAX) end_with_error(7);
  return static_cast<int32_t>(capacity);
}

constexpr int32_t clamp_to_int32(int64_t value) {
  return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : static_cast<int32_t>(value);
}

// Dimension count, sizes and strides of a freshly dimensioned array; `s1` has
// already been raised to 0.
inline void set_shape(ArrayShape& a, int32_t s1, int32_t s2, int32_t s3, int32_t s4) {
  a.dims = s4 != 0 ? 4 : s3 != 0 ? 3 : s2 != 0 ? 2 : s1 != 0 ? 1 : 0;
  a.size1 = s1;
  a.size2 = s2;
  a.size3 = s3;
  a.size4 = s4;
  a.stride1 = s1;
  a.stride2 = clamp_to_int32(int64_t{s1} * s2);
  a.stride3 = clamp_to_int32(int64_t{a.stride2} * s3);
}

// An emptied array: no dimensions, while its block stays.
inline void clear_shape(ArrayShape& a) {
  a.dims = 0;
  a.size1 = a.size2 = a.size3 = a.size4 = 0;
  a.stride1 = a.stride2 = a.stride3 = 0;
}

// An index of a present dimension lies in 0 .. size - 1; an absent dimension
// (size 0) takes only index 0, so no index reaches outside the block.
constexpr bool index_fits(int32_t index, int32_t size) {
  return size == 0 ? index == 0 : index >= 0 && index < size;
}

// The offset of element (i, j, k, l). A negative i counts from the end once
// (-1 is the last element of the first dimension); every other index is
// taken as it is. Any index outside the shape, or an array without a block,
// ends the program with error 9. Declared inline so that loops indexing an
// array element by element expand it instead of calling it.
template <class Array>
inline int64_t checked_offset(const Array& a, int32_t i, int32_t j, int32_t k, int32_t l) {
  if (i < 0) i += a.size1;
  if (a.data == nullptr || i < 0 || i >= a.size1 || !index_fits(j, a.size2) || !index_fits(k, a.size3) ||
      !index_fits(l, a.size4)) {
    end_with_error(9);
  }
  return i + int64_t{j} * a.stride1 + int64_t{k} * a.stride2 + int64_t{l} * a.stride3;
}

}  // namespace array_shape
