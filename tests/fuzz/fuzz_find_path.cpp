// find_path on untrusted grids: sizes (0 and negative included), costs (not a
// number, infinite, negative, tiny, huge), weights and endpoints from the
// input. It must not crash, any path it answers must be a real one, and the
// call on the planner kept from the inputs before must answer exactly as the
// same call on a new one (after find_path_release), which the next input's
// call then finds kept.
//
// Input: width, height, start x, start y, goal x, goal y (signed bytes), a
// shape byte (bit 0: the result is the cost array itself; bits 1-2: one,
// two or three dimensions), the weight's four bytes, then one byte per cost.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "pathfind/find_path.h"

namespace {

float cost_of(uint8_t b) {
  switch (b) {
    case 0: return 0.0f;
    case 1: return std::numeric_limits<float>::quiet_NaN();
    case 2: return std::numeric_limits<float>::infinity();
    case 3: return -std::numeric_limits<float>::infinity();
    case 4: return -1.0f;
    case 5: return std::numeric_limits<float>::denorm_min();
    case 6: return std::numeric_limits<float>::max();
    default: return static_cast<float>(b - 6);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 11 || size > 4096) return 0;
  const int32_t width = static_cast<int8_t>(data[0]) % 40, height = static_cast<int8_t>(data[1]) % 40;
  const int32_t sx = static_cast<int8_t>(data[2]) % 42, sy = static_cast<int8_t>(data[3]) % 42;
  const int32_t gx = static_cast<int8_t>(data[4]) % 42, gy = static_cast<int8_t>(data[5]) % 42;
  const bool same_array = data[6] & 1;
  const int dims = 1 + (data[6] >> 1) % 3;
  float weight;
  std::memcpy(&weight, data + 7, sizeof weight);

  NumberArray<float> costs;
  costs.dimension(width, dims >= 2 ? height : 0, dims >= 3 ? 2 : 0);
  const int32_t cells = width > 0 && height > 0 && dims >= 2 ? width * height : 0;
  std::vector<float> grid(static_cast<size_t>(cells), 1.0f);
  for (int32_t i = 0; i < cells && 11 + static_cast<size_t>(i) < size; ++i) grid[static_cast<size_t>(i)] = cost_of(data[11 + i]);
  for (int32_t i = 0; i < cells; ++i) costs.data[i] = grid[static_cast<size_t>(i)];

  NumberArray<float> other;
  other.dimension(3, 3);
  NumberArray<float> fresh_costs = costs, fresh_other = other;
  NumberArray<float>& result = same_array ? costs : other;
  NumberArray<float>& fresh_result = same_array ? fresh_costs : fresh_other;
  const int32_t before_size1 = result.size1, before_size2 = result.size2;
  const int32_t n = find_path(costs, result, weight, sx, sy, gx, gy);
  find_path_release();
  if (find_path(fresh_costs, fresh_result, weight, sx, sy, gx, gy) != n || fresh_result.dims != result.dims ||
      fresh_result.size1 != result.size1 || fresh_result.size2 != result.size2 ||
      (n > 0 && std::memcmp(fresh_result.data, result.data, 2 * static_cast<size_t>(n) * sizeof(float)) != 0)) {
    std::abort();
  }

  if (n == 0) {
    const bool untouched = result.size1 == before_size1 && result.size2 == before_size2;
    if (!untouched && (result.size1 != 0 || result.dims != 0)) std::abort();
    return 0;
  }
  if (n < 2 || result.size1 != n || result.size2 != 2 || n > cells) std::abort();
  std::vector<char> seen(static_cast<size_t>(cells));
  int32_t px = 0, py = 0;
  for (int32_t i = 0; i < n; ++i) {
    const float fx = *result.element_at(i, 0), fy = *result.element_at(i, 1);
    if (!(fx >= 0 && fx < width && fy >= 0 && fy < height)) std::abort();
    const int32_t x = static_cast<int32_t>(fx), y = static_cast<int32_t>(fy);
    if (x != fx || y != fy) std::abort();
    const size_t cell = static_cast<size_t>(y * width + x);
    if (seen[cell]) std::abort();
    seen[cell] = 1;
    if (i == 0) {
      if (x != sx || y != sy) std::abort();
    } else {
      if (!(grid[cell] > 0.0f) || std::abs(x - px) + std::abs(y - py) != 1) std::abort();
    }
    px = x;
    py = y;
  }
  if (px != gx || py != gy) std::abort();
  return 0;
}
