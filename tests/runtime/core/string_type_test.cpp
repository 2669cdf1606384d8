/*
 * Pins down how a String manages its buffer: when it allocates, how much, and what happens to
 * length and text when the buffer is grown, cut, written directly or given up. An empty value owns
 * no buffer and points at one shared by all such values.
 */
#include "runtime/core/string_type.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(StringType, EmptyValuesShareTheEmptyBuffer) {
  String a;
  String b("");
  String c(a);
  for (const String* s : {&a, &b, &c}) {
    EXPECT_EQ(s->data, string_shared_empty);
    EXPECT_EQ(s->capacity, 0u);
    EXPECT_EQ(s->length, 0u);
  }
}

TEST(StringType, ReserveFollowsTheGrowthRule) {
  // The sizes follow n + 2 rounded up to a multiple of 4: 6 gives 8, 7 gives 12.
  struct Case { uint32_t n; uint32_t capacity; };
  for (const Case c : {Case{1, 4}, {2, 4}, {3, 8}, {6, 8}, {7, 12}, {10, 12}, {15, 20}, {63, 68}, {1024, 1028}}) {
    String s;
    s.reserve(c.n, true);
    EXPECT_EQ(s.capacity, c.capacity) << "n=" << c.n;
  }
  String t("abc");
  EXPECT_EQ(t.capacity, 8u);
  t.reserve(0, true);
  // Seven characters and the NUL fit the 8 bytes already there, so nothing grows; eight need 9 and
  // move to 12. The flag decides whether the old text is kept.
  t.reserve(7, true);
  EXPECT_EQ(t.capacity, 8u);
  t.reserve(8, true);
  EXPECT_EQ(t.capacity, 12u);
  EXPECT_STREQ(t.data, "abc");
  t.reserve(20, false);
  EXPECT_EQ(t.length, 0u);
  EXPECT_STREQ(t.data, "");
}

TEST(StringType, TruncateKeepsTheBuffer) {
  String s("abc");
  s.truncate(-1);
  s.truncate(8);
  EXPECT_STREQ(s.data, "abc");
  s.truncate(0);
  EXPECT_EQ(s.length, 0u);
  EXPECT_EQ(s.capacity, 8u);
  EXPECT_NE(s.data, string_shared_empty);
}

TEST(StringType, WritableBufferAndRecomputedLength) {
  String s;
  char* p = s.get_buffer(1024);
  EXPECT_EQ(s.capacity, 1028u);
  std::strcpy(p, "xyz");
  s.recompute_length();
  EXPECT_EQ(s.length, 3u);
  // With no NUL left in the buffer, the length stops at capacity - 1 and a NUL is put there.
  std::memset(p, 'q', s.capacity);
  s.recompute_length();
  EXPECT_EQ(s.length, s.capacity - 1);
  EXPECT_EQ(s.data[s.length], '\0');
}

TEST(StringType, AssignmentFromInsideItself) {
  String s("hello world");
  // The source lies in the buffer being overwritten, so the two ranges overlap.
  string_assign_text(s, s.data + 3);
  EXPECT_STREQ(s.data, "lo world");
  s = s;
  EXPECT_STREQ(s.data, "lo world");
}

TEST(StringType, FirstCharCodeIsUnsigned) {
  EXPECT_EQ(String("\xE9t\xE9").first_char_code(), 233);
  EXPECT_EQ(String().first_char_code(), 0);
}

TEST(StringType, ClearAndDestroyAreRepeatable) {
  String s;
  s.clear();
  EXPECT_EQ(s.data, string_shared_empty);
  String t("abc");
  t.destroy();
  t.destroy();
  EXPECT_EQ(t.data, nullptr);
  // Gives t a valid value again before its destructor runs.
  t.construct_empty();
}

}  // namespace
