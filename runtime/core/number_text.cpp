#include "runtime/core/number_text.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/number_convert.h"

namespace {

// The double-to-float step of IEEE round-to-nearest, written out for finite
// values beyond the float range (a plain cast of those is undefined in C++).
float narrow_to_float(double value) {
  constexpr double halfway_to_infinity = 0x1.ffffffp+127;  // FLT_MAX + half a unit
  if (value >= halfway_to_infinity) return INFINITY;
  if (value <= -halfway_to_infinity) return -INFINITY;
  if (value > FLT_MAX) return FLT_MAX;
  if (value < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(value);
}

}  // namespace

char* format_number_g(double value, int32_t precision, char* buffer) {
  // A whole number that the precision prints in full comes out as its
  // digits; written here, it costs a fraction of sprintf's float printing.
  // Zero keeps its own trimmed form below.
  static constexpr double powers_of_ten[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                             1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
  if (value != 0.0 && precision >= 1 && precision <= 18 && std::fabs(value) < powers_of_ten[precision] &&
      value == std::trunc(value)) {
    uint64_t magnitude = static_cast<uint64_t>(std::fabs(value));
    char digits[24];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude > 0);
    char* out = buffer;
    if (value < 0) *out++ = '-';
    while (n > 0) *out++ = digits[--n];
    *out = '\0';
    return buffer;
  }
  std::sprintf(buffer, "%-#.*g", precision, value);
  char* text = buffer + (buffer[0] == '-');
  if (text[0] == '0' && text[1] == '.') std::memmove(text, text + 1, std::strlen(text));
  size_t n = std::strlen(buffer);
  char* exponent = std::strchr(buffer, 'e');
  if (exponent == nullptr) {
    while (n > 2 && buffer[n - 1] == '0') buffer[--n] = '\0';
    if (n > 0 && buffer[n - 1] == '.') buffer[--n] = '\0';
  } else if (exponent > buffer && exponent[-1] == '.') {
    std::memmove(exponent - 1, exponent, std::strlen(exponent) + 1);
  }
  return buffer;
}

void String::construct_from_double(double value) {
  construct_empty();
  reserve(63, false);
  // Zero trims to ".0", negative zero to "-": both read "0".
  if (value == 0.0) {
    std::memcpy(data, "0", 2);
  } else {
    format_number_g(value, 10, data);
  }
  recompute_length();
}

void String::construct_from_float(float value) { construct_from_double(value); }

void String::construct_from_int(int32_t value) {
  construct_empty();
  reserve(15, false);
  std::snprintf(data, capacity, "%d", value);
  recompute_length();
}

uint32_t float_text_length(float value) { return String(value).length; }

uint32_t int_text_length(int32_t value) { return String(value).length; }

float text_to_float(const char* text) { return narrow_to_float(std::strtod(text, nullptr)); }

int32_t text_to_int(const char* text) {
  // long is 64 bits on a PC: clamp as the handheld's 32-bit strtol does.
  const long value = std::strtol(text, nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

float String::to_float() const { return text_to_float(data); }

int32_t String::to_int() const { return text_to_int(data); }

String string_format_fixed(float width, float decimals, float value) {
  // A field or a number of decimals in the millions would take printf
  // seconds and the String gigabytes: both stop at 4096 characters.
  constexpr int32_t limit = 4096;
  const int32_t field = std::clamp(saturate_to_int32(width), -limit, limit);
  const int32_t places = std::clamp(saturate_to_int32(decimals), 0, limit);
  String result;
  const int needed = std::snprintf(nullptr, 0, "%*.*f", field, places, static_cast<double>(value));
  if (needed <= 0) return result;
  result.reserve(std::max(36u, static_cast<uint32_t>(needed)), false);
  std::snprintf(result.data, result.capacity, "%*.*f", field, places, static_cast<double>(value));
  result.recompute_length();
  return result;
}

String string_hex_from_bytes(const uint8_t* bytes, int32_t count) {
  static constexpr char digits[] = "0123456789ABCDEF";
  String result;
  if (count <= 0) return result;
  const uint32_t n = 2 * static_cast<uint32_t>(count);
  result.reserve(n, false);
  for (int32_t i = 0; i < count; ++i) {
    result.data[2 * i] = digits[bytes[i] >> 4];
    result.data[2 * i + 1] = digits[bytes[i] & 15];
  }
  result.data[n] = '\0';
  result.length = n;
  return result;
}
