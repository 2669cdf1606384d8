// 32-bit wrapping arithmetic of the pipeline: sums and products modulo 2^32
// taken through unsigned values, so no step is signed overflow.
#pragma once

#include <cstdint>

constexpr int32_t wrap_add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t wrap_sub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
constexpr int32_t wrap_mul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
// A sum of full 64-bit products shifted right by `shift` and truncated to
// 32 bits. The sum wraps modulo 2^64; the bits kept do not depend on that.
constexpr int32_t shifted_sum(uint64_t wrapped_sum, int shift) {
  return static_cast<int32_t>(static_cast<int64_t>(wrapped_sum) >> shift);
}
constexpr uint64_t wide_product(int32_t a, int32_t b) {
  return static_cast<uint64_t>(static_cast<int64_t>(a) * b);
}
