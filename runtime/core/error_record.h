// The error record and the fatal-error convention.
//
// A fatal runtime error never throws: the failing operation records its error
// number with `set_error_code` and calls `end_program`, which never returns.
// The number is reported only by the debug report at the end.
//
// Error numbers: 0 normal end; 3 file input or output failed; 7 bad file
// channel, line number or failed array allocation; 8 array operation not
// allowed; 9 array index out of range; 20 READ past the end of the DATA table.
#pragma once

#include <cstdint>

#include "runtime/core/end_program.h"  // a fatal error's caller ends through it

struct ErrorRecord {
  float error_line;
  float error_code;
  float current_aux;
  float current_line;
};

extern ErrorRecord error_record;

void set_error_code(float code);
void set_current_line(int32_t aux, int32_t line);

// set_error_code, then end_program: the one way a fatal error ends the program.
[[noreturn]] void end_with_error(float code);

// The language's end statement: error 0, then end_program.
[[noreturn]] void end_statement();
