// The state of a Bresenham walk after i steps along the major axis, in
// closed form, so a walk can start at its first visible step.
//
// For a line of `major` steps whose minor axis moves `minor` times
// (0 <= minor <= major, both below 2^32) the minor axis has moved
// k(i) = ceil((2 minor i - major) / (2 major)) times after i steps
// (0 <= i <= major), and the error term then is
// e(i) = 2 minor (i + 1) - major - 2 major k(i). Both are found from
// minor i = q major + r (an unsigned 64-bit product that cannot overflow), so
// no intermediate needs more than 64 bits.
#pragma once

#include <cstdint>

struct LineWalkState {
  int64_t k;  // minor-axis moves so far
  int64_t e;  // error term: the next step moves the minor axis when e > 0
};

inline LineWalkState line_walk_at(int64_t minor, int64_t major, int64_t i) {
  const uint64_t product = static_cast<uint64_t>(minor) * static_cast<uint64_t>(i);
  const int64_t q = static_cast<int64_t>(product / static_cast<uint64_t>(major));
  const int64_t r = static_cast<int64_t>(product % static_cast<uint64_t>(major));
  // (2 minor i - major) / (2 major) = q + (2r - major) / (2 major), and the
  // second term lies in [-1/2, 1/2): its ceiling is 1 exactly when 2r > major.
  const int64_t carry = 2 * r > major ? 1 : 0;
  return {q + carry, 2 * r + 2 * minor - major - 2 * major * carry};
}
