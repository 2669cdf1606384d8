/*
 * Covers the comparison functions for every pairing of String and plain text, and of either with
 * float, double and int. Two texts compare byte by byte, whereas a text that meets a number is
 * first converted to a number. One macro gathers the six relations of a pairing into an array,
 * which is compared with the answers expected for a sign or for NaN. The operators are checked
 * last, as a thin layer over the same functions.
 */
#include "runtime/core/string_compare.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

// The six answers eq, ne, lt, gt, le, ge of one comparison.
using Answers = std::array<int32_t, 6>;

// Order is eq, ne, lt, gt, le, ge: a sign of -1 gives 0, 1, 1, 0, 1, 0.
Answers from_sign(int sign) {
  return {sign == 0, sign != 0, sign < 0, sign > 0, sign <= 0, sign >= 0};
}
const Answers unordered = {0, 1, 0, 0, 0, 0};  // NaN on one side

// The kinds l and r are pasted into the function names. Each operand is evaluated six times, so it
// must have no side effects. The outer parentheses keep the commas inside the braces from
// splitting the arguments of the test macros.
#define ALL_SIX(l, r, a, b)                                                                    \
  (Answers{string_eq_##l##_##r(a, b), string_ne_##l##_##r(a, b), string_lt_##l##_##r(a, b),      \
           string_gt_##l##_##r(a, b), string_le_##l##_##r(a, b), string_ge_##l##_##r(a, b)})

TEST(StringCompare, TextsCompareAsUnsignedBytesInEveryKindPair) {
  struct Case { const char* left; const char* right; int sign; };
  // Byte 0xE9 is 233 and sorts after z, which is 122; compared as signed characters it would be
  // negative and sort first. A text that is a prefix of the other is the smaller one.
  const Case cases[] = {
      {"", "", 0},       {"", "a", -1},      {"a", "", 1},       {"abc", "abc", 0},
      {"\xE9", "z", 1},  {"B", "a", -1},     {"ab", "abc", -1},  {"abd", "abc", 1},
  };
  for (const Case& c : cases) {
    const String l(c.left), r(c.right);
    const Answers want = from_sign(c.sign);
    EXPECT_EQ(ALL_SIX(str, str, l, r), want) << c.left << " / " << c.right;
    EXPECT_EQ(ALL_SIX(text, text, c.left, c.right), want) << c.left << " / " << c.right;
    EXPECT_EQ(ALL_SIX(text, str, c.left, r), want) << c.left << " / " << c.right;
    EXPECT_EQ(ALL_SIX(str, text, l, c.right), want) << c.left << " / " << c.right;
    // Only the sign of the result is relied on here, not its size.
    EXPECT_EQ(string_compare_str_text(l, c.right) < 0, c.sign < 0);
    EXPECT_EQ(string_compare_str_text(l, c.right) > 0, c.sign > 0);
  }
}

TEST(StringCompare, EqualityOfStringsLooksAtLengthsFirst) {
  // "ab" and "ab\0x": strcmp sees equal texts, the length fields differ.
  String with_nul("ab?x");
  // The NUL is written afterwards because a constructor given the text would stop at it; the
  // length stays 4.
  with_nul.data[2] = '\0';
  const String plain("ab");
  // Only eq looks at the length and answers 0. The other five see equal text up to the NUL, so ne
  // also answers 0 and is not the opposite of eq for such strings.
  EXPECT_EQ(ALL_SIX(str, str, with_nul, plain), (Answers{0, 0, 0, 0, 1, 1}));
  EXPECT_EQ(ALL_SIX(str, text, with_nul, "ab"), from_sign(0));
}

TEST(StringCompare, StringsMeetNumbersAsNumbers) {
  // sign: the string's number against the number.
  struct Case { const char* text; float f; double d; int32_t i; int sign_f; int sign_d; int sign_i; };
  // Text is read as a float even against a double: 0.1 becomes 0.10000000149, which is above the
  // double 0.1. Likewise 99999999999 becomes 99999997952, equal to 1e11f but below 1e11.
  const Case cases[] = {
      {"12", 12.0f, 12.0, 12, 0, 0, 0},
      {"12.0", 12.0f, 12.0, 12, 0, 0, 0},
      {"12.7", 12.0f, 12.0, 12, 1, 1, 0},            // strtol stops at the point
      {"0.1", 0.1f, 0.1, 0, 0, 1, 0},                // read as the float nearest 0.1
      {"word", 0.0f, 0.0, 0, 0, 0, 0},
      {"  -3x", -2.0f, -4.0, -3, -1, 1, 0},
      {"99999999999", 1e11f, 1e11, INT32_MAX, 0, -1, 0},  // float precision; strtol saturates
      {"-99999999999", 0.0f, 0.0, INT32_MIN, -1, -1, 0},
  };
  for (const Case& c : cases) {
    const String s(c.text);
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ALL_SIX(str, float, s, c.f), from_sign(c.sign_f));
    // Swapping the operands flips the sign, so the same table serves both orders.
    EXPECT_EQ(ALL_SIX(float, str, c.f, s), from_sign(-c.sign_f));
    EXPECT_EQ(ALL_SIX(text, float, c.text, c.f), from_sign(c.sign_f));
    EXPECT_EQ(ALL_SIX(float, text, c.f, c.text), from_sign(-c.sign_f));
    EXPECT_EQ(ALL_SIX(str, double, s, c.d), from_sign(c.sign_d));
    EXPECT_EQ(ALL_SIX(double, str, c.d, s), from_sign(-c.sign_d));
    EXPECT_EQ(ALL_SIX(text, double, c.text, c.d), from_sign(c.sign_d));
    EXPECT_EQ(ALL_SIX(double, text, c.d, c.text), from_sign(-c.sign_d));
    EXPECT_EQ(ALL_SIX(str, int, s, c.i), from_sign(c.sign_i));
    EXPECT_EQ(ALL_SIX(int, str, c.i, s), from_sign(-c.sign_i));
    EXPECT_EQ(ALL_SIX(text, int, c.text, c.i), from_sign(c.sign_i));
    EXPECT_EQ(ALL_SIX(int, text, c.i, c.text), from_sign(-c.sign_i));
    // The number is passed by pointer, and the result is exactly -1, 0 or 1.
    EXPECT_EQ(string_compare_str_float(s, &c.f), c.sign_f);
    EXPECT_EQ(string_compare_str_int(s, &c.i), c.sign_i);
  }
}

TEST(StringCompare, NaNIsUnorderedOnEitherSide) {
  const String nan_text("nan");
  const String one("1");
  const float nan_f = std::nanf("");
  EXPECT_EQ(ALL_SIX(str, float, nan_text, 1.0f), unordered);
  EXPECT_EQ(ALL_SIX(double, str, 1.0, nan_text), unordered);
  EXPECT_EQ(ALL_SIX(str, float, one, nan_f), unordered);
  EXPECT_EQ(ALL_SIX(text, double, "1", std::nan("")), unordered);
  // The three-way form has no value for unordered and gives 0, so a 0 from it does not prove
  // equality when NaN is possible.
  EXPECT_EQ(string_compare_str_float(nan_text, &nan_f), 0);
  EXPECT_EQ(string_compare_str_float(one, &nan_f), 0);
  const float one_f = 1.0f;
  EXPECT_EQ(string_compare_str_float(nan_text, &one_f), 0);
}

TEST(StringCompare, OperatorsForwardToTheFamily) {
  const String a("a"), twelve("12");
  EXPECT_TRUE(a < "b");
  EXPECT_TRUE("b" > a);
  EXPECT_TRUE(a == String("a"));
  EXPECT_TRUE(a != "A");
  EXPECT_TRUE(twelve == 12);
  // With the number on the left, the text \"12\" is still the side that is converted, and 12.5 is
  // greater than 12.
  EXPECT_TRUE(12.5 > twelve);
  EXPECT_TRUE(twelve <= 12.0f);
}

}  // namespace
