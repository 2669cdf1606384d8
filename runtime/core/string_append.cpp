/*
 * Turns each right operand into bytes and a count and passes them to string_append_bytes, which
 * grows the destination and restores its closing NUL. Bytes that lie in the destination's own
 * buffer are copied out before growth would free it. The exact assignment at the end bypasses
 * reserve and leaves no spare room.
 */
#include "runtime/core/string_append.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace {

bool lies_in_buffer(const String& s, const char* bytes) {
  // Compared as integers, because ordering pointers into unrelated buffers is unspecified in C++.
  const auto p = reinterpret_cast<uintptr_t>(bytes);
  const auto begin = reinterpret_cast<uintptr_t>(s.data);
  return s.capacity != 0 && p >= begin && p < begin + s.capacity;
}

template <class R>
String& append(String& destination, R right) {
  with_operand_text(right, [&](const char* bytes, uint32_t n) { string_append_bytes(destination, bytes, n); });
  return destination;
}

}  // namespace

void string_append_bytes(String& destination, const char* bytes, uint32_t n) {
  if (n == 0) return;
  const uint64_t total = static_cast<uint64_t>(destination.length) + n;
  if (total >= UINT32_MAX) throw std::bad_alloc();
  // With length 5 and capacity 8, 2 more bytes need 8 and stay in place; 3 more need 9 and force a
  // new buffer.
  if (total + 1 > destination.capacity && lies_in_buffer(destination, bytes)) {
    // Growing frees the buffer the bytes lie in: take them out first.
    String copy;
    string_append_bytes(copy, bytes, n);
    string_append_bytes(destination, copy.data, n);
    return;
  }
  destination.reserve(static_cast<uint32_t>(total), true);
  std::memmove(destination.data + destination.length, bytes, n);
  destination.length = static_cast<uint32_t>(total);
  destination.data[total] = '\0';
}

#define STRING_APPEND_DEFINE(r) \
  String& string_append_##r(String& destination, STRING_KIND_##r right) { return append<STRING_KIND_##r>(destination, right); }
STRING_APPEND_KINDS(STRING_APPEND_DEFINE)
#undef STRING_APPEND_DEFINE

void string_assign_text_exact(String& destination, const char* text) {
  const size_t n = std::strlen(text);
  if (n >= UINT32_MAX) throw std::bad_alloc();
  char* buffer = string_shared_empty;
  // An empty text gets the shared buffer with capacity 0, so nothing is allocated.
  if (n != 0) {
    buffer = new char[n + 1];
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
  }
  // The old buffer goes only now: the text may have been in it.
  if (destination.data != string_shared_empty && destination.data != nullptr) delete[] destination.data;
  destination.data = buffer;
  destination.capacity = n == 0 ? 0 : static_cast<uint32_t>(n + 1);
  destination.length = static_cast<uint32_t>(n);
}
