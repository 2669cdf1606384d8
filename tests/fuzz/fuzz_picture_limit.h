// The fuzz targets of the picture readers skip inputs that declare pictures
// of more than 4 million pixels: such a picture is valid, but clearing and
// filling it takes long enough to stall a short run. The readers' own limits
// (sides of 16384) are tested by the unit tests.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int64_t kFuzzMaxPixels = int64_t{1} << 22;

inline int64_t fuzz_abs(int64_t v) { return v < 0 ? -v : v; }

inline uint32_t fuzz_le32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline uint32_t fuzz_be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}
