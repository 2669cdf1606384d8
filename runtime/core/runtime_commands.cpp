/*
 * Stores two flags as 0 or 1; the other two commands touch no state.
 */
#include "runtime/core/runtime_commands.h"

uint8_t quit_check_enabled = 1;
uint8_t runtime_flag = 0;

void set_escape_quits(float on) { quit_check_enabled = on != 0.0f; }

void set_runtime_flag(int32_t value) { runtime_flag = value != 0; }

int32_t get_reserved_word() { return 0; }

float runtime_noop(float value) { return value; }
