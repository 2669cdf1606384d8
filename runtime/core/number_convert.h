// Float-to-int conversion for every command that turns a number into an int.
//
// A plain cast of a float outside the int32 range (or of a NaN) is undefined
// behaviour in C++; here such values saturate instead: anything at or above
// 2147483647 gives INT32_MAX, at or below -2147483648 gives INT32_MIN, and a
// NaN gives 0. Values inside the range are truncated toward zero, as the cast
// does.
#pragma once

#include <cstdint>

constexpr int32_t saturate_to_int32(double value) {
  if (value != value) return 0;  // NaN
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(value);
}
