// Memory for a save. The game builds Strings of its own for a save (the
// file's name, the "sync" command); they are all built before the file is
// opened, so memory refused there touches nothing on the card, and the save
// answers failure with the runtime's write line, as for a full disk. The
// "sync" after the file is in place is the card's own flush; the writer has
// already flushed the file, so a "sync" that cannot run for want of memory
// leaves the save as it held.
#pragma once

#include <new>

#include "app/shell_command.h"
#include "runtime/core/string_type.h"
#include "runtime/files/file_names.h"

// Runs `build`; true, or false after "can't write to file: <name>: out of
// memory" when it was refused memory.
template <typename Build>
bool build_for_save(const char* name, Build build) {
  try {
    build();
    return true;
  } catch (const std::bad_alloc&) {
    report_write_failure(name, "out of memory");
    return false;
  }
}

// Runs the "sync" built for a save whose file is in place.
inline void sync_saved_file(String& command, float* status) {
  try {
    run_shell_command(command, 1, 0, status);
  } catch (const std::bad_alloc&) {
  }
}
