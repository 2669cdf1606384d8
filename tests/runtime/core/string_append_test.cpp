/*
 * Checks appending text, strings and numbers to a String, and replacing its text with an exact
 * fit. The cases follow the buffer through three situations: nothing to add, room in place and
 * growth into a new block. Sources that point into the destination's own buffer and allocations
 * that fail get tests of their own, since both depend on the order of copying and releasing.
 */
#include "runtime/core/string_append.h"

#include <gtest/gtest.h>

#include "counting_allocator.h"

namespace {

TEST(StringAppend, NothingAppendedToEmptyAllocatesNothing) {
  String s;
  const int64_t before = allocation_log.count;
  string_append_text(s, "");
  string_append_str(s, String());
  // Appending an empty string to itself must also leave the shared empty text in place, without a
  // buffer of its own.
  string_append_str(s, s);
  EXPECT_EQ(allocation_log.count, before);
  EXPECT_EQ(s.data, string_shared_empty);
  EXPECT_EQ(s.capacity, 0u);
}

TEST(StringAppend, GrowsByTheExactRule) {
  String s;
  string_append_text(s, "ab");
  EXPECT_EQ(s.capacity, 4u);
  const int64_t before = allocation_log.count;
  // Room includes the terminator: \"abc\" needs exactly 4 and fits, while \"abcd\" needs 5 and
  // grows to 8.
  string_append_text(s, "c");
  EXPECT_EQ(allocation_log.count, before);
  EXPECT_EQ(s.capacity, 4u);
  string_append_text(s, "d");
  EXPECT_EQ(s.capacity, 8u);
  EXPECT_STREQ(s.data, "abcd");
  EXPECT_EQ(s.length, 4u);
}

TEST(StringAppend, NumbersAppendTheirText) {
  // The lambdas capture nothing and so convert to plain function pointers; each returns its String
  // by value because s is local to it.
  struct Case { String (*append)(); const char* text; };
  const Case cases[] = {
      {[] { String s("x"); return string_append_int(s, -7); }, "x-7"},
      {[] { String s("x"); return string_append_float(s, 0.5f); }, "x.5"},
      {[] { String s("x"); return string_append_double(s, 1.0); }, "x1"},
      {[] { String s("x"); s += 2.5; s += 3; s += "y"; return s += String("z"); }, "x2.53yz"},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.append().data, c.text);
}

TEST(StringAppend, SourceInsideTheDestination) {
  struct Case { const char* start; uint32_t reserve; int cut; int offset; const char* text; uint32_t capacity; };
  // When growing, the old buffer must last until the source has been read. In place, the first
  // byte written replaces the terminator, so the source length must be known before copying
  // starts.
  const Case cases[] = {
      {"ab", 0, -1, 0, "abab", 8},               // itself, growing
      {"abc", 0, -1, 0, "abcabc", 8},            // itself, in place
      {"hello", 0, -1, 1, "helloello", 12},      // its own tail, growing
      {"abc", 20, -1, 1, "abcbc", 24},           // its own tail, in place
      {"hello world", 0, 5, 6, "helloworld", 16},  // bytes past its end, in place (overlapping)
      {"hi there", 0, 2, 3, "hithere", 12},      // bytes past its end, in place
      {"abcdefg", 0, 1, 2, "acdefg", 12},
  };
  for (const Case& c : cases) {
    String s(c.start);
    if (c.reserve) s.reserve(c.reserve, true);
    // Cutting \"hello world\" at 5 leaves \"world\" in the buffer from byte 6. Appending it moves
    // bytes 6 .. 10 to 5 .. 9, which needs a copy that allows overlap.
    if (c.cut >= 0) s.truncate(c.cut);
    string_append_text(s, s.data + c.offset);
    EXPECT_STREQ(s.data, c.text) << c.start;
    EXPECT_EQ(s.capacity, c.capacity) << c.start;
  }
}

TEST(StringAppend, AssignTextExact) {
  String s("a longer text");
  string_assign_text_exact(s, "abc");
  EXPECT_STREQ(s.data, "abc");
  EXPECT_EQ(s.length, 3u);
  // An exact fit is the length plus the terminator, 3 + 1 = 4, so the larger old buffer is not
  // kept.
  EXPECT_EQ(s.capacity, 4u);
  string_assign_text_exact(s, "");
  EXPECT_EQ(s.data, string_shared_empty);
  EXPECT_EQ(s.capacity, 0u);
  EXPECT_EQ(s.length, 0u);
  String t("hello world");
  string_assign_text_exact(t, t.data + 6);  // the old buffer goes only after the copy
  EXPECT_STREQ(t.data, "world");
  EXPECT_EQ(t.capacity, 6u);
}

TEST(StringAppend, FailedGrowthLeavesTheDestinationWhole) {
  String s("abc");
  allocation_log.fail_next = true;
  // The new block must be obtained before the destination is touched, so that the exception leaves
  // text and length as they were.
  EXPECT_THROW(string_append_text(s, "defgh"), std::bad_alloc);
  EXPECT_STREQ(s.data, "abc");
  EXPECT_EQ(s.length, 3u);
  allocation_log.fail_next = true;
  EXPECT_THROW(string_append_int(s, 5), std::bad_alloc);
  EXPECT_STREQ(s.data, "abc");
}

}  // namespace
