// The input commands games call: emulated PC keys, key characters, the
// joystick made from the pad, the pointer made from the touch screen, and the
// waits. Only is_key_pressed, read_key_string (through read_key_char) and
// poll_any_input read the button device themselves; the joystick commands
// decode the word the frame step read.
#pragma once

#include <cstdint>

#include "runtime/core/string_type.h"
#include "runtime/media/key_codes.h"

// Whether an emulated PC key is down: `code` is one of key_codes.h.
int32_t is_key_pressed(int32_t code);
String read_key_string();

void read_mouse(float& x, float& y, float& b1, float& b2);
void read_mouse_int(int32_t& x, int32_t& y, int32_t& b1, int32_t& b2);
int32_t get_mouse_axis(int32_t index);
void set_mouse_position(int32_t x, int32_t y);
void set_system_pointer(float flag);

float get_joystick_count();
String get_joystick_name(int32_t joystick);
int32_t get_joystick_button(int32_t joystick, int32_t button);
float get_joystick_hat_x(int32_t joystick);
float get_joystick_hat_y(int32_t joystick);
void get_joystick_state(float& x, float& y, float& b0, float& b1);
float get_joystick_x(int32_t joystick);
float get_joystick_y(int32_t joystick);
float get_joystick_z(int32_t joystick);
float get_joystick_rx(int32_t joystick);
float get_joystick_ry(int32_t joystick);
float get_joystick_rz(int32_t joystick);
void ignore_input_command(float a, float b, float c, float d);

// Waits up to 15 short passes for any input.
void poll_any_input();
// Waits for a key character (a press after every key was let go).
void wait_any_input();
// Waits for one whole tap on the touch screen: press and release.
void wait_key();
