/*
 * Manages the storage behind String: an owned heap buffer, or the shared empty one marked by
 * capacity 0. Growth goes through reserve. Assignments build a temporary and swap it in, so a
 * failed allocation leaves the target unchanged and the old buffer goes with the temporary. After
 * destroy the data pointer is null; clear makes the object usable again through construct_empty.
 */
#include "runtime/core/string_type.h"

#include <cstring>
#include <new>
#include <utility>

// Shared by empty Strings, so these bytes must stay zero and are kept out of delete[].
char string_shared_empty[4] = {0, 0, 0, 0};

void String::construct_empty() noexcept {
  data = string_shared_empty;
  capacity = 0;
  length = 0;
}

void String::construct_copy(const String& source) {
  construct_empty();
  if (source.length == 0) return;
  reserve(source.length, false);
  std::memcpy(data, source.data, source.length);
  data[source.length] = '\0';
  length = source.length;
}

void String::construct_from_text(const char* text) {
  construct_empty();
  const size_t n = std::strlen(text);
  if (n == 0) return;
  if (n > UINT32_MAX) throw std::bad_alloc();  // beyond what the length field holds
  reserve(static_cast<uint32_t>(n), false);
  std::memcpy(data, text, n);
  data[n] = '\0';
  length = static_cast<uint32_t>(n);
}

String::String(String&& source) noexcept : data(source.data), capacity(source.capacity), length(source.length) {
  // Resetting the source leaves one owner for the buffer, which would otherwise be deleted twice.
  source.construct_empty();
}

void String::destroy() noexcept {
  if (data != string_shared_empty && data != nullptr) delete[] data;
  data = nullptr;
  capacity = 0;
  length = 0;
}

void String::clear() noexcept {
  destroy();
  construct_empty();
}

void String::swap(String& other) noexcept {
  std::swap(data, other.data);
  std::swap(capacity, other.capacity);
  std::swap(length, other.length);
}

String& String::operator=(const String& source) {
  String temporary(source);
  swap(temporary);
  return *this;
}

String& String::operator=(String&& source) noexcept {
  // Even a self-move keeps its text: it goes out into the temporary and comes back with the swap.
  String temporary(std::move(source));
  swap(temporary);
  return *this;
}

String& String::operator=(const char* text) {
  string_assign_text(*this, text);
  return *this;
}

void string_assign_text(String& target, const char* text) {
  // The temporary is built before the old buffer goes, so `text` may point
  // into the target itself.
  String temporary(text);
  target.swap(temporary);
}

void String::reserve(uint32_t n, bool keep) {
  if (n == 0) return;
  // A buffer that is already large enough stays as it is, text included, even when keep is false.
  if (static_cast<uint64_t>(n) + 1 <= capacity) return;
  if (n > 0xFFFFFFF0u) throw std::bad_alloc();  // the growth rule would wrap
  // Gives 8 for n = 5 and 12 for n = 7: always more than n + 1, so the NUL fits.
  const uint32_t new_capacity = ((n + 1) & ~3u) + 4;
  char* buffer = new char[new_capacity];
  if (keep && length != 0) {
    std::memcpy(buffer, data, length);
    buffer[length] = '\0';
  } else {
    buffer[0] = '\0';
    length = 0;
  }
  if (data != string_shared_empty && data != nullptr) delete[] data;
  data = buffer;
  capacity = new_capacity;
}

// Makes room for n characters and the NUL but leaves length alone; after direct writes
// recompute_length finds it again. With n of 0 or less the pointer may be the shared empty buffer.
char* String::get_buffer(int32_t n) {
  if (n > 0) reserve(static_cast<uint32_t>(n), true);
  return data;
}

void String::recompute_length() {
  if (capacity == 0) {
    length = 0;
    return;
  }
  const void* nul = std::memchr(data, '\0', capacity);
  if (nul) {
    length = static_cast<uint32_t>(static_cast<const char*>(nul) - data);
  } else {
    // With no NUL inside the buffer the last byte is given up for one: capacity 8 yields length 7.
    length = capacity - 1;
    data[length] = '\0';
  }
}

void String::truncate(int32_t n) {
  // The bound is the capacity, not the length, so n may also lengthen the text. Capacity 0 refuses
  // every n, which keeps the shared buffer unwritten.
  if (n < 0 || static_cast<uint32_t>(n) >= capacity) return;
  data[n] = '\0';
  length = static_cast<uint32_t>(n);
}
