// The string comparisons: string_<op>_<left>_<right> answers 1 when the
// relation holds, else 0. Two strings compare as unsigned bytes (strcmp);
// `eq` of two Strings first compares their length fields. A string met by a
// number is read as that number (text_to_float, widened for a double, or
// text_to_int) and the two compare as numbers, NaN by IEEE rules.
#pragma once

#include <cstdint>

#include "runtime/core/string_operand.h"
#include "runtime/core/string_type.h"

#define STRING_COMPARE_KINDS(X)                                                   \
  X(str, str) X(text, text) X(text, str) X(str, text)                            \
  X(float, str) X(str, float) X(double, str) X(str, double)                      \
  X(float, text) X(text, float) X(double, text) X(text, double)                  \
  X(int, str) X(str, int) X(int, text) X(text, int)

#define STRING_COMPARE_OPS(X, l, r) X(eq, l, r) X(ne, l, r) X(lt, l, r) X(gt, l, r) X(le, l, r) X(ge, l, r)

#define STRING_COMPARE_DECLARE(op, l, r) int32_t string_##op##_##l##_##r(STRING_KIND_##l left, STRING_KIND_##r right);
#define STRING_COMPARE_DECLARE_PAIR(l, r) STRING_COMPARE_OPS(STRING_COMPARE_DECLARE, l, r)
STRING_COMPARE_KINDS(STRING_COMPARE_DECLARE_PAIR)
#undef STRING_COMPARE_DECLARE_PAIR
#undef STRING_COMPARE_DECLARE

// Three-way: strcmp's own value; -1, 0 or 1 against a number (0 also when
// either side is NaN).
int32_t string_compare_str_text(const String& left, const char* right);
int32_t string_compare_str_float(const String& left, const float* right);
int32_t string_compare_str_int(const String& left, const int32_t* right);

// The C++ operators for the pairs with a String side.
#define STRING_COMPARE_OPERATOR_eq ==
#define STRING_COMPARE_OPERATOR_ne !=
#define STRING_COMPARE_OPERATOR_lt <
#define STRING_COMPARE_OPERATOR_gt >
#define STRING_COMPARE_OPERATOR_le <=
#define STRING_COMPARE_OPERATOR_ge >=
#define STRING_COMPARE_WRAP(op, l, r)                                                         \
  inline bool operator STRING_COMPARE_OPERATOR_##op(STRING_KIND_##l left, STRING_KIND_##r right) { \
    return string_##op##_##l##_##r(left, right) != 0;                                         \
  }
#define STRING_COMPARE_WRAP_PAIR(l, r) STRING_COMPARE_OPS(STRING_COMPARE_WRAP, l, r)
STRING_COMPARE_WRAP_PAIR(str, str)
STRING_COMPARE_WRAP_PAIR(str, text)
STRING_COMPARE_WRAP_PAIR(text, str)
STRING_COMPARE_WRAP_PAIR(str, float)
STRING_COMPARE_WRAP_PAIR(float, str)
STRING_COMPARE_WRAP_PAIR(str, double)
STRING_COMPARE_WRAP_PAIR(double, str)
STRING_COMPARE_WRAP_PAIR(str, int)
STRING_COMPARE_WRAP_PAIR(int, str)
#undef STRING_COMPARE_WRAP_PAIR
#undef STRING_COMPARE_WRAP
