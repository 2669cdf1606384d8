// The operand kinds of the string families and the text each contributes.
//
// Kinds and their tags in the families' names: `str` a String (its bytes and
// length field), `text` a NUL-terminated text (up to its first NUL), `int`,
// `float`, `double` (the number's text, made in a temporary String). The
// STRING_KIND_<tag> macros give each tag's parameter type to the X-macro
// lists that generate the families' names.
#pragma once

#include <concepts>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "runtime/core/string_type.h"

#define STRING_KIND_str const String&
#define STRING_KIND_text const char*
#define STRING_KIND_int int32_t
#define STRING_KIND_float float
#define STRING_KIND_double double

template <class T>
concept StringNumber = std::same_as<T, int32_t> || std::same_as<T, float> || std::same_as<T, double>;

template <class T>
concept StringText = std::same_as<std::remove_cvref_t<T>, String> || std::same_as<std::remove_cvref_t<T>, const char*>;

inline const char* text_of(const String& s) { return s.data; }
inline const char* text_of(const char* text) { return text; }

// Calls f(bytes, count) with the bytes the operand contributes.
template <class F>
decltype(auto) with_operand_text(const String& s, F&& f) {
  return f(static_cast<const char*>(s.data), s.length);
}

template <class F>
decltype(auto) with_operand_text(const char* text, F&& f) {
  return f(text, static_cast<uint32_t>(std::strlen(text)));
}

template <StringNumber N, class F>
decltype(auto) with_operand_text(N value, F&& f) {
  const String temporary(value);
  return f(static_cast<const char*>(temporary.data), temporary.length);
}
