// Text to and from the process's standard streams, and the command line.
#pragma once

#include "runtime/core/string_type.h"

// One line of standard input without its newline (at most 4094 characters;
// the rest of a longer line is the next call's). Empty at the end of the
// input or on a read error.
String read_stdin_line();

// The text up to its first NUL, nothing added.
void print_text_stdout(const String& text);
void print_text_stderr(const String& text);

// Every argument of main, the program name first, each followed by one
// blank. Built once by main with string_append_text, never changed after.
extern String command_line;

// A copy of command_line.
String get_command_line();
