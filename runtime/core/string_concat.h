// The string concatenation family (`+`): string_concat_<left>_<right> joins
// two operands into a new String and leaves both unchanged. At least one side
// is a String or a text; a number on either side joins as its number text.
// The result is built from the left operand by its constructor and grows at
// most once for the right operand's bytes.
#pragma once

#include "runtime/core/string_operand.h"
#include "runtime/core/string_type.h"

#define STRING_CONCAT_KINDS(X)                                                  \
  X(str, str) X(str, text) X(str, int) X(str, float) X(str, double)            \
  X(text, str) X(text, text) X(text, int) X(text, float) X(text, double)       \
  X(int, str) X(int, text) X(float, str) X(float, text) X(double, str) X(double, text)

#define STRING_CONCAT_DECLARE(l, r) String string_concat_##l##_##r(STRING_KIND_##l left, STRING_KIND_##r right);
STRING_CONCAT_KINDS(STRING_CONCAT_DECLARE)
#undef STRING_CONCAT_DECLARE

// `+` for the pairs with a String side (a text joined to a number is only
// reachable by name: C++ reads that as pointer arithmetic).
inline String operator+(const String& l, const String& r) { return string_concat_str_str(l, r); }
inline String operator+(const String& l, const char* r) { return string_concat_str_text(l, r); }
inline String operator+(const String& l, int32_t r) { return string_concat_str_int(l, r); }
inline String operator+(const String& l, float r) { return string_concat_str_float(l, r); }
inline String operator+(const String& l, double r) { return string_concat_str_double(l, r); }
inline String operator+(const char* l, const String& r) { return string_concat_text_str(l, r); }
inline String operator+(int32_t l, const String& r) { return string_concat_int_str(l, r); }
inline String operator+(float l, const String& r) { return string_concat_float_str(l, r); }
inline String operator+(double l, const String& r) { return string_concat_double_str(l, r); }
String operator+(const String& l, char r) = delete;  // a char would join its code as a number
String operator+(char l, const String& r) = delete;
