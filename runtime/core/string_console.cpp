#include "runtime/core/string_console.h"

#include <cstdio>

// Empty before any initialiser runs (String's constexpr constructor); its
// destructor frees the text when the process exits.
String command_line;

String read_stdin_line() {
  char buffer[4096];
  buffer[0] = '\0';
  // After a failed read the buffer's contents are not defined.
  if (std::fgets(buffer, 4095, stdin) == nullptr) return String();
  String line(buffer);
  if (line.length > 0 && line.data[line.length - 1] == '\n') line.truncate(static_cast<int32_t>(line.length - 1));
  return line;
}

void print_text_stdout(const String& text) { std::printf("%s", text.data); }

void print_text_stderr(const String& text) { std::fputs(text.data, stderr); }

String get_command_line() { return command_line; }
