/*
 * Takes substrings, searches, changes case, splits and replaces on the bytes of a String.
 * Functions that return a String build a new one and leave the source alone, while the String
 * members edit their buffer in place. Searching and splitting use the C string functions and so
 * depend on the closing NUL. Replacement is composed from string_mid and string_append_str.
 */
#include "runtime/core/string_library.h"

#include <cstring>

#include "runtime/core/string_append.h"

String string_mid(const String& source, int32_t start, int32_t count) {
  String result;
  // 64 bits: start + count must not wrap past the end.
  int64_t n = count < 0 ? source.length : count;
  // For length 5, start 3 and count -1, n is first 5 and is then cut to 2.
  if (static_cast<int64_t>(start) + n > source.length) n = static_cast<int64_t>(source.length) - start;
  // Tested after the clamping, so the copy below runs only with start inside the text and n above
  // 0.
  if (start < 0 || static_cast<uint32_t>(start) >= source.length || n <= 0) return result;
  // One character more than the text needs, as the runtime always reserved.
  result.reserve(static_cast<uint32_t>(n) + 1, true);
  std::memcpy(result.data, source.data + start, static_cast<size_t>(n));
  result.data[n] = '\0';
  result.length = static_cast<uint32_t>(n);
  return result;
}

namespace {

int32_t find(const char* haystack, const char* needle, int32_t start) {
  if (start < 0) return -1;
  // Looks at no more than start bytes, so a start beyond the text answers -1 without reading past
  // its NUL. A start exactly on the NUL is accepted and finds an empty needle there.
  if (strnlen(haystack, static_cast<size_t>(start)) < static_cast<size_t>(start)) return -1;
  const char* found = std::strstr(haystack + start, needle);
  return found ? static_cast<int32_t>(found - haystack) : -1;
}

}  // namespace

#define STRING_FIND_DEFINE(h, n)                                                                     \
  int32_t string_find_##h##_##n(STRING_KIND_##h haystack, STRING_KIND_##n needle, int32_t start) { \
    return find(text_of(haystack), text_of(needle), start);                                          \
  }
STRING_FIND_KINDS(STRING_FIND_DEFINE)
#undef STRING_FIND_DEFINE

const char* find_char_in_set(const char* text, const char* set) { return std::strpbrk(text, set); }

const char* find_char_not_in_set(const char* text, const char* set) {
  const char* p = text + std::strspn(text, set);
  // When every character is in the set, strspn stops on the NUL, which becomes the null answer.
  return *p ? p : nullptr;
}

void String::to_upper_in_place() {
  for (uint32_t i = 0; i < length; ++i) {
    if (data[i] >= 'a' && data[i] <= 'z') data[i] = static_cast<char>(data[i] - 32);
  }
}

void String::to_lower_in_place() {
  for (uint32_t i = 0; i < length; ++i) {
    if (data[i] >= 'A' && data[i] <= 'Z') data[i] = static_cast<char>(data[i] + 32);
  }
}

String string_to_upper(const String& source) {
  String result(source);
  result.to_upper_in_place();
  return result;
}

String string_to_lower(const String& source) {
  String result(source);
  result.to_lower_in_place();
  return result;
}

int32_t string_split(const String& source, RecordArray<String>& pieces, const String& delimiters) {
  // A copy: the source may be an element of the array that is about to change.
  const String text(source);
  // Emptied first, because append adds behind whatever the array holds.
  pieces.resize(0);
  const char* p = text.data;
  const char* const end = text.data + text.length;
  while (p < end) {
    // For "a,,b" split at commas, the first round takes "a" and steps over one comma; the second
    // skips the other comma here and takes "b", giving 2 pieces.
    p += std::strspn(p, delimiters.data);
    if (*p == '\0') break;
    const size_t n = std::strcspn(p, delimiters.data);
    String piece;
    string_append_bytes(piece, p, static_cast<uint32_t>(n));
    pieces.append(piece);
    p += n;
    if (*p == '\0') break;
    ++p;
  }
  return pieces.size1;
}

String string_replace_all(const String& source, const String& pattern, const String& replacement) {
  String result(source);
  // The match is as long as the pattern's text (a NUL inside its length ends
  // it). An empty pattern would be found at every position, for ever.
  const auto matched = static_cast<uint32_t>(std::strlen(pattern.data));
  if (matched == 0) return result;
  uint32_t position = 0;
  for (;;) {
    const char* match = std::strstr(result.data + position, pattern.data);
    if (match == nullptr) return result;
    const auto at = static_cast<uint32_t>(match - result.data);
    // Equal lengths allow overwriting in place; otherwise the text is rebuilt from the part before
    // the match, the replacement and the rest.
    if (matched == replacement.length) {
      std::memcpy(result.data + at, replacement.data, replacement.length);
    } else {
      String rebuilt = string_mid(result, 0, static_cast<int32_t>(at));
      string_append_str(rebuilt, replacement);
      string_append_str(rebuilt, string_mid(result, static_cast<int32_t>(at + matched), -1));
      result.swap(rebuilt);
    }
    // Replacing "a" by "aa" in "ba" matches at 1 and resumes at 3, the end of "baa", so the
    // inserted text is not matched again.
    position = at + replacement.length;
  }
}

String string_from_char_code(int32_t code) {
  // Starting from a blank gives an owned buffer of length 1, so the write below does not touch the
  // shared empty buffer. Code 321 keeps its low byte 65, an "A".
  String result(" ");
  result.data[0] = static_cast<char>(code & 0xFF);
  return result;
}

// Answers the number of characters up to the first NUL, not the number of replacements.
int32_t String::convert_backslashes() {
  int32_t n = 0;
  for (; data[n] != '\0'; ++n) {
    if (data[n] == '\\') data[n] = '/';
  }
  return n;
}

void String::trim_line_end() {
  while (length > 0 && is_dropped_at_line_end(data[length - 1])) data[--length] = '\0';
}
