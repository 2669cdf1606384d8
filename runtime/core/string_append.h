// The string append family (`+=`): string_append_<kind> grows the destination
// in place by the text of the right operand and returns it. Growth goes only
// through String::reserve, so a String grown one character at a time
// reallocates every fourth character. The right operand may lie inside the
// destination (a String appended to itself, a text pointing into its buffer).
#pragma once

#include "runtime/core/string_operand.h"
#include "runtime/core/string_type.h"

#define STRING_APPEND_KINDS(X) X(str) X(text) X(int) X(float) X(double)

#define STRING_APPEND_DECLARE(r) String& string_append_##r(String& destination, STRING_KIND_##r right);
STRING_APPEND_KINDS(STRING_APPEND_DECLARE)
#undef STRING_APPEND_DECLARE

// The one append step of the append and concatenation families: n bytes at
// the end of the destination, which grows when it must.
void string_append_bytes(String& destination, const char* bytes, uint32_t n);

// Replaces the text with a buffer of exactly its length plus one byte (the
// INI reader's assignment). The text may lie inside the destination.
void string_assign_text_exact(String& destination, const char* text);

inline String& operator+=(String& d, const String& r) { return string_append_str(d, r); }
inline String& operator+=(String& d, const char* r) { return string_append_text(d, r); }
inline String& operator+=(String& d, int32_t r) { return string_append_int(d, r); }
inline String& operator+=(String& d, float r) { return string_append_float(d, r); }
inline String& operator+=(String& d, double r) { return string_append_double(d, r); }
String& operator+=(String& d, char r) = delete;  // a char would append its code as a number
