/*
 * Exercises the array of numbers that keeps small contents in a buffer inside the object and moves
 * to the heap when they outgrow it. Dimensioning sets the shape and zeroes the block, resizing
 * carries the common elements over, and element_at turns up to four indices into an address. The
 * tests watch data, capacity and the shared allocation log to see which block is in use. Bad
 * indices end in fatal error 9, blocks that cannot be had in error 7.
 */
#include "runtime/core/number_array.h"

#include <gtest/gtest.h>

#include "counting_allocator.h"
#include "fatal_error_expect.h"

namespace {

// Up to 16 numbers live inline; beyond that the heap block follows the rule,
// and dimensioning with size1 < 1 returns to the inline buffer.
TEST(NumberArrayCapacity, DimensionSequence) {
  struct Step {
    int32_t s1, s2;
    int32_t capacity;
    bool inline_block;
    int64_t allocations;
  };
  // Capacity is the next multiple of 8 strictly above the element count: 7 gives 8, 8 gives 16,
  // and 5 by 7 is 35, which gives 40. A heap block that is large enough is reused, so 10 after 16
  // keeps capacity 24 and allocates nothing.
  const Step steps[] = {
      {0, 0, 8, true, 0},  {7, 0, 8, true, 0},    {8, 0, 16, true, 0}, {15, 0, 16, true, 0},
      {16, 0, 24, false, 1}, {10, 0, 24, false, 0}, {5, 7, 40, false, 1}, {0, 0, 8, true, 0},
      {2, 2, 8, true, 0},
  };
  NumberArray<float> a;
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << "dimension " << step.s1 << "," << step.s2);
    const int64_t before = allocation_log.count;
    a.dimension(step.s1, step.s2);
    EXPECT_EQ(a.capacity, step.capacity);
    EXPECT_EQ(a.data == a.inline_buffer, step.inline_block);
    EXPECT_EQ(allocation_log.count - before, step.allocations);
    if (step.allocations) {
      EXPECT_EQ(allocation_log.last_size, step.capacity * sizeof(float));
    }
  }
}

TEST(NumberArrayDimension, ZeroFillsTheWholeBlock) {
  NumberArray<int32_t> a;
  a.dimension(30);
  for (int32_t n = 0; n < a.capacity; ++n) a.data[n] = n + 1;
  // Three elements would need only 8 places, yet all 32 of the kept block must be cleared, or old
  // numbers would show up when the array grows within it.
  a.dimension(3);
  EXPECT_EQ(a.capacity, 32);
  for (int32_t n = 0; n < a.capacity; ++n) EXPECT_EQ(a.data[n], 0) << n;
}

TEST(NumberArrayIndex, FourDimensionsFirstIndexFastest) {
  NumberArray<float> a;
  a.dimension(2, 3, 4, 5);
  EXPECT_EQ(a.dims, 4);
  // The strides are 2, 2 * 3 = 6 and 2 * 3 * 4 = 24, so this is offset 1 + 4 + 18 + 96 = 119, the
  // last of 120 elements.
  EXPECT_EQ(a.element_at(1, 2, 3, 4), a.data + 1 + 2 * 2 + 3 * 6 + 4 * 24);
  EXPECT_EQ(a.element_at(-2, 0, 0, 0), a.data);
  EXPECT_FATAL_ERROR(a.element_at(0, 0, 0, 5), 9);
  EXPECT_FATAL_ERROR(a.element_at(0, 0, -1, 0), 9);
  // A negative first index has the size added once: -2 reaches 0, but -3 is still -1 and fails.
  // The other indices get no such treatment.
  EXPECT_FATAL_ERROR(a.element_at(-3, 0, 0, 0), 9);
  NumberArray<float> fresh;
  EXPECT_FATAL_ERROR(fresh.element_at(0), 9);
}

