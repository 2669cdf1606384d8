/*
 * Keeps the program's current line in one global record and, on an error, copies it beside the
 * code before ending the program.
 */
#include "runtime/core/error_record.h"

ErrorRecord error_record = {0.0f, 0.0f, 0.0f, 0.0f};

void set_error_code(float code) {
  error_record.error_code = code;
  error_record.error_line = error_record.current_line;
}

void set_current_line(int32_t aux, int32_t line) {
  error_record.current_aux = static_cast<float>(aux);
  error_record.current_line = static_cast<float>(line);
}

void end_with_error(float code) {
  set_error_code(code);
  end_program();
}

void end_statement() { end_with_error(0.0f); }
