// The emulated PC keys a program asks `is_key_pressed` about: PC set-1 scan
// codes, the cursor keys with their extended codes. The handheld's pad and
// buttons make them down, as the comments say. On a PC the keyboard stands
// in for the buttons, so a name need not be the keyboard key that makes it
// down: Z is button 0, which makes key_a and key_z down ("Keys on a PC" in
// the README). No other code is ever down.
#pragma once

#include <cstdint>

inline constexpr int32_t key_escape = 1;         // buttons 7 and 8 held together
inline constexpr int32_t key_tab = 15;           // button 6
inline constexpr int32_t key_w = 17;             // button 3
inline constexpr int32_t key_enter = 28;         // button 5
inline constexpr int32_t key_left_ctrl = 29;     // button 2
inline constexpr int32_t key_a = 30;             // button 0
inline constexpr int32_t key_s = 31;             // button 2
inline constexpr int32_t key_d = 32;             // button 1
inline constexpr int32_t key_left_shift = 42;    // button 9
inline constexpr int32_t key_z = 44;             // button 0
inline constexpr int32_t key_x = 45;             // button 1
inline constexpr int32_t key_right_shift = 54;   // button 10
inline constexpr int32_t key_space = 57;         // button 4
inline constexpr int32_t key_caps_lock = 58;     // button 3
inline constexpr int32_t key_up = 200;           // the pad up
inline constexpr int32_t key_page_up = 201;      // button 8
inline constexpr int32_t key_left = 203;         // the pad left
inline constexpr int32_t key_right = 205;        // the pad right
inline constexpr int32_t key_down = 208;         // the pad down
inline constexpr int32_t key_page_down = 209;    // button 7
