// How a message's one line shows a name or a text that came from a program,
// a file or a peer: every byte as it is but the control bytes, which are shown
// as \xNN (two capital hex digits, NUL as \x00), so that nothing shown can
// break the line or send the terminal an escape. Every line that shows such a
// text shows it through show_text (runtime/files/file_names.h's ShownName for
// a file name), and every rule about control bytes asks is_control_byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The control bytes: 0..31 and 127.
constexpr bool is_control_byte(unsigned char c) { return c < 32 || c == 127; }
constexpr bool is_control_byte(char c) { return is_control_byte(static_cast<unsigned char>(c)); }

// The text as a line shows it, into out[size]; past `limit` characters shown
// the rest is "...". `size` holds `limit` and 8 more. Takes no memory, so a
// line about memory refused can still show its name.
void show_text(const char* data, size_t length, size_t limit, char* out, size_t size);

// The whole text as a line shows it.
std::string shown_text(std::string_view text);
