/*
 * Checks that doubles turn into int32_t by cutting toward zero, with values beyond the range held
 * at its limits and NaN read as 0.
 */
#include "runtime/core/number_convert.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(SaturateToInt32, Table) {
  struct Case {
    double value;
    int32_t expected;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // A plain cast of an out-of-range double or NaN is undefined in C++, so those cases must be
  // caught before the conversion.
  const Case cases[] = {
      {2.7, 2},
      {-2.7, -2},
      {-0.0, 0},
      {2147483646.9, 2147483646},
      {2147483647.0, INT32_MAX},
      {3e9, INT32_MAX},
      {inf, INT32_MAX},
      {-2147483648.0, INT32_MIN},
      {-2147483648.9, INT32_MIN},
      {-inf, INT32_MIN},
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {static_cast<double>(std::numeric_limits<float>::max()), INT32_MAX},
  };
  for (const Case& c : cases) EXPECT_EQ(saturate_to_int32(c.value), c.expected) << c.value;
}

}  // namespace
