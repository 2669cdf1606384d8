/*
 * Flattens argv into the shared command_line, where an argument holding a blank can no longer be
 * told from two.
 */
#include "app/program_entry.h"

#include "runtime/core/string_append.h"
#include "runtime/core/string_console.h"

int runtime_main(int argc, char** argv, void (*application_entry)(const char*)) {
  for (int i = 0; i < argc; ++i) {
    string_append_text(command_line, argv[i]);
    string_append_text(command_line, " ");
  }
  application_entry(command_line.data);
  return 0;
}
