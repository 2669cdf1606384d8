// The program's own shell command.
#pragma once

#include <cstdint>

#include "runtime/core/string_type.h"

// Runs the command with the system shell; with wait 0 it runs in the
// background (" &" is appended to the caller's command, which keeps it).
// The raw status goes to *status; answers 1.0.
float run_shell_command(String& command, float wait, int32_t ignored, float* status);
