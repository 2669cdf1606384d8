/*
 * Checks how the three read functions convert the items of a DataBlock, move its index and end the
 * program with error 20 outside the table. restore_data makes a block current and sets its index
 * to 0; later reads use that block until another is restored, so each test restores its own.
 */
#include "runtime/core/data_read.h"

#include <gtest/gtest.h>

#include "fatal_error_expect.h"

namespace {

// An item with a null text supplies its number, otherwise its text. The tests address items by
// position, so their order matters.
const DataItem mixed_items[] = {
    {2.7f, nullptr}, {-2.7f, nullptr}, {1.0f, nullptr}, {0.5f, nullptr}, {0.0f, nullptr},
    {0.0f, "12abc"}, {0.0f, "word"},   {0.0f, "-3.5"},  {3e9f, nullptr}, {0.0f, "hello"},
};

TEST(DataRead, EachKindConvertsItsItem) {
  DataBlock block = {mixed_items, 10, 0};
  ASSERT_EQ(restore_data(&block), &block);
  int32_t i = 0;
  read_data_int(i);
  // Conversion truncates toward zero: -2.7 gives -2 below, where rounding down would give -3.
  EXPECT_EQ(i, 2);
  read_data_int(i);
  EXPECT_EQ(i, -2);
  String s("old contents");
  for (const char* expected : {"1", ".5", "0", "12abc", "word"}) {
    read_data_string(s);
    EXPECT_STREQ(s.data, expected);
  }
  restore_data(&block);
  // Jumps to "12abc", whose leading number counts; "word" has none and gives 0.
  block.index = 5;
  float f = -1.0f;
  for (const float expected : {12.0f, 0.0f, -3.5f, 3e9f}) {
    read_data_float(f);
    EXPECT_EQ(f, expected);
  }
  block.index = 8;
  read_data_int(i);
  EXPECT_EQ(i, INT32_MAX);  // saturates
  read_data_int(i);
  EXPECT_EQ(i, 0);  // a text that is no number
  EXPECT_EQ(block.index, 10);
}

// The kinds share one position: a float READ then a string READ take the
// first and the second item.
TEST(DataRead, KindsShareThePosition) {
  const DataItem items[] = {{4.0f, nullptr}, {0.0f, "second"}};
  DataBlock block = {items, 2, 0};
  restore_data(&block);
  float f = 0;
  String s;
  read_data_float(f);
  read_data_string(s);
  EXPECT_EQ(f, 4.0f);
  EXPECT_STREQ(s.data, "second");
}

// GoogleTest runs suites named *DeathTest first, so no table has been restored before the first
// read here.
TEST(DataReadDeathTest, ReadingPastTheEndIsError20) {
  const DataItem items[] = {{1.0f, nullptr}, {2.0f, nullptr}, {3.0f, nullptr}};
  DataBlock block = {items, 3, 0};
  DataBlock other = {items, 3, 0};
  float f = 0;
  EXPECT_FATAL_ERROR(read_data_float(f), 20);  // no table yet
  restore_data(&block);
  for (int n = 0; n < 3; ++n) read_data_float(f);
  EXPECT_EQ(f, 3.0f);
  int32_t i = 0;
  String s;
  // Each failing read runs in a child process, so the parent's index stays at 3 for the next one.
  EXPECT_FATAL_ERROR(read_data_float(f), 20);
  EXPECT_FATAL_ERROR(read_data_int(i), 20);
  EXPECT_FATAL_ERROR(read_data_string(s), 20);
  restore_data(&block);
  read_data_float(f);
  EXPECT_EQ(f, 1.0f);
  // Had restore_data kept this index, the read below would give 3 instead of 1.
  other.index = 2;
  restore_data(&other);  // switching tables starts the new one over
  read_data_int(i);
  EXPECT_EQ(i, 1);
  other.index = -1;
  EXPECT_FATAL_ERROR(read_data_float(f), 20);
  restore_data(nullptr);
  EXPECT_FATAL_ERROR(read_data_float(f), 20);
}

}  // namespace
