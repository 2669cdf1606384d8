// The small runtime commands that only keep a value, and the quit switch of
// the frame step.
#pragma once

#include <cstdint>

// While non-zero, the frame step ends the program when pad buttons 7 and 8
// are held together. 1 when the program is loaded.
extern uint8_t quit_check_enabled;
// Set to 1 by start-up and by set_runtime_flag; nothing reads it.
extern uint8_t runtime_flag;

void set_escape_quits(float on);
void set_runtime_flag(int32_t value);
// A runtime word that nothing sets: always 0.
int32_t get_reserved_word();
// Does nothing on this platform and hands back its argument.
float runtime_noop(float value);
