// The handheld's process control: shell commands and the hand-over to the
// menu program. Every shell command and every exec of the runtime goes through
// here, so this file (with its .cpp) shows everything the program asks of the
// operating system.
//
// On a PC build (the default) a request is recorded before anything happens,
// so tests can check the exact texts and their order. A PC build never kills a
// process ("killall ..."), never replaces the process with another program and
// never runs a command that writes under the SD card ("/mnt/sd/"): those are
// recorded only, and the exec answers -1 as a failed exec would. Nor does it
// run "clear", which would wipe the terminal it was started from, or "sync",
// which writes back every file system of the machine (the end sequence and
// every save ask for it; on a PC a save is on the disk when it answers). In
// dry-run mode nothing is run at all. The handheld build runs every request
// for real.
#pragma once

#include <string>
#include <vector>

// Runs a shell command (system()); answers its raw status.
int platform_shell(const char* command);

// Replaces the process with `file`, argument zero `arg0`, no further
// arguments (execl). Returns only when that failed, with -1.
int platform_exec(const char* file, const char* arg0);

// Every request made so far, in order: "shell: <command>" or
// "exec: <file> <arg0>". When the environment variable VESK_PLATFORM_LOG names
// a file, each request is also appended to it as a line (so a test can read
// what a process did after it ended).
const std::vector<std::string>& platform_requests();
void platform_clear_requests();

// Records a request of another part of the handheld layer (the pointer and the
// input grab of platform_input.h) in the same list.
void platform_record_request(const std::string& line);

// Dry run: record requests but run no shell command at all (tests).
void platform_set_dry_run(bool on);
