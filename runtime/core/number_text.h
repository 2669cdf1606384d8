// Numbers as text and text as numbers, by the runtime's one set of rules.
//
// Floats are widened to double and printed with "%-#.*g" at 10 significant
// digits, then trimmed: no "0" before the point, no trailing zeros or point
// outside the exponent form (1.0 gives "1", 0.5 ".5", zero of either sign
// "0", 1e20 "1.000000000e+20"). Ints are plain "%d". Text becomes a number
// through strtod narrowed to float, or strtol in base 10 clamped to int32.
#pragma once

#include <cstdint>

#include "runtime/core/string_type.h"

// Writes the trimmed text of `value` into `buffer` and returns it. The buffer
// must hold the untrimmed text: precision + 8 bytes (18 for precision 10).
char* format_number_g(double value, int32_t precision, char* buffer);

// Lengths of the texts the number constructors give.
uint32_t float_text_length(float value);
uint32_t int_text_length(int32_t value);

// The readers behind String::to_float and String::to_int, for plain texts.
float text_to_float(const char* text);
int32_t text_to_int(const char* text);

// Fixed-point text "%<width>.<decimals>f" of the value. Width and decimals
// are cut toward zero (NaN as 0) and held to 4096 characters each; negative
// decimals count as 0, a negative width pads on the right. The buffer is
// sized for the text it holds.
String string_format_fixed(float width, float decimals, float value);

// Two upper-case hex digits per byte; a count of 0 or less gives "".
String string_hex_from_bytes(const uint8_t* bytes, int32_t count);
