/*
 * Joins String values, C texts and numbers through the concat functions and the + operators, then
 * compares the result's text, length and buffer size with literal expectations. Operands are built
 * first, and the counting allocator's log is read around each join, so only the join's own
 * allocations count. Tables carry the cases, with lambdas where the join has to run later, inside
 * the measured span.
 */
#include "runtime/core/string_concat.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "counting_allocator.h"

namespace {

TEST(StringConcat, EveryKindPairJoinsTheTextsOfItsOperands) {
  const String ab("ab"), x("x");
  // Numbers come out as text without a leading zero: 0.5f gives ".5", 1.0 gives "1", and -0.0
  // gives plain "0".
  struct Case { String result; const char* text; };
  const Case cases[] = {
      {string_concat_str_str(ab, x), "abx"},        {string_concat_str_text(ab, "cd"), "abcd"},
      {string_concat_str_int(x, -7), "x-7"},         {string_concat_str_float(x, 2.5f), "x2.5"},
      {string_concat_str_double(x, 1.0), "x1"},      {string_concat_text_str("cd", ab), "cdab"},
      {string_concat_text_text("c", "d"), "cd"},     {string_concat_text_int("n", 42), "n42"},
      {string_concat_text_float("x", 0.5f), "x.5"},  {string_concat_text_double("x", 1e20), "x1.000000000e+20"},
      {string_concat_int_str(-7, x), "-7x"},         {string_concat_int_text(-7, "a"), "-7a"},
      {string_concat_float_str(2.5f, x), "2.5x"},    {string_concat_float_text(0.1f, ""), ".1000000015"},
      {string_concat_double_str(0.5, x), ".5x"},     {string_concat_double_text(-0.0, "!"), "0!"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(c.result.data, c.text);
    // EXPECT_STREQ stops at the first NUL, so the length field needs its own check.
    EXPECT_EQ(c.result.length, std::string(c.text).size());
  }
  EXPECT_STREQ(ab.data, "ab");
  EXPECT_STREQ(x.data, "x");
}

TEST(StringConcat, AllocatesOnlyWhatTheGrowthRuleNeeds) {
  const String empty, two("ab"), three("abc");
  struct Case { const char* name; std::function<String()> join; int64_t allocations; uint32_t capacity; const char* text; };
  // Capacity counts the NUL. "ab" takes 4 bytes and "abc" still fits them, hence one allocation;
  // "abc" takes 8, but "abcdefgh" needs 9, so a second allocation brings 12.
  const Case cases[] = {
      {"empty + empty", [&] { return string_concat_str_text(empty, ""); }, 0, 0, ""},
      {"empty text + empty text", [&] { return string_concat_text_text("", ""); }, 0, 0, ""},
      {"ab + empty", [&] { return string_concat_str_str(two, empty); }, 1, 4, "ab"},
      {"empty + abcde", [&] { return string_concat_str_text(empty, "abcde"); }, 1, 8, "abcde"},
      {"ab + c", [&] { return string_concat_str_text(two, "c"); }, 1, 4, "abc"},
      {"abc + defgh", [&] { return string_concat_str_text(three, "defgh"); }, 2, 12, "abcdefgh"},
      {"5 + abc", [&] { return string_concat_int_str(5, three); }, 1, 20, "5abc"},
      {"x + 5", [&] { return string_concat_text_int("x", 5); }, 2, 4, "x5"},
  };
  for (const Case& c : cases) {
    const int64_t before = allocation_log.count;
    const String result = c.join();
    EXPECT_EQ(allocation_log.count - before, c.allocations) << c.name;
    EXPECT_EQ(result.capacity, c.capacity) << c.name;
    EXPECT_STREQ(result.data, c.text) << c.name;
    if (c.capacity == 0) {
      EXPECT_EQ(result.data, string_shared_empty) << c.name;
    }
  }
}

TEST(StringConcat, OperandsKeepTheirBytes) {
  String with_nul("a?b");
  // The NUL is written afterwards because a C text would end at it; the length field stays 3.
  with_nul.data[1] = '\0';
  const String both = string_concat_str_str(with_nul, with_nul);  // a String gives all of its length
  EXPECT_EQ(both.length, 6u);
  EXPECT_EQ(std::string(both.data, both.length), std::string("a\0ba\0b", 6));
  EXPECT_EQ(string_concat_str_text(with_nul, "x\0y").length, 4u);  // a text ends at its NUL
  EXPECT_EQ(with_nul.length, 3u);
}

TEST(StringConcat, OperatorsForwardToTheFamily) {
  const String s("ab");
  EXPECT_STREQ((s + s).data, "abab");
  EXPECT_STREQ(("<" + s + ">").data, "<ab>");
  // Evaluated left to right: "ab1", then "ab1.5", then "ab1.52.5".
  EXPECT_STREQ((s + 1 + 0.5 + 2.5f).data, "ab1.52.5");
  EXPECT_STREQ((3 + s).data, "3ab");
}

}  // namespace