TEST(NumberArrayResize, KeepsTheCommonElementsInAllFourDimensions) {
  NumberArray<int32_t> a;
  a.dimension(2, 2, 2);
  for (int32_t n = 0; n < 8; ++n) a.data[n] = n + 1;
  a.resize(2, 2, 2);
  for (int32_t n = 0; n < 8; ++n) EXPECT_EQ(a.data[n], n + 1);

  a.dimension(3, 4);
  for (int32_t n = 0; n < 12; ++n) a.data[n] = n + 1;
  // 10 elements still fit inline, but columns 2 and 3 are dropped here, so the later growth to
  // four columns finds zeros there.
  a.resize(5, 2);  // inline to inline
  EXPECT_EQ(a.data, a.inline_buffer);
  a.resize(5, 4);  // inline to heap
  EXPECT_NE(a.data, a.inline_buffer);
  for (int32_t j = 0; j < 4; ++j)
    for (int32_t i = 0; i < 5; ++i)
      EXPECT_EQ(*a.element_at(i, j), i < 3 && j < 2 ? 1 + i + 3 * j : 0) << i << "," << j;

  a.resize(2);  // into an inline temporary: copied, the heap block stays
  EXPECT_EQ(a.dims, 1);
  EXPECT_EQ(a.capacity, 24);
  EXPECT_NE(a.data, a.inline_buffer);
  EXPECT_EQ(*a.element_at(0), 1);  // a common size of 0 keeps index 0 of the second dimension
  EXPECT_EQ(*a.element_at(1), 2);

  a.dimension(20);
  for (int32_t n = 0; n < 20; ++n) a.data[n] = n + 1;
  a.resize(30);  // heap to heap: takes the new block
  EXPECT_EQ(a.capacity, 32);
  for (int32_t n = 0; n < 30; ++n) EXPECT_EQ(a.data[n], n < 20 ? n + 1 : 0);
  a.resize(0);
  EXPECT_EQ(a.dims, 0);
  EXPECT_EQ(a.capacity, 32);
}

TEST(NumberArrayCopy, CopyFromAndCppCopiesOwnTheirBlock) {
  NumberArray<float> small;
  const float values[] = {1.5f, -2.0f, 3.25f};
  small.assign_list(3, values);
  NumberArray<float> big;
  big.dimension(10, 3);
  for (int32_t n = 0; n < 30; ++n) big.data[n] = static_cast<float>(n);

  NumberArray<float> copy(small);
  // The inline buffer is part of the object, so a copy must point data at its own buffer and not
  // at the source's.
  EXPECT_EQ(copy.data, copy.inline_buffer);
  EXPECT_EQ(copy.size1, 3);
  EXPECT_EQ(*copy.element_at(2), 3.25f);

  copy = big;
  EXPECT_NE(copy.data, big.data);
  EXPECT_EQ(copy.size2, 3);
  EXPECT_EQ(*copy.element_at(9, 2), 29.0f);

  copy.copy_from(copy);  // onto itself: nothing changes
  EXPECT_EQ(copy.size1, 10);
  EXPECT_EQ(*copy.element_at(9, 2), 29.0f);
}

TEST(NumberArrayList, AssignListAndDimensionSize) {
  NumberArray<int32_t> a;
  const int32_t values[] = {4, 5, 6};
  a.assign_list(3, values);
  EXPECT_EQ(a.dims, 1);
  EXPECT_EQ(*a.element_at(-1), 6);
  // With a count of 0 the list pointer is not needed, so null is allowed and the array ends up
  // without dimensions.
  a.assign_list(0, nullptr);
  EXPECT_EQ(a.dims, 0);
  a.dimension(2, 3, 4, 5);
  // Positions outside 0 .. 3 report a size of 0, hence the zeros at both ends for n = -1 and n =
  // 4.
  const int32_t expected[] = {0, 2, 3, 4, 5, 0};
  for (int32_t n = -1; n <= 4; ++n) EXPECT_EQ(a.dimension_size(n), expected[n + 1]) << n;
}

TEST(NumberArrayDeathTest, BlockThatCannotBeHadIsError7) {
  NumberArray<float> a;
  // The product is 2^32, which would wrap to 0 in 32 bits and pass for a tiny array.
  EXPECT_FATAL_ERROR(a.dimension(65536, 65536), 7);
  EXPECT_FATAL_ERROR(
      {
        allocation_log.fail_next = true;
        a.dimension(100);
      },
      7);
  const float values[] = {1.0f};
  // The list holds a single float, so the size must be refused before any element is copied.
  EXPECT_FATAL_ERROR(a.assign_list(2147483647, values), 7);
}

}  // namespace
