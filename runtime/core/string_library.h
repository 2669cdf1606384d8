// The string commands beyond the operators: substrings, search, case,
// splitting, replacing, characters from codes and in-place repairs.
//
// Positions are 0-based byte indices; a search that finds nothing answers -1
// (or a null pointer). Searches stop at the text's first NUL; string_mid and
// the case changes work by the length field. Bytes are unsigned and only the
// ASCII letters change case. Nothing here reports an error.
#pragma once

#include <cstdint>

#include "runtime/core/record_array.h"
#include "runtime/core/string_operand.h"
#include "runtime/core/string_type.h"

// Up to `count` characters from `start`; a negative count means the rest.
String string_mid(const String& source, int32_t start, int32_t count);

// Position of the first needle at or after `start` in the haystack, or -1.
#define STRING_FIND_KINDS(X) X(text, text) X(text, str) X(str, text) X(str, str)
#define STRING_FIND_DECLARE(h, n) \
  int32_t string_find_##h##_##n(STRING_KIND_##h haystack, STRING_KIND_##n needle, int32_t start);
STRING_FIND_KINDS(STRING_FIND_DECLARE)
#undef STRING_FIND_DECLARE

// The first character of the text that is (is not) in the set, or null.
const char* find_char_in_set(const char* text, const char* set);
const char* find_char_not_in_set(const char* text, const char* set);

String string_to_upper(const String& source);
String string_to_lower(const String& source);

// The pieces of the text between delimiter characters (every character of
// `delimiters` is one), replacing the array's contents; runs of delimiters
// make no empty pieces. Answers the number of pieces.
int32_t string_split(const String& source, RecordArray<String>& pieces, const String& delimiters);

// Every occurrence of the pattern replaced, left to right; the inserted text
// is never searched again. An empty pattern leaves the text as it is.
String string_replace_all(const String& source, const String& pattern, const String& replacement);

// A one-character String holding the low 8 bits of the code (also NUL).
String string_from_char_code(int32_t code);
