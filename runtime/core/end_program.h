// The one end sequence of the program, and the program's own path.
//
// `end_program` reports the error record in debug mode, releases the runtime
// (the shutdown handler that start-up installs), runs "sync", changes to the
// program's folder and hands the process to the menu program; when no menu
// program starts it exits with status 0. Reached again while it runs (through
// the exit-time list after its own exit) it only repeats the empty shutdown.
#pragma once

#include "runtime/core/string_type.h"

// The end sequence; never returns.
[[noreturn]] void end_program();

// Installed by start-up: releases every runtime object. The core cannot name
// the subsystems that start-up creates, so it calls them through this pointer.
extern void (*shutdown_handler)();

// Ends the runtime and replaces the process with the program at `path`; when
// that cannot start, prints "failed to call: <path>" and exits with status 0
// (the exit-time list then runs the end sequence).
[[noreturn]] void end_and_run_program(const String& path);

// The exit-time entry of the end sequence (registered with atexit): the same
// sequence, but it returns instead of calling exit again.
void end_program_at_exit();

// The program file's path: "/proc/<pid>/exe", else the resolved "_"
// environment variable, else "./".
void find_program_path(String& path);

// Cuts a path to its folder: the last '/' or '\' at an index of 1 or more
// ends it; a path without one stays whole.
void cut_to_folder(String& path);
