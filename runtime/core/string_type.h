// String: the runtime's one text value.
//
// A plain record {data, capacity, length}. `data` is always NUL-terminated.
// A String that owns no buffer (capacity 0) points at one shared, read-only
// empty text that is never written or freed; an owned buffer was made with
// array new and belongs to this String alone (copies are deep, there is no
// reference count). Buffers grow only through `reserve`, to exactly
// ((n + 1) & ~3) + 4 bytes for n characters: no doubling, no shrinking.
// Texts are 8-bit bytes without an encoding; they compare as unsigned bytes.
//
// The construct_* members set up the fields of raw storage; C++ construction,
// copy and destruction go through them, and assignment is copy-and-swap.
#pragma once

#include <cstdint>

// The shared empty text. Zero-initialised static storage, so it is valid
// before any String is constructed.
extern char string_shared_empty[4];

class String {
 public:
  char* data;
  uint32_t capacity;
  uint32_t length;

  // constexpr so that Strings with static storage are empty before any
  // initialiser runs, whatever the order of the units.
  constexpr String() noexcept : data(string_shared_empty), capacity(0), length(0) {}
  String(const char* text) { construct_from_text(text); }  // NOLINT: texts convert freely
  String(const String& source) { construct_copy(source); }
  String(String&& source) noexcept;
  explicit String(int32_t value) { construct_from_int(value); }
  explicit String(float value) { construct_from_float(value); }
  explicit String(double value) { construct_from_double(value); }
  ~String() { destroy(); }

  String& operator=(const String& source);  // copy and swap
  String& operator=(String&& source) noexcept;
  String& operator=(const char* text);      // string_assign_text

  void construct_empty() noexcept;
  void construct_copy(const String& source);
  void construct_from_text(const char* text);
  void construct_from_float(float value);    // number text rules (number_text.cpp)
  void construct_from_double(double value);
  void construct_from_int(int32_t value);

  void destroy() noexcept;  // frees the buffer; afterwards data null, capacity 0, length 0
  void clear() noexcept;    // frees the buffer; stays usable on the shared empty text

  void reserve(uint32_t n, bool keep);
  char* get_buffer(int32_t n);
  void recompute_length();

  void truncate(int32_t n);
  uint32_t get_length() const { return length; }
  int32_t first_char_code() const { return length ? static_cast<unsigned char>(data[0]) : 0; }

  float to_float() const;  // strtod narrowed to float (number_text.cpp)
  int32_t to_int() const;  // strtol base 10, clamped to the int32 range

  // In-place changes (string_library.cpp).
  void to_upper_in_place();       // a-z only, over `length` bytes
  void to_lower_in_place();       // A-Z only, over `length` bytes
  int32_t convert_backslashes();  // every backslash becomes '/'; answers strlen, `length` untouched
  void trim_line_end();  // drops trailing bytes 0..31 (is_dropped_at_line_end)

  const char* c_str() const { return data; }
  void swap(String& other) noexcept;
};

// Bytes 0..31, which a line read from a file loses at its end (an INI value,
// a line file's line): a trailing tab or CR goes, a blank stays.
constexpr bool is_dropped_at_line_end(char c) { return static_cast<unsigned char>(c) < 32; }

// 12 bytes on the handheld, 16 on a 64-bit PC.
static_assert(sizeof(String) == sizeof(char*) + 2 * sizeof(uint32_t));

// Assigns a NUL-terminated text; the text may lie inside the target's buffer.
void string_assign_text(String& target, const char* text);
